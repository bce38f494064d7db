// The program's own Catmull-Clark and sqrt(3) filters beside CGAL's
// subdivisions and the library's Loop filter, on one closed torus of 500,000
// triangles; and the library commands on the model (Linear, Loop, Butterfly,
// sqrt(3) and Quadric Decimation: clean pass, conversions, filter, model
// arrays, normals) beside their filters alone on the same torus, and beside
// the two filters each subdivision command runs (the clean pass, then the
// subdivision filter) called directly.
//
//   taskset -c 3 build/bench/bench_subdivision_filters
//     --benchmark_filter='Command|Vtk|OwnSqrt3' --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Subdivision_method_3/subdivision_methods_3.h>
#include <CGAL/Surface_mesh.h>
#include <benchmark/benchmark.h>
#include <vtkButterflySubdivisionFilter.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkLoopSubdivisionFilter.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkQuadricDecimation.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "reconstruction/Mesh_Subdivisions/vtk_catmull_clark_filter.h"
#include "reconstruction/Mesh_Subdivisions/vtk_sq3_subdivision_filter.h"
#include "reconstruction/decimation.h"
#include "reconstruction/library_pipeline.h"
#include "reconstruction/library_subdivision.h"
#include "reconstruction/model_reduction.h"

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

constexpr int kAround = 500, kTube = 500;  // 2 x 500 x 500 triangles

struct Torus {
  std::vector<Vec3f> points;
  std::vector<Triangle> triangles;
};

const Torus& TheTorus() {
  static const Torus torus = [] {
    Torus t;
    for (int i = 0; i < kAround; ++i)
      for (int j = 0; j < kTube; ++j) {
        const double u = 2 * M_PI * i / kAround, v = 2 * M_PI * j / kTube;
        t.points.push_back({float((3 + std::cos(v)) * std::cos(u)),
                            float((3 + std::cos(v)) * std::sin(u)), float(std::sin(v))});
      }
    auto id = [](int i, int j) { return int32_t((i % kAround) * kTube + (j % kTube)); };
    for (int i = 0; i < kAround; ++i)
      for (int j = 0; j < kTube; ++j) {
        t.triangles.emplace_back(id(i, j), id(i + 1, j), id(i + 1, j + 1));
        t.triangles.emplace_back(id(i, j), id(i + 1, j + 1), id(i, j + 1));
      }
    return t;
  }();
  return torus;
}

vtkSmartPointer<vtkPolyData> TorusPolyData() {
  const Torus& t = TheTorus();
  vtkNew<vtkPoints> points;
  for (const Vec3f& p : t.points) points->InsertNextPoint(p.x, p.y, p.z);
  vtkNew<vtkCellArray> polys;
  for (const Triangle& tri : t.triangles) {
    const vtkIdType ids[3] = {tri.v[0], tri.v[1], tri.v[2]};
    polys->InsertNextCell(3, ids);
  }
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  poly->SetPoints(points);
  poly->SetPolys(polys);
  return poly;
}

Mesh TorusMesh() {
  const Torus& t = TheTorus();
  Mesh mesh;
  for (const Vec3f& p : t.points) mesh.add_vertex(Kernel::Point_3(p.x, p.y, p.z));
  for (const Triangle& tri : t.triangles)
    mesh.add_face(Mesh::Vertex_index(tri.v[0]), Mesh::Vertex_index(tri.v[1]),
                  Mesh::Vertex_index(tri.v[2]));
  return mesh;
}

// A filter on a fresh copy of the torus every time, as the commands hand
// one its input: a poly data keeps the cell table a filter's first run
// builds, which would spare the later runs work no single call is spared.
// The last result is freed outside the timing, as the commands' last model
// is.
template <typename Filter>
void FilterOnFreshInput(benchmark::State& state, const std::function<void(Filter*)>& set_up) {
  vtkSmartPointer<Filter> filter;
  for (auto _ : state) {
    state.PauseTiming();
    filter = nullptr;
    auto input = TorusPolyData();
    state.ResumeTiming();
    filter = vtkSmartPointer<Filter>::New();
    set_up(filter);
    filter->SetInputData(input);
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput()->GetNumberOfPoints());
  }
}

template <typename Filter>
void OwnFilter(benchmark::State& state) {
  FilterOnFreshInput<Filter>(state, [](Filter*) {});
}

void BM_OwnCatmullClark(benchmark::State& state) { OwnFilter<vtkCatmullClarkFilter>(state); }
void BM_OwnSqrt3(benchmark::State& state) { OwnFilter<vtkSQ3SubdivisionFilter>(state); }
void BM_VtkLoop(benchmark::State& state) { OwnFilter<vtkLoopSubdivisionFilter>(state); }
void BM_VtkLinear(benchmark::State& state) { OwnFilter<vtkLinearSubdivisionFilter>(state); }
void BM_VtkButterfly(benchmark::State& state) { OwnFilter<vtkButterflySubdivisionFilter>(state); }

// The decimator the command's Quadric Decimation makes, at the dialog's 70%.
void BM_VtkQuadricDecimation(benchmark::State& state) {
  FilterOnFreshInput<vtkQuadricDecimation>(state, [](vtkQuadricDecimation* filter) {
    filter->SetTargetReduction(DecimationParameters{}.reduction / 100.0);
  });
}

template <typename Subdivide>
void CgalSubdivision(benchmark::State& state, Subdivide subdivide) {
  const Mesh original = TorusMesh();
  for (auto _ : state) {
    state.PauseTiming();
    Mesh mesh = original;
    state.ResumeTiming();
    subdivide(mesh);
    benchmark::DoNotOptimize(mesh.number_of_vertices());
  }
}

void BM_CgalCatmullClark(benchmark::State& state) {
  CgalSubdivision(state, [](Mesh& m) {
    CGAL::Subdivision_method_3::CatmullClark_subdivision(m, CGAL::parameters::number_of_iterations(1));
  });
}

void BM_CgalSqrt3(benchmark::State& state) {
  CgalSubdivision(state, [](Mesh& m) {
    CGAL::Subdivision_method_3::Sqrt3_subdivision(m, CGAL::parameters::number_of_iterations(1));
  });
}

// The torus as the current model, outside the timing.
void LoadTorusModel(benchmark::State& state) {
  const Torus& t = TheTorus();
  state.PauseTiming();
  ResetSystem(true);
  MeshRecord.VertexCount = int32_t(t.points.size());
  MeshRecord.TriangleCount = int32_t(t.triangles.size());
  AllocateMeshArrays();
  std::copy(t.points.begin(), t.points.end(), MeshRecord.Positions);
  std::copy(t.triangles.begin(), t.triangles.end(), MeshRecord.Triangles);
  state.ResumeTiming();
}

// A subdivision command on the model: clean pass, conversion, filter, new
// model.
void SubdivisionCommand(benchmark::State& state, int mode) {
  for (auto _ : state) {
    LoadTorusModel(state);
    SubdivideMesh(mode);
    benchmark::DoNotOptimize(MeshRecord.VertexCount);
  }
  ResetSystem(true);
}

void BM_LoopCommand(benchmark::State& state) { SubdivisionCommand(state, kLoopSubdivision); }
void BM_LinearCommand(benchmark::State& state) { SubdivisionCommand(state, kLinearSubdivision); }
void BM_ButterflyCommand(benchmark::State& state) {
  SubdivisionCommand(state, kButterflySubdivision);
}
void BM_Sqrt3Command(benchmark::State& state) { SubdivisionCommand(state, kSqrt3Subdivision); }

// Quadric Decimation on the model (500,000 triangles: no clean pass), the
// result written back into the model's arrays.
void BM_QuadricDecimationCommand(benchmark::State& state) {
  for (auto _ : state) {
    LoadTorusModel(state);
    DecimateMesh(0, 0, 1, DecimationParameters{});
    benchmark::DoNotOptimize(MeshRecord.VertexCount);
  }
  ResetSystem(true);
}

// The pieces the Linear command adds to its filter, each alone: the model
// to the filter's input (used points numbered, coincidences ruled out, cells
// written, points gathered), ...
void BM_UsedPointsPolyData(benchmark::State& state) {
  vtkSmartPointer<vtkPolyData> input;
  for (auto _ : state) {
    LoadTorusModel(state);
    state.PauseTiming();
    input = nullptr;
    state.ResumeTiming();
    input = UsedPointsPolyData();
    benchmark::DoNotOptimize(input.Get());
  }
  input = nullptr;
  ResetSystem(true);
}

// ... the filter's result taken into the model's arrays (a copy of the
// Linear torus in fresh arrays each time, as the filter leaves it) ...
void BM_TakeLinearResult(benchmark::State& state) {
  static const vtkSmartPointer<vtkPolyData> result = [] {
    vtkNew<vtkLinearSubdivisionFilter> filter;
    filter->SetNumberOfSubdivisions(1);
    filter->SetInputData(TorusPolyData());
    filter->Update();
    return vtkSmartPointer<vtkPolyData>(filter->GetOutput());
  }();
  const auto copy_of = [](vtkDataArray* from, vtkDataArray* to) {
    to->SetNumberOfComponents(from->GetNumberOfComponents());
    to->SetNumberOfTuples(from->GetNumberOfTuples());
    std::memcpy(to->GetVoidPointer(0), from->GetVoidPointer(0),
                std::size_t(from->GetDataSize()) * std::size_t(from->GetDataTypeSize()));
  };
  for (auto _ : state) {
    state.PauseTiming();
    auto taken = vtkSmartPointer<vtkPolyData>::New();
    {
      vtkNew<vtkPoints> points;
      copy_of(result->GetPoints()->GetData(), points->GetData());
      vtkNew<vtkIdTypeArray> offsets, connectivity;
      copy_of(result->GetPolys()->GetOffsetsArray(), offsets);
      copy_of(result->GetPolys()->GetConnectivityArray(), connectivity);
      vtkNew<vtkCellArray> polys;
      polys->SetData(offsets, connectivity);
      taken->SetPoints(points);
      taken->SetPolys(polys);
    }
    Vec3f* positions = nullptr;
    Triangle* triangles = nullptr;
    int32_t count = 0;
    state.ResumeTiming();
    if (!TakeMeshFromPolyData(taken, positions, triangles, count)) state.SkipWithError("not taken");
    benchmark::DoNotOptimize(count);
    state.PauseTiming();
    std::free(positions);
    std::free(triangles);
    taken = nullptr;
    state.ResumeTiming();
  }
}

// ... and the filter's progress reports (the Linear filter reports once per
// input triangle) through the command's relay, or with no observer, as when
// the filter runs alone.
void ProgressReports(benchmark::State& state, bool relayed) {
  constexpr int kReports = 500000;
  for (auto _ : state) {
    vtkNew<vtkLinearSubdivisionFilter> filter;
    ProgressRelay relay;
    if (relayed) relay.Prepare(filter);
    for (int i = 0; i < kReports; ++i) filter->UpdateProgress(double(i) / kReports);
    benchmark::DoNotOptimize(filter->GetProgress());
  }
}
// The coincidence check of the clean pass's stand-in alone, on as many
// distinct points (a jittered grid, listed in a scrambled order) as the
// argument: the torus's quarter million and a model of two million.
void BM_AnyCoincidentPoints(benchmark::State& state) {
  const auto n = std::size_t(state.range(0));
  std::vector<float> xyz(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    xyz[3 * i] = float(i % 1000) * 0.01f;
    xyz[3 * i + 1] = float(i / 1000 % 1000) * 0.01f;
    xyz[3 * i + 2] = float(i / 1000000) * 0.01f + 1e-4f * float(i % 7);
  }
  std::vector<vtkIdType> ids(n);
  for (std::size_t i = 0; i < n; ++i) ids[i] = vtkIdType((i * 7919) % n);
  for (auto _ : state) {
    if (AnyCoincidentPoints(xyz.data(), ids)) state.SkipWithError("coincident");
  }
}

void BM_ProgressRelayed(benchmark::State& state) { ProgressReports(state, true); }
void BM_ProgressUnobserved(benchmark::State& state) { ProgressReports(state, false); }

// The filters a subdivision command runs, called directly on the model's
// poly data: the clean pass (tolerance 0, lines to points, polygons to
// lines, strips to polygons, points merged), then the subdivision filter on
// its output, the result identical to the command's.
template <typename Filter>
void CleanThenFilter(benchmark::State& state) {
  vtkSmartPointer<vtkCleanPolyData> clean;
  vtkSmartPointer<Filter> filter;
  for (auto _ : state) {
    state.PauseTiming();
    filter = nullptr;
    clean = nullptr;
    auto input = TorusPolyData();
    state.ResumeTiming();
    clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetTolerance(0.0);
    clean->ConvertLinesToPointsOn();
    clean->ConvertPolysToLinesOn();
    clean->ConvertStripsToPolysOn();
    clean->SetInputData(input);
    filter = vtkSmartPointer<Filter>::New();
    filter->SetNumberOfSubdivisions(1);
    filter->SetInputConnection(clean->GetOutputPort());
    filter->Update();
    benchmark::DoNotOptimize(filter->GetOutput()->GetNumberOfPoints());
  }
}

void BM_VtkCleanThenLinear(benchmark::State& state) {
  CleanThenFilter<vtkLinearSubdivisionFilter>(state);
}
void BM_VtkCleanThenLoop(benchmark::State& state) {
  CleanThenFilter<vtkLoopSubdivisionFilter>(state);
}
void BM_VtkCleanThenButterfly(benchmark::State& state) {
  CleanThenFilter<vtkButterflySubdivisionFilter>(state);
}

}  // namespace

BENCHMARK(BM_OwnCatmullClark)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalCatmullClark)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnSqrt3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalSqrt3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtkLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtkCleanThenLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtkLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtkCleanThenLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtkButterfly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ButterflyCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtkCleanThenButterfly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqrt3Command)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtkQuadricDecimation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadricDecimationCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsedPointsPolyData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeLinearResult)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnyCoincidentPoints)->Arg(250000)->Arg(2000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressRelayed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressUnobserved)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
