/*
 * Wraps the current model's arrays and adjacency tables as a SmoothingMesh, allocates the
 * per-vertex scratch, and runs a pass the requested number of times inside RunInPlaceToolApply.
 */
#include "processing/smoothing.h"

#include <algorithm>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "processing/tool_apply.h"

SmoothingMesh CurrentModelSmoothingMesh() {
  SmoothingMesh m;
  m.positions = MeshRecord.Positions;
  // Counts are 0 when the matching array is null, so the passes loop over nothing.
  m.vertex_count = MeshRecord.Positions ? MeshRecord.VertexCount : 0;
  m.triangles = MeshRecord.Triangles;
  m.triangle_count = MeshRecord.Triangles ? MeshRecord.TriangleCount : 0;
  // A table shorter than the model (never after a rebuild) is not handed on.
  if (MeshRecord.VertexAdjacencyTableSize >= m.vertex_count)
    m.vertex_adjacency = MeshRecord.VertexAdjacencyTable;
  // The triangle table is handed on without a length check, unlike the vertex table.
  m.triangle_neighbors = MeshRecord.TriangleNeighborTable;
  return m;
}

SmoothingScratch::SmoothingScratch(int32_t vertex_count) {
  // A negative count is treated as 0. Weights are allocated only when vectors succeeded, so a
  // failure leaves weights null.
  const int64_t n = std::max<int64_t>(vertex_count, 0);
  vectors = ModelAllocateUninitialized<Vec3f>(n);
  if (vectors) weights = ModelAllocateUninitialized<float>(n);
}

SmoothingScratch::~SmoothingScratch() {
  ModelFree(vectors);
  ModelFree(weights);
}

void ApplySmoothing(int iterations, const SmoothingPass& pass) {
  RunInPlaceToolApply(&BusyFlagSet::Smoothing, [&] {
    // Scratch for the counts after the table rebuild (its merge may lower them).
    SmoothingScratch scratch(iterations >= 1 ? MeshRecord.VertexCount : 0);
    // Returns false before any pass runs, so the positions are untouched.
    if (!CheckAllocationOrWarn1(scratch.vectors) || !CheckAllocationOrWarn1(scratch.weights))
      return false;
    const SmoothingMesh mesh = CurrentModelSmoothingMesh();
    ProgressBegin();
    // Every iteration shares the same mesh view and the same scratch.
    for (int i = 0; i < iterations; ++i) pass(mesh, scratch);
    ProgressEnd();
    return true;
  });
}
