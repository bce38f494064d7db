#include "model/model_refresh.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
// The wide paths are compiled for AVX-512 in functions of their own and
// chosen at run time; the rest of the build stays baseline x86-64.
#define SORVANE_HAVE_AVX512_PATHS 1
#define SORVANE_AVX512 __attribute__((target("avx512f,avx512vl")))
#define SORVANE_AVX512_INLINE __attribute__((target("avx512f,avx512vl"), always_inline)) inline
#endif

#include "model/adjacency.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_store.h"
#include "model/progress.h"

namespace {

struct SetupStep {
  int slot;
  std::string name;
  std::function<void()> step;
};

std::vector<SetupStep>& SetupSteps() {
  static std::vector<SetupStep> steps;
  return steps;
}

void RunSetupSlot(int slot) {
  for (auto& s : SetupSteps())
    if (s.slot == slot) s.step();
}

bool wide_paths_allowed = true;

inline bool IsZero(const Vec3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Adds the face normal to each corner's vertex normal weighted by 1 / (the
// product of the squared lengths of the corner's two edges); corners of
// zero weight add nothing.
inline void AddNelsonMaxCorners(const Vec3f* p, const Triangle& tri, const Vec3f& fn, Vec3f* out) {
  // Each corner's two edges are two of the triangle's three (one of them
  // reversed, which leaves its squared length exactly as it is).
  const Vec3f& p0 = p[tri[0]];
  const Vec3f& p1 = p[tri[1]];
  const Vec3f& p2 = p[tri[2]];
  const Vec3f e01 = p1 - p0, e12 = p2 - p1, e20 = p0 - p2;
  const float l01 = Dot(e01, e01), l12 = Dot(e12, e12), l20 = Dot(e20, e20);
  const float w[3] = {l01 * l20, l12 * l01, l20 * l12};
  // The three reciprocals in one packed division: divisions dominate this
  // loop, and a packed division rounds each lane as the scalar one does.
  float inv[4];
#if defined(__SSE__)
  _mm_storeu_ps(inv, _mm_div_ps(_mm_set1_ps(1.0f), _mm_setr_ps(w[0], w[1], w[2], 1.0f)));
#else
  for (int k = 0; k < 3; ++k) inv[k] = 1.0f / w[k];
#endif
  for (int k = 0; k < 3; ++k)
    if (w[k] > 0.0f) out[tri[k]] += fn * inv[k];
}

void ZeroVertexNormals() {
  if (MeshRecord.VertexNormals && MeshRecord.VertexCount > 0)
    std::memset(static_cast<void*>(MeshRecord.VertexNormals), 0, sizeof(Vec3f) * size_t(MeshRecord.VertexCount));
}

bool HasMeshArrays() {
  return MeshRecord.Positions && MeshRecord.Triangles && MeshRecord.VertexNormals &&
         MeshRecord.FaceNormals;
}

// Each sum of face normals to unit length; a zero sum stays.
void NormaliseSums(Vec3f* normals, int32_t count) {
  for (int32_t v = 0; v < count; ++v) {
    Vec3f& n = normals[v];
    const float len2 = n.x * n.x + n.y * n.y + n.z * n.z;
    if (len2 > 0.0f) {
      const float inv = 1.0f / std::sqrt(len2);
      n = Vec3f(n.x * inv, n.y * inv, n.z * inv);
    }
  }
}

#if defined(__SSE2__)
// FaceNormal of four triangles at once, one per lane: the same operations in
// the same order (packed square root and division round as the scalar ones
// do), so the same bits. Each normal comes out as x, y, z, 0.
inline void FaceNormals4(const Vec3f* p, const Triangle* tri, __m128* out) {
  const Vec3f &a0 = p[tri[0][0]], &a1 = p[tri[1][0]], &a2 = p[tri[2][0]], &a3 = p[tri[3][0]];
  const Vec3f &b0 = p[tri[0][1]], &b1 = p[tri[1][1]], &b2 = p[tri[2][1]], &b3 = p[tri[3][1]];
  const Vec3f &c0 = p[tri[0][2]], &c1 = p[tri[1][2]], &c2 = p[tri[2][2]], &c3 = p[tri[3][2]];
  const __m128 ax = _mm_setr_ps(a0.x, a1.x, a2.x, a3.x);
  const __m128 ay = _mm_setr_ps(a0.y, a1.y, a2.y, a3.y);
  const __m128 az = _mm_setr_ps(a0.z, a1.z, a2.z, a3.z);
  const __m128 ux = _mm_sub_ps(_mm_setr_ps(b0.x, b1.x, b2.x, b3.x), ax);
  const __m128 uy = _mm_sub_ps(_mm_setr_ps(b0.y, b1.y, b2.y, b3.y), ay);
  const __m128 uz = _mm_sub_ps(_mm_setr_ps(b0.z, b1.z, b2.z, b3.z), az);
  const __m128 vx = _mm_sub_ps(_mm_setr_ps(c0.x, c1.x, c2.x, c3.x), ax);
  const __m128 vy = _mm_sub_ps(_mm_setr_ps(c0.y, c1.y, c2.y, c3.y), ay);
  const __m128 vz = _mm_sub_ps(_mm_setr_ps(c0.z, c1.z, c2.z, c3.z), az);
  const __m128 nx = _mm_sub_ps(_mm_mul_ps(uy, vz), _mm_mul_ps(uz, vy));
  const __m128 ny = _mm_sub_ps(_mm_mul_ps(uz, vx), _mm_mul_ps(ux, vz));
  const __m128 nz = _mm_sub_ps(_mm_mul_ps(ux, vy), _mm_mul_ps(uy, vx));
  const __m128 len = _mm_sqrt_ps(
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
  // !(len >= 1e-6): false for NaN too, as in the scalar test.
  const __m128 keep = _mm_cmpge_ps(len, _mm_set1_ps(1e-6f));
  __m128 x = _mm_and_ps(_mm_div_ps(nx, len), keep);
  __m128 y = _mm_and_ps(_mm_div_ps(ny, len), keep);
  __m128 z = _mm_and_ps(_mm_div_ps(nz, len), keep);
  __m128 w = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(x, y, z, w);
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

// A grow-only block of zeros kept between calls (its pages stay mapped, and
// its users leave it zero), mapped apart
// from the heap: a model-sized block kept inside the heap splits its free
// space, and the library filters' growing arrays that would have reused that
// space fault in fresh pages instead (twice the page faults of a
// subdivision command on a large mesh).
class MappedScratch {
 public:
  MappedScratch() = default;
  MappedScratch(const MappedScratch&) = delete;
  MappedScratch& operator=(const MappedScratch&) = delete;
  ~MappedScratch() {
    if (data_) munmap(data_, size_);
  }
  void* Get(size_t bytes) {
    if (bytes <= size_) return data_;
    if (data_) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    AdviseHugePages(p, bytes);
    data_ = p;
    size_ = bytes;
    return data_;
  }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

// The face normals of triangles first to triangle_count - 1, and their
// corners' sums of face normals (padded: x, y, z and an unused lane), added
// in triangle order to sums that start at zero.
void ComputeFaceAndPaddedVertexSums(const Vec3f* p, const Triangle* triangles, int32_t first,
                                    int32_t triangle_count, Vec3f* faces, float* sums) {
  const auto add = [sums](int32_t v, __m128 f) {
    float* s = sums + 4 * size_t(v);
    _mm_storeu_ps(s, _mm_add_ps(_mm_loadu_ps(s), f));
  };
  int32_t t = first;
  for (; t + 4 <= triangle_count; t += 4) {
    __m128 f[4];
    FaceNormals4(p, triangles + t, f);
    // Three overlapping 16-byte stores (each fourth float rewritten by the
    // next store) and the last one exact.
    float* face = reinterpret_cast<float*>(faces + t);
    _mm_storeu_ps(face, f[0]);
    _mm_storeu_ps(face + 3, f[1]);
    _mm_storeu_ps(face + 6, f[2]);
    _mm_storel_pi(reinterpret_cast<__m64*>(face + 9), f[3]);
    _mm_store_ss(face + 11, _mm_movehl_ps(f[3], f[3]));
    for (int k = 0; k < 4; ++k) {
      const Triangle& tri = triangles[t + k];
      add(tri[0], f[k]);
      add(tri[1], f[k]);
      add(tri[2], f[k]);
    }
  }
  for (; t < triangle_count; ++t) {
    const Triangle& tri = triangles[t];
    const Vec3f fn = FaceNormal(p[tri[0]], p[tri[1]], p[tri[2]]);
    faces[t] = fn;
    const __m128 f = _mm_setr_ps(fn.x, fn.y, fn.z, 0.0f);
    add(tri[0], f);
    add(tri[1], f);
    add(tri[2], f);
  }
}

// NormaliseSums from padded sums (x, y, z and an unused lane per vertex) into
// packed normals, four vertices at a time: each lane the scalar operations (a
// zero or NaN sum kept as it is), the lanes turned back into the twelve
// floats of four normals. The sums are left at zero for the next use
// (cleared as they are read, not in a pass of their own). Vertices first to
// count - 1.
void NormalisePaddedSums4(float* sums, Vec3f* normals, int32_t first, int32_t count) {
  float* f = reinterpret_cast<float*>(normals + first);
  int32_t v = first;
  for (; v + 4 <= count; v += 4, f += 12) {
    float* s = sums + 4 * size_t(v);
    __m128 x = _mm_loadu_ps(s), y = _mm_loadu_ps(s + 4), z = _mm_loadu_ps(s + 8),
           w = _mm_loadu_ps(s + 12);
    const __m128 zero = _mm_setzero_ps();
    _mm_storeu_ps(s, zero);
    _mm_storeu_ps(s + 4, zero);
    _mm_storeu_ps(s + 8, zero);
    _mm_storeu_ps(s + 12, zero);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    const __m128 len2 =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(len2));
    const __m128 scale = _mm_cmpgt_ps(len2, _mm_setzero_ps());
    const auto pick = [scale](__m128 scaled, __m128 kept) {
      return _mm_or_ps(_mm_and_ps(scale, scaled), _mm_andnot_ps(scale, kept));
    };
    const __m128 nx = pick(_mm_mul_ps(x, inv), x);
    const __m128 ny = pick(_mm_mul_ps(y, inv), y);
    const __m128 nz = pick(_mm_mul_ps(z, inv), z);
    _mm_storeu_ps(f, _mm_shuffle_ps(_mm_shuffle_ps(nx, ny, _MM_SHUFFLE(0, 0, 0, 0)),
                                    _mm_shuffle_ps(nz, nx, _MM_SHUFFLE(1, 1, 0, 0)),
                                    _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(f + 4, _mm_shuffle_ps(_mm_shuffle_ps(ny, nz, _MM_SHUFFLE(1, 1, 1, 1)),
                                        _mm_shuffle_ps(nx, ny, _MM_SHUFFLE(2, 2, 2, 2)),
                                        _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(f + 8, _mm_shuffle_ps(_mm_shuffle_ps(nz, nx, _MM_SHUFFLE(3, 3, 2, 2)),
                                        _mm_shuffle_ps(ny, nz, _MM_SHUFFLE(3, 3, 3, 3)),
                                        _MM_SHUFFLE(2, 0, 2, 0)));
  }
  for (; v < count; ++v) {
    float* s = sums + 4 * size_t(v);
    normals[v] = Vec3f(s[0], s[1], s[2]);
    std::memset(s, 0, 4 * sizeof(float));
  }
  const int32_t rest = (count - first) & 3;
  NormaliseSums(normals + (count - rest), rest);
}

#if defined(SORVANE_HAVE_AVX512_PATHS)
// GCC 12's AVX-512 intrinsics start some results from an undefined vector,
// which its flow analysis reports as uninitialised.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

// Four 4x4 transposes at once, one in each 128-bit lane of the four rows.
SORVANE_AVX512_INLINE void TransposeLanes4(__m512& r0, __m512& r1, __m512& r2, __m512& r3) {
  const __m512 t0 = _mm512_unpacklo_ps(r0, r1), t1 = _mm512_unpacklo_ps(r2, r3);
  const __m512 t2 = _mm512_unpackhi_ps(r0, r1), t3 = _mm512_unpackhi_ps(r2, r3);
  r0 = _mm512_castpd_ps(_mm512_unpacklo_pd(_mm512_castps_pd(t0), _mm512_castps_pd(t1)));
  r1 = _mm512_castpd_ps(_mm512_unpackhi_pd(_mm512_castps_pd(t0), _mm512_castps_pd(t1)));
  r2 = _mm512_castpd_ps(_mm512_unpacklo_pd(_mm512_castps_pd(t2), _mm512_castps_pd(t3)));
  r3 = _mm512_castpd_ps(_mm512_unpackhi_pd(_mm512_castps_pd(t2), _mm512_castps_pd(t3)));
}

// Corner k of sixteen triangles as x, y and z rows (lane i triangle i): one
// 16-byte load per corner (its position and the next one's x, which is never
// used), so no corner may be the array's last vertex.
SORVANE_AVX512_INLINE void LoadCorners16(const Vec3f* p, const Triangle* tri, int k, __m512& x,
                                         __m512& y, __m512& z) {
  __m512 r[4];
  for (int j = 0; j < 4; ++j) {
    __m512 v = _mm512_castps128_ps512(_mm_loadu_ps(&p[tri[j][k]].x));
    v = _mm512_insertf32x4(v, _mm_loadu_ps(&p[tri[4 + j][k]].x), 1);
    v = _mm512_insertf32x4(v, _mm_loadu_ps(&p[tri[8 + j][k]].x), 2);
    v = _mm512_insertf32x4(v, _mm_loadu_ps(&p[tri[12 + j][k]].x), 3);
    r[j] = v;
  }
  TransposeLanes4(r[0], r[1], r[2], r[3]);
  x = r[0];
  y = r[1];
  z = r[2];
}

// Sixteen vectors' x, y and z rows as their 48 floats in three rows.
SORVANE_AVX512_INLINE void PackRows16(__m512 x, __m512 y, __m512 z, __m512* out) {
  // Each output row takes x and y from one two-row permute and z from another.
  const __m512i xy0 = _mm512_setr_epi32(0, 16, 0, 1, 17, 0, 2, 18, 0, 3, 19, 0, 4, 20, 0, 5);
  const __m512i z0 = _mm512_setr_epi32(0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0);
  const __m512i xy1 = _mm512_setr_epi32(21, 0, 6, 22, 0, 7, 23, 0, 8, 24, 0, 9, 25, 0, 10, 26);
  const __m512i z1 = _mm512_setr_epi32(0, 5, 0, 0, 6, 0, 0, 7, 0, 0, 8, 0, 0, 9, 0, 0);
  const __m512i xy2 = _mm512_setr_epi32(0, 11, 27, 0, 12, 28, 0, 13, 29, 0, 14, 30, 0, 15, 31, 0);
  const __m512i z2 = _mm512_setr_epi32(10, 0, 0, 11, 0, 0, 12, 0, 0, 13, 0, 0, 14, 0, 0, 15);
  out[0] = _mm512_mask_permutexvar_ps(_mm512_permutex2var_ps(x, xy0, y), 0x4924, z0, z);
  out[1] = _mm512_mask_permutexvar_ps(_mm512_permutex2var_ps(x, xy1, y), 0x2492, z1, z);
  out[2] = _mm512_mask_permutexvar_ps(_mm512_permutex2var_ps(x, xy2, y), 0x9249, z2, z);
}

// FaceNormals4 for sixteen triangles: the same per-lane operations, so the
// same bits. Normal i comes out as x, y, z, 0 in f[i], and the sixteen
// normals' 48 floats in packed[0..2].
SORVANE_AVX512_INLINE void FaceNormals16(const Vec3f* p, const Triangle* tri, __m128* f,
                                         __m512* packed) {
  __m512 ax, ay, az, bx, by, bz, cx, cy, cz;
  LoadCorners16(p, tri, 0, ax, ay, az);
  LoadCorners16(p, tri, 1, bx, by, bz);
  LoadCorners16(p, tri, 2, cx, cy, cz);
  const __m512 ux = _mm512_sub_ps(bx, ax), uy = _mm512_sub_ps(by, ay), uz = _mm512_sub_ps(bz, az);
  const __m512 vx = _mm512_sub_ps(cx, ax), vy = _mm512_sub_ps(cy, ay), vz = _mm512_sub_ps(cz, az);
  const __m512 nx = _mm512_sub_ps(_mm512_mul_ps(uy, vz), _mm512_mul_ps(uz, vy));
  const __m512 ny = _mm512_sub_ps(_mm512_mul_ps(uz, vx), _mm512_mul_ps(ux, vz));
  const __m512 nz = _mm512_sub_ps(_mm512_mul_ps(ux, vy), _mm512_mul_ps(uy, vx));
  const __m512 len = _mm512_sqrt_ps(_mm512_add_ps(
      _mm512_add_ps(_mm512_mul_ps(nx, nx), _mm512_mul_ps(ny, ny)), _mm512_mul_ps(nz, nz)));
  // !(len >= 1e-6): false for NaN too (an ordered compare).
  const __mmask16 keep = _mm512_cmp_ps_mask(len, _mm512_set1_ps(1e-6f), _CMP_GE_OQ);
  __m512 x = _mm512_maskz_div_ps(keep, nx, len);
  __m512 y = _mm512_maskz_div_ps(keep, ny, len);
  __m512 z = _mm512_maskz_div_ps(keep, nz, len);
  PackRows16(x, y, z, packed);
  __m512 w = _mm512_setzero_ps();
  // Row j's lane L now holds triangle 4L + j.
  TransposeLanes4(x, y, z, w);
  const __m512 rows[4] = {x, y, z, w};
  for (int j = 0; j < 4; ++j) {
    f[j] = _mm512_castps512_ps128(rows[j]);
    f[4 + j] = _mm512_extractf32x4_ps(rows[j], 1);
    f[8 + j] = _mm512_extractf32x4_ps(rows[j], 2);
    f[12 + j] = _mm512_extractf32x4_ps(rows[j], 3);
  }
}

// The byte offsets of sixteen triangles' corners into the padded sums.
SORVANE_AVX512_INLINE void CornerOffsets16(const __m512i* index, int64_t* offsets) {
  for (int h = 0; h < 3; ++h) {
    const __m256i lo = _mm512_castsi512_si256(index[h]),
                  hi = _mm512_extracti64x4_epi64(index[h], 1);
    _mm512_store_si512(offsets + 16 * h, _mm512_slli_epi64(_mm512_cvtepu32_epi64(lo), 4));
    _mm512_store_si512(offsets + 16 * h + 8, _mm512_slli_epi64(_mm512_cvtepu32_epi64(hi), 4));
  }
}

// Adds sixteen triangles' face normals to their corners' sums, in triangle
// order.
SORVANE_AVX512_INLINE void AddToSums16(char* sums, const int64_t* offsets, const __m128* f) {
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) {
      float* s = reinterpret_cast<float*>(sums + offsets[3 * k + c]);
      _mm_storeu_ps(s, _mm_add_ps(_mm_loadu_ps(s), f[k]));
    }
}

// ComputeFaceAndPaddedVertexSums for whole groups of sixteen triangles;
// returns how many triangles it did (the rest to the four-wide loop). A group
// with a corner at the last vertex takes the four-wide loop's loads. Each
// group's sums are added after the next group's face normals are worked out
// (still in triangle order, so the same bits): one group's adds then run
// while the next group's square roots and divisions are under way.
SORVANE_AVX512 int32_t ComputeFaceAndPaddedVertexSums16(const Vec3f* p, int32_t vertex_count,
                                                        const Triangle* triangles,
                                                        int32_t triangle_count, Vec3f* faces,
                                                        float* sums) {
  char* sum_bytes = reinterpret_cast<char*>(sums);
  const __m512i last = _mm512_set1_epi32(vertex_count - 1);
  alignas(64) int64_t offsets[48], pending_offsets[48];
  __m128 pending[16];
  bool has_pending = false;
  int32_t t = 0;
  for (; t + 16 <= triangle_count; t += 16) {
    const Triangle* tri = triangles + t;
    const int32_t* corner = &tri[0].v[0];
    const __m512i index[3] = {_mm512_loadu_si512(corner), _mm512_loadu_si512(corner + 16),
                              _mm512_loadu_si512(corner + 32)};
    const __mmask16 at_end = _mm512_cmpeq_epi32_mask(index[0], last) |
                             _mm512_cmpeq_epi32_mask(index[1], last) |
                             _mm512_cmpeq_epi32_mask(index[2], last);
    if (at_end) {
      if (has_pending) AddToSums16(sum_bytes, pending_offsets, pending);
      has_pending = false;
      ComputeFaceAndPaddedVertexSums(p, triangles, t, t + 16, faces, sums);
      continue;
    }
    __m128 f[16];
    __m512 packed[3];
    FaceNormals16(p, tri, f, packed);
    float* face = reinterpret_cast<float*>(faces + t);
    _mm512_storeu_ps(face, packed[0]);
    _mm512_storeu_ps(face + 16, packed[1]);
    _mm512_storeu_ps(face + 32, packed[2]);
    CornerOffsets16(index, offsets);
    if (has_pending) AddToSums16(sum_bytes, pending_offsets, pending);
    for (int k = 0; k < 16; ++k) pending[k] = f[k];
    for (int k = 0; k < 48; k += 8)
      _mm512_store_si512(pending_offsets + k, _mm512_load_si512(offsets + k));
    has_pending = true;
  }
  if (has_pending) AddToSums16(sum_bytes, pending_offsets, pending);
  return t;
}

// NormalisePaddedSums4 for whole groups of sixteen vertices; returns how many
// vertices it did.
SORVANE_AVX512 int32_t NormalisePaddedSums16(float* sums, Vec3f* normals, int32_t count) {
  // The x, y and z of four padded vertices, packed.
  const __m512i pack = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
  const __m512 zero = _mm512_setzero_ps();
  float* out = reinterpret_cast<float*>(normals);
  int32_t v = 0;
  for (; v + 16 <= count; v += 16, out += 48) {
    float* s = sums + 4 * size_t(v);
    __m512 x = _mm512_loadu_ps(s), y = _mm512_loadu_ps(s + 16), z = _mm512_loadu_ps(s + 32),
           w = _mm512_loadu_ps(s + 48);
    _mm512_storeu_ps(s, zero);
    _mm512_storeu_ps(s + 16, zero);
    _mm512_storeu_ps(s + 32, zero);
    _mm512_storeu_ps(s + 48, zero);
    // Lane by lane: each lane's four vertices as x, y, z and w rows (the
    // lanes' order is undone by the second transpose).
    TransposeLanes4(x, y, z, w);
    const __m512 len2 =
        _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(x, x), _mm512_mul_ps(y, y)), _mm512_mul_ps(z, z));
    const __m512 inv = _mm512_div_ps(_mm512_set1_ps(1.0f), _mm512_sqrt_ps(len2));
    // A zero or NaN sum is kept as it is.
    const __mmask16 scale = _mm512_cmp_ps_mask(len2, zero, _CMP_GT_OQ);
    x = _mm512_mask_mul_ps(x, scale, x, inv);
    y = _mm512_mask_mul_ps(y, scale, y, inv);
    z = _mm512_mask_mul_ps(z, scale, z, inv);
    TransposeLanes4(x, y, z, w);
    // Three overlapping 64-byte stores and the last one exact.
    _mm512_storeu_ps(out, _mm512_permutexvar_ps(pack, x));
    _mm512_storeu_ps(out + 12, _mm512_permutexvar_ps(pack, y));
    _mm512_storeu_ps(out + 24, _mm512_permutexvar_ps(pack, z));
    _mm512_mask_storeu_ps(out + 36, 0x0FFF, _mm512_permutexvar_ps(pack, w));
  }
  return v;
}

bool ProcessorHasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  return has;
}
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

void RegisterImportSetupStep(int slot, const std::string& name, std::function<void()> step) {
  for (auto& s : SetupSteps())
    if (s.name == name) {
      s.slot = slot;
      s.step = std::move(step);
      return;
    }
  SetupSteps().push_back({slot, name, std::move(step)});
}

void ComputeFaceNormals(Vec3f* out, int32_t triangle_count, const Vec3f* positions,
                        const Triangle* triangles) {
  if (!out) return;
  for (int32_t t = 0; t < triangle_count; ++t) {
    const Triangle& tri = triangles[t];
    out[t] = FaceNormal(positions[tri[0]], positions[tri[1]], positions[tri[2]]);
  }
}

void ComputeRawFaceNormals() {
  if (!MeshRecord.FaceNormals || !MeshRecord.Triangles || !MeshRecord.Positions) return;
  const Vec3f* p = MeshRecord.Positions;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Triangle& tri = MeshRecord.Triangles[t];
    MeshRecord.FaceNormals[t] = Cross(p[tri[1]] - p[tri[0]], p[tri[2]] - p[tri[0]]);
  }
}

void ComputeVertexNormals(const Vec3f* face_normals, const Triangle* triangles,
                          int32_t vertex_count, int32_t triangle_count, Vec3f* out) {
  if (!out || vertex_count <= 0) return;
  std::memset(static_cast<void*>(out), 0, sizeof(Vec3f) * size_t(vertex_count));
  // Averaging and then normalising points the same way as normalising the sum,
  // so the per-vertex counts are not needed.
  for (int32_t t = 0; t < triangle_count; ++t) {
    const Vec3f fn = face_normals[t];
    const Triangle& tri = triangles[t];
    out[tri[0]] += fn;
    out[tri[1]] += fn;
    out[tri[2]] += fn;
  }
  NormaliseSums(out, vertex_count);
}

void UpdateVertexNormals() {
  if (!MeshRecord.FaceNormals || !MeshRecord.Positions || !MeshRecord.Triangles ||
      MeshRecord.VertexCount <= 0 || MeshRecord.TriangleCount <= 0)
    return;
  ComputeVertexNormals(MeshRecord.FaceNormals, MeshRecord.Triangles, MeshRecord.VertexCount,
                       MeshRecord.TriangleCount, MeshRecord.VertexNormals);
}

void AllowWideNormalPaths(bool allow) { wide_paths_allowed = allow; }

void ComputeFaceAndVertexNormals() {
  MeshRecordState& m = MeshRecord;
  if (!m.FaceNormals || !m.Positions || !m.Triangles || m.TriangleCount <= 0) return;
  if (!m.VertexNormals || m.VertexCount <= 0) {
    ComputeFaceNormals(m.FaceNormals, m.TriangleCount, m.Positions, m.Triangles);
    return;
  }
  const Vec3f* p = m.Positions;
  Vec3f* out = m.VertexNormals;
  const Triangle* triangles = m.Triangles;
  Vec3f* faces = m.FaceNormals;
#if defined(__SSE2__)
  // The sums in a padded copy, one 16-byte lane set per vertex: a corner's
  // add is one packed add (the fourth lane unused), in the same order per
  // vertex as the scalar adds, so the same bits. Without memory for it, the
  // plain loop below.
  thread_local MappedScratch scratch;
  float* sums = static_cast<float*>(scratch.Get(4 * sizeof(float) * size_t(m.VertexCount)));
  if (sums) {
    int32_t triangles_done = 0, vertices_done = 0;
#if defined(SORVANE_HAVE_AVX512_PATHS)
    const bool wide = wide_paths_allowed && ProcessorHasAvx512();
    if (wide)
      triangles_done = ComputeFaceAndPaddedVertexSums16(p, m.VertexCount, triangles,
                                                        m.TriangleCount, faces, sums);
#endif
    ComputeFaceAndPaddedVertexSums(p, triangles, triangles_done, m.TriangleCount, faces, sums);
#if defined(SORVANE_HAVE_AVX512_PATHS)
    if (wide) vertices_done = NormalisePaddedSums16(sums, out, m.VertexCount);
#endif
    NormalisePaddedSums4(sums, out, vertices_done, m.VertexCount);
    return;
  }
#endif
  std::memset(static_cast<void*>(out), 0, sizeof(Vec3f) * size_t(m.VertexCount));
  for (int32_t t = 0; t < m.TriangleCount; ++t) {
    const Triangle& tri = triangles[t];
    const Vec3f fn = FaceNormal(p[tri[0]], p[tri[1]], p[tri[2]]);
    faces[t] = fn;
    out[tri[0]] += fn;
    out[tri[1]] += fn;
    out[tri[2]] += fn;
  }
  NormaliseSums(out, m.VertexCount);
}

void ComputeVertexNormalsAngleWeighted() {
  if (!HasMeshArrays()) return;
  ZeroVertexNormals();
  const Vec3f* p = MeshRecord.Positions;
  Vec3f* out = MeshRecord.VertexNormals;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Vec3f fn = MeshRecord.FaceNormals[t];
    if (IsZero(fn)) continue;  // degenerate: no corner angles to weigh
    const Triangle& tri = MeshRecord.Triangles[t];
    for (int k = 0; k < 3; ++k) {
      const Vec3f& a = p[tri[k]];
      Vec3f e1 = p[tri[(k + 1) % 3]] - a;
      Vec3f e2 = p[tri[(k + 2) % 3]] - a;
      const float l1 = Length(e1), l2 = Length(e2);
      if (!(l1 > 0.0f) || !(l2 > 0.0f)) continue;
      float c = Dot(e1, e2) / (l1 * l2);
      c = std::min(1.0f, std::max(-1.0f, c));
      out[tri[k]] += fn * std::acos(c);
    }
  }
}

void AccumulateVertexNormalsNelsonMax() {
  if (!HasMeshArrays()) return;
  const Vec3f* p = MeshRecord.Positions;
  Vec3f* out = MeshRecord.VertexNormals;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Vec3f fn = MeshRecord.FaceNormals[t];
    if (!IsZero(fn)) AddNelsonMaxCorners(p, MeshRecord.Triangles[t], fn, out);
  }
}

void ComputeVertexNormalsNelsonMax() {
  if (!HasMeshArrays()) return;
  ZeroVertexNormals();
  AccumulateVertexNormalsNelsonMax();
}

void ComputeRawFaceAndNelsonMaxVertexNormals() {
  if (!HasMeshArrays()) return;
  ZeroVertexNormals();
  const Vec3f* p = MeshRecord.Positions;
  Vec3f* out = MeshRecord.VertexNormals;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Triangle& tri = MeshRecord.Triangles[t];
    const Vec3f fn = Cross(p[tri[1]] - p[tri[0]], p[tri[2]] - p[tri[0]]);
    MeshRecord.FaceNormals[t] = fn;
    if (!IsZero(fn)) AddNelsonMaxCorners(p, tri, fn, out);
  }
}

void ComputeVertexNormalsFeatureAngle(float c) {
  const VertexAdjacency* table = MeshRecord.VertexAdjacencyTable;
  if (!table || !MeshRecord.VertexNormals || !MeshRecord.FaceNormals) return;
  const int32_t n = std::min(MeshRecord.VertexCount, MeshRecord.VertexAdjacencyTableSize);
  for (int32_t v = 0; v < n; ++v) {
    const VertexAdjacency& a = table[v];
    if (a.IncidentTriangleCount <= 0 || !a.IncidentTriangles) continue;
    const Vec3f r = MeshRecord.VertexNormals[v];
    Vec3f sum;
    int selected = 0;
    for (int32_t j = 0; j < a.IncidentTriangleCount; ++j) {
      const Vec3f& fn = MeshRecord.FaceNormals[a.IncidentTriangles[j]];
      float k = std::fabs(Dot(r, fn));
      k = std::min(1.0f, std::max(0.0001f, k));
      if (k >= c) {
        sum += fn;
        ++selected;
      }
    }
    if (selected > 0) {
      const float len = Length(sum);
      if (len > 0.0f) MeshRecord.VertexNormals[v] = sum * (1.0f / len);
    }
  }
}

void FlipTriangles() {
  if (!MeshRecord.Triangles) return;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t)
    std::swap(MeshRecord.Triangles[t].v[0], MeshRecord.Triangles[t].v[2]);
  // Every triangle's edges 0 and 1 trade places: the neighbour table no
  // longer lines up.
  if (MeshRecord.TriangleCount > 0) MeshRecord.TriangleAdjacencyStale = 1;
}

void RefreshAfterAppend() {
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  if (MeshRecord.Colors) {
    HookUploadBuffers(kBufferColors);
    ColorsShown = 1;
    HookSetMenuCheck(kColorsMenuPath, true);
  }
  unsigned buffers = kBufferMesh;
  if (MeshRecord.TexCoords) buffers |= kBufferTexCoords;
  if (MeshRecord.GeneratedTexCoords) buffers |= kBufferGeneratedTexCoords;
  HookUploadBuffers(buffers);
  FreeAdjacencyTables();
  RefreshBoundsCenterExtent();
}

void RefreshBoundsCenterExtent() {
  if (!MeshRecord.Positions || MeshRecord.VertexCount <= 0) return;
  ComputeBoundingBox(MeshRecord.BoundsMax, MeshRecord.BoundsMin, MeshRecord.Positions,
                     MeshRecord.VertexCount);
  MeshRecord.Center = (MeshRecord.BoundsMin + MeshRecord.BoundsMax) * 0.5f;
  MeshRecord.Extent = AbsVector(MeshRecord.BoundsMin) + AbsVector(MeshRecord.BoundsMax);
}

void RefreshAfterInPlaceEdit() {
  RefreshBoundsCenterExtent();
  FillBorderEdgeSegments();
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  HookUploadBuffers(kBufferMesh);
}

void MoveModelToBarycenter() {
  if (!MeshRecord.Positions || MeshRecord.VertexCount <= 0) return;
  CenterPoints(MeshRecord.VertexCount, MeshRecord.Positions, MeshRecord.Positions);
  RefreshBoundsCenterExtent();
  HookUploadBuffers(kBufferPositions);
}

void ResetColors() {
  if (!MeshRecord.Colors || MeshRecord.VertexCount <= 0) return;
  FreeColors();
  ColorsShown = 0;
  HookSetMenuCheck(kColorsMenuPath, false);
  HookApplyMaterial("Diffused");
}

void OffsetVerticesAlongNormals(float thickness) {
  if (!MeshRecord.OffsetSurface || !MeshRecord.Positions || !MeshRecord.VertexNormals) return;
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
    MeshRecord.OffsetSurface[v] = MeshRecord.Positions[v] + MeshRecord.VertexNormals[v] * thickness;
}

void SetupViewAfterImport(bool centre) {
  if (centre) MoveModelToBarycenter();
  RunSetupSlot(2);
  if (MeshRecord.TriangleCount < 50000) {
    ProgressBegin();
    RebuildBorderEdges();
    RunSetupSlot(3);
    ProgressEnd();
  }
}
