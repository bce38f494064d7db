/*
 * Projects model vertices into window coordinates with matrices passed in, picks the vertices, or
 * the triangles with all three corners, that fall inside the drag rectangle, and deletes what was
 * picked. Vertex picks are stored as positions, not indices. Deletion therefore matches every
 * model vertex against them through a hash of small cells (PickedCells), maps old indices to new
 * ones, drops the triangles that lose a corner and compacts the rest, then gathers the per-vertex
 * arrays. Triangle deletion passes the picked indices to DeleteModelTriangles. Both deletes read
 * the picked counts clamped to their vectors' sizes.
 */
#include "processing/rectangle_picking.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "model/duplicate_vertices.h"
#include "model/large_array.h"
#include "model/mesh_record.h"
#include "model/out_of_memory.h"
#include "processing/state.h"
#include "processing/triangle_deletion.h"

namespace {

// The corners are ordered with min and max, so the drag direction does not matter: anchor (100,
// 50) and current (40, 80) give x from 40 to 100 and y from 50 to 80, both bounds included.
bool Inside(const Vec3f& w, const PickRectangle& r) {
  const float x0 = float(std::min(r.anchor_x, r.current_x));
  const float x1 = float(std::max(r.anchor_x, r.current_x));
  const float y0 = float(std::min(r.anchor_y, r.current_y));
  const float y1 = float(std::max(r.anchor_y, r.current_y));
  return w.x >= x0 && w.x <= x1 && w.y >= y0 && w.y <= y1;
}

// Picked positions by cells of twice the tolerance: a vertex within the
// tolerance of a picked position on every axis lies in its own cell or the
// neighbour on the side of its nearer cell boundary, per axis: 8 cells.
constexpr double kTolerance = 1e-4;
// A cell is 2e-4 wide, twice the tolerance, so a point within the tolerance of a picked position
// is at most one cell away on each axis.
constexpr double kCell = 2 * kTolerance;

// Integer cell coordinates; the ordering is lexicographic in x, y, z, so sorting places the
// entries of one cell next to each other.
struct CellKey {
  int64_t x, y, z;
  bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator<(const CellKey& o) const {
    return x != o.x ? x < o.x : (y != o.y ? y < o.y : z < o.z);
  }
};

// Mixes the three coordinates into one value; negative coordinates wrap when cast to unsigned,
// which is well defined. The caller masks the result down to the table size.
inline uint64_t HashCell(const CellKey& k) {
  uint64_t h = uint64_t(k.x) * 0x9e3779b97f4a7c15ULL;
  h ^= uint64_t(k.y) * 0xc2b2ae3d27d4eb4fULL + (h << 6) + (h >> 2);
  h ^= uint64_t(k.z) * 0x165667b19e3779f9ULL + (h << 6) + (h >> 2);
  return h ^ (h >> 29);
}

class PickedCells {
 public:
  // Sorts the positions by cell so that each cell's positions form one run [begin, end), then
  // stores one slot per distinct cell in an open-addressed table with linear probing.
  PickedCells(const Vec3f* picked, int32_t count) {
    entries_.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) entries_[size_t(i)] = {CellOf(picked[i]), picked[i]};
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.cell < b.cell; });
    // Capacity is the smallest power of two, at least 16, that is no less than twice the entry
    // count: 20 entries give 64. At least half the slots stay empty, so every probe reaches an
    // empty slot and stops.
    size_t capacity = 16;
    while (capacity < 2 * entries_.size()) capacity <<= 1;
    slots_.assign(capacity, Slot());
    mask_ = capacity - 1;
    for (size_t i = 0; i < entries_.size();) {
      size_t j = i + 1;
      while (j < entries_.size() && entries_[j].cell == entries_[i].cell) ++j;
      // Here j is at least i + 1, so an occupied slot's end is never 0, and 0 can serve as the
      // empty mark.
      size_t s = HashCell(entries_[i].cell) & mask_;
      while (slots_[s].end != 0) s = (s + 1) & mask_;
      slots_[s] = {entries_[i].cell, uint32_t(i), uint32_t(j)};
      i = j;
    }
  }

  bool Matches(const Vec3f& p) const {
    const double c[3] = {p.x / kCell, p.y / kCell, p.z / kCell};
    int64_t lo[3], step[3];
    for (int a = 0; a < 3; ++a) {
      const double f = std::floor(c[a]);
      lo[a] = int64_t(f);
      // The neighbour on each axis is the one on the side of the nearer boundary. For x = 0.00035
      // the scaled value is 1.75, lo is 1 and step is +1, so cells 1 and 2 are searched. Every
      // position within 1e-4 of it, from 0.00025 to 0.00045, lies in those two cells.
      step[a] = c[a] - f < 0.5 ? -1 : 1;
    }
    for (int i = 0; i < 8; ++i) {
      const CellKey key{lo[0] + ((i & 1) ? step[0] : 0), lo[1] + ((i & 2) ? step[1] : 0),
                        lo[2] + ((i & 4) ? step[2] : 0)};
      size_t s = HashCell(key) & mask_;
      for (; slots_[s].end != 0; s = (s + 1) & mask_) {
        // Cells that are not the key but share its probe chain are skipped. The match against
        // positions is strict (< 1e-4) on each axis.
        if (!(slots_[s].cell == key)) continue;
        for (uint32_t e = slots_[s].begin; e < slots_[s].end; ++e) {
          const Vec3f& q = entries_[e].position;
          if (std::fabs(q.x - p.x) < float(kTolerance) && std::fabs(q.y - p.y) < float(kTolerance) &&
              std::fabs(q.z - p.z) < float(kTolerance))
            return true;
        }
        // Each cell has exactly one slot, so the probe for this key ends once its slot has been
        // checked.
        break;
      }
    }
    return false;
  }

 private:
  // Uses floor rather than truncation, so negative coordinates round down (-0.5 cells gives -1),
  // the same as lo in Matches.
  static CellKey CellOf(const Vec3f& p) {
    return {int64_t(std::floor(p.x / kCell)), int64_t(std::floor(p.y / kCell)),
            int64_t(std::floor(p.z / kCell))};
  }
  struct Entry {
    CellKey cell;
    Vec3f position;
  };
  struct Slot {
    CellKey cell{0, 0, 0};
    uint32_t begin = 0, end = 0;  // end 0: empty
  };
  LargeVector<Entry> entries_;
  LargeVector<Slot> slots_;
  size_t mask_ = 0;
};

}  // namespace

// Element (r, c) of a column-major matrix is at c * 4 + r. The point goes through eye = MV · p and
// clip = P · eye, then the perspective divide, then the viewport map. NDC x 0 in viewport (0, 0,
// 800, 600) gives window x 400; depth is mapped from -1..1 to 0..1.
Vec3f ProjectToWindow(const Vec3f& point, const PickingView& view) {
  const double in[4] = {point.x, point.y, point.z, 1.0};
  double eye[4], clip[4];
  for (int r = 0; r < 4; ++r) {
    eye[r] = 0;
    for (int c = 0; c < 4; ++c) eye[r] += view.model_view[c * 4 + r] * in[c];
  }
  for (int r = 0; r < 4; ++r) {
    clip[r] = 0;
    for (int c = 0; c < 4; ++c) clip[r] += view.projection[c * 4 + r] * eye[c];
  }
  // Returning early when w is 0 avoids the division.
  if (clip[3] == 0.0) return {};
  const double x = clip[0] / clip[3], y = clip[1] / clip[3], z = clip[2] / clip[3];
  const int* vp = view.viewport;
  return {float(vp[0] + (x * 0.5 + 0.5) * vp[2]), float(vp[1] + (y * 0.5 + 0.5) * vp[3]),
          float(z * 0.5 + 0.5)};
}

void PickVerticesInRectangle(const PickRectangle& rect, const PickingView& view) {
  const MeshRecordState& m = MeshRecord;
  if (!m.Positions || m.VertexCount <= 0) return;
  // Sized to the vertex count so that every vertex fits. Only the first PickedVertexCount entries
  // are valid; positions rather than indices are kept.
  PickedVertexPositions.resize(size_t(m.VertexCount));
  int32_t n = 0;
  for (int32_t v = 0; v < m.VertexCount; ++v)
    if (Inside(ProjectToWindow(m.Positions[v], view), rect))
      PickedVertexPositions[size_t(n++)] = m.Positions[v];
  PickedVertexCount = n;
}

void PickTrianglesInRectangle(const PickRectangle& rect, const PickingView& view) {
  const MeshRecordState& m = MeshRecord;
  if (!m.Positions || !m.Triangles || m.TriangleCount <= 0) return;
  PickedTriangleIndices.resize(size_t(m.TriangleCount));
  const uint32_t nv = uint32_t(std::max(m.VertexCount, 0));
  int32_t n = 0;
  for (int32_t t = 0; t < m.TriangleCount; ++t) {
    const Triangle& tri = m.Triangles[t];
    bool inside = true;
    for (int k = 0; k < 3 && inside; ++k)
      inside = uint32_t(tri[k]) < nv && Inside(ProjectToWindow(m.Positions[tri[k]], view), rect);
    if (inside) PickedTriangleIndices[size_t(n++)] = t;
  }
  PickedTriangleCount = n;
}

void DeletePickedVertices() {
  MeshRecordState& m = MeshRecord;
  // Clamped so that a count larger than the vector is never read past its end.
  const int32_t picked = std::min<int32_t>(PickedVertexCount, int32_t(PickedVertexPositions.size()));
  if (picked <= 0 || !m.Positions || m.VertexCount <= 0) return;
  const int32_t nv = m.VertexCount;
  try {
    const PickedCells cells(PickedVertexPositions.data(), picked);
    // -1 marks a removed vertex. Otherwise the entry is the vertex's index in source, which lists
    // the kept old indices in ascending order.
    LargeVector<int32_t> old_to_new(static_cast<size_t>(nv));
    LargeVector<int32_t> source;
    source.reserve(size_t(nv));
    int32_t base_v = 0;
    for (int32_t v = 0; v < nv; ++v) {
      if (cells.Matches(m.Positions[v])) {
        old_to_new[size_t(v)] = -1;
        continue;
      }
      // base_v counts the kept vertices that lie below the old BaseVertexCount.
      if (v < m.BaseVertexCount) ++base_v;
      old_to_new[size_t(v)] = int32_t(source.size());
      source.push_back(v);
    }
    // Room for two Vec3f per kept vertex. It is allocated before the triangles are rewritten, so
    // if this allocation fails, the catch is reached with the model unchanged.
    LargeVector<unsigned char> scratch(source.size() * 2 * sizeof(Vec3f));
    // When no vertex matched, the model is left alone, but the pick is still cleared below.
    if (int32_t(source.size()) != nv) {
      // Triangles that lose a corner go; the others are renumbered in order.
      if (m.Triangles) {
        int32_t kept = 0, base_t = 0;
        for (int32_t t = 0; t < m.TriangleCount; ++t) {
          const Triangle& tri = m.Triangles[t];
          Triangle mapped;
          bool valid = true;
          for (int k = 0; k < 3 && valid; ++k) {
            // A corner that is out of range or removed drops the whole triangle. Kept triangles
            // are written over the array from its start, in their old order.
            valid = uint32_t(tri[k]) < uint32_t(nv) && old_to_new[size_t(tri[k])] >= 0;
            if (valid) mapped[k] = old_to_new[size_t(tri[k])];
          }
          if (!valid) continue;
          if (t < m.BaseTriangleCount) ++base_t;
          m.Triangles[kept++] = mapped;
        }
        m.TriangleCount = kept;
        // The base count is updated only when it was set (above 0).
        if (m.BaseTriangleCount > 0) m.BaseTriangleCount = base_t;
      }
      GatherModelVertexArrays(source, scratch);
      if (m.BaseVertexCount > 0) m.BaseVertexCount = base_v;
      RefreshAfterModelDeletion();
    }
  } catch (const std::bad_alloc&) {
    // PickedVertexCount is not reset on this path, so the pick survives the failure.
    ShowOutOfMemoryBox(6);
    return;
  }
  PickedVertexCount = 0;
}

void DeletePickedTriangles() {
  const MeshRecordState& m = MeshRecord;
  const int32_t picked =
      std::min<int32_t>(PickedTriangleCount, int32_t(PickedTriangleIndices.size()));
  if (m.Triangles && m.TriangleCount > 0 && picked > 0)
    DeleteModelTriangles(PickedTriangleIndices.data(), picked);
  // Reset even when nothing was deleted.
  PickedTriangleCount = 0;
}
