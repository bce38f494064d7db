/*
 * Tests how per-object mesh records are joined into the single MeshRecord and how those objects
 * are coloured. MakeObjects fills MeshObjectList with records whose positions and texture
 * coordinates encode the object and the local index, so the joined arrays show where each vertex
 * landed. The fixture stubs the buffer upload hook and resets the system before each test.
 * Afterwards it restores the hooks, releases the list and resets again.
 */
#include "meshio/mesh_objects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/object_palette.h"

namespace {

struct Spec {
  int32_t vertices, triangles;
  ColorRGBA color;
};

// Negative channels mark an object with no colour of its own; in the tests below such objects take
// a palette colour or a drawn one.
ColorRGBA Unset() { return ColorRGBA(-1, -1, -1, 1); }

// Records whose vertex k of object i sits at (i, k, 0) and whose triangles are
// (0, 1, 2) shifted by the triangle's index within the object.
void MakeObjects(const std::vector<Spec>& specs) {
  NewMeshObjectList(int32_t(specs.size()));
  for (size_t i = 0; i < specs.size(); ++i) {
    MeshObject& o = MeshObjectList[i];
    o.VertexCount = specs[i].vertices;
    o.TriangleCount = specs[i].triangles;
    o.Color = specs[i].color;
    AllocateObjectArrays(o, true);
    for (int k = 0; k < o.VertexCount; ++k) {
      o.Vertices[k] = Vec3f(float(i), float(k), 0);
      o.TexCoords[k] = TexCoord{float(i), float(k)};
    }
    // Triangle t uses local vertices t to t+2, so each spec needs at least TriangleCount + 2
    // vertices, as in 4 vertices for 2 triangles.
    for (int t = 0; t < o.TriangleCount; ++t) o.Triangles[t] = Triangle(t, t + 1, t + 2);
  }
}

class MeshObjects : public testing::Test {
 protected:
  void SetUp() override {
    InitObjectPalette();
    // The hooks are saved before the upload stub replaces them, so TearDown can put the real ones
    // back.
    saved_ = Hooks();
    Hooks().upload_buffers = [](unsigned) {};
    ResetSystem(true);
  }
  void TearDown() override {
    Hooks() = saved_;
    ReleaseMeshObjectList();
    ResetSystem(true);
  }
  ModelHooks saved_;
};

TEST_F(MeshObjects, JoinLaysObjectsOutInRecordOrder) {
  MakeObjects({{3, 1, Unset()}, {4, 2, Unset()}, {5, 1, Unset()}});
  ASSERT_TRUE(JoinMeshObjects(true));
  ASSERT_EQ(MeshRecord.VertexCount, 12);
  ASSERT_EQ(MeshRecord.TriangleCount, 4);
  // Object starts 0, 3, 7 at triangles 0, 1, 3.
  const Triangle expected[4] = {{0, 1, 2}, {3, 4, 5}, {4, 5, 6}, {7, 8, 9}};
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(MeshRecord.Triangles[t][k], expected[t][k]) << t;
  // Vertex 8 is 1 past the third object's start of 7, so it is local vertex 1 of object 2, at
  // position (2, 1, 0) with v coordinate 1.
  const int object_of[12] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2};
  const int local[12] = {0, 1, 2, 0, 1, 2, 3, 0, 1, 2, 3, 4};
  for (int v = 0; v < 12; ++v) {
    EXPECT_EQ(MeshRecord.Positions[v].x, float(object_of[v])) << v;
    EXPECT_EQ(MeshRecord.Positions[v].y, float(local[v])) << v;
    EXPECT_EQ(MeshRecord.TexCoords[v].v, float(local[v])) << v;
  }
  // The records stay, without their arrays.
  ASSERT_EQ(MeshObjectListSize, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(MeshObjectList[i].Vertices, nullptr);
    EXPECT_EQ(MeshObjectList[i].Triangles, nullptr);
    EXPECT_EQ(MeshObjectList[i].TexCoords, nullptr);
  }
  // The counts survive the join although the arrays are gone.
  EXPECT_EQ(MeshObjectList[1].VertexCount, 4);
}

TEST_F(MeshObjects, ColouredFirstObjectLeavesTheSecondPaletteEntryOne) {
  const ColorRGBA red(1, 0, 0, 0.5f);
  // Object 1 has no colour, so it takes the palette entry of its own index, 1. Object 0's red is
  // written with alpha 1 in place of 0.5.
  MakeObjects({{3, 1, red}, {3, 1, Unset()}});
  ASSERT_TRUE(JoinMeshObjects(true));
  ASSERT_NE(MeshRecord.Colors, nullptr);
  EXPECT_EQ(MeshRecord.Colors[0].r, 1.0f);
  EXPECT_EQ(MeshRecord.Colors[2].a, 1.0f);
  EXPECT_EQ(MeshRecord.Colors[3].r, ObjectPalette[1].r);
  EXPECT_EQ(MeshRecord.Colors[5].b, ObjectPalette[1].b);
}

TEST_F(MeshObjects, OneObjectGetsNoColours) {
  MakeObjects({{3, 1, ColorRGBA(1, 0, 0, 1)}});
  ASSERT_TRUE(JoinMeshObjects(true));
  EXPECT_EQ(MeshRecord.Colors, nullptr);
  EXPECT_EQ(MeshRecord.VertexCount, 3);
}

TEST_F(MeshObjects, NoTrianglesRefusesAndReleasesTheList) {
  MakeObjects({{3, 0, Unset()}, {4, 0, Unset()}});
  EXPECT_FALSE(JoinMeshObjects(true));
  EXPECT_EQ(MeshObjectList, nullptr);
  EXPECT_EQ(MeshRecord.Positions, nullptr);
  EXPECT_EQ(MeshRecord.VertexCount, 0);
}

TEST_F(MeshObjects, RandomColoursKeepSetOnesAndStopAtTheArraysEnd) {
  MakeObjects({{2, 0, ColorRGBA(0.5f, 0.25f, 0.125f, 0.f)}, {3, 0, Unset()}});
  std::srand(7);
  std::vector<ColorRGBA> colors(4, ColorRGBA(9, 9, 9, 9));
  AssignRandomObjectColors(colors.data(), 4);
  EXPECT_EQ(colors[0].r, 0.5f);
  // Object 0 covers colours 0 and 1, and object 1 covers colours 2 and 3. The set colour keeps its
  // channels, but its alpha of 0 becomes 1.
  EXPECT_EQ(colors[1].a, 1.0f);
  const ColorRGBA drawn = MeshObjectList[1].Color;
  EXPECT_GE(drawn.r, 0.0f);
  EXPECT_LT(drawn.r, 1.0f);
  EXPECT_EQ(colors[2].g, drawn.g);
  EXPECT_EQ(colors[3].b, drawn.b);
  // Drawn once: a second call keeps the stored colour.
  AssignRandomObjectColors(colors.data(), 4);
  EXPECT_EQ(MeshObjectList[1].Color.r, drawn.r);
  // A single record is coloured too.
  NewMeshObjectList(1);
  MeshObjectList[0].VertexCount = 1;
  ColorRGBA one(9, 9, 9, 9);
  AssignRandomObjectColors(&one, 1);
  EXPECT_LT(one.r, 1.0f);
}

}  // namespace
