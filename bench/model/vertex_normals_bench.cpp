// Vertex normals of a 2,000,000-triangle mesh: the model's refresh (face
// normals plus the average, in two passes and in one, the one pass also on
// its four-wide path alone, and the angle-weighted sum) beside VTK's
// vtkPolyDataNormals with splitting and consistency off, on the same mesh.
#include <benchmark/benchmark.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/wavy_grid.h"

namespace {

// The wavy grid as the current model.
void LoadWavyGrid() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  ResetSystem(true);
  MeshRecord.VertexCount = kWavyGridVertices;
  MeshRecord.TriangleCount = kWavyGridTriangles;
  AllocateMeshArrays();
  FillWavyGrid(MeshRecord.Positions, MeshRecord.Triangles);
}

vtkSmartPointer<vtkPolyData> ModelAsPolyData() {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(MeshRecord.VertexCount);
  for (int i = 0; i < MeshRecord.VertexCount; ++i) {
    const Vec3f& p = MeshRecord.Positions[i];
    points->SetPoint(i, p.x, p.y, p.z);
  }
  auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
  auto conn = vtkSmartPointer<vtkIdTypeArray>::New();
  offsets->SetNumberOfValues(MeshRecord.TriangleCount + 1);
  conn->SetNumberOfValues(3 * vtkIdType(MeshRecord.TriangleCount));
  for (vtkIdType t = 0; t < MeshRecord.TriangleCount; ++t) {
    offsets->SetValue(t, 3 * t);
    for (int k = 0; k < 3; ++k) conn->SetValue(3 * t + k, MeshRecord.Triangles[t][k]);
  }
  offsets->SetValue(MeshRecord.TriangleCount, 3 * vtkIdType(MeshRecord.TriangleCount));
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  polys->SetData(offsets, conn);
  auto pd = vtkSmartPointer<vtkPolyData>::New();
  pd->SetPoints(points);
  pd->SetPolys(polys);
  return pd;
}

void BM_Model_FaceAndVertexNormals_Average(benchmark::State& state) {
  LoadWavyGrid();
  for (auto _ : state) {
    ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                       MeshRecord.Triangles);
    UpdateVertexNormals();
    benchmark::DoNotOptimize(MeshRecord.VertexNormals[12345]);
  }
  state.SetItemsProcessed(state.iterations() * MeshRecord.TriangleCount);
}

// The same normals in one pass (what the commands that replace or reduce a
// large model run).
void BM_Model_FaceAndVertexNormals_OnePass(benchmark::State& state) {
  LoadWavyGrid();
  for (auto _ : state) {
    ComputeFaceAndVertexNormals();
    benchmark::DoNotOptimize(MeshRecord.VertexNormals[12345]);
  }
  state.SetItemsProcessed(state.iterations() * MeshRecord.TriangleCount);
}

// The same with the four-wide (SSE2) path only, on a processor that has a
// wider one: the two paths side by side in one run.
void BM_Model_FaceAndVertexNormals_OnePassFourWide(benchmark::State& state) {
  LoadWavyGrid();
  AllowWideNormalPaths(false);
  for (auto _ : state) {
    ComputeFaceAndVertexNormals();
    benchmark::DoNotOptimize(MeshRecord.VertexNormals[12345]);
  }
  AllowWideNormalPaths(true);
  state.SetItemsProcessed(state.iterations() * MeshRecord.TriangleCount);
}

void BM_Model_FaceAndVertexNormals_AngleWeighted(benchmark::State& state) {
  LoadWavyGrid();
  for (auto _ : state) {
    ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                       MeshRecord.Triangles);
    ComputeVertexNormalsAngleWeighted();
    benchmark::DoNotOptimize(MeshRecord.VertexNormals[12345]);
  }
  state.SetItemsProcessed(state.iterations() * MeshRecord.TriangleCount);
}

void BM_Vtk_PolyDataNormals(benchmark::State& state) {
  LoadWavyGrid();
  auto pd = ModelAsPolyData();
  for (auto _ : state) {
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(pd);
    normals->SplittingOff();
    normals->ConsistencyOff();
    normals->AutoOrientNormalsOff();
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->Update();
    benchmark::DoNotOptimize(normals->GetOutput()->GetPointData()->GetNormals());
  }
  state.SetItemsProcessed(state.iterations() * MeshRecord.TriangleCount);
}

}  // namespace

BENCHMARK(BM_Model_FaceAndVertexNormals_Average)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Model_FaceAndVertexNormals_OnePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Model_FaceAndVertexNormals_OnePassFourWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Model_FaceAndVertexNormals_AngleWeighted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vtk_PolyDataNormals)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
