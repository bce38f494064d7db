// Normal-line overlays: built from the model, and rebuilt when the model they
// were built for is no longer the one shown.
#include "settings/state.h"
#include "app/view/normal_lines.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
#include "support/model_fixtures.h"

namespace {

TEST(NormalLines, FaceLinesStartAtCentroidsAndPointAlongTheNormal) {
  // The expected length below uses the length of the box's extent (2, 2, 2), which is sqrt(12),
  // about 3.464.
  testing_support::LoadModel(testing_support::Box({0, 0, 0}, {2, 2, 2}));
  // Default settings, so the divisor in the expected length is the default one.
  Settings = SettingsRecord();
  FaceNormalToggleCallback(true);
  ASSERT_NE(MeshRecord.FaceNormalLines, nullptr);
  EXPECT_TRUE(RenderToggle(kToggleFNorm));
  // sqrt(12) / 48 is about 0.0722.
  const float length = std::sqrt(12.0f) / 48.0f;  // |extent| / setting
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Triangle& tri = MeshRecord.Triangles[t];
    const Vec3f* p = MeshRecord.Positions;
    const Vec3f c = (p[tri.v[0]] + p[tri.v[1]] + p[tri.v[2]]) * (1.0f / 3.0f);
    // Lines are stored as pairs: entry 2t is triangle t's start and entry 2t + 1 its tip.
    const Vec3f start = MeshRecord.FaceNormalLines[2 * t];
    const Vec3f tip = MeshRecord.FaceNormalLines[2 * t + 1];
    EXPECT_NEAR(Length(start - c), 0.0f, 1e-5);
    EXPECT_NEAR(Length(tip - start), length, 1e-5);
    // A projection onto the normal that equals the full length means the line runs along the unit
    // normal.
    EXPECT_NEAR(Dot(tip - start, MeshRecord.FaceNormals[t]), length, 1e-5);
  }
  FaceNormalToggleCallback(false);
  EXPECT_EQ(MeshRecord.FaceNormalLines, nullptr);

  // A length setting of 0 (from a hand-edited settings file) draws points,
  // never infinite lines.
  Settings.FaceNormalLength = 0.0f;
  // Rebuilt with a length setting of 0; only finiteness is checked, not the length.
  FaceNormalToggleCallback(true);
  for (int32_t i = 0; i < 2 * MeshRecord.TriangleCount; ++i) {
    EXPECT_TRUE(std::isfinite(MeshRecord.FaceNormalLines[i].x));
    EXPECT_TRUE(std::isfinite(MeshRecord.FaceNormalLines[i].z));
  }
  FaceNormalToggleCallback(false);
  // Restores the defaults for later tests that share the global Settings.
  Settings = SettingsRecord();
}

TEST(NormalLines, VertexLinesOnAPointCloudAreNotBuilt) {
  testing_support::LoadModel(testing_support::UnitCube());
  // Freeing the triangles and zeroing the count turn the cube into a bare point cloud.
  ModelFree(MeshRecord.Triangles);
  MeshRecord.TriangleCount = 0;
  VertexNormalToggleCallback(true);
  EXPECT_EQ(MeshRecord.VertexNormalLines, nullptr);
  VertexNormalToggleCallback(false);
}

TEST(NormalLines, LinesOfAGrownModelAreRebuiltForItsCurrentArrays) {
  const auto small = testing_support::UnitCube();
  const auto big = testing_support::Icosphere(2);
  testing_support::LoadModel(small);
  FaceNormalToggleCallback(true);
  VertexNormalToggleCallback(true);
  ASSERT_NE(MeshRecord.FaceNormalLines, nullptr);

  // Append a second part without touching the lines (as an append does).
  const int32_t nv0 = MeshRecord.VertexCount, nt0 = MeshRecord.TriangleCount;
  // The old counts serve as offsets for the appended vertices and triangles.
  const int32_t nv = nv0 + int32_t(big.positions.size());
  const int32_t nt = nt0 + int32_t(big.triangles.size());
  GrowMeshArrays(nv0, nt0, nv, nt);
  for (size_t i = 0; i < big.positions.size(); ++i) MeshRecord.Positions[nv0 + i] = big.positions[i];
  for (size_t i = 0; i < big.triangles.size(); ++i) {
    const Triangle& t = big.triangles[i];
    // Indices shift by nv0 because the appended vertices follow the old ones.
    MeshRecord.Triangles[nt0 + i] = Triangle(t.v[0] + nv0, t.v[1] + nv0, t.v[2] + nv0);
  }
  MeshRecord.VertexCount = nv;
  MeshRecord.TriangleCount = nt;
  // Normals and bounds are recomputed by hand, while the lines stay sized for the old counts.
  ComputeFaceNormals(MeshRecord.FaceNormals, nt, MeshRecord.Positions, MeshRecord.Triangles);
  UpdateVertexNormals();
  RefreshBoundsCenterExtent();

  // The step under test: it must see that the lines were built for other counts and rebuild them.
  RefreshNormalLines();
  ASSERT_NE(MeshRecord.FaceNormalLines, nullptr);
  ASSERT_NE(MeshRecord.VertexNormalLines, nullptr);
  // The last triangle's and vertex's lines exist and belong to them.
  const Triangle& last = MeshRecord.Triangles[nt - 1];
  const Vec3f c = (MeshRecord.Positions[last.v[0]] + MeshRecord.Positions[last.v[1]] +
                   MeshRecord.Positions[last.v[2]]) *
                  (1.0f / 3.0f);
  EXPECT_NEAR(Length(MeshRecord.FaceNormalLines[2 * (nt - 1)] - c), 0.0f, 1e-5);
  // A vertex line starts exactly at its vertex.
  EXPECT_EQ(MeshRecord.VertexNormalLines[2 * (nv - 1)], MeshRecord.Positions[nv - 1]);
  // Each source records the element count that its lines were built from.
  EXPECT_EQ(FaceNormalLineSource.Count, nt);
  EXPECT_EQ(VertexNormalLineSource.Count, nv);

  // A model that lost its triangles drops the lines instead of showing old ones.
  ModelFree(MeshRecord.Triangles);
  MeshRecord.TriangleCount = 0;
  // With zero triangles both kinds of line are dropped, not only the face lines.
  RefreshNormalLines();
  EXPECT_EQ(MeshRecord.FaceNormalLines, nullptr);
  EXPECT_EQ(MeshRecord.VertexNormalLines, nullptr);
}

}  // namespace
