// The face-normal filters, Belyaev, Susan and the closest-point average on
// the shared 2,000,000-triangle wavy grid, on one core, beside the libraries
// that do the same job:
// - one average iteration (6 closest points, then the blend) vs
//   vtkPointLocator built and queried for every point; beside them the
//   closest-point grid's build and its whole search (what the average
//   runs), the k-d tree's build and its queries alone, and a digest of the
//   iteration's targets (the JSON output shows all its digits) that a
//   faster search must leave as it is;
// - the default Belyaev Apply (3 x (20 normal + 3 fitting steps)) vs
//   MeshLab's "TwoStep Smooth" with the same step counts (meshlabserver on
//   the same grid; its file reading and writing, measured by a run of zero
//   steps, is taken off);
// - the default mean, median and Susan Applies beside one
//   vtkWindowedSincPolyDataFilter iteration.
// Ours run on tables built by an earlier Apply, as the dialog's next Apply
// does.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/adjacency.h"
#include "model/mesh_as_model.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "model/wavy_grid.h"
#include "processing/average_smoothing.h"
#include "processing/belyaev_smoothing.h"
#include "processing/closest_points.h"
#include "processing/face_normal_filters.h"
#include "processing/susan_smoothing.h"

namespace {

using Mesh = WavyGridMesh;


// The grid as the current model with its tables built.
void LoadGridWithTables() {
  const Mesh& g = WavyGrid();
  LoadMeshAsModel(g);
  MeshRecord.VertexAdjacencyStale = 1;
  MeshRecord.TriangleAdjacencyStale = 1;
  RebuildStaleAdjacencyTables();
}

void RestoreGrid() {
  const Mesh& g = WavyGrid();
  std::copy(g.positions.begin(), g.positions.end(), MeshRecord.Positions);
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
}

template <class Apply>
void OurApply(benchmark::State& state, Apply&& apply) {
  LoadGridWithTables();
  for (auto _ : state) {
    state.PauseTiming();
    RestoreGrid();
    state.ResumeTiming();
    apply();
    benchmark::DoNotOptimize(MeshRecord.Positions[kWavyGridVertices / 2]);
  }
  ResetSystem(true);
}

void BM_Sorvane_AverageIteration(benchmark::State& state) {
  LoadGridWithTables();
  std::vector<Vec3f> targets(static_cast<size_t>(kWavyGridVertices));
  for (auto _ : state) {
    state.PauseTiming();
    RestoreGrid();
    state.ResumeTiming();
    AverageClosestPoints(6, targets.data());
    BlendTowardsTargets(targets.data(), 0.5);
    benchmark::DoNotOptimize(MeshRecord.Positions[kWavyGridVertices / 2]);
  }
  // The targets' bytes hashed (FNV-1a): a faster search must leave it as it
  // is. With ties won by the smaller scrambled id it is 2478486443.
  uint32_t digest = 2166136261u;
  const auto* bytes = reinterpret_cast<const unsigned char*>(targets.data());
  for (size_t i = 0; i < targets.size() * sizeof(Vec3f); ++i)
    digest = (digest ^ bytes[i]) * 16777619u;
  state.counters["digest"] = double(digest);
  ResetSystem(true);
}

// The k-d tree's two costs apart (the grid's fallback): the index built on
// the grid, and the six closest points of every vertex queried in bucket
// order.
void BM_Sorvane_ClosestPointBuild(benchmark::State& state) {
  const Mesh& g = WavyGrid();
  for (auto _ : state) {
    const ClosestPointIndex index(g.positions.data(), int32_t(g.positions.size()));
    benchmark::DoNotOptimize(index.BucketOrderId(0));
  }
}

void BM_Sorvane_ClosestPointQueries(benchmark::State& state) {
  const Mesh& g = WavyGrid();
  const ClosestPointIndex index(g.positions.data(), int32_t(g.positions.size()));
  int32_t ids[6];
  float dist2[6];
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t b = 0; b < index.size(); ++b) {
      index.FindClosest(g.positions[size_t(index.BucketOrderId(b))], 6, ids, dist2);
      sum += ids[5];
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The grid that the average uses: every vertex's six closest, the visit
// summing one id so that nothing is left out; how many points it handed to
// the k-d tree, and its cell size.
void BM_Sorvane_ClosestPointGrid(benchmark::State& state) {
  const Mesh& g = WavyGrid();
  ClosestPointGrid grid;
  for (auto _ : state) {
    int64_t sum = 0;
    grid.FindAllClosest(g.positions.data(), int32_t(g.positions.size()), 6,
                        [&](int32_t, const int32_t* ids, int32_t found) { sum += ids[found - 1]; });
    benchmark::DoNotOptimize(sum);
  }
  state.counters["tree_points"] = grid.tree_points();
  state.counters["cell_size"] = grid.cell_size();
}

void BM_Sorvane_ClosestPointGridBuild(benchmark::State& state) {
  const Mesh& g = WavyGrid();
  ClosestPointGrid grid;
  for (auto _ : state) grid.Build(g.positions.data(), int32_t(g.positions.size()), 6);
  benchmark::DoNotOptimize(grid.cell_size());
}

vtkSmartPointer<vtkPolyData> GridPolyData(bool with_triangles) {
  const Mesh& g = WavyGrid();
  vtkSmartPointer<vtkPolyData> pd;
  PolyDataFromMesh(nullptr, pd, g.positions.data(), with_triangles ? g.triangles.data() : nullptr,
                   int32_t(g.positions.size()), with_triangles ? int32_t(g.triangles.size()) : 0);
  return pd;
}

void BM_Vtk_PointLocatorAverage(benchmark::State& state) {
  const Mesh& g = WavyGrid();
  auto pd = GridPolyData(false);
  std::vector<Vec3f> targets(g.positions.size());
  for (auto _ : state) {
    vtkNew<vtkPointLocator> locator;
    locator->SetDataSet(pd);
    locator->BuildLocator();
    vtkNew<vtkIdList> ids;
    for (size_t i = 0; i < g.positions.size(); ++i) {
      const double x[3] = {g.positions[i].x, g.positions[i].y, g.positions[i].z};
      locator->FindClosestNPoints(6, x, ids);
      Vec3f sum;
      for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
        sum += g.positions[size_t(ids->GetId(k))];
      targets[i] = sum * (1.0f / float(ids->GetNumberOfIds()));
    }
    benchmark::DoNotOptimize(targets[targets.size() / 2]);
  }
}

void BM_Sorvane_BelyaevApply(benchmark::State& state) {
  OurApply(state, [] { BelyaevSmoothApply(3, 20, 3, 10, false); });
}
void BM_Sorvane_MeanApply(benchmark::State& state) {
  OurApply(state, [] { MeanFilterApply(3, false); });
}
void BM_Sorvane_MedianApply(benchmark::State& state) {
  OurApply(state, [] { MedianFilterApply(10, false); });
}
void BM_Sorvane_SusanApply(benchmark::State& state) {
  OurApply(state, [] { SusanSmoothApply(SusanParameters()); });
}

void BM_Vtk_WindowedSincOneIteration(benchmark::State& state) {
  auto pd = GridPolyData(true);
  for (auto _ : state) {
    vtkNew<vtkWindowedSincPolyDataFilter> f;
    f->SetInputData(pd);
    f->SetNumberOfIterations(1);
    f->Update();
    benchmark::DoNotOptimize(f->GetOutput()->GetNumberOfPoints());
  }
}

// meshlabserver's TwoStep Smooth with `steps` outer steps on the grid.
double MeshLabSeconds(const std::string& dir, int steps) {
  FILE* f = std::fopen((dir + "/twostep.mlx").c_str(), "w");
  if (!f) return -1;
  std::fprintf(f,
               "<!DOCTYPE FilterScript>\n<FilterScript>\n <filter name=\"TwoStep Smooth\">\n"
               "  <Param type=\"RichInt\" value=\"%d\" name=\"stepSmoothNum\"/>\n"
               "  <Param type=\"RichFloat\" value=\"10\" name=\"normalThr\"/>\n"
               "  <Param type=\"RichInt\" value=\"20\" name=\"stepNormalNum\"/>\n"
               "  <Param type=\"RichInt\" value=\"3\" name=\"stepFitNum\"/>\n"
               "  <Param type=\"RichBool\" value=\"false\" name=\"Selected\"/>\n"
               " </filter>\n</FilterScript>\n",
               steps);
  std::fclose(f);
  const std::string command = "cd '" + dir +
                              "' && OMP_NUM_THREADS=1 xvfb-run -a -s '-screen 0 640x480x24' "
                              "meshlabserver -i grid.off -o out.off -s twostep.mlx >meshlab.log 2>&1";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MeshLab_TwoStepSmooth(benchmark::State& state) {
  if (std::system("command -v meshlabserver >/dev/null && command -v xvfb-run >/dev/null") != 0) {
    state.SkipWithError("meshlabserver or xvfb-run is not installed");
    return;
  }
  char pattern[] = "/tmp/sorvane-twostep-XXXXXX";
  if (!mkdtemp(pattern)) return;
  const std::string dir = pattern;
  {
    const Mesh& g = WavyGrid();
    FILE* f = std::fopen((dir + "/grid.off").c_str(), "w");
    std::fprintf(f, "OFF\n%zu %zu 0\n", g.positions.size(), g.triangles.size());
    for (const Vec3f& p : g.positions) std::fprintf(f, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
    for (const Triangle& t : g.triangles) std::fprintf(f, "3 %d %d %d\n", t[0], t[1], t[2]);
    std::fclose(f);
  }
  for (auto _ : state) {
    const double io = MeshLabSeconds(dir, 0);
    const double full = MeshLabSeconds(dir, 3);
    if (io < 0 || full < 0) {
      state.SkipWithError("meshlabserver failed");
      break;
    }
    state.SetIterationTime(std::max(full - io, 0.0));
    state.counters["io_seconds"] = io;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

BENCHMARK(BM_Sorvane_AverageIteration)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Vtk_PointLocatorAverage)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sorvane_ClosestPointBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sorvane_ClosestPointQueries)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sorvane_ClosestPointGridBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sorvane_ClosestPointGrid)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sorvane_BelyaevApply)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MeshLab_TwoStepSmooth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_Sorvane_MeanApply)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sorvane_MedianApply)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sorvane_SusanApply)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Vtk_WindowedSincOneIteration)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  vtkSMPTools::Initialize(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
