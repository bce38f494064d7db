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

// One finaliser over the three coordinates: z is spread over the word by a
// multiply before it joins x and y.
inline uint64_t HashPosition(const Vec3f& p) {
  const uint64_t xy = CoordinateBits(p.x) | (CoordinateBits(p.y) << 32);
  return HashMix64(xy ^ (CoordinateBits(p.z) * 0x9e3779b97f4a7c15ULL));
}

// Per vertex, the lowest-numbered vertex at its exact position (float
// equality: -0 equals 0, NaN equals nothing), itself when it is the first.
// The vertices are scattered by the top bits of their position hash into
// partitions of a few thousand, each deduplicated in a small table that
// stays in cache: one table over all vertices misses the cache on nearly
// every lookup. Within a partition the vertices keep ascending order, so
// the first one met at a position is the lowest. Returns whether any vertex
// shares its position with a lower one. `first_at` holds nv entries.
bool FindFirstAtPosition(const Vec3f* positions, int32_t nv, int32_t* first_at) {
  int bits = 0;
  while (bits < 12 && (int64_t(2048) << bits) < nv) ++bits;
  const int shift = 64 - bits;
  const size_t parts = size_t(1) << bits;
  auto part_of = [&](uint64_t h) { return bits ? size_t(h >> shift) : 0; };

  std::vector<int32_t> start(parts + 1, 0);
  for (int32_t v = 0; v < nv; ++v) ++start[part_of(HashPosition(positions[v])) + 1];
  for (size_t q = 0; q < parts; ++q) start[q + 1] += start[q];
  int32_t largest = 0;
  for (size_t q = 0; q < parts; ++q) largest = std::max(largest, start[q + 1] - start[q]);

  struct Entry {
    Vec3f p;
    int32_t v;
    uint32_t hash;  // the low bits place it in its partition's table
  };
  // Left unset: the scatter writes every entry. Kept between merges.
  static thread_local ScratchArray<Entry> entry_scratch;
  Entry* const entries = entry_scratch.Get(size_t(nv));
  {
    std::vector<int32_t> next(start.begin(), start.end() - 1);
    for (int32_t v = 0; v < nv; ++v) {
      const Vec3f p = positions[v];
      const uint64_t h = HashPosition(p);
      entries[next[part_of(h)]++] = Entry{p, v, uint32_t(h)};
    }
  }

  size_t capacity = 16;
  while (capacity < 2 * size_t(largest)) capacity <<= 1;
  std::vector<int32_t> slots(capacity);  // entry numbers, -1 for empty
  bool any_duplicate = false;
  for (size_t q = 0; q < parts; ++q) {
    const Entry* e = entries + start[q];
    const int32_t n = start[q + 1] - start[q];
    if (n == 0) continue;
    size_t mask = 15;
    while (mask + 1 < 2 * size_t(n)) mask = 2 * mask + 1;
    std::fill(slots.begin(), slots.begin() + ptrdiff_t(mask + 1), -1);
    for (int32_t i = 0; i < n; ++i) {
      const Vec3f p = e[i].p;
      size_t s = size_t(e[i].hash) & mask;
      int32_t first = i;
      for (;; s = (s + 1) & mask) {
        const int32_t j = slots[s];
        if (j < 0) {
          slots[s] = i;
          break;
        }
        if (e[j].p.x == p.x && e[j].p.y == p.y && e[j].p.z == p.z) {
          first = j;
          any_duplicate = true;
          break;
        }
      }
      first_at[size_t(e[i].v)] = e[first].v;
    }
  }
  return any_duplicate;
}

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

// Compacts the kept triangles (and their face normals and normal lines) to
// the front, renumbered, and sets the base counts, which follow the first
// part: the vertices numbered while the first part was walked (any corner in
// range of its triangles), and its triangles that were kept. Both are taken
// in the same walk over the triangles.
void CompactTriangleArrays(const VertexMergePlan& plan, int32_t nv, int32_t nt) {
  Triangle* tris = MeshRecord.Triangles;
  Vec3f* normals = MeshRecord.FaceNormals;
  Vec3f* lines = MeshRecord.FaceNormalLines;
  const int32_t base_t = std::clamp(MeshRecord.BaseTriangleCount, 0, nt);
  int32_t new_base_v = 0, new_base_t = 0;
  int32_t kept = 0;
  for (int32_t t = 0; t < nt; ++t) {
    const Triangle tri = tris[t];  // read before the front is written
    if (t < base_t)
      for (int k = 0; k < 3; ++k)
        if (ValidIndex(tri[k], nv))
          new_base_v = std::max(new_base_v, plan.new_index[size_t(tri[k])] + 1);
    Triangle mapped;
    if (!MappedTriangle(plan, tri, nv, mapped)) continue;
    if (t < base_t) ++new_base_t;
    tris[kept] = mapped;
    if (normals) normals[kept] = normals[t];
    if (lines) {
      lines[2 * size_t(kept)] = lines[2 * size_t(t)];
      lines[2 * size_t(kept) + 1] = lines[2 * size_t(t) + 1];
    }
    ++kept;
  }
  if (MeshRecord.BaseVertexCount > 0) MeshRecord.BaseVertexCount = new_base_v;
  if (MeshRecord.BaseTriangleCount > 0) MeshRecord.BaseTriangleCount = new_base_t;
}

// The base vertex count of a point cloud: the vertices numbered from the
// first part's.
void RemapCloudBaseCount(const VertexMergePlan& plan, int32_t nv) {
  const int32_t base_v = std::clamp(MeshRecord.BaseVertexCount, 0, nv);
  int32_t new_base_v = 0;
  for (int32_t v = 0; v < base_v; ++v)
    new_base_v = std::max(new_base_v, plan.new_index[size_t(v)] + 1);
  if (MeshRecord.BaseVertexCount > 0) MeshRecord.BaseVertexCount = new_base_v;
}

}  // namespace

bool PlanDuplicateMerge(const Vec3f* positions, int32_t nv, const Triangle* triangles, int32_t nt,
                        VertexMergePlan& plan) {
  // Emptied, not replaced: a plan kept by the caller keeps its storage.
  plan.new_index.clear();
  plan.source.clear();
  plan.vertex_count = 0;
  plan.triangle_count = 0;
  plan.identity = false;
  if (!positions || nv < 1) return false;
  const bool mesh = triangles && nt > 0;
  // Both scratch arrays are kept between merges.
  static thread_local ScratchArray<int32_t> first_at_scratch, number_at_scratch;
  int32_t* const first_at = first_at_scratch.Get(size_t(nv));
  const bool any_duplicate = FindFirstAtPosition(positions, nv, first_at);
  plan.new_index.assign(size_t(nv), -1);
  // Sized for the most new vertices there can be and cut to the count at the
  // end: the numbering loops then write through a plain pointer.
  plan.source.resize(size_t(nv));
  int32_t* const source = plan.source.data();
  int32_t numbered = 0;
  if (mesh && !any_duplicate) {
    // Every position is its own: a vertex takes the next number when a
    // triangle first names it.
    int32_t kept = 0;
    for (int32_t t = 0; t < nt; ++t) {
      const Triangle& tri = triangles[t];
      if (!ValidIndex(tri[0], nv) || !ValidIndex(tri[1], nv) || !ValidIndex(tri[2], nv)) continue;
      for (int k = 0; k < 3; ++k) {
        int32_t& n = plan.new_index[size_t(tri[k])];
        if (n < 0) {
          n = numbered;
          source[numbered++] = tri[k];
        }
      }
      // Distinct vertices keep distinct numbers.
      if (tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2]) ++kept;
    }
    plan.triangle_count = kept;
  } else if (mesh) {
    // The new number of each position, kept at its lowest vertex (a vertex
    // of its own may disappear, so new_index cannot hold it).
    int32_t* const number_at = number_at_scratch.Get(size_t(nv));
    std::fill(number_at, number_at + nv, -1);
    int32_t kept = 0;
    for (int32_t t = 0; t < nt; ++t) {
      const Triangle& tri = triangles[t];
      if (!ValidIndex(tri[0], nv) || !ValidIndex(tri[1], nv) || !ValidIndex(tri[2], nv)) continue;
      int32_t id[3];
      for (int k = 0; k < 3; ++k) {
        int32_t& n = plan.new_index[size_t(tri[k])];
        if (n < 0) {
          int32_t& m = number_at[size_t(first_at[size_t(tri[k])])];
          if (m < 0) {
            m = numbered;
            source[numbered++] = tri[k];
          }
          n = m;
        }
        id[k] = n;
      }
      if (id[0] != id[1] && id[1] != id[2] && id[0] != id[2]) ++kept;
    }
    plan.triangle_count = kept;
  } else {
    for (int32_t v = 0; v < nv; ++v) {
      const int32_t first = first_at[size_t(v)];
      if (first == v) {
        plan.new_index[size_t(v)] = numbered;
        source[numbered++] = v;
      } else {
        plan.new_index[size_t(v)] = plan.new_index[size_t(first)];
      }
    }
  }
  plan.source.resize(size_t(numbered));
  plan.vertex_count = numbered;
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
  if (nt > 0)
    CompactTriangleArrays(plan, nv, nt);
  else
    RemapCloudBaseCount(plan, nv);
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
  // The plan's arrays and the gather's scratch are kept between merges (they
  // only grow): a merge after every edit then writes pages already mapped.
  static thread_local VertexMergePlan plan;
  static thread_local LargeVector<unsigned char> scratch;
  bool merged = false;
  try {
    merged = PlanDuplicateMerge(MeshRecord.Positions, nv, MeshRecord.Triangles, nt, plan);
    const size_t need = size_t(plan.vertex_count) * WidestVertexElementBytes();
    if (merged && !plan.identity && scratch.size() < need) scratch.resize(need);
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
