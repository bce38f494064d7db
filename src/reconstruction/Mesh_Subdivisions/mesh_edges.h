#pragma once
// The edges of a list of polygons, found in linear time: every corner k of a
// cell (the edge from its point k to point k + 1) gets the id of its
// undirected edge, and every edge lists the cells that use it in ascending
// order, which is the order of the library's cell-edge-neighbour query.
// The arrays are model-sized scratch, on huge pages.
#include <cstdint>
#include <vector>

#include <vtkType.h>

#include "model/large_array.h"

struct PolygonList {
  // Cell c holds connectivity[offsets[c]] .. connectivity[offsets[c + 1] - 1].
  LargeVector<vtkIdType> offsets{0};
  LargeVector<vtkIdType> connectivity;
  vtkIdType CellCount() const { return vtkIdType(offsets.size()) - 1; }
  vtkIdType Size(vtkIdType c) const { return offsets[c + 1] - offsets[c]; }
  const vtkIdType* Points(vtkIdType c) const { return connectivity.data() + offsets[c]; }
};

struct EdgeIndex {
  // Per corner, in the connectivity's order.
  LargeVector<vtkIdType> corner_edge;
  // Per edge: its ends (low, high) and its cells, ascending.
  LargeVector<vtkIdType> low, high;
  LargeVector<vtkIdType> cell_offsets;
  LargeVector<vtkIdType> cells;

  vtkIdType EdgeCount() const { return vtkIdType(low.size()); }
  vtkIdType CellCount(vtkIdType e) const { return cell_offsets[e + 1] - cell_offsets[e]; }
  const vtkIdType* Cells(vtkIdType e) const { return cells.data() + cell_offsets[e]; }
  // The first cell of the edge other than c, or -1.
  vtkIdType FirstOther(vtkIdType e, vtkIdType c) const {
    for (vtkIdType k = cell_offsets[e]; k < cell_offsets[e + 1]; ++k)
      if (cells[k] != c) return cells[k];
    return -1;
  }
};

// Point ids must lie in [0, point_count).
void BuildEdgeIndex(const PolygonList& polygons, vtkIdType point_count, EdgeIndex& index);

// Per point, the cells that use it (once per use), ascending: the library's
// point-to-cell links.
struct PointCells {
  LargeVector<vtkIdType> offsets;
  LargeVector<vtkIdType> cells;
  vtkIdType Count(vtkIdType p) const { return offsets[p + 1] - offsets[p]; }
  const vtkIdType* Cells(vtkIdType p) const { return cells.data() + offsets[p]; }
};
void BuildPointCells(const PolygonList& polygons, vtkIdType point_count, PointCells& links);

class vtkPolyData;
// The poly data's polygons with at least three points, all of them valid
// point ids (others are skipped); with triangles_only, only triangles. The
// second list, when given, receives each kept cell's id in the poly data.
void ReadPolygons(vtkPolyData* poly_data, bool triangles_only, PolygonList& polygons,
                  std::vector<vtkIdType>* source_cells = nullptr);

// The largest number of distinct neighbours (points joined by a polygon
// edge) of any point of the poly data's polygons; 0 without polygons.
int MaxPointNeighbors(vtkPolyData* poly_data);

// Whether MaxPointNeighbors exceeds the limit. A polygon gives each of its
// corners at most two neighbours, so a count of corners per point settles
// most meshes without the edge index.
bool MorePointNeighborsThan(vtkPolyData* poly_data, int limit);

// Per point, 1 when it ends an edge that only one polygon uses.
std::vector<char> BorderPointFlags(vtkPolyData* poly_data);

class vtkDataArray;
// Advises a freshly sized, not yet written output array onto huge pages, so
// that filling it does not pay a page fault per 4 KiB.
void AdviseOutputHugePages(vtkDataArray* array);
