// Modes 1, 2 and 4 of the surface-from-points pipelines on 200,000 points in
// a thin spherical shell (radius 50 +- 0.5: points exactly on a sphere are
// the 3D triangulation's slowest, degenerate case) beside the same library pipelines called directly (same filters,
// no release flags, no progress observer), in one run. The library's threads
// are limited to one so that both sides do the same work in the same order.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <vtkCleanPolyData.h>
#include <vtkContourFilter.h>
#include <vtkDelaunay3D.h>
#include <vtkGaussianSplatter.h>
#include <vtkGeometryFilter.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkReverseSense.h>
#include <vtkSMPTools.h>
#include <vtkSurfaceReconstructionFilter.h>
#include <vtkTriangleFilter.h>

#include "reconstruction/surface_from_points.h"

namespace {

constexpr int kPoints = 200000;

vtkSmartPointer<vtkPolyData> Sphere() {
  static vtkSmartPointer<vtkPolyData> cloud = [] {
    vtkNew<vtkPoints> points;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> shell(49.5, 50.5);
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < kPoints; ++i) {
      const double z = 1.0 - 2.0 * (i + 0.5) / kPoints;
      const double r = std::sqrt(1.0 - z * z);
      const double radius = shell(random);
      points->InsertNextPoint(radius * r * std::cos(golden * i), radius * r * std::sin(golden * i),
                              radius * z);
    }
    auto c = vtkSmartPointer<vtkPolyData>::New();
    c->SetPoints(points);
    vtkSMPTools::Initialize(1);
    return c;
  }();
  return cloud;
}

vtkSmartPointer<vtkPolyData> Clean(vtkAlgorithmOutput* port, vtkPolyData* data) {
  vtkNew<vtkCleanPolyData> clean;
  if (port) clean->SetInputConnection(port); else clean->SetInputData(data);
  clean->SetTolerance(0.0);
  clean->ConvertLinesToPointsOn();
  clean->ConvertPolysToLinesOn();
  clean->ConvertStripsToPolysOn();
  clean->Update();
  return clean->GetOutput();
}

vtkSmartPointer<vtkPolyData> Direct(int mode, vtkPolyData* input) {
  vtkSmartPointer<vtkAlgorithm> volume;
  if (mode == kSurfaceReconstruction) {
    auto surface = vtkSmartPointer<vtkSurfaceReconstructionFilter>::New();
    surface->SetInputData(input);
    surface->SetNeighborhoodSize(20);
    volume = surface;
  } else if (mode == kGaussianSplat) {
    auto splat = vtkSmartPointer<vtkGaussianSplatter>::New();
    splat->SetInputData(input);
    splat->SetSampleDimensions(50, 50, 50);
    splat->SetRadius(0.05);
    splat->ScalarWarpingOff();
    volume = splat;
  } else {
    vtkNew<vtkDelaunay3D> delaunay;
    delaunay->SetInputData(input);
    delaunay->SetAlpha(0);
    delaunay->SetTolerance(0.001);
    vtkNew<vtkGeometryFilter> geometry;
    geometry->SetInputConnection(delaunay->GetOutputPort());
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(geometry->GetOutputPort());
    vtkNew<vtkPolyDataConnectivityFilter> largest;
    largest->SetInputConnection(triangles->GetOutputPort());
    largest->SetExtractionModeToLargestRegion();
    return Clean(largest->GetOutputPort(), nullptr);
  }
  vtkNew<vtkContourFilter> contour;
  contour->SetInputConnection(volume->GetOutputPort());
  contour->SetValue(0, mode == kGaussianSplat ? 0.01 : 0.0);
  vtkNew<vtkReverseSense> reverse;
  reverse->SetInputConnection(contour->GetOutputPort());
  reverse->ReverseCellsOn();
  reverse->Update();
  return Clean(nullptr, ScaleToReferenceBounds(input->GetPoints(), reverse->GetOutput()));
}

double Parameter(int mode, int k) {
  if (mode == kSurfaceReconstruction) return k == 1 ? 20 : 0;
  if (mode == kGaussianSplat) return k == 3 ? 0.05 : k == 4 ? 0.01 : 0;
  return k == 2 ? 0.001 : 0;
}

void BM_Pipeline(benchmark::State& state) {
  const int mode = int(state.range(0));
  auto input = Sphere();
  vtkIdType points = 0;
  for (auto _ : state) {
    vtkNew<vtkPolyData> output;
    GenerateMeshFromPoints(mode, 50, 50, 50, input, output, Parameter(mode, 1), Parameter(mode, 2),
                           Parameter(mode, 3), Parameter(mode, 4));
    points = output->GetNumberOfPoints();
  }
  state.counters["points"] = double(points);
}

void BM_DirectLibrary(benchmark::State& state) {
  const int mode = int(state.range(0));
  auto input = Sphere();
  vtkIdType points = 0;
  for (auto _ : state) points = Direct(mode, input)->GetNumberOfPoints();
  state.counters["points"] = double(points);
}

BENCHMARK(BM_Pipeline)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DirectLibrary)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Repetitions of ours and of the direct pipelines interleaved at random by
// default: run one after the other, whichever goes first pays for the
// cold caches and the machine's other load, which skewed the ratio.
int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
