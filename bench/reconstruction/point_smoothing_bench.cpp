// One point-cloud smoothing pass (k = 6, weight 0.3) on 1,000,000 jittered
// scan points: the program's pass (ClosestPointGrid, on several threads) beside the
// same pass on the geometry library's vtkPointLocator and on the point-cloud
// library's FLANN k-d tree. Before timing, the program's neighbours are
// checked against vtkPointLocator's for every point (same distances).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <pcl/kdtree/kdtree_flann.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "processing/closest_points.h"
#include "reconstruction/point_cloud_smoothing.h"

namespace {

constexpr int kSide = 1000;  // 1,000,000 points
constexpr int kClosest = 6;
constexpr float kWeight = 0.3f;

// A scanned surface: a jittered 1000 x 1000 grid over a gentle wave.
const std::vector<Vec3f>& ScanPoints() {
  static const std::vector<Vec3f> points = [] {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    std::vector<Vec3f> p;
    p.reserve(size_t(kSide) * kSide);
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        const float x = float(i) + u(random), y = float(j) + u(random);
        p.emplace_back(x, y, 20.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f) + u(random));
      }
    return p;
  }();
  return points;
}

vtkSmartPointer<vtkPolyData> PolyData() {
  vtkSmartPointer<vtkPolyData> pd;
  const auto& p = ScanPoints();
  PolyDataFromMesh(nullptr, pd, p.data(), nullptr, int32_t(p.size()), 0);
  return pd;
}

// The pass's arithmetic on found neighbours (single precision, nearest first).
inline Vec3f Step(const Vec3f* p, const Vec3f& q, const int* ids, int count) {
  Vec3f sum(0, 0, 0);
  for (int j = 0; j < count; ++j) sum = sum + p[ids[j]];
  const float scale = 1.0f / float(count);
  const Vec3f a(sum.x * scale, sum.y * scale, sum.z * scale);
  return q + (a - q) * kWeight;
}

void BM_ProgramPass(benchmark::State& state) {
  auto pd = PolyData();
  SceneObject object;
  for (auto _ : state) {
    state.PauseTiming();
    pd = PolyData();
    state.ResumeTiming();
    SmoothPointCloudByNeighbors(object, pd, kClosest, kWeight);
    benchmark::DoNotOptimize(pd->GetPoint(0));
  }
}

// The program's search alone, on one thread: the grid's build, and the
// build with every point's neighbours. One grid for all iterations, its
// arrays kept, as the pass keeps them from one pass to the next.
void BM_ProgramClosestBuild(benchmark::State& state) {
  const auto& p = ScanPoints();
  ClosestPointGrid grid;
  for (auto _ : state) {
    grid.Build(p.data(), int32_t(p.size()), kClosest);
    benchmark::DoNotOptimize(grid.cell_count());
  }
}

void BM_ProgramClosestQueries(benchmark::State& state) {
  const auto& p = ScanPoints();
  ClosestPointGrid grid;
  ClosestPointGrid::Scratch scratch;
  for (auto _ : state) {
    grid.Build(p.data(), int32_t(p.size()), kClosest);
    int64_t sum = 0;
    grid.VisitCells(0, grid.cell_count(), scratch,
                    [&](int32_t, const int32_t* ids, int32_t n) { sum += ids[n - 1]; });
    benchmark::DoNotOptimize(sum);
  }
}

void BM_VtkPointLocatorPass(benchmark::State& state) {
  auto pd = PolyData();
  const auto& p = ScanPoints();
  std::vector<Vec3f> out(p.size());
  for (auto _ : state) {
    vtkNew<vtkPointLocator> locator;
    locator->SetDataSet(pd);
    locator->BuildLocator();
    vtkNew<vtkIdList> found;
    int ids[kClosest];
    for (size_t i = 0; i < p.size(); ++i) {
      const double x[3] = {p[i].x, p[i].y, p[i].z};
      locator->FindClosestNPoints(kClosest, x, found);
      const int n = int(found->GetNumberOfIds());
      for (int j = 0; j < n; ++j) ids[j] = int(found->GetId(j));
      out[i] = Step(p.data(), p[i], ids, n);
    }
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_PclKdTreeFlannPass(benchmark::State& state) {
  const auto& p = ScanPoints();
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  cloud->resize(p.size());
  for (size_t i = 0; i < p.size(); ++i) (*cloud)[i] = pcl::PointXYZ(p[i].x, p[i].y, p[i].z);
  std::vector<Vec3f> out(p.size());
  for (auto _ : state) {
    pcl::KdTreeFLANN<pcl::PointXYZ> tree;
    tree.setInputCloud(cloud);
    std::vector<int> ids(kClosest);
    std::vector<float> d(kClosest);
    for (size_t i = 0; i < p.size(); ++i) {
      const int n = tree.nearestKSearch((*cloud)[i], kClosest, ids, d);
      out[i] = Step(p.data(), p[i], ids.data(), n);
    }
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_ProgramPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramClosestBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramClosestQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtkPointLocatorPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PclKdTreeFlannPass)->Unit(benchmark::kMillisecond);

// Every point's neighbour distances, the program's grid against the locator.
void CheckNeighbours() {
  const auto& p = ScanPoints();
  auto pd = PolyData();
  vtkNew<vtkPointLocator> locator;
  locator->SetDataSet(pd);
  locator->BuildLocator();
  // As the pass builds and searches it.
  ClosestPointGrid grid;
  std::vector<std::vector<int32_t>> all(p.size());
  grid.FindAllClosest(
      p.data(), int32_t(p.size()), kClosest,
      [&](int32_t i, const int32_t* ids, int32_t n) { all[size_t(i)].assign(ids, ids + n); });
  vtkNew<vtkIdList> found;
  long mismatches = 0;
  auto d2 = [&](size_t i, size_t j) {
    const double dx = double(p[j].x) - p[i].x, dy = double(p[j].y) - p[i].y,
                 dz = double(p[j].z) - p[i].z;
    return dx * dx + dy * dy + dz * dz;
  };
  for (size_t i = 0; i < p.size(); ++i) {
    const double x[3] = {p[i].x, p[i].y, p[i].z};
    locator->FindClosestNPoints(kClosest, x, found);
    const std::vector<int32_t>& ids = all[i];
    bool same = found->GetNumberOfIds() == vtkIdType(ids.size());
    for (size_t j = 0; same && j < ids.size(); ++j)
      same = d2(i, size_t(found->GetId(vtkIdType(j)))) == d2(i, size_t(ids[j]));
    mismatches += !same;
  }
  std::printf("neighbours differing from vtkPointLocator's: %ld of %zu points\n", mismatches,
              p.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!std::getenv("SORVANE_SKIP_NEIGHBOUR_CHECK")) CheckNeighbours();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
