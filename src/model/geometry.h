#pragma once
// Small geometry routines shared by every subsystem. Coordinates are single
// precision; 4x4 matrices are 16 floats, column-major (element (r, c) at 4c + r).
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "model/types.h"

// The largest coordinate a model holds: half the float maximum, so that the
// difference or the sum of the magnitudes of two coordinates (centring,
// extents) stays finite. Readers refuse what lies beyond it, as they refuse
// values that are not numbers.
inline constexpr float kCoordinateLimit = FLT_MAX / 2;
// False for NaN and infinities too.
inline bool CoordinateInRange(double v) { return std::fabs(v) < double(kCoordinateLimit); }
inline bool PointInRange(const Vec3f& p) {
  return CoordinateInRange(p.x) && CoordinateInRange(p.y) && CoordinateInRange(p.z);
}

// Unit (p1 - p0) x (p2 - p0), or (0, 0, 0) when its length is below 1e-6.
// Inline: the normal passes over millions of triangles call it per triangle.
inline Vec3f FaceNormal(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2) {
  Vec3f n = Cross(p1 - p0, p2 - p0);
  float len = Length(n);
  if (!(len >= 1e-6f)) return Vec3f();
  return {n.x / len, n.y / len, n.z / len};
}

// Both corners start at point 0; n must be at least 1.
void ComputeBoundingBox(Vec3f& max_out, Vec3f& min_out, const Vec3f* points, int32_t n);
// destination = source - mean of the n source points (may be in place).
void CenterPoints(int32_t n, const Vec3f* source, Vec3f* destination);

// (rand() % 10000) / 10000: 0 to 0.9999 in steps of 0.0001.
float RandomUnitFloat();
// The value at index (n - 1) / 2 of the ascending order; reorders values.
float MedianSelect(int32_t n, float* values);

void SetIdentityMatrix(float* m);
// Inverse of a rigid matrix: transposed rotation, -(R^T t); bottom row copied.
void InvertRigidMatrix(const float* source, float* destination);
// p -> R p + t for every point (no division by w).
void TransformPoints(const float* m, int32_t n, Vec3f* points);

// Volume (signed), area and centre of mass of a closed triangle surface. When
// the signed volume is 0 (a flat or open-and-balanced surface) the centre is
// the area-weighted mean of the triangle centroids, and for a model without
// area the mean of its vertices.
void ComputeVolumeAreaCentroid(const Vec3f* positions, const Triangle* triangles,
                               int32_t triangle_count, int32_t vertex_count, float& volume,
                               float& area, Vec3f& centre);
// The same on the current model.
void ComputeVolumeAreaCentroid(float& volume, float& area, Vec3f& centre);

// Intersection of the segment s-e with triangle (p0, p1, p2), with a small
// inside margin. Only points on the segment itself count.
bool IntersectSegmentTriangle(Vec3f& point_out, const Vec3f& p0, const Vec3f& p1,
                              const Vec3f& p2, const Vec3f& s, const Vec3f& e);

void CopyPoints(int32_t n, const Vec3f* source, Vec3f* destination);
void CopyTriangles(int32_t n, const Triangle* source, Triangle* destination);
void CopyUVs(TexCoord* destination, int32_t n, const TexCoord* source);
void ScalePoints(int32_t n, Vec3f* points, float factor);

// Maps the box into [-1, 1] along its largest axis.
void FitPointsInUnitBox(int32_t n, Vec3f* points, const Vec3f& box_min, const Vec3f& box_max);
// destination (optionally source minus its mean) scaled by 0.25 * L / 2 and
// moved to the box centre; the model bounds are recomputed from the result.
void FitPointsIntoBox(int32_t n, const Vec3f* source, bool subtract_mean, const Vec3f& box_min,
                      const Vec3f& box_max, Vec3f* destination);

inline bool NearlyEqual(float a, float b, float t) { return (a > b ? a - b : b - a) < t; }
inline bool IsLessBeyondTolerance(float a, float b, float t) {
  return a < b && !NearlyEqual(a, b, t);
}
inline bool IsStrictlyInsideHalfWidth(float a, float b, float c, float t) {
  return b - c < a && a < b + c && !NearlyEqual(a, b + c, t) && !NearlyEqual(a, b - c, t);
}
inline bool IsStrictlyBetween(float a, float b, float c, float t) {
  return c < a && a < b && !NearlyEqual(a, b, t) && !NearlyEqual(a, c, t);
}
