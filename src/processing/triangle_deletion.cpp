/*
 * Deletes listed triangles by two routes. Through a VTK poly data, cells are unlinked, marked and
 * compacted, and an optional vtkCleanPolyData pass merges and drops points. Directly on
 * MeshRecord, a flag array compacts the triangle array and a duplicate-merge plan renumbers the
 * vertices. The MeshRecord path ends in RefreshAfterModelDeletion, which recomputes derived data
 * and voids the adjacency tables.
 */
#include "processing/triangle_deletion.h"

#include <cstdio>
#include <exception>
#include <new>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "model/adjacency.h"
#include "model/duplicate_vertices.h"
#include "model/large_array.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"

namespace {

// Links, then each listed cell unlinked and marked, then the marked cells
// removed.
void DeleteListedCells(vtkPolyData* poly_data, const int32_t* list, int32_t count) {
  // The cell links must exist before RemoveCellReference can detach a cell from its points.
  poly_data->BuildLinks();
  const vtkIdType cells = poly_data->GetNumberOfCells();
  for (int32_t i = 0; i < count; ++i) {
    const vtkIdType id = list[i];
    // A cell already deleted by an earlier repeat of its index reads as type 0 and is skipped, so
    // duplicates in the list do no harm.
    if (id < 0 || id >= cells || poly_data->GetCellType(id) == 0) continue;
    poly_data->RemoveCellReference(id);
    poly_data->DeleteCell(id);
  }
  poly_data->RemoveDeletedCells();
}

vtkSmartPointer<vtkCleanPolyData> CleanPass(vtkPolyData* input) {
  auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
  clean->SetInputData(input);
  // Tolerance 0 merges only exactly coincident points; the conversion switches turn cells that
  // degenerate after merging into lower-dimensional ones.
  clean->SetTolerance(0.0);
  clean->ConvertLinesToPointsOn();
  clean->ConvertPolysToLinesOn();
  clean->ConvertStripsToPolysOn();
  clean->Update();
  return clean;
}

}  // namespace

int DeleteTrianglesWithVtk(const int32_t* list, int32_t count, int clean, Vec3f* positions,
                           Triangle* triangles, ColorRGBA* colors, int32_t vertex_count,
                           int32_t triangle_count, int32_t* new_vertex_count,
                           int32_t* new_triangle_count) {
  if (!list || count < 1) return 0;
  vtkSmartPointer<vtkPolyData> poly_data;
  if (!PolyDataFromMesh(colors, poly_data, positions, triangles, vertex_count, triangle_count))
    return 0;
  DeleteListedCells(poly_data, list, count);
  vtkSmartPointer<vtkPolyData> result = poly_data;
  if (clean) result = CleanPass(poly_data)->GetOutput();
  *new_vertex_count = int32_t(result->GetNumberOfPoints());
  *new_triangle_count = int32_t(result->GetNumberOfPolys());
  if (colors)
    for (int32_t v = 0; v < *new_vertex_count; ++v) colors[v].a = 1.0f;
  MeshFromPolyData(result, colors, positions, triangles);
  return 1;
}

int DeleteCellsFromPolyData(vtkPolyData* poly_data, const int32_t* list, int32_t count) {
  if (!poly_data || !list || count < 1) return 0;
  DeleteListedCells(poly_data, list, count);
  vtkSmartPointer<vtkCleanPolyData> clean = CleanPass(poly_data);
  // The clean filter stays held by its smart pointer, so its output remains alive while Reset
  // empties the input and ShallowCopy takes over the output's arrays.
  poly_data->Reset();
  poly_data->ShallowCopy(clean->GetOutput());
  return 1;
}

int DeleteModelTriangles(const int32_t* list, int32_t count) {
  MeshRecordState& m = MeshRecord;
  if (!list || count < 1 || !m.Positions || !m.Triangles || m.TriangleCount < 1) return 0;
  const int32_t nv = m.VertexCount, nt = m.TriangleCount;
  LargeVector<unsigned char> gone;
  try {
    // One flag per triangle collapses repeated indices: listing triangle 2 twice still deletes it
    // once.
    gone.assign(size_t(nt), 0);
  } catch (const std::bad_alloc&) {
    ShowOutOfMemoryBox(6);
    return 0;
  }
  for (int32_t i = 0; i < count; ++i)
    if (list[i] >= 0 && list[i] < nt) gone[size_t(list[i])] = 1;
  // The kept triangles move to the front in their order; the base part loses
  // its deleted triangles.
  int32_t kept = 0, base_kept = 0;
  for (int32_t t = 0; t < nt; ++t) {
    if (gone[size_t(t)]) continue;
    // Example: with 5 triangles, a base of 3 and the list {1, 4}, triangles 0, 2 and 3 remain, so
    // the count becomes 3 and the base becomes 2.
    if (t < m.BaseTriangleCount) ++base_kept;
    m.Triangles[kept++] = m.Triangles[t];
  }
  if (kept == nt) return 0;  // nothing listed was a triangle
  m.TriangleCount = kept;
  // A model without a base part keeps its base count at zero.
  if (m.BaseTriangleCount > 0) m.BaseTriangleCount = base_kept;
  if (kept == 0) {
    // The clean pass keeps no point that no cell uses.
    m.VertexCount = 0;
    m.BaseVertexCount = 0;
  } else {
    try {
      VertexMergePlan plan;
      // The plan is built over the original vertex count against only the compacted triangles, so
      // vertices no longer used can go along with the merged ones.
      PlanDuplicateMerge(m.Positions, nv, m.Triangles, kept, plan);
      LargeVector<unsigned char> scratch;
      ApplyVertexPlanToModel(plan, nv, kept, scratch);
    } catch (const std::bad_alloc&) {
      // The triangles are gone; the points stay as a deletion without the
      // clean pass leaves them.
      ShowOutOfMemoryBox(6);
    }
  }
  RefreshAfterModelDeletion();
  return 1;
}

void RefreshAfterModelDeletion() {
  MeshRecordState& m = MeshRecord;
  RefreshBoundsCenterExtent();
  ComputeFaceNormals(m.FaceNormals, m.TriangleCount, m.Positions, m.Triangles);
  UpdateVertexNormals();
  unsigned buffers = kBufferMesh;
  if (m.OffsetSurface) buffers |= kBufferOffsetSurface;
  if (m.Colors) buffers |= kBufferColors;
  if (m.TexCoords) buffers |= kBufferTexCoords;
  if (m.GeneratedTexCoords) buffers |= kBufferGeneratedTexCoords;
  HookUploadBuffers(buffers);
  // Tables built on the old numbering are void.
  ClearVertexAdjacencyLists();
  FreeTriangleAdjacency();
  m.VertexAdjacencyStale = 1;
  m.TriangleAdjacencyStale = 1;
}
