#include "model/adjacency.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include "model/duplicate_vertices.h"
#include "model/large_array.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/progress.h"

namespace {

inline bool ValidIndex(int32_t v, int32_t n) { return static_cast<uint32_t>(v) < static_cast<uint32_t>(n); }

// A scratch failure inside a builder ends like a library failure there: the
// text on the console, the #11 report and the shut-down.
[[noreturn]] void FailBuild(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReportProcessingFailure(1);
  std::abort();  // not reached: the report shuts down
}

void ReleaseListsOf(VertexAdjacency* table, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    std::free(table[i].Neighbors);
    std::free(table[i].IncidentTriangles);
  }
}

void ZeroLists(VertexAdjacency* table, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    table[i].Neighbors = nullptr;
    table[i].NeighborCount = 0;
    table[i].IncidentTriangles = nullptr;
    table[i].IncidentTriangleCount = 0;
  }
}

bool StoredLength(int64_t n) { return n >= 1 && n <= kMaxAdjacencyListEntries; }

// Fills `records` (zeroed list fields) for vertices 0..nv-1 with lists that
// all live in one block, returned (null when there is nothing to hold):
// the incidence lists first (one entry per corner occurrence, so a triangle
// naming a vertex twice is listed twice, as the library's point links do),
// then the neighbour lists. With `with_border`, IsBorder is set on both ends
// of every edge that only one triangle uses. Nothing else is allocated but a
// position index of nv entries: the model arrays are large, and touching
// fresh memory is what such a build costs.
int32_t* FillVertexRecords(VertexAdjacency* records, const Triangle* triangles, int32_t nv,
                           int32_t nt, bool with_border) {
  // Incidence by counting sort, the records' counts serving as counters.
  int64_t incident_total = 0;
  for (int32_t t = 0; t < nt; ++t)
    for (int k = 0; k < 3; ++k) {
      const int32_t v = triangles[t][k];
      if (ValidIndex(v, nv)) {
        ++records[v].IncidentTriangleCount;
        ++incident_total;
      }
    }
  if (incident_total == 0) return nullptr;
  // A neighbour list is at most twice its incidence list; pages of the block
  // that the lists do not reach are never touched.
  int32_t* block = ModelAllocateUninitialized<int32_t>(3 * incident_total);
  if (!block) ReportProcessingFailure(1);
  {
    int32_t* next = block;
    for (int32_t v = 0; v < nv; ++v) {
      records[v].IncidentTriangles = next;
      next += records[v].IncidentTriangleCount;
      records[v].IncidentTriangleCount = 0;
    }
  }
  for (int32_t t = 0; t < nt; ++t)
    for (int k = 0; k < 3; ++k) {
      const int32_t v = triangles[t][k];
      if (ValidIndex(v, nv)) {
        VertexAdjacency& r = records[v];
        r.IncidentTriangles[r.IncidentTriangleCount++] = t;
      }
    }

  // Where each neighbour sits in the current vertex's list; an entry is only
  // trusted when the list holds that vertex at that place.
  LargeVector<int32_t> where(size_t(nv), 0);
  std::vector<int32_t> edge_triangles;  // per entry of the current list
  int32_t* next = block + incident_total;
  const float progress_total = static_cast<float>(nv);
  for (int32_t p = 0; p < nv; ++p) {
    VertexAdjacency& r = records[p];
    int32_t* list = next;
    int32_t n = 0;
    if (with_border) edge_triangles.clear();
    const int32_t* inc = r.IncidentTriangles;
    for (int32_t e = 0; e < r.IncidentTriangleCount; ++e) {
      const Triangle& tri = triangles[inc[e]];
      // A triangle listed twice (it names p twice) counts once on its edges.
      const bool count_edges = with_border && (e == 0 || inc[e - 1] != inc[e]);
      int32_t counted = -1;
      for (int k = 0; k < 3; ++k) {
        const int32_t a = tri[k], b = tri[(k + 1) % 3];
        int32_t q;
        if (a == p)
          q = b;
        else if (b == p)
          q = a;
        else
          continue;
        if (!ValidIndex(q, nv)) continue;
        int32_t at = where[size_t(q)];
        if (at >= n || list[at] != q) {
          at = n;
          where[size_t(q)] = n;
          list[n++] = q;
          if (with_border) edge_triangles.push_back(0);
        }
        if (count_edges && q != p && q != counted) {
          ++edge_triangles[size_t(at)];
          // A degenerate triangle reaches the same neighbour over two edges.
          if (counted < 0) counted = q;
        }
      }
    }
    if (with_border)
      for (int32_t i = 0; i < n; ++i)
        if (edge_triangles[size_t(i)] == 1) r.IsBorder = 1;
    if (StoredLength(n)) {
      r.Neighbors = list;
      r.NeighborCount = n;
      next += n;
    }
    if (!StoredLength(r.IncidentTriangleCount)) {
      r.IncidentTriangles = nullptr;  // over the cap: not kept
      r.IncidentTriangleCount = 0;
    }
    ProgressUpdate(p, progress_total);
  }
  return block;
}

}  // namespace

void AllocateVertexAdjacency(int32_t count) {
  FreeVertexAdjacency();
  count = std::max(count, 0);
  // Zeroed by writing, so that every page is touched once (the builder reads
  // and writes each record).
  MeshRecord.VertexAdjacencyTable = ModelAllocateUninitialized<VertexAdjacency>(count);
  if (!MeshRecord.VertexAdjacencyTable) ReportProcessingFailure(1);
  std::memset(static_cast<void*>(MeshRecord.VertexAdjacencyTable), 0,
              sizeof(VertexAdjacency) * size_t(count));
  MeshRecord.VertexAdjacencyTableSize = count;
}

void AllocateTriangleAdjacency() {
  FreeTriangleAdjacency();
  // Usually the block of the table just freed: the builder writes every field.
  MeshRecord.TriangleNeighborTable = static_cast<TriangleNeighbors*>(TriangleTableBlock().Allocate(
      sizeof(TriangleNeighbors) * size_t(std::max(MeshRecord.TriangleCount, 0))));
  if (!MeshRecord.TriangleNeighborTable) ReportProcessingFailure(1);
}

void ClearVertexAdjacencyLists() {
  MeshRecord.VertexAdjacencyStale = 1;
  VertexAdjacency* table = MeshRecord.VertexAdjacencyTable;
  if (!table) return;
  if (MeshRecord.VertexAdjacencyListPool)
    ModelFree(MeshRecord.VertexAdjacencyListPool);
  else
    ReleaseListsOf(table, MeshRecord.VertexAdjacencyTableSize);
  std::memset(static_cast<void*>(table), 0,
              sizeof(VertexAdjacency) * size_t(MeshRecord.VertexAdjacencyTableSize));
}

namespace {

// Fills the model's own table; its lists share one block.
void FillModelTable(const Triangle* triangles, int32_t vertex_count, int32_t triangle_count,
                    bool with_border) {
  VertexAdjacency* table = MeshRecord.VertexAdjacencyTable;
  if (MeshRecord.VertexAdjacencyListPool)
    ModelFree(MeshRecord.VertexAdjacencyListPool);
  else
    ReleaseListsOf(table, MeshRecord.VertexAdjacencyTableSize);
  ZeroLists(table, MeshRecord.VertexAdjacencyTableSize);
  try {
    MeshRecord.VertexAdjacencyListPool = FillVertexRecords(
        table, triangles, vertex_count, std::max(triangle_count, 0), with_border);
  } catch (const std::exception& e) {
    FailBuild(e);
  }
}

}  // namespace

void RebuildVertexAdjacency(const Vec3f*, const Triangle*, int32_t, int32_t) {
  RemoveDuplicateVertices();
  if (!MeshRecord.VertexAdjacencyTable || !MeshRecord.Positions) return;
  const int32_t nv = std::min(MeshRecord.VertexCount, MeshRecord.VertexAdjacencyTableSize);
  if (nv <= 0) return;
  const int32_t nt = MeshRecord.Triangles ? MeshRecord.TriangleCount : 0;
  // The border flags come with the lists, so a rebuilt table never loses them
  // (the triangle table may be stale or gone after the merge).
  FillModelTable(MeshRecord.Triangles, nv, nt, true);
}

void BuildVertexAdjacency(const Vec3f*, const Triangle* triangles, int32_t vertex_count,
                          int32_t triangle_count, VertexAdjacency* destination) {
  if (!destination || vertex_count <= 0) return;
  if (!triangles) triangle_count = 0;
  if (destination == MeshRecord.VertexAdjacencyTable) {
    FillModelTable(triangles, std::min(vertex_count, MeshRecord.VertexAdjacencyTableSize),
                   triangle_count, false);
    return;
  }
  // A table of the caller's own: every record owns its lists.
  ReleaseListsOf(destination, vertex_count);
  ZeroLists(destination, vertex_count);
  int32_t* block = nullptr;
  try {
    block = FillVertexRecords(destination, triangles, vertex_count, std::max(triangle_count, 0),
                              false);
  } catch (const std::exception& e) {
    FailBuild(e);
  }
  auto own = [&](int32_t*& list, int32_t n) {
    if (!list) return;
    auto* copy = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(n)));
    if (!copy) {
      std::free(block);
      ReportProcessingFailure(1);
    }
    std::memcpy(copy, list, sizeof(int32_t) * size_t(n));
    list = copy;
  };
  for (int32_t v = 0; v < vertex_count; ++v) {
    own(destination[v].Neighbors, destination[v].NeighborCount);
    own(destination[v].IncidentTriangles, destination[v].IncidentTriangleCount);
  }
  std::free(block);
}

void GetVertexNeighbors(vtkIdType point, vtkPolyData* poly_data, vtkIdList* neighbors,
                        vtkIdList* cells) {
  // Builds the point links on first use.
  vtkNew<vtkIdList> point_cells;
  poly_data->GetPointCells(point, point_cells);
  const vtkIdType n_cells = point_cells->GetNumberOfIds();
  const vtkIdType* cell_ids = point_cells->GetPointer(0);
  for (vtkIdType i = 0; i < n_cells; ++i) cells->InsertNextId(cell_ids[i]);
  const vtkIdType first_new = neighbors->GetNumberOfIds();
  for (vtkIdType i = 0; i < n_cells; ++i) {
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    poly_data->GetCellPoints(cell_ids[i], npts, pts);
    for (vtkIdType k = 0; k < npts; ++k) {
      const vtkIdType a = pts[k], b = pts[(k + 1) % npts];
      if (a == point)
        neighbors->InsertNextId(b);
      else if (b == point)
        neighbors->InsertNextId(a);
    }
  }
  // Keep the first occurrence of each id (the lists are short: capped degree).
  vtkIdType kept = first_new;
  for (vtkIdType i = first_new; i < neighbors->GetNumberOfIds(); ++i) {
    const vtkIdType id = neighbors->GetId(i);
    bool repeated = false;
    for (vtkIdType j = first_new; j < kept && !repeated; ++j) repeated = neighbors->GetId(j) == id;
    if (!repeated) neighbors->SetId(kept++, id);
  }
  neighbors->SetNumberOfIds(kept);
}

namespace {

// Set by RebuildStaleAdjacencyTables between its vertex-table rebuild and
// the triangle-table rebuild that follows: the vertex table then holds
// exactly the incidence lists the triangle table is built from.
bool vertex_table_just_built = false;

// The model's vertex table when it was built just now from the current
// triangles and kept every incidence list (none over the cap): its lists are
// the ascending corner occurrences the neighbour search needs.
const VertexAdjacency* FreshCompleteVertexTable(const Triangle* tris, int32_t nv, int32_t nt) {
  const VertexAdjacency* table = MeshRecord.VertexAdjacencyTable;
  if (!vertex_table_just_built || !table || MeshRecord.VertexAdjacencyTableSize < nv) return nullptr;
  int64_t corners = 0, listed = 0;
  for (int32_t t = 0; t < nt; ++t)
    for (int k = 0; k < 3; ++k) corners += ValidIndex(tris[t][k], nv);
  for (int32_t v = 0; v < nv; ++v) listed += table[v].IncidentTriangles ? table[v].IncidentTriangleCount : 0;
  return corners == listed ? table : nullptr;
}

// The vertex of B off the edge it shares with A (see OppositeVertexAcrossEdge).
inline int32_t OppositeCorner(const Triangle& A, const Triangle& B) {
  if (B[0] != B[1] && B[1] != B[2] && B[2] != B[0]) {
    // Distinct corners of b: a pair of them sits at two different corners
    // of a exactly when both are corners of a.
    auto in_a = [&](int32_t x) { return A[0] == x || A[1] == x || A[2] == x; };
    const bool in0 = in_a(B[0]), in1 = in_a(B[1]), in2 = in_a(B[2]);
    if (in0 && in1) return B[2];
    if (in1 && in2) return B[0];
    if (in2 && in0) return B[1];
    return -1;
  }
  // x and y sit at two different corners of a.
  auto on_two_corners = [&](int32_t x, int32_t y) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (i != j && A[i] == x && A[j] == y) return true;
    return false;
  };
  if (on_two_corners(B[0], B[1])) return B[2];
  if (on_two_corners(B[1], B[2])) return B[0];
  if (on_two_corners(B[2], B[0])) return B[1];
  return -1;
}

// The search through the triangles of every vertex: right for every model,
// degenerate triangles (a corner named twice) included.
void BuildNeighborsByIncidence(TriangleNeighbors* table, const Triangle* tris, int32_t nv,
                               int32_t nt, int32_t& border_count) {
  // The triangles of every vertex in ascending order (corner occurrences):
  // the fresh vertex table's lists, or a counting sort of our own.
  // Both scratch arrays are kept between builds (the table is rebuilt after
  // every edit that touches the triangles).
  static thread_local ScratchArray<int64_t> start_scratch;
  static thread_local ScratchArray<int32_t> incident_scratch;
  const VertexAdjacency* vertex_table = FreshCompleteVertexTable(tris, nv, nt);
  int64_t* start = nullptr;
  int32_t* incident = nullptr;
  if (!vertex_table) {
    const int32_t nv0 = std::max(nv, 0);
    start = start_scratch.Get(size_t(nv0) + 1);
    std::fill(start, start + nv0 + 1, int64_t(0));
    for (int32_t t = 0; t < nt; ++t)
      for (int k = 0; k < 3; ++k)
        if (ValidIndex(tris[t][k], nv)) ++start[size_t(tris[t][k]) + 1];
    for (int32_t v = 0; v < nv0; ++v) start[size_t(v) + 1] += start[size_t(v)];
    incident = incident_scratch.Get(static_cast<size_t>(start[size_t(nv0)]));
    for (int32_t t = 0; t < nt; ++t)
      for (int k = 0; k < 3; ++k)
        if (ValidIndex(tris[t][k], nv)) incident[size_t(start[size_t(tris[t][k])]++)] = t;
    for (int32_t v = nv0; v > 0; --v) start[size_t(v)] = start[size_t(v) - 1];
    start[0] = 0;
  }
  auto list_of = [&](int32_t v, const int32_t*& begin, const int32_t*& end) {
    if (vertex_table) {
      begin = vertex_table[v].IncidentTriangles;
      end = begin ? begin + vertex_table[v].IncidentTriangleCount : begin;
    } else {
      begin = incident + start[size_t(v)];
      end = incident + start[size_t(v) + 1];
    }
  };

  // Across edge (a, b): the lowest triangle other than t in both lists,
  // as the library's cell-neighbour query answers (for a == b: in the one).
  // A triangle is in b's list exactly when it has a corner b, so the
  // shorter list is walked in ascending order and the first triangle
  // holding the other end is the answer: no second list is read.
  auto across = [&](int32_t t, int32_t a, int32_t b) -> int32_t {
    if (!ValidIndex(a, nv) || !ValidIndex(b, nv)) return -1;
    const int32_t *i, *i_end;
    list_of(a, i, i_end);
    if (a != b) {
      const int32_t *j, *j_end;
      list_of(b, j, j_end);
      if (j_end - j < i_end - i) {
        i = j;
        i_end = j_end;
        b = a;
      }
    }
    for (; i < i_end; ++i) {
      const int32_t s = *i;
      if (s == t) continue;
      const Triangle& tri = tris[s];
      if (tri[0] == b || tri[1] == b || tri[2] == b) return s;
    }
    return -1;
  };

  ProgressTicker ticker(static_cast<float>(nt));
  for (int32_t t = 0; t < nt; ++t) {
    TriangleNeighbors& r = table[t];
    const Triangle tri = tris[t];
    const int32_t corner[4] = {tri[0], tri[1], tri[2], tri[0]};
    for (int k = 0; k < 3; ++k) {
      const int32_t n = across(t, corner[k], corner[k + 1]);
      r.Neighbor[k] = n;
      if (n < 0) {
        ++border_count;
        r.Opposite[k] = 0;  // no triangle across: 0, as in a zeroed table
      } else {
        r.Opposite[k] = OppositeCorner(tri, tris[n]);
      }
    }
    ticker.Tick(t);
  }
}

// One edge met at its lower end: the upper end, the triangle and edge it
// comes from (4 * triangle + edge) and that triangle's corner off the edge.
struct HalfEdge {
  int32_t upper;
  uint32_t slot;
  int32_t far;
};

inline bool HalfEdgeBefore(const HalfEdge& x, const HalfEdge& y) {
  return x.upper < y.upper || (x.upper == y.upper && x.slot < y.slot);
}

// The matching of edges for models whose triangles name three different
// vertices (or an index out of range). Each edge with two valid ends is
// matched at its lower end v: the triangles of v (ascending, by a counting
// sort) give v's edges to higher vertices, and each takes the first triangle
// other than its own with an edge to the same upper end. A triangle with both
// ends of an edge has that edge (its corners differ), so these are exactly
// the triangles the search by incidence walks, met once each. An edge with an
// end out of range is a border edge. Returns false, with nothing written,
// when a triangle names a vertex twice or the triangles do not fit the slots:
// the search by incidence handles those.
bool BuildNeighborsByLowerEnds(TriangleNeighbors* table, const Triangle* tris, int32_t nv,
                               int32_t nt, int32_t& border_count) {
  if (nt >= (int32_t(1) << 30) || nv <= 0) return false;
  // Kept between builds: the table is rebuilt after every edit.
  static thread_local ScratchArray<uint32_t> start_scratch;
  static thread_local ScratchArray<int32_t> incident_scratch;
  static thread_local std::vector<HalfEdge> long_bucket;
  uint32_t* const start = start_scratch.Get(size_t(nv) + 1);
  std::memset(start, 0, sizeof(uint32_t) * (size_t(nv) + 1));
  bool named_twice = false;
  for (int32_t t = 0; t < nt; ++t) {
    const int32_t c0 = tris[t][0], c1 = tris[t][1], c2 = tris[t][2];
    const bool v0 = ValidIndex(c0, nv), v1 = ValidIndex(c1, nv), v2 = ValidIndex(c2, nv);
    named_twice |= (v0 & (c0 == c1)) | (v1 & (c1 == c2)) | (v2 & (c2 == c0));
    if (v0) ++start[size_t(c0) + 1];
    if (v1) ++start[size_t(c1) + 1];
    if (v2) ++start[size_t(c2) + 1];
  }
  if (named_twice) return false;
  for (int32_t v = 0; v < nv; ++v) start[size_t(v) + 1] += start[size_t(v)];
  int32_t* const incident = incident_scratch.Get(std::max<size_t>(start[size_t(nv)], 1));

  // The scatter (start[v] ends as the start of v + 1), with the border edges
  // that have an end out of range.
  border_count = 0;
  ProgressTicker ticker(static_cast<float>(nt));
  for (int32_t t = 0; t < nt; ++t) {
    const int32_t corner[4] = {tris[t][0], tris[t][1], tris[t][2], tris[t][0]};
    for (int k = 0; k < 3; ++k) {
      const int32_t a = corner[k];
      if (ValidIndex(a, nv)) {
        incident[start[size_t(a)]++] = t;
        if (ValidIndex(corner[k + 1], nv)) continue;
      }
      table[t].Neighbor[k] = -1;
      table[t].Opposite[k] = 0;
      ++border_count;
    }
    ticker.Tick(t);
  }

  // The edge of `own` takes the edge `match` (null: none) of the triangle
  // across. Both triangles have three different corners and share the edge's
  // two, so the corner across is the far corner of the match, unless that
  // is own's far corner too (the same three corners), where the rule takes
  // the third corner of the triangle across.
  auto link = [&](const HalfEdge& own, const HalfEdge* match) {
    TriangleNeighbors& out = table[own.slot >> 2];
    const int k = int(own.slot & 3u);
    if (!match) {
      out.Neighbor[k] = -1;
      out.Opposite[k] = 0;
      ++border_count;
      return;
    }
    const int32_t n = int32_t(match->slot >> 2);
    out.Neighbor[k] = n;
    out.Opposite[k] = match->far == own.far ? tris[n][2] : match->far;
  };

  constexpr uint32_t kShort = 16;  // triangles of a vertex matched on the stack
  HalfEdge near[2 * kShort];
  uint32_t begin = 0;
  for (int32_t v = 0; v < nv; ++v) {
    const uint32_t end = start[size_t(v)];
    const uint32_t count = end - begin;
    const int32_t* const list = incident + begin;
    begin = end;
    if (count == 0) continue;
    HalfEdge* e = near;
    if (count > kShort) {
      long_bucket.resize(2 * size_t(count));
      e = long_bucket.data();
    }
    // v's edges to higher vertices, by ascending triangle: at v's corner j,
    // edge j leaves v and edge j + 2 comes back to it.
    uint32_t m = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t t = uint32_t(list[i]);
      const Triangle& tri = tris[t];
      const int j = (tri[1] == v) + 2 * (tri[2] == v);
      const int j1 = j == 2 ? 0 : j + 1, j2 = j == 0 ? 2 : j - 1;
      const int32_t out_end = tri[j1], in_end = tri[j2];
      e[m] = HalfEdge{out_end, 4 * t + uint32_t(j), in_end};
      m += ValidIndex(out_end, nv) & (out_end > v);
      e[m] = HalfEdge{in_end, 4 * t + uint32_t(j2), out_end};
      m += ValidIndex(in_end, nv) & (in_end > v);
    }
    if (count <= kShort) {
      // Each edge takes the first edge with the same upper end from another
      // triangle.
#ifdef __SSE2__
      // Four edges compared at a time: the upper ends and triangles in lane
      // arrays, padded with upper ends no edge has.
      alignas(16) int32_t uppers[2 * kShort + 4], owners[2 * kShort + 4];
      for (uint32_t i = 0; i < m; ++i) {
        uppers[i] = e[i].upper;
        owners[i] = int32_t(e[i].slot >> 2);
      }
      for (uint32_t i = m; i < ((m + 3) & ~3u); ++i) uppers[i] = owners[i] = -1;
      for (uint32_t i = 0; i < m; ++i) {
        const __m128i upper = _mm_set1_epi32(uppers[i]), own = _mm_set1_epi32(owners[i]);
        const HalfEdge* match = nullptr;
        for (uint32_t q = 0; q < m; q += 4) {
          const __m128i same_end =
              _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(uppers + q)), upper);
          const __m128i same_triangle =
              _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(owners + q)), own);
          const int hits =
              _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(same_triangle, same_end)));
          if (hits) {
            match = e + q + uint32_t(__builtin_ctz(unsigned(hits)));
            break;
          }
        }
        link(e[i], match);
      }
#else
      for (uint32_t i = 0; i < m; ++i) {
        const int32_t upper = e[i].upper;
        const uint32_t own = e[i].slot >> 2;
        uint32_t found = m;
        for (uint32_t q = m; q-- > 0;)
          found = (e[q].upper == upper) & ((e[q].slot >> 2) != own) ? q : found;
        link(e[i], found < m ? e + found : nullptr);
      }
#endif
      continue;
    }
    // Many triangles: ordered by upper end (ties by triangle, as they came),
    // each run of equal ends matched at once.
    std::sort(e, e + m, HalfEdgeBefore);
    for (uint32_t r = 0; r < m;) {
      uint32_t r_end = r + 1;
      while (r_end < m && e[r_end].upper == e[r].upper) ++r_end;
      const HalfEdge* const lowest = e + r;
      const HalfEdge* const second = r + 1 < r_end ? e + r + 1 : nullptr;
      for (uint32_t i = r; i < r_end; ++i)
        link(e[i], (e[i].slot >> 2) == (lowest->slot >> 2) ? second : lowest);
      r = r_end;
    }
  }
  return true;
}

}  // namespace

void BuildTriangleNeighbors(int32_t& border_count) {
  border_count = 0;
  TriangleNeighbors* table = MeshRecord.TriangleNeighborTable;
  const Triangle* tris = MeshRecord.Triangles;
  const int32_t nt = (table && tris) ? MeshRecord.TriangleCount : 0;
  const int32_t nv = MeshRecord.VertexCount;
  if (table && !tris && MeshRecord.TriangleCount > 0)
    std::memset(static_cast<void*>(table), 0,
                sizeof(TriangleNeighbors) * size_t(MeshRecord.TriangleCount));
  if (nt <= 0) return;
  try {
    if (!BuildNeighborsByLowerEnds(table, tris, nv, nt, border_count))
      BuildNeighborsByIncidence(table, tris, nv, nt, border_count);
  } catch (const std::exception& e) {
    FailBuild(e);
  }
}

int32_t OppositeVertexAcrossEdge(int32_t a, const Triangle* triangles, int32_t b) {
  return OppositeCorner(triangles[a], triangles[b]);
}

void FindTriangleAtVertexPosition(int32_t target_vertex, int32_t scanned_vertex,
                                  int32_t skip_triangle, int32_t& triangle_out) {
  const VertexAdjacency* table = MeshRecord.VertexAdjacencyTable;
  if (!table || !MeshRecord.Positions || !MeshRecord.Triangles) return;
  if (!ValidIndex(scanned_vertex, MeshRecord.VertexAdjacencyTableSize) ||
      !ValidIndex(target_vertex, MeshRecord.VertexCount))
    return;
  const Vec3f p = MeshRecord.Positions[target_vertex];
  const VertexAdjacency& r = table[scanned_vertex];
  // The last match is the first one met from the end. A corner that is the
  // target itself matches without reading its position (a finite position
  // is within reach of itself; one that is not finite matches nothing).
  const bool target_matches_itself = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  for (int32_t i = r.IncidentTriangleCount - 1; i >= 0; --i) {
    const int32_t t = r.IncidentTriangles[i];
    if (t == skip_triangle) continue;
    const Triangle& tri = MeshRecord.Triangles[t];
    bool match = target_matches_itself &&
                 (tri[0] == target_vertex || tri[1] == target_vertex || tri[2] == target_vertex);
    for (int k = 0; k < 3 && !match; ++k) {
      if (!ValidIndex(tri[k], MeshRecord.VertexCount)) continue;
      const Vec3f& q = MeshRecord.Positions[tri[k]];
      match = std::fabs(q.x - p.x) < 1e-4f && std::fabs(q.y - p.y) < 1e-4f &&
              std::fabs(q.z - p.z) < 1e-4f;
    }
    if (match) {
      triangle_out = t;
      return;
    }
  }
}

void MarkBorderVertices() {
  VertexAdjacency* vtable = MeshRecord.VertexAdjacencyTable;
  const TriangleNeighbors* ttable = MeshRecord.TriangleNeighborTable;
  if (!vtable || !ttable || !MeshRecord.Triangles) return;
  const int32_t n = MeshRecord.VertexAdjacencyTableSize;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t)
    for (int k = 0; k < 3; ++k) {
      if (ttable[t].Neighbor[k] >= 0) continue;
      const int32_t a = MeshRecord.Triangles[t][k], b = MeshRecord.Triangles[t][(k + 1) % 3];
      if (ValidIndex(a, n)) vtable[a].IsBorder = 1;
      if (ValidIndex(b, n)) vtable[b].IsBorder = 1;
    }
}

void CopyBorderVertexPositions(Vec3f* positions_out) {
  const VertexAdjacency* table = MeshRecord.VertexAdjacencyTable;
  if (!table || !MeshRecord.Positions || !positions_out) return;
  const int32_t n = std::min(MeshRecord.VertexCount, MeshRecord.VertexAdjacencyTableSize);
  for (int32_t v = 0; v < n; ++v)
    if (table[v].IsBorder == 1) positions_out[v] = MeshRecord.Positions[v];
}

void FillBorderEdgeSegments() {
  const TriangleNeighbors* table = MeshRecord.TriangleNeighborTable;
  Vec3f* out = MeshRecord.BorderEdgeSegments;
  if (!table || !out || !MeshRecord.Triangles || !MeshRecord.Positions) return;
  const int64_t room = 2 * int64_t(MeshRecord.BorderEdgeCount);
  const int32_t nv = MeshRecord.VertexCount;
  int64_t n = 0;
  for (int32_t t = 0; t < MeshRecord.TriangleCount && n < room; ++t)
    for (int k = 0; k < 3 && n < room; ++k) {
      if (table[t].Neighbor[k] >= 0) continue;
      const int32_t a = MeshRecord.Triangles[t][k], b = MeshRecord.Triangles[t][(k + 1) % 3];
      out[n++] = ValidIndex(a, nv) ? MeshRecord.Positions[a] : Vec3f();
      out[n++] = ValidIndex(b, nv) ? MeshRecord.Positions[b] : Vec3f();
    }
}

void RebuildBorderEdges() {
  ModelFree(MeshRecord.BorderEdgeSegments);
  AllocateTriangleAdjacency();
  BuildTriangleNeighbors(MeshRecord.BorderEdgeCount);
  if (MeshRecord.VertexAdjacencyTable) MarkBorderVertices();
  MeshRecord.BorderEdgeSegments = ModelAllocateZeroed<Vec3f>(2 * int64_t(MeshRecord.BorderEdgeCount));
  CheckAllocationOrExit0(MeshRecord.BorderEdgeSegments);
  FillBorderEdgeSegments();
  BorderEdgesReady = 1;
}

void RebuildStaleAdjacencyTables() {
  if (!MeshRecord.VertexAdjacencyStale && !MeshRecord.TriangleAdjacencyStale) return;
  ProgressBegin();
  AdjacencyBusy = 1;
  if (MeshRecord.VertexAdjacencyStale) {
    AllocateVertexAdjacency(MeshRecord.VertexCount);
    RebuildVertexAdjacency(MeshRecord.Positions, MeshRecord.Triangles, MeshRecord.VertexCount,
                           MeshRecord.TriangleCount);
    MeshRecord.VertexAdjacencyStale = 0;
    vertex_table_just_built = true;
  }
  struct ClearJustBuilt {
    ~ClearJustBuilt() { vertex_table_just_built = false; }
  } clear_just_built;
  // The merge of the vertex rebuild marks the triangle table stale when it
  // renumbered anything.
  if (MeshRecord.TriangleAdjacencyStale) {
    RebuildBorderEdges();
    MeshRecord.TriangleAdjacencyStale = 0;
  }
  AdjacencyBusy = 0;
  ProgressEnd();
}
