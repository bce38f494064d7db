#include "processing/duplicates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "model/adjacency.h"
#include "model/command_registry.h"
#include "model/duplicate_vertices.h"
#include "model/hash_mix.h"
#include "model/large_array.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "processing/state.h"

namespace {

constexpr float kPointTolerance = 0.00001f;
// Grid cells 1/4096 wide: a power of two, so a coordinate's cell number is
// exact, and about 24 tolerances, so the tolerance box around a point usually
// lies inside one cell (eight cells around every point cost eight hash probes
// each, a cache miss apiece on a large mesh). Points of a mesh are far more
// than a cell apart, so a cell seldom holds more than one of them.
constexpr double kCellsPerUnit = 4096.0;
// Half-width of the box probed around a point: the tolerance and a margin far
// above double rounding, so every point within tolerance lies in a probed cell.
constexpr double kProbeRadius = 1.1e-5;

size_t TableCapacity(size_t n) {
  size_t c = 16;
  while (c < n + n / 3 + 1) c <<= 1;
  return c;
}

// First-occurrence compaction of `count` elements in place: element i is kept
// (stored at the front) when no kept element equals it. `load(i)` reads
// element i as a value, `store(j, value)` writes kept place j.
template <class Load, class Store, class Hash>
int32_t CompactFirstOccurrences(int32_t count, Load load, Store store, Hash hash) {
  if (count <= 0) return count;
  using Value = decltype(load(0));
  std::vector<int32_t> slots(TableCapacity(size_t(count)), -1);
  const size_t mask = slots.size() - 1;
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Value item = load(i);
    size_t slot = size_t(hash(item)) & mask;
    bool seen = false;
    for (; slots[slot] >= 0; slot = (slot + 1) & mask)
      if (load(slots[slot]) == item) {
        seen = true;
        break;
      }
    if (seen) continue;
    store(kept, item);
    slots[slot] = kept++;
  }
  return kept;
}

inline uint64_t DoubleBits(double d) {
  d += 0.0;  // -0 and +0 share a cell
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

inline bool Finite(const Vec3f& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

inline bool PointsMatch(const Vec3f& a, const Vec3f& b) {
  return std::fabs(a.x - b.x) < kPointTolerance && std::fabs(a.y - b.y) < kPointTolerance &&
         std::fabs(a.z - b.z) < kPointTolerance;
}

struct CellKey {
  uint64_t x, y, z;
  bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

inline CellKey CellOf(const Vec3f& p) {
  return {DoubleBits(std::floor(double(p.x) * kCellsPerUnit)),
          DoubleBits(std::floor(double(p.y) * kCellsPerUnit)),
          DoubleBits(std::floor(double(p.z) * kCellsPerUnit))};
}

// Points of an array filed by grid cell: per cell a chain of point indices,
// newest first. The hash table holds only the chains' heads, and a cell's key
// is read back from its head point: four bytes a slot keep the table of a
// mesh of millions of points small enough for the caches. Points with an
// infinite or NaN coordinate match nothing and are not filed.
class PointGrid {
 public:
  PointGrid(const Vec3f* points, size_t expected)
      : points_(points), heads_(TableCapacity(expected), -1), mask_(heads_.size() - 1),
        next_(expected, -1) {}

  // Files points[index]; indices are filed once each.
  void Add(int32_t index) {
    const Vec3f& p = points_[index];
    if (!Finite(p)) return;
    const CellKey key = CellOf(p);
    size_t s = Slot(key);
    for (; heads_[s] >= 0; s = (s + 1) & mask_)
      if (CellOf(points_[heads_[s]]) == key) break;
    if (heads_[s] < 0 && (used_ + 1) * 4 > heads_.size() * 3) {
      Grow();
      return Add(index);
    }
    if (heads_[s] < 0) ++used_;
    if (size_t(index) >= next_.size()) next_.resize(size_t(index) + 1, -1);
    next_[size_t(index)] = heads_[s];
    heads_[s] = index;
  }

  // Calls visit(index) for every filed point in the cells that the box of
  // half-width kProbeRadius around p touches (one to two per axis).
  template <class Visit>
  void ForEachNear(const Vec3f& p, Visit visit) const {
    if (!Finite(p)) return;
    uint64_t keys[3][2];
    int spans[3];
    const float coords[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      const double v = double(coords[a]);
      const double lo = std::floor((v - kProbeRadius) * kCellsPerUnit);
      const double hi = std::floor((v + kProbeRadius) * kCellsPerUnit);
      keys[a][0] = DoubleBits(lo);
      keys[a][1] = DoubleBits(hi);
      spans[a] = lo == hi ? 1 : 2;
    }
    for (int i = 0; i < spans[0]; ++i)
      for (int j = 0; j < spans[1]; ++j)
        for (int k = 0; k < spans[2]; ++k)
          for (int32_t n = Lookup({keys[0][i], keys[1][j], keys[2][k]}); n >= 0; n = next_[size_t(n)])
            visit(n);
  }

 private:
  size_t Slot(const CellKey& k) const {
    return size_t(HashMix64(k.x ^ HashMix64(k.y + 0x9e3779b97f4a7c15ULL) ^
                            HashMix64(k.z + 0x632be59bd9b4e019ULL))) &
           mask_;
  }

  // The head of the cell's chain, or -1.
  int32_t Lookup(const CellKey& key) const {
    for (size_t s = Slot(key); heads_[s] >= 0; s = (s + 1) & mask_)
      if (CellOf(points_[heads_[s]]) == key) return heads_[s];
    return -1;
  }

  void Grow() {
    LargeVector<int32_t> old(heads_.size() * 2, -1);
    old.swap(heads_);
    mask_ = heads_.size() - 1;
    for (int32_t head : old) {
      if (head < 0) continue;
      size_t s = Slot(CellOf(points_[head]));
      while (heads_[s] >= 0) s = (s + 1) & mask_;
      heads_[s] = head;
    }
  }

  const Vec3f* points_;
  LargeVector<int32_t> heads_;  // -1: the slot is free
  size_t mask_;
  size_t used_ = 0;
  LargeVector<int32_t> next_;
};

void ReportCommandFailure(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReportProcessingFailure(0);
}

}  // namespace

int32_t UniquePoints(int32_t count, Vec3f* points) {
  RemovingDuplicates = 1;
  if (count <= 0 || !points) return count > 0 ? count : 0;
  // The grid files kept points, which stay in place at the front.
  PointGrid grid{points, size_t(count)};
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Vec3f p = points[i];
    bool seen = false;
    grid.ForEachNear(p, [&](int32_t k) { seen = seen || PointsMatch(points[k], p); });
    if (seen) continue;
    points[kept] = p;
    grid.Add(kept++);
  }
  return kept;
}

int32_t UniqueTriangles(Triangle* triangles) {
  RemovingDuplicates = 1;
  if (!triangles) return 0;
  return CompactFirstOccurrences(
      MeshRecord.TriangleCount, [&](int32_t i) { return triangles[i]; },
      [&](int32_t j, const Triangle& t) { triangles[j] = t; },
      [](const Triangle& t) {
        return HashMix64(uint64_t(uint32_t(t[0])) | uint64_t(uint32_t(t[1])) << 32) ^
               HashMix64(uint64_t(uint32_t(t[2])) + 0x9e3779b97f4a7c15ULL);
      });
}

int32_t UniqueInts(int32_t* values, int32_t count) {
  if (!values) return 0;
  return CompactFirstOccurrences(
      count, [&](int32_t i) { return values[i]; }, [&](int32_t j, int32_t v) { values[j] = v; },
      [](int32_t v) { return HashMix64(uint64_t(uint32_t(v))); });
}

int32_t UniqueEdgePairs(int32_t pair_count, int32_t* pairs) {
  if (!pairs) return 0;
  // A pair as one 64-bit key: equal keys are equal pairs.
  return CompactFirstOccurrences(
      pair_count,
      [&](int32_t i) {
        return uint64_t(uint32_t(pairs[2 * size_t(i)])) << 32 | uint32_t(pairs[2 * size_t(i) + 1]);
      },
      [&](int32_t j, uint64_t key) {
        pairs[2 * size_t(j)] = int32_t(uint32_t(key >> 32));
        pairs[2 * size_t(j) + 1] = int32_t(uint32_t(key));
      },
      [](uint64_t key) { return HashMix64(key); });
}

int32_t TrianglesToEdgePairs(const Triangle* triangles, int32_t* pairs, int32_t triangle_count) {
  for (int32_t t = 0; t < triangle_count; ++t) {
    const int32_t c0 = triangles[t][0], c1 = triangles[t][1], c2 = triangles[t][2];
    int32_t* out = pairs + 6 * size_t(t);
    out[0] = std::min(c0, c1);
    out[1] = std::max(c0, c1);
    out[2] = std::min(c1, c2);
    out[3] = std::max(c1, c2);
    out[4] = std::min(c0, c2);
    out[5] = std::max(c0, c2);
  }
  return 3 * triangle_count;
}

std::array<int32_t, 2> FindTriangleSharingEdge(int32_t a, int32_t b, int32_t skip_triangle) {
  std::array<int32_t, 2> found = {-1, -1};
  const Triangle* tris = MeshRecord.Triangles;
  if (!tris) return found;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    if (t == skip_triangle) continue;
    const int32_t w = VertexOffEdge(tris[t], a, b);
    if (w >= 0) found = {w, t};
  }
  return found;
}

void ReindexTrianglesToPoints(int32_t triangle_count, const Vec3f* distinct_points,
                              const Vec3f* source_positions, const Triangle* source_triangles) {
  ProgressBegin();
  if (!MeshRecord.Triangles || !distinct_points || !source_positions || !source_triangles) return;
  const int32_t n = MeshRecord.VertexCount;
  PointGrid grid{distinct_points, size_t(std::max(n, 0))};
  const float total = static_cast<float>(n);
  for (int32_t i = 0; i < n; ++i) {
    grid.Add(i);
    ProgressUpdate(i, total);
  }
  // A source vertex is the corner of several triangles (six inside a grid):
  // its match is looked up once.
  int32_t largest = -1;
  for (int32_t t = 0; t < triangle_count; ++t)
    for (int k = 0; k < 3; ++k) largest = std::max(largest, source_triangles[t][k]);
  constexpr int32_t kNotLookedUp = -2;
  std::vector<int32_t> match(size_t(largest + 1), kNotLookedUp);
  for (int32_t t = 0; t < triangle_count; ++t)
    for (int k = 0; k < 3; ++k) {
      const int32_t source = source_triangles[t][k];
      int32_t best = source >= 0 ? match[size_t(source)] : kNotLookedUp;
      if (best == kNotLookedUp) {
        const Vec3f p = source_positions[source];
        best = -1;
        grid.ForEachNear(p, [&](int32_t i) {
          if (i > best && PointsMatch(p, distinct_points[i])) best = i;
        });
        if (source >= 0) match[size_t(source)] = best;
      }
      if (best >= 0) MeshRecord.Triangles[t][k] = best;
    }
}

void RemoveDuplicateTrianglesCallback() {
  if (!MeshRecord.Triangles || MeshRecord.TriangleCount < 2) return;
  const int32_t old_count = MeshRecord.TriangleCount;
  Triangle* copy = ModelAllocateZeroed<Triangle>(old_count);
  CheckAllocationOrExit1(copy);
  std::memcpy(copy, MeshRecord.Triangles, sizeof(Triangle) * size_t(old_count));
  int32_t new_count = old_count;
  try {
    new_count = UniqueTriangles(copy);
  } catch (const std::exception& e) {
    std::free(copy);
    ReportCommandFailure(e);
    return;
  }
  if (new_count == old_count) {
    std::free(copy);
    return;
  }
  RemovedTriangleCount = old_count - new_count;
  ModelLoaded = 0;
  MeshRecord.TriangleCount = new_count;
  std::memcpy(MeshRecord.Triangles, copy, sizeof(Triangle) * size_t(new_count));
  ComputeFaceNormals(MeshRecord.FaceNormals, new_count, MeshRecord.Positions, MeshRecord.Triangles);
  UpdateVertexNormals();
  HookUploadBuffers(kBufferMesh);
  // Triangle numbers changed under both tables.
  ClearVertexAdjacencyLists();
  FreeTriangleAdjacency();
  ProgressEnd();
  ModelLoaded = 1;
  std::free(copy);
}

void RecomputeBorderEdgesCallback() {
  if (ScanningActive) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kStopScanningFirstText);
    return;
  }
  if (!MeshRecord.Positions || !MeshRecord.Triangles || MeshRecord.VertexCount <= 2 ||
      MeshRecord.TriangleCount <= 0)
    return;
  AdjacencyBusy = 1;
  ProgressBegin();
  RebuildBorderEdges();
  ProgressEnd();
  AdjacencyBusy = 0;
}

void RegisterProcessingDuplicateCommands() {
  RegisterCommand("RemoveDuplicateVertices", [] { RemoveDuplicateVertices(); });
  RegisterCommand("RemoveDuplicateTrianglesCallback", [] { RemoveDuplicateTrianglesCallback(); });
  RegisterCommand("RecomputeBorderEdgesCallback", [] { RecomputeBorderEdgesCallback(); });
  RegisterResetStep(ResetSlot::Images, "processing.removed-triangles",
                    [](bool) { RemovedTriangleCount = 0; });
}
