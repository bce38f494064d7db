// The per-frame point update: its gates, the step, centring, rotations, the
// bounds and the size text.
#include "scanning/scan_cloud_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "scanning/phase_maps.h"
#include "scanning/scan_buffers.h"
#include "scanning/scan_grid.h"
#include "scanning/state.h"

namespace {

// Each test starts from a 9 x 9 set of phase 0 with every pixel unwrapped, so a step of 1 gives 81
// points. The hooks send the setup read to setup_ and each size text to texts_, so a test edits
// setup_ between calls to UpdateScanCloud and then reads back what was shown.
class ScanCloudUpdate : public testing::Test {
 protected:
  void SetUp() override {
    // A rows x cols set, every pixel unwrapped, phase 0.
    Load(9, 9);
    // setup_ is copied at every call, so an edit a test makes to it takes effect at the next
    // UpdateScanCloud.
    ScanModuleHooks().read_setup = [this](ScanSetupValues& v) {
      v = setup_;
      return true;
    };
    ScanModuleHooks().show_size_text = [this](const std::string& t) { texts_.push_back(t); };
    // Every pixel, no centring, no ramp: the points lie on the plane z = 0.
    setup_.step = 1;
    setup_.barycenter = 0;
    setup_.Skew = 0;
    ScanRenderingOn = 1;
    ScanPointUpdate = 1;
    ReferenceFreeMode = 1;
    ReferenceMode = 0;
    RenderStep = 1;
  }
  void TearDown() override {
    // The hooks go back to an empty record and the buffers and bounds are released, so no later
    // test sees this test's scan.
    ScanModuleHooks() = ScanModuleHooksRecord();
    ScanRenderingOn = ScanPointUpdate = ReferenceFreeMode = ReferenceMode = 0;
    ReleasePhaseMaps();
    ReleaseReferencePhaseMaps();
    ReleaseScanCloud();
    ReleaseIndexGrid();
    MeshRecord.BoundsMin = MeshRecord.BoundsMax = MeshRecord.Center = MeshRecord.Extent = Vec3f();
  }

  // Rebuilds every buffer for rows x cols. The cloud gets room for rows * cols points, multiplied
  // in int64_t, which is the count a step of 1 yields.
  void Load(int rows, int cols) {
    ReleasePhaseMaps();
    ReleaseScanCloud();
    AllocatePhaseMaps(rows, cols);
    PhaseMapSet.ObjectPhase.setTo(0);
    PhaseMapSet.TextureMap.setTo(cv::Scalar(0.5, 0.5, 0.5));
    PhaseMapSet.UnwrapStateMap.setTo(UnwrappedMark);
    PhaseMapSet.ObjectLowModulationMask.setTo(0);
    AllocateScanCloud(int64_t(rows) * cols, true);
    RecreateIndexGrid(rows, cols);
  }

  std::vector<Vec3f> Points(int n) const {
    return std::vector<Vec3f>(ScanCloud.ScanPoints, ScanCloud.ScanPoints + n);
  }

  ScanSetupValues setup_;
  std::vector<std::string> texts_;
};

TEST_F(ScanCloudUpdate, TheStepPicksRowsAndColumnsAndIsKept) {
  Load(81, 81);
  setup_.step = 1;
  EXPECT_EQ(UpdateScanCloud(), 81 * 81);
  EXPECT_EQ(RenderStep, 1);
  setup_.step = 40;
  EXPECT_EQ(UpdateScanCloud(), 9) << "rows and columns 0, 40 and 80";
  EXPECT_EQ(RenderStep, 40);
  // The reference-free plane: W x H millimetres over the image, no centring.
  EXPECT_EQ(ScanCloud.ScanPoints[8], Vec3f(140, 140, 0));
  EXPECT_EQ(MeshRecord.BoundsMax, Vec3f(140, 140, 0));
  EXPECT_EQ(texts_.back(), "W=140.00 \nH=140.00 \nD=0.00");
}

TEST_F(ScanCloudUpdate, StopStartAndMissingModesChangeNothing) {
  ASSERT_EQ(UpdateScanCloud(), 81);
  const std::vector<Vec3f> before = Points(81);
  const Vec3f extent = MeshRecord.Extent;
  const size_t texts = texts_.size();
  // Step 7 and Width 500 are set before the gates, so any gate that let the update through would
  // move the points, the extent or RenderStep. Their staying equal, with no new size text, shows
  // that each gate returns before writing.
  setup_.step = 7;
  setup_.Width = 500;

  ScanPointUpdate = 0;  // "Stop/Start" checked
  EXPECT_EQ(UpdateScanCloud(), 0);
  ScanPointUpdate = 1;
  ReferenceFreeMode = 0;  // neither conversion
  EXPECT_EQ(UpdateScanCloud(), 0);
  ReferenceFreeMode = 1;
  ScanModuleHooks().read_setup = nullptr;  // no window to read
  EXPECT_EQ(UpdateScanCloud(), 0);

  EXPECT_EQ(Points(81), before);
  EXPECT_EQ(MeshRecord.Extent, extent);
  EXPECT_EQ(RenderStep, 1);
  EXPECT_EQ(texts_.size(), texts);
}

TEST_F(ScanCloudUpdate, RotationsTurnThePointsAboutEachAxis) {
  ASSERT_EQ(UpdateScanCloud(), 81);
  const std::vector<Vec3f> plane = Points(81);
  for (float* angle : {&setup_.x_rotation, &setup_.y_rotation, &setup_.z_rotation}) {
    *angle = 360;
    ASSERT_EQ(UpdateScanCloud(), 81);
    for (int i = 0; i < 81; ++i) {
      EXPECT_NEAR(ScanCloud.ScanPoints[i].x, plane[size_t(i)].x, 1e-3);
      EXPECT_NEAR(ScanCloud.ScanPoints[i].y, plane[size_t(i)].y, 1e-3);
      EXPECT_NEAR(ScanCloud.ScanPoints[i].z, plane[size_t(i)].z, 1e-3);
    }
    *angle = 0;
  }
  // 90 degrees about z takes (x, y) to (y, -x); about x, (y, z) to (z, -y).
  setup_.z_rotation = 90;
  ASSERT_EQ(UpdateScanCloud(), 81);
  // The points are 17.5 apart (140 over 8 gaps). Point 1 is (17.5, 0, 0) and goes to (0, -17.5);
  // point 9 is (0, 17.5, 0) and goes to (17.5, 0).
  EXPECT_NEAR(ScanCloud.ScanPoints[1].x, 0, 1e-4);
  EXPECT_NEAR(ScanCloud.ScanPoints[1].y, -17.5, 1e-4);
  EXPECT_NEAR(ScanCloud.ScanPoints[9].x, 17.5, 1e-4);
  setup_.z_rotation = 0;
  setup_.x_rotation = 90;
  ASSERT_EQ(UpdateScanCloud(), 81);
  // About x, point 9's (y, z) of (17.5, 0) becomes (0, -17.5).
  EXPECT_NEAR(ScanCloud.ScanPoints[9].y, 0, 1e-4);
  EXPECT_NEAR(ScanCloud.ScanPoints[9].z, -17.5, 1e-4);
  // A rotation of exactly 0 leaves every point as converted.
  setup_.x_rotation = 0;
  ASSERT_EQ(UpdateScanCloud(), 81);
  // This checks exact equality, where the full turns above were only held to 1e-3.
  EXPECT_EQ(Points(81), plane);
}

TEST_F(ScanCloudUpdate, BarycentreAndExtent) {
  // Centring puts the middle of the 140 x 140 plane at the origin, so it spans -70 to 70 while its
  // extent stays 140.
  setup_.barycenter = 1;
  ASSERT_EQ(UpdateScanCloud(), 81);
  EXPECT_EQ(MeshRecord.BoundsMin, Vec3f(-70, -70, 0));
  EXPECT_EQ(MeshRecord.BoundsMax, Vec3f(70, 70, 0));
  EXPECT_EQ(MeshRecord.Center, Vec3f(0, 0, 0));
  EXPECT_EQ(MeshRecord.Extent, Vec3f(140, 140, 0));

  // Beyond 1e8 the size shows and stays 0.
  setup_.barycenter = 0;
  // Only x crosses the limit, so y keeps its 140 in both the extent and the text.
  setup_.Width = 2e8f;
  ASSERT_EQ(UpdateScanCloud(), 81);
  EXPECT_EQ(MeshRecord.Extent.x, 0.0f);
  EXPECT_EQ(MeshRecord.Extent.y, 140.0f);
  EXPECT_EQ(texts_.back(), "W=0.00 \nH=140.00 \nD=0.00");
}

TEST_F(ScanCloudUpdate, AnEmptyScanLeavesNoStaleBounds) {
  ASSERT_EQ(UpdateScanCloud(), 81);
  PhaseMapSet.UnwrapStateMap.setTo(0);  // nothing unwrapped any more
  setup_.step = 2;
  // With no pixel left to convert, the update still records the new step and zeroes the bounds,
  // extent and text, so nothing of the earlier 81-point scan stays.
  EXPECT_EQ(UpdateScanCloud(), 0);
  EXPECT_EQ(RenderStep, 2);
  EXPECT_EQ(MeshRecord.BoundsMin, Vec3f());
  EXPECT_EQ(MeshRecord.BoundsMax, Vec3f());
  EXPECT_EQ(MeshRecord.Extent, Vec3f());
  EXPECT_EQ(texts_.back(), "W=0.00 \nH=0.00 \nD=0.00");
}

TEST_F(ScanCloudUpdate, ReferenceModeNeedsTheReferencePhase) {
  ReferenceFreeMode = 0;
  ReferenceMode = 1;
  // No reference maps are allocated yet, so reference mode gives no points. A reference phase
  // equal to the object phase (both 0) then gives all 81.
  EXPECT_EQ(UpdateScanCloud(), 0);
  AllocateReferencePhaseMaps(9, 9);
  PhaseMapSet.ReferencePhase.setTo(0);
  EXPECT_EQ(UpdateScanCloud(), 81);
  // Remove Ref. drops the points of the plane itself (difference 0).
  setup_.remove_ref = 1;
  EXPECT_EQ(UpdateScanCloud(), 0);
}

TEST(ScanSizeText, FormatsAndZeroesOutOfRangeComponents) {
  Vec3f size(1.005f, -2e8f, 1e8f);
  // 1.005f lies just under 1.005 and prints as 1.00. -2e8 is zeroed in the passed vector too,
  // while 1e8 itself stays, so only values past 1e8 are cut.
  EXPECT_EQ(FormatScanSizeText(size), "W=1.00 \nH=0.00 \nD=100000000.00");
  EXPECT_EQ(size, Vec3f(1.005f, 0, 1e8f));
}

}  // namespace
