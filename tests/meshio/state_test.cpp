#include "meshio/state.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "model/model_lifecycle.h"

namespace {

TEST(MeshioState, ObjectRecordStartsEmptyAndUnset) {
  MeshObject o;
  EXPECT_EQ(o.Vertices, nullptr);
  EXPECT_EQ(o.Triangles, nullptr);
  EXPECT_EQ(o.VertexCount, 0);
  EXPECT_EQ(o.TriangleCount, 0);
  EXPECT_EQ(o.Color, ColorRGBA(-1, -1, -1, 1));
}

// The reset zeroes the object count and releases what records still own; the
// records themselves stay for the next reader to replace. ClearMesh releases
// the arrays too. (Leaks show under the sanitizer build.)
TEST(MeshioState, ResetAndClearReleaseTheSpareArrays) {
  RegisterMeshioResetSteps();
  MeshObjectList = new MeshObject[2];
  MeshObjectListSize = 2;
  MeshObjectCount = 2;
  auto fill = [] {
    for (int i = 0; i < 2; ++i) {
      MeshObjectList[i].Vertices = static_cast<Vec3f*>(std::malloc(sizeof(Vec3f) * 3));
      MeshObjectList[i].Triangles = static_cast<Triangle*>(std::malloc(sizeof(Triangle)));
      MeshObjectList[i].VertexCount = 3;
    }
  };
  fill();
  ResetSystem(true);
  EXPECT_EQ(MeshObjectCount, 0);
  ASSERT_NE(MeshObjectList, nullptr);
  EXPECT_EQ(MeshObjectList[1].Vertices, nullptr);
  EXPECT_EQ(MeshObjectList[1].Triangles, nullptr);
  EXPECT_EQ(MeshObjectList[1].VertexCount, 3);

  fill();
  MeshObjectCount = 2;
  ClearMesh();
  EXPECT_EQ(MeshObjectList[0].Vertices, nullptr);
  EXPECT_EQ(MeshObjectCount, 2);

  delete[] MeshObjectList;
  MeshObjectList = nullptr;
  MeshObjectListSize = 0;
  MeshObjectCount = 0;
}

}  // namespace
