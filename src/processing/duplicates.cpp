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
// Grid cell for the point tolerance: wider than the tolerance, so points that
// match always lie in the same or neighbouring cells.
constexpr double kPointCell = 2e-5;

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

struct CellKey {
  double x, y, z;
};

inline CellKey CellOf(const Vec3f& p) {
  return {std::floor(p.x / kPointCell), std::floor(p.y / kPointCell), std::floor(p.z / kPointCell)};
}

inline bool PointsMatch(const Vec3f& a, const Vec3f& b) {
  return std::fabs(a.x - b.x) < kPointTolerance && std::fabs(a.y - b.y) < kPointTolerance &&
         std::fabs(a.z - b.z) < kPointTolerance;
}

// Points filed by grid cell: per cell a chain of point indices, newest first.
class PointGrid {
 public:
  explicit PointGrid(size_t expected) : cells_(TableCapacity(expected)), mask_(cells_.size() - 1) {
    next_.reserve(expected);
  }

  void Add(const Vec3f& p, int32_t index) {
    Cell& c = Find(CellOf(p));
    if (size_t(index) >= next_.size()) next_.resize(size_t(index) + 1, -1);
    next_[size_t(index)] = c.head;
    c.head = index;
  }

  // Calls visit(index) for every filed point in the 27 cells around p (a
  // cell is visited once even where neighbouring keys coincide).
  template <class Visit>
  void ForEachNear(const Vec3f& p, Visit visit) {
    const CellKey k = CellOf(p);
    const Cell* done[27];
    int n_done = 0;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const Cell* c = Lookup({k.x + dx, k.y + dy, k.z + dz});
          if (!c) continue;
          bool repeated = false;
          for (int i = 0; i < n_done; ++i) repeated = repeated || done[i] == c;
          if (repeated) continue;
          done[n_done++] = c;
          for (int32_t i = c->head; i >= 0; i = next_[size_t(i)]) visit(i);
        }
  }

 private:
  struct Cell {
    uint64_t bx = 0, by = 0, bz = 0;
    int32_t head = -1;
    bool used = false;
  };

  static uint64_t HashKey(uint64_t bx, uint64_t by, uint64_t bz) {
    return HashMix64(bx ^ HashMix64(by + 0x9e3779b97f4a7c15ULL) ^ HashMix64(bz + 0x632be59bd9b4e019ULL));
  }

  const Cell* Lookup(const CellKey& k) const {
    const uint64_t bx = DoubleBits(k.x), by = DoubleBits(k.y), bz = DoubleBits(k.z);
    for (size_t s = size_t(HashKey(bx, by, bz)) & mask_; cells_[s].used; s = (s + 1) & mask_)
      if (cells_[s].bx == bx && cells_[s].by == by && cells_[s].bz == bz) return &cells_[s];
    return nullptr;
  }

  Cell& Find(const CellKey& k) {
    const uint64_t bx = DoubleBits(k.x), by = DoubleBits(k.y), bz = DoubleBits(k.z);
    size_t s = size_t(HashKey(bx, by, bz)) & mask_;
    for (; cells_[s].used; s = (s + 1) & mask_)
      if (cells_[s].bx == bx && cells_[s].by == by && cells_[s].bz == bz) return cells_[s];
    if (++used_ * 4 > cells_.size() * 3) {
      Grow();
      return Find(k);
    }
    Cell& c = cells_[s];
    c.used = true;
    c.bx = bx;
    c.by = by;
    c.bz = bz;
    return c;
  }

  void Grow() {
    std::vector<Cell> old;
    old.swap(cells_);
    cells_.assign(old.size() * 2, Cell());
    mask_ = cells_.size() - 1;
    used_ = 0;
    for (const Cell& c : old) {
      if (!c.used) continue;
      size_t s = size_t(HashKey(c.bx, c.by, c.bz)) & mask_;
      while (cells_[s].used) s = (s + 1) & mask_;
      cells_[s] = c;
      ++used_;
    }
  }

  std::vector<Cell> cells_;
  size_t mask_;
  size_t used_ = 0;
  std::vector<int32_t> next_;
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
  PointGrid grid{size_t(count)};
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Vec3f p = points[i];
    bool seen = false;
    grid.ForEachNear(p, [&](int32_t k) { seen = seen || PointsMatch(points[k], p); });
    if (seen) continue;
    points[kept] = p;
    grid.Add(p, kept++);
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
  PointGrid grid{size_t(std::max(n, 0))};
  const float total = static_cast<float>(n);
  for (int32_t i = 0; i < n; ++i) {
    grid.Add(distinct_points[i], i);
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
