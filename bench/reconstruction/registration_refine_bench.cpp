// Point-cloud registration and refine smoothing through the program's
// commands beside the point-cloud library called directly on the same
// 200,000-point clouds (the commands add the conversions, the move of the
// scene object and the write-back into the model); and the conversions of
// 1,000,000 coloured points between poly data and clouds beside the
// library's own vtkPolyDataToPointCloud and pointCloudTovtkPolyData.
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <pcl/common/transforms.h>
#include <pcl/io/vtk_lib_io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/mls.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "reconstruction/pcl_conversions.h"
#include "reconstruction/pcl_icp_instances.h"
#include "reconstruction/point_cloud_registration.h"
#include "reconstruction/refine_smoothing.h"

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZ>;

// A jittered grid of nx x ny points over a gentle wave, spacing 1.
std::vector<Vec3f> Scan(int nx, int ny, unsigned seed, float noise) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> u(-0.3f, 0.3f);
  std::normal_distribution<float> n(0.0f, noise);
  std::vector<Vec3f> p;
  p.reserve(size_t(nx) * size_t(ny));
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const float x = float(i) + u(random), y = float(j) + u(random);
      p.emplace_back(x, y, 20.0f * std::sin(x * 0.02f) * std::cos(y * 0.025f) + n(random));
    }
  return p;
}

// The fixed scan and a second scan of the surface moved by 0.5 degrees
// about z and (0.3, -0.2, 0.1): 200,000 points each.
const std::vector<Vec3f>& Fixed() {
  static const std::vector<Vec3f> p = Scan(500, 400, 1, 0.0f);
  return p;
}
const std::vector<Vec3f>& Moving() {
  static const std::vector<Vec3f> p = [] {
    std::vector<Vec3f> s = Scan(500, 400, 2, 0.0f);
    const float a = 0.5f * float(M_PI) / 180, c = std::cos(a), sn = std::sin(a);
    for (Vec3f& q : s) q = Vec3f(c * q.x - sn * q.y + 0.3f, sn * q.x + c * q.y - 0.2f, q.z + 0.1f);
    return s;
  }();
  return p;
}

Cloud::Ptr ToCloud(const std::vector<Vec3f>& points) {
  Cloud::Ptr c(new Cloud);
  MeshToCloudXyz(*c, points.data(), int32_t(points.size()));
  return c;
}

// The model holding both scans, as a batch import leaves it, and the two
// scene objects.
void LoadScans() {
  ResetSystem(false);
  const int32_t n = int32_t(Fixed().size() + Moving().size());
  MeshRecord.VertexCount = n;
  MeshRecord.TriangleCount = 0;
  AllocateMeshArrays();
  std::copy(Fixed().begin(), Fixed().end(), MeshRecord.Positions);
  std::copy(Moving().begin(), Moving().end(), MeshRecord.Positions + Fixed().size());
  NewSceneObjectList(2);
  PolyDataFromMesh(nullptr, SceneObjectList[0].PolyData, Fixed().data(), nullptr,
                   int32_t(Fixed().size()), 0);
  PolyDataFromMesh(nullptr, SceneObjectList[1].PolyData, Moving().data(), nullptr,
                   int32_t(Moving().size()), 0);
  SceneObjectCount = 2;
}

// Ten iterations on both sides: a hundred on 200,000 points took minutes a
// run, and the overhead asked about does not grow with the iterations.
constexpr int kIcpIterations = 10;

void BM_RegisterPointCloudsCommand(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    LoadScans();
    state.ResumeTiming();
    benchmark::DoNotOptimize(RegisterPointClouds(false, kIcpIterations, 100, 1, 0.0001));
  }
  ResetSystem(false);
  FreeSceneObjectList();
}

void BM_PclIcpDirect(benchmark::State& state) {
  const Cloud::Ptr fixed = ToCloud(Fixed()), moving = ToCloud(Moving());
  for (auto _ : state) {
    pcl::IterativeClosestPoint<pcl::PointXYZ, pcl::PointXYZ> icp;
    icp.setMaximumIterations(kIcpIterations);
    icp.setMaxCorrespondenceDistance(1);
    icp.setEuclideanFitnessEpsilon(0.0001);
    icp.setTransformationEpsilon(1e-8);
    icp.setInputSource(moving);
    icp.setInputTarget(fixed);
    Cloud aligned;
    icp.align(aligned);
    benchmark::DoNotOptimize(aligned.points.data());
  }
}

const std::vector<Vec3f>& Noisy() {
  static const std::vector<Vec3f> p = Scan(500, 400, 3, 0.05f);
  return p;
}

void BM_RefineSmoothCommand(benchmark::State& state) {
  RefineSearchRadius = 2.0f;
  RefinePreserveFeature = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetSystem(false);
    MeshRecord.VertexCount = int32_t(Noisy().size());
    MeshRecord.TriangleCount = 0;
    AllocateMeshArrays();
    std::copy(Noisy().begin(), Noisy().end(), MeshRecord.Positions);
    state.ResumeTiming();
    RefineSmooth();
    benchmark::DoNotOptimize(MeshRecord.Positions[0]);
  }
  ResetSystem(false);
}

void BM_PclMlsDirect(benchmark::State& state) {
  const Cloud::Ptr cloud = ToCloud(Noisy());
  for (auto _ : state) {
    pcl::MovingLeastSquares<pcl::PointXYZ, pcl::PointXYZ> mls;
    mls.setInputCloud(cloud);
    mls.setSearchMethod(pcl::search::KdTree<pcl::PointXYZ>::Ptr(new pcl::search::KdTree<pcl::PointXYZ>));
    mls.setComputeNormals(false);
    mls.setPolynomialOrder(1);
    mls.setSearchRadius(2);
    mls.setNumberOfThreads(1);  // as the command runs it
    Cloud out;
    mls.process(out);
    benchmark::DoNotOptimize(out.points.data());
  }
}

// 1,000,000 coloured points.
constexpr int kMillion = 1000000;

const std::vector<Vec3f>& MillionPoints() {
  static const std::vector<Vec3f> p = Scan(1000, 1000, 4, 0.1f);
  return p;
}

pcl::PointCloud<pcl::PointXYZRGB>& MillionCloud() {
  static pcl::PointCloud<pcl::PointXYZRGB> cloud = [] {
    pcl::PointCloud<pcl::PointXYZRGB> c;
    c.resize(kMillion);
    for (int i = 0; i < kMillion; ++i) {
      const Vec3f& q = MillionPoints()[size_t(i)];
      c[i].x = q.x;
      c[i].y = q.y;
      c[i].z = q.z;
      c[i].r = std::uint8_t(i);
      c[i].g = std::uint8_t(i >> 8);
      c[i].b = std::uint8_t(i >> 16);
    }
    return c;
  }();
  return cloud;
}

// The program's poly data (float "Colors") and the library's (unsigned char
// "RGB" as the scalars) of the million points.
vtkSmartPointer<vtkPolyData> OurPolyData() {
  vtkSmartPointer<vtkPolyData> pd;
  PolyDataFromMesh(nullptr, pd, MillionPoints().data(), nullptr, kMillion, 0);
  SetUniformColors(pd, 0.2f, 0.4f, 0.6f);
  return pd;
}

vtkSmartPointer<vtkPolyData> LibraryPolyData() {
  auto pd = vtkSmartPointer<vtkPolyData>::New();
  pcl::io::pointCloudTovtkPolyData(MillionCloud(), pd.Get());
  if (vtkDataArray* rgb = pd->GetPointData()->GetArray("RGB")) pd->GetPointData()->SetScalars(rgb);
  return pd;
}

// Into a new cloud each call, or (kept) into one cloud kept across calls: no
// allocation and no first touch of fresh pages, which both sides pay
// otherwise.
template <bool kKept>
void BM_OursPolyDataToCloud(benchmark::State& state) {
  const vtkSmartPointer<vtkPolyData> pd = OurPolyData();
  pcl::PointCloud<pcl::PointXYZRGB> kept;
  for (auto _ : state) {
    pcl::PointCloud<pcl::PointXYZRGB> fresh;
    pcl::PointCloud<pcl::PointXYZRGB>& cloud = kKept ? kept : fresh;
    PolyDataToCloudXyzRgb(cloud, pd);
    benchmark::DoNotOptimize(cloud.points.data());
  }
}

template <bool kKept>
void BM_PclVtkPolyDataToPointCloud(benchmark::State& state) {
  const vtkSmartPointer<vtkPolyData> pd = LibraryPolyData();
  pcl::PointCloud<pcl::PointXYZRGB> kept;
  for (auto _ : state) {
    pcl::PointCloud<pcl::PointXYZRGB> fresh;
    pcl::PointCloud<pcl::PointXYZRGB>& cloud = kKept ? kept : fresh;
    pcl::io::vtkPolyDataToPointCloud(pd.Get(), cloud);
    benchmark::DoNotOptimize(cloud.points.data());
  }
}

// The memory floor of a poly data -> cloud conversion: the bytes it moves
// (positions and colours read, 12 + 12 MB; the points written, 32 MB) by a
// plain copy into memory kept across calls.
void BM_MemoryFloorOfPolyDataToCloud(benchmark::State& state) {
  constexpr size_t kRead = size_t(kMillion) * 24, kWritten = size_t(kMillion) * 32;
  std::vector<char> from(kRead, 1), to(kWritten, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kRead);
    std::memset(to.data() + kRead, 0, kWritten - kRead);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

// The stores of a poly data -> cloud conversion alone: each point of a
// cloud kept across calls written whole (x y z 1 | a fixed rgba, zeros) from
// a 16-byte load of its position, with no colour work. The conversion's time
// above this is its per-point arithmetic.
void BM_StoreFloorOfPolyDataToCloud(benchmark::State& state) {
  const vtkSmartPointer<vtkPolyData> pd = OurPolyData();
  const float* xyz = vtkFloatArray::FastDownCast(pd->GetPoints()->GetData())->GetPointer(0);
  pcl::PointCloud<pcl::PointXYZRGB> cloud;
  cloud.resize(kMillion);
  const __m128 keep_xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 one_w = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
  const __m128i rgba = _mm_cvtsi32_si128(int(0xff336699u));
  for (auto _ : state) {
    pcl::PointXYZRGB* p = cloud.points.data();
    for (int i = 0; i + 1 < kMillion; ++i) {
      _mm_store_ps(p[i].data, _mm_or_ps(_mm_and_ps(_mm_loadu_ps(xyz + 3 * i), keep_xyz), one_w));
      _mm_store_si128(reinterpret_cast<__m128i*>(&p[i].rgba), rgba);
    }
    benchmark::DoNotOptimize(cloud.points.data());
    benchmark::ClobberMemory();
  }
}

void BM_OursCloudToPolyData(benchmark::State& state) {
  vtkSmartPointer<vtkPolyData> pd;
  PolyDataFromMesh(nullptr, pd, MillionPoints().data(), nullptr, 1, 0);
  SetUniformColors(pd, 0, 0, 0);
  for (auto _ : state) {
    CloudXyzRgbToPolyData(MillionCloud(), pd);
    benchmark::DoNotOptimize(pd->GetPoints());
  }
}

void BM_PclPointCloudTovtkPolyData(benchmark::State& state) {
  for (auto _ : state) {
    auto pd = vtkSmartPointer<vtkPolyData>::New();
    pcl::io::pointCloudTovtkPolyData(MillionCloud(), pd.Get());
    benchmark::DoNotOptimize(pd->GetPoints());
  }
}

}  // namespace

BENCHMARK(BM_RegisterPointCloudsCommand)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PclIcpDirect)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RefineSmoothCommand)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PclMlsDirect)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_OursPolyDataToCloud, false)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PclVtkPolyDataToPointCloud, false)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OursPolyDataToCloud, true)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PclVtkPolyDataToPointCloud, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryFloorOfPolyDataToCloud)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreFloorOfPolyDataToCloud)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursCloudToPolyData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PclPointCloudTovtkPolyData)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
