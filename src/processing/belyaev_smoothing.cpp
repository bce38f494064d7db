#include "processing/belyaev_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "model/large_array.h"
#include "model/mesh_record.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "processing/tool_apply.h"

float BelyaevThreshold(float delta_degrees) {
  const float t = std::cos(delta_degrees * float(M_PI) / 180.0f);
  return t < 0.0f ? 0.0f : t;
}

namespace {

// Eight floats: the normal pass weighs eight neighbouring normals at once.
// On the x86-64 baseline each operation is two SSE instructions; the AVX
// clone of the pass below runs them as one (no FMA in either, so both give
// the same bits).
typedef float Floats8 __attribute__((vector_size(32)));

// The normals of up to eight triangles around one vertex, by component.
// Unused lanes hold the zero normal, which adds nothing to a sum.
struct NormalGroup {
  float x[8], y[8], z[8];
};

// Triangles are averaged this many vertices after their highest corner's
// copies were written: a vector load right behind the scalar stores it
// reads would wait for them to leave the store buffer.
constexpr size_t kAverageDelay = 8;
// Triangles averaged together: their square roots and divisions as one
// vector operation each.
constexpr int32_t kAverageBatch = 4;

// Where a vertex's groups lie in the ring of groups.
struct GroupSpan {
  int32_t first, count;
};

// What the normal pass reads besides the normals, built once per Apply
// (the connectivity does not change between passes). The triangles are
// taken in the order of their highest corner: vertex by vertex, the normals
// around the vertex are copied into its groups, then every triangle whose
// highest corner it is gets averaged from its corners' groups (all copied by
// then) and overwritten in place (no later copy reads it); the sums are
// taken in another order than one corner after the other, so they differ
// from it by rounding only. A vertex's groups
// are needed only until its last triangle is averaged, so they live in a
// ring sized for the longest such stretch: on a mesh numbered row by row,
// a few rows of groups that stay in the cache.
//
// The arrays are scratch blocks advised onto huge pages and never zeroed
// (every entry is written before it is read): a model-sized table in small
// pages costs a page fault per 4 KiB, which on a loaded machine takes longer
// than filling it.
struct NormalPassTables {
  const int32_t* incident_start = nullptr;  // vertex_count + 1
  const int32_t* incident = nullptr;        // triangles around each vertex
  const GroupSpan* span = nullptr;          // vertex_count
  const int32_t* last_start = nullptr;      // vertex_count + 1: into by_last
  const int32_t* by_last = nullptr;         // triangles by highest corner, null
                                            // when that is their own order
  NormalGroup* ring = nullptr;              // refilled every pass
  ScratchArray<int32_t> incident_start_block, incident_block, last_start_block, by_last_block;
  ScratchArray<GroupSpan> span_block;
  ScratchArray<NormalGroup> ring_block;
  // One more than the largest difference between two corners of a
  // triangle (at most the vertex count): how far back a vertex's old
  // position may still be read.
  int32_t reach = 1;
  bool built = false;
};

// The passes' model-sized scratch, kept across the passes of one Apply so
// that each pass writes memory already mapped instead of faulting in fresh
// pages (sixty passes at the defaults). The fitting pass reads the normal
// pass's incident lists.
struct BelyaevScratch {
  NormalPassTables normal;
  ScratchArray<Vec3f> pending;  // the fitting pass's new positions not yet written
  // With "Exclude Border": 1 for the ends of border edges, built once.
  ScratchArray<uint8_t> border;
  bool border_built = false;
};

// The triangles around a corner (none when the vertex has no list).
inline int32_t CornerCount(const SmoothingMesh& mesh, int32_t v) {
  const VertexAdjacency& a = mesh.vertex_adjacency[v];
  return a.IncidentTriangles ? a.IncidentTriangleCount : 0;
}

// The normal pass's order: step by step, the vertex of that number has its
// groups copied (while there is one), then `fn(step, first, end)` is called
// for each batch of kAverageBatch triangles, places [first, end) in the
// order by highest corner, whose highest corner was copied kAverageDelay
// steps or more before; the last call may take fewer.
template <class Fn>
void ForEachAveragingBatch(const int32_t* last_start, size_t nv, Fn&& fn) {
  int32_t next = 0;
  const size_t steps = nv + kAverageDelay;
  for (size_t step = kAverageDelay; step < steps; ++step) {
    const int32_t ready = last_start[step - kAverageDelay + 1];
    for (; ready - next >= kAverageBatch; next += kAverageBatch)
      fn(step, next, next + kAverageBatch);
  }
  const int32_t total = last_start[nv];
  if (next < total) fn(steps - 1, next, total);
}

inline int32_t HighestCorner(const Triangle& tri) {
  return std::max(tri[0], std::max(tri[1], tri[2]));
}

void BuildNormalPassTables(const SmoothingMesh& mesh, NormalPassTables& t) {
  const size_t nv = size_t(mesh.vertex_count), nt = size_t(mesh.triangle_count);
  int32_t* incident_start = t.incident_start_block.Get(nv + 1);
  incident_start[0] = 0;
  for (size_t v = 0; v < nv; ++v)
    incident_start[v + 1] = incident_start[v] + CornerCount(mesh, int32_t(v));
  int32_t* incident = t.incident_block.Get(size_t(incident_start[nv]) + 1);
  for (size_t v = 0; v < nv; ++v) {
    const VertexAdjacency& a = mesh.vertex_adjacency[v];
    std::copy(a.IncidentTriangles, a.IncidentTriangles + CornerCount(mesh, int32_t(v)),
              incident + incident_start[v]);
  }
  // A counting sort by highest corner: last_start[h + 1] counts, then each
  // triangle goes to last_start[h]++, which leaves last_start[h] at the
  // start of h + 1's run; one shift puts the starts back.
  int32_t* last_start = t.last_start_block.Get(nv + 1);
  std::fill(last_start, last_start + nv + 1, 0);
  int32_t spread = 0, previous = 0;
  bool in_order = true;
  for (size_t i = 0; i < nt; ++i) {
    const Triangle& tri = mesh.triangles[i];
    const int32_t h = HighestCorner(tri);
    ++last_start[size_t(h) + 1];
    spread = std::max(spread, h - std::min(tri[0], std::min(tri[1], tri[2])));
    in_order = in_order && h >= previous;
    previous = h;
  }
  t.reach = int32_t(std::min(int64_t(spread) + 1, std::max(int64_t(nv), int64_t(1))));
  for (size_t v = 0; v < nv; ++v) last_start[v + 1] += last_start[v];
  // Triangles numbered in that order already (a grid numbered row by row)
  // need no table.
  int32_t* by_last = nullptr;
  if (!in_order) {
    by_last = t.by_last_block.Get(nt + 1);
    for (size_t i = 0; i < nt; ++i)
      by_last[size_t(last_start[size_t(HighestCorner(mesh.triangles[i]))]++)] = int32_t(i);
    std::copy_backward(last_start, last_start + nv, last_start + nv + 1);
    last_start[0] = 0;
  }
  // Groups numbered one after the other: the vertex's first number in
  // span.first for now.
  GroupSpan* span = t.span_block.Get(nv + 1);
  int32_t most = 0;
  int32_t at = 0;
  for (size_t v = 0; v < nv; ++v) {
    const int32_t count = (incident_start[v + 1] - incident_start[v] + 7) / 8;
    span[v] = {at, count};
    at += count;
    most = std::max(most, count);
  }
  span[nv] = {at, 0};
  // The step at which each vertex's groups are last read.
  ScratchArray<int32_t> last_use_block;
  int32_t* last_use = last_use_block.Get(nv);
  for (size_t v = 0; v < nv; ++v) last_use[v] = int32_t(v);
  ForEachAveragingBatch(last_start, nv, [&](size_t step, int32_t first, int32_t end) {
    for (int32_t k = first; k < end; ++k) {
      const Triangle& tri = mesh.triangles[by_last ? by_last[k] : k];
      for (int c = 0; c < 3; ++c) last_use[tri[c]] = std::max(last_use[tri[c]], int32_t(step));
    }
  });
  // While a vertex's groups are alive, those of the vertices copied up to
  // then are too.
  int64_t live = 0;
  for (size_t v = 0; v < nv; ++v) {
    const size_t u = std::min(size_t(last_use[v]), nv - 1);
    live = std::max(live, int64_t(span[u].first) + span[u].count - span[v].first);
  }
  // Groups live together span at most `live` consecutive numbers, so with a
  // ring of more than that, number g sits at g mod size; a vertex whose
  // groups would wrap runs on into a tail past the end instead (one such
  // vertex at most is alive at a time).
  const int64_t size = live + 2 * int64_t(most) + 8;
  for (size_t v = 0; v < nv; ++v) span[v].first = int32_t(span[v].first % size);
  // One group more, for a start on a 32-byte boundary. The copy fills every
  // group before the averaging reads it.
  NormalGroup* ring = t.ring_block.Get(size_t(size + most + 1));
  t.ring =
      reinterpret_cast<NormalGroup*>((reinterpret_cast<uintptr_t>(ring) + 31) & ~uintptr_t(31));
  t.incident_start = incident_start;
  t.incident = incident;
  t.span = span;
  t.last_start = last_start;
  t.by_last = by_last;
  t.built = true;
}

inline void Load8(const float* p, Floats8& v) { std::memcpy(&v, p, sizeof v); }

typedef float Floats4 __attribute__((vector_size(16)));

// The sums of the eight lanes of x, y and z as the first three lanes, each
// added in the same order on every target:
// ((l0 + l4) + (l2 + l6)) + ((l1 + l5) + (l3 + l7)).
inline Floats4 Sum8x3(const Floats8& x, const Floats8& y, const Floats8& z) {
  const Floats4 zero4 = {0.0f, 0.0f, 0.0f, 0.0f};
  const Floats4 ax =
      __builtin_shufflevector(x, x, 0, 1, 2, 3) + __builtin_shufflevector(x, x, 4, 5, 6, 7);
  const Floats4 ay =
      __builtin_shufflevector(y, y, 0, 1, 2, 3) + __builtin_shufflevector(y, y, 4, 5, 6, 7);
  const Floats4 az =
      __builtin_shufflevector(z, z, 0, 1, 2, 3) + __builtin_shufflevector(z, z, 4, 5, 6, 7);
  // Lanes 0 and 2 of each, then lanes 1 and 3.
  const Floats4 even =
      __builtin_shufflevector(ax, ay, 0, 4, 1, 5) + __builtin_shufflevector(ax, ay, 2, 6, 3, 7);
  const Floats4 odd = __builtin_shufflevector(az, zero4, 0, 4, 1, 5) +
                      __builtin_shufflevector(az, zero4, 2, 6, 3, 7);
  return __builtin_shufflevector(even, odd, 0, 1, 4, 5) +
         __builtin_shufflevector(even, odd, 2, 3, 6, 7);
}

inline Floats4 Sqrt4(const Floats4& v) {
#if defined(__SSE__)
  return Floats4(_mm_sqrt_ps(__m128(v)));
#else
  return Floats4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

__attribute__((target_clones("avx", "default"))) void NormalPassOnTables(const SmoothingMesh& mesh,
                                                                         Vec3f* n, float threshold,
                                                                         NormalPassTables& t) {
  const Floats8 zero = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  const Floats8 one = zero + 1.0f;
  const Floats8 thr = zero + threshold;
  // The lower clamp raised to the threshold: a lane below the threshold then
  // sits on it and weighs (thr - thr)^2 = 0, adding x 0 = +-0 to a sum that
  // is never -0 (the sum keeps its bits), so no lane needs a mask.
  const Floats8 floor = zero + std::max(0.0001f, threshold);
  const GroupSpan* span = t.span;
  NormalGroup* ring = t.ring;
  const size_t nv = size_t(mesh.vertex_count);
  // The sums of one batch, by triangle.
  auto average = [&](int32_t first, int32_t end) {
    Floats4 sum[kAverageBatch];
    for (int32_t b = 0; b < kAverageBatch; ++b) {
      const int32_t k = std::min(first + b, end - 1);
      const int32_t i = t.by_last ? t.by_last[k] : k;
      const Vec3f ni = n[i];
      const Floats8 nx = zero + ni.x, ny = zero + ni.y, nz = zero + ni.z;
      Floats8 sx = zero, sy = zero, sz = zero;
      for (int c = 0; c < 3; ++c) {
        const GroupSpan& corner = span[mesh.triangles[i][c]];
        for (const NormalGroup* q = ring + corner.first; q < ring + corner.first + corner.count;
             ++q) {
          Floats8 x, y, z;
          Load8(q->x, x);
          Load8(q->y, y);
          Load8(q->z, z);
          Floats8 m = nx * x + ny * y + nz * z;
          m = m < floor ? floor : m;
          m = one < m ? one : m;
          const Floats8 w = (m - thr) * (m - thr);
          sx += x * w;
          sy += y * w;
          sz += z * w;
        }
      }
      sum[b] = Sum8x3(sx, sy, sz);
    }
    // Lengths and their reciprocals, four triangles at once.
    const Floats4 x01 = __builtin_shufflevector(sum[0], sum[1], 0, 4, 1, 5);
    const Floats4 x23 = __builtin_shufflevector(sum[2], sum[3], 0, 4, 1, 5);
    const Floats4 z01 = __builtin_shufflevector(sum[0], sum[1], 2, 6, 3, 7);
    const Floats4 z23 = __builtin_shufflevector(sum[2], sum[3], 2, 6, 3, 7);
    const Floats4 x = __builtin_shufflevector(x01, x23, 0, 1, 4, 5);
    const Floats4 y = __builtin_shufflevector(x01, x23, 2, 3, 6, 7);
    const Floats4 z = __builtin_shufflevector(z01, z23, 0, 1, 4, 5);
    const Floats4 length = Sqrt4(x * x + y * y + z * z);
    const Floats4 inverse = Floats4{1.0f, 1.0f, 1.0f, 1.0f} / length;
    for (int32_t b = 0; b < end - first; ++b) {
      const float l = length[b];
      if (l > 0.0f && l <= std::numeric_limits<float>::max()) {
        const float r = inverse[b];
        n[t.by_last ? t.by_last[first + b] : first + b] = Vec3f(x[b] * r, y[b] * r, z[b] * r);
      }
    }
  };
  int32_t next = 0;
  const size_t steps = nv + kAverageDelay;
  for (size_t step = 0; step < steps; ++step) {
    if (step < nv) {
      // Copy the normals around the vertex (all still those before the pass).
      const int32_t* around = t.incident + t.incident_start[step];
      const int32_t count = t.incident_start[step + 1] - t.incident_start[step];
      // Lanes past the last normal get the zero normal (the ring slot held
      // another vertex's groups).
      NormalGroup* g = ring + span[step].first;
      for (int32_t q = 0; q < span[step].count; ++q, ++g, around += 8) {
        const int32_t left = count - 8 * q;
        for (int l = 0; l < 8; ++l) {
          const Vec3f nt = l < left ? n[around[l]] : Vec3f();
          g->x[l] = nt.x;
          g->y[l] = nt.y;
          g->z[l] = nt.z;
        }
      }
    }
    // Average the triangles whose corners have all been copied, as
    // ForEachAveragingBatch orders them.
    if (step < kAverageDelay) continue;
    const int32_t ready = t.last_start[step - kAverageDelay + 1];
    for (; ready - next >= kAverageBatch; next += kAverageBatch)
      average(next, next + kAverageBatch);
  }
  if (next < t.last_start[nv]) average(next, t.last_start[nv]);
}

void NormalStep(const SmoothingMesh& mesh, Vec3f* face_normals, float threshold,
                BelyaevScratch& scratch) {
  if (!mesh.triangles || !mesh.vertex_adjacency || !face_normals) return;
  if (!scratch.normal.built) BuildNormalPassTables(mesh, scratch.normal);
  NormalPassOnTables(mesh, face_normals, threshold, scratch.normal);
}

inline Floats4 Load3(const Vec3f& v) { return Floats4{v.x, v.y, v.z, 0.0f}; }

// The fitting pass, vertex by vertex in index order. Every term
// n (n . (C - P)) is taken from the positions before the pass, so a vertex's
// new position waits in a ring until no vertex still to come can read the
// old one (the corners of a triangle lie less than `reach` numbers apart).
// The terms are four lanes wide (x, y, z and a lane that is not used), added
// in the order of the scalar formula, so the result has its bits; the AVX
// clone only loads the three coordinates in fewer instructions.
__attribute__((target_clones("avx", "default"))) void FitPassOnTables(const SmoothingMesh& mesh,
                                                                      const Vec3f* face_normals,
                                                                      const uint8_t* border,
                                                                      const NormalPassTables& t,
                                                                      Vec3f* pending) {
  const size_t nv = size_t(mesh.vertex_count);
  const size_t reach = size_t(t.reach);
  Vec3f* p = mesh.positions;
  const Triangle* triangles = mesh.triangles;
  size_t slot = 0;
  for (size_t v = 0; v < nv; ++v) {
    const int32_t first = t.incident_start[v], end = t.incident_start[v + 1];
    Vec3f moved = p[v];
    if (first != end && !(border && border[v])) {
      const Floats4 pv = Load3(p[v]);
      Floats4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int32_t j = first; j < end; ++j) {
        const int32_t i = t.incident[j];
        const Triangle& tri = triangles[i];
        const Floats4 c = (Load3(p[tri[0]]) + Load3(p[tri[1]]) + Load3(p[tri[2]])) * 0.33333334f;
        const Floats4 n = Load3(face_normals[i]);
        const Floats4 m = n * (c - pv);
        const Floats4 dot = (__builtin_shufflevector(m, m, 0, 0, 0, 0) +
                             __builtin_shufflevector(m, m, 1, 1, 1, 1)) +
                            __builtin_shufflevector(m, m, 2, 2, 2, 2);
        sum += n * dot;
      }
      const float inverse = 1.0f / float(end - first);
      moved = Vec3f(pv[0] + sum[0] * inverse, pv[1] + sum[1] * inverse, pv[2] + sum[2] * inverse);
    }
    if (v >= reach) p[v - reach] = pending[slot];
    pending[slot] = moved;
    if (++slot == reach) slot = 0;
  }
  // The last `reach` vertices (or all of them), oldest first.
  const size_t tail = nv > reach ? nv - reach : 0;
  slot = tail % reach;
  for (size_t v = tail; v < nv; ++v) {
    p[v] = pending[slot];
    if (++slot == reach) slot = 0;
  }
}

void FitStep(const SmoothingMesh& mesh, const Vec3f* face_normals, bool exclude_border,
             BelyaevScratch& scratch) {
  if (!mesh.positions || !mesh.triangles || !mesh.vertex_adjacency || !face_normals) return;
  if (!scratch.normal.built) BuildNormalPassTables(mesh, scratch.normal);
  const size_t nv = size_t(mesh.vertex_count);
  const uint8_t* border = nullptr;
  if (exclude_border) {
    uint8_t* flags = scratch.border.Get(nv + 1);
    if (!scratch.border_built) {
      std::fill(flags, flags + nv, uint8_t(0));
      ForEachBorderEdge(mesh, [&](int32_t a, int32_t b) { flags[a] = flags[b] = 1; });
      scratch.border_built = true;
    }
    border = flags;
  }
  FitPassOnTables(mesh, face_normals, border, scratch.normal,
                  scratch.pending.Get(size_t(scratch.normal.reach)));
}

}  // namespace

void BelyaevNormalStep(const SmoothingMesh& mesh, Vec3f* face_normals, float threshold) {
  BelyaevScratch scratch;
  NormalStep(mesh, face_normals, threshold, scratch);
}

void BelyaevFitStep(const SmoothingMesh& mesh, const Vec3f* face_normals, bool exclude_border) {
  BelyaevScratch scratch;
  FitStep(mesh, face_normals, exclude_border, scratch);
}

void BelyaevSmoothApply(int iterations, int normal_iterations, int fit_iterations,
                        float delta_degrees, bool exclude_border) {
  const float threshold = BelyaevThreshold(delta_degrees);
  RunInPlaceToolApply(&BusyFlagSet::Smoothing, [&] {
    Vec3f* n = MeshRecord.FaceNormals;
    const SmoothingMesh mesh = CurrentModelSmoothingMesh();
    if (!n || !mesh.vertex_adjacency) return false;
    ProgressBegin();
    try {
      BelyaevScratch scratch;
      for (int i = 0; i < iterations; ++i) {
        for (int k = 0; k < normal_iterations; ++k) NormalStep(mesh, n, threshold, scratch);
        for (int k = 0; k < fit_iterations; ++k) FitStep(mesh, n, exclude_border, scratch);
        ComputeFaceNormals(n, mesh.triangle_count, mesh.positions, mesh.triangles);
      }
    } catch (const std::bad_alloc&) {
      // The model keeps the passes it finished.
      CheckAllocationOrWarn1(nullptr);
    }
    ProgressEnd();
    return true;
  });
}
