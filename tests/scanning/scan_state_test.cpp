// The scanner's buffers: phase map groups, the depth map, the scan point
// buffers, the index grid, their out-of-memory reports, and the scanner's part
// of the global reset and shut-down.
#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/core.hpp>
#include <string>

#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "platform/dialogs.h"
#include "scanning/fringe_patterns.h"
#include "scanning/phase_maps.h"
#include "scanning/scan_buffers.h"
#include "scanning/state.h"
#include "support/scripted_dialogs.h"

namespace {

// Frees all four map groups so a test starts with none allocated.
void ReleaseAllMaps() {
  ReleasePhaseMaps();
  ReleaseReferencePhaseMaps();
  ReleasePhaseDisplayCopies();
  ReleaseWrappedReferenceCopy();
}

class ScanState : public testing::Test {
 protected:
  void SetUp() override {
    // The reset steps must be registered before the reset test calls ResetSystem. The release
    // calls undo whatever an earlier test left.
    RegisterScanningResetSteps();
    ReleaseAllMaps();
    ReleaseScanCloud();
    ReleaseIndexGrid();
  }
  void TearDown() override {
    SetModelAllocationFailure(0);
    // Clears any injected allocation failure, then releases everything again so no buffer leaks
    // into the next test.
    SetUp();
  }
};

TEST_F(ScanState, MapGroupsAreCreatedAndReleasedTogether) {
  // Arguments are rows then columns, so 3, 5 gives cv::Size(5, 3). Only the object group is
  // created, and the reference group stays empty.
  AllocatePhaseMaps(3, 5);
  EXPECT_EQ(PhaseMapSet.TextureMap.type(), CV_32FC3);
  EXPECT_EQ(PhaseMapSet.ObjectPhase.type(), CV_32FC1);
  EXPECT_EQ(PhaseMapSet.UnwrapStateMap.type(), CV_32FC1);
  EXPECT_EQ(PhaseMapSet.ObjectValidMask.type(), CV_8UC1);
  EXPECT_EQ(PhaseMapSet.ObjectLowModulationMask.size(), cv::Size(5, 3));
  EXPECT_TRUE(PhaseMapSet.ReferencePhase.empty());
  AllocateReferencePhaseMaps(3, 5);
  AllocatePhaseDisplayCopies(3, 5);
  AllocateWrappedReferenceCopy(3, 5);
  // Each of the other groups matches that size and is one continuous block.
  for (const cv::Mat* m : {&PhaseMapSet.ReferencePhase, &PhaseMapSet.ReferenceValidMask,
                           &PhaseMapSet.ReferenceLowModulationMask, &PhaseMapSet.WrappedObjectPhase,
                           &PhaseMapSet.WrappedReferencePhase}) {
    EXPECT_EQ(m->size(), cv::Size(5, 3));
    EXPECT_TRUE(m->isContinuous());
  }
  // Each release clears only its own group.
  ReleasePhaseMaps();
  EXPECT_TRUE(PhaseMapSet.ObjectPhase.empty() && PhaseMapSet.TextureMap.empty() &&
              PhaseMapSet.ObjectValidMask.empty() && PhaseMapSet.UnwrapStateMap.empty());
  EXPECT_FALSE(PhaseMapSet.ReferencePhase.empty()) << "other groups stay";
  ReleaseReferencePhaseMaps();
  ReleasePhaseDisplayCopies();
  ReleaseWrappedReferenceCopy();
  EXPECT_TRUE(PhaseMapSet.ReferenceValidMask.empty() && PhaseMapSet.WrappedObjectPhase.empty() &&
              PhaseMapSet.WrappedReferencePhase.empty());
  ReleasePhaseMaps();  // releasing what is gone does nothing
}

TEST_F(ScanState, MaskBytesArePackedRowByRow) {
  // The mask's bytes are tightly packed with no row padding. The byte for row 2, last column sits
  // at 2 * width + width - 1, which for width 7 is 20.
  for (int width : {1, 3, 7, 640}) {
    AllocatePhaseMaps(4, width);
    PhaseMapSet.ObjectValidMask.setTo(0);
    PhaseMapSet.ObjectValidMask.at<uint8_t>(2, width - 1) = 1;
    const uint8_t* bytes = PhaseMapSet.ObjectValidMask.ptr<uint8_t>();
    EXPECT_EQ(bytes[2 * width + width - 1], 1) << width;
    EXPECT_EQ(cv::countNonZero(PhaseMapSet.ObjectValidMask), 1);
  }
}

TEST_F(ScanState, PhaseDepthIsObjectMinusReference) {
  AllocatePhaseMaps(2, 3);
  AllocateReferencePhaseMaps(2, 3);
  cv::randu(PhaseMapSet.ObjectPhase, -5, 5);
  // With identical object and reference phase the depth is zero everywhere. Lowering one reference
  // value by 1.5 then yields +1.5 at that pixel alone.
  PhaseMapSet.ObjectPhase.copyTo(PhaseMapSet.ReferencePhase);
  cv::Mat depth;
  ComputePhaseDepth(depth);
  EXPECT_EQ(depth.type(), CV_32FC1);
  EXPECT_EQ(cv::countNonZero(depth), 0);
  PhaseMapSet.ReferencePhase.at<float>(1, 2) -= 1.5f;
  ComputePhaseDepth(depth);
  EXPECT_FLOAT_EQ(depth.at<float>(1, 2), 1.5f);
  ReleaseReferencePhaseMaps();
  // With the reference group released, OpenCV throws on the empty operand instead of returning a
  // depth.
  EXPECT_THROW(ComputePhaseDepth(depth), cv::Exception);
}

TEST_F(ScanState, ScanCloudStartsAtTheOriginInGrey) {
  // Six points get 18 zeroed triangle slots, three per point of capacity. Points start at the
  // origin with colour 0.6 grey and alpha 1.
  AllocateScanCloud(6, true);
  ASSERT_TRUE(ScanCloud.ScanPoints && ScanCloud.ScanColors && ScanCloud.ScanTriangles);
  EXPECT_EQ(ScanCloud.Capacity, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ScanCloud.ScanPoints[i], Vec3f(0, 0, 0));
    EXPECT_EQ(ScanCloud.ScanColors[i], ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
  }
  for (int i = 0; i < 18; ++i) EXPECT_EQ(ScanCloud.ScanTriangles[i], Triangle(0, 0, 0));
  ReleaseScanCloud();
  // Passing false allocates no colour buffer, but the point and triangle buffers are still
  // created.
  AllocateScanCloud(4, false);
  EXPECT_EQ(ScanCloud.ScanColors, nullptr) << "the virtual scanner has no colours";
  EXPECT_NE(ScanCloud.ScanTriangles, nullptr);
}

TEST_F(ScanState, IndexGridIsReplacedRowByRow) {
  const int64_t before = ModelAllocationCount();
  // On a fresh grid of 100 rows this makes 101 model allocations: the row pointer array, then each
  // row.
  RecreateIndexGrid(100, 100);
  EXPECT_EQ(ModelAllocationCount() - before, 101) << "the row array, then one row at a time";
  IndexGrid[99][99] = 7;
  RecreateIndexGrid(480, 640);
  EXPECT_EQ(IndexGridRows, 480);
  EXPECT_EQ(IndexGridColumns, 640);
  IndexGrid[479][639] = 1;  // every row is there (the sanitizers check the old grid's release)
  // AllocateIndexGrid returns a grid that is not the global one. FreeIndexGrid nulls the caller's
  // pointer, so a second free sees null and does nothing.
  int32_t** local = AllocateIndexGrid(2, 3);
  local[1][2] = 5;
  FreeIndexGrid(local, 2);
  EXPECT_EQ(local, nullptr);
  FreeIndexGrid(local, 2);  // a null grid is fine
}

TEST_F(ScanState, ResetRestoresTheScannerButKeepsThePhaseMaps) {
  AllocatePhaseMaps(2, 2);
  PhaseMapSet.ObjectPhase.setTo(0.25f);
  AllocateScanCloud(4, true);
  ScanCloud.ScanVertexCount = 3;
  ScanCloud.ScanTriangleCount = 2;
  // Every setting is moved off its default so the reset can be seen restoring each one.
  ScanRenderingOn = ReferenceMode = ReferenceFreeMode = 1;
  ConversionModel = ConversionModelFlags{0, 0, 0, 1, 0, 1};
  UnwrapAlgorithm = UnwrapAlgorithmFlags{0, 0, 1, 0};
  VerticalFringes = 0;
  ResidueThreshold = 0.05f;

  // The reset frees the scan cloud and zeroes its counts, but the phase maps and their values
  // survive it.
  ResetSystem(false);
  EXPECT_EQ(ScanRenderingOn, 0);
  EXPECT_EQ(ReferenceMode, 0);
  EXPECT_EQ(ReferenceFreeMode, 0);
  EXPECT_EQ(ConversionModel.Model2, 1);
  EXPECT_EQ(ConversionModel.Model4 + ConversionModel.Collimating, 0);
  EXPECT_EQ(UnwrapAlgorithm.QualityG, 1);
  EXPECT_EQ(UnwrapAlgorithm.MultiLevel, 0);
  EXPECT_EQ(VerticalFringes, 1);
  EXPECT_EQ(ResidueThreshold, 0.05f) << "the Residue setting outlives a reset";
  EXPECT_EQ(ScanCloud.ScanPoints, nullptr);
  EXPECT_EQ(ScanCloud.ScanColors, nullptr);
  EXPECT_EQ(ScanCloud.ScanTriangles, nullptr);
  EXPECT_EQ(ScanCloud.ScanVertexCount, 0);
  EXPECT_EQ(ScanCloud.ScanTriangleCount, 0);
  ASSERT_FALSE(PhaseMapSet.ObjectPhase.empty());
  EXPECT_EQ(PhaseMapSet.ObjectPhase.at<float>(1, 1), 0.25f);
  // The residue threshold outlives the reset, so the test restores it by hand for later tests.
  ResidueThreshold = 0.1f;
}

// The fatal paths run in a child process: boxes are echoed to stderr.
void PrepareChild() {
  // Kept static so the service stays valid until the child exits. Echoing to stderr lets
  // EXPECT_EXIT match the box text.
  static testing_support::ScriptedDialogs dialogs;
  dialogs.echo_to_stderr = true;
  platform::InstallDialogService(&dialogs);
}

// SetModelAllocationFailure(n) makes the n-th model allocation fail. Failing the first, the row
// array, reports #8. Failing the fourth, the row after the row array and two rows, reports #9.
// Both exit with code 1.
TEST_F(ScanState, FailedAllocationsReportAndShutDown) {
  const std::string grid_text =
      "Your computer RAM memory is not enough to process this operation\\.";
  EXPECT_EXIT(
      {
        PrepareChild();
        SetModelAllocationFailure(1);
        AllocateIndexGrid(10, 10);
      },
      testing::ExitedWithCode(1), "\\[Memory Allocation Error - #8\\] " + grid_text);
  EXPECT_EXIT(
      {
        PrepareChild();
        SetModelAllocationFailure(4);  // the third row
        AllocateIndexGrid(10, 10);
      },
      testing::ExitedWithCode(1), "\\[Memory Allocation Error - #9\\] " + grid_text);
  // Failing any of the first three allocations of the scan cloud produces the same high resolution
  // message and the same exit code.
  for (int nth : {1, 2, 3}) {
    EXPECT_EXIT(
        {
          PrepareChild();
          SetModelAllocationFailure(nth);
          AllocateScanCloud(100, true);
        },
        testing::ExitedWithCode(1),
        "\\[Error\\] Your computer memory is not enough to process high resolution images\\. "
        "Please try again with small resolution, for example: 300x300\\. This software is "
        "terminating now\\.")
        << nth;
  }
}

TEST_F(ScanState, ShutDownReleasesTheScannerImages) {
  // The child fills every map group and the fringe images. It then registers a shutdown step that
  // prints "all released" only if the maps and fringe slot 0 are empty when that step runs.
  EXPECT_EXIT(
      {
        PrepareChild();
        AllocatePhaseMaps(2, 2);
        AllocateReferencePhaseMaps(2, 2);
        AllocatePhaseDisplayCopies(2, 2);
        AllocateWrappedReferenceCopy(2, 2);
        CreateFringeImages(3, 4, 4);
        RegisterShutdownStep("test.check", [] {
          bool all = PhaseMapSet.ObjectPhase.empty() && PhaseMapSet.ReferencePhase.empty() &&
                     PhaseMapSet.WrappedObjectPhase.empty() &&
                     PhaseMapSet.WrappedReferencePhase.empty() && !FringeSlotPresent(0);
          std::fprintf(stderr, all ? "all released\n" : "something kept\n");
        });
        ShutDownApplication(1);
      },
      testing::ExitedWithCode(1), "all released");
}

}  // namespace
