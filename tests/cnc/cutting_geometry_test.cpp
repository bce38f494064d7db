// What the cutters leave on fine meshes, against exact geometry: volumes by
// the project's routine and by VTK's vtkMassProperties (which must agree).
// An end mill plunged into a block, a ball mill swept along one, and a
// cylinder turned by the aligned bit through the simulation pass.
#include <gtest/gtest.h>

#include <cmath>

#include "cnc/cnc_fixtures.h"
#include "cnc/cutting.h"
#include "cnc/motion.h"
#include "cnc/state.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"

namespace {

using testing_support::LoadModel;

class CncCuttingGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSystem(true);
    cnc_testing::ResetSimulator();
  }
  void TearDown() override {
    ResetSystem(true);
    cnc_testing::ResetSimulator();
  }
};

// Both volume routines on the current model; they agree.
double Volume() {
  const double own = cnc_testing::ModelVolume(), vtk = cnc_testing::VtkModelVolume();
  EXPECT_NEAR(own, vtk, 1e-5 * std::fabs(vtk));
  return own;
}

void CutWith(CutterKind kind, const Vec3f& point) {
  CncState.Kind = kind;
  CncParameters.Cutter1X = point.x;
  CncState.Cutter1Y = point.y;
  CncParameters.Cutter1Z = point.z;
  const CutterFrame frame = VerticalCutterFrame(point);
  ComputeToolBounds(frame, CncParameters.Cutter1Radius);
  CutSingleTool(frame);
}

// A flat end of radius 5 plunged 2 deep removes pi 25 2; a shallower plunge
// afterwards finds nothing inside the cutter (what lies below its end face
// stays).
TEST_F(CncCuttingGeometry, EndMillPlunge) {
  LoadModel(cnc_testing::GridTopBlock(-10, 10, -10, 10, -10, 0.05f));
  const double before = Volume();
  EXPECT_NEAR(before, 4000.0, 1e-2);
  CutWith(CutterKind::EndMill, Vec3f(0, -2, 0));
  const double removed = before - Volume();
  EXPECT_NEAR(removed, M_PI * 25 * 2, 0.015 * M_PI * 25 * 2);
  const testing_support::MeshData cut = testing_support::CurrentModel();
  CutWith(CutterKind::EndMill, Vec3f(0, -1, 0));
  EXPECT_EQ(testing_support::CurrentModel().positions, cut.positions);
}

// The cross-section of the top surface in the plane x = at: the area between
// y = 0 and the surface, from the surface's triangles cut by the plane.
double GrooveArea(float at) {
  double area = 0;
  const Vec3f* p = MeshRecord.Positions;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Triangle& tri = MeshRecord.Triangles[t];
    Vec3f hits[3];
    int n = 0;
    for (int k = 0; k < 3 && n < 2; ++k) {
      const Vec3f& a = p[tri[k]];
      const Vec3f& b = p[tri[(k + 1) % 3]];
      if ((a.x < at) == (b.x < at)) continue;
      const float s = (at - a.x) / (b.x - a.x);
      hits[n++] = a + (b - a) * s;
    }
    // Only the top surface (and its groove), not the walls.
    if (n != 2 || hits[0].y < -2.5f || hits[1].y < -2.5f || hits[0].y > 0.0f || hits[1].y > 0.0f ||
        std::fabs(hits[0].z) > 8.0f)
      continue;
    // The segment's share of the area above it (to y = 0).
    area += 0.5 * std::fabs(double(hits[1].z) - hits[0].z) * -(double(hits[0].y) + hits[1].y);
  }
  return area;
}

// A ball of radius 5 swept 20 mm at depth 2: the groove's cross-section is
// the circular segment 25 acos(0.6) - 3 * 4 = 11.182, and the volume the
// segment times 20 plus the two half caps (a full cap pi 4 13 / 3).
TEST_F(CncCuttingGeometry, BallMillGroove) {
  LoadModel(cnc_testing::GridTopBlock(-8, 28, -8, 8, -6, 0.05f));
  const double before = Volume();
  for (int step = 0; step <= 400; ++step) CutWith(CutterKind::BallMill, Vec3f(0.05f * float(step), 3, 0));
  const double segment = 25 * std::acos(0.6) - 12;
  EXPECT_NEAR(GrooveArea(10.0f), segment, 0.01 * segment);
  const double volume = segment * 20 + M_PI * 4 * 13 / 3;
  EXPECT_NEAR(before - Volume(), volume, 0.01 * volume);
}

// A cylinder of radius 25 along X (1 degree sides, rings every 0.25) turned
// by the aligned bit at the cutting height 28 through 40 mm of feed in 16 ms
// passes: radius 23 to 23.15 where the bit went, 25 where it did not. The
// piece turns once per 2 mm of feed, so a point of the band meets the bit's
// axis within 1 mm (23.1 below the axis) except in the band's first and
// last millimetre.
TEST_F(CncCuttingGeometry, TurningWithTheAlignedBit) {
  LoadModel(cnc_testing::CylinderAlongX(25.0f, 0.0f, 60.0f, 360, 0.25f));
  CncState.Kind = CutterKind::AlignedBit;
  CncState.SimulationOn = 1;
  CncParameters.Cutter1X = 10.0f;
  CncParameters.Cutter1Z = -5.0f;
  int passes = 0;
  while (CncParameters.Cutter1X < 50.0f - 0.008f) {
    SimulationPass(16.0f);
    CutSingleTool(CutterFrame());
    ++passes;
  }
  EXPECT_NEAR(passes, 2500, 2);
  EXPECT_FLOAT_EQ(CncState.Cutter1Y, 28.0f);
  int band = 0;
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    const Vec3f& q = MeshRecord.Positions[v];
    const double r = std::sqrt(double(q.y) * q.y + double(q.z) * q.z);
    if (r < 1.0) continue;  // the caps' centres
    if (q.x > 11.0f && q.x < 49.0f) {
      ++band;
      EXPECT_GE(r, 23.0 - 1e-4) << q.x;
      EXPECT_LE(r, 23.15) << q.x;
    } else if (q.x < 4.5f || q.x > 55.5f) {
      EXPECT_NEAR(r, 25.0, 1e-4) << q.x;
    }
  }
  EXPECT_GT(band, 145 * 360);
}

}  // namespace
