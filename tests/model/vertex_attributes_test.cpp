// Vertex colours, linear texture coordinates and the busy-flag status texts.
#include "model/vertex_attributes.h"

#include <gtest/gtest.h>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_store.h"
#include "support/model_fixtures.h"

namespace {

TEST(VertexColors, ReplaceTheArrayWithOpaqueBlack) {
  testing_support::LoadModel(testing_support::UnitCube());
  AllocateVertexColors();
  MeshRecord.Colors[3] = ColorRGBA(1, 1, 1, 0.5f);
  AllocateVertexColors();
  ASSERT_NE(MeshRecord.Colors, nullptr);
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
    EXPECT_EQ(MeshRecord.Colors[v], ColorRGBA(0, 0, 0, 1));
}

TEST(LinearTexCoords, FlatModelDividesItsZeroHeightByOne) {
  // A grid in z = 0 lifted to y = 5: zero height in y after a swap of y and z.
  auto grid = testing_support::Grid(2, 2, 1.5f);
  for (auto& p : grid.positions) p = Vec3f(p.x + 1.0f, 5.0f, p.y - 2.0f);
  grid.positions.push_back(Vec3f(100, 100, 100));  // a vertex no triangle uses
  testing_support::LoadModel(grid);
  const int32_t unused = MeshRecord.VertexCount - 1;
  // Bounds of the used part only, as the callers compute them before this.
  MeshRecord.BoundsMin = Vec3f(1, 5, -2);
  MeshRecord.BoundsMax = Vec3f(4, 5, 1);
  AllocateGeneratedTexCoords();
  MeshRecord.GeneratedTexCoords[unused] = Vec3f(7, 8, 9);
  GenerateLinearTexCoords();
  for (int32_t v = 0; v < unused; ++v) {
    const Vec3f& p = MeshRecord.Positions[v];
    const Vec3f& g = MeshRecord.GeneratedTexCoords[v];
    EXPECT_FLOAT_EQ(g.x, (p.x - 1.0f) / 3.0f);
    EXPECT_FLOAT_EQ(g.y, p.y - 5.0f);  // size 0 taken as 1
    EXPECT_FLOAT_EQ(g.z, (p.z + 2.0f) / 3.0f);
  }
  EXPECT_EQ(MeshRecord.GeneratedTexCoords[unused], Vec3f(7, 8, 9));
}

TEST(LinearTexCoords, CornersThatAreNotVerticesAreSkipped) {
  testing_support::LoadModel(testing_support::UnitCube());
  AllocateGeneratedTexCoords();
  MeshRecord.Triangles[0] = Triangle(0, 1, 1000);
  MeshRecord.Triangles[1] = Triangle(-5, 1, 2);
  GenerateLinearTexCoords();  // must not write outside the array
  EXPECT_EQ(MeshRecord.GeneratedTexCoords[0], MeshRecord.Positions[0]);
}

TEST(BusyFlags, LastSetFlagInTheOrderGivesTheText) {
  BusyFlagSet flags;
  EXPECT_EQ(BusyStatusText(flags), nullptr);
  flags.ReadingFiles = 1;
  EXPECT_STREQ(BusyStatusText(flags), "Reading files (Please wait...)");
  flags.Generating = 1;
  EXPECT_STREQ(BusyStatusText(flags), "Reading files (Please wait...)");
  flags.RetrievingSystemInfo = 1;
  EXPECT_STREQ(BusyStatusText(flags), "Retrieving system information (Please wait...)");
  BusyFlagSet one;
  one.Filtering = 1;
  EXPECT_STREQ(BusyStatusText(one), "Filtering points/meshes (Please wait...)");
}

}  // namespace
