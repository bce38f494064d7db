// The overlap averaging (A 100,000 points, B 1,000,000, radius 0.5) beside
// the same radius queries through the geometry library's vtkPointLocator and
// the point-cloud library's KdTreeFLANN; the triangle finder for 50,000
// removed vertices of 1,000,000 triangles; and the statistical filter
// wrapper beside the library's own filter.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <pcl/filters/statistical_outlier_removal.h>
#include <pcl/kdtree/kdtree_flann.h>
#include <pcl/point_types.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "reconstruction/cleaning_filters.h"
#include "reconstruction/overlap_merge.h"

namespace {

// Two overlapping sheets of scan points, 0.5 apart on average.
struct Clouds {
  std::vector<Vec3f> a, b;
  Clouds() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0, 500), z(-0.2f, 0.2f);
    b.resize(1000000);
    for (Vec3f& p : b) p = Vec3f(u(rng), u(rng) * 2, z(rng));
    a.resize(100000);
    for (Vec3f& p : a) p = Vec3f(u(rng), u(rng) * 0.2f, z(rng));
  }
};
const Clouds& Data() {
  static const Clouds c;
  return c;
}
constexpr double kRadius = 0.5;

// Each side times its search structure built over B and the queries of A's
// points; its input (our arrays, which the core rewrites, or the library's
// own point container) is prepared outside the timed region.
void BM_AveragePointsWithinRadius(benchmark::State& state) {
  const Clouds& c = Data();
  std::vector<Vec3f> a, b;
  for (auto _ : state) {
    state.PauseTiming();
    a.assign(c.a.begin(), c.a.end());
    b.assign(c.b.begin(), c.b.end());
    b.resize(c.a.size() + c.b.size());
    state.ResumeTiming();
    int32_t na = 0, nb = int32_t(c.b.size());
    AveragePointsWithinRadius(a.data(), b.data(), int32_t(c.a.size()), &na, &nb, kRadius);
    benchmark::DoNotOptimize(nb);
  }
}
BENCHMARK(BM_AveragePointsWithinRadius)->Unit(benchmark::kMillisecond);

// The locator built on B and one radius query per point of A.
void BM_VtkPointLocatorQueries(benchmark::State& state) {
  const Clouds& c = Data();
  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(vtkIdType(c.b.size()));
  for (size_t i = 0; i < c.b.size(); ++i)
    points->SetPoint(vtkIdType(i), c.b[i].x, c.b[i].y, c.b[i].z);
  vtkNew<vtkPolyData> pd;
  pd->SetPoints(points);
  for (auto _ : state) {
    vtkNew<vtkPointLocator> locator;
    locator->SetDataSet(pd);
    locator->BuildLocator();
    vtkNew<vtkIdList> ids;
    size_t found = 0;
    for (const Vec3f& p : c.a) {
      const double q[3] = {p.x, p.y, p.z};
      locator->FindPointsWithinRadius(kRadius, q, ids);
      found += size_t(ids->GetNumberOfIds());
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_VtkPointLocatorQueries)->Unit(benchmark::kMillisecond);

void BM_PclKdTreeFlannQueries(benchmark::State& state) {
  const Clouds& c = Data();
  auto cloud = pcl::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
  cloud->resize(c.b.size());
  for (size_t i = 0; i < c.b.size(); ++i) (*cloud)[i] = pcl::PointXYZ(c.b[i].x, c.b[i].y, c.b[i].z);
  for (auto _ : state) {
    pcl::KdTreeFLANN<pcl::PointXYZ> tree;
    tree.setInputCloud(cloud);
    pcl::Indices ids;
    std::vector<float> d2;
    size_t found = 0;
    for (const Vec3f& p : c.a) found += size_t(tree.radiusSearch(pcl::PointXYZ(p.x, p.y, p.z), kRadius, ids, d2));
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_PclKdTreeFlannQueries)->Unit(benchmark::kMillisecond);

// A 708 x 708 grid (about 1,000,000 triangles) with 50,000 vertices removed.
void BM_FindTrianglesUsingVertices(benchmark::State& state) {
  const int n = 708;
  std::vector<Triangle> triangles;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int v = y * (n + 1) + x;
      triangles.emplace_back(v, v + 1, v + n + 2);
      triangles.emplace_back(v, v + n + 2, v + n + 1);
    }
  const int32_t vertices = (n + 1) * (n + 1);
  std::vector<int32_t> removed;
  std::mt19937 rng(2);
  std::uniform_int_distribution<int32_t> pick(0, vertices - 1);
  for (int i = 0; i < 50000; ++i) removed.push_back(pick(rng));
  for (auto _ : state) {
    const std::vector<int32_t> found =
        FindTrianglesUsingVertices(triangles.data(), int32_t(triangles.size()), vertices, removed);
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_FindTrianglesUsingVertices)->Unit(benchmark::kMillisecond);

std::vector<Vec3f> FilterInput() {
  std::mt19937 rng(3);
  std::normal_distribution<float> g(0, 1);
  std::vector<Vec3f> p(200000);
  for (Vec3f& v : p) v = Vec3f(g(rng), g(rng), g(rng));
  return p;
}

void BM_FilterCloudStatistical(benchmark::State& state) {
  const std::vector<Vec3f> p = FilterInput();
  CleaningFilterSettings s;
  s.statistical = true;
  for (auto _ : state) {
    const std::vector<int32_t> removed = FilterCloud(s, p.data(), int32_t(p.size()));
    benchmark::DoNotOptimize(removed.data());
  }
}
BENCHMARK(BM_FilterCloudStatistical)->Unit(benchmark::kMillisecond);

void BM_PclStatisticalOutlierRemoval(benchmark::State& state) {
  const std::vector<Vec3f> p = FilterInput();
  for (auto _ : state) {
    auto cloud = pcl::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
    for (const Vec3f& v : p) cloud->push_back(pcl::PointXYZ(v.x, v.y, v.z));
    pcl::StatisticalOutlierRemoval<pcl::PointXYZ> f(true);
    f.setInputCloud(cloud);
    f.setMeanK(10);
    f.setStddevMulThresh(0.9);
    pcl::PointCloud<pcl::PointXYZ> out;
    f.filter(out);
    benchmark::DoNotOptimize(f.getRemovedIndices()->data());
  }
}
BENCHMARK(BM_PclStatisticalOutlierRemoval)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
