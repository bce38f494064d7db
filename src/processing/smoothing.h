#pragma once
// What the smoothing passes share: the mesh they read and move, their
// per-vertex scratch, and the Apply that runs a pass a number of times on the
// current model.
//
// Every pass is a simultaneous (Jacobi) update: all sums are taken from the
// positions before the pass and all new positions are written at its end.
#include <cstdint>
#include <functional>

#include "model/adjacency_types.h"
#include "model/types.h"

// Positions with the neighbourhood tables built for them. A pass moves
// `positions` in place; the tables are read only.
struct SmoothingMesh {
  Vec3f* positions = nullptr;
  int32_t vertex_count = 0;
  const Triangle* triangles = nullptr;
  int32_t triangle_count = 0;
  // vertex_count records (neighbour lists and border flags), or null.
  const VertexAdjacency* vertex_adjacency = nullptr;
  // triangle_count records (-1 across a border edge), or null.
  const TriangleNeighbors* triangle_neighbors = nullptr;
};

// The current model and its tables (as they are: stale or absent tables are
// the caller's business).
SmoothingMesh CurrentModelSmoothingMesh();

// Per-vertex scratch of the passes: a vector and a weight per vertex, the
// only memory a pass uses beyond the mesh and its tables. Allocated once for
// all passes of an Apply, through the model allocator.
class SmoothingScratch {
 public:
  explicit SmoothingScratch(int32_t vertex_count);
  ~SmoothingScratch();
  SmoothingScratch(const SmoothingScratch&) = delete;
  SmoothingScratch& operator=(const SmoothingScratch&) = delete;

  // False when either array could not be had.
  bool ok() const { return vectors && weights; }

  Vec3f* vectors = nullptr;
  float* weights = nullptr;
};

// Calls fn(a, b) for every border edge (corner k to corner k + 1 of a
// triangle whose neighbour across it is -1), triangle by triangle; nothing
// without the triangle table.
template <class Fn>
void ForEachBorderEdge(const SmoothingMesh& mesh, Fn&& fn) {
  if (!mesh.triangles || !mesh.triangle_neighbors) return;
  for (int32_t t = 0; t < mesh.triangle_count; ++t)
    for (int k = 0; k < 3; ++k)
      if (mesh.triangle_neighbors[t].Neighbor[k] < 0)
        fn(mesh.triangles[t][k], mesh.triangles[t][(k + 1) % 3]);
}

using SmoothingPass = std::function<void(const SmoothingMesh& mesh, SmoothingScratch& scratch)>;

// The smoothing tools' Apply on the current model (RunInPlaceToolApply with
// BusyFlags.Smoothing): after the table rebuild, the scratch (a failed
// allocation shows "Memory Allocation Error - #1" and leaves the model
// unchanged), then `pass` `iterations` times (none below 1) between
// ProgressBegin and ProgressEnd, then the refresh.
void ApplySmoothing(int iterations, const SmoothingPass& pass);
