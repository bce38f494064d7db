// Data reduction on the shared 2,000,000-triangle wavy grid, on one core,
// beside the geometry library's routes:
// - a rule deleting every tenth triangle: our deletion on the model's arrays
//   (with the clean pass's result and the refresh) vs DeleteTrianglesWithVtk
//   (links, DeleteCell, RemoveDeletedCells, vtkCleanPolyData);
// - the cutting-plane Apply vs vtkExtractPolyDataGeometry with the two planes
//   and the depth plane;
// - deleting 100,000 picked points from the mesh (goal: under a second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <vtkDoubleArray.h>
#include <vtkExtractPolyDataGeometry.h>
#include <vtkPlanes.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include "model/mesh_as_model.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "model/wavy_grid.h"
#include "processing/cutting_planes.h"
#include "processing/rectangle_picking.h"
#include "processing/state.h"
#include "processing/triangle_deletion.h"

namespace {

using Mesh = WavyGridMesh;

void LoadGridAsModel() {
  const Mesh& g = WavyGrid();
  LoadMeshAsModel(g);
  RefreshBoundsCenterExtent();
}

const std::vector<int32_t>& EveryTenthTriangle() {
  static const std::vector<int32_t> list = [] {
    std::vector<int32_t> l;
    for (int32_t t = 0; t < kWavyGridTriangles; t += 10) l.push_back(t);
    return l;
  }();
  return list;
}

void BM_Sorvane_RuleDeletion(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    LoadGridAsModel();
    state.ResumeTiming();
    DeleteModelTriangles(EveryTenthTriangle().data(), int32_t(EveryTenthTriangle().size()));
    benchmark::DoNotOptimize(MeshRecord.TriangleCount);
  }
  ResetSystem(true);
}

void BM_Vtk_RuleDeletion(benchmark::State& state) {
  const Mesh& g = WavyGrid();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Vec3f> p(g.positions);
    std::vector<Triangle> t(g.triangles);
    state.ResumeTiming();
    int32_t nv = 0, nt = 0;
    DeleteTrianglesWithVtk(EveryTenthTriangle().data(), int32_t(EveryTenthTriangle().size()), 1,
                           p.data(), t.data(), nullptr, int32_t(p.size()), int32_t(t.size()), &nv,
                           &nt);
    benchmark::DoNotOptimize(nt);
  }
}

// A wedge of about a third of the grid: from the ray through (1000, 201.37)
// (off the grid's lattice, so no vertex lies on a plane) to
// the ray turned by 0.6 radians, above z = -5.
const Vec3f kPick{1000.0f, 201.37f, 0.0f};
constexpr float kAngle = 0.6f, kDepth = -5.0f;

void BM_Sorvane_Cut(benchmark::State& state) {
  CutPointPicked = 1;
  CutPlaneAngle = kAngle;
  for (auto _ : state) {
    state.PauseTiming();
    LoadGridAsModel();
    state.ResumeTiming();
    CuttingPlanesApply(kPick, kDepth);
    benchmark::DoNotOptimize(MeshRecord.TriangleCount);
  }
  state.counters["kept_triangles"] = MeshRecord.TriangleCount;
  ResetSystem(true);
}

void BM_Vtk_ExtractPolyDataGeometry(benchmark::State& state) {
  const Mesh& g = WavyGrid();
  vtkSmartPointer<vtkPolyData> input;
  PolyDataFromMesh(nullptr, input, g.positions.data(), g.triangles.data(),
                   int32_t(g.positions.size()), int32_t(g.triangles.size()));
  Vec3f n[2];
  ComputeCutPlaneNormals(kPick, kDepth, 20.0f, kAngle, n);
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto normals = vtkSmartPointer<vtkDoubleArray>::New();
  normals->SetNumberOfComponents(3);
  points->InsertNextPoint(0, 0, 0);
  normals->InsertNextTuple3(n[0].x, n[0].y, n[0].z);
  points->InsertNextPoint(0, 0, 0);
  normals->InsertNextTuple3(-n[1].x, -n[1].y, -n[1].z);
  points->InsertNextPoint(0, 0, kDepth);
  normals->InsertNextTuple3(0, 0, -1);
  auto planes = vtkSmartPointer<vtkPlanes>::New();
  planes->SetPoints(points);
  planes->SetNormals(normals);
  vtkIdType kept = 0;
  for (auto _ : state) {
    auto extract = vtkSmartPointer<vtkExtractPolyDataGeometry>::New();
    extract->SetInputData(input);
    extract->SetImplicitFunction(planes);
    extract->ExtractInsideOn();
    extract->ExtractBoundaryCellsOff();
    extract->Update();
    kept = extract->GetOutput()->GetNumberOfPolys();
  }
  state.counters["kept_triangles"] = double(kept);
}

void BM_Sorvane_DeletePickedPoints(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    LoadGridAsModel();
    PickedVertexPositions.clear();
    for (int32_t v = 0; v < kWavyGridVertices && PickedVertexPositions.size() < 100000; v += 10)
      PickedVertexPositions.push_back(MeshRecord.Positions[v]);
    PickedVertexCount = int32_t(PickedVertexPositions.size());
    state.ResumeTiming();
    DeletePickedVertices();
    benchmark::DoNotOptimize(MeshRecord.VertexCount);
  }
  state.counters["vertices_left"] = MeshRecord.VertexCount;
  ResetSystem(true);
}

}  // namespace

BENCHMARK(BM_Sorvane_RuleDeletion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Vtk_RuleDeletion)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sorvane_Cut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Vtk_ExtractPolyDataGeometry)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sorvane_DeletePickedPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  vtkSMPTools::Initialize(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
