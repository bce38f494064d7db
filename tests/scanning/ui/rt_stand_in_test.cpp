// The real-time loop on the frames of the camera stand-in that sees the
// projector (no X server: its renderer is called directly): the bare plane
// saved as the reference set the way "Save PS Images" saves it, then the
// plane or the sphere as the object, through the capture hooks and the set's
// processing with "Remove Ref." on, for every path unwrapper.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "model/model_lifecycle.h"
#include "scanning/fringe_patterns.h"
#include "scanning/live_scan.h"
#include "scanning/phase_maps.h"
#include "scanning/rt_capture.h"
#include "scanning/scan_buffers.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/state.h"
#include "scanning/ui/projector_camera.h"
#include "support/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSize = 200, kPitch = 16;

// What the camera loop hands the capture: the stand-in's frame of the scene
// under each pattern, grey, rows reversed.
std::vector<cv::Mat> Frames(bool sphere) {
  std::vector<cv::Mat> frames;
  for (int k = 0; k < 4; ++k) {
    cv::Mat pattern(kSize, kSize, CV_32FC1), bytes, grey;
    GenerateSinusoidalPattern(pattern, true, kPitch, kSize, kSize, FringePhaseShift(4, k), 127.5,
                              127.5);
    pattern.convertTo(bytes, CV_8UC1);
    cv::cvtColor(RenderProjectedScene(bytes, sphere, kSize, kSize), grey, cv::COLOR_BGR2GRAY);
    cv::flip(grey, grey, 0);
    frames.push_back(grey);
  }
  return frames;
}

// The stand-in works out where its pixels meet the pattern once per scene and
// pattern size: one map serves every pattern of that size as a fresh render
// does, and tells a scene or a pattern size it was not made for.
TEST(ProjectedScene, OneMapServesEveryPatternOfItsSceneAndSize) {
  cv::Mat patterns[2];
  for (int k = 0; k < 2; ++k) {
    cv::Mat pattern(kSize / 2, kSize, CV_32FC1);
    GenerateSinusoidalPattern(pattern, true, kPitch, kSize, kSize / 2, FringePhaseShift(4, k),
                              127.5, 127.5);
    pattern.convertTo(patterns[k], CV_8UC1);
  }
  ProjectedSceneMap map;
  map.Build(true, kSize, kSize, kSize, kSize / 2);
  for (const cv::Mat& pattern : patterns) {
    const cv::Mat fresh = RenderProjectedScene(pattern, true, kSize, kSize);
    EXPECT_EQ(cv::norm(map.Render(pattern), fresh, cv::NORM_INF), 0.0);
    EXPECT_GT(cv::norm(fresh, RenderProjectedScene(pattern, false, kSize, kSize), cv::NORM_INF),
              50.0)
        << "the sphere moves the fringes";
  }
  EXPECT_TRUE(map.Fits(true, kSize, kSize, patterns[0]));
  EXPECT_FALSE(map.Fits(false, kSize, kSize, patterns[0]));
  EXPECT_FALSE(map.Fits(true, kSize, kSize + 1, patterns[0]));
  const cv::Mat other(kSize, kSize, CV_8UC1, cv::Scalar(255));
  EXPECT_FALSE(map.Fits(true, kSize, kSize, other));
  EXPECT_EQ(cv::norm(map.Render(other), cv::Mat(kSize, kSize, CV_8UC3, cv::Scalar::all(8)),
                     cv::NORM_INF),
            0.0);
}

class RtStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("sorvane_rt_stand_in_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    RegisterScanningResetSteps();
    // The stand-in's rig: camera at 200 on the axis, projector 60 aside,
    // both covering the 12 x 12 plane; model 2.
    setup_.step = 1;
    setup_.barycenter = 0;
    setup_.P = kPitch;
    setup_.D = 60;
    setup_.L = 200;
    setup_.W = setup_.H = 12;
    setup_.remove_ref = 1;
    ScanModuleHooks().read_setup = [this](ScanSetupValues& v) {
      v = setup_;
      return true;
    };
    RtCaptureHooks = RtCaptureHookSet();
    RtCaptureHooks.capture_size = [](int& w, int& h) { w = h = kSize; };
    RtCaptureHooks.with_reference_on = [] { return true; };
    RtCaptureHooks.post_processing = [] { return true; };
    RtCaptureHooks.show_pattern = [this](int k) { on_show_ = k; };
  }
  void TearDown() override {
    ReleaseCaptureImages();
    SetCaptureStepCount(0);
    CaptureImageSet.RtScanning = 0;
    CaptureImageSet.PatternDelay = 20;
    ResetSystem(true);
    IdleScanUpdate = ScanPointDisplay = VirtualScanActive = 0;
    ReleasePhaseMaps();
    ReleaseReferencePhaseMaps();
    ReleaseIndexGrid();
    UnwrapAlgorithm = UnwrapAlgorithmFlags{};
    RtCaptureHooks = RtCaptureHookSet();
    ScanModuleHooks() = ScanModuleHooksRecord();
    fs::remove_all(folder_);
  }
  // One whole set through the capture hooks, the camera a frame late.
  void Capture(const std::vector<cv::Mat>& frames) {
    const cv::Mat lit(kSize, kSize, CV_8UC1, cv::Scalar(200));
    const cv::Mat colour(kSize, kSize, CV_8UC3, cv::Scalar(40, 160, 220));
    int counter = 0;
    on_show_ = -1;
    for (int f = 0; f < 12 && !ProcessCapturedSet(); ++f) {
      const cv::Mat& seen = on_show_ >= 0 ? frames[size_t(on_show_)] : lit;
      SwitchPatternFrame(counter);
      GrabPatternFrame(&counter, colour, seen);
    }
  }

  fs::path folder_;
  ScanSetupValues setup_;
  int on_show_ = -1;
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(RtStandIn, ThePlaneIsRemovedAndTheSphereKeptByEveryPathUnwrapper) {
  const std::vector<cv::Mat> plane = Frames(false), sphere = Frames(true);
  const char* const names[3] = {"quality guided", "flood fill", "multi-level"};
  for (int method = 0; method < 3; ++method) {
    SCOPED_TRACE(names[method]);
    UnwrapAlgorithm = UnwrapAlgorithmFlags{method == 0, method == 1, method == 2, 0};
    SetCaptureStepCount(4);
    CaptureImageSet.PatternDelay = 1;
    CaptureImageSet.RtScanning = 1;
    AllocateCaptureImages(kSize, kSize);
    // The reference set as "Save PS Images" writes it, read back by name.
    ASSERT_TRUE(SaveCaptureSet(folder_.string() + "/", plane, cv::Mat(kSize, kSize, CV_8UC3,
                                                                      cv::Scalar::all(200))));
    std::vector<std::string> files;
    for (int k = 0; k < 4; ++k)
      files.push_back((folder_ / ("step4_" + std::to_string(1000000 + k) + ".bmp")).string());
    dialogs_->Clear();
    ProcessReferenceFileSet(0.5f, 0.02f, 4, files);
    ASSERT_EQ(dialogs_->MessageLog().size(), 1u);
    StartRenderingWithReferenceCallback();
    ASSERT_EQ(ReferenceMode, 1);
    ConversionModel = ConversionModelFlags{0, 1, 0, 0, 0};

    // The bare plane: every pixel's difference is 0, so "Remove Ref."
    // leaves no point; without it every point lies on the plane.
    Capture(plane);
    EXPECT_EQ(ScanCloud.ScanVertexCount, 0);
    setup_.remove_ref = 0;
    Capture(plane);
    ASSERT_GT(ScanCloud.ScanVertexCount, kSize * kSize / 2);
    double highest = 0;
    for (int i = 0; i < ScanCloud.ScanVertexCount; ++i)
      highest = std::max(highest, double(std::fabs(ScanCloud.ScanPoints[i].z)));
    EXPECT_LT(highest, 1e-3);
    setup_.remove_ref = 1;

    // The sphere (radius 3 about the plane's origin): its points on it (RMS
    // within 1% of its diameter, 95% within 2%), the plane around it gone.
    Capture(sphere);
    std::vector<double> d;
    int beyond = 0;
    for (int i = 0; i < ScanCloud.ScanVertexCount; ++i) {
      const Vec3f& p = ScanCloud.ScanPoints[i];
      const double r = std::hypot(p.x, p.y);
      if (r > 3.1) ++beyond;
      if (r < 2.9) d.push_back(std::fabs(std::sqrt(r * r + p.z * p.z) - 3.0));
    }
    ASSERT_GT(d.size(), 5000u);
    double sum = 0;
    for (double v : d) sum += v * v;
    std::sort(d.begin(), d.end());
    EXPECT_LE(std::sqrt(sum / d.size()), 0.06);
    EXPECT_LE(d[d.size() * 95 / 100], 0.12);
    EXPECT_EQ(beyond, 0);
    ReleaseCaptureImages();
  }
}

}  // namespace
