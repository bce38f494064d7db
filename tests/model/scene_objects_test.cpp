/*
 * Tests the global scene-object list: fresh entries with their geometry, normals filter, two
 * curvature filters and transform; dropping small entries or one entry while later ones shift
 * down; reset and free; and joining the shown geometry into one polydata. Fill marks each entry by
 * the x of its points, so Marker tells which original entry ends up in a slot. The list and its
 * count are globals, so the fixture frees the list and zeroes the count after every test.
 */
#include "model/scene_objects.h"

#include <gtest/gtest.h>

#include <vector>

#include <vtkCurvatures.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>

#include "model/model_lifecycle.h"

namespace {

// Globals outlive a test, so TearDown clears them before the next test starts.
class SceneObjects : public testing::Test {
 protected:
  void TearDown() override {
    FreeSceneObjectList();
    SceneObjectCount = 0;
  }
};

// Fills entry i with `points` points (x = i marks it), connects its normals
// filter to its geometry and moves it by i along y.
void Fill(int i, int points) {
  SceneObject& o = SceneObjectList[i];
  vtkNew<vtkPoints> pts;
  for (int p = 0; p < points; ++p) pts->InsertNextPoint(i, p, 0);
  o.PolyData->SetPoints(pts);
  o.Normals->SetInputData(o.PolyData);
  o.Transform->Translate(0, i, 0);
}

// Reads back the x that Fill wrote into the first point, which is the entry's original index; the
// entry must have at least one point.
int Marker(const SceneObject& o) { return int(o.PolyData->GetPoint(0)[0]); }

TEST_F(SceneObjects, FreshEntriesHaveFiveUnconnectedMembers) {
  NewSceneObjectList(3);
  ASSERT_NE(SceneObjectList, nullptr);
  EXPECT_EQ(SceneObjectSlots, 3);
  const SceneObject& o = SceneObjectList[2];
  ASSERT_TRUE(o.PolyData && o.Normals && o.MaxCurvature && o.MinCurvature && o.Transform);
  EXPECT_EQ(o.PolyData->GetNumberOfPoints(), 0);
  EXPECT_EQ(o.Normals->GetNumberOfInputConnections(0), 0);
  EXPECT_NE(SceneObjectList[0].PolyData, SceneObjectList[1].PolyData);
  DestroySceneObject(SceneObjectList[2]);
  EXPECT_FALSE(SceneObjectList[2].PolyData || SceneObjectList[2].Transform);
}

TEST_F(SceneObjects, RemoveSmallObjectsKeepsOrderAndEachFiltersOwnGeometry) {
  NewSceneObjectList(4);
  // Entries with 5 and 10 points are dropped and those with 11 and 20 are kept, so the cut falls
  // between 10 and 11 points.
  const int sizes[] = {5, 20, 11, 10};
  for (int i = 0; i < 4; ++i) Fill(i, sizes[i]);
  SceneObjectCount = 4;
  RemoveSmallSceneObjects();
  ASSERT_EQ(SceneObjectCount, 2);
  EXPECT_EQ(Marker(SceneObjectList[0]), 1);
  EXPECT_EQ(Marker(SceneObjectList[1]), 2);
  for (int k = 0; k < 2; ++k) {
    SceneObject& o = SceneObjectList[k];
    EXPECT_EQ(o.Normals->GetInput(), o.PolyData.Get()) << "the filter follows its geometry";
    // Element (1,3) is the y translation; survivor k was entry k+1, so its transform travelled
    // with its geometry.
    EXPECT_EQ(o.Transform->GetMatrix()->GetElement(1, 3), double(k + 1));
  }
}

TEST_F(SceneObjects, RemoveOneObjectShiftsTheRestDown) {
  NewSceneObjectList(4);
  for (int i = 0; i < 4; ++i) Fill(i, 12);
  SceneObjectCount = 4;
  vtkPolyData* last = SceneObjectList[3].PolyData;
  // The return value is the number of entries left, and the test stores it in the count itself.
  EXPECT_EQ(RemoveSceneObject(3), 3);  // the last: nothing moves
  EXPECT_EQ(SceneObjectList[3].PolyData.Get(), last);
  SceneObjectCount = 3;
  EXPECT_EQ(RemoveSceneObject(0), 2);
  SceneObjectCount = 2;
  EXPECT_EQ(Marker(SceneObjectList[0]), 1);
  EXPECT_EQ(Marker(SceneObjectList[1]), 2);
  EXPECT_EQ(SceneObjectList[1].Normals->GetInput(), SceneObjectList[1].PolyData.Get());
  EXPECT_EQ(SceneObjectList[1].Transform->GetMatrix()->GetElement(1, 3), 2.0);
  ASSERT_TRUE(SceneObjectList[2].PolyData) << "the removed entry stays allocated";
}

TEST_F(SceneObjects, ResetZeroesTheCountAndKeepsTheEntries) {
  NewSceneObjectList(2);
  Fill(0, 3);
  SceneObjectCount = 2;
  // With false, the reset zeroes the count but keeps the allocated entries and their points.
  ResetSystem(false);
  EXPECT_EQ(SceneObjectCount, 0);
  ASSERT_NE(SceneObjectList, nullptr);
  EXPECT_EQ(SceneObjectList[0].PolyData->GetNumberOfPoints(), 3);
  SceneObjectCount = 2;
  FreeSceneObjectList();
  EXPECT_EQ(SceneObjectList, nullptr);
  EXPECT_EQ(SceneObjectCount, 2) << "freeing leaves the count to the next filler";
}

}  // namespace

namespace {

TEST_F(SceneObjects, AppendJoinsTheShownGeometryInListOrder) {
  EXPECT_EQ(AppendSceneObjects(1), nullptr);  // no list
  NewSceneObjectList(4);
  // Entries 0, 1 and 2 get 5, 6 and 7 points.
  for (int i = 0; i < 3; ++i) Fill(i, 5 + i);
  // Entry 3 is a point cloud whose normals filter has no input: it adds nothing.
  SceneObjectCount = 4;
  struct Case {
    int32_t count;
    std::vector<int> markers;  // the x of each joined point group, in order
  } cases[] = {{0, {0}}, {1, {0}}, {2, {0, 1}}, {4, {0, 1, 2}}};
  for (const Case& c : cases) {
    vtkSmartPointer<vtkPolyData> joined = AppendSceneObjects(c.count);
    ASSERT_NE(joined, nullptr) << c.count;
    std::vector<int> markers;
    for (vtkIdType p = 0; p < joined->GetNumberOfPoints(); ++p) {
      const int x = int(joined->GetPoint(p)[0]);
      // Runs of points with the same x collapse into one marker, so each joined entry appears once
      // in order.
      if (markers.empty() || markers.back() != x) markers.push_back(x);
    }
    EXPECT_EQ(markers, c.markers) << c.count;
  }
  // 5 + 6 + 7 = 18 points from the three filled entries.
  EXPECT_EQ(AppendSceneObjects(4)->GetNumberOfPoints(), 5 + 6 + 7);
}

}  // namespace
