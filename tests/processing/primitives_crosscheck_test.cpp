// The cylinder's and the torus's volumes beside Open3D's own primitives at
// the same resolution: an independent builder of the same solids.
#include <gtest/gtest.h>

#include <open3d/geometry/TriangleMesh.h>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "processing/primitives.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

float SignedVolume() {
  float volume = 0, area = 0;
  Vec3f centre;
  ComputeVolumeAreaCentroid(volume, area, centre);
  return volume;
}

class PrimitivesCrossCheck : public ::testing::Test {
 protected:
  void TearDown() override { ResetSystem(true); }
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(PrimitivesCrossCheck, CylinderVolumeEqualsOpen3DsAtTheSameSides) {
  // Length L spans -L..L: Open3D's height is 2 L.
  const struct {
    int sides;
    float radius, length;
  } cases[] = {{4, 1, 1}, {36, 20, 100}, {360, 5, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sides);
    CreateCylinder(c.radius, c.radius, c.length, c.sides, true);
    ASSERT_GT(MeshRecord.TriangleCount, 0);
    const auto reference =
        open3d::geometry::TriangleMesh::CreateCylinder(c.radius, 2.0 * c.length, c.sides);
    ASSERT_TRUE(reference->IsWatertight());
    EXPECT_NEAR(SignedVolume() / reference->GetVolume(), 1.0, 1e-6);
  }
}

TEST_F(PrimitivesCrossCheck, TorusVolumeEqualsOpen3DsAtTheSameRings) {
  // Both start the ring and the tube polygon at angle 0, so the solids are
  // the same up to rounding (the issue allows 1%). Open3D's watertight check
  // grows quadratically: a few hundred rings take it minutes.
  for (const int rings : {12, 30}) {
    SCOPED_TRACE(rings);
    CreateTorus(rings, 32, 10);
    ASSERT_GT(MeshRecord.TriangleCount, 0);
    const auto reference = open3d::geometry::TriangleMesh::CreateTorus(32, 10, rings, rings);
    ASSERT_TRUE(reference->IsWatertight());
    EXPECT_NEAR(SignedVolume() / reference->GetVolume(), 1.0, 1e-5);
  }
}

}  // namespace
