#pragma once
// Repairs of the triangle winding: every triangle counter-clockwise as seen
// from +Z, neighbouring triangles made to run their shared edge in opposite
// directions (a flood over the triangle neighbour table), and triangles
// flipped where the vertex normals point away from their face normal.
//
// The flood visits triangles in the order of a depth-first recursion (one
// step per flipped triangle along a chain). It runs on an explicit stack, so
// a long chain cannot overflow the thread's stack; a fixed step budget stands
// in for the stack reserve the recursion was given, so the flood still stops
// where that recursion would have stopped.
#include <cstdint>

#include "model/adjacency_types.h"
#include "model/types.h"

// 1 while propagation may continue; the step budget clears it.
extern int WindingPropagationActive;

// The byte budget of the recursion: a 16 MiB stack reserve less 2,000,000
// bytes of head room.
inline constexpr int64_t kWindingStackGuardBytes = 14777216;
// Bytes one propagation step is counted as taking (a frame of the recursive
// step: return address, saved registers and its five arguments).
inline constexpr int64_t kWindingStepFrameBytes = 64;
// Nesting depth at which the budget trips (230,894 steps).
inline constexpr int64_t kWindingStepBudget = kWindingStackGuardBytes / kWindingStepFrameBytes;

inline constexpr const char* kWindingTooDeepText =
    "Something went wrong at #E0, this error may occure if mesh winiding is too complicated or "
    "mesh has overlapped unresolveable triangle windings.\nDo try with other 2D and 3D "
    "algorithms.";

// Triangles whose XY projection turns clockwise become (i2, i1, i0); those of
// zero projected area stay. Nothing when an array is null or count < 1.
// Returns the number of flips.
int64_t OrientTrianglesTowardViewer(const Vec3f* positions, Triangle* triangles,
                                 int32_t triangle_count);

// `iterations` times: every triangle whose face normal (as it stood at the
// start of the iteration) has a negative dot product with the vertex normal
// of its corner 0, else 1, else 2 becomes (i2, i1, i0); then both normal
// arrays are recomputed. Nothing when the positions or triangles are null,
// triangle_count < 1 or iterations < 1; also nothing when either normal
// array is absent (there is nothing to compare). Returns the number of flips.
int64_t FlipTrianglesAgainstVertexNormals(int iterations, const Vec3f* positions,
                                          Vec3f* face_normals, Vec3f* vertex_normals,
                                          Triangle* triangles, int32_t vertex_count,
                                          int32_t triangle_count);

// The shared-edge test and flip: the first directed edge of b (b0->b1,
// b1->b2, b2->b0) that equals a directed edge of a has its two vertices
// swapped. Returns whether b was flipped.
bool FlipSharedEdge(const Triangle& a, Triangle& b);

// One propagation step from triangle `from` to its neighbour `to`, and the
// steps it leads to, in the recursion's order. The second form skips and
// marks triangles in `visited` and shows the "#E0" box when the budget trips.
void PropagateWindingRecursive(int32_t from, int32_t to, Triangle* triangles,
                               const TriangleNeighbors* neighbors);
void PropagateWindingVisited(int32_t from, int32_t to, Triangle* triangles,
                             const TriangleNeighbors* neighbors, int32_t* visited);

// The edge-winding fix on the model; needs a current neighbour table. A
// first flood without a visited array; when the budget trips, three floods
// with one. Returns the number of flips.
int64_t FixTriangleEdgesWinding();

// The dialog's three buttons on the current model. Each leaves the triangle
// neighbour table marked stale when it flipped anything (a flip reorders a
// triangle's edges, so the table's per-edge entries no longer line up).
void FixWindingToViewPointCallback();
void FixEdgesWinding3DCallback();
void FixWindingByNormalsCallback();
