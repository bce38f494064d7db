#pragma once
// The capture loop's work on one frame, without a display: the ROI cut,
// flip, brightness and contrast, the panel's filter, the centre lines and the
// grey conversion, all over one snapshot of the panel's values taken per
// pass. A step the computer-vision library refuses (an even adaptive
// threshold block, a negative kernel) throws its cv::Exception; the loop
// reports it.
#include <string>

#include <opencv2/core/mat.hpp>

enum class CameraColorMode : int { Rgb, Gray, RedOnly, GreenOnly, BlueOnly };

// The "Filters" choice, in its order.
enum class CameraFilter : int {
  None,
  Bilateral,
  Gaussian,
  Median,
  Blur,
  Equalize,
  Negative,
  LightSharpness,
  HardSharpness,
  LightEmboss,
  HardEmboss,
  BoundryExtraction,
  AdaptiveThreshold,
};

// What one pass reads of the panel and of CameraState, copied once per pass
// so that a change made meanwhile on the GUI thread takes effect whole on
// the next pass.
struct CameraFrameSettings {
  double brightness = 0.0;       // "Brightness"
  double contrast = 0.0;         // "Contrast"
  double filter_strength = 3.0;  // "Filter Strength"
  bool lines = false;            // "Lines"
  bool record = false;           // "Record Video" and "ON" both on
  bool flip_on = false;
  bool flip_about_horizontal_axis = false;
  CameraColorMode color_mode = CameraColorMode::Rgb;
  CameraFilter filter = CameraFilter::None;
  bool fps_overlay = true;
  bool save_requested = false;
  bool display_3d = false;
  bool in_window_preview = false;
  bool live_window_shown = false;
  bool rt_scanning = false;
};

// Adds b to every channel, saturating, then multiplies by (1 + c / 100) and
// rounds to the nearest value, saturating; nothing when both are 0 or the
// frame is empty.
void AdjustBrightnessContrast(cv::Mat& frame, int brightness, int contrast);

// The chosen filter on the BGR frame in place; s is the truncated strength.
// The blurs skip an even s; ADAPTIVE THRESHOLD does nothing here (it works
// on the grey frame).
void ApplyCameraFilter(cv::Mat& colour, CameraFilter filter, int s);

// Steps of a pass up to the outputs: cuts `roi` out of the grabbed frame
// (which is not changed) into `colour` (BGR, the ROI's size), flips,
// adjusts, filters and draws the lines into it; outside RGB mode it also
// fills `grey` by the colour mode and runs the grey-frame filters. Returns
// true for the grey path.
bool PrepareCameraFrame(const cv::Mat& grabbed, const cv::Rect& roi,
                        const CameraFrameSettings& settings, cv::Mat& colour, cv::Mat& grey);

// The preview's size: the longer side 200 pixels (200 x 200 for an empty
// ROI), computed in single precision and truncated.
cv::Size CameraPreviewSize(int width, int height);

// The frame-rate overlay: white Hershey simplex text at scale 0.42 with its
// baseline origin at `origin`.
void DrawCameraText(cv::Mat& frame, const std::string& text, cv::Point origin);

// "FPS: %4.2f" of the frames counted over more than a second; between two
// computations the last text is kept. The first computation measures from
// time zero of the clock.
class CameraFpsCounter {
 public:
  // `now_seconds`: the tick count in seconds, in single precision.
  const std::string& Text(float now_seconds);

 private:
  float last_ = 0.0f;
  int frames_ = 0;
  std::string text_;
};
