// The camera's driver properties and controls headless: the V4L2 reading of
// the settings dialog's properties, the controls a settings window offers,
// the synthetic source's controls, and property calls that act only on the
// capture they were meant for.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "imaging/camera_capture.h"
#include "imaging/camera_source.h"

namespace {

TEST(V4l2Properties, ExposureAutoExposureAndConvertRgbAreMapped) {
  EXPECT_FALSE(V4l2PropertySent(kCapturePropConvertRgb));
  EXPECT_TRUE(V4l2PropertySent(kCapturePropExposure));
  EXPECT_TRUE(V4l2PropertySent(30));
  // Auto exposure: 0 manual (1), 1 aperture priority (3), and back.
  EXPECT_EQ(V4l2ToDriver(kCapturePropAutoExposure, 0), V4L2_EXPOSURE_MANUAL);
  EXPECT_EQ(V4l2ToDriver(kCapturePropAutoExposure, 1), V4L2_EXPOSURE_APERTURE_PRIORITY);
  EXPECT_EQ(V4l2FromDriver(kCapturePropAutoExposure, V4L2_EXPOSURE_MANUAL), 0);
  EXPECT_EQ(V4l2FromDriver(kCapturePropAutoExposure, V4L2_EXPOSURE_APERTURE_PRIORITY), 1);
  // Exposure: log2 seconds to 100 us units and back.
  struct Case {
    double log2_seconds, driver;
  } cases[] = {{-11, 10000.0 / 2048}, {-5, 312.5}, {-3, 1250}, {0, 10000}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(V4l2ToDriver(kCapturePropExposure, c.log2_seconds), c.driver);
    EXPECT_DOUBLE_EQ(V4l2FromDriver(kCapturePropExposure, c.driver), c.log2_seconds);
  }
  EXPECT_EQ(V4l2FromDriver(kCapturePropExposure, 0), 0);  // not reported
  EXPECT_EQ(V4l2ToDriver(10, 77), 77);
  EXPECT_EQ(V4l2FromDriver(28, 2000000), 2000000);
}

TEST(CameraControls, SettingsWindowsOfferTheEnabledWritableControls) {
  auto source = OpenStandInSource("synthetic:64x48@30");
  ASSERT_TRUE(source);
  std::vector<CameraControl> all;
  ASSERT_TRUE(source->Controls(all));
  std::vector<std::pair<std::string, CameraControl::Kind>> offered;
  for (const CameraControl& c : EditableControls(all)) offered.emplace_back(c.name, c.kind);
  using K = CameraControl::Kind;
  EXPECT_EQ(offered, (std::vector<std::pair<std::string, K>>{{"Brightness", K::Integer},
                                                             {"Contrast", K::Integer},
                                                             {"White Balance, Automatic", K::Boolean},
                                                             {"Power Line Frequency", K::Menu},
                                                             {"Auto Exposure", K::Menu}}));
  // Disabled and read-only controls are refused; others keep what is set.
  EXPECT_FALSE(source->SetControl(V4L2_CID_GAIN, 5));
  EXPECT_FALSE(source->SetControl(V4L2_CID_FOCUS_ABSOLUTE, 5));
  EXPECT_TRUE(source->SetControl(V4L2_CID_BRIGHTNESS, -7));
  source->Controls(all);
  EXPECT_EQ(all[0].value, -7);

  CameraControl other;
  other.kind = CameraControl::Kind::Other;  // a class heading, a button
  EXPECT_TRUE(EditableControls({other}).empty());
  // A file has no driver.
  auto series = OpenStandInSource("series:/nonexistent/f_%03d.png");
  if (series) {
    EXPECT_FALSE(series->Controls(all));
  }
}

TEST(CameraControls, SyntheticPropertiesReadBack) {
  auto source = OpenStandInSource("synthetic:64x48@30");
  EXPECT_EQ(source->Get(28), 0.0);
  EXPECT_TRUE(source->Set(28, 2000000));
  EXPECT_TRUE(source->Set(15, -5));
  EXPECT_EQ(source->Get(28), 2000000);
  EXPECT_EQ(source->Get(15), -5);
  EXPECT_EQ(source->Get(kCapturePropFrameWidth), 64);
}

// Records the property calls made on it; tells the test when it goes.
class RecordingSource : public CameraSource {
 public:
  explicit RecordingSource(std::vector<std::pair<int, double>>* calls, bool* gone)
      : calls_(calls), gone_(gone) {}
  ~RecordingSource() override { *gone_ = true; }
  bool Grab(cv::Mat&) override { return false; }
  double Get(int) const override { return 0; }
  bool Set(int property, double value) override {
    calls_->emplace_back(property, value);
    return true;
  }

 private:
  std::vector<std::pair<int, double>>* calls_;
  bool* gone_;
};

TEST(CaptureProperties, ActOnlyOnTheGenerationTheyWereMeantFor) {
  CameraTimings = CameraTimingSet{0.0, true};
  std::vector<std::pair<int, double>> calls;
  bool gone = false;
  EXPECT_EQ(OpenCaptureGeneration(), 0);
  CameraState.Capture = std::make_unique<RecordingSource>(&calls, &gone);
  ++CameraState.CaptureGeneration;
  const int generation = OpenCaptureGeneration();
  ASSERT_NE(generation, 0);
  EXPECT_TRUE(SetCaptureProperty(generation, 30, 42));
  EXPECT_FALSE(SetCaptureProperty(generation + 1, 30, 43));
  double value = -1;
  EXPECT_TRUE(GetCaptureProperty(generation, 10, value));
  EXPECT_EQ(value, 0);
  std::vector<CameraControl> controls;
  EXPECT_FALSE(GetCaptureControls(generation, controls));  // no driver

  StopCameraCallback();  // releases the capture
  EXPECT_TRUE(gone);
  EXPECT_EQ(OpenCaptureGeneration(), 0);
  EXPECT_FALSE(SetCaptureProperty(generation, 30, 44));
  EXPECT_FALSE(GetCaptureProperty(generation, 10, value));
  EXPECT_FALSE(SetCaptureControl(generation, V4L2_CID_BRIGHTNESS, 1));
  EXPECT_EQ(calls, (std::vector<std::pair<int, double>>{{30, 42}}));

  // A later capture is another generation.
  bool gone2 = false;
  CameraState.Capture = std::make_unique<RecordingSource>(&calls, &gone2);
  ++CameraState.CaptureGeneration;
  EXPECT_FALSE(SetCaptureProperty(generation, 30, 45));
  CameraState.Capture.reset();
  ++CameraState.CaptureGeneration;
  CameraTimings = CameraTimingSet{};
}

}  // namespace
