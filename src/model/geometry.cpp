/*
 * Provides the shared geometry helpers: bounding boxes, centring, median selection, column-major
 * 4x4 matrices, the signed volume, area and centre of a triangle surface, segment-triangle
 * intersection, and fitting points into a box. Most routines take a count and raw arrays, and work
 * either in place or into a destination. Bounding boxes of eight or more points take an SSE2 path
 * when it is compiled in; that path reproduces the scalar loop's answer, including NaN and signed
 * zero. The no-argument volume overload reads the model from MeshRecord, and FitPointsIntoBox
 * writes the model bounds there.
 */
#include "model/geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/mesh_record.h"

namespace {

// The scalar loop's answer for one coordinate from the smallest and largest
// values that are not NaN: NaN when point 0's is NaN (no comparison ever
// replaces it); an extreme of 0 takes its sign from the first point that
// holds 0 (-0 and +0 compare equal, and the first one stays).
void SettleCoordinate(const float* first, int32_t n, float& lowest, float& highest) {
  // In the scalar loop, std::min and std::max keep their first argument whenever the comparison is
  // false. So a NaN in point 0 survives every step, and between -0 and +0 the zero met first
  // stays.
  if (std::isnan(first[0])) {
    lowest = highest = first[0];
    return;
  }
  // Example: x values 5, -0, +0. The scalar minimum becomes -0 and then keeps it. The packed path
  // may end on either zero, so the first zero in the array is copied.
  if (lowest == 0.0f || highest == 0.0f) {
    for (int32_t i = 0; i < n; ++i)
      if (first[3 * size_t(i)] == 0.0f) {
        if (lowest == 0.0f) lowest = first[3 * size_t(i)];
        if (highest == 0.0f) highest = first[3 * size_t(i)];
        break;
      }
  }
}

}  // namespace

void ComputeBoundingBox(Vec3f& max_out, Vec3f& min_out, const Vec3f* points, int32_t n) {
  if (n < 1) return;
#if defined(__SSE2__)
  if (n >= 8) {
    // Four points (twelve floats, three vectors) at a time: lane k of each
    // vector always holds the same coordinate. A packed minimum keeps the
    // running value where the new one is NaN, as the scalar loop does.
    const float* f = reinterpret_cast<const float*>(points);
    __m128 lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = _mm_set1_ps(INFINITY);
      hi[k] = _mm_set1_ps(-INFINITY);
    }
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, f += 12)
      for (int k = 0; k < 3; ++k) {
        const __m128 v = _mm_loadu_ps(f + 4 * k);
        // _mm_min_ps and _mm_max_ps return their second operand when either operand is NaN.
        // Passing the running value second keeps it when v is NaN, which matches the scalar loop
        // for every point but point 0.
        lo[k] = _mm_min_ps(v, lo[k]);
        hi[k] = _mm_max_ps(v, hi[k]);
      }
    alignas(16) float l[12], h[12];
    for (int k = 0; k < 3; ++k) {
      _mm_store_ps(l + 4 * k, lo[k]);
      _mm_store_ps(h + 4 * k, hi[k]);
    }
    float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    // Each stored lane came from a block of twelve floats that starts on a point boundary, so
    // float j is coordinate j % 3. For example, l[5] is a z value.
    for (int j = 0; j < 12; ++j) {
      low[j % 3] = std::min(low[j % 3], l[j]);
      high[j % 3] = std::max(high[j % 3], h[j]);
    }
    // The up to three points left after the last full group of four.
    for (; i < n; ++i)
      for (int k = 0; k < 3; ++k) {
        const float v = reinterpret_cast<const float*>(points + i)[k];
        if (v < low[k]) low[k] = v;
        if (v > high[k]) high[k] = v;
      }
    // Point 0 went through a lane like any other point. Its NaN and the sign of an extreme zero
    // are therefore settled afterwards, from the array.
    for (int k = 0; k < 3; ++k)
      SettleCoordinate(reinterpret_cast<const float*>(points) + k, n, low[k], high[k]);
    min_out = Vec3f(low[0], low[1], low[2]);
    max_out = Vec3f(high[0], high[1], high[2]);
    return;
  }
#endif
  Vec3f mx = points[0], mn = points[0];
  for (int32_t i = 1; i < n; ++i) {
    const Vec3f& p = points[i];
    mx.x = std::max(mx.x, p.x);
    mx.y = std::max(mx.y, p.y);
    mx.z = std::max(mx.z, p.z);
    mn.x = std::min(mn.x, p.x);
    mn.y = std::min(mn.y, p.y);
    mn.z = std::min(mn.z, p.z);
  }
  max_out = mx;
  min_out = mn;
}

void CenterPoints(int32_t n, const Vec3f* source, Vec3f* destination) {
  if (n < 1) return;
  double sx = 0, sy = 0, sz = 0;
  for (int32_t i = 0; i < n; ++i) {
    sx += source[i].x;
    sy += source[i].y;
    sz += source[i].z;
  }
  // The sums are kept in double so that rounding error does not grow with n. The mean is rounded
  // to float only once.
  const float mx = float(sx / n), my = float(sy / n), mz = float(sz / n);
  for (int32_t i = 0; i < n; ++i)
    destination[i] = Vec3f(source[i].x - mx, source[i].y - my, source[i].z - mz);
}

float RandomUnitFloat() { return static_cast<float>(std::rand() % 10000) / 10000.0f; }

float MedianSelect(int32_t n, float* values) {
  if (n < 1) return 0.0f;
  // Example: n = 4 gives index 1, the lower of the two middle values.
  float* mid = values + (n - 1) / 2;
  std::nth_element(values, mid, values + n);
  return *mid;
}

void SetIdentityMatrix(float* m) {
  // Indices 0, 5, 10 and 15 form the diagonal of a column-major matrix.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void InvertRigidMatrix(const float* s, float* d) {
  float r[16];
  std::memcpy(r, s, sizeof r);  // allows s == d
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) d[4 * col + row] = r[4 * row + col];
  for (int row = 0; row < 3; ++row) {
    // (R^T t)[row] = sum_k R(k, row) t[k]
    float v = r[4 * row + 0] * r[12] + r[4 * row + 1] * r[13] + r[4 * row + 2] * r[14];
    d[12 + row] = -v;
  }
  // The bottom row is copied unchanged. The result is therefore the inverse only when that row is
  // 0, 0, 0, 1.
  d[3] = r[3];
  d[7] = r[7];
  d[11] = r[11];
  d[15] = r[15];
}

void TransformPoints(const float* m, int32_t n, Vec3f* points) {
  for (int32_t i = 0; i < n; ++i) {
    const Vec3f p = points[i];
    // m[12..14] is the translation column, and the fourth row is never read.
    points[i] = Vec3f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                      m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                      m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
  }
}

void ComputeVolumeAreaCentroid(const Vec3f* positions, const Triangle* triangles,
                               int32_t triangle_count, int32_t vertex_count, float& volume,
                               float& area, Vec3f& centre) {
  double sum_d = 0, sum_area = 0;
  double cx = 0, cy = 0, cz = 0;     // sum of (p0 + p1 + p2) * d
  double ax = 0, ay = 0, az = 0;     // sum of centroid * area
  for (int32_t t = 0; t < triangle_count; ++t) {
    const Vec3f& p0 = positions[triangles[t][0]];
    const Vec3f& p1 = positions[triangles[t][1]];
    const Vec3f& p2 = positions[triangles[t][2]];
    const double x0 = p0.x, y0 = p0.y, z0 = p0.z;
    const double x1 = p1.x, y1 = p1.y, z1 = p1.z;
    const double x2 = p2.x, y2 = p2.y, z2 = p2.z;
    // p0 . (p1 x p2)
    const double d = x0 * (y1 * z2 - z1 * y2) + y0 * (z1 * x2 - x1 * z2) + z0 * (x1 * y2 - y1 * x2);
    const double ex = x1 - x0, ey = y1 - y0, ez = z1 - z0;
    const double fx = x2 - x0, fy = y2 - y0, fz = z2 - z0;
    const double nx = ey * fz - ez * fy, ny = ez * fx - ex * fz, nz = ex * fy - ey * fx;
    const double a = 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
    // d is six times the signed volume of the tetrahedron formed by the origin and the triangle.
    // That tetrahedron's centroid is (p0 + p1 + p2) / 4. Weighting the corner sums by d and
    // dividing by 4 * sum_d at the end therefore gives the volume centroid.
    sum_d += d;
    sum_area += a;
    const double sx = x0 + x1 + x2, sy = y0 + y1 + y2, sz = z0 + z1 + z2;
    cx += sx * d;
    cy += sy * d;
    cz += sz * d;
    ax += sx / 3.0 * a;
    ay += sy / 3.0 * a;
    az += sz / 3.0 * a;
  }
  volume = float(sum_d / 6.0);
  area = float(sum_area);
  if (sum_d != 0.0) {
    centre = Vec3f(float(cx / (4.0 * sum_d)), float(cy / (4.0 * sum_d)), float(cz / (4.0 * sum_d)));
  } else if (sum_area > 0.0) {
    centre = Vec3f(float(ax / sum_area), float(ay / sum_area), float(az / sum_area));
  } else if (vertex_count > 0) {
    double mx = 0, my = 0, mz = 0;
    for (int32_t i = 0; i < vertex_count; ++i) {
      mx += positions[i].x;
      my += positions[i].y;
      mz += positions[i].z;
    }
    centre = Vec3f(float(mx / vertex_count), float(my / vertex_count), float(mz / vertex_count));
  } else {
    centre = Vec3f();
  }
}

void ComputeVolumeAreaCentroid(float& volume, float& area, Vec3f& centre) {
  // A null array counts as zero elements. A point cloud (no triangles) therefore gets volume 0,
  // area 0, and the mean of its vertices as centre.
  const int32_t nt = MeshRecord.Triangles ? MeshRecord.TriangleCount : 0;
  const int32_t nv = MeshRecord.Positions ? MeshRecord.VertexCount : 0;
  ComputeVolumeAreaCentroid(MeshRecord.Positions, MeshRecord.Triangles, nt, nv, volume, area,
                            centre);
}

bool IntersectSegmentTriangle(Vec3f& point_out, const Vec3f& p0, const Vec3f& p1,
                              const Vec3f& p2, const Vec3f& s, const Vec3f& e) {
  Vec3f n = Cross(p1 - p0, p2 - p0);
  const float len = Length(n);
  if (!(len > 0.0f)) return false;  // degenerate triangle: no plane
  n = n * (1.0f / len);
  const float ds = Dot(s - p0, n);
  const float de = Dot(e - p0, n);
  // A negative product means the ends lie on opposite sides. Example: ds = 0.02 and de = 0.01 give
  // 2e-4, which is rejected. ds = 0.005 and de = 0.01 give 5e-5, which passes here, but t = -1
  // then fails the range test.
  if (ds * de >= 0.0001f) return false;
  // This guards the division below against a segment that is nearly parallel to the plane.
  if (std::fabs(ds - de) < 0.00001f) return false;
  const float t = -ds / (de - ds);
  // Only the segment itself: the ends may touch the plane within the same
  // tolerance the side test allows, nothing beyond.
  if (t < 0.0f || t > 1.0f) return false;
  const Vec3f x = s + (e - s) * t;
  // Each test requires x to lie at least 1e-4 inside its edge. Because the edge vector is not
  // normalised, the margin scales with the edge's length. Points on or near an edge are refused.
  if (Dot(x - p0, Cross(n, p1 - p0)) < 0.0001f) return false;
  if (Dot(x - p1, Cross(n, p2 - p1)) < 0.0001f) return false;
  if (Dot(x - p0, Cross(n, p0 - p2)) < 0.0001f) return false;
  point_out = x;
  return true;
}

void CopyPoints(int32_t n, const Vec3f* source, Vec3f* destination) {
  // memmove, so the source and destination ranges may overlap.
  if (n > 0) std::memmove(destination, source, sizeof(Vec3f) * size_t(n));
}
void CopyTriangles(int32_t n, const Triangle* source, Triangle* destination) {
  if (n > 0) std::memmove(destination, source, sizeof(Triangle) * size_t(n));
}
void CopyUVs(TexCoord* destination, int32_t n, const TexCoord* source) {
  if (n > 0) std::memmove(destination, source, sizeof(TexCoord) * size_t(n));
}

void ScalePoints(int32_t n, Vec3f* points, float factor) {
  for (int32_t i = 0; i < n; ++i) points[i] = points[i] * factor;
}

namespace {
// The largest box size; ties go to x, then y.
float LargestSize(const Vec3f& box_min, const Vec3f& box_max) {
  const float sx = box_max.x - box_min.x, sy = box_max.y - box_min.y, sz = box_max.z - box_min.z;
  if (sx >= sy && sx >= sz) return sx;
  if (sy >= sx && sy >= sz) return sy;
  return sz;
}
}  // namespace

void FitPointsInUnitBox(int32_t n, Vec3f* points, const Vec3f& box_min, const Vec3f& box_max) {
  const float L = LargestSize(box_min, box_max);
  // Example: a box from (0,0,0) to (4,2,2) gives L = 4, a centre of (2,1,1) and k = 0.5. Its
  // corners then map to (-1,-0.5,-0.5) and (1,0.5,0.5).
  const Vec3f c = (box_min + box_max) * 0.5f;
  const float k = 2.0f / L;
  for (int32_t i = 0; i < n; ++i) points[i] = (points[i] - c) * k;
}

void FitPointsIntoBox(int32_t n, const Vec3f* source, bool subtract_mean, const Vec3f& box_min,
                      const Vec3f& box_max, Vec3f* destination) {
  if (subtract_mean) CenterPoints(n, source, destination);
  const float L = LargestSize(box_min, box_max);
  const Vec3f c = (box_min + box_max) * 0.5f;
  // Example: for the same box, k = 0.25 * 2 = 0.5, and the points are scaled by 0.5 and then moved
  // to (2,1,1).
  const float k = 0.25f * (L / 2.0f);
  // The bounds start at the float extremes, so the first point sets both corners. With n = 0, the
  // inverted box (-FLT_MAX and FLT_MAX) is stored.
  Vec3f mx(-FLT_MAX, -FLT_MAX, -FLT_MAX), mn(FLT_MAX, FLT_MAX, FLT_MAX);
  for (int32_t i = 0; i < n; ++i) {
    Vec3f p = destination[i] * k + c;
    destination[i] = p;
    mx = Vec3f(std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z));
    mn = Vec3f(std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z));
  }
  MeshRecord.BoundsMax = mx;
  MeshRecord.BoundsMin = mn;
}
