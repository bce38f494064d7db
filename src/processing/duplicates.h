#pragma once
// Duplicate points, triangles, integers and edge pairs, edge lists and edge
// lookup, and the menu commands built on them (Remove Duplicate
// Points/Vertices, Remove Duplicate Triangles, Recompute Border Edges).
//
// The compaction routines keep element 0, then every later element that
// matches none kept so far, in order (the first occurrence wins). They run in
// near-linear time through hashing, with exactly that result.
#include <array>
#include <cstdint>

#include "model/types.h"

// Points match when they differ by less than 0.00001 on each of x, y and z.
// Raises RemovingDuplicates.
int32_t UniquePoints(int32_t count, Vec3f* points);
// Triangles match when their indices are equal position by position; the
// count is MeshRecord.TriangleCount. Raises RemovingDuplicates.
int32_t UniqueTriangles(Triangle* triangles);
int32_t UniqueInts(int32_t* values, int32_t count);
// Pairs match when first equals first and second equals second.
int32_t UniqueEdgePairs(int32_t pair_count, int32_t* pairs);

// (min, max) of corners (0, 1), (1, 2), (0, 2) of every triangle into `pairs`
// (room for 3 x count pairs); returns 3 x count.
int32_t TrianglesToEdgePairs(const Triangle* triangles, int32_t* pairs, int32_t triangle_count);

// The vertex of `tri` off the edge (a, b) when two of its corners are a and b
// (corners 0-1, else 0-2, else 1-2, either way round), else -1.
inline int32_t VertexOffEdge(const Triangle& tri, int32_t a, int32_t b) {
  auto holds = [&](int32_t x, int32_t y) { return (x == a && y == b) || (x == b && y == a); };
  if (holds(tri[0], tri[1])) return tri[2];
  if (holds(tri[0], tri[2])) return tri[1];
  if (holds(tri[1], tri[2])) return tri[0];
  return -1;
}

// {vertex of the found triangle off the edge, its index}: the last triangle of
// MeshRecord.Triangles other than `skip_triangle` holding both a and b, or
// {-1, -1}.
std::array<int32_t, 2> FindTriangleSharingEdge(int32_t a, int32_t b, int32_t skip_triangle);

// After UniquePoints on a triangle soup: every corner of MeshRecord.Triangles
// (triangle_count entries) gets the highest index among the distinct points
// (MeshRecord.VertexCount of them) within 0.00001 on each axis of the corner's
// source position; a corner matching none keeps its value.
void ReindexTrianglesToPoints(int32_t triangle_count, const Vec3f* distinct_points,
                              const Vec3f* source_positions, const Triangle* source_triangles);

// Menu Rendering > Data Reduction > "Remove Duplicate Triangles".
void RemoveDuplicateTrianglesCallback();
// Menu Rendering > Tools > "Recompute Border Edges".
void RecomputeBorderEdgesCallback();

// Registers the commands of this file under their menu callback names
// ("RemoveDuplicateVertices", "RemoveDuplicateTrianglesCallback",
// "RecomputeBorderEdgesCallback") and the reset of the removed-triangle count.
void RegisterProcessingDuplicateCommands();
