// Adjacency tables and duplicate-vertex merging on a 2,000,000-triangle mesh,
// beside VTK doing the same on the same input:
// - both tables (vertex neighbours and incident triangles, triangle
//   neighbours) vs vtkPolyData's cell-links build alone, and vs the same
//   tables built through those links and VTK's point-cell and cell-neighbour
//   queries;
// - the merge of coincident vertices vs vtkCleanPolyData at tolerance 0, on
//   a triangle soup (every triangle with its own three vertices, as STL
//   gives it: 6,000,000 vertices merging into 1,002,001) and on the indexed
//   mesh (nothing to merge, everything renumbered).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "model/adjacency.h"
#include "model/duplicate_vertices.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "model/wavy_grid.h"

namespace {

using Mesh = WavyGridMesh;

// Built once: each grid triangle gets three fresh consecutive vertices b, b+1, b+2 copied from its
// corners, so triangle i refers to 3i..3i+2 and the 2,000,000 triangles give 6,000,000 positions,
// with every shared grid vertex repeated.
const Mesh& Soup() {
  static Mesh m = [] {
    const Mesh& g = WavyGrid();
    Mesh s;
    s.positions.reserve(3 * g.triangles.size());
    for (const Triangle& t : g.triangles) {
      const int32_t b = int32_t(s.positions.size());
      for (int k = 0; k < 3; ++k) s.positions.push_back(g.positions[size_t(t[k])]);
      s.triangles.push_back(Triangle(b, b + 1, b + 2));
    }
    return s;
  }();
  return m;
}

// A reload is skipped when the model already has positions and the grid's vertex count; only the
// count is compared. Otherwise the counts are set before AllocateMeshArrays and the grid is copied
// in.
void LoadGridAsModel() {
  const Mesh& g = WavyGrid();
  if (MeshRecord.VertexCount == int32_t(g.positions.size()) && MeshRecord.Positions) return;
  ResetSystem(true);
  MeshRecord.VertexCount = int32_t(g.positions.size());
  MeshRecord.TriangleCount = int32_t(g.triangles.size());
  AllocateMeshArrays();
  std::copy(g.positions.begin(), g.positions.end(), MeshRecord.Positions);
  std::copy(g.triangles.begin(), g.triangles.end(), MeshRecord.Triangles);
}

// The pointer starts null and is returned as PolyDataFromMesh leaves it.
vtkSmartPointer<vtkPolyData> AsPolyData(const Mesh& m) {
  vtkSmartPointer<vtkPolyData> pd;
  PolyDataFromMesh(nullptr, pd, m.positions.data(), m.triangles.data(),
                   int32_t(m.positions.size()), int32_t(m.triangles.size()));
  return pd;
}

// --- adjacency -------------------------------------------------------------

void BM_Sorvane_BothAdjacencyTables(benchmark::State& state) {
  // Both tables are built in every iteration; the vertex table is allocated for VertexCount just
  // before it is built, and the triangle table just before BuildTriangleNeighbors. DoNotOptimize
  // on the border count keeps the build from being dropped.
  LoadGridAsModel();
  for (auto _ : state) {
    AllocateVertexAdjacency(MeshRecord.VertexCount);
    BuildVertexAdjacency(MeshRecord.Positions, MeshRecord.Triangles, MeshRecord.VertexCount,
                         MeshRecord.TriangleCount, MeshRecord.VertexAdjacencyTable);
    AllocateTriangleAdjacency();
    int32_t borders = 0;
    BuildTriangleNeighbors(borders);
    benchmark::DoNotOptimize(borders);
  }
  FreeAdjacencyTables();
}

void BM_Vtk_BuildLinks(benchmark::State& state) {
  auto pd = AsPolyData(WavyGrid());
  for (auto _ : state) {
    pd->DeleteCells();  // also drops the links
    pd->BuildLinks();
    // Forces the link arrays to be treated as written, so their build is not optimised away.
    benchmark::ClobberMemory();
  }
}

// The same two tables through VTK, as a literal port builds them: links,
// then per vertex its cells and neighbours (lists copied into the records),
// per triangle edge its neighbouring cell and that cell's far vertex.
void BM_Vtk_TablesThroughLinks(benchmark::State& state) {
  auto pd = AsPolyData(WavyGrid());
  const Mesh& g = WavyGrid();
  const int32_t nv = int32_t(g.positions.size()), nt = int32_t(g.triangles.size());
  vtkNew<vtkIdList> cells, neighbors, ends, found;
  // The list holds the two end vertices of one edge; its size is set once and only the ids change.
  ends->SetNumberOfIds(2);
  for (auto _ : state) {
    pd->DeleteCells();
    pd->BuildLinks();
    // calloc starts every record with zero counts and null lists.
    auto* vtable = static_cast<VertexAdjacency*>(std::calloc(size_t(nv), sizeof(VertexAdjacency)));
    for (vtkIdType v = 0; v < nv; ++v) {
      cells->Reset();
      neighbors->Reset();
      GetVertexNeighbors(v, pd, neighbors, cells);
      VertexAdjacency& r = vtable[v];
      r.NeighborCount = int32_t(neighbors->GetNumberOfIds());
      r.Neighbors = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(r.NeighborCount)));
      for (int32_t i = 0; i < r.NeighborCount; ++i) r.Neighbors[i] = int32_t(neighbors->GetId(i));
      r.IncidentTriangleCount = int32_t(cells->GetNumberOfIds());
      r.IncidentTriangles =
          static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(r.IncidentTriangleCount)));
      for (int32_t i = 0; i < r.IncidentTriangleCount; ++i)
        r.IncidentTriangles[i] = int32_t(cells->GetId(i));
    }
    auto* ttable = static_cast<TriangleNeighbors*>(std::calloc(size_t(nt), sizeof(TriangleNeighbors)));
    for (vtkIdType t = 0; t < nt; ++t)
      for (int k = 0; k < 3; ++k) {
        ends->SetId(0, g.triangles[size_t(t)][k]);
        ends->SetId(1, g.triangles[size_t(t)][(k + 1) % 3]);
        pd->GetCellNeighbors(t, ends, found);
        // An empty result marks a border edge as -1, and Opposite keeps calloc's zero. For grid
        // triangle 0, (0, 1, 1002), the edge 0 to 1 lies on row y = 0, so no cell shares it and
        // Neighbor[0] = -1.
        const int32_t n = found->GetNumberOfIds() > 0 ? int32_t(found->GetId(0)) : -1;
        ttable[t].Neighbor[k] = n;
        if (n >= 0) ttable[t].Opposite[k] = OppositeVertexAcrossEdge(int32_t(t), g.triangles.data(), n);
      }
    benchmark::DoNotOptimize(ttable[nt / 2].Neighbor[1]);
    // Both tables are freed inside the loop, so their allocation and release are timed and memory
    // does not grow from one iteration to the next.
    for (int32_t v = 0; v < nv; ++v) {
      std::free(vtable[v].Neighbors);
      std::free(vtable[v].IncidentTriangles);
    }
    std::free(vtable);
    std::free(ttable);
  }
}

// --- duplicate merge ---------------------------------------------------------

void OurMerge(benchmark::State& state, const Mesh& m) {
  // The output buffers are allocated outside the loop, so the timing covers only the merge.
  std::vector<Vec3f> positions(m.positions.size());
  std::vector<Triangle> triangles(m.triangles.size());
  for (auto _ : state) {
    int32_t nv = 0, nt = 0;
    const int ok = MergeDuplicatePoints(m.positions.data(), int32_t(m.positions.size()), nullptr,
                                        m.triangles.data(), int32_t(m.triangles.size()),
                                        positions.data(), nullptr, triangles.data(), nv, nt);
    benchmark::DoNotOptimize(ok);
    // Both meshes end with 1,002,001 vertices (1001 × 1001): the soup by merging, the indexed grid
    // by renumbering alone.
    state.counters["vertices_out"] = nv;
  }
}

// Tolerance 0 merges only points with exactly equal coordinates. Modified() makes each Update
// re-execute the filter, since its input does not change between iterations.
void VtkClean(benchmark::State& state, const Mesh& m) {
  auto pd = AsPolyData(m);
  vtkNew<vtkCleanPolyData> clean;
  clean->SetInputData(pd);
  clean->SetTolerance(0.0);
  clean->ConvertLinesToPointsOn();
  clean->ConvertPolysToLinesOn();
  clean->ConvertStripsToPolysOn();
  for (auto _ : state) {
    clean->Modified();
    clean->Update();
    state.counters["vertices_out"] = double(clean->GetOutput()->GetNumberOfPoints());
  }
}

// The literal road through the library: to poly data, clean, and back.
void VtkCleanRoundTrip(benchmark::State& state, const Mesh& m) {
  // Every iteration builds the poly data, a new filter and the converted mesh, so both conversions
  // are timed along with the clean.
  std::vector<Vec3f> positions(m.positions.size());
  std::vector<Triangle> triangles(m.triangles.size());
  for (auto _ : state) {
    auto pd = AsPolyData(m);
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(pd);
    clean->SetTolerance(0.0);
    clean->ConvertLinesToPointsOn();
    clean->ConvertPolysToLinesOn();
    clean->ConvertStripsToPolysOn();
    clean->Update();
    benchmark::DoNotOptimize(
        MeshFromPolyData(clean->GetOutput(), nullptr, positions.data(), triangles.data()));
  }
}

void BM_Sorvane_MergeSoup(benchmark::State& s) { OurMerge(s, Soup()); }
void BM_Vtk_CleanSoup(benchmark::State& s) { VtkClean(s, Soup()); }
void BM_Vtk_CleanSoupRoundTrip(benchmark::State& s) { VtkCleanRoundTrip(s, Soup()); }
void BM_Sorvane_MergeIndexed(benchmark::State& s) { OurMerge(s, WavyGrid()); }
void BM_Vtk_CleanIndexed(benchmark::State& s) { VtkClean(s, WavyGrid()); }

}  // namespace

BENCHMARK(BM_Sorvane_BothAdjacencyTables)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Vtk_BuildLinks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The VTK table build and the clean runs use fixed iteration counts, while the other benchmarks
// run for at least two seconds.
BENCHMARK(BM_Vtk_TablesThroughLinks)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sorvane_MergeSoup)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Vtk_CleanSoup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Vtk_CleanSoupRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sorvane_MergeIndexed)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Vtk_CleanIndexed)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
