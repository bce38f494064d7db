#pragma once
// Camera calibration from a numbered series of chessboard photographs: the
// corners of every board, the intrinsic parameters with the computer-vision
// library, the extrinsic parameters of one chosen image, and the two report
// files. Headless: the GUI installs CalibrationWindowHooks (image windows and
// key waits); without them nothing is shown and no key is waited for.
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

struct CalibrationWindowHookSet {
  // Shows the image in the window `name` (titled name + " - KvqScanner
  // Image Viewer") at (x, 200).
  std::function<void(const std::string& name, const cv::Mat& image, int x)> show;
  // Waits up to `milliseconds` (0: no limit) for a key in those windows;
  // the key, or -1 when none came or no window is open.
  std::function<int(int milliseconds)> wait_key;
  std::function<void(const std::string& name)> close;
};
extern CalibrationWindowHookSet CalibrationWindowHooks;

extern const char* const kCalibrationSizeText;
extern const char* const kCalibrationExtrinsicsText;
extern const char* const kCalibrationDoneText;
extern const char* const kCalibrationSquaresText;

// The object points of `image_count` boards of w x h inner corners, one row
// (x, y, z) each: for image i, corner row r and column c, at row
// i*w*h + r*w + c, (r * square, c * square, 0). 32-bit floats.
cv::Mat FillChessboardObjectPoints(int image_count, int w, int h, float square_size);

// The image chooser's filter entries ("jpg (*.jpg)" ...), in their order.
extern const char* const kCalibrationImageFilter;
// The n names of the series whose first image was chosen under the 1-based
// filter entry: the chosen path without its last five characters (a digit
// and the extension), then i and the entry's extension.
std::vector<std::string> CalibrationFileList(const std::string& chosen, int filter_entry, int n);

// The report files under the user-data folder ("Samples/calibration_images/",
// made when missing); false when the file cannot be written.
std::string IntrinsicsFilePath();
std::string ExtrinsicsFilePath();
bool WriteIntrinsicsFile(const cv::Mat& distortion, const cv::Mat& intrinsic,
                         const cv::Mat& rotation_vectors, const cv::Mat& translation_vectors);
bool WriteExtrinsicsFile(const cv::Mat& rotation_matrix, const cv::Mat& rotation_vector,
                         const cv::Mat& translation_vector);

// The calibration as the dialog runs it: corners of the n images, the
// intrinsics and their file, then the extrinsics of names[extrinsics_index]
// ("Done" only when the reports were written). Every failure is a box;
// nothing escapes. `intrinsic_out` and `distortion_out`, when given, receive
// the result (empty when none).
void CalibrateIntrinsics(int extrinsics_index, const std::vector<std::string>& names, int n,
                         int width, int height, int w, int h, float square_size,
                         cv::Mat* intrinsic_out = nullptr, cv::Mat* distortion_out = nullptr);
// The pose of the board in one image; false (box shown, no file) when the
// image does not load or shows no complete board. A report that cannot be
// written is said in an "Error" box; `written`, when given, tells whether it
// was.
bool CalibrateExtrinsics(const std::string& name, int width, int height, int w, int h,
                         float square_size, const cv::Mat& intrinsic, const cv::Mat& distortion,
                         bool* written = nullptr);

// The corner search and refinement of one grey image as the calibration
// does it; false when the complete board is not found.
bool FindCalibrationCorners(const cv::Mat& gray, int w, int h, std::vector<cv::Point2f>& corners);
