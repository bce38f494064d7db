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

// The face normals, and each vertex's sum of its triangles' face normals
// (padded: x, y, z and an unused lane), in triangle order, added to sums that
// start at zero.
void ComputeFaceAndPaddedVertexSums(const Vec3f* p, const Triangle* triangles,
                                    int32_t triangle_count, Vec3f* faces, float* sums) {
  const auto add = [sums](int32_t v, __m128 f) {
    float* s = sums + 4 * size_t(v);
    _mm_storeu_ps(s, _mm_add_ps(_mm_loadu_ps(s), f));
  };
  int32_t t = 0;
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
// (cleared as they are read, not in a pass of their own).
void NormalisePaddedSums4(float* sums, Vec3f* normals, int32_t count) {
  float* f = reinterpret_cast<float*>(normals);
  int32_t v = 0;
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
  NormaliseSums(normals + (count & ~3), count & 3);
}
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
    ComputeFaceAndPaddedVertexSums(p, triangles, m.TriangleCount, faces, sums);
    NormalisePaddedSums4(sums, out, m.VertexCount);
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
