// The capture loop's frame work without a display: brightness and contrast,
// the filters (against python3-opencv), the lines, the grey modes, the
// preview size and the frame-rate text.
#include "imaging/camera_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/camera_source.h"

namespace {

// Exact equality: same size, same type and a largest absolute difference of zero, so even a
// one-level rounding change fails.
bool Same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// A one-pixel image; the scalar's order is OpenCV's BGR channel order, so the arguments go blue,
// green, red.
cv::Mat Pixel(uchar b, uchar g, uchar r) { return cv::Mat(1, 1, CV_8UC3, cv::Scalar(b, g, r)); }

TEST(CameraFrame, BrightnessAndContrast) {
  struct Case {
    int b, c;
    cv::Vec3b in, out;
  };
  // The expected values fit a factor of (100 + c) / 100 applied after the saturating brightness
  // add. For example, with b 10 and c -50, 250 + 10 saturates at 255, and halving gives 127.5,
  // which rounds to 128; with c 100, 200 doubled saturates at 255.
  const Case cases[] = {
      {10, -50, {250, 100, 0}, {128, 55, 5}},  // saturating add, then the rounded factor
      {-20, 0, {10, 100, 255}, {0, 80, 235}},
      {0, 100, {100, 200, 0}, {200, 255, 0}},
      {0, -100, {255, 128, 1}, {0, 0, 0}},  // contrast -100 makes it black
  };
  for (const Case& c : cases) {
    cv::Mat m = Pixel(c.in[0], c.in[1], c.in[2]);
    AdjustBrightnessContrast(m, c.b, c.c);
    EXPECT_EQ(m.at<cv::Vec3b>(0, 0), c.out) << c.b << " " << c.c;
  }
  // Zero brightness and zero contrast must leave a frame bit for bit as it was, and an empty image
  // must stay empty without throwing.
  const cv::Mat frame = SyntheticFrame(64, 48, 3);
  cv::Mat same = frame.clone();
  AdjustBrightnessContrast(same, 0, 0);
  EXPECT_TRUE(Same(same, frame));
  cv::Mat empty;
  AdjustBrightnessContrast(empty, 5, 5);
  EXPECT_TRUE(empty.empty());
}

TEST(CameraFrame, RoiFlipAndUntouchedGrab) {
  const cv::Mat grabbed = SyntheticFrame(640, 480, 7);
  const cv::Mat copy = grabbed.clone();
  CameraFrameSettings settings;
  cv::Mat colour, grey;
  // With default settings the grey path is not taken: the call returns false, leaves grey empty
  // and makes the colour frame the ROI's crop.
  EXPECT_FALSE(PrepareCameraFrame(grabbed, cv::Rect(100, 50, 400, 400), settings, colour, grey));
  EXPECT_TRUE(Same(colour, grabbed(cv::Rect(100, 50, 400, 400))));
  EXPECT_TRUE(grey.empty());

  // "Horizontal" reverses the rows, "Vertical" the columns.
  settings.flip_on = true;
  // About the horizontal axis, the top-left pixel ends up in row 479, the last of 480; about the
  // vertical axis it ends up in column 639.
  settings.flip_about_horizontal_axis = true;
  PrepareCameraFrame(grabbed, cv::Rect(0, 0, 640, 480), settings, colour, grey);
  EXPECT_EQ(colour.at<cv::Vec3b>(479, 0), grabbed.at<cv::Vec3b>(0, 0));
  settings.flip_about_horizontal_axis = false;
  PrepareCameraFrame(grabbed, cv::Rect(0, 0, 640, 480), settings, colour, grey);
  EXPECT_EQ(colour.at<cv::Vec3b>(0, 639), grabbed.at<cv::Vec3b>(0, 0));
  // Every call reads the same grabbed frame, so none of them may write into it.
  EXPECT_TRUE(Same(grabbed, copy)) << "the grabbed frame belongs to the capture";
}

TEST(CameraFrame, GreyModesAndLines) {
  const cv::Mat grabbed = SyntheticFrame(320, 240, 1);
  CameraFrameSettings settings;
  cv::Mat colour, grey;
  // Channel indices are in BGR order, so red only is channel 2 and blue only is channel 0.
  const struct {
    CameraColorMode mode;
    int channel;  // -1: BGR to grey
  } modes[] = {{CameraColorMode::Gray, -1},
               {CameraColorMode::RedOnly, 2},
               {CameraColorMode::GreenOnly, 1},
               {CameraColorMode::BlueOnly, 0}};
  for (const auto& m : modes) {
    settings.color_mode = m.mode;
    ASSERT_TRUE(PrepareCameraFrame(grabbed, cv::Rect(0, 0, 320, 240), settings, colour, grey));
    cv::Mat want;
    if (m.channel < 0) cv::cvtColor(grabbed, want, cv::COLOR_BGR2GRAY);
    else cv::extractChannel(grabbed, want, m.channel);
    EXPECT_TRUE(Same(grey, want)) << int(m.mode);
  }
  // The cross is drawn before the grey conversion, so it shows there.
  settings.color_mode = CameraColorMode::Gray;
  settings.lines = true;
  PrepareCameraFrame(grabbed, cv::Rect(0, 0, 320, 240), settings, colour, grey);
  // The cross runs through the centre of the 320x240 frame: row 120 is on the horizontal line and
  // column 160 is on the vertical one.
  EXPECT_EQ(grey.at<uchar>(120, 200), 0);
  EXPECT_EQ(grey.at<uchar>(200, 160), 0);
  EXPECT_NE(grey.at<uchar>(200, 200), 0);
}

TEST(CameraFrame, StrengthRules) {
  const cv::Mat grabbed = SyntheticFrame(200, 100, 2);
  const cv::Rect all(0, 0, 200, 100);
  CameraFrameSettings settings;
  cv::Mat colour, grey, at3;
  // The blurs skip an even strength.
  settings.filter = CameraFilter::Gaussian;
  // Strength 4 is even, so the Gaussian blur is skipped and the output equals the input.
  settings.filter_strength = 4;
  PrepareCameraFrame(grabbed, all, settings, colour, grey);
  EXPECT_TRUE(Same(colour, grabbed));
  // 5.7 becomes 5, which is odd, so the blur does run.
  settings.filter_strength = 5.7;  // truncated to 5
  PrepareCameraFrame(grabbed, all, settings, colour, grey);
  EXPECT_FALSE(Same(colour, grabbed));
  // The kernels ignore it.
  settings.filter = CameraFilter::HardEmboss;
  // The emboss kernel gives the same output at strengths 3 and 4, so the strength plays no part.
  settings.filter_strength = 3;
  PrepareCameraFrame(grabbed, all, settings, at3, grey);
  settings.filter_strength = 4;
  PrepareCameraFrame(grabbed, all, settings, colour, grey);
  EXPECT_TRUE(Same(colour, at3));
  // An even adaptive-threshold block is the library's refusal.
  settings.filter = CameraFilter::AdaptiveThreshold;
  settings.color_mode = CameraColorMode::Gray;
  // In grey mode the even strength 4 becomes the adaptive-threshold block size, and OpenCV rejects
  // it with a cv::Exception. In RGB mode the filter does not touch the colour frame.
  EXPECT_THROW(PrepareCameraFrame(grabbed, all, settings, colour, grey), cv::Exception);
  settings.color_mode = CameraColorMode::Rgb;
  PrepareCameraFrame(grabbed, all, settings, colour, grey);
  EXPECT_TRUE(Same(colour, grabbed)) << "nothing in the colour frame";
}

TEST(CameraFrame, FiltersEqualPythonOpenCv) {
  // Both build-time paths are needed: the reference interpreter and the folder holding
  // chelsea.png.
  if (std::string(SORVANE_REFERENCE_PYTHON).empty() || std::string(SORVANE_SKIMAGE_DATA).empty())
    GTEST_SKIP() << "python3 with OpenCV not found";
  const cv::Mat picture = cv::imread(std::string(SORVANE_SKIMAGE_DATA) + "/chelsea.png");
  ASSERT_FALSE(picture.empty());
  // The process id in the folder name keeps concurrent runs from sharing files.
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("camera_filters_" + std::to_string(getpid())))
          .string();
  std::filesystem::create_directories(folder);
  // An odd-sized ROI away from the corner, so the cut is tested too.
  const cv::Rect roi(31, 17, 301, 223);
  ASSERT_TRUE(cv::imwrite(folder + "/input.png", picture(roi)));
  const int s = 5;
  // Filters 1 to 12 each write one image named by their number; the reference script is given the
  // same folder and strength, and it alone compares the images.
  for (int k = 1; k <= 12; ++k) {
    CameraFrameSettings settings;
    settings.filter = CameraFilter(k);
    settings.filter_strength = s;
    // Adaptive threshold acts only on the grey path, so it needs grey mode.
    if (settings.filter == CameraFilter::AdaptiveThreshold)
      settings.color_mode = CameraColorMode::Gray;
    cv::Mat colour, grey;
    // The returned flag picks which of the two outputs is the filter's result to write.
    const bool grey_path = PrepareCameraFrame(picture, roi, settings, colour, grey);
    ASSERT_TRUE(cv::imwrite(folder + "/filter_" + std::to_string(k) + ".png",
                            grey_path ? grey : colour));
  }
  const std::string command = std::string(SORVANE_REFERENCE_PYTHON) + " '" +
                              SORVANE_CAMERA_FILTERS_REFERENCE + "' '" + folder + "' " +
                              std::to_string(s) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  EXPECT_EQ(pclose(pipe), 0) << output;
  std::filesystem::remove_all(folder);
}

TEST(CameraFrame, PreviewSize) {
  // The longer side becomes 200 and the other side is scaled and truncated: 288 × 200 / 352 =
  // 163.6 gives 163. A zero width gives 200x200.
  EXPECT_EQ(CameraPreviewSize(640, 480), cv::Size(200, 150));
  EXPECT_EQ(CameraPreviewSize(352, 288), cv::Size(200, 163));
  EXPECT_EQ(CameraPreviewSize(400, 400), cv::Size(200, 200));
  EXPECT_EQ(CameraPreviewSize(240, 320), cv::Size(150, 200));
  EXPECT_EQ(CameraPreviewSize(0, 400), cv::Size(200, 200));
}

TEST(CameraFrame, FpsText) {
  CameraFpsCounter counter;
  EXPECT_EQ(counter.Text(0.5f), "");
  // At 2.0 s, two frames over the two seconds since zero give 1.00.
  EXPECT_EQ(counter.Text(2.0f), "FPS: 1.00");  // two frames over two seconds from zero
  for (int i = 0; i < 9; ++i) counter.Text(2.1f + 0.1f * i);
  EXPECT_EQ(counter.Text(3.0f), "FPS: 1.00") << "kept until more than a second has passed";
  // The 9 calls, the one at 3.0 and the one at 3.25 make 11 frames over the 1.25 s since 2.0: 11 /
  // 1.25 = 8.80.
  EXPECT_EQ(counter.Text(3.25f), "FPS: 8.80");
}

}  // namespace
