#include "processing/subdivision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

#include "model/adjacency.h"
#include "model/command_registry.h"
#include "model/geometry.h"
#include "model/large_array.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "processing/duplicates.h"

SubdivisionStateRecord SubdivisionState;
bool SubdivisionUsePlainSearch = false;

namespace {

constexpr float kCornerTolerance = 1e-5f;
constexpr float kThird = 1.0f / 3.0f;

bool Within(const Vec3f& p, float x, float y, float z) {
  return std::fabs(p.x - x) < kCornerTolerance && std::fabs(p.y - y) < kCornerTolerance &&
         std::fabs(p.z - z) < kCornerTolerance;
}

int32_t AppendVertex(const Vec3f& p) {
  MeshRecord.Positions[MeshRecord.VertexCount] = p;
  return MeshRecord.VertexCount++;
}

// The 9-split's corner search through a spatial hash of the vertices (they
// never move during the pass) holding, per vertex, the highest index of a
// current triangle that has it as a corner. The plain scan's answer is the
// first matching corner of the highest-numbered triangle with a matching
// corner; that triangle is the highest "last triangle" among the vertices
// within reach of the point.
class CornerIndex {
 public:
  void Build(int32_t vertex_capacity) {
    cell_ = CellSize();
    size_t buckets = 1;
    while (buckets < size_t(vertex_capacity)) buckets <<= 1;
    heads_.assign(buckets, -1);
    // Room for the worst case, touched only as vertices arrive (in index
    // order).
    nodes_.clear();
    nodes_.reserve(size_t(vertex_capacity));
    for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) AddVertex(v);
    for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) NoteTriangle(t);
  }
  void AddVertex(int32_t v) {
    const Vec3f& p = MeshRecord.Positions[v];
    if (size_t(v) >= nodes_.size()) nodes_.resize(size_t(v) + 1, Node{Vec3f(), -1, -1});
    Node& n = nodes_[size_t(v)];
    n = {p, -1, -1};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    const size_t b = Bucket(Cell(p.x), Cell(p.y), Cell(p.z));
    n.next = heads_[b];
    heads_[b] = v;
  }
  // Triangle t now holds its current corners (t is at least as high as any
  // triangle noted before for them, or a triangle rewritten in place whose
  // dropped corners are noted with higher triangles in the same kernel).
  void NoteTriangle(int32_t t) {
    const Triangle& tri = MeshRecord.Triangles[t];
    for (int k = 0; k < 3; ++k) {
      const int32_t v = tri[k];
      if (v >= 0 && v < int32_t(nodes_.size()))
        nodes_[size_t(v)].last_triangle = std::max(nodes_[size_t(v)].last_triangle, t);
    }
  }
  int32_t Find(float x, float y, float z) const {
    // Nothing lies within reach of a non-finite point.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return -1;
    const Vec3f* pos = MeshRecord.Positions;
    // The cell range is widened by a second tolerance so that rounding in
    // the division cannot lose a neighbour.
    const int64_t x0 = Cell(x - 2 * kCornerTolerance), x1 = Cell(x + 2 * kCornerTolerance);
    const int64_t y0 = Cell(y - 2 * kCornerTolerance), y1 = Cell(y + 2 * kCornerTolerance);
    const int64_t z0 = Cell(z - 2 * kCornerTolerance), z1 = Cell(z + 2 * kCornerTolerance);
    int32_t best = -1;
    for (int64_t cx = x0; cx <= x1; ++cx)
      for (int64_t cy = y0; cy <= y1; ++cy)
        for (int64_t cz = z0; cz <= z1; ++cz)
          for (int32_t v = heads_[Bucket(cx, cy, cz)]; v >= 0; v = nodes_[size_t(v)].next) {
            const Node& n = nodes_[size_t(v)];
            if (n.last_triangle > best && Within(n.position, x, y, z)) best = n.last_triangle;
          }
    if (best < 0) return -1;
    const Triangle& tri = MeshRecord.Triangles[best];
    for (int k = 0; k < 3; ++k)
      if (Within(pos[tri[k]], x, y, z)) return tri[k];
    return -1;
  }

 private:
  // A quarter of the mean edge length of a sample of triangles (the edge
  // points lie a third of an edge apart, so a cell holds one or two), and
  // never below a few tolerances: a look-up then mostly reads one cell.
  static double CellSize() {
    const int32_t n = MeshRecord.TriangleCount;
    const int32_t stride = std::max<int32_t>(1, n / 4096);
    double sum = 0;
    int64_t count = 0;
    for (int32_t t = 0; t < n; t += stride) {
      const Triangle& tri = MeshRecord.Triangles[t];
      const double d = Length(MeshRecord.Positions[tri[1]] - MeshRecord.Positions[tri[0]]);
      if (std::isfinite(d)) sum += d, ++count;
    }
    const double mean = count ? sum / double(count) : 0.0;
    return std::max(8.0 * kCornerTolerance, 0.25 * mean);
  }
  int64_t Cell(float c) const {
    // Clamped so that far-away coordinates still give a valid integer.
    const double k = std::floor(double(c) / cell_);
    return int64_t(std::clamp(k, -1e15, 1e15));
  }
  // The cells of a block of 16 x 16 x 16 share a window of 4096 buckets:
  // the kernels walk the mesh in index order, which is mostly in space order
  // too, so one look-up after another reads the same few cache lines.
  size_t Bucket(int64_t x, int64_t y, int64_t z) const {
    const uint64_t h = uint64_t(x >> 4) * 0x9E3779B97F4A7C15ull ^
                       uint64_t(y >> 4) * 0xC2B2AE3D27D4EB4Full ^
                       uint64_t(z >> 4) * 0x165667B19E3779F9ull;
    const size_t local = size_t(x & 15) | size_t(y & 15) << 4 | size_t(z & 15) << 8;
    return (size_t(h ^ (h >> 29)) * 4096 + local) & (heads_.size() - 1);
  }
  // A vertex with what a look-up reads of it, in one place.
  struct Node {
    Vec3f position;
    int32_t last_triangle;
    int32_t next;
  };
  double cell_ = 8.0 * kCornerTolerance;
  LargeVector<int32_t> heads_;
  LargeVector<Node> nodes_;
};

// The bi-tri neighbour search: per vertex, the triangles that have held it
// as a corner since the pass began (a triangle is listed again when a
// rewrite gives it the vertex anew). A look-up checks each listed triangle
// against its current corners, so triangles that have since lost the vertex
// drop out, and keeps the highest index: the plain scan's last match.
class EdgeIndex {
 public:
  void Build(int32_t vertex_capacity, int32_t triangle_capacity) {
    heads_.assign(size_t(vertex_capacity), -1);
    entries_.clear();
    entries_.reserve(size_t(triangle_capacity) * 3);
    for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) Add(t, MeshRecord.Triangles[t]);
  }
  // Writes triangle `index` (appending it when it is the count), keeping
  // the lists current.
  void Write(int32_t index, int32_t v0, int32_t v1, int32_t v2) {
    const bool append = index == MeshRecord.TriangleCount;
    const Triangle old = append ? Triangle(-1, -1, -1) : MeshRecord.Triangles[index];
    const Triangle now(v0, v1, v2);
    MeshRecord.Triangles[index] = now;
    if (append) ++MeshRecord.TriangleCount;
    for (int k = 0; k < 3; ++k) {
      const int32_t v = now[k];
      if (v == old[0] || v == old[1] || v == old[2]) continue;
      if (k > 0 && v == now[0]) continue;
      if (k > 1 && v == now[1]) continue;
      Push(v, index);
    }
  }
  std::array<int32_t, 2> Find(int32_t a, int32_t b, int32_t skip) const {
    std::array<int32_t, 2> found = {-1, -1};
    if (a < 0 || a >= int32_t(heads_.size())) return found;
    for (int32_t e = heads_[size_t(a)]; e >= 0; e = entries_[size_t(e)].next) {
      const int32_t t = entries_[size_t(e)].triangle;
      if (t == skip || t <= found[1]) continue;
      const int32_t w = VertexOffEdge(MeshRecord.Triangles[t], a, b);
      if (w >= 0) found = {w, t};
    }
    return found;
  }

 private:
  struct Entry {
    int32_t triangle;
    int32_t next;
  };
  void Add(int32_t t, const Triangle& tri) {
    for (int k = 0; k < 3; ++k) {
      if ((k > 0 && tri[k] == tri[0]) || (k > 1 && tri[k] == tri[1])) continue;
      Push(tri[k], t);
    }
  }
  void Push(int32_t v, int32_t t) {
    if (v < 0 || v >= int32_t(heads_.size())) return;
    entries_.push_back({t, heads_[size_t(v)]});
    heads_[size_t(v)] = int32_t(entries_.size() - 1);
  }
  LargeVector<int32_t> heads_;
  LargeVector<Entry> entries_;
};

CornerIndex corner_index;
EdgeIndex edge_index;

// Writes triangle `index` (the count appends), through the edge index while
// a bi-tri pass keeps one. The face normals are left alone: every command
// recomputes all of them after its pass.
bool edge_index_live = false;
void WriteTriangle(int32_t index, int32_t v0, int32_t v1, int32_t v2) {
  if (edge_index_live) {
    edge_index.Write(index, v0, v1, v2);
    return;
  }
  MeshRecord.Triangles[index] = Triangle(v0, v1, v2);
  if (index == MeshRecord.TriangleCount) ++MeshRecord.TriangleCount;
}
void Append(int32_t v0, int32_t v1, int32_t v2) { WriteTriangle(MeshRecord.TriangleCount, v0, v1, v2); }

struct PassLabels {
  const char* triangles_before;
  const char* vertices_before;
  const char* triangles_after;
  const char* vertices_after;
};

constexpr PassLabels kSplitLabels{"\tTotal Triangles (before) = ", "Total Vertices (before) = ",
                                  "\tTotal Triangles (after) = ", "Total Vertices (after) = "};
constexpr PassLabels kBiTriLabels{"\tTotal Triangles (before) = ", "Total Vertices (before) = ",
                                  "\tTotal Triangles = ", "Total Vertices  = "};
constexpr PassLabels kNineLabels{"\tTotal Triangles (before) = ", "Total Vertices (before) = ",
                                 "\tTotal Number of Triangles = ", "Total Number of Vertices  = "};
constexpr PassLabels kLoopLabels{"\tTotal Number of Triangles (before) = ",
                                 "Total Number of Vertices (before) = ",
                                 "\tTotal Triangles (after) = ", "Total Vertices (after) = "};
constexpr PassLabels kButterflyLabels{"\tTotal Number of Triangles (before) = ",
                                      "Total Number of Vertices (before) = ",
                                      "\tTotal Number of Triangles = ",
                                      "Total Number of Vertices  = "};

void PrintCounts(const char* triangles_label, int32_t t, const char* vertices_label, int32_t v) {
  std::printf("%s%d\n\t%s%d\n\n", triangles_label, t, vertices_label, v);
  std::fflush(stdout);
}

// The pass frame: the start counts, the console line, the arrays grown to
// what the pass can write (per triangle at most `vertices_per_triangle` new
// vertices and `triangles_per_triangle` triangles in all), then the kernel
// over the starting triangles with the progress bar, the pass's own ending
// and the console line of the result. False when there is no
// model to refine (after the "Error" box).
bool RunPass(const PassLabels& labels, int64_t vertices_per_triangle,
             int64_t triangles_per_triangle, void (*prepare)(), void (*kernel)(int32_t),
             const std::function<void()>& finish = nullptr) {
  SubdivisionState.T0 = MeshRecord.TriangleCount;
  SubdivisionState.V0 = MeshRecord.VertexCount;
  const int32_t T0 = SubdivisionState.T0, V0 = SubdivisionState.V0;
  if (T0 <= 0 || V0 <= 0) {
    platform::ShowMessage(platform::BoxIcon::Information, "Error",
                          "Why don't you import a model first?");
    return false;
  }
  PrintCounts(labels.triangles_before, T0, labels.vertices_before, V0);
  const int64_t vertex_capacity = V0 + vertices_per_triangle * T0;
  const int64_t triangle_capacity = triangles_per_triangle * T0;
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  if (vertex_capacity > kLimit || triangle_capacity > kLimit) {
    // Counts past the index range: as if the memory could not be had.
    CheckAllocationOrWarn1(nullptr);
    return false;
  }
  GrowMeshArrays(V0, T0, int32_t(vertex_capacity), int32_t(triangle_capacity));
  if (prepare) prepare();
  ProgressBegin();
  for (int32_t t = 0; t < T0; ++t) {
    kernel(t);
    ProgressUpdate(t, float(T0));
  }
  if (finish) finish();
  ProgressEnd();
  PrintCounts(labels.triangles_after, MeshRecord.TriangleCount, labels.vertices_after,
              MeshRecord.VertexCount);
  return true;
}

// The corner triangles of the four-way split, after every middle triangle
// exists.
void BuildCornerTriangles() {
  const int32_t T0 = SubdivisionState.T0;
  for (int32_t i = 0; i < T0; ++i) {
    const Triangle tri = MeshRecord.Triangles[i];
    const Triangle mid = MeshRecord.Triangles[T0 + i];
    Append(tri[1], mid[1], mid[0]);
    Append(tri[2], mid[2], mid[1]);
    WriteTriangle(i, tri[0], mid[0], mid[2]);
  }
}

float LoopBeta(int32_t k) {
  if (k > 3) {
    const double s = 0.375 + 0.25 * std::cos(2.0 * M_PI / k);
    return float((0.625 - s * s) * (1.0 / k));
  }
  return float(0.1875 / k);
}

// The Loop positions of the old vertices, from the unsmoothed ones. A vertex
// without a neighbour list stays where it is.
std::vector<Vec3f> LoopSmoothedPositions(int32_t V0) {
  std::vector<Vec3f> out(MeshRecord.Positions, MeshRecord.Positions + V0);
  const VertexAdjacency* table = MeshRecord.VertexAdjacencyTable;
  if (!table) return out;
  const int32_t rows = std::min(V0, MeshRecord.VertexAdjacencyTableSize);
  for (int32_t v = 0; v < rows; ++v) {
    const VertexAdjacency& r = table[v];
    const int32_t k = r.Neighbors ? r.NeighborCount : 0;
    if (k <= 0) continue;
    Vec3f s(0, 0, 0);
    for (int32_t j = 0; j < k; ++j) {
      const Vec3f& q = MeshRecord.Positions[r.Neighbors[j]];
      s.x += q.x;
      s.y += q.y;
      s.z += q.z;
    }
    const float beta = LoopBeta(k);
    const float alpha = 1.0f - float(k) * beta;
    const Vec3f& p = out[size_t(v)];
    out[size_t(v)] = Vec3f(alpha * p.x + beta * s.x, alpha * p.y + beta * s.y,
                           alpha * p.z + beta * s.z);
  }
  return out;
}

bool HasModelToRefine() {
  return MeshRecord.FaceNormals && MeshRecord.Triangles && MeshRecord.TriangleCount != 0;
}

// The menu callbacks' frame around a pass.
void RunSubdivisionCommand(void (*pass)(), bool four_way) {
  if (!HasModelToRefine()) return;
  if (ScanningActive) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kStopScanningFirstText);
    return;
  }
  ColorsShown = 0;
  HookSetMenuCheck(kColorsMenuPath, false);
  HookSetToggle(kToggleVNorm, false);
  HookSetToggle(kToggleFNorm, false);
  if (four_way) RebuildStaleAdjacencyTables();
  pass();
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  if (four_way) RefreshBoundsCenterExtent();
  HookUploadBuffers(kBufferMesh | (MeshRecord.Colors ? unsigned(kBufferColors) : 0u));
  FreeVertexAdjacency();
  FreeTriangleAdjacency();
  // The border segments lie on the old edges (and, after Loop, the old
  // positions) until the tables are rebuilt.
  BorderEdgesReady = 0;
  MeshRecord.BorderEdgeCount = 0;
}

int32_t Wing(int32_t scanned, int32_t target, int32_t skip, int32_t shared_with) {
  int32_t found = -1;
  FindTriangleAtVertexPosition(target, scanned, skip, found);
  if (found < 0) return -1;
  return OppositeVertexAcrossEdge(shared_with, MeshRecord.Triangles, found);
}

}  // namespace

int32_t AddEdgeMidpoint(int32_t a, int32_t b) {
  const Vec3f& p = MeshRecord.Positions[a];
  const Vec3f& q = MeshRecord.Positions[b];
  return AppendVertex(Vec3f((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f));
}

int32_t ComputeSubdivisionEdgePoint(int32_t a, int32_t b, int32_t c, int edge, int32_t t) {
  const TriangleNeighbors* table = MeshRecord.TriangleNeighborTable;
  if (!table || edge < 1 || edge > 3) return -1;
  const int32_t n = table[t].Neighbor[edge - 1];
  const int32_t w = table[t].Opposite[edge - 1];
  if (n < 0 || w < 0) return -1;
  const Vec3f* P = MeshRecord.Positions;
  if (n > t) {
    const Vec3f ab = P[a] + P[b], cw = P[c] + P[w];
    if (SubdivisionState.scheme == SubdivisionStateRecord::Loop)
      return AppendVertex(Vec3f(0.375f * ab.x + 0.125f * cw.x, 0.375f * ab.y + 0.125f * cw.y,
                                0.375f * ab.z + 0.125f * cw.z));
    const int32_t d1 = Wing(w, a, n, n);
    const int32_t d2 = Wing(w, b, n, n);
    const int32_t d3 = Wing(b, c, t, t);
    const int32_t d4 = Wing(c, a, t, t);
    if (d1 < 0 || d2 < 0 || d3 < 0 || d4 < 0) return -1;
    const Vec3f d = ((P[d1] + P[d2]) + P[d3]) + P[d4];
    return AppendVertex(Vec3f((8.0f * ab.x + 2.0f * cw.x - d.x) * 0.0625f,
                              (8.0f * ab.y + 2.0f * cw.y - d.y) * 0.0625f,
                              (8.0f * ab.z + 2.0f * cw.z - d.z) * 0.0625f));
  }
  // The neighbour (a lower index) made the point: its middle triangle's
  // corner on the neighbour's edge that starts at b.
  const Triangle& j = MeshRecord.Triangles[n];
  const Triangle& m = MeshRecord.Triangles[SubdivisionState.T0 + n];
  if (j[0] == b) return m[0];
  if (j[1] == b) return m[1];
  return m[2];
}

void SplitTriangleInFour(int32_t t) {
  const Triangle tri = MeshRecord.Triangles[t];
  int32_t m[3];
  for (int k = 0; k < 3; ++k) {
    const int32_t a = tri[k], b = tri[(k + 1) % 3], c = tri[(k + 2) % 3];
    m[k] = ComputeSubdivisionEdgePoint(a, b, c, k + 1, t);
    if (m[k] < 0) m[k] = AddEdgeMidpoint(a, b);
  }
  Append(m[0], m[1], m[2]);
}

int32_t FindCornerVertexAt(float x, float y, float z) {
  const Triangle* tris = MeshRecord.Triangles;
  const Vec3f* pos = MeshRecord.Positions;
  int32_t found = -1;
  if (!tris || !pos) return found;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t)
    for (int k = 0; k < 3; ++k)
      if (Within(pos[tris[t][k]], x, y, z)) {
        found = tris[t][k];
        break;
      }
  return found;
}

void SplitTriangleInNine(int32_t t) {
  const Triangle tri = MeshRecord.Triangles[t];
  const int32_t i0 = tri[0], i1 = tri[1], i2 = tri[2];
  const Vec3f p0 = MeshRecord.Positions[i0], p1 = MeshRecord.Positions[i1],
              p2 = MeshRecord.Positions[i2];
  auto third = [](const Vec3f& near, const Vec3f& far) {
    return Vec3f((2.0f * near.x + far.x) * kThird, (2.0f * near.y + far.y) * kThird,
                 (2.0f * near.z + far.z) * kThird);
  };
  const Vec3f points[6] = {third(p0, p1), third(p1, p0), third(p1, p2),
                           third(p2, p1), third(p2, p0), third(p0, p2)};
  int32_t e[6];
  for (int k = 0; k < 6; ++k) {
    const Vec3f& q = points[k];
    e[k] = SubdivisionUsePlainSearch ? FindCornerVertexAt(q.x, q.y, q.z)
                                     : corner_index.Find(q.x, q.y, q.z);
    if (e[k] < 0) {
      e[k] = AppendVertex(q);
      if (!SubdivisionUsePlainSearch) corner_index.AddVertex(e[k]);
    }
  }
  const int32_t a1 = e[0], a2 = e[1], b1 = e[2], b2 = e[3], c1 = e[4], c2 = e[5];
  const int32_t x = AppendVertex(Vec3f((p0.x + p1.x + p2.x) * kThird,
                                       (p0.y + p1.y + p2.y) * kThird,
                                       (p0.z + p1.z + p2.z) * kThird));
  if (!SubdivisionUsePlainSearch) corner_index.AddVertex(x);
  const int32_t first = MeshRecord.TriangleCount;
  Append(a1, x, c2);
  Append(a1, a2, x);
  Append(a2, i1, b1);
  Append(a2, b1, x);
  Append(x, b1, b2);
  Append(x, b2, c1);
  Append(x, c1, c2);
  Append(b2, i2, c1);
  WriteTriangle(t, i0, a1, c2);
  if (!SubdivisionUsePlainSearch) {
    corner_index.NoteTriangle(t);
    for (int32_t n = first; n < MeshRecord.TriangleCount; ++n) corner_index.NoteTriangle(n);
  }
}

void SplitTriangleAtCentroid(int32_t t) {
  const Triangle tri = MeshRecord.Triangles[t];
  const Vec3f& p0 = MeshRecord.Positions[tri[0]];
  const Vec3f& p1 = MeshRecord.Positions[tri[1]];
  const Vec3f& p2 = MeshRecord.Positions[tri[2]];
  const int32_t c = AppendVertex(Vec3f((p0.x + p1.x + p2.x) * kThird,
                                       (p0.y + p1.y + p2.y) * kThird,
                                       (p0.z + p1.z + p2.z) * kThird));
  Append(tri[2], tri[0], c);
  Append(tri[1], tri[2], c);
  WriteTriangle(t, tri[0], tri[1], c);
}

int ClassifyEdgeLengths(int32_t i0, int32_t i1, int32_t i2) {
  const Vec3f& p0 = MeshRecord.Positions[i0];
  const Vec3f& p1 = MeshRecord.Positions[i1];
  const Vec3f& p2 = MeshRecord.Positions[i2];
  const float A = Length(p1 - p0), B = Length(p2 - p1), C = Length(p0 - p2);
  auto lt = [](float x, float y) { return IsLessBeyondTolerance(x, y, kCornerTolerance); };
  auto eq = [](float x, float y) { return NearlyEqual(x, y, kCornerTolerance); };
  if ((lt(B, C) && lt(C, A)) || (eq(B, C) && lt(C, A))) return 1;
  if ((lt(B, A) && lt(A, C)) || (lt(B, A) && eq(A, C))) return 2;
  if ((lt(C, B) && lt(B, A)) || (lt(C, B) && eq(B, A))) return 3;
  if ((lt(C, A) && lt(A, B)) || (eq(C, A) && lt(A, B))) return 4;
  if ((lt(A, B) && lt(B, C)) || (eq(A, B) && lt(B, C))) return 5;
  if ((lt(A, C) && lt(C, B)) || (lt(A, C) && eq(C, B))) return 6;
  return 0;
}

namespace {

std::array<int32_t, 2> NeighborAcross(int32_t a, int32_t b, int32_t t) {
  return SubdivisionUsePlainSearch ? FindTriangleSharingEdge(a, b, t) : edge_index.Find(a, b, t);
}

}  // namespace

void SplitTwoLongestEdges(int32_t t) {
  const Triangle tri = MeshRecord.Triangles[t];
  const int32_t i0 = tri[0], i1 = tri[1], i2 = tri[2];
  const int kase = ClassifyEdgeLengths(i0, i1, i2);
  if (kase == 0) {
    SplitTriangleAtCentroid(t);
    return;
  }
  int32_t m01 = -1, m12 = -1, m20 = -1;
  // The longest edge's midpoint first, then the second's.
  switch (kase) {
    case 1: m01 = AddEdgeMidpoint(i0, i1); m20 = AddEdgeMidpoint(i2, i0); break;
    case 2: m20 = AddEdgeMidpoint(i2, i0); m01 = AddEdgeMidpoint(i0, i1); break;
    case 3: m01 = AddEdgeMidpoint(i0, i1); m12 = AddEdgeMidpoint(i1, i2); break;
    case 4: m12 = AddEdgeMidpoint(i1, i2); m01 = AddEdgeMidpoint(i0, i1); break;
    case 5: m20 = AddEdgeMidpoint(i2, i0); m12 = AddEdgeMidpoint(i1, i2); break;
    default: m12 = AddEdgeMidpoint(i1, i2); m20 = AddEdgeMidpoint(i2, i0); break;
  }
  // The neighbour across an edge gets one appended piece and one rewrite;
  // an edge without a neighbour gets nothing more.
  auto e01 = [&](bool same_turn) {
    const auto [w, n] = NeighborAcross(i0, i1, t);
    if (n < 0) return;
    if (same_turn) {
      Append(w, i1, m01);
      WriteTriangle(n, w, m01, i0);
    } else {
      Append(m01, w, i1);
      WriteTriangle(n, i0, w, m01);
    }
  };
  auto e20 = [&](bool same_turn) {
    const auto [w, n] = NeighborAcross(i2, i0, t);
    if (n < 0) return;
    if (same_turn) {
      Append(m20, i2, w);
      WriteTriangle(n, m20, w, i0);
    } else {
      Append(i2, w, m20);
      WriteTriangle(n, i0, m20, w);
    }
  };
  auto e12 = [&] {
    const auto [w, n] = NeighborAcross(i1, i2, t);
    if (n < 0) return;
    Append(m12, i1, w);
    WriteTriangle(n, m12, w, i2);
  };
  switch (kase) {
    case 1:
      Append(m01, i1, i2);
      Append(m01, i2, m20);
      WriteTriangle(t, i0, m01, m20);
      e01(true);
      e20(true);
      break;
    case 2:
      Append(m20, i1, i2);
      Append(m20, m01, i1);
      WriteTriangle(t, i0, m01, m20);
      e01(false);
      e20(false);
      break;
    case 3:
      Append(m12, m01, i1);
      Append(m12, i2, m01);
      WriteTriangle(t, i0, m01, i2);
      e01(false);
      e12();
      break;
    case 4:
      Append(m12, m01, i1);
      Append(i0, m01, m12);
      WriteTriangle(t, i0, m12, i2);
      e01(false);
      e12();
      break;
    case 5:
      Append(m12, m20, i1);
      Append(m12, i2, m20);
      WriteTriangle(t, i0, i1, m20);
      e20(false);
      e12();
      break;
    default:
      Append(i0, m12, m20);
      Append(m12, i2, m20);
      WriteTriangle(t, i0, i1, m12);
      e20(false);
      e12();
      break;
  }
}

void SubdivideLoopModified() {
  std::vector<Vec3f> smoothed;
  auto kernel = [](int32_t t) { SplitTriangleInFour(t); };
  if (MeshRecord.TriangleCount > 0 && MeshRecord.VertexCount > 0 && MeshRecord.Positions)
    smoothed = LoopSmoothedPositions(MeshRecord.VertexCount);
  RunPass(kLoopLabels, 3, 4, nullptr, kernel, [&] {
    BuildCornerTriangles();
    std::copy(smoothed.begin(), smoothed.end(), MeshRecord.Positions);
  });
}

void SubdivideButterflyModified() {
  auto kernel = [](int32_t t) { SplitTriangleInFour(t); };
  RunPass(kButterflyLabels, 3, 4, nullptr, kernel, BuildCornerTriangles);
}

void Subdivide9Split() {
  auto prepare = [] {
    if (!SubdivisionUsePlainSearch)
      corner_index.Build(SubdivisionState.V0 + 7 * SubdivisionState.T0);
  };
  auto kernel = [](int32_t t) { SplitTriangleInNine(t); };
  RunPass(kNineLabels, 7, 9, prepare, kernel);
  corner_index = CornerIndex();
}

void Subdivide3Split() {
  auto kernel = [](int32_t t) { SplitTriangleAtCentroid(t); };
  RunPass(kSplitLabels, 1, 3, nullptr, kernel);
}

void SubdivideBiTri() {
  auto prepare = [] {
    if (SubdivisionUsePlainSearch) return;
    edge_index.Build(SubdivisionState.V0 + 2 * SubdivisionState.T0, 5 * SubdivisionState.T0);
    edge_index_live = true;
  };
  auto kernel = [](int32_t t) { SplitTwoLongestEdges(t); };
  RunPass(kBiTriLabels, 2, 5, prepare, kernel);
  edge_index_live = false;
  edge_index = EdgeIndex();
}

void LoopModifiedCallback() {
  SubdivisionState.scheme = SubdivisionStateRecord::Loop;
  RunSubdivisionCommand(SubdivideLoopModified, true);
}
void ButterflyModifiedCallback() {
  SubdivisionState.scheme = SubdivisionStateRecord::Butterfly;
  RunSubdivisionCommand(SubdivideButterflyModified, true);
}
void NineSplitCallback() { RunSubdivisionCommand(Subdivide9Split, false); }
void ThreeSplitCallback() { RunSubdivisionCommand(Subdivide3Split, false); }
void BiTriCallback() { RunSubdivisionCommand(SubdivideBiTri, false); }

void RegisterSubdivisionCommands() {
  RegisterCommand("LoopModifiedCallback", LoopModifiedCallback);
  RegisterCommand("ButterflyModifiedCallback", ButterflyModifiedCallback);
  RegisterCommand("NineSplitCallback", NineSplitCallback);
  RegisterCommand("ThreeSplitCallback", ThreeSplitCallback);
  RegisterCommand("BiTriCallback", BiTriCallback);
}
