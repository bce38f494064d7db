/*
 * Checks a VTK point-cloud filter that ranks each point by its squared distance to the nearest
 * other point, drops the given fraction with the largest distances and outputs the rest in
 * ascending distance, one vertex cell per point, with float coordinates and no point arrays.
 * Random clouds are built on a float grid so that output and input points compare exactly. The
 * ranking is checked against VTK's k-d tree locator and against NearestNeighborSquaredDistances. A
 * last test covers the class conventions: name, base classes, the clamped fraction range, and a
 * modification time that stays put when a set changes nothing.
 */
#include "reconstruction/vtk_point_set_outlier_removal.h"

#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkKdTreePointLocator.h>
#include <vtkPointData.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "reconstruction/nearest_neighbor.h"

namespace {

vtkSmartPointer<vtkPolyData> Cloud(const std::vector<std::array<double, 3>>& xyz) {
  vtkNew<vtkPoints> points;
  for (const auto& p : xyz) points->InsertNextPoint(p.data());
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

std::vector<std::array<double, 3>> RandomPoints(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(-10, 10);
  std::vector<std::array<double, 3>> xyz(n);
  // Coordinates on a float grid, as the filter's points are stored.
  for (auto& p : xyz) p = {double(float(u(random))), double(float(u(random))), double(float(u(random)))};
  return xyz;
}

vtkSmartPointer<vtkPolyData> RemoveOutliers(vtkPolyData* input, double fraction) {
  vtkNew<vtkPointSetOutlierRemoval> filter;
  filter->SetInputData(input);
  filter->SetOutlierFraction(fraction);
  filter->Update();
  return filter->GetOutput();
}

// The squared nearest-neighbour distances as the library's k-d tree finds them.
std::vector<double> LocatorDistances(vtkPolyData* cloud) {
  vtkNew<vtkKdTreePointLocator> locator;
  locator->SetDataSet(cloud);
  locator->BuildLocator();
  std::vector<double> d(cloud->GetNumberOfPoints());
  vtkNew<vtkIdList> ids;
  for (vtkIdType i = 0; i < cloud->GetNumberOfPoints(); ++i) {
    double x[3], y[3];
    cloud->GetPoint(i, x);
    // The closest of the two points is the query itself, so id 1 is its nearest other point; for
    // coincident points either order gives distance 0.
    locator->FindClosestNPoints(2, x, ids);
    cloud->GetPoint(ids->GetId(1), y);
    d[i] = vtkMath::Distance2BetweenPoints(x, y);
  }
  return d;
}

TEST(PointSetOutlierRemoval, KeepsTheTruncatedShareInAscendingDistance) {
  struct Case {
    int points;
    double fraction;
    vtkIdType kept;
  };
  // Kept = truncation of points × (1 − clamped fraction): 999 at 0.5 gives 499.5, truncated to
  // 499; negative fractions clamp to 0 and keep all, fractions above 1 clamp to 1 and keep none.
  const Case cases[] = {{1000, 0.1, 900}, {999, 0.5, 499}, {1000, 0.0, 1000}, {1000, -0.5, 1000},
                        {1000, 1.0, 0},   {1000, 7.0, 0},   {0, 0.3, 0},        {1, 0.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " at " + std::to_string(c.fraction));
    auto input = Cloud(RandomPoints(c.points, 11));
    auto output = RemoveOutliers(input, c.fraction);
    EXPECT_EQ(output->GetNumberOfPoints(), c.kept);
    EXPECT_EQ(output->GetNumberOfVerts(), c.kept);
    EXPECT_EQ(output->GetNumberOfCells(), c.kept);
    EXPECT_EQ(output->GetPointData()->GetNumberOfArrays(), 0);
    // An empty output may have no points object at all; the check then passes trivially.
    EXPECT_EQ(output->GetPoints() ? output->GetPoints()->GetDataType() : VTK_FLOAT, VTK_FLOAT);
    vtkNew<vtkIdList> ids;
    for (vtkIdType k = 0; k < c.kept; ++k) {
      output->GetCellPoints(k, ids);
      ASSERT_EQ(ids->GetNumberOfIds(), 1);
      // Vertex cell k holds exactly point k, so the cells follow the sorted point order.
      ASSERT_EQ(ids->GetId(0), k);
    }
  }
}

TEST(PointSetOutlierRemoval, OrderMatchesTheLibraryKdTreeRanking) {
  auto input = Cloud(RandomPoints(3000, 5));
  const std::vector<double> reference = LocatorDistances(input);
  auto output = RemoveOutliers(input, 0.0);
  ASSERT_EQ(output->GetNumberOfPoints(), 3000);
  // Each output point is an input point; its distance is the locator's, and
  // the distances never go down.
  std::map<std::array<double, 3>, vtkIdType> where;
  for (vtkIdType i = 0; i < 3000; ++i) {
    double x[3];
    input->GetPoint(i, x);
    where[{x[0], x[1], x[2]}] = i;
  }
  double last = -1;
  for (vtkIdType k = 0; k < 3000; ++k) {
    double x[3];
    output->GetPoint(k, x);
    const auto found = where.find({x[0], x[1], x[2]});
    ASSERT_NE(found, where.end());
    const double d = reference[found->second];
    ASSERT_GE(d, last) << k;
    last = d;
  }
  // The distances themselves, exactly.
  std::vector<double> xyz;
  for (vtkIdType i = 0; i < 3000; ++i) {
    double x[3];
    input->GetPoint(i, x);
    xyz.insert(xyz.end(), x, x + 3);
  }
  // The helper must reproduce the locator's distances bit for bit, not merely within a tolerance.
  EXPECT_EQ(NearestNeighborSquaredDistances(xyz.data(), 3000), reference);
}

TEST(PointSetOutlierRemoval, TheFarPointGoesAndCoincidentPointsComeFirst) {
  std::vector<std::array<double, 3>> xyz;
  // A 3 × 3 unit grid, one far point and a duplicate: 11 points at 0.1 keep trunc(9.9) = 9, so the
  // far point goes, and the duplicated pair at distance 0 both have x = 1 and lead the output.
  for (int i = 0; i < 9; ++i) xyz.push_back({double(i % 3), double(i / 3), 0});
  xyz.push_back({100, 100, 100});
  xyz.push_back({1, 1, 0});  // a copy of point 4
  auto output = RemoveOutliers(Cloud(xyz), 0.1);
  ASSERT_EQ(output->GetNumberOfPoints(), 9);
  for (vtkIdType k = 0; k < 9; ++k) EXPECT_LT(output->GetPoint(k)[0], 50);
  EXPECT_EQ(output->GetPoint(0)[0], 1);
  EXPECT_EQ(output->GetPoint(1)[0], 1);
}

TEST(PointSetOutlierRemoval, FollowsTheLibraryClassConventions) {
  vtkNew<vtkPointSetOutlierRemoval> filter;
  EXPECT_STREQ(filter->GetClassName(), "vtkPointSetOutlierRemoval");
  EXPECT_TRUE(filter->IsA("vtkPolyDataAlgorithm"));
  EXPECT_TRUE(filter->IsA("vtkAlgorithm"));
  EXPECT_EQ(filter->GetOutlierFractionMinValue(), 0.0);
  EXPECT_EQ(filter->GetOutlierFractionMaxValue(), 1.0);
  // 3.0 clamps to 1.0, so setting 1.0 afterwards changes nothing and must not bump the
  // modification time; 0.5 is a real change.
  filter->SetOutlierFraction(3.0);
  const vtkMTimeType first = filter->GetMTime();
  filter->SetOutlierFraction(1.0);  // the same clamped value
  EXPECT_EQ(filter->GetMTime(), first);
  filter->SetOutlierFraction(0.5);
  EXPECT_GT(filter->GetMTime(), first);
}

}  // namespace
