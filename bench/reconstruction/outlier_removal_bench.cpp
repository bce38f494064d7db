// The outlier filter on 1,000,000 random points beside the two neighbour
// searches it replaces: the library's k-d tree locator (two closest points
// per point) and the point-cloud library's FLANN k-d tree (k = 2). All three
// rank the same squared distances. The filter runs in one thread, as the two
// references do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include <pcl/kdtree/kdtree_flann.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkIdList.h>
#include <vtkKdTreePointLocator.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include "reconstruction/vtk_point_set_outlier_removal.h"

namespace {

constexpr int kPoints = 1000000;

// One million points, shared by the filter run, both neighbour searches and the size of every
// distance array.
vtkSmartPointer<vtkPolyData> Cloud() {
  // Built once on first call and shared by all three benchmarks; the fixed seed 3 gives the same
  // uniform points in the cube from -100 to 100 on every run.
  static vtkSmartPointer<vtkPolyData> cloud = [] {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-100, 100);
    vtkNew<vtkPoints> points;
    points->SetNumberOfPoints(kPoints);
    for (int i = 0; i < kPoints; ++i) points->SetPoint(i, u(random), u(random), u(random));
    auto c = vtkSmartPointer<vtkPolyData>::New();
    c->SetPoints(points);
    return c;
  }();
  return cloud;
}

// The kept count of the ranking, as the filter would output.
vtkIdType Keep(const std::vector<double>& d, double fraction) {
  // Ids are ranked by ascending squared distance, with ties kept in id order by the stable sort.
  // The returned count is the size times (1 - fraction), truncated: 1,000,000 points at 0.1 give
  // 900,000.
  std::vector<vtkIdType> order(d.size());
  std::iota(order.begin(), order.end(), vtkIdType{0});
  std::stable_sort(order.begin(), order.end(), [&](vtkIdType a, vtkIdType b) { return d[a] < d[b]; });
  return vtkIdType(double(d.size()) * (1.0 - fraction));
}

void BM_OutlierFilter(benchmark::State& state) {
  auto cloud = Cloud();
  // Limits the SMP backend to one thread so the filter competes on the same terms as the
  // single-threaded searches.
  vtkSMPTools::Initialize(1);
  for (auto _ : state) {
    vtkNew<vtkPointSetOutlierRemoval> filter;
    filter->SetInputData(cloud);
    filter->SetOutlierFraction(0.1);
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput()->GetNumberOfPoints());
  }
}

void BM_VtkKdTreeLocator(benchmark::State& state) {
  auto cloud = Cloud();
  for (auto _ : state) {
    vtkNew<vtkKdTreePointLocator> locator;
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    std::vector<double> d(kPoints);
    vtkNew<vtkIdList> ids;
    for (vtkIdType i = 0; i < kPoints; ++i) {
      double x[3], y[3];
      cloud->GetPoint(i, x);
      // The closest of the two points is the query itself at distance zero, so id 1 is its nearest
      // other point.
      locator->FindClosestNPoints(2, x, ids);
      cloud->GetPoint(ids->GetId(1), y);
      d[i] = vtkMath::Distance2BetweenPoints(x, y);
    }
    // Keeps the ranking from being optimized away, so its cost stays in the timing.
    benchmark::DoNotOptimize(Keep(d, 0.1));
  }
}

void BM_PclKdTreeFlann(benchmark::State& state) {
  auto cloud = Cloud();
  pcl::PointCloud<pcl::PointXYZ>::Ptr points(new pcl::PointCloud<pcl::PointXYZ>);
  points->resize(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    double x[3];
    cloud->GetPoint(i, x);
    (*points)[i] = pcl::PointXYZ(float(x[0]), float(x[1]), float(x[2]));
  }
  for (auto _ : state) {
    pcl::KdTreeFLANN<pcl::PointXYZ> tree;
    tree.setInputCloud(points);
    std::vector<double> d(kPoints);
    pcl::Indices ids(2);
    std::vector<float> squared(2);
    for (int i = 0; i < kPoints; ++i) {
      // The library already returns squared distances in ascending order; slot 0 is the point
      // itself, so slot 1 matches the locator's value.
      tree.nearestKSearch((*points)[i], 2, ids, squared);
      d[i] = squared[1];
    }
    benchmark::DoNotOptimize(Keep(d, 0.1));
  }
}

// Fixed iteration counts keep these multi-second runs to one or two passes each.
BENCHMARK(BM_OutlierFilter)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_VtkKdTreeLocator)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PclKdTreeFlann)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
