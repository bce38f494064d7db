#include "processing/triangle_filter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "model/model_alloc.h"
#include "model/out_of_memory.h"

namespace {

// Triangles are tested in blocks: their corners gathered into one array per
// coordinate, then one plain loop over the block that the compiler turns into
// vector code (the same operations, in the same order, as for one triangle).
constexpr int kBlock = 256;

struct Block {
  float ax[kBlock], ay[kBlock], az[kBlock];
  float bx[kBlock], by[kBlock], bz[kBlock];
  float cx[kBlock], cy[kBlock], cz[kBlock];
  float nz[kBlock];        // the stored face normal's z, when given
  int32_t shared[kBlock];  // valence(A) + valence(B) + valence(C)
  uint8_t remove[kBlock];
};

struct Unit3 {
  float x, y, z;
  float length;  // 0 for a zero-length edge
};
// v / |v|, as NormalizeVector computes it.
inline Unit3 UnitOf(float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  return {x / length, y / length, z / length, length};
}
inline float AbsDot(const Unit3& a, const Unit3& b) {
  return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z);
}

// The three rules for n gathered triangles; restrict parameters (honoured
// out of line) let the loop become vector code, and the face term's source is
// chosen at compile time so that no branch stays in the loop.
template <bool kStoredNormals>
[[gnu::noinline]] void TestBlock(int n, const float* __restrict ax, const float* __restrict ay,
                                 const float* __restrict az, const float* __restrict bx,
                                 const float* __restrict by, const float* __restrict bz,
                                 const float* __restrict cx, const float* __restrict cy,
                                 const float* __restrict cz, const float* __restrict stored_nz,
                                 const int32_t* __restrict shared,
                                 float orientation_cos, float corner_cos, int32_t min_neighbors,
                                 uint8_t* __restrict remove) {
  for (int k = 0; k < n; ++k) {
    // Face term: clamp(|n.z|) of the unit (A - B) x (C - B); 1e-4 when the
    // normal is shorter than 1e-6.
    const float e1x = ax[k] - bx[k], e1y = ay[k] - by[k], e1z = az[k] - bz[k];
    const float e2x = cx[k] - bx[k], e2y = cy[k] - by[k], e2z = cz[k] - bz[k];
    const float nx = e1y * e2z - e1z * e2y;
    const float ny = e1z * e2x - e1x * e2z;
    const float nz = e1x * e2y - e1y * e2x;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    const float ratio = std::fabs(nz / length);  // not used for a short normal
    float face;
    if constexpr (kStoredNormals)
      face = ClampFilterTerm(std::fabs(stored_nz[k]));
    else
      face = length < 1e-6f ? 1e-4f : ClampFilterTerm(ratio);
    // Corner terms from the unit A - B, B - C, C - A.
    const Unit3 u1 = UnitOf(ax[k] - bx[k], ay[k] - by[k], az[k] - bz[k]);
    const Unit3 u2 = UnitOf(bx[k] - cx[k], by[k] - cy[k], bz[k] - cz[k]);
    const Unit3 u3 = UnitOf(cx[k] - ax[k], cy[k] - ay[k], cz[k] - az[k]);
    // A zero-length edge makes a 0 degree corner (its cosine, 0 / 0, would
    // compare false and keep the most degenerate triangles).
    const bool sharp = (u1.length == 0.0f) | (u2.length == 0.0f) | (u3.length == 0.0f) |
                       (ClampFilterTerm(AbsDot(u1, u3)) >= corner_cos) |
                       (ClampFilterTerm(AbsDot(u1, u2)) >= corner_cos) |
                       (ClampFilterTerm(AbsDot(u2, u3)) >= corner_cos);
    remove[k] =
        (orientation_cos >= face) | (shared[k] < min_neighbors) | ((corner_cos > 0.0f) & sharp);
  }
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

namespace {

// The combined selection; the face term from the stored normals when given.
int32_t* SelectInBlocks(int32_t vertex_count, const Vec3f* positions, const Triangle* triangles,
                        const Vec3f* face_normals, int32_t triangle_count, float orientation_cos,
                        float corner_cos, int32_t min_neighbors, int32_t* selected_count) {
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
  const uint32_t nv = uint32_t(vertex_count < 0 ? 0 : vertex_count);
  thread_local Block block;
  int32_t count = 0;
  for (int32_t first = 0; first < triangle_count; first += kBlock) {
    const int n = int(std::min<int32_t>(kBlock, triangle_count - first));
    for (int k = 0; k < n; ++k) {
      const Triangle& t = triangles[first + k];
      const uint32_t ia = uint32_t(t.v[0]), ib = uint32_t(t.v[1]), ic = uint32_t(t.v[2]);
      // A triangle that points outside the vertices has nothing to measure:
      // it goes (its place is tested on the origin and overruled below).
      const bool inside = ia < nv && ib < nv && ic < nv;
      const Vec3f a = inside ? positions[ia] : Vec3f();
      const Vec3f b = inside ? positions[ib] : Vec3f();
      const Vec3f c = inside ? positions[ic] : Vec3f();
      block.ax[k] = a.x, block.ay[k] = a.y, block.az[k] = a.z;
      block.bx[k] = b.x, block.by[k] = b.y, block.bz[k] = b.z;
      block.cx[k] = c.x, block.cy[k] = c.y, block.cz[k] = c.z;
      block.shared[k] = inside ? valence[ia] + valence[ib] + valence[ic] : INT32_MIN;
      if (face_normals) block.nz[k] = face_normals[first + k].z;
    }
    if (face_normals)
      TestBlock<true>(n, block.ax, block.ay, block.az, block.bx, block.by, block.bz, block.cx,
                      block.cy, block.cz, block.nz, block.shared, orientation_cos, corner_cos,
                      min_neighbors, block.remove);
    else
      TestBlock<false>(n, block.ax, block.ay, block.az, block.bx, block.by, block.bz, block.cx,
                       block.cy, block.cz, nullptr, block.shared, orientation_cos, corner_cos,
                       min_neighbors, block.remove);
    for (int k = 0; k < n; ++k)
      if (block.remove[k] || block.shared[k] == INT32_MIN) selected[count++] = first + k;
  }
  ModelFree(valence);
  *selected_count = count;
  return selected;
}

}  // namespace

int32_t* SelectTrianglesByFilterArrays(int32_t vertex_count, const Vec3f* positions,
                                       const Triangle* triangles, int32_t triangle_count,
                                       float orientation_cos, float corner_cos,
                                       int32_t min_neighbors, int32_t* selected_count) {
  return SelectInBlocks(vertex_count, positions, triangles, nullptr, triangle_count,
                        orientation_cos, corner_cos, min_neighbors, selected_count);
}

int32_t* SelectTrianglesByFilter(int32_t vertex_count, const Vec3f* positions,
                                 const Triangle* triangles, const Vec3f* face_normals,
                                 int32_t triangle_count, float orientation_cos, float corner_cos,
                                 int32_t min_neighbors, int32_t* selected_count) {
  *selected_count = 0;
  if (!face_normals) return nullptr;
  return SelectInBlocks(vertex_count, positions, triangles, face_normals, triangle_count,
                        orientation_cos, corner_cos, min_neighbors, selected_count);
}

int32_t DeleteTrianglesKeepingPoints(const int32_t* selected, int32_t selected_count,
                                     Triangle* triangles, int32_t triangle_count, ColorRGBA* colors,
                                     int32_t vertex_count) {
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
