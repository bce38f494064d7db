#pragma once
// Merging of exactly coincident vertices. The result is the geometry
// library's cleaning filter at tolerance 0 (vtkCleanPolyData with point
// merging, degenerate polygons turned into lines) computed directly on the
// arrays with a hash of the positions:
// - a mesh (triangles given): new vertex numbers in the order in which the
//   triangles, corner by corner, first meet a position; vertices no triangle
//   uses disappear (the corners of a triangle that collapses still count); a
//   triangle that loses a corner to the merge is dropped; the others keep
//   their corner order;
// - a point cloud: the first vertex at each position, in input order.
// A merged vertex carries the colour (alpha included) of the first vertex met
// at its position.
#include <cstdint>
#include <vector>

#include "model/large_array.h"
#include "model/types.h"

// How the vertices of a merge are renumbered.
struct VertexMergePlan {
  LargeVector<int32_t> new_index;  // per old vertex: its new number, or -1
  LargeVector<int32_t> source;     // per new vertex: the old vertex it copies
  int32_t vertex_count = 0;        // new vertices
  int32_t triangle_count = 0;      // triangles kept (0 for a point cloud)
  bool identity = false;           // nothing moves and no triangle is dropped
};

// Plans the merge (the plan is emptied first, its storage kept); false when
// fewer than two vertices would remain, or (mesh) no triangle would. Triangles with a corner
// outside 0..vertex_count - 1 are left out. Throws std::bad_alloc when its scratch arrays cannot be
// had.
bool PlanDuplicateMerge(const Vec3f* positions, int32_t vertex_count, const Triangle* triangles,
                        int32_t triangle_count, VertexMergePlan& plan);

// Writes the kept triangles of a plan, renumbered, from the front of
// `destination` (may be `source`, the merge only shrinks). Returns their number.
int32_t ApplyMergeToTriangles(const VertexMergePlan& plan, const Triangle* source,
                              int32_t triangle_count, Triangle* destination);

// Merges exactly coincident points. Returns 1 with the merged positions,
// colours (when given) and triangles written to the outputs (which may be the
// inputs) and the new counts; 0 with nothing written when fewer than two
// points (or, for a mesh, no triangle) would remain. For a point cloud the
// out triangle count is not touched. When `vertex_map` is given it receives
// the new number of every old vertex (-1 when it disappears), so that callers
// can move arrays of their own.
int MergeDuplicatePoints(const Vec3f* positions, int32_t vertex_count, const ColorRGBA* colors,
                         const Triangle* triangles, int32_t triangle_count,
                         Vec3f* positions_out, ColorRGBA* colors_out, Triangle* triangles_out,
                         int32_t& vertex_count_out, int32_t& triangle_count_out,
                         std::vector<int32_t>* vertex_map = nullptr);

// Moves every per-vertex array of the model to a new numbering: new vertex i
// takes what old vertex source[i] held (positions, colours with their alpha,
// texture coordinates, generated coordinates, offset surface, normals and
// normal lines), and VertexCount becomes source.size(). `scratch` grows as
// needed (std::bad_alloc when it cannot). Triangles are the caller's.
void GatherModelVertexArrays(const LargeVector<int32_t>& source,
                             LargeVector<unsigned char>& scratch);

// Applies a plan made on the model's current arrays (nv vertices, nt
// triangles) in place: the per-vertex arrays gathered, the triangles (and
// their face normals) renumbered and compacted, the counts and base counts
// set, the adjacency tables released. Normals, bounds and buffers are the
// caller's.
void ApplyVertexPlanToModel(const VertexMergePlan& plan, int32_t nv, int32_t nt,
                            LargeVector<unsigned char>& scratch);

// The model's own merge, in place (menu Remove Duplicate Points/Vertices, the
// internal backup, the vertex-adjacency rebuild). Every per-vertex array moves
// with its vertex (positions, colours with their alpha, texture coordinates,
// generated coordinates, offset surface, normals and normal lines) and the
// base counts follow the first part; normals are recomputed and the buffers
// re-uploaded. Tables built on the old numbering are released (the vertex
// table keeps its size for the rebuild that follows). RemovedVertexCount ends
// as the number of vertices removed (0 when nothing was merged). A caller
// that recomputes the normals itself right after (before anything reads
// them) passes false and saves the pass.
void RemoveDuplicateVertices(bool recompute_normals = true);
