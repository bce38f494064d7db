// Thirty iterations of smoothing on the shared 2,000,000-triangle wavy grid,
// on one core, beside the libraries that do the same job:
// - our Laplacian Apply with stale tables (rebuild, merge, passes, refresh)
//   vs vtkSmoothPolyDataFilter;
// - our Taubin Apply vs vtkWindowedSincPolyDataFilter and Open3D's
//   FilterSmoothTaubin;
// - our Fujiwara Apply vs Open3D's FilterSmoothLaplacian.
// Ours run with stale tables (/1: a model just read) and with the tables of
// an earlier Apply (/0: the dialog's next Apply, which rebuilds nothing).
// Each of ours reports the extra memory its passes take beyond the mesh and
// its tables, in per-vertex arrays of a vertex's size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include "model/mesh_as_model.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "model/wavy_grid.h"
#include "processing/fujiwara_smoothing.h"
#include "processing/laplacian_smoothing.h"
#include "processing/smoothing.h"

#ifdef SORVANE_HAVE_OPEN3D
#include <open3d/geometry/TriangleMesh.h>
#endif

namespace {

constexpr int kIterations = 30;

using Mesh = WavyGridMesh;

// The grid as the current model, as a file read leaves it: no tables yet.
void LoadGridAsModel() {
  const Mesh& g = WavyGrid();
  LoadMeshAsModel(g);
  MeshRecord.VertexAdjacencyStale = 1;
  MeshRecord.TriangleAdjacencyStale = 1;
}

// Back to the grid's positions; the tables stay as they are.
void RestoreGridPositions() {
  const Mesh& g = WavyGrid();
  std::copy(g.positions.begin(), g.positions.end(), MeshRecord.Positions);
}

void OurApply(benchmark::State& state, const SmoothingPass& pass) {
  const bool stale = state.range(0) != 0;
  if (!stale) {
    LoadGridAsModel();
    ApplySmoothing(1, pass);  // builds the tables
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (stale)
      LoadGridAsModel();
    else
      RestoreGridPositions();
    state.ResumeTiming();
    ApplySmoothing(kIterations, pass);
    benchmark::DoNotOptimize(MeshRecord.Positions[kWavyGridVertices / 2]);
  }
  // SmoothingScratch: a vector and a weight per vertex.
  state.counters["extra_vertex_arrays"] = double(sizeof(Vec3f) + sizeof(float)) / sizeof(Vec3f);
  ResetSystem(true);
}

void BM_Sorvane_LaplacianApply(benchmark::State& state) {
  OurApply(state, [](const SmoothingMesh& m, SmoothingScratch& s) {
    LaplacianSmoothStep(m, false, s);
  });
}
void BM_Sorvane_TaubinApply(benchmark::State& state) {
  OurApply(state, [](const SmoothingMesh& m, SmoothingScratch& s) {
    TaubinSmoothStep(m, 0.5f, -0.53f, false, s);
  });
}
void BM_Sorvane_FujiwaraApply(benchmark::State& state) {
  OurApply(state, [](const SmoothingMesh& m, SmoothingScratch& s) {
    FujiwaraSmoothStep(m, 0.5f, false, s);
  });
}

vtkSmartPointer<vtkPolyData> GridPolyData() {
  const Mesh& g = WavyGrid();
  vtkSmartPointer<vtkPolyData> pd;
  PolyDataFromMesh(nullptr, pd, g.positions.data(), g.triangles.data(),
                   int32_t(g.positions.size()), int32_t(g.triangles.size()));
  return pd;
}

void BM_Vtk_SmoothPolyData(benchmark::State& state) {
  auto pd = GridPolyData();
  for (auto _ : state) {
    vtkNew<vtkSmoothPolyDataFilter> f;
    f->SetInputData(pd);
    f->SetNumberOfIterations(kIterations);
    f->SetConvergence(0.0);
    f->Update();
    benchmark::DoNotOptimize(f->GetOutput()->GetNumberOfPoints());
  }
}

void BM_Vtk_WindowedSinc(benchmark::State& state) {
  auto pd = GridPolyData();
  for (auto _ : state) {
    vtkNew<vtkWindowedSincPolyDataFilter> f;
    f->SetInputData(pd);
    f->SetNumberOfIterations(kIterations);
    f->Update();
    benchmark::DoNotOptimize(f->GetOutput()->GetNumberOfPoints());
  }
}

#ifdef SORVANE_HAVE_OPEN3D
open3d::geometry::TriangleMesh GridOpen3D() {
  const Mesh& g = WavyGrid();
  open3d::geometry::TriangleMesh m;
  for (const Vec3f& p : g.positions) m.vertices_.emplace_back(p.x, p.y, p.z);
  for (const Triangle& t : g.triangles) m.triangles_.emplace_back(t[0], t[1], t[2]);
  return m;
}

// A fresh mesh each time, so that its neighbour lists are built each time,
// as ours are.
void BM_Open3D_FilterSmoothLaplacian(benchmark::State& state) {
  const auto grid = GridOpen3D();
  for (auto _ : state) {
    state.PauseTiming();
    auto m = grid;
    state.ResumeTiming();
    benchmark::DoNotOptimize(m.FilterSmoothLaplacian(kIterations, 0.5)->vertices_.size());
  }
}

void BM_Open3D_FilterSmoothTaubin(benchmark::State& state) {
  const auto grid = GridOpen3D();
  for (auto _ : state) {
    state.PauseTiming();
    auto m = grid;
    state.ResumeTiming();
    benchmark::DoNotOptimize(m.FilterSmoothTaubin(kIterations, 0.5, -0.53)->vertices_.size());
  }
}
#endif

}  // namespace

BENCHMARK(BM_Sorvane_LaplacianApply)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Vtk_SmoothPolyData)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sorvane_TaubinApply)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Vtk_WindowedSinc)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sorvane_FujiwaraApply)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
#ifdef SORVANE_HAVE_OPEN3D
BENCHMARK(BM_Open3D_FilterSmoothLaplacian)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open3D_FilterSmoothTaubin)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

int main(int argc, char** argv) {
  // One core for everyone: Open3D's OpenMP reads its thread count when it
  // starts, so the program starts again with it set.
  if (!std::getenv("OMP_NUM_THREADS")) {
    setenv("OMP_NUM_THREADS", "1", 1);
    execv("/proc/self/exe", argv);
  }
  vtkSMPTools::Initialize(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
