/*
 * Turns polygon cells into flat offset-and-list index arrays. ReadPolygons copies the usable
 * polygons into a PolygonList, a running offsets array over one connectivity array. BuildEdgeIndex
 * gives each undirected edge an id and lists the cells that use it, and BuildPointCells lists the
 * cells around each point. The neighbour and border queries build both structures from scratch on
 * every call. Each index is built by the same counting sort: count per key, take a running sum
 * into offsets, then place items through a moving cursor per key.
 */
#include "reconstruction/Mesh_Subdivisions/mesh_edges.h"

#include <algorithm>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkTypeInt64Array.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

// Corner k of cell c, stored at offsets[c] + k, stands for the edge from p[k] to p[(k + 1) % m].
// Edges are kept as (low, high) with low <= high and are numbered by low point, then by the order
// in which they first appear. corner_edge maps each corner to its edge, and cells[cell_offsets[e],
// cell_offsets[e + 1]) holds one entry per corner using edge e.
void BuildEdgeIndex(const PolygonList& polygons, vtkIdType point_count, EdgeIndex& index) {
  const vtkIdType corners = vtkIdType(polygons.connectivity.size());
  const vtkIdType cell_count = polygons.CellCount();
  // Corners bucketed by their lower end, in corner order (so by cell).
  LargeVector<vtkIdType> bucket_start(size_t(point_count) + 1, 0);
  LargeVector<vtkIdType> other_end(static_cast<size_t>(corners));
  for (vtkIdType c = 0; c < cell_count; ++c) {
    const vtkIdType m = polygons.Size(c);
    const vtkIdType* p = polygons.Points(c);
    for (vtkIdType k = 0; k < m; ++k) {
      const vtkIdType a = p[k], b = p[(k + 1) % m];
      // Counts go into slot low + 1 so that the running sum leaves each bucket's start at index
      // low. For a single triangle (0, 1, 2) the lows are 0, 1 and 0, so the counts [0, 2, 1, 0]
      // become [0, 2, 3, 3].
      ++bucket_start[size_t(std::min(a, b)) + 1];
      other_end[size_t(polygons.offsets[c] + k)] = std::max(a, b);
    }
  }
  for (vtkIdType v = 0; v < point_count; ++v) bucket_start[v + 1] += bucket_start[v];
  // fill is each bucket's next write position.
  LargeVector<vtkIdType> fill(bucket_start.begin(), bucket_start.end() - 1);
  LargeVector<vtkIdType> bucket(static_cast<size_t>(corners));
  for (vtkIdType c = 0; c < cell_count; ++c) {
    const vtkIdType m = polygons.Size(c);
    const vtkIdType* p = polygons.Points(c);
    for (vtkIdType k = 0; k < m; ++k) {
      const vtkIdType low = std::min(p[k], p[(k + 1) % m]);
      bucket[size_t(fill[low]++)] = polygons.offsets[c] + k;
    }
  }

  index.corner_edge.assign(size_t(corners), -1);
  index.low.clear();
  index.high.clear();
  // A closed manifold uses each edge from two corners, so about half the corner count is expected.
  index.low.reserve(size_t(corners / 2 + 1));
  index.high.reserve(size_t(corners / 2 + 1));
  LargeVector<vtkIdType> edge_uses;
  edge_uses.reserve(size_t(corners / 2 + 1));
  for (vtkIdType v = 0; v < point_count; ++v) {
    // Edges whose low end is v are all appended from here on, so the scan below sees only v's
    // edges.
    const vtkIdType first_edge = vtkIdType(index.low.size());
    for (vtkIdType k = bucket_start[v]; k < bucket_start[v + 1]; ++k) {
      const vtkIdType corner = bucket[k];
      const vtkIdType high = other_end[size_t(corner)];
      // A point has few edges: a short scan beats a hash.
      vtkIdType e = first_edge;
      while (e < vtkIdType(index.low.size()) && index.high[e] != high) ++e;
      if (e == vtkIdType(index.low.size())) {
        index.low.push_back(v);
        index.high.push_back(high);
        edge_uses.push_back(0);
      }
      index.corner_edge[size_t(corner)] = e;
      ++edge_uses[size_t(e)];
    }
  }

  const vtkIdType edges = vtkIdType(index.low.size());
  index.cell_offsets.assign(size_t(edges) + 1, 0);
  // A running sum of the uses per edge gives each edge's slice in cells.
  for (vtkIdType e = 0; e < edges; ++e) index.cell_offsets[e + 1] = index.cell_offsets[e] + edge_uses[e];
  LargeVector<vtkIdType> next(index.cell_offsets.begin(), index.cell_offsets.end() - 1);
  index.cells.resize(size_t(corners));
  // Cells are visited in increasing order, so each edge's list is sorted by cell id, and a cell
  // that uses an edge twice appears twice.
  for (vtkIdType c = 0; c < cell_count; ++c)
    for (vtkIdType k = polygons.offsets[c]; k < polygons.offsets[c + 1]; ++k)
      index.cells[size_t(next[size_t(index.corner_edge[size_t(k)])]++)] = c;
}

// The same counting scheme, keyed by point: each corner adds its cell to its point's list, so a
// cell that repeats a point is listed twice for it.
void BuildPointCells(const PolygonList& polygons, vtkIdType point_count, PointCells& links) {
  links.offsets.assign(size_t(point_count) + 1, 0);
  for (vtkIdType p : polygons.connectivity) ++links.offsets[size_t(p) + 1];
  for (vtkIdType v = 0; v < point_count; ++v) links.offsets[v + 1] += links.offsets[v];
  LargeVector<vtkIdType> next(links.offsets.begin(), links.offsets.end() - 1);
  links.cells.resize(polygons.connectivity.size());
  for (vtkIdType c = 0; c < polygons.CellCount(); ++c)
    for (vtkIdType k = polygons.offsets[c]; k < polygons.offsets[c + 1]; ++k)
      links.cells[size_t(next[size_t(polygons.connectivity[k])]++)] = c;
}

// A polygon is kept only with at least 3 points (exactly 3 when triangles_only is set) and every
// id in [0, point_count). Kept cells are renumbered from 0, and source_cells records each one's id
// in poly_data.
void ReadPolygons(vtkPolyData* poly_data, bool triangles_only, PolygonList& polygons,
                  std::vector<vtkIdType>* source_cells) {
  // The leading 0 makes offsets[c + 1] - offsets[c] the size of cell c.
  polygons.offsets.assign(1, 0);
  polygons.connectivity.clear();
  if (source_cells) source_cells->clear();
  vtkCellArray* polys = poly_data->GetPolys();
  if (!polys) return;
  const vtkIdType point_count = poly_data->GetNumberOfPoints();
  // Polygons are numbered after the vertex and line cells.
  const vtkIdType first_id = poly_data->GetNumberOfVerts() + poly_data->GetNumberOfLines();
  polygons.offsets.reserve(size_t(polys->GetNumberOfCells()) + 1);
  polygons.connectivity.reserve(size_t(polys->GetNumberOfConnectivityIds()));
  auto keep = [&](vtkIdType cell, vtkIdType m, const vtkIdType* p) {
    if (m < 3 || (triangles_only && m != 3)) return;
    if (std::any_of(p, p + m, [&](vtkIdType id) { return id < 0 || id >= point_count; })) return;
    polygons.connectivity.insert(polygons.connectivity.end(), p, p + m);
    polygons.offsets.push_back(vtkIdType(polygons.connectivity.size()));
    if (source_cells) source_cells->push_back(first_id + cell);
  };
  if (polys->IsStorage64Bit()) {
    // Straight from the cell array's own offsets and ids.
    const auto* offsets = polys->GetOffsetsArray64()->GetPointer(0);
    const auto* ids = polys->GetConnectivityArray64()->GetPointer(0);
    // The reinterpret_cast below is valid only when the stored ids are the same size as vtkIdType.
    static_assert(sizeof(*ids) == sizeof(vtkIdType), "64-bit ids");
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c)
      keep(c, offsets[c + 1] - offsets[c], reinterpret_cast<const vtkIdType*>(ids + offsets[c]));
    return;
  }
  // The iterator handles 32-bit storage by handing back each cell's ids as vtkIdType.
  auto it = vtk::TakeSmartPointer(polys->NewIterator());
  for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
    vtkIdType m;
    const vtkIdType* p;
    it->GetCurrentCell(m, p);
    keep(it->GetCurrentCellId(), m, p);
  }
}

// Counts the distinct edges at each point and skips self edges left by repeated consecutive
// points; a lone triangle, for example, gives 2.
int MaxPointNeighbors(vtkPolyData* poly_data) {
  PolygonList polygons;
  ReadPolygons(poly_data, false, polygons);
  EdgeIndex edges;
  const vtkIdType point_count = poly_data->GetNumberOfPoints();
  BuildEdgeIndex(polygons, point_count, edges);
  std::vector<int> neighbors(size_t(point_count), 0);
  int most = 0;
  for (vtkIdType e = 0; e < edges.EdgeCount(); ++e) {
    if (edges.low[e] == edges.high[e]) continue;
    most = std::max({most, ++neighbors[size_t(edges.low[e])], ++neighbors[size_t(edges.high[e])]});
  }
  return most;
}

bool MorePointNeighborsThan(vtkPolyData* poly_data, int limit) {
  vtkCellArray* polys = poly_data->GetPolys();
  if (polys && polys->IsStorage64Bit()) {
    const vtkIdType point_count = poly_data->GetNumberOfPoints();
    const auto* ids = polys->GetConnectivityArray64()->GetPointer(0);
    const vtkIdType total = polys->GetNumberOfConnectivityIds();
    std::vector<int32_t> corners(size_t(point_count), 0);
    int32_t most = 0;
    for (vtkIdType i = 0; i < total; ++i)
      if (ids[i] >= 0 && ids[i] < point_count) most = std::max(most, ++corners[size_t(ids[i])]);
    // Each corner of a point adds at most two distinct neighbours, so twice the largest corner
    // count bounds the answer; when that bound is within limit, the full edge index is never
    // built. With 32-bit storage the full count always runs.
    if (2 * int64_t(most) <= limit) return false;
  }
  return MaxPointNeighbors(poly_data) > limit;
}

std::vector<char> BorderPointFlags(vtkPolyData* poly_data) {
  PolygonList polygons;
  ReadPolygons(poly_data, false, polygons);
  EdgeIndex edges;
  const vtkIdType point_count = poly_data->GetNumberOfPoints();
  BuildEdgeIndex(polygons, point_count, edges);
  std::vector<char> border(size_t(point_count), 0);
  for (vtkIdType e = 0; e < edges.EdgeCount(); ++e)
    if (edges.CellCount(e) == 1) border[size_t(edges.low[e])] = border[size_t(edges.high[e])] = 1;
  return border;
}

void AdviseOutputHugePages(vtkDataArray* array) {
  // GetDataSize counts values, so multiplying by the per-value byte size gives the length of the
  // whole buffer in bytes.
  AdviseHugePages(array->GetVoidPointer(0), size_t(array->GetDataSize()) *
                                                size_t(array->GetDataTypeSize()));
}
