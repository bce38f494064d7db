// The point-cloud library's reconstructions on 200,000 points of a sphere of
// radius 50, each beside the same library calls made directly on the same
// points, in one run: greedy projection (library ordering, no own repair),
// the pass after it alone (ours against the library's normals and clean
// filters), Poisson at depth 8, marching cubes at r = 100, and the moving-
// least-squares smoothing of the 2D triangulation; marching cubes at r = 200
// with the peak memory of each side.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <vector>

#include <pcl/common/io.h>
#include <pcl/features/normal_3d.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/gp3.h>
#include <pcl/surface/marching_cubes_hoppe.h>
#include <pcl/surface/mls.h>
#include <pcl/surface/poisson.h>
#include <vtkPolyData.h>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "reconstruction/greedy_surface_pass.h"
#include "reconstruction/pcl_conversions.h"
#include "reconstruction/point_cloud_commands.h"
#include "reconstruction/point_cloud_surfaces.h"

namespace {

constexpr int kPoints = 200000;

const std::vector<Vec3f>& Sphere() {
  // Built once as a golden-angle spiral. Point i has height z = 1 - 2(i + 0.5)/kPoints, so i = 0
  // gives 0.999995, and ring radius sqrt(1 - z^2). Its azimuth advances by the golden angle pi(3 -
  // sqrt 5), and everything is scaled to radius 50.
  static const std::vector<Vec3f> points = [] {
    std::vector<Vec3f> p;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < kPoints; ++i) {
      const double z = 1.0 - 2.0 * (i + 0.5) / kPoints, r = std::sqrt(1.0 - z * z);
      p.push_back({float(50 * r * std::cos(golden * i)), float(50 * r * std::sin(golden * i)),
                   float(50 * z)});
    }
    return p;
  }();
  return points;
}

vtkSmartPointer<vtkPolyData> SpherePolyData() {
  vtkSmartPointer<vtkPolyData> poly;
  // Gives a fresh poly data on each call, holding the sphere's positions only, with a zero count
  // for the last argument.
  PolyDataFromMesh(nullptr, poly, Sphere().data(), nullptr, kPoints, 0);
  return poly;
}

// Copies the shared float positions into a new cloud of any point type with x, y and z; the type's
// other fields are left as it constructs them.
template <typename PointT>
typename pcl::PointCloud<PointT>::Ptr SphereCloud() {
  typename pcl::PointCloud<PointT>::Ptr cloud(new pcl::PointCloud<PointT>);
  cloud->resize(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    (*cloud)[i].x = Sphere()[i].x;
    (*cloud)[i].y = Sphere()[i].y;
    (*cloud)[i].z = Sphere()[i].z;
  }
  return cloud;
}

template <typename PointT, typename JoinedT>
typename pcl::PointCloud<JoinedT>::Ptr WithNormals(int k) {
  auto cloud = SphereCloud<PointT>();
  typename pcl::search::KdTree<PointT>::Ptr tree(new pcl::search::KdTree<PointT>(true));
  tree->setInputCloud(cloud);
  pcl::NormalEstimation<PointT, pcl::Normal> ne;
  ne.setInputCloud(cloud);
  ne.setSearchMethod(tree);
  ne.setKSearch(k);
  pcl::PointCloud<pcl::Normal> normals;
  ne.compute(normals);
  typename pcl::PointCloud<JoinedT>::Ptr joined(new pcl::PointCloud<JoinedT>);
  pcl::concatenateFields(*cloud, normals, *joined);
  return joined;
}

void OursGreedy(benchmark::State& state) {
  auto input = SpherePolyData();
  for (auto _ : state) {
    vtkSmartPointer<vtkPolyData> out;
    // The same neighbour count, radius, mu, neighbour cap and the angle values 45, 10 and 120 that
    // DirectGreedy passes to the library.
    GreedyTriangulate(input, 20, 10, 2.5, 100, 45, 10, 120, 0, 1, out);
    // Set on each iteration, so the reported count is the last run's.
    state.counters["triangles"] = double(out->GetNumberOfPolys());
  }
}

pcl::PolygonMesh DirectGreedy() {
  auto joined = WithNormals<pcl::PointXYZRGB, pcl::PointXYZRGBNormal>(20);
  pcl::search::KdTree<pcl::PointXYZRGBNormal>::Ptr tree(
      new pcl::search::KdTree<pcl::PointXYZRGBNormal>(true));
  tree->setInputCloud(joined);
  pcl::GreedyProjectionTriangulation<pcl::PointXYZRGBNormal> gp3;
  gp3.setMu(2.5);
  gp3.setSearchRadius(10);
  gp3.setMaximumNearestNeighbors(100);
  // The same angle values as OursGreedy, each passed through GreedyAngleRadians.
  gp3.setMaximumSurfaceAngle(GreedyAngleRadians(45));
  gp3.setMinimumAngle(GreedyAngleRadians(10));
  gp3.setMaximumAngle(GreedyAngleRadians(120));
  gp3.setConsistentVertexOrdering(true);
  gp3.setInputCloud(joined);
  gp3.setSearchMethod(tree);
  pcl::PolygonMesh mesh;
  gp3.reconstruct(mesh);
  return mesh;
}

void PclGreedy(benchmark::State& state) {
  for (auto _ : state) {
    const pcl::PolygonMesh mesh = DirectGreedy();
    state.counters["triangles"] = double(mesh.polygons.size());
  }
}

// The pass after the triangulation alone, on the library's mesh of the
// sphere: ours against the normals and clean filters it stands in for.
vtkSmartPointer<vtkPolyData> GreedyRaw() {
  // Triangulated once and cached, so both pass benchmarks start from the same mesh and the
  // triangulation stays out of their timing.
  static vtkSmartPointer<vtkPolyData> raw = [] {
    vtkSmartPointer<vtkPolyData> poly;
    PolygonMeshToPolyData(DirectGreedy(), poly);
    return poly;
  }();
  return raw;
}

void OursGreedyPass(benchmark::State& state) {
  auto raw = GreedyRaw();
  for (auto _ : state) benchmark::DoNotOptimize(OrientAndCleanGreedySurface(raw).Get());
}

void FiltersGreedyPass(benchmark::State& state) {
  auto raw = GreedyRaw();
  for (auto _ : state) benchmark::DoNotOptimize(OrientAndCleanWithFilters(raw).Get());
}

void OursPoisson(benchmark::State& state) {
  auto input = SpherePolyData();
  for (auto _ : state) {
    vtkSmartPointer<vtkPolyData> out;
    // Depth, solver divide and iso divide of 8 match PclPoisson, and 100 matches the neighbour
    // count of its normals.
    PoissonReconstruct(input, 100, 8, 8, 8, out);
    state.counters["triangles"] = double(out->GetNumberOfPolys());
  }
}

void PclPoisson(benchmark::State& state) {
  for (auto _ : state) {
    pcl::Poisson<pcl::PointNormal> poisson;
    poisson.setConfidence(true);
    poisson.setManifold(false);
    poisson.setDepth(8);
    poisson.setSolverDivide(8);
    poisson.setIsoDivide(8);
    poisson.setScale(1.25f);
    poisson.setPointWeight(0.0f);
    // The normal estimation happens inside the loop, so the library side's timing includes it.
    poisson.setInputCloud(WithNormals<pcl::PointXYZ, pcl::PointNormal>(100));
    pcl::PolygonMesh mesh;
    poisson.reconstruct(mesh);
    state.counters["triangles"] = double(mesh.polygons.size());
  }
}

void OursMarchingCubes(benchmark::State& state) {
  auto input = SpherePolyData();
  for (auto _ : state) {
    vtkSmartPointer<vtkPolyData> out;
    MarchingCubesReconstruct(input, 100, out);
    state.counters["triangles"] = double(out->GetNumberOfPolys());
  }
}

std::size_t DirectMarchingCubes(int r) {
  pcl::MarchingCubesHoppe<pcl::PointNormal> cubes;
  // Zero extension keeps the grid to the cloud's bounds, with r cells along each axis.
  cubes.setPercentageExtendGrid(0.0f);
  cubes.setGridResolution(r, r, r);
  cubes.setIsoLevel(0.5f);
  cubes.setInputCloud(WithNormals<pcl::PointXYZ, pcl::PointNormal>(100));
  pcl::PolygonMesh mesh;
  cubes.reconstruct(mesh);
  return mesh.polygons.size();
}

void PclMarchingCubes(benchmark::State& state) {
  for (auto _ : state) state.counters["triangles"] = double(DirectMarchingCubes(100));
}

// Peak memory at r = 200: each side runs in a child process, whose peak
// resident size less what it inherited is the work's own.
template <typename Work>
void InChild(benchmark::State& state, Work work) {
  for (auto _ : state) {
    long pages = 0, resident = 0;
    // The second statm field is the resident page count. If the file can't be read, resident stays
    // 0 and nothing is subtracted.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    const double before_mib = double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
    // The child starts with the parent's resident pages already counted in its peak, hence the
    // subtraction below.
    const pid_t child = fork();
    if (child == 0) {
      // _exit ends the child without running destructors or exit handlers inherited from the
      // benchmark process.
      work();
      _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB, on the same scale as
    // before_mib.
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024 - before_mib;
  }
}

void OursMarchingCubes200(benchmark::State& state) {
  auto input = SpherePolyData();
  // The child works on its own copy-on-write image of input, so the parent's mesh is never
  // changed.
  InChild(state, [&] {
    vtkSmartPointer<vtkPolyData> out;
    MarchingCubesReconstruct(input, 200, out);
  });
}

void PclMarchingCubes200(benchmark::State& state) {
  InChild(state, [] { DirectMarchingCubes(200); });
}

void OursMls(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Clears the global model state and sizes the mesh arrays for kPoints vertices before copying
    // the sphere in. Only the smoothing is timed.
    ResetSystem(true);
    MeshRecord.VertexCount = kPoints;
    AllocateMeshArrays();
    std::copy(Sphere().begin(), Sphere().end(), MeshRecord.Positions);
    state.ResumeTiming();
    // The radius 2.0 matches PclMls's search radius.
    MlsSmooth(2.0);
  }
}

void PclMls(benchmark::State& state) {
  for (auto _ : state) {
    auto cloud = SphereCloud<pcl::PointXYZ>();
    pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>(true));
    pcl::MovingLeastSquares<pcl::PointXYZ, pcl::PointXYZ> mls;
    mls.setInputCloud(cloud);
    mls.setComputeNormals(false);
    // A first-order fit without normals, in one thread, as the two sides are compared on.
    mls.setPolynomialOrder(1);
    mls.setSearchMethod(tree);
    mls.setSearchRadius(2.0);
    mls.setNumberOfThreads(1);
    pcl::PointCloud<pcl::PointXYZ> out;
    mls.process(out);
    benchmark::DoNotOptimize(out.size());
  }
}

// Registers a pair with one iteration each, timed in wall-clock time so that work in forked
// children and other threads is counted. The caller supplies the final semicolon.
#define SIDE_BY_SIDE(ours, pcl)                                                    \
  BENCHMARK(ours)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();   \
  BENCHMARK(pcl)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()

SIDE_BY_SIDE(OursGreedy, PclGreedy);
SIDE_BY_SIDE(OursGreedyPass, FiltersGreedyPass);
SIDE_BY_SIDE(OursPoisson, PclPoisson);
SIDE_BY_SIDE(OursMarchingCubes, PclMarchingCubes);
SIDE_BY_SIDE(OursMls, PclMls);
SIDE_BY_SIDE(OursMarchingCubes200, PclMarchingCubes200);

}  // namespace

BENCHMARK_MAIN();
