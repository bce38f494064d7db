#pragma once
// The combined triangle selection of the mesh filter (face orientation,
// shared triangles, corner angle) on plain arrays, and the removal of
// selected triangles that keeps every point: what the scanners' per-frame
// filter runs.
#include <cstdint>

#include "model/types.h"

// clamp of the filter terms: 1e-4 at or below 1e-4, 1 at or above 1.
inline float ClampFilterTerm(float x) { return x <= 1e-4f ? 1e-4f : (x >= 1.0f ? 1.0f : x); }

// The number of triangles that use each vertex (a triangle using a vertex
// twice counts twice); corners outside 0 .. vertex_count - 1 count nowhere.
// A new zeroed array of vertex_count ints that the caller frees with
// ModelFree, or null after the "Memory Allocation Error - #6" box.
int32_t* CountTrianglesPerVertex(int32_t vertex_count, const Triangle* triangles,
                                 int32_t triangle_count);

// The triangles the filter removes, ascending, as a new array (caller frees
// with ModelFree) with their number in *selected_count. A triangle A, B, C is
// selected when
//   - orientation_cos >= clamp(|n.z|), n the unit (A - B) x (C - B) (the zero
//     vector when its length is below 1e-6), or
//   - its three vertices together have fewer than min_neighbors triangles, or
//   - corner_cos > 0 and a corner's absolute cosine, clamp(|u1.u3|),
//     clamp(|u1.u2|) or clamp(|u2.u3|) with u1, u2, u3 the unit A - B, B - C,
//     C - A, is at least corner_cos; a zero-length edge counts as a 0 degree
//     corner (cosine 1).
// Null (count 0) without triangles or positions, and after the #6 box.
int32_t* SelectTrianglesByFilterArrays(int32_t vertex_count, const Vec3f* positions,
                                       const Triangle* triangles, int32_t triangle_count,
                                       float orientation_cos, float corner_cos,
                                       int32_t min_neighbors, int32_t* selected_count);

// The same selection with the face term from the given face normals
// (clamp(|n.z|) of the stored normal). Null when the normals are missing.
int32_t* SelectTrianglesByFilter(int32_t vertex_count, const Vec3f* positions,
                                 const Triangle* triangles, const Vec3f* face_normals,
                                 int32_t triangle_count, float orientation_cos, float corner_cos,
                                 int32_t min_neighbors, int32_t* selected_count);

// Removes the listed triangles (ascending indices) from the array, the others
// keeping their order, and returns the new count. Points stay; colours (may
// be null, vertex_count of them) keep their red, green and blue and get alpha
// 1: the arrays end as a deletion through the geometry library without
// cleaning leaves them.
int32_t DeleteTrianglesKeepingPoints(const int32_t* selected, int32_t selected_count,
                                     Triangle* triangles, int32_t triangle_count, ColorRGBA* colors,
                                     int32_t vertex_count);
