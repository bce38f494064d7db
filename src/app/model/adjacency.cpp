/*
 * Builds and queries the model's connectivity: per-vertex neighbour and incident-triangle lists,
 * per-triangle edge neighbours with the vertex opposite each shared edge, and the border vertices
 * and border edge segments the view draws. The vertex lists and the triangle neighbours are both
 * built by counting sorts over the triangle table, and corners whose vertex index is out of range
 * are skipped. The model's own vertex table keeps all its lists in one pooled block, while a
 * caller's table gets separately allocated lists per record. RebuildBorderEdges chains the
 * neighbour build, border marking and segment fill in the order each needs. Allocation failures
 * end in ReportProcessingFailure.
 */
#include "app/model/adjacency.h"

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

#include "app/model/duplicate_vertices.h"
#include "app/model/mesh_record.h"
#include "app/model/model_alloc.h"
#include "app/model/model_store.h"
#include "app/model/out_of_memory.h"
#include "app/model/progress.h"

namespace {

// One unsigned comparison rejects both negative and too-large indices: -1 becomes 4294967295,
// which is never below a non-negative int32 count.
inline bool ValidIndex(int32_t v, int32_t n) { return static_cast<uint32_t>(v) < static_cast<uint32_t>(n); }

// A scratch failure inside a builder ends like a library failure there: the
// text on the console, the #11 report and the shut-down.
[[noreturn]] void FailBuild(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReportProcessingFailure(1);
  std::abort();  // not reached: the report shuts down
}

// Frees each record's two lists one by one. This is only for tables whose records own their lists,
// not for the model table while its lists point into the pooled block.
void ReleaseListsOf(VertexAdjacency* table, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    std::free(table[i].Neighbors);
    std::free(table[i].IncidentTriangles);
  }
}

// Clears only the list pointers and counts. IsBorder and any other field keep their values, unlike
// the memset in ClearVertexAdjacencyLists.
void ZeroLists(VertexAdjacency* table, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    table[i].Neighbors = nullptr;
    table[i].NeighborCount = 0;
    table[i].IncidentTriangles = nullptr;
    table[i].IncidentTriangleCount = 0;
  }
}

// Neighbour and incidence lists of every vertex, laid out in one block:
// the incidence lists first (triangle-corner occurrences grouped by vertex,
// ascending triangle index), then the neighbour lists. Offsets of -1 mark a
// list that is not stored (empty or over the cap).
struct ListBlock {
  // The block is grown with std::realloc during the build. BuildVertexAdjacency releases it with
  // free, and the model table instead adopts it as its list pool.
  int32_t* block = nullptr;
  int64_t size = 0;
  std::vector<int64_t> incident_offset, neighbor_offset;
  std::vector<int32_t> incident_count, neighbor_count;
};

// A vertex with no entries, or with more than kMaxAdjacencyListEntries, gets offset -1 and count 0
// for that list.
bool StoredLength(int64_t n) { return n >= 1 && n <= kMaxAdjacencyListEntries; }

// `border`, when given, receives per vertex whether one of its edges belongs
// to a single triangle (what MarkBorderVertices finds from the triangle table).
ListBlock BuildListBlock(const Triangle* triangles, int32_t nv, int32_t nt,
                         std::vector<uint8_t>* border = nullptr) {
  ListBlock out;
  out.incident_offset.assign(size_t(nv), -1);
  out.neighbor_offset.assign(size_t(nv), -1);
  out.incident_count.assign(size_t(nv), 0);
  out.neighbor_count.assign(size_t(nv), 0);

  // Incidence by counting sort: one entry per corner occurrence, so a
  // triangle naming a vertex twice is listed twice, as the library's point
  // links do.
  std::vector<int64_t> start(size_t(nv) + 1, 0);
  // Counts corners per vertex in start[v + 1], and the prefix sum below turns start[v] into the
  // first slot of v's list. Example: triangles (0,1,2) and (0,2,3) give counts 2,1,2,1 and start
  // 0,2,3,5,6, so vertex 2's triangles sit in slots 3 and 4.
  for (int32_t t = 0; t < nt; ++t)
    for (int k = 0; k < 3; ++k) {
      const int32_t v = triangles[t][k];
      if (ValidIndex(v, nv)) ++start[size_t(v) + 1];
    }
  for (int32_t v = 0; v < nv; ++v) start[size_t(v) + 1] += start[size_t(v)];
  const int64_t incident_total = start[size_t(nv)];

  // Room for the neighbours of a manifold mesh; grown when a mesh needs more.
  int64_t capacity = incident_total + nv + 16;
  out.block = ModelAllocateUninitialized<int32_t>(capacity);
  if (!out.block) ReportProcessingFailure(1);
  {
    // Triangles are placed in ascending order, so each incidence list ascends and a triangle
    // naming the vertex twice sits in two adjacent slots.
    std::vector<int64_t> cursor(start.begin(), start.end() - 1);
    for (int32_t t = 0; t < nt; ++t)
      for (int k = 0; k < 3; ++k) {
        const int32_t v = triangles[t][k];
        if (ValidIndex(v, nv)) out.block[cursor[size_t(v)]++] = t;
      }
  }

  // seen[q] == p marks q as already listed for vertex p. Stamping with p avoids clearing the array
  // per vertex, and -1 matches no vertex.
  std::vector<int32_t> seen(size_t(nv), -1);
  std::vector<int32_t> edge_triangles;  // per neighbour of the current vertex
  if (border) {
    border->assign(size_t(nv), 0);
    edge_triangles.assign(size_t(nv), 0);
  }
  int64_t used = incident_total;
  const float progress_total = static_cast<float>(nv);
  for (int32_t p = 0; p < nv; ++p) {
    const int64_t inc_begin = start[size_t(p)], inc_end = start[size_t(p) + 1];
    const int64_t nb_begin = used;
    // Neighbours are appended in order of first appearance, by ascending triangle and then by edge
    // within it, which is the order GetVertexNeighbors keeps. A degenerate edge (p, p) lists p as
    // its own neighbour, as there.
    for (int64_t e = inc_begin; e < inc_end; ++e) {
      const Triangle& tri = triangles[out.block[e]];
      int32_t counted[3];
      int n_counted = 0;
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
        // The adjacency test skips the second incidence entry of a triangle that names p twice.
        // counted keeps a q found on two edges of one triangle from being counted twice.
        // edge_triangles[q] is reset the first time q is met for this p, before seen is stamped
        // below.
        if (border && q != p && (e == inc_begin || out.block[e - 1] != out.block[e])) {
          // One count per triangle on the edge (p, q).
          bool again = false;
          for (int i = 0; i < n_counted; ++i) again = again || counted[i] == q;
          if (!again) {
            counted[n_counted++] = q;
            if (seen[size_t(q)] != p) edge_triangles[size_t(q)] = 0;
            ++edge_triangles[size_t(q)];
          }
        }
        if (seen[size_t(q)] == p) continue;
        seen[size_t(q)] = p;
        // Growth is by half plus 16, so a full capacity of 100 becomes 166.
        // ReportProcessingFailure shuts down, so the freed block is not used after a failure.
        if (used == capacity) {
          const int64_t grown = capacity + capacity / 2 + 16;
          auto* bigger =
              static_cast<int32_t*>(std::realloc(out.block, sizeof(int32_t) * size_t(grown)));
          if (!bigger) {
            std::free(out.block);
            out.block = nullptr;
            ReportProcessingFailure(1);
          }
          out.block = bigger;
          capacity = grown;
        }
        out.block[used++] = q;
      }
    }
    // Every neighbour in this vertex's list was met in this pass, so its edge_triangles count is
    // current, and an edge with exactly one triangle makes p a border vertex. This runs before an
    // over-long list is dropped, so such a vertex still gets its flag.
    if (border)
      for (int64_t i = nb_begin; i < used; ++i)
        if (edge_triangles[size_t(out.block[i])] == 1) (*border)[size_t(p)] = 1;
    const int64_t incident = inc_end - inc_begin;
    if (StoredLength(incident)) {
      out.incident_offset[size_t(p)] = inc_begin;
      out.incident_count[size_t(p)] = int32_t(incident);
    }
    // Dropping an over-long list by rewinding used lets the next vertex overwrite those slots.
    const int64_t neighbors = used - nb_begin;
    if (StoredLength(neighbors)) {
      out.neighbor_offset[size_t(p)] = nb_begin;
      out.neighbor_count[size_t(p)] = int32_t(neighbors);
    } else {
      used = nb_begin;  // an over-long list is not kept
    }
    ProgressUpdate(p, progress_total);
  }
  // Give back the unused tail.
  if (used < capacity) {
    // At least one entry is requested, so an empty result never asks realloc for zero bytes. If
    // shrinking fails, the old block is still valid and is kept.
    if (auto* fitted = static_cast<int32_t*>(
            std::realloc(out.block, sizeof(int32_t) * size_t(std::max<int64_t>(used, 1)))))
      out.block = fitted;
  }
  out.size = used;
  return out;
}

// Lowest two distinct triangles using each vertex: the answer of the
// library's cell-neighbour query for a degenerate edge (both ends equal).
void LowestTwoTriangles(const Triangle* triangles, int32_t nv, int32_t nt,
                        std::vector<int32_t>& first, std::vector<int32_t>& second) {
  // Triangles are visited in ascending order, so first gets the lowest and second the next
  // distinct one. A triangle naming v twice cannot fill both.
  first.assign(size_t(nv), -1);
  second.assign(size_t(nv), -1);
  for (int32_t t = 0; t < nt; ++t)
    for (int k = 0; k < 3; ++k) {
      const int32_t v = triangles[t][k];
      if (!ValidIndex(v, nv)) continue;
      if (first[size_t(v)] < 0)
        first[size_t(v)] = t;
      else if (first[size_t(v)] != t && second[size_t(v)] < 0)
        second[size_t(v)] = t;
    }
}

// corner / 3 recovers the triangle, and corner % 3 recovers the edge index k, the edge from corner
// k to corner k + 1.
struct HalfEdge {
  int32_t far_end;  // the larger end point
  uint32_t corner;  // 3 * triangle + edge
};

}  // namespace

// Releases the previous table and its lists first, and a negative count gives an empty table. The
// size is recorded only after the allocation succeeded.
void AllocateVertexAdjacency(int32_t count) {
  FreeVertexAdjacency();
  MeshRecord.VertexAdjacencyTable = ModelAllocateZeroed<VertexAdjacency>(std::max(count, 0));
  if (!MeshRecord.VertexAdjacencyTable) ReportProcessingFailure(1);
  MeshRecord.VertexAdjacencyTableSize = std::max(count, 0);
}

// The table is sized by TriangleCount at this call, and that size is not stored.
// BuildTriangleNeighbors writes one record per current triangle, so the table must be reallocated
// after TriangleCount grows. Zeroed records give border edges an Opposite of 0.
void AllocateTriangleAdjacency() {
  FreeTriangleAdjacency();
  MeshRecord.TriangleNeighborTable =
      ModelAllocateZeroed<TriangleNeighbors>(std::max(MeshRecord.TriangleCount, 0));
  if (!MeshRecord.TriangleNeighborTable) ReportProcessingFailure(1);
}

// Marks the lists stale even when there is no table. With a pool, the one block is freed;
// otherwise each record's own lists are freed. The memset then zeroes every field, border flags
// included.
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

// Fills the model's own table; with `border` also sets the border flags.
void FillModelTable(const Triangle* triangles, int32_t vertex_count, int32_t triangle_count,
                    bool with_border) {
  // Frees the previous lists by whichever ownership mode the table is in, then installs the new
  // block as the pool and points each record into it. Records whose list was not stored keep null
  // and 0. Border flags are only ever set here, never cleared.
  VertexAdjacency* table = MeshRecord.VertexAdjacencyTable;
  if (MeshRecord.VertexAdjacencyListPool)
    ModelFree(MeshRecord.VertexAdjacencyListPool);
  else
    ReleaseListsOf(table, MeshRecord.VertexAdjacencyTableSize);
  ZeroLists(table, MeshRecord.VertexAdjacencyTableSize);
  try {
    std::vector<uint8_t> border;
    ListBlock lists = BuildListBlock(triangles, vertex_count, std::max(triangle_count, 0),
                                     with_border ? &border : nullptr);
    MeshRecord.VertexAdjacencyListPool = lists.block;
    for (int32_t v = 0; v < vertex_count; ++v) {
      VertexAdjacency& r = table[v];
      if (lists.neighbor_offset[size_t(v)] >= 0) {
        r.Neighbors = lists.block + lists.neighbor_offset[size_t(v)];
        r.NeighborCount = lists.neighbor_count[size_t(v)];
      }
      if (lists.incident_offset[size_t(v)] >= 0) {
        r.IncidentTriangles = lists.block + lists.incident_offset[size_t(v)];
        r.IncidentTriangleCount = lists.incident_count[size_t(v)];
      }
      if (with_border && border[size_t(v)]) r.IsBorder = 1;
    }
  } catch (const std::exception& e) {
    FailBuild(e);
  }
}

}  // namespace

// The arguments are unused: the model's own positions and triangles are read after
// RemoveDuplicateVertices, which may change them. Only the first min(VertexCount, table size)
// vertices get lists, and corners naming a later vertex are skipped.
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

// The model table takes the pooled path. Any other destination must have vertex_count records
// whose list pointers are null or freeable with free, because they are released first. Without a
// triangle table every vertex ends with null lists and zero counts.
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
  try {
    ListBlock lists = BuildListBlock(triangles, vertex_count, std::max(triangle_count, 0));
    for (int32_t v = 0; v < vertex_count; ++v) {
      VertexAdjacency& r = destination[v];
      auto copy = [&](int64_t offset, int32_t n, int32_t*& list, int32_t& count) {
        if (offset < 0) return;
        list = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(n)));
        // On failure the block is freed and the failure report shuts down; records copied so far
        // keep their lists.
        if (!list) {
          std::free(lists.block);
          ReportProcessingFailure(1);
        }
        std::memcpy(list, lists.block + offset, sizeof(int32_t) * size_t(n));
        count = n;
      };
      copy(lists.neighbor_offset[size_t(v)], lists.neighbor_count[size_t(v)], r.Neighbors,
           r.NeighborCount);
      copy(lists.incident_offset[size_t(v)], lists.incident_count[size_t(v)], r.IncidentTriangles,
           r.IncidentTriangleCount);
    }
    std::free(lists.block);
  } catch (const std::exception& e) {
    FailBuild(e);
  }
}

// Appends to both id lists without clearing them. Only ids added by this call are de-duplicated,
// so a neighbour already in the list before the call can appear twice. Example: triangles (p,1,2)
// and (p,2,3) yield 1,2,2,3, kept as 1,2,3.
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

// Sets each triangle edge's neighbour to the lowest other triangle sharing that edge, or -1, and
// border_count ends as the number of edges left at -1. It needs a table from
// AllocateTriangleAdjacency for the current TriangleCount.
void BuildTriangleNeighbors(int32_t& border_count) {
  border_count = 0;
  TriangleNeighbors* table = MeshRecord.TriangleNeighborTable;
  const Triangle* tris = MeshRecord.Triangles;
  const int32_t nt = (table && tris) ? MeshRecord.TriangleCount : 0;
  const int32_t nv = MeshRecord.VertexCount;
  if (nt <= 0) return;
  try {
    // Half-edges bucketed by their smaller end (counting sort, triangle
    // order kept), then ordered by the larger end inside each bucket: every
    // run of equal end points lists the triangles on that edge ascending.
    std::vector<uint32_t> start(size_t(nv) + 1, 0);
    // Edges with equal ends get no half-edge. They are resolved after the runs, from
    // LowestTwoTriangles.
    bool degenerate = false;
    for (int32_t t = 0; t < nt; ++t)
      for (int k = 0; k < 3; ++k) {
        const int32_t a = tris[t][k], b = tris[t][(k + 1) % 3];
        if (!ValidIndex(a, nv) || !ValidIndex(b, nv)) continue;
        if (a == b) {
          degenerate = true;
          continue;
        }
        ++start[size_t(std::min(a, b)) + 1];
      }
    for (int32_t v = 0; v < nv; ++v) start[size_t(v) + 1] += start[size_t(v)];
    std::vector<HalfEdge> edges(start[size_t(nv)]);
    {
      std::vector<uint32_t> cursor(start.begin(), start.end() - 1);
      for (int32_t t = 0; t < nt; ++t)
        for (int k = 0; k < 3; ++k) {
          const int32_t a = tris[t][k], b = tris[t][(k + 1) % 3];
          if (!ValidIndex(a, nv) || !ValidIndex(b, nv) || a == b) continue;
          edges[cursor[size_t(std::min(a, b))]++] = {std::max(a, b), uint32_t(3 * t + k)};
        }
    }

    for (int32_t t = 0; t < nt; ++t)
      for (int k = 0; k < 3; ++k) table[t].Neighbor[k] = -1;

    // Both sorts below are stable, which keeps the triangle order from the counting sort inside
    // each run. That order is what makes each neighbour the lowest other triangle.
    auto by_far_end = [](const HalfEdge& x, const HalfEdge& y) { return x.far_end < y.far_end; };
    for (int32_t v = 0; v < nv; ++v) {
      HalfEdge* begin = edges.data() + start[size_t(v)];
      HalfEdge* end = edges.data() + start[size_t(v) + 1];
      const ptrdiff_t n = end - begin;
      if (n < 2) continue;
      if (n <= 32) {
        for (HalfEdge* i = begin + 1; i < end; ++i) {  // stable insertion sort
          HalfEdge x = *i;
          HalfEdge* j = i;
          for (; j > begin && (j - 1)->far_end > x.far_end; --j) *j = *(j - 1);
          *j = x;
        }
      } else {
        std::stable_sort(begin, end, by_far_end);
      }
      // Each half-edge takes the first triangle in its run that is not its own. Example: an edge
      // on triangles 4, 7 and 9 gives 4 → 7, 7 → 4 and 9 → 4. A run holding only one triangle,
      // even twice, leaves -1.
      for (HalfEdge* run = begin; run < end;) {
        HalfEdge* run_end = run + 1;
        while (run_end < end && run_end->far_end == run->far_end) ++run_end;
        if (run_end - run > 1) {
          for (HalfEdge* e = run; e < run_end; ++e) {
            const int32_t t = int32_t(e->corner / 3);
            const HalfEdge* other = run;
            while (other < run_end && int32_t(other->corner / 3) == t) ++other;
            if (other < run_end) table[t].Neighbor[e->corner % 3] = int32_t(other->corner / 3);
          }
        }
        run = run_end;
      }
    }

    if (degenerate) {
      std::vector<int32_t> first, second;
      LowestTwoTriangles(tris, nv, nt, first, second);
      for (int32_t t = 0; t < nt; ++t)
        for (int k = 0; k < 3; ++k) {
          const int32_t a = tris[t][k];
          if (a != tris[t][(k + 1) % 3] || !ValidIndex(a, nv)) continue;
          // This is the lowest triangle using that vertex other than t itself.
          table[t].Neighbor[k] = first[size_t(a)] != t ? first[size_t(a)] : second[size_t(a)];
        }
    }

    const float progress_total = static_cast<float>(nt);
    // Opposite is filled only for edges with a neighbour. A border edge keeps whatever Opposite
    // held, which is zero after AllocateTriangleAdjacency.
    for (int32_t t = 0; t < nt; ++t) {
      for (int k = 0; k < 3; ++k) {
        const int32_t n = table[t].Neighbor[k];
        if (n < 0)
          ++border_count;
        else
          table[t].Opposite[k] = OppositeVertexAcrossEdge(t, tris, n);
      }
      ProgressUpdate(t, progress_total);
    }
  } catch (const std::exception& e) {
    FailBuild(e);
  }
}

// Returns b's vertex off the edge it shares with a, matched in either direction, or -1 when b
// shares no edge with a. Example: for a = (0,1,2) and b = (2,1,3), 2 and 1 sit at two corners of
// a, so the answer is 3.
int32_t OppositeVertexAcrossEdge(int32_t a, const Triangle* triangles, int32_t b) {
  const Triangle& A = triangles[a];
  const Triangle& B = triangles[b];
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

// Scans the incident triangles of scanned_vertex for one with any corner within 1e-4 of
// target_vertex's position on every axis, skipping skip_triangle. The last match wins.
// triangle_out is left unchanged when nothing matches or an index is out of range.
void FindTriangleAtVertexPosition(int32_t target_vertex, int32_t scanned_vertex,
                                  int32_t skip_triangle, int32_t& triangle_out) {
  const VertexAdjacency* table = MeshRecord.VertexAdjacencyTable;
  if (!table || !MeshRecord.Positions || !MeshRecord.Triangles) return;
  if (!ValidIndex(scanned_vertex, MeshRecord.VertexAdjacencyTableSize) ||
      !ValidIndex(target_vertex, MeshRecord.VertexCount))
    return;
  const Vec3f p = MeshRecord.Positions[target_vertex];
  const VertexAdjacency& r = table[scanned_vertex];
  for (int32_t i = 0; i < r.IncidentTriangleCount; ++i) {
    const int32_t t = r.IncidentTriangles[i];
    const Triangle& tri = MeshRecord.Triangles[t];
    bool match = false;
    for (int k = 0; k < 3 && !match; ++k) {
      if (!ValidIndex(tri[k], MeshRecord.VertexCount)) continue;
      const Vec3f& q = MeshRecord.Positions[tri[k]];
      match = std::fabs(q.x - p.x) < 1e-4f && std::fabs(q.y - p.y) < 1e-4f &&
              std::fabs(q.z - p.z) < 1e-4f;
    }
    if (match && t != skip_triangle) triangle_out = t;
  }
}

// Flags both ends of every edge without a neighbour, so it needs BuildTriangleNeighbors first.
// Flags already set are never cleared.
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

// Writes only the slots of border vertices; other slots keep their contents. positions_out needs
// at least min(VertexCount, table size) entries.
void CopyBorderVertexPositions(Vec3f* positions_out) {
  const VertexAdjacency* table = MeshRecord.VertexAdjacencyTable;
  if (!table || !MeshRecord.Positions || !positions_out) return;
  const int32_t n = std::min(MeshRecord.VertexCount, MeshRecord.VertexAdjacencyTableSize);
  for (int32_t v = 0; v < n; ++v)
    if (table[v].IsBorder == 1) positions_out[v] = MeshRecord.Positions[v];
}

// Writes two points per border edge, in triangle then edge order, and stops once the 2 ×
// BorderEdgeCount slots are full. An out-of-range vertex gives a default Vec3f.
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

// The order is required: the neighbour build sets BorderEdgeCount, which sizes the segment array,
// and both the border marking and the fill read the neighbour table. BorderEdgesReady is raised
// only after the segments are filled.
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
