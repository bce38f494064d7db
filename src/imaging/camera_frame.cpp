/*
 * Runs the per-pass image steps on one grabbed frame. PrepareCameraFrame cuts the ROI into a BGR
 * copy, flips it, applies AdjustBrightnessContrast and ApplyCameraFilter, draws the centre lines
 * and, outside RGB mode, derives the grey frame and runs the grey-only filters. Every step reads
 * one CameraFrameSettings snapshot. No state is kept between calls except the bilateral filter's
 * reused buffer and the counter object's own fields. The preview size, text overlay and frame-rate
 * counter are small helpers for the same loop.
 */
#include "imaging/camera_frame.h"

#include <algorithm>
#include <cstdio>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/filters_2d.h"

namespace {

// The capture library's smoothing operations replicate the edge pixel.
constexpr int kReplicate = cv::BORDER_REPLICATE;

// The smoothing filters need an odd kernel side, so an even strength leaves the frame as it was: 4
// skips the blur, while 5 runs a 5 x 5 kernel.
bool Odd(int s) { return s % 2 != 0; }

// The kernel filters are the 2D module's; their strength is unused.
void Correlate(cv::Mat& colour, int id) {
  // The 2D module returns a new image, so the result is copied back to keep ApplyCameraFilter
  // working in place.
  RunImageFilter(id, colour, ImageFilterParameter{}).copyTo(colour);
}

}  // namespace

// Brightness goes first and contrast then scales the shifted values: brightness 20 and contrast 50
// turn a pixel of 100 into 120, then 180.
void AdjustBrightnessContrast(cv::Mat& frame, int brightness, int contrast) {
  if (frame.empty() || (brightness == 0 && contrast == 0)) return;
  if (brightness != 0) cv::add(frame, cv::Scalar::all(brightness), frame);
  if (contrast != 0) frame.convertTo(frame, -1, 1.0 + contrast / 100.0);
}

void ApplyCameraFilter(cv::Mat& colour, CameraFilter filter, int s) {
  switch (filter) {
    case CameraFilter::None:
    case CameraFilter::AdaptiveThreshold:
      return;
    case CameraFilter::Gaussian:
      if (Odd(s)) cv::GaussianBlur(colour, colour, cv::Size(s, s), 0, 0, kReplicate);
      return;
    case CameraFilter::Median:
      if (Odd(s)) cv::medianBlur(colour, colour, s);
      return;
    case CameraFilter::Blur:
      if (Odd(s)) cv::blur(colour, colour, cv::Size(s, s), cv::Point(-1, -1), kReplicate);
      return;
    case CameraFilter::Bilateral:
      if (Odd(s)) {
        // Kept from frame to frame: a fresh 1 MB result each frame costs more
        // in page faults than the filter itself once the allocator hands such
        // blocks back to the system on every free.
        thread_local cv::Mat out;
        cv::bilateralFilter(colour, out, s, 2.0 * s, s / 2, kReplicate);
        out.copyTo(colour);
      }
      return;
    case CameraFilter::Equalize:
      EqualizeColorHistogram(colour).copyTo(colour);
      return;
    case CameraFilter::Negative:
      cv::bitwise_not(colour, colour);
      return;
    case CameraFilter::LightSharpness: Correlate(colour, kFilterLightSharpness); return;
    case CameraFilter::HardSharpness: Correlate(colour, kFilterHardSharpness); return;
    case CameraFilter::LightEmboss: Correlate(colour, kFilterLightEmboss); return;
    case CameraFilter::HardEmboss: Correlate(colour, kFilterHardEmboss); return;
    case CameraFilter::BoundryExtraction: {
      cv::Mat eroded;
      // Subtracting the s x s erosion from the frame leaves only the edges; with s 3, a flat
      // region becomes 0.
      cv::erode(colour, eroded, cv::Mat::ones(s, s, CV_8U));
      cv::subtract(colour, eroded, colour);
      return;
    }
  }
}

bool PrepareCameraFrame(const cv::Mat& grabbed, const cv::Rect& roi,
                        const CameraFrameSettings& settings, cv::Mat& colour, cv::Mat& grey) {
  // A stand-in may deliver grey or BGRA frames; the loop works in BGR.
  if (grabbed.channels() == 3) {
    // The ROI must lie inside the grabbed frame; otherwise the library throws, and the loop
    // reports it.
    grabbed(roi).copyTo(colour);
  } else {
    cv::Mat cut = grabbed(roi);
    cv::cvtColor(cut, colour, grabbed.channels() == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGRA2BGR);
  }
  if (settings.flip_on) cv::flip(colour, colour, settings.flip_about_horizontal_axis ? 0 : 1);
  // The panel's doubles are rounded by adding 0.5 and truncating, so 2.6 becomes 3.
  AdjustBrightnessContrast(colour, int(settings.brightness + 0.5), int(settings.contrast + 0.5));
  const int s = int(settings.filter_strength);
  ApplyCameraFilter(colour, settings.filter, s);
  // The lines are drawn after the filter, so no blur softens them; a 400 x 400 ROI gets them at
  // row 200 and column 200.
  if (settings.lines) {
    const int w = roi.width, h = roi.height;
    cv::line(colour, cv::Point(0, h / 2), cv::Point(w, h / 2), cv::Scalar(0, 0, 0), 2, cv::LINE_8);
    cv::line(colour, cv::Point(w / 2, 0), cv::Point(w / 2, h), cv::Scalar(0, 0, 0), 2, cv::LINE_8);
  }
  // In RGB mode grey is not written, and the caller uses colour alone.
  if (settings.color_mode == CameraColorMode::Rgb) return false;
  switch (settings.color_mode) {
    case CameraColorMode::RedOnly: cv::extractChannel(colour, grey, 2); break;
    case CameraColorMode::GreenOnly: cv::extractChannel(colour, grey, 1); break;
    case CameraColorMode::BlueOnly: cv::extractChannel(colour, grey, 0); break;
    default: cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY); break;
  }
  // On the grey path, Equalize therefore acts twice: once per colour channel above and once here
  // on the grey frame.
  if (settings.filter == CameraFilter::Equalize) cv::equalizeHist(grey, grey);
  if (settings.filter == CameraFilter::AdaptiveThreshold)
    cv::adaptiveThreshold(grey, grey, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV, s,
                          5.0);
  return true;
}

// Example: 640 x 480 gives a scale of 0.3125 and a preview of 200 x 150.
cv::Size CameraPreviewSize(int width, int height) {
  if (width < 1 || height < 1) return cv::Size(200, 200);
  const float s = 200.0f / float(std::max(width, height));
  const float w = float(width) * s, h = float(height) * s;
  return cv::Size(int(w), int(h));
}

void DrawCameraText(cv::Mat& frame, const std::string& text, cv::Point origin) {
  cv::putText(frame, text, origin, cv::FONT_HERSHEY_SIMPLEX, 0.42, cv::Scalar(255, 255, 255), 1,
              cv::LINE_8);
}

const std::string& CameraFpsCounter::Text(float now_seconds) {
  // The current call counts as a frame, so 30 calls over 1.2 seconds produce FPS: 25.00, and the
  // count then restarts from this moment.
  ++frames_;
  const float elapsed = now_seconds - last_;
  if (elapsed > 1.0f) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "FPS: %4.2f", double(frames_) / double(elapsed));
    text_ = buffer;
    last_ = now_seconds;
    frames_ = 0;
  }
  return text_;
}
