#include "processing/triangle_filter.h"

#include <cmath>

#include "model/model_alloc.h"
#include "model/out_of_memory.h"

namespace {

inline Vec3f Unit(const Vec3f& v) { return NormalizeVector(v); }

// True when the corner rule selects the triangle.
inline bool SharpCorner(const Vec3f& a, const Vec3f& b, const Vec3f& c, float corner_cos) {
  const Vec3f u1 = Unit(a - b);
  const Vec3f u2 = Unit(b - c);
  const Vec3f u3 = Unit(c - a);
  return ClampFilterTerm(std::fabs(Dot(u1, u3))) >= corner_cos ||
         ClampFilterTerm(std::fabs(Dot(u1, u2))) >= corner_cos ||
         ClampFilterTerm(std::fabs(Dot(u2, u3))) >= corner_cos;
}

// clamp(|n.z|) of the unit (A - B) x (C - B); 1e-4 for a degenerate triangle.
inline float FaceTerm(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  const Vec3f n = Cross(a - b, c - b);
  const float length = Length(n);
  if (length < 1e-6f) return ClampFilterTerm(0.0f);
  return ClampFilterTerm(std::fabs(n.z / length));
}

}  // namespace

int32_t* CountTrianglesPerVertex(int32_t vertex_count, const Triangle* triangles,
                                 int32_t triangle_count) {
  int32_t* valence = ModelAllocateZeroed<int32_t>(vertex_count < 0 ? 0 : vertex_count);
  if (!valence) {
    ShowOutOfMemoryBox(6);
    return nullptr;
  }
  if (!triangles) return valence;
  const uint32_t n = uint32_t(vertex_count < 0 ? 0 : vertex_count);
  for (int32_t t = 0; t < triangle_count; ++t)
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = uint32_t(triangles[t].v[k]);
      if (v < n) ++valence[v];
    }
  return valence;
}

int32_t* SelectTrianglesByFilterArrays(int32_t vertex_count, const Vec3f* positions,
                                       const Triangle* triangles, int32_t triangle_count,
                                       float orientation_cos, float corner_cos,
                                       int32_t min_neighbors, int32_t* selected_count) {
  *selected_count = 0;
  if (!positions || !triangles || triangle_count < 0) return nullptr;
  int32_t* valence = CountTrianglesPerVertex(vertex_count, triangles, triangle_count);
  if (!valence) return nullptr;
  int32_t* selected = ModelAllocateUninitialized<int32_t>(triangle_count);
  if (!selected) {
    ModelFree(valence);
    ShowOutOfMemoryBox(6);
    return nullptr;
  }
  const uint32_t n = uint32_t(vertex_count < 0 ? 0 : vertex_count);
  int32_t count = 0;
  for (int32_t t = 0; t < triangle_count; ++t) {
    const Triangle& tri = triangles[t];
    const uint32_t ia = uint32_t(tri.v[0]), ib = uint32_t(tri.v[1]), ic = uint32_t(tri.v[2]);
    // A triangle that points outside the vertices has nothing to measure:
    // it goes.
    bool remove = ia >= n || ib >= n || ic >= n;
    if (!remove) {
      // The cheap test first; the result is the same in any order.
      remove = valence[ia] + valence[ib] + valence[ic] < min_neighbors;
      if (!remove) {
        const Vec3f& a = positions[ia];
        const Vec3f& b = positions[ib];
        const Vec3f& c = positions[ic];
        remove = orientation_cos >= FaceTerm(a, b, c) ||
                 (corner_cos > 0.0f && SharpCorner(a, b, c, corner_cos));
      }
    }
    if (remove) selected[count++] = t;
  }
  ModelFree(valence);
  *selected_count = count;
  return selected;
}

int32_t DeleteTrianglesKeepingPoints(const int32_t* selected, int32_t selected_count,
                                     Triangle* triangles, int32_t triangle_count,
                                     ColorRGBA* colors, int32_t vertex_count) {
  if (!selected || selected_count < 1 || !triangles) return triangle_count;
  int32_t kept = 0;
  int32_t next = 0;  // the next selected index to skip
  for (int32_t t = 0; t < triangle_count; ++t) {
    if (next < selected_count && selected[next] == t) {
      ++next;
      continue;
    }
    triangles[kept++] = triangles[t];
  }
  if (colors)
    for (int32_t v = 0; v < vertex_count; ++v) colors[v].a = 1.0f;
  return kept;
}
