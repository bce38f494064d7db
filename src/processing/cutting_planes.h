#pragma once
// Rendering > Data Reduction > "Using Cutting Planes": keeps the part of the
// mesh in the wedge between two vertical planes through the Z axis (the
// green one through the picked point, the red one turned from it by
// CutPlaneAngle) and above the cut depth.
#include <cstdint>
#include <utility>

#include "model/types.h"

// The red plane's outer edge: the picked point's (x, y) turned about the Z
// axis by the angle (single precision).
void TurnAboutZ(const Vec3f& point, float angle, float& x, float& y);

// The unit normals of the green and the red plane for the picked point, the
// depth, the top Z (of the model's bounds) and the angle; (0, 0, 0) for a
// plane that has no area (a pick on the Z axis, depth at the top).
void ComputeCutPlaneNormals(const Vec3f& pick, float depth, float top_z, float angle,
                            Vec3f normals[2]);

// Fills the caller's arrays (room for VertexCount and TriangleCount) with the
// sub-mesh that CutPlaneNormals keep above the depth: every corner strictly
// on the inner side of both planes (the side depends on the angle's sign) and
// strictly above the depth. New vertex r is the old vertex with the r-th
// smallest used index; the kept triangles keep their order and corner order.
// Returns (new vertex count, new triangle count).
std::pair<int32_t, int32_t> ExtractTrianglesBetweenPlanes(Vec3f* positions_out,
                                                          Triangle* triangles_out, float depth,
                                                          float angle);

// Writes, per entry of the ascending array, the rank of its value among the
// distinct values (0, 1, 2, ...); returns the number of distinct values.
int32_t RankSortedInts(int32_t count, const int32_t* sorted, int32_t* ranks);

// Writes the kept triangles (ascending indices) renumbered through
// old_to_new from the front of `out` (which may be `triangles`), with
// ProgressUpdate(i, n) per kept triangle.
void RemapCutTriangles(const int32_t* kept, int32_t n, const int32_t* old_to_new,
                       const Triangle* triangles, Triangle* out);

// Ascending comparison of two ints for qsort.
int CompareInts(const void* a, const void* b);

// The "Apply" of the "Model Reduction" dialog with the picked point and the
// depth: refused while scanning; the box asking for a Ctrl + left click
// before a pick or without triangles; the plane normals computed for the
// current angle; the "not detected" box when nothing is kept; else the model
// becomes the kept part, every per-vertex array following its vertex, with
// bounds, normals and buffers refreshed and both adjacency tables stale.
void CuttingPlanesApply(const Vec3f& pick, float depth);
