// Transforms, a gradient and the large torus on the shared 2,000,000-triangle
// wavy grid, on one core:
// - Rotate (three angles) and a mirror, each with its normals refresh, beside
//   vtkTransformPolyDataFilter plus vtkPolyDataNormals (cell and point
//   normals, no splitting or orientation passes: the cheapest settings that
//   give what ours gives);
// - the rainbow gradient along X (the goal: under 50 ms);
// - the torus of 2000 rings (8,000,000 triangles; the goal: within seconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "model/mesh_as_model.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "model/wavy_grid.h"
#include "processing/primitives.h"
#include "processing/transforms.h"
#include "processing/vertex_coloring.h"

namespace {

using Mesh = WavyGridMesh;

// Loads the grid once per benchmark. Nothing restores it between iterations, so each timed run
// works on the previous run's output.
void LoadGridAsModel() {
  const Mesh& g = WavyGrid();
  LoadMeshAsModel(g);
  RefreshBoundsCenterExtent();
}

// The five rotations pile up on the same model, and each one is timed whole. Reading the middle
// vertex's normal keeps the refresh from being optimised away.
void BM_Sorvane_RotateWithNormals(benchmark::State& state) {
  LoadGridAsModel();
  for (auto _ : state) {
    RotateModel(ModelPart::All, 10, 20, 30);
    benchmark::DoNotOptimize(MeshRecord.VertexNormals[kWavyGridVertices / 2]);
  }
  ResetSystem(true);
}

// As with the rotation, each run mirrors the previous run's result, so successive runs alternate
// between the grid and its mirror image.
void BM_Sorvane_MirrorWithNormals(benchmark::State& state) {
  LoadGridAsModel();
  for (auto _ : state) {
    MirrorXYCallback();
    benchmark::DoNotOptimize(MeshRecord.VertexNormals[kWavyGridVertices / 2]);
  }
  ResetSystem(true);
}

vtkSmartPointer<vtkPolyData> GridPolyData() {
  const Mesh& g = WavyGrid();
  vtkSmartPointer<vtkPolyData> pd;
  PolyDataFromMesh(nullptr, pd, g.positions.data(), g.triangles.data(),
                   int32_t(g.positions.size()), int32_t(g.triangles.size()));
  return pd;
}

// Only the poly data is built outside the loop. Both filters are created and wired inside it, so
// their setup counts in VTK's time.
void VtkTransformAndNormals(benchmark::State& state, vtkTransform* transform) {
  auto pd = GridPolyData();
  for (auto _ : state) {
    vtkNew<vtkTransformPolyDataFilter> move;
    move->SetTransform(transform);
    move->SetInputData(pd);
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(move->GetOutputPort());
    // Cell and point normals are on, while splitting, consistency and auto-orientation are off.
    // Splitting would add points and the other two would add passes.
    normals->ComputeCellNormalsOn();
    normals->ComputePointNormalsOn();
    normals->SplittingOff();
    normals->ConsistencyOff();
    normals->AutoOrientNormalsOff();
    normals->Update();
    benchmark::DoNotOptimize(normals->GetOutput()->GetNumberOfPoints());
  }
}

// These are the Sorvane angles 10, 20 and 30, negated. In vtkTransform's default pre-multiply mode
// the last call, RotateX, acts on the points first.
void BM_Vtk_RotateWithNormals(benchmark::State& state) {
  vtkNew<vtkTransform> t;
  t->RotateZ(-30);
  t->RotateY(-20);
  t->RotateX(-10);
  VtkTransformAndNormals(state, t);
}

void BM_Vtk_MirrorWithNormals(benchmark::State& state) {
  vtkNew<vtkTransform> t;
  // Negating z reflects every point through the XY plane.
  t->Scale(1, 1, -1);
  VtkTransformAndNormals(state, t);
}

// The positions never change here, so each of the five runs colours the same grid.
void BM_Sorvane_RainbowGradientX(benchmark::State& state) {
  LoadGridAsModel();
  for (auto _ : state) {
    RainbowGradientXCallback();
    benchmark::DoNotOptimize(MeshRecord.Colors[kWavyGridVertices / 2]);
  }
  ResetSystem(true);
}

// CreateTorus builds its own model, so no grid is loaded and each iteration replaces the previous
// torus.
void BM_Sorvane_Torus2000(benchmark::State& state) {
  for (auto _ : state) {
    CreateTorus(2000, 32, 10);
    benchmark::DoNotOptimize(MeshRecord.VertexCount);
  }
  ResetSystem(true);
}

}  // namespace

// Fixed iteration counts keep the runs short. The torus runs once.
BENCHMARK(BM_Sorvane_RotateWithNormals)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Vtk_RotateWithNormals)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sorvane_MirrorWithNormals)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Vtk_MirrorWithNormals)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sorvane_RainbowGradientX)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sorvane_Torus2000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  // Limits VTK's SMP backend to one thread before any filter runs, so VTK also runs on one core.
  vtkSMPTools::Initialize(1);
  benchmark::Initialize(&argc, argv);
  // Exits with status 1 when arguments are left that the benchmark library did not recognise.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
