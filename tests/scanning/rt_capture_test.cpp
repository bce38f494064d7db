// Real-time scanning without a camera: the frame schedule of the two capture
// hooks, the hand-off of whole sets, the reference-plane set, the saving of a
// set, and a set of the rendered rig processed into points on the true cap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/scene_objects.h"
#include "offline_rig.h"
#include "scanning/live_scan.h"
#include "scanning/phase_maps.h"
#include "scanning/rt_capture.h"
#include "scanning/scan_buffers.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/scan_patches.h"
#include "scanning/state.h"
#include "support/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;

class RtCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("sorvane_rt_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    ::setenv("XDG_DOCUMENTS_DIR", (folder_ / "docs").c_str(), 1);
    RtCaptureHooks = RtCaptureHookSet();
    RtCaptureHooks.post_processing = [this] {
      ++posts_;
      return true;
    };
    RtCaptureHooks.capture_size = [this](int& w, int& h) { w = width_, h = height_; };
    RtCaptureHooks.show_pattern = [this](int k) { shown_.push_back({counter_, k}); };
    ProcessCapturedSet();  // nothing left over from another test
  }
  void TearDown() override {
    ReleaseCaptureImages();
    SetCaptureStepCount(0);
    CaptureImageSet.RtScanning = 0;
    CaptureImageSet.PatternDelay = 20;
    CaptureImageSet.SaveNextSet = 0;
    MultiPatchMode = 0;
    RtCaptureHooks = RtCaptureHookSet();
    ScanModuleHooks() = ScanModuleHooksRecord();
    ::unsetenv("XDG_DOCUMENTS_DIR");
    fs::remove_all(folder_);
  }

  // One camera frame: grey value = the frame's number (mod 250), so a slot
  // tells which frame filled it.
  void RunFrame(int* counter) {
    counter_ = *counter;
    SwitchPatternFrame(*counter);
    const cv::Mat grey(height_, width_, CV_8UC1, cv::Scalar(frame_ % 250));
    const cv::Mat colour(height_, width_, CV_8UC3, cv::Scalar(frame_ % 250, 1, 2));
    GrabPatternFrame(counter, colour, grey);
    ++frame_;
  }

  fs::path folder_;
  int width_ = 8, height_ = 6;
  int posts_ = 0, counter_ = 0, frame_ = 0;
  std::vector<std::pair<int, int>> shown_;  // (counter, pattern)
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(RtCapture, ScheduleSwitchesGrabsAndCompletesOnTheDelays) {
  struct Case {
    int steps, delay;
    std::vector<std::pair<int, int>> shown;  // counter, pattern (-1 blank)
    int texture_frame;
    std::vector<int> slot_frames;
  } cases[] = {
      {4, 20, {{20, 0}, {40, 1}, {60, 2}, {80, 3}, {100, -1}}, 20, {40, 60, 80, 100}},
      {3, 1, {{1, 0}, {2, 1}, {3, 2}, {4, -1}}, 1, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    SetCaptureStepCount(c.steps);
    CaptureImageSet.PatternDelay = c.delay;
    CaptureImageSet.RtScanning = 1;
    AllocateCaptureImages(width_, height_);
    posts_ = 0, frame_ = 0;
    shown_.clear();
    int counter = 0;
    const int cycle = (c.steps + 1) * c.delay + 1;
    for (int f = 0; f < cycle; ++f) RunFrame(&counter);
    EXPECT_EQ(shown_, c.shown);
    EXPECT_EQ(posts_, 1);
    EXPECT_EQ(counter, 0);  // the next cycle starts from 0
    ASSERT_TRUE(ProcessCapturedSet());
    EXPECT_FALSE(ProcessCapturedSet());  // one processing per completion
    // The next cycle: the same frames relative to its start.
    shown_.clear();
    for (int f = 0; f < cycle; ++f) RunFrame(&counter);
    EXPECT_EQ(shown_, c.shown);
    EXPECT_EQ(posts_, 2);
    // The slots of the set being filled now came from the frames of the
    // second cycle: they were swapped out whole at its completion, so the
    // thread's set is the first's again. Read them through a save.
    CaptureImageSet.SaveNextSet = 1;
    ASSERT_TRUE(ProcessCapturedSet());
    const std::string dir =
        (folder_ / "docs" / "SORVANE SCANNER" / "CapturedImages").string() + "/";
    for (int k = 0; k < c.steps; ++k) {
      const cv::Mat slot = cv::imread(
          dir + "step" + std::to_string(c.steps) + "_" + std::to_string(1000000 + k) + ".bmp",
          cv::IMREAD_UNCHANGED);
      ASSERT_FALSE(slot.empty());
      EXPECT_EQ(slot.at<uint8_t>(0, 0), (cycle + c.slot_frames[size_t(k)]) % 250) << k;
    }
    const cv::Mat texture = cv::imread(dir + "step" + std::to_string(c.steps) + "_" +
                                       std::to_string(1000000 + c.steps) + ".bmp");
    ASSERT_EQ(texture.channels(), 3);
    EXPECT_EQ(texture.at<cv::Vec3b>(0, 0)[0], (cycle + c.texture_frame) % 250);
    ReleaseCaptureImages();
  }
}

TEST_F(RtCapture, NothingRunsWithoutRtScanningOrAStepCount) {
  SetCaptureStepCount(4);
  AllocateCaptureImages(width_, height_);
  CaptureImageSet.RtScanning = 0;
  int counter = 20;
  RunFrame(&counter);
  EXPECT_EQ(counter, 20);  // stands
  EXPECT_TRUE(shown_.empty());
  SetCaptureStepCount(0);
  CaptureImageSet.RtScanning = 1;
  RunFrame(&counter);
  EXPECT_EQ(counter, 20);
}

TEST_F(RtCapture, MultiPatchModeTakesOneSetPerRunScan) {
  SetCaptureStepCount(3);
  CaptureImageSet.PatternDelay = 2;
  AllocateCaptureImages(width_, height_);
  MultiPatchMode = 1;
  for (int run = 1; run <= 2; ++run) {
    RunScanCallback();
    EXPECT_EQ(CaptureImageSet.RtScanning, 1);
    int counter = 0;
    for (int f = 0; f < 40; ++f) RunFrame(&counter);
    EXPECT_EQ(CaptureImageSet.RtScanning, 0);
    EXPECT_EQ(posts_, run);
    EXPECT_EQ(counter, 0);
    EXPECT_TRUE(ProcessCapturedSet());
  }
}

// The live scan stopped half way through a set ("Multi-Patches" on): the
// set "Run Scan" takes starts again, with a blank screen, and every slot and
// the texture come from frames after the press (the object may have moved
// since the others were taken).
TEST_F(RtCapture, RunScanTakesNoFrameOfASetLeftHalfWay) {
  SetCaptureStepCount(3);
  CaptureImageSet.PatternDelay = 2;
  AllocateCaptureImages(width_, height_);
  CaptureImageSet.RtScanning = 1;
  int counter = 0;
  for (int f = 0; f < 5; ++f) RunFrame(&counter);  // pattern 0 and 1 shown, slot 0 filled
  ASSERT_EQ(counter, 5);
  MultiPatchMode = 1;
  CaptureImageSet.RtScanning = 0;
  for (int f = 0; f < 3; ++f) RunFrame(&counter);  // stopped: nothing moves
  ASSERT_EQ(counter, 5);
  const int press = frame_;
  shown_.clear();
  RunScanCallback();
  for (int f = 0; f < 40 && CaptureImageSet.RtScanning; ++f) RunFrame(&counter);
  EXPECT_EQ(CaptureImageSet.RtScanning, 0);
  EXPECT_EQ(posts_, 1);
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.front(), std::make_pair(5, -1));  // blank first, for the texture
  const std::vector<std::pair<int, int>> after(shown_.begin() + 1, shown_.end());
  EXPECT_EQ(after, (std::vector<std::pair<int, int>>{{2, 0}, {4, 1}, {6, 2}, {8, -1}}));
  CaptureImageSet.SaveNextSet = 1;
  ASSERT_TRUE(ProcessCapturedSet());
  const std::string dir =
      (folder_ / "docs" / "SORVANE SCANNER" / "CapturedImages").string() + "/step3_";
  for (int k = 0; k <= 3; ++k) {  // the slots, then the texture
    const cv::Mat image = cv::imread(dir + std::to_string(1000000 + k) + ".bmp");
    ASSERT_FALSE(image.empty()) << k;
    EXPECT_GT(image.at<cv::Vec3b>(0, 0)[0], press) << k;
  }
}

// "Run Scan" pressed again while its set is under way: that set starts over,
// and one patch comes of the two presses.
TEST_F(RtCapture, RunScanPressedAgainMidSetTakesOneSet) {
  SetCaptureStepCount(3);
  CaptureImageSet.PatternDelay = 2;
  AllocateCaptureImages(width_, height_);
  MultiPatchMode = 1;
  int counter = 0;
  RunScanCallback();
  for (int f = 0; f < 5; ++f) RunFrame(&counter);
  ASSERT_EQ(counter, 5);
  const int again = frame_;
  RunScanCallback();
  for (int f = 0; f < 40 && CaptureImageSet.RtScanning; ++f) RunFrame(&counter);
  EXPECT_EQ(CaptureImageSet.RtScanning, 0);
  EXPECT_EQ(posts_, 1);
  CaptureImageSet.SaveNextSet = 1;
  ASSERT_TRUE(ProcessCapturedSet());
  const std::string dir =
      (folder_ / "docs" / "SORVANE SCANNER" / "CapturedImages").string() + "/step3_";
  for (int k = 0; k <= 3; ++k) {
    const cv::Mat image = cv::imread(dir + std::to_string(1000000 + k) + ".bmp");
    ASSERT_FALSE(image.empty()) << k;
    EXPECT_GT(image.at<cv::Vec3b>(0, 0)[0], again) << k;
  }
}

// The patch store behind a processed set: a live mesh of 10 triangles is not
// stored, one of 11 is, and neither "Multi-Patches" off nor the mode off
// stores anything.
TEST_F(RtCapture, AProcessedSetIsStoredAsAPatchFromElevenTriangles) {
  // A 4 x 4 grid of points: 18 triangles to choose the count from.
  std::vector<Vec3f> points;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) points.emplace_back(float(i), float(j), float((i * j) % 3));
  std::vector<Triangle> triangles;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int32_t v = 4 * j + i;
      triangles.push_back({v, v + 1, v + 5});
      triangles.push_back({v, v + 5, v + 4});
    }
  std::vector<ColorRGBA> colours(points.size(), ColorRGBA(0.5f, 0.5f, 0.5f, 1));
  struct Case {
    int32_t triangles;
    bool button, mode, stored;
  };
  const Case cases[] = {{10, true, true, false},
                        {11, true, true, true},
                        {18, true, true, true},
                        {11, false, true, false},
                        {11, true, false, false}};
  SetCaptureStepCount(3);
  CaptureImageSet.PatternDelay = 2;
  AllocateCaptureImages(width_, height_);
  bool button = false;
  RtCaptureHooks.multi_patches_on = [&] { return button; };
  RtCaptureHooks.store_patch = StoreScanPatchInList;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.triangles);
    SCOPED_TRACE(c.button ? "button on" : "button off");
    SCOPED_TRACE(c.mode ? "mode on" : "mode off");
    StartScanPatches();
    button = c.button;
    ScanCloud.ScanPoints = points.data();
    ScanCloud.ScanColors = colours.data();
    ScanCloud.ScanTriangles = triangles.data();
    ScanCloud.ScanVertexCount = int32_t(points.size());
    ScanCloud.ScanTriangleCount = c.triangles;
    RunScanCallback();
    int counter = 0;
    for (int f = 0; f < 40; ++f) RunFrame(&counter);
    MultiPatchMode = c.mode;
    ASSERT_TRUE(ProcessCapturedSet());
    EXPECT_EQ(SceneObjectCount, c.stored ? 1 : 0);
    if (c.stored) {
      // The model shows the stored patch: the scan's triangles.
      EXPECT_EQ(MeshRecord.TriangleCount, c.triangles);
      EXPECT_EQ(ModelLoaded, 1);
    }
    ResetSystem(true);
    FreeSceneObjectList();
    SceneObjectCount = 0;
  }
  ScanCloud = ScanCloudState();
}

TEST_F(RtCapture, LoweringTheDelayPastTheEndCompletesOnTheNextFrame) {
  SetCaptureStepCount(4);
  CaptureImageSet.PatternDelay = 20;
  CaptureImageSet.RtScanning = 1;
  AllocateCaptureImages(width_, height_);
  int counter = 0;
  for (int f = 0; f < 70; ++f) RunFrame(&counter);
  CaptureImageSet.PatternDelay = 5;  // (N + 1) D = 25, long passed
  shown_.clear();
  RunFrame(&counter);
  EXPECT_EQ(posts_, 1);
  EXPECT_EQ(counter, 0);
  EXPECT_TRUE(shown_.empty());  // the blank's exact frame has passed
}

// Two threads as in the program: every processed set holds the frames of
// one cycle only, however the GUI thread lags.
TEST_F(RtCapture, ProcessedSetsAreNeverTorn) {
  SetCaptureStepCount(4);
  CaptureImageSet.PatternDelay = 1;
  CaptureImageSet.RtScanning = 1;
  AllocateCaptureImages(width_, height_);
  std::atomic<bool> done{false};
  std::atomic<int> completions{0};
  RtCaptureHooks.post_processing = [&] { return true; };
  RtCaptureHooks.show_pattern = nullptr;
  std::thread capture([&] {
    int counter = 0, cycle = 0;
    cv::Mat grey(height_, width_, CV_8UC1), colour(height_, width_, CV_8UC3);
    while (!done) {
      grey.setTo(cycle % 250);
      colour.setTo(cv::Scalar::all(cycle % 250));
      GrabPatternFrame(&counter, colour, grey);
      if (counter == 0) ++cycle, ++completions;
    }
  });
  // Saving is the one way to see the processed set; a few sets suffice.
  int checked = 0;
  const std::string dir = (folder_ / "docs" / "SORVANE SCANNER" / "CapturedImages").string() + "/";
  while (checked < 20) {
    CaptureImageSet.SaveNextSet = 1;
    if (!ProcessCapturedSet()) {
      CaptureImageSet.SaveNextSet = 0;
      std::this_thread::yield();
      continue;
    }
    std::vector<int> values;
    for (int k = 0; k <= 4; ++k)
      values.push_back(
          cv::imread(dir + "step4_" + std::to_string(1000000 + k) + ".bmp", cv::IMREAD_GRAYSCALE)
              .at<uint8_t>(0, 0));
    for (int v : values) EXPECT_EQ(v, values[0]);
    ++checked;
  }
  done = true;
  capture.join();
  EXPECT_GT(completions.load(), 0);
}

TEST_F(RtCapture, SaveMakesTheFolderAndReportsAFailedWrite) {
  const std::vector<cv::Mat> slots(2, cv::Mat(4, 4, CV_8UC1, cv::Scalar(9)));
  const cv::Mat texture(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  const fs::path made = folder_ / "new" / "deeper";
  ASSERT_TRUE(SaveCaptureSet(made.string() + "/", slots, texture));
  EXPECT_TRUE(fs::exists(made / "step2_1000002.bmp"));
  // CapturedImages is a file: nothing can be written in it.
  fs::create_directories(folder_ / "docs" / "SORVANE SCANNER");
  std::ofstream(folder_ / "docs" / "SORVANE SCANNER" / "CapturedImages") << "x";
  SetCaptureStepCount(3);
  CaptureImageSet.PatternDelay = 1;
  CaptureImageSet.RtScanning = 1;
  AllocateCaptureImages(width_, height_);
  int counter = 0;
  for (int f = 0; f < 5; ++f) RunFrame(&counter);
  CaptureImageSet.SaveNextSet = 1;
  ASSERT_TRUE(ProcessCapturedSet());
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].title, "Error");
  EXPECT_EQ(CaptureImageSet.SaveNextSet, 0);
}

// ---- the reference set and a rendered scan --------------------------------

using namespace offline_rig;

class RtRig : public RtCapture {
 protected:
  void SetUp() override {
    RtCapture::SetUp();
    width_ = kCols, height_ = kRows;
    RegisterScanningResetSteps();
    ScanModuleHooks().read_setup = [this](ScanSetupValues& v) {
      v = setup_;
      return true;
    };
    RtCaptureHooks.with_reference_on = [] { return true; };
    setup_.step = 1;
    setup_.barycenter = 0;
    setup_.P = kPitch;
    setup_.D = float(kD);
    setup_.L = float(kL);
    setup_.W = float((kCols - 1) * kPixel);
    setup_.H = float((kRows - 1) * kPixel);
  }
  void TearDown() override {
    ResetSystem(true);
    IdleScanUpdate = ScanPointDisplay = VirtualScanActive = 0;
    ReleasePhaseMaps();
    ReleaseReferencePhaseMaps();
    ReleaseIndexGrid();
    UnwrapAlgorithm = UnwrapAlgorithmFlags{};
    RtCapture::TearDown();
  }
  // The camera's frames are upside down in the slots, and so in a saved set.
  static std::vector<cv::Mat> Flipped(std::vector<cv::Mat> images) {
    for (cv::Mat& m : images) cv::flip(m, m, 0);
    return images;
  }
  std::vector<std::string> WriteReference(int steps, const std::string& stem) {
    std::vector<std::string> names;
    const std::vector<cv::Mat> plane = Flipped(RenderSet(Rig{}, steps, false));
    for (int k = 0; k < steps; ++k) {
      names.push_back((folder_ / (stem + "_" + std::to_string(1000000 + k) + ".png")).string());
      EXPECT_TRUE(cv::imwrite(names.back(), plane[size_t(k)]));
    }
    return names;
  }
  ScanSetupValues setup_;
};

TEST_F(RtRig, AReferenceSetMissingAnImageOrOfAnotherSizeChangesNothing) {
  const std::vector<std::string> names = WriteReference(4, "ref");
  ProcessReferenceFileSet(0.5f, 0.02f, 4, names);
  ASSERT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{
                "Done|Phase of Reference images have been wrapped and unwrapped successfully!"});
  const cv::Mat kept = PhaseMapSet.ReferencePhase.clone();
  const int width = PhaseMapSet.Width;
  dialogs_->Clear();
  fs::remove(names[2]);
  ProcessReferenceFileSet(0.5f, 0.02f, 4, names);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].text.rfind("Ops! one of the phase images is missing!", 0), 0u);
  EXPECT_EQ(cv::norm(kept, PhaseMapSet.ReferencePhase, cv::NORM_INF), 0.0);
  // A set of another size than the capture.
  dialogs_->Clear();
  width_ = kCols + 2;
  ProcessReferenceFileSet(0.5f, 0.02f, 4, WriteReference(4, "ref2"));
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{std::string("Error|") + kReferenceResolutionText});
  EXPECT_EQ(cv::norm(kept, PhaseMapSet.ReferencePhase, cv::NORM_INF), 0.0);
  EXPECT_EQ(PhaseMapSet.Width, width);
}

// The loop as the program runs it: reference set from files, the camera's
// frames lagging the pattern switches, one set processed into points that lie
// on the cap (no constant left free: the fringe order is aligned).
TEST_F(RtRig, ACapturedSetBecomesTheCapWithReference) {
  for (int method : {0, 0, 1, 2}) {  // quality guided (twice), flood fill, multi-level
    SCOPED_TRACE(method);
    UnwrapAlgorithm = UnwrapAlgorithmFlags{method == 0, method == 1, method == 2, 0};
    SetCaptureStepCount(4);
    CaptureImageSet.PatternDelay = 2;
    CaptureImageSet.RtScanning = 1;
    AllocateCaptureImages(kCols, kRows);
    dialogs_->Clear();
    ProcessReferenceFileSet(0.5f, 0.02f, 4, WriteReference(4, "plane"));
    ASSERT_EQ(dialogs_->boxes.size(), 1u);
    StartRenderingWithReferenceCallback();
    ASSERT_EQ(ReferenceMode, 1);
    ConversionModel = ConversionModelFlags{0, 0, 1, 0, 0};
    const std::vector<cv::Mat> object = Flipped(RenderSet(Rig{}, 4, true));
    const cv::Mat lit(kRows, kCols, CV_8UC1, cv::Scalar(200));
    const cv::Mat colour(kRows, kCols, CV_8UC3, cv::Scalar(40, 160, 220));
    int on_show = -1, counter = 0;
    RtCaptureHooks.show_pattern = [&](int k) { on_show = k; };
    for (int f = 0; f < 11 && posts_ == 0; ++f) {
      // The camera still sees the pattern of the frame before the switch.
      const cv::Mat& grey = on_show >= 0 ? object[size_t(on_show)] : lit;
      SwitchPatternFrame(counter);
      GrabPatternFrame(&counter, colour, grey);
    }
    ASSERT_EQ(posts_, 1);
    posts_ = 0;
    ASSERT_TRUE(ProcessCapturedSet());
    std::vector<Vertex> vertices;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        // The pixels the conversion takes (as the offline rig's score does).
        const int32_t i = IndexGrid[r][c];
        if (PhaseMapSet.UnwrapStateMap.at<float>(r, c) != UnwrappedMark ||
            PhaseMapSet.ObjectLowModulationMask.at<uint8_t>(r, c) != 0 || i < 0 ||
            i >= ScanCloud.ScanVertexCount)
          continue;
        const Vec3f& p = ScanCloud.ScanPoints[i];
        // Slot rows are photograph rows bottom up, as the offline maps are.
        vertices.push_back({kRows - 1 - r, c, cv::Vec3d(p.x, p.y, p.z)});
      }
    ASSERT_GT(vertices.size(), size_t(kRows * kCols / 2));
    const DepthScore s = ScoreDepths(vertices, true, 0);
    EXPECT_GT(s.on_cap, 1000u);
    EXPECT_GE(s.within_1, 0.95);
    // The model shows the scan's points.
    EXPECT_EQ(MeshRecord.VertexCount, ScanCloud.ScanVertexCount);
    ReleaseCaptureImages();
  }
}

// Multi-patch scanning of rendered fringes: the object of unequal caps on a
// plate scanned in two poses 5 degrees apart about the camera's axis, each set
// processed by the scanner into a live mesh and stored as a patch. Unaligned,
// the second patch stays in camera coordinates; aligned, its error against
// the known turn falls below a tenth of the unaligned one.
TEST_F(RtRig, TwoPosesFiveDegreesApartAreAlignedAsPatches) {
  UnwrapAlgorithm = UnwrapAlgorithmFlags{1, 0, 0, 0};
  SetCaptureStepCount(4);
  CaptureImageSet.PatternDelay = 2;
  AllocateCaptureImages(kCols, kRows);
  ProcessReferenceFileSet(0.5f, 0.02f, 4, WriteReference(4, "plane"));
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  StartRenderingWithReferenceCallback();
  ASSERT_EQ(ReferenceMode, 1);
  // The second model keeps x and y on the camera's grid: a point at height h
  // lands at L / (L - h) times its distance from the camera's axis, a scale
  // that a turn about that axis leaves as it is. So the object's turn is the
  // same turn of the scanned points.
  ConversionModel = ConversionModelFlags{0, 1, 0, 0, 0};
  RtCaptureHooks.multi_patches_on = [] { return true; };
  RtCaptureHooks.store_patch = StoreScanPatchInList;
  OptimizedAlign = 1;
  PatchRadius = 5.0f;
  PatchIterations = 100.0f;
  // The object stands off the axis; the second pose is the first turned.
  const double turn = 5, a = turn * M_PI / 180;
  const double tx = 12, ty = 6;
  const Pose poses[2] = {{0, tx, ty},
                         {turn, std::cos(a) * tx - std::sin(a) * ty,
                          std::sin(a) * tx + std::cos(a) * ty}};
  std::vector<cv::Mat> sets[2];
  for (int k = 0; k < 2; ++k)
    sets[k] = Flipped(RenderPosedSet(Rig{}, 4, kCapsOnAPlate, poses[k]));
  const cv::Mat colour(kRows, kCols, CV_8UC3, cv::Scalar(40, 160, 220));
  const cv::Mat lit(kRows, kCols, CV_8UC1, cv::Scalar(200));

  // One set through the capture hooks, the camera lagging the switches.
  auto capture = [&](const std::vector<cv::Mat>& object) {
    int on_show = -1, counter = 0;
    RtCaptureHooks.show_pattern = [&](int k) { on_show = k; };
    posts_ = 0;
    for (int f = 0; f < 11 && posts_ == 0; ++f) {
      const cv::Mat& grey = on_show >= 0 ? object[size_t(on_show)] : lit;
      SwitchPatternFrame(counter);
      GrabPatternFrame(&counter, colour, grey);
    }
    ASSERT_EQ(posts_, 1);
    ASSERT_TRUE(ProcessCapturedSet());
  };
  // The live scan runs first; then "Multi-Patches" on, as its switch does
  // it: the live mesh's buffers, then the patch list (off again after each
  // pass).
  CaptureImageSet.RtScanning = 1;
  capture(sets[0]);
  // Nearly every pixel of the plate (130 x 84 mm, a pixel a millimetre)
  // gives a point; the dark table none.
  ASSERT_GT(MeshRecord.VertexCount, 9000);
  ASSERT_LT(MeshRecord.VertexCount, 131 * 85);
  TriangulationOnCallback();
  std::vector<cv::Vec3d> unaligned;  // the second patch's points as scanned
  for (int align : {0, 1}) {
    SCOPED_TRACE(align);
    StartScanPatches();
    AlignPatchesOn = align;
    for (const std::vector<cv::Mat>& object : sets) {
      RunScanCallback();
      capture(object);
      ASSERT_GT(ScanCloud.ScanTriangleCount, 2 * 9000);
    }
    ASSERT_EQ(SceneObjectCount, 2);
    vtkPolyData* first = SceneObjectList[0].Normals->GetOutput();
    vtkPolyData* second = SceneObjectList[1].Normals->GetOutput();
    // The model shows both patches.
    EXPECT_EQ(MeshRecord.VertexCount, first->GetNumberOfPoints() + second->GetNumberOfPoints());
    std::vector<cv::Vec3d> points(size_t(second->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < second->GetNumberOfPoints(); ++i)
      second->GetPoint(i, points[size_t(i)].val);
    if (!align) {
      // Every point is one the scanner gave for the second set, unmoved.
      std::set<std::tuple<float, float, float>> scanned;
      for (int32_t i = 0; i < ScanCloud.ScanVertexCount; ++i) {
        const Vec3f& q = ScanCloud.ScanPoints[i];
        scanned.insert({q.x, q.y, q.z});
      }
      size_t found = 0;
      for (const cv::Vec3d& p : points)
        found += scanned.count({float(p[0]), float(p[1]), float(p[2])});
      EXPECT_EQ(found, points.size());
      unaligned = points;
      StopScanPatches();
      continue;
    }
    // The same scan cleaned the same way: point i is the same scanned point.
    ASSERT_EQ(points.size(), unaligned.size());
    // The scanner's x and y are the plane's less half a pixel: the camera's
    // axis is at (-0.5, -0.5). The second pose's points in the first pose's
    // frame: turned back about it.
    const double ax = -0.5 * kPixel, ay = -0.5 * kPixel;
    double before = 0, after = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      const cv::Vec3d& p = unaligned[i];
      const cv::Vec3d truth(ax + std::cos(a) * (p[0] - ax) + std::sin(a) * (p[1] - ay),
                            ay - std::sin(a) * (p[0] - ax) + std::cos(a) * (p[1] - ay), p[2]);
      before += cv::norm(p - truth, cv::NORM_L2SQR);
      after += cv::norm(points[i] - truth, cv::NORM_L2SQR);
    }
    before = std::sqrt(before / double(points.size()));
    after = std::sqrt(after / double(points.size()));
    std::printf("second patch: %.4f unaligned, %.4f aligned\n", before, after);
    EXPECT_GT(before, 3.0);
    EXPECT_LT(after, before / 10);
    StopScanPatches();
  }
}

}  // namespace

namespace {

// The window takes three frames to show a requested pattern (a busy GUI
// thread): the counter waits at each switch, and every slot still holds the
// frames of its own pattern.
TEST_F(RtCapture, ASlowWindowHoldsTheCounterAndNoSlotTakesAnotherPattern) {
  SetCaptureStepCount(4);
  CaptureImageSet.PatternDelay = 2;
  CaptureImageSet.RtScanning = 1;
  AllocateCaptureImages(width_, height_);
  int requested = -1, on_show = -1, lag = 0;
  RtCaptureHooks.show_pattern = [&](int k) { requested = k, lag = 3; };
  RtCaptureHooks.pattern_on_show = [&] { return on_show; };
  int counter = 0, frames = 0;
  while (posts_ == 0 && frames < 200) {
    // The camera's frame shows what the window showed when it was exposed.
    const cv::Mat grey(height_, width_, CV_8UC1,
                       cv::Scalar(on_show < 0 ? 250 : 10 * (on_show + 1)));
    const cv::Mat colour(height_, width_, CV_8UC3, cv::Scalar::all(on_show < 0 ? 250 : 5));
    SwitchPatternFrame(counter);
    GrabPatternFrame(&counter, colour, grey);
    if (lag > 0 && --lag == 0) on_show = requested;
    ++frames;
  }
  ASSERT_EQ(posts_, 1);
  EXPECT_GT(frames, 11);  // it waited
  CaptureImageSet.SaveNextSet = 1;
  ASSERT_TRUE(ProcessCapturedSet());
  const std::string dir = (folder_ / "docs" / "SORVANE SCANNER" / "CapturedImages").string() + "/";
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(
        cv::imread(dir + "step4_" + std::to_string(1000000 + k) + ".bmp", cv::IMREAD_GRAYSCALE)
            .at<uint8_t>(0, 0),
        10 * (k + 1))
        << k;
  EXPECT_EQ(cv::imread(dir + "step4_1000004.bmp", cv::IMREAD_GRAYSCALE).at<uint8_t>(0, 0), 250);
}

}  // namespace

namespace {

// The camera's starts: the first never stops rendering; a ROI that grows in
// either direction clears the six rendering flags (and warns while the
// offline update runs); one that does not grow keeps them.
TEST(RtImageSize, AGrowingRoiStopsTheRendering) {
  testing_support::ScopedScriptedDialogs dialogs;
  struct Case {
    int width, height;
    int idle;
    bool cleared;
  };
  const Case cases[] = {{640, 480, 0, false}, {640, 480, 1, false}, {320, 240, 1, false},
                        {320, 241, 0, true},  {321, 241, 1, true},  {100, 900, 1, true}};
  ScanRenderSize[0] = ScanRenderSize[1] = 40000;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", idle " << c.idle);
    ScanRenderingOn = ScanPointDisplay = ScanPointUpdate = 1;
    ReferenceMode = ReferenceFreeMode = VirtualScanActive = 1;
    IdleScanUpdate = c.idle;
    dialogs->Clear();
    PrepareScanImageSize(7, 9, c.width, c.height);
    EXPECT_EQ(ScanRoiOffset[0], 7);
    EXPECT_EQ(ScanRoiOffset[1], 9);
    EXPECT_EQ(ScanImageSize[0], c.width);
    EXPECT_EQ(ScanImageSize[1], c.height);
    EXPECT_EQ(ScanRenderSize[0], c.width);
    EXPECT_EQ(ScanRenderSize[1], c.height);
    const int on = c.cleared ? 0 : 1;
    for (int flag : {ScanRenderingOn, ScanPointDisplay, ScanPointUpdate, ReferenceMode,
                     ReferenceFreeMode, VirtualScanActive})
      EXPECT_EQ(flag, on);
    std::vector<std::string> expected;
    if (c.cleared && c.idle) expected.push_back(std::string("Warning|") + kResolutionChangedText);
    EXPECT_EQ(dialogs->MessageLog(), expected);
  }
  ScanRenderingOn = ScanPointDisplay = ScanPointUpdate = 0;
  ReferenceMode = ReferenceFreeMode = VirtualScanActive = IdleScanUpdate = 0;
  ScanRenderSize[0] = ScanRenderSize[1] = 40000;
}

}  // namespace
