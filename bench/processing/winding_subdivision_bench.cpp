// The winding fix and the own subdivisions on the shared 2,000,000-triangle
// wavy grid, on one core, beside VTK:
// - "Fix Triangle Edges Winding in 3D" (vertex merge, neighbour table, fix,
//   normals) on the grid with 1,000 flipped patches of 100 triangles
//   (triangle 0 unflipped; each patch's propagation stays far below the step
//   budget) vs vtkPolyDataNormals with consistency on; the result is checked
//   consistent and no "#E0" box may appear; beside it the same command's
//   parts (merge plan, merge, neighbour table, border segments, fix,
//   normals) timed one by one;
// - Loop (Modified) and Butterfly (Modified) vs vtkLoopSubdivisionFilter and
//   vtkButterflySubdivisionFilter;
// - 9-split, 3-split and bi-tri vs one vtkLinearSubdivisionFilter pass.
// Ours run the whole menu command from a model as a file read leaves it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <vtkButterflySubdivisionFilter.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkLoopSubdivisionFilter.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include "model/adjacency.h"
#include "model/duplicate_vertices.h"
#include "model/mesh_as_model.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "model/wavy_grid.h"
#include "platform/dialogs.h"
#include "processing/subdivision.h"
#include "processing/triangle_winding.h"

namespace {

using Mesh = WavyGridMesh;

// 1,000 patches of 100 consecutive triangles wound the other way, one in
// every 2,000 triangles, none touching triangle 0.
const Mesh& PatchedGrid() {
  static Mesh m = [] {
    Mesh g = WavyGrid();
    for (int block = 0; block < 1000; ++block)
      for (int i = 0; i < 100; ++i) {
        Triangle& t = g.triangles[size_t(block) * 2000 + 1000 + size_t(i)];
        std::swap(t.v[0], t.v[2]);
      }
    return g;
  }();
  return m;
}

// The mesh as the current model, as a file read leaves it.
void Load(const Mesh& g) {
  LoadMeshAsModel(g);
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  MeshRecord.VertexAdjacencyStale = 1;
  MeshRecord.TriangleAdjacencyStale = 1;
}

vtkSmartPointer<vtkPolyData> PolyData(const Mesh& g) {
  vtkSmartPointer<vtkPolyData> pd;
  PolyDataFromMesh(nullptr, pd, g.positions.data(), g.triangles.data(),
                   int32_t(g.positions.size()), int32_t(g.triangles.size()));
  return pd;
}

// Counts the boxes instead of showing them.
class CountingDialogs : public platform::DialogService {
 public:
  void Message(platform::BoxIcon, const std::string&, const std::string&) override { ++boxes; }
  platform::Answer Ask(platform::BoxIcon, const std::string&, const std::string&, bool) override {
    ++boxes;
    return platform::Answer::No;
  }
  std::optional<std::string> Prompt(const std::string&, const std::string&,
                                    const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> ChooseFiles(const platform::FileRequest&) override { return {}; }
  int boxes = 0;
};

// Every edge used by two triangles runs opposite ways in them.
bool Consistent() {
  const int32_t n = MeshRecord.TriangleCount;
  std::vector<std::pair<int32_t, int32_t>> edges;
  edges.reserve(size_t(n) * 3);
  for (int32_t t = 0; t < n; ++t)
    for (int k = 0; k < 3; ++k)
      edges.push_back({MeshRecord.Triangles[t][k], MeshRecord.Triangles[t][(k + 1) % 3]});
  std::sort(edges.begin(), edges.end());
  return std::adjacent_find(edges.begin(), edges.end()) == edges.end();
}

void BM_Sorvane_FixEdgesWinding(benchmark::State& state) {
  CountingDialogs dialogs;
  platform::DialogService* previous = platform::InstallDialogService(&dialogs);
  // One untimed run first, as the reference gets: the measured runs are the
  // command as it runs after earlier edits, with its kept blocks mapped.
  Load(PatchedGrid());
  FixEdgesWinding3DCallback();
  for (auto _ : state) {
    state.PauseTiming();
    Load(PatchedGrid());
    state.ResumeTiming();
    FixEdgesWinding3DCallback();
    state.PauseTiming();
    if (!Consistent()) state.SkipWithError("the result is not consistent");
    state.ResumeTiming();
  }
  if (dialogs.boxes) state.SkipWithError("a box was shown");
  platform::InstallDialogService(previous);
  ResetSystem(true);
}

// Minor page faults of this process so far.
long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The command's parts one after another on the same input, each timed on its
// own (per run: milliseconds in "<part>_ms", minor page faults in
// "<part>_faults"): where the time of the whole goes.
void BM_Sorvane_WindingParts(benchmark::State& state) {
  CountingDialogs dialogs;
  platform::DialogService* previous = platform::InstallDialogService(&dialogs);
  Load(PatchedGrid());
  FixEdgesWinding3DCallback();
  using Clock = std::chrono::steady_clock;
  const char* const names[] = {"plan", "apply", "table", "borders", "fix", "normals"};
  constexpr int kParts = 6;
  double part_ms[kParts] = {}, part_faults[kParts] = {};
  // Ends part i: its time and faults since the previous mark.
  Clock::time_point mark_time;
  long mark_faults = 0;
  auto mark = [&](int i) {
    const Clock::time_point now = Clock::now();
    const long faults = MinorFaults();
    if (i >= 0) {
      part_ms[i] += std::chrono::duration<double, std::milli>(now - mark_time).count();
      part_faults[i] += double(faults - mark_faults);
    }
    mark_time = Clock::now();
    mark_faults = MinorFaults();
  };
  VertexMergePlan plan;
  for (auto _ : state) {
    state.PauseTiming();
    Load(PatchedGrid());
    state.ResumeTiming();
    mark(-1);
    PlanDuplicateMerge(MeshRecord.Positions, MeshRecord.VertexCount, MeshRecord.Triangles,
                       MeshRecord.TriangleCount, plan);
    mark(0);
    RemoveDuplicateVertices(false);  // plans again (its time is taken off), then applies
    mark(1);
    ModelFree(MeshRecord.BorderEdgeSegments);
    AllocateTriangleAdjacency();
    BuildTriangleNeighbors(MeshRecord.BorderEdgeCount);
    mark(2);
    if (MeshRecord.VertexAdjacencyTable) MarkBorderVertices();
    MeshRecord.BorderEdgeSegments =
        ModelAllocateZeroed<Vec3f>(2 * int64_t(MeshRecord.BorderEdgeCount));
    FillBorderEdgeSegments();
    BorderEdgesReady = 1;
    MeshRecord.TriangleAdjacencyStale = 0;
    mark(3);
    if (FixTriangleEdgesWinding() > 0) MeshRecord.TriangleAdjacencyStale = 1;
    mark(4);
    ComputeFaceAndVertexNormals();
    mark(5);
  }
  const double n = double(state.iterations());
  part_ms[1] -= part_ms[0];
  for (int i = 0; i < kParts; ++i) {
    state.counters[std::string(names[i]) + "_ms"] = part_ms[i] / n;
    state.counters[std::string(names[i]) + "_faults"] = part_faults[i] / n;
  }
  platform::InstallDialogService(previous);
  ResetSystem(true);
}

void BM_Vtk_PolyDataNormalsConsistency(benchmark::State& state) {
  auto pd = PolyData(PatchedGrid());
  auto run = [&] {
    vtkNew<vtkPolyDataNormals> f;
    f->SetInputData(pd);
    f->ConsistencyOn();
    f->SplittingOff();
    f->Update();
    return f->GetOutput()->GetNumberOfCells();
  };
  run();  // untimed, as ours: the allocator has seen the sizes once
  for (auto _ : state) benchmark::DoNotOptimize(run());
}

void OurCommand(benchmark::State& state, void (*command)()) {
  // The console lines go to /dev/null meanwhile.
  std::fflush(stdout);
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 1);
  for (auto _ : state) {
    state.PauseTiming();
    Load(WavyGrid());
    state.ResumeTiming();
    command();
    benchmark::DoNotOptimize(MeshRecord.TriangleCount);
  }
  state.counters["triangles"] = MeshRecord.TriangleCount;
  std::fflush(stdout);
  if (saved >= 0) dup2(saved, 1);
  if (saved >= 0) close(saved);
  if (null >= 0) close(null);
  ResetSystem(true);
}

void BM_Sorvane_LoopModified(benchmark::State& s) { OurCommand(s, LoopModifiedCallback); }
void BM_Sorvane_ButterflyModified(benchmark::State& s) { OurCommand(s, ButterflyModifiedCallback); }
void BM_Sorvane_NineSplit(benchmark::State& s) { OurCommand(s, NineSplitCallback); }
void BM_Sorvane_ThreeSplit(benchmark::State& s) { OurCommand(s, ThreeSplitCallback); }
void BM_Sorvane_BiTri(benchmark::State& s) { OurCommand(s, BiTriCallback); }

template <class Filter>
void VtkSubdivision(benchmark::State& state) {
  auto pd = PolyData(WavyGrid());
  for (auto _ : state) {
    vtkNew<Filter> f;
    f->SetInputData(pd);
    f->SetNumberOfSubdivisions(1);
    f->Update();
    benchmark::DoNotOptimize(f->GetOutput()->GetNumberOfCells());
  }
}

}  // namespace

BENCHMARK(BM_Sorvane_FixEdgesWinding)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sorvane_WindingParts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Vtk_PolyDataNormalsConsistency)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sorvane_LoopModified)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(VtkSubdivision, vtkLoopSubdivisionFilter)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sorvane_ButterflyModified)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(VtkSubdivision, vtkButterflySubdivisionFilter)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sorvane_NineSplit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sorvane_ThreeSplit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sorvane_BiTri)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(VtkSubdivision, vtkLinearSubdivisionFilter)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  vtkSMPTools::Initialize(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
