#include "model/duplicate_vertices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "model/adjacency.h"
#include "model/hash_mix.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"

namespace {

inline bool ValidIndex(int32_t v, int32_t n) { return static_cast<uint32_t>(v) < static_cast<uint32_t>(n); }

// Bits of a coordinate with -0 folded onto +0, which compare equal.
inline uint64_t CoordinateBits(float f) {
  if (f == 0.0f) return 0;
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline uint64_t HashPosition(const Vec3f& p) {
  const uint64_t xy = CoordinateBits(p.x) | (CoordinateBits(p.y) << 32);
  return HashMix64(xy ^ HashMix64(CoordinateBits(p.z) + 0x9e3779b97f4a7c15ULL));
}

// Open-addressing table of the new vertices, keyed by exact position (float
// equality: -0 equals 0, NaN equals nothing). Slots hold the position itself,
// so a probe touches one cache line; the table starts at the size the
// expected number of distinct positions needs (at most half full) and grows
// past it when there are more.
class PositionTable {
 public:
  PositionTable(const Vec3f* positions, int32_t expected, LargeVector<int32_t>& source)
      : positions_(positions), source_(source) {
    size_t capacity = 1024;
    while (capacity < 2 * size_t(std::max(expected, 0))) capacity <<= 1;
    slots_.assign(capacity, Slot());
    mask_ = capacity - 1;
  }

  static uint64_t Hash(const Vec3f& p) { return HashPosition(p); }
  void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[size_t(hash) & mask_]); }

  // The new number of the vertex at that position (whose hash is given),
  // adding it when new.
  int32_t FindOrAdd(int32_t old_vertex, uint64_t hash) {
    const Vec3f p = positions_[old_vertex];
    size_t s = size_t(hash) & mask_;
    for (;; s = (s + 1) & mask_) {
      const Slot& e = slots_[s];
      if (e.id < 0) break;
      if (e.p.x == p.x && e.p.y == p.y && e.p.z == p.z) return e.id;
    }
    const int32_t id = int32_t(source_.size());
    source_.push_back(old_vertex);
    slots_[s].p = p;
    slots_[s].id = id;
    if (2 * source_.size() > slots_.size()) Grow();
    return id;
  }

 private:
  struct Slot {
    Vec3f p;
    int32_t id = -1;
  };

  void Grow() {
    LargeVector<Slot> old(2 * slots_.size(), Slot());
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& e : old) {
      if (e.id < 0) continue;
      size_t s = size_t(HashPosition(e.p)) & mask_;
      while (slots_[s].id >= 0) s = (s + 1) & mask_;
      slots_[s] = e;
    }
  }

  const Vec3f* positions_;
  LargeVector<int32_t>& source_;
  LargeVector<Slot> slots_;
  size_t mask_ = 0;
};

// Lookups run in small blocks: the hashes of a block are computed and their
// slots fetched ahead, then the block is numbered in order.
constexpr int32_t kBlock = 16;

// array[i] = array[source[i]] for the new vertices, through one scratch block.
template <class T>
void Gather(T* array, const LargeVector<int32_t>& source, LargeVector<unsigned char>& scratch,
            int per_vertex = 1) {
  if (!array) return;
  T* tmp = reinterpret_cast<T*>(scratch.data());
  const size_t n = source.size();
  for (size_t i = 0; i < n; ++i)
    for (int j = 0; j < per_vertex; ++j)
      tmp[i * per_vertex + j] = array[size_t(source[i]) * per_vertex + j];
  std::memcpy(static_cast<void*>(array), tmp, sizeof(T) * n * size_t(per_vertex));
}

// Mapped corners of triangle t, or false when it is dropped (a corner out of
// range, or two corners merged).
inline bool MappedTriangle(const VertexMergePlan& plan, const Triangle& t, int32_t nv,
                           Triangle& out) {
  for (int k = 0; k < 3; ++k) {
    if (!ValidIndex(t[k], nv)) return false;
    out[k] = plan.new_index[size_t(t[k])];
  }
  return out[0] != out[1] && out[1] != out[2] && out[0] != out[2];
}

void CompactTriangleArrays(const VertexMergePlan& plan, int32_t nv, int32_t nt) {
  Triangle* tris = MeshRecord.Triangles;
  Vec3f* normals = MeshRecord.FaceNormals;
  Vec3f* lines = MeshRecord.FaceNormalLines;
  int32_t kept = 0;
  for (int32_t t = 0; t < nt; ++t) {
    Triangle mapped;
    if (!MappedTriangle(plan, tris[t], nv, mapped)) continue;
    tris[kept] = mapped;
    if (normals) normals[kept] = normals[t];
    if (lines) {
      lines[2 * size_t(kept)] = lines[2 * size_t(t)];
      lines[2 * size_t(kept) + 1] = lines[2 * size_t(t) + 1];
    }
    ++kept;
  }
}

// The base counts follow the first part: the vertices numbered while the
// first part was walked, and its triangles that were kept.
void RemapBaseCounts(const VertexMergePlan& plan, int32_t nv, int32_t nt) {
  const int32_t base_v = std::clamp(MeshRecord.BaseVertexCount, 0, nv);
  const int32_t base_t = std::clamp(MeshRecord.BaseTriangleCount, 0, nt);
  int32_t new_base_v = 0, new_base_t = 0;
  if (nt > 0) {
    for (int32_t t = 0; t < base_t; ++t) {
      const Triangle& tri = MeshRecord.Triangles[t];
      bool valid = true;
      for (int k = 0; k < 3; ++k) {
        if (!ValidIndex(tri[k], nv)) {
          valid = false;
          continue;
        }
        new_base_v = std::max(new_base_v, plan.new_index[size_t(tri[k])] + 1);
      }
      Triangle mapped;
      if (valid && MappedTriangle(plan, tri, nv, mapped)) ++new_base_t;
    }
  } else {
    for (int32_t v = 0; v < base_v; ++v)
      new_base_v = std::max(new_base_v, plan.new_index[size_t(v)] + 1);
  }
  if (MeshRecord.BaseVertexCount > 0) MeshRecord.BaseVertexCount = new_base_v;
  if (MeshRecord.BaseTriangleCount > 0) MeshRecord.BaseTriangleCount = new_base_t;
}

}  // namespace

bool PlanDuplicateMerge(const Vec3f* positions, int32_t nv, const Triangle* triangles, int32_t nt,
                        VertexMergePlan& plan) {
  plan = VertexMergePlan();
  if (!positions || nv < 1) return false;
  const bool mesh = triangles && nt > 0;
  plan.new_index.assign(size_t(nv), -1);
  plan.source.reserve(size_t(nv));
  // A surface has about half as many distinct positions as triangles
  // (Euler), however its vertices are numbered: the table starts sized for
  // that with a little room (an open grid has a few more), so a mesh rarely
  // grows it (each growth fills fresh pages and rehashes), while a triangle
  // soup, whose vertex count is six times that, does not get a table sized
  // for its vertex count.
  const int64_t expected =
      mesh ? std::min<int64_t>(nv, int64_t(nt) / 2 + int64_t(nt) / 64 + 1024) : int64_t(nv) / 8;
  PositionTable table(positions, int32_t(expected), plan.source);
  uint64_t hashes[3 * kBlock];
  if (mesh) {
    int32_t kept = 0;
    for (int32_t first = 0; first < nt; first += kBlock) {
      const int32_t last = std::min(nt, first + kBlock);
      for (int32_t t = first; t < last; ++t)
        for (int k = 0; k < 3; ++k) {
          const int32_t v = triangles[t][k];
          if (ValidIndex(v, nv) && plan.new_index[size_t(v)] < 0) {
            const uint64_t h = PositionTable::Hash(positions[v]);
            hashes[3 * (t - first) + k] = h;
            table.Prefetch(h);
          }
        }
      for (int32_t t = first; t < last; ++t) {
        const Triangle& tri = triangles[t];
        if (!ValidIndex(tri[0], nv) || !ValidIndex(tri[1], nv) || !ValidIndex(tri[2], nv))
          continue;
        int32_t id[3];
        for (int k = 0; k < 3; ++k) {
          int32_t& n = plan.new_index[size_t(tri[k])];
          if (n < 0) n = table.FindOrAdd(tri[k], hashes[3 * (t - first) + k]);
          id[k] = n;
        }
        if (id[0] != id[1] && id[1] != id[2] && id[0] != id[2]) ++kept;
      }
    }
    plan.triangle_count = kept;
  } else {
    for (int32_t first = 0; first < nv; first += kBlock) {
      const int32_t last = std::min(nv, first + kBlock);
      for (int32_t v = first; v < last; ++v) {
        hashes[v - first] = PositionTable::Hash(positions[v]);
        table.Prefetch(hashes[v - first]);
      }
      for (int32_t v = first; v < last; ++v)
        plan.new_index[size_t(v)] = table.FindOrAdd(v, hashes[v - first]);
    }
  }
  plan.vertex_count = int32_t(plan.source.size());
  if (plan.vertex_count < 2 || (mesh && plan.triangle_count < 1)) return false;
  plan.identity = plan.vertex_count == nv && (!mesh || plan.triangle_count == nt);
  for (int32_t v = 0; plan.identity && v < nv; ++v) plan.identity = plan.new_index[size_t(v)] == v;
  return true;
}

int32_t ApplyMergeToTriangles(const VertexMergePlan& plan, const Triangle* source,
                              int32_t triangle_count, Triangle* destination) {
  const int32_t nv = int32_t(plan.new_index.size());
  int32_t kept = 0;
  for (int32_t t = 0; t < triangle_count; ++t) {
    Triangle mapped;
    if (MappedTriangle(plan, source[t], nv, mapped)) destination[kept++] = mapped;
  }
  return kept;
}

int MergeDuplicatePoints(const Vec3f* positions, int32_t vertex_count, const ColorRGBA* colors,
                         const Triangle* triangles, int32_t triangle_count, Vec3f* positions_out,
                         ColorRGBA* colors_out, Triangle* triangles_out, int32_t& vertex_count_out,
                         int32_t& triangle_count_out, std::vector<int32_t>* vertex_map) {
  if (vertex_count < 1 || !positions) return 0;
  try {
    VertexMergePlan plan;
    if (!PlanDuplicateMerge(positions, vertex_count, triangles, triangle_count, plan)) return 0;
    const size_t n = size_t(plan.vertex_count);
    // Gather into scratch first: the outputs may be the inputs.
    LargeVector<Vec3f> new_positions(n);
    for (size_t i = 0; i < n; ++i) new_positions[i] = positions[plan.source[i]];
    LargeVector<ColorRGBA> new_colors;
    if (colors && colors_out) {
      new_colors.resize(n);
      for (size_t i = 0; i < n; ++i) new_colors[i] = colors[plan.source[i]];
    }
    if (positions_out) std::memcpy(positions_out, new_positions.data(), sizeof(Vec3f) * n);
    if (!new_colors.empty()) std::memcpy(colors_out, new_colors.data(), sizeof(ColorRGBA) * n);
    if (triangles && triangle_count > 0) {
      if (triangles_out) ApplyMergeToTriangles(plan, triangles, triangle_count, triangles_out);
      triangle_count_out = plan.triangle_count;
    }
    vertex_count_out = plan.vertex_count;
    if (vertex_map) vertex_map->assign(plan.new_index.begin(), plan.new_index.end());
    return 1;
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
    return 0;
  }
}

namespace {

// The widest per-vertex element among the model's arrays that exist: the
// gather's scratch holds one array at a time.
size_t WidestVertexElementBytes() {
  size_t widest = sizeof(Vec3f);
  if (MeshRecord.Colors) widest = std::max(widest, sizeof(ColorRGBA));
  if (MeshRecord.TexCoords) widest = std::max(widest, sizeof(TexCoord));
  if (MeshRecord.VertexNormalLines) widest = std::max(widest, 2 * sizeof(Vec3f));
  return widest;
}

}  // namespace

void GatherModelVertexArrays(const LargeVector<int32_t>& source,
                             LargeVector<unsigned char>& scratch) {
  const size_t need = source.size() * WidestVertexElementBytes();
  if (scratch.size() < need) scratch.resize(need);
  Gather(MeshRecord.Positions, source, scratch);
  Gather(MeshRecord.Colors, source, scratch);
  Gather(MeshRecord.TexCoords, source, scratch);
  Gather(MeshRecord.GeneratedTexCoords, source, scratch);
  Gather(MeshRecord.OffsetSurface, source, scratch);
  Gather(MeshRecord.VertexNormals, source, scratch);
  Gather(MeshRecord.VertexNormalLines, source, scratch, 2);
  MeshRecord.VertexCount = int32_t(source.size());
}

void ApplyVertexPlanToModel(const VertexMergePlan& plan, int32_t nv, int32_t nt,
                            LargeVector<unsigned char>& scratch) {
  GatherModelVertexArrays(plan.source, scratch);
  RemapBaseCounts(plan, nv, nt);
  if (nt > 0) CompactTriangleArrays(plan, nv, nt);
  MeshRecord.VertexCount = plan.vertex_count;
  if (nt > 0) MeshRecord.TriangleCount = plan.triangle_count;
  // Whatever was built on the old numbering is void.
  ClearVertexAdjacencyLists();
  FreeTriangleAdjacency();
}

void RemoveDuplicateVertices(bool recompute_normals) {
  if (!MeshRecord.Positions || MeshRecord.VertexCount < 1) return;
  RemovedVertexCount = MeshRecord.VertexCount;
  const int32_t nv = MeshRecord.VertexCount;
  const int32_t nt = MeshRecord.Triangles ? MeshRecord.TriangleCount : 0;
  VertexMergePlan plan;
  LargeVector<unsigned char> scratch;
  bool merged = false;
  try {
    merged = PlanDuplicateMerge(MeshRecord.Positions, nv, MeshRecord.Triangles, nt, plan);
    if (merged && !plan.identity)
      scratch.resize(size_t(plan.vertex_count) * WidestVertexElementBytes());
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
    merged = false;
  }
  if (!merged) {
    RemovedVertexCount -= MeshRecord.VertexCount;
    return;
  }

  if (!plan.identity) ApplyVertexPlanToModel(plan, nv, nt, scratch);

  if (recompute_normals && MeshRecord.FaceNormals)
    ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                       MeshRecord.Triangles);
  if (recompute_normals && MeshRecord.VertexNormals) UpdateVertexNormals();
  HookUploadBuffers(kBufferMesh | (MeshRecord.OffsetSurface ? kBufferOffsetSurface : 0u));
  if (MeshRecord.Colors) HookUploadBuffers(kBufferColors);
  if (!plan.identity) {
    const unsigned textures = (MeshRecord.TexCoords ? unsigned(kBufferTexCoords) : 0u) |
                              (MeshRecord.GeneratedTexCoords ? unsigned(kBufferGeneratedTexCoords) : 0u);
    if (textures) HookUploadBuffers(textures);
  }
  RemovedVertexCount -= MeshRecord.VertexCount;
}
