// Multi-patch scanning headless: scans of one bumpy object from two poses 5
// degrees apart stored as patches, aligned or left in camera coordinates,
// removed, the list's limit, and the switch back to the live grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/scene_objects.h"
#include "reconstruction/bumpy_surface.h"
#include "scanning/live_scan.h"
#include "scanning/rt_capture.h"
#include "scanning/scan_patches.h"
#include "scanning/state.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::BumpySurface;
using testing_support::TurnAboutZThenShift;

// A scan as the scanner leaves it: grid points in camera coordinates, the
// grid's triangles, grey colours.
struct Scan {
  std::vector<Vec3f> points;
  std::vector<Triangle> triangles;
  std::vector<ColorRGBA> colors;
};

// The object seen turned by `degrees` about the camera's vertical (y) axis,
// sampled on a grid offset by `offset` of a spacing, so that two scans share
// no sample.
Scan ScanOfObject(double degrees, double offset, int n = 120, double side = 24) {
  vtkSmartPointer<vtkPolyData> surface = BumpySurface(n, side, 11, 4);
  const double spacing = side / (n - 1), a = degrees * M_PI / 180;
  Scan s;
  double p[3];
  for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
    surface->GetPoint(i, p);
    // Height at the offset sample: the surface is smooth enough to take the
    // grid's neighbour mean along the offset (a resampling, not a copy).
    const double x = p[0] + offset * spacing, y = p[1] + offset * spacing;
    double z = p[2];
    const vtkIdType right = (i % n) + 1 < n && i + n + 1 < surface->GetNumberOfPoints() ? i + n + 1 : i;
    double q[3];
    surface->GetPoint(right, q);
    z = (1 - offset) * p[2] + offset * q[2];
    // Object (x, y, z) up = z; the camera looks along -z: turn about the
    // object's z axis (the turntable's).
    s.points.emplace_back(float(std::cos(a) * x - std::sin(a) * y),
                          float(std::sin(a) * x + std::cos(a) * y), float(z));
  }
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      const int32_t v = j * n + i;
      s.triangles.push_back({v, v + 1, v + n + 1});
      s.triangles.push_back({v, v + n + 1, v + n});
    }
  s.colors.assign(s.points.size(), ColorRGBA(0.5f, 0.5f, 0.5f, 1));
  return s;
}

class ScanPatches : public ::testing::Test {
 protected:
  void SetUp() override {
    AlignPatchesOn = 0;
    OptimizedAlign = 1;
    PatchRadius = 5.0f;
    PatchIterations = 100.0f;
    StartScanPatches();
  }
  void TearDown() override {
    Offer(nullptr);
    PhaseMapSet.Width = PhaseMapSet.Height = 0;
    if (MultiPatchMode) StopScanPatches();
    PhaseMapSet.Width = PhaseMapSet.Height = 40000;
    MultiPatchMode = 0;
    AlignPatchesOn = 0;
    ResetSystem(true);
    FreeSceneObjectList();
    SceneObjectCount = 0;
  }
  // The scan in ScanCloud (null: none) and, when given, offered to the store.
  static void Offer(Scan* s, int triangles = -1) {
    ScanCloud.ScanPoints = s ? s->points.data() : nullptr;
    ScanCloud.ScanColors = s ? s->colors.data() : nullptr;
    ScanCloud.ScanTriangles = s ? s->triangles.data() : nullptr;
    ScanCloud.ScanVertexCount = s ? int32_t(s->points.size()) : 0;
    ScanCloud.ScanTriangleCount = s ? (triangles >= 0 ? triangles : int32_t(s->triangles.size())) : 0;
    if (s) StoreScanPatchInList();
  }
  // Which scan point each point of patch k is (the clean pass renumbers
  // points in the order the triangles use them), read while the patch stands
  // where the scan put it.
  static std::vector<size_t> ScanOrder(int k, const Scan& scan) {
    std::map<std::tuple<float, float, float>, size_t> at;
    for (size_t i = 0; i < scan.points.size(); ++i)
      at[{scan.points[i].x, scan.points[i].y, scan.points[i].z}] = i;
    vtkPolyData* shown = SceneObjectList[k].Normals->GetOutput();
    std::vector<size_t> order;
    double p[3];
    for (vtkIdType i = 0; i < shown->GetNumberOfPoints(); ++i) {
      shown->GetPoint(i, p);
      auto it = at.find({float(p[0]), float(p[1]), float(p[2])});
      EXPECT_NE(it, at.end());
      order.push_back(it == at.end() ? 0 : it->second);
    }
    return order;
  }
  // The RMS distance of patch k's points from `truth` (in scan order).
  static double Error(int k, const std::vector<size_t>& order, const std::vector<Vec3f>& truth) {
    vtkPolyData* shown = SceneObjectList[k].Normals->GetOutput();
    EXPECT_EQ(shown->GetNumberOfPoints(), vtkIdType(truth.size()));
    double sum = 0, p[3];
    for (vtkIdType i = 0; i < shown->GetNumberOfPoints(); ++i) {
      shown->GetPoint(i, p);
      const Vec3f& t = truth[order[size_t(i)]];
      sum += (p[0] - t.x) * (p[0] - t.x) + (p[1] - t.y) * (p[1] - t.y) + (p[2] - t.z) * (p[2] - t.z);
    }
    return std::sqrt(sum / double(truth.size()));
  }
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(ScanPatches, AlignedTheSecondPatchFindsItsPoseUnalignedBothStayInCameraCoordinates) {
  Scan first = ScanOfObject(0, 0), second = ScanOfObject(5, 0.5);
  // Where the second scan's points lie in the first scan's coordinates.
  const Scan truth = ScanOfObject(0, 0.5);
  std::vector<size_t> order[2];
  for (int align : {0, 1}) {
    SCOPED_TRACE(align);
    StartScanPatches();
    AlignPatchesOn = align;
    Offer(&first);
    Offer(&second);
    ASSERT_EQ(SceneObjectCount, 2);
    if (!align) {
      order[0] = ScanOrder(0, first);
      order[1] = ScanOrder(1, second);
      EXPECT_EQ(Error(1, order[1], second.points), 0.0);
      EXPECT_GT(Error(1, order[1], truth.points), 0.3);
    } else {
      const double before = [&] {
        double sum = 0;
        for (size_t i = 0; i < truth.points.size(); ++i) {
          const Vec3f d = second.points[i] - truth.points[i];
          sum += double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
        }
        return std::sqrt(sum / double(truth.points.size()));
      }();
      const double after = Error(1, order[1], truth.points);
      EXPECT_LT(after, before / 10) << before << " -> " << after;
      std::printf("second patch: %.4f unaligned, %.5f aligned\n", before, after);
      EXPECT_EQ(Error(0, order[0], first.points), 0.0);
    }
    // The model is both patches.
    EXPECT_EQ(MeshRecord.VertexCount, int32_t(first.points.size() + second.points.size()));
    EXPECT_EQ(MeshRecord.TriangleCount, int32_t(first.triangles.size() + second.triangles.size()));
    EXPECT_EQ(ModelLoaded, 1);
  }
}

TEST_F(ScanPatches, RemovingPatchesShowsTheRestAndTheLastRemovalEmptiesTheModel) {
  Scan scans[3] = {ScanOfObject(0, 0, 20, 8), ScanOfObject(0, 0.5, 20, 8), ScanOfObject(0, 0.25, 20, 8)};
  for (Scan& s : scans) Offer(&s);
  ASSERT_EQ(SceneObjectCount, 3);
  const int32_t v = int32_t(scans[0].points.size()), t = int32_t(scans[0].triangles.size());
  EXPECT_EQ(MeshRecord.VertexCount, 3 * v);
  RemoveLastPatch();
  EXPECT_EQ(SceneObjectCount, 2);
  EXPECT_EQ(MeshRecord.VertexCount, 2 * v);
  EXPECT_EQ(MeshRecord.TriangleCount, 2 * t);
  EXPECT_EQ(MeshRecord.Positions[v].y, scans[1].points[0].y);
  RemoveLastPatch();
  RemoveLastPatch();
  EXPECT_EQ(SceneObjectCount, 0);
  EXPECT_EQ(MeshRecord.VertexCount, 0);
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
  EXPECT_EQ(ModelLoaded, 0);
  RemoveLastPatch();
  EXPECT_EQ(SceneObjectCount, 0);
  // A new patch takes the first entry again.
  Offer(&scans[2]);
  EXPECT_EQ(SceneObjectCount, 1);
  EXPECT_EQ(MeshRecord.VertexCount, v);
}

TEST_F(ScanPatches, TheListsLimitIsRefusedWithTheWarning) {
  Scan s = ScanOfObject(0, 0, 4, 3);
  for (int k = 0; k < kScanPatchSlots; ++k) Offer(&s);
  ASSERT_EQ(SceneObjectCount, kScanPatchSlots);
  EXPECT_TRUE(dialogs_->boxes.empty());
  Offer(&s);
  EXPECT_EQ(SceneObjectCount, kScanPatchSlots);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].icon, platform::BoxIcon::Warning);
  EXPECT_EQ(dialogs_->MessageLog()[0], std::string("Warning|") + kTooManyPatchesText);
  EXPECT_EQ(MeshRecord.VertexCount, kScanPatchSlots * int32_t(s.points.size()));
}

TEST_F(ScanPatches, SwitchingOffGivesTheLiveGridBlackArraysAndLeavesMultiPatchMode) {
  Scan s = ScanOfObject(0, 0, 20, 8);
  Offer(&s);
  PhaseMapSet.Width = 8;
  PhaseMapSet.Height = 6;
  AlignPatchesOn = 1;
  StopScanPatches();
  EXPECT_EQ(MultiPatchMode, 0);
  EXPECT_EQ(AlignPatchesOn, 0);
  EXPECT_EQ(SceneObjectList, nullptr);
  EXPECT_EQ(SceneObjectCount, 0);
  EXPECT_EQ(MeshRecord.VertexCount, 48);
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
  EXPECT_EQ(ColorsShown, 1);
  EXPECT_EQ(ModelLoaded, 1);
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(MeshRecord.Colors[i].a, 1.0f);
    EXPECT_EQ(MeshRecord.Colors[i].r, 0.0f);
  }
}

}  // namespace
