/*
 * Tests the object palette and the colouring of model vertices by scene object. The palette test
 * checks ten fixed leading entries, then checks that every entry is opaque, lies in [0, 1], has at
 * most four decimals and differs from all the others, and that a second InitObjectPalette keeps
 * the same table. The fixture builds scene objects of a set point count and a point model with a
 * half-transparent white colour array. ColorSceneObjects then gives each object's consecutive run
 * of vertices one colour.
 */
#include "model/object_palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <tuple>

#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/scene_objects.h"
#include "support/model_fixtures.h"

namespace {

TEST(ObjectPalette, FirstTenEntriesAndAFixedSpreadOfTheRest) {
  InitObjectPalette();
  ASSERT_NE(ObjectPalette, nullptr);
  const float first[10][3] = {{0.6f, 0.6f, 0.6f},          {0.65f, 0.9169f, 0.5724f},
                              {0.5478f, 0.4358f, 0.6962f}, {0.4464f, 0.5705f, 0.8145f},
                              {0.3281f, 0.6827f, 0.9961f}, {0.0041f, 0.8467f, 0.6334f},
                              {0.4827f, 0.5436f, 0.2391f}, {0.4604f, 0.3902f, 0.0153f},
                              {0.0292f, 0.2382f, 0.7421f}, {0.8716f, 0.9718f, 0.9895f}};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(ObjectPalette[i], ColorRGBA(first[i][0], first[i][1], first[i][2], 1.0f)) << i;

  // The set drops equal tuples, so its size matching kObjectPaletteSize shows that no two entries
  // are the same.
  std::set<std::tuple<float, float, float>> distinct;
  for (int i = 0; i < kObjectPaletteSize; ++i) {
    const ColorRGBA& c = ObjectPalette[i];
    EXPECT_EQ(c.a, 1.0f) << i;
    for (float v : {c.r, c.g, c.b}) {
      EXPECT_GE(v, 0.0f) << i;
      EXPECT_LE(v, 1.0f) << i;
      // At most four decimals.
      EXPECT_NEAR(v * 10000.0, std::round(v * 10000.0), 1e-3) << i << " " << v;
    }
    distinct.insert({c.r, c.g, c.b});
  }
  EXPECT_EQ(distinct.size(), size_t(kObjectPaletteSize));

  // Built once: a second call keeps the same table.
  ColorRGBA* before = ObjectPalette;
  InitObjectPalette();
  EXPECT_EQ(ObjectPalette, before);
}

class SceneObjectColors : public testing::Test {
 protected:
  void SetUp() override { InitObjectPalette(); }
  // The scene object list is freed and its count zeroed before the system reset, so that the next
  // test starts with no objects.
  void TearDown() override {
    FreeSceneObjectList();
    SceneObjectCount = 0;
    ResetSystem(true);
  }
  // `count` scene objects of `points` points each.
  static void MakeObjects(int count, int points) {
    NewSceneObjectList(count);
    for (int i = 0; i < count; ++i) {
      vtkNew<vtkPoints> pts;
      for (int p = 0; p < points; ++p) pts->InsertNextPoint(i, p, 0);
      SceneObjectList[i].PolyData->SetPoints(pts);
    }
    SceneObjectCount = count;
  }
  // A point model of n vertices with a white colour array.
  static void MakeModel(int n) {
    testing_support::MeshData points;
    for (int i = 0; i < n; ++i) points.positions.push_back(Vec3f(float(i), 0, 0));
    testing_support::LoadModel(points);
    // The white has alpha 0.5, so an untouched entry can be told apart from a written one, which
    // gets alpha 1.
    MeshRecord.Colors = ModelAllocateFilled<ColorRGBA>(n, ColorRGBA(1, 1, 1, 0.5f));
  }
};

TEST_F(SceneObjectColors, ThePaletteForTheFirstHundredThenRandomColours) {
  MakeModel(300);  // (its reset sets the scene-object count to 0)
  MakeObjects(150, 2);
  // The same seed is set before colouring and before computing the expected values. Objects
  // 100..149 then draw r, g and b in the same order as the code under test.
  std::srand(7);
  ColorSceneObjects();
  std::srand(7);
  for (int i = 0; i < 150; ++i) {
    ColorRGBA expected = i < 100 ? ObjectPalette[i] : ColorRGBA();
    if (i >= 100) {
      const float r = RandomUnitFloat(), g = RandomUnitFloat(), b = RandomUnitFloat();
      expected = ColorRGBA(r, g, b, 1.0f);
    }
    // Each object has 2 points, so object i covers vertices 2i and 2i+1.
    EXPECT_EQ(MeshRecord.Colors[2 * i], expected) << i;
    EXPECT_EQ(MeshRecord.Colors[2 * i + 1], expected) << i;
  }
}

TEST_F(SceneObjectColors, RunsLongerThanTheColourArrayStopAtItsEnd) {
  MakeModel(10);
  MakeObjects(3, 4);  // 12 points for 10 vertices
  ColorSceneObjects();
  // The runs fall at 4 vertices per object: vertices 0..3 belong to object 0, 4..7 to object 1,
  // and 8..9 to object 2, whose last two points would lie past the array.
  for (int v = 0; v < 10; ++v) EXPECT_EQ(MeshRecord.Colors[v], ObjectPalette[v / 4]) << v;
}

TEST_F(SceneObjectColors, NothingWithoutColoursOrWithOneObject) {
  MakeModel(4);
  MakeObjects(1, 4);
  // With a single object no colour is written, so the white with alpha 0.5 stays.
  ColorSceneObjects();
  EXPECT_EQ(MeshRecord.Colors[0], ColorRGBA(1, 1, 1, 0.5f));
  FreeSceneObjectList();
  MakeObjects(2, 2);
  ModelFree(MeshRecord.Colors);
  // The colour array is freed and the call must not create a new one.
  ColorSceneObjects();  // no colour array: nothing to write
  EXPECT_EQ(MeshRecord.Colors, nullptr);
}

}  // namespace
