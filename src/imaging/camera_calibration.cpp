/*
 * Calibrates a camera with OpenCV from a numbered series of chessboard photos and writes the
 * results as text reports. CalibrationFileList builds the image names. CalibrateIntrinsics finds
 * corners image by image until n boards are found, runs calibrateCamera and writes the intrinsics
 * report. It then passes one chosen image to CalibrateExtrinsics, which solves that board's pose,
 * writes the extrinsics report and shows the annotated and undistorted images. Showing, key waits
 * and closing go through CalibrationWindowHooks, and unset hooks are skipped. Reports go to a
 * folder under the user-data folder that is created on demand.
 */
#include "imaging/camera_calibration.h"

#include <cfloat>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/dialogs.h"
#include "platform/folders.h"

CalibrationWindowHookSet CalibrationWindowHooks;

const char* const kCalibrationSizeText =
    "Put the exact image width and height into the required fields or some images are missed. "
    "Check base number of the images, it must be in proper order such as img0, img1, img2, "
    "img3,....so on).";
const char* const kCalibrationExtrinsicsText =
    "Image not Opened for Extrinsics! Put a valid image number.";
const char* const kCalibrationDoneText =
    "Output files of Intrinsics and Extrinsics have been saved at C:\\Program Files\\SORVANE "
    "SCANNER\\Samples\\calibration_images\\";
const char* const kCalibrationSquaresText =
    "Specify at least 4 squares in horizontal and vertical direction.";

const char* const kCalibrationImageFilter =
    "jpg (*.jpg)\t*.jpg\nbmp (*.bmp)\t*.bmp\npng (*.png)\t*.png\ntif (*.tif)\t*.tif\n"
    "pgm (*.pgm)\t*.pgm\nppm (*.ppm)\t*.ppm\npbm (*.pbm)\t*.pbm\ndib (*.dib)\t*.dib\n"
    "ras (*.ras)\t*.ras";

namespace {

using platform::BoxIcon;

const char* const kCornersWindow = "Corners of an image";
const char* const kExtrinsicsWindow = "Extrinsics and Re-projection";
const char* const kUndistortedWindow = "Undistorted image";
constexpr int kEscape = 27;

void Show(const char* name, const cv::Mat& image, int x) {
  if (CalibrationWindowHooks.show) CalibrationWindowHooks.show(name, image, x);
}

// Without a wait hook this returns -1, which never equals Escape, so the corner loop runs on
// without pausing.
int WaitKey(int milliseconds) {
  return CalibrationWindowHooks.wait_key ? CalibrationWindowHooks.wait_key(milliseconds) : -1;
}

void Close(const char* name) {
  if (CalibrationWindowHooks.close) CalibrationWindowHooks.close(name);
}

void Error(const char* text) { platform::ShowMessage(BoxIcon::Information, "Error", text); }

// The reports are written with CRLF line ends, as the text mode of the
// system they come from wrote them.
class Report {
 public:
  // The file is opened in binary mode so Text alone decides the line ends. A failed open leaves
  // file_ null, which open() reports.
  explicit Report(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}
  ~Report() {
    if (file_) std::fclose(file_);
  }
  bool open() const { return file_ != nullptr; }
  void Text(const char* text) {
    // Every \n is written as \r\n, so "A\nB" becomes four bytes.
    for (const char* p = text; *p; ++p) {
      if (*p == '\n') Put("\r\n", 2);
      else Put(p, 1);
    }
  }
  // "[ %6.4f ... ] \n" over `count` single-precision values.
  void Row(const float* values, int count) {
    // Values 1 and 0.5 give "[ 1.0000 0.5000 ] " followed by CRLF.
    std::string line = "[";
    char number[64];
    for (int i = 0; i < count; ++i) {
      std::snprintf(number, sizeof number, " %6.4f", double(values[i]));
      line += number;
    }
    line += " ] \n";
    Text(line.c_str());
  }
  // Row r of a 32-bit float matrix.
  void MatRow(const cv::Mat& m, int r) { Row(m.ptr<float>(r), m.cols); }
  // Fails if the file never opened, if any write fell short, or if fclose fails. Nulling file_
  // makes the destructor skip a second close.
  bool Finish() {
    if (!file_) return false;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok_ && closed;
  }

 private:
  void Put(const char* data, size_t n) {
    if (std::fwrite(data, 1, n, file_) != n) ok_ = false;
  }
  std::FILE* file_;
  bool ok_ = true;
};

// Any matrix of `cols` values a row as 32-bit floats (the report prints
// single-precision values).
cv::Mat AsFloat(const cv::Mat& m, int cols) {
  // Converts to float, flattens to one row, then cuts it into rows of cols values. A 3x3 matrix
  // becomes 9 values and back into 3 rows; a 1x4 distortion stays one row.
  cv::Mat f;
  m.convertTo(f, CV_32F);
  f = f.reshape(1, 1);
  return f.reshape(1, f.cols / cols).clone();
}

std::string ReportFolder() {
  const std::string folder = platform::UserDataFolder() + "Samples/calibration_images/";
  std::error_code error;
  std::filesystem::create_directories(folder, error);  // a failure shows at the open
  return folder;
}

// One board's object points as the library's vector form.
std::vector<cv::Point3f> BoardPoints(int w, int h, float square_size) {
  // Reuses FillChessboardObjectPoints for one image, so both forms list the corners in the same
  // order.
  const cv::Mat one = FillChessboardObjectPoints(1, w, h, square_size);
  std::vector<cv::Point3f> points(size_t(w) * size_t(h));
  for (int i = 0; i < one.rows; ++i)
    points[size_t(i)] = cv::Point3f(one.at<float>(i, 0), one.at<float>(i, 1), one.at<float>(i, 2));
  return points;
}

bool LoadColor(const std::string& name, cv::Mat& image) {
  image = cv::imread(name, cv::IMREAD_COLOR);
  return !image.empty();
}

}  // namespace

// Point (i, r, c) goes to row i*w*h + r*w + c as (r*size, c*size, 0), so the board row sets x.
// With w = 7 and size 25, row 1 column 2 of image 0 lands in row 9 as (25, 50, 0).
cv::Mat FillChessboardObjectPoints(int image_count, int w, int h, float square_size) {
  const int per_image = w * h;
  cv::Mat points(image_count * per_image, 3, CV_32F);
  for (int i = 0; i < image_count; ++i)
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        float* p = points.ptr<float>(i * per_image + r * w + c);
        p[0] = float(r) * square_size;
        p[1] = float(c) * square_size;
        p[2] = 0.0f;
      }
  return points;
}

// Drops the last five characters of the chosen name, so the name must end in one digit, a dot and
// three letters. It then appends 0..n-1 with the extension of filter entry filter_entry, counted
// from 1 in kCalibrationImageFilter order. "img0.jpg" with entry 1 and n = 3 gives img0.jpg,
// img1.jpg and img2.jpg. An entry outside 1..9, or a name under five characters, gives an empty
// list.
std::vector<std::string> CalibrationFileList(const std::string& chosen, int filter_entry, int n) {
  static const char* const kExtensions[] = {"jpg", "bmp", "png", "tif", "pgm",
                                            "ppm", "pbm", "dib", "ras"};
  std::vector<std::string> names;
  if (filter_entry < 1 || filter_entry > 9 || chosen.size() < 5) return names;
  const std::string stem = chosen.substr(0, chosen.size() - 5);
  for (int i = 0; i < n; ++i)
    names.push_back(stem + std::to_string(i) + "." + kExtensions[filter_entry - 1]);
  return names;
}

std::string IntrinsicsFilePath() { return ReportFolder() + "INTRINSIC_PARAMENTERS.txt"; }
std::string ExtrinsicsFilePath() { return ReportFolder() + "EXTRINSIC_PARAMENTERS.txt"; }

namespace {

// The two reports end alike: the rotation vector, then the translation
// vector, each under its heading.
bool FinishWithRotationAndTranslation(Report& out, const cv::Mat& r, const cv::Mat& t) {
  out.Text("-----------------------------------------\n\n");
  out.Text("ROTATION VECTOR: \n\n");
  out.MatRow(r, 0);
  out.Text("-----------------------------------------\n\n");
  out.Text("TRANSLATION VECTOR: \n\n");
  out.MatRow(t, 0);
  out.Text("-----------------------------------------\n");
  return out.Finish();
}

}  // namespace

// Rotation and translation arrive with one row per view, but only row 0 of each is printed. The
// distortion row is read as four values.
bool WriteIntrinsicsFile(const cv::Mat& distortion, const cv::Mat& intrinsic,
                         const cv::Mat& rotation_vectors, const cv::Mat& translation_vectors) {
  Report out(IntrinsicsFilePath());
  if (!out.open()) return false;
  const cv::Mat k = AsFloat(intrinsic, 3), d = AsFloat(distortion, 4);
  const cv::Mat r = AsFloat(rotation_vectors, 3), t = AsFloat(translation_vectors, 3);
  out.Text("\n-----------------------------------------\n");
  out.Text("\n--------INTRINSIC PARAMENTERS------------\n");
  out.Text("\n-----------------------------------------\n\n");
  out.Text("INTRINSIC MATRIX: \n\n");
  for (int row = 0; row < 3; ++row) out.MatRow(k, row);
  out.Text("-----------------------------------------\n\n");
  out.Text("DISTORTION VECTOR: \n\n");
  out.MatRow(d, 0);
  return FinishWithRotationAndTranslation(out, r, t);
}

bool WriteExtrinsicsFile(const cv::Mat& rotation_matrix, const cv::Mat& rotation_vector,
                         const cv::Mat& translation_vector) {
  Report out(ExtrinsicsFilePath());
  if (!out.open()) return false;
  const cv::Mat m = AsFloat(rotation_matrix, 3);
  const cv::Mat r = AsFloat(rotation_vector, 3), t = AsFloat(translation_vector, 3);
  out.Text("\n-----------------------------------------\n");
  out.Text("\n--------EXTRINSIC PARAMENTERS------------\n");
  out.Text("\n-----------------------------------------\n\n");
  out.Text("ROTATION MATRIX: \n\n");
  for (int row = 0; row < 3; ++row) out.MatRow(m, row);
  return FinishWithRotationAndTranslation(out, r, t);
}

bool FindCalibrationCorners(const cv::Mat& gray, int w, int h, std::vector<cv::Point2f>& corners) {
  corners.clear();
  // Adaptive thresholding, normalisation and quad filtering make detection more tolerant of uneven
  // lighting.
  const bool found = cv::findChessboardCorners(
      gray, cv::Size(w, h), corners,
      cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE | cv::CALIB_CB_FILTER_QUADS);
  if (!found) return false;
  // Refines the found corners to sub-pixel precision with a half-window of w by h pixels. It stops
  // after 30 iterations or when corners move less than 0.1.
  cv::cornerSubPix(gray, corners, cv::Size(w, h), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.1));
  return true;
}

// Returns false only when the image will not load or shows no board. A report that fails to write
// still returns true, with *written set to false.
bool CalibrateExtrinsics(const std::string& name, int width, int height, int w, int h,
                         float square_size, const cv::Mat& intrinsic, const cv::Mat& distortion,
                         bool* written) {
  cv::Mat color;
  if (!LoadColor(name, color)) {
    Error(kCalibrationExtrinsicsText);
    return false;
  }
  (void)width, (void)height;  // the image is taken at its own size, as it loads
  cv::Mat copy = color.clone(), gray;
  cv::cvtColor(color, gray, cv::COLOR_BGR2GRAY);
  std::vector<cv::Point2f> corners;
  // A pose from corners that were never found would be written as a result.
  if (!FindCalibrationCorners(gray, w, h, corners)) {
    Error(kCalibrationExtrinsicsText);
    return false;
  }
  cv::drawChessboardCorners(copy, cv::Size(w, h), corners, true);
  cv::Mat rvec, tvec, rotation;
  // Solves the board's pose from its object points and the found corners using the given
  // intrinsics. Rodrigues turns the rotation vector into the 3x3 matrix the report prints.
  cv::solvePnP(BoardPoints(w, h, square_size), corners, intrinsic, distortion, rvec, tvec, false);
  cv::Rodrigues(rvec, rotation);
  const bool report = WriteExtrinsicsFile(rotation, rvec.reshape(1, 1), tvec.reshape(1, 1));
  if (written) *written = report;
  if (!report) platform::ShowError("Error", platform::WriteFailureText(ExtrinsicsFilePath()));
  Show(kExtrinsicsWindow, copy, 100);
  cv::Mat undistorted;
  cv::undistort(gray, undistorted, intrinsic, distortion);
  Show(kUndistortedWindow, undistorted, 200);
  // Each window waits for a key (wait 0) before closing. Without a wait hook, both close at once.
  WaitKey(0);
  Close(kExtrinsicsWindow);
  WaitKey(0);
  Close(kUndistortedWindow);
  return true;
}

void CalibrateIntrinsics(int extrinsics_index, const std::vector<std::string>& names, int n,
                         int width, int height, int w, int h, float square_size,
                         cv::Mat* intrinsic_out, cv::Mat* distortion_out) {
  // Both outputs are emptied first, so any run that stops early leaves them empty.
  if (intrinsic_out) intrinsic_out->release();
  if (distortion_out) distortion_out->release();
  // The library refuses boards of fewer than 3 inner corners a side.
  if (w < 3 || h < 3) {
    Error(kCalibrationSquaresText);
    return;
  }
  try {
    const std::vector<cv::Point3f> board = BoardPoints(w, h, square_size);
    std::vector<std::vector<cv::Point3f>> object_points;
    std::vector<std::vector<cv::Point2f>> image_points;
    bool escaped = false;
    bool failed = false;
    size_t next = 0;
    cv::Mat color, drawing, gray;
    // Images are read in order until n boards are found. An image without a board is still
    // consumed, so a run with misses needs more than n names. Running out of names, a failed load
    // or a wrong size ends the loop as failed, and the boards found so far are dropped.
    while (int(image_points.size()) < n) {
      if (next >= names.size() || !LoadColor(names[next], color) || color.cols != width ||
          color.rows != height) {
        failed = true;
        break;
      }
      ++next;
      color.copyTo(drawing);
      cv::cvtColor(color, gray, cv::COLOR_BGR2GRAY);
      std::vector<cv::Point2f> corners;
      if (FindCalibrationCorners(gray, w, h, corners)) {
        cv::drawChessboardCorners(drawing, cv::Size(w, h), corners, true);
        Show(kCornersWindow, drawing, 300);
        image_points.push_back(std::move(corners));
        object_points.push_back(board);
      }
      // Polled after every image, with or without a board. Escape stops the loop.
      if (WaitKey(10) == kEscape) {
        escaped = true;
        break;
      }
    }
    // Escape calibrates with the boards found so far, when they are enough.
    if (failed || (escaped && image_points.size() < 3)) {
      Error(kCalibrationSizeText);
    } else {
      cv::Mat intrinsic, distortion;
      std::vector<cv::Mat> rvecs, tvecs;
      // CALIB_FIX_K3 keeps the third radial term at zero, so the first four coefficients (k1, k2,
      // p1, p2) carry the model that is kept and written.
      cv::calibrateCamera(object_points, image_points, cv::Size(width, height), intrinsic,
                          distortion, rvecs, tvecs, cv::CALIB_FIX_K3,
                          cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, DBL_EPSILON));
      distortion = distortion.reshape(1, 1).colRange(0, 4).clone();
      // One row per view of rotation and translation vectors, as doubles, for the intrinsics
      // report.
      cv::Mat r(int(rvecs.size()), 3, CV_64F), t(int(tvecs.size()), 3, CV_64F);
      for (size_t i = 0; i < rvecs.size(); ++i) {
        rvecs[i].reshape(1, 1).copyTo(r.row(int(i)));
        tvecs[i].reshape(1, 1).copyTo(t.row(int(i)));
      }
      if (intrinsic_out) *intrinsic_out = intrinsic;
      if (distortion_out) *distortion_out = distortion;
      // "Done" says the reports are there: a report that could not be
      // written is said instead.
      if (!WriteIntrinsicsFile(distortion, intrinsic, r, t)) {
        platform::ShowError("Error", platform::WriteFailureText(IntrinsicsFilePath()));
      } else {
        bool written = true;
        // The chosen image must lie within both the name list and the first n. Index 5 with n = 5
        // is rejected. Outside that range, the extrinsics message is shown and written stays true,
        // so "Done" still follows.
        if (extrinsics_index >= 0 && extrinsics_index < int(names.size()) && extrinsics_index < n)
          CalibrateExtrinsics(names[size_t(extrinsics_index)], width, height, w, h, square_size,
                              intrinsic, distortion, &written);
        else
          Error(kCalibrationExtrinsicsText);
        if (written) platform::ShowMessage(BoxIcon::Information, "Done", kCalibrationDoneText);
      }
    }
  } catch (const std::exception& e) {
    // OpenCV errors and other standard exceptions end the run with their message instead of
    // escaping.
    platform::ShowMessage(BoxIcon::Error, "Error", e.what());
  }
  // Runs after success, failure or exception, but not after the board-size rejection above. The
  // corners window then waits for a key and closes.
  WaitKey(0);
  Close(kCornersWindow);
}
