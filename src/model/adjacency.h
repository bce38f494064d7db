#pragma once
// The model's two neighbourhood tables and its border edges.
//
// VertexAdjacency (one record per vertex): the distinct vertices sharing an
// edge with it, in the order met walking its triangles in ascending index
// (at corner c0 of a triangle c1 then c2, at c1 c0 then c2, at c2 c1 then c0),
// and its triangles in ascending index. A list is stored only when it has 1 to
// 9999 entries. TriangleNeighbors (one per triangle): across edge k (corner k
// to corner k + 1) the lowest-numbered other triangle using both end points,
// or -1 for a border edge, and that triangle's vertex off the shared edge.
//
// The tables are rebuilt lazily: a tool that needs them checks the stale
// flags, calls AllocateVertexAdjacency + RebuildVertexAdjacency and/or
// RebuildBorderEdges, then clears the flags itself.
#include <cstdint>

#include <vtkType.h>

#include "model/adjacency_types.h"
#include "model/types.h"

class vtkIdList;
class vtkPolyData;

// Releases any vertex table and allocates `count` zeroed records (no lists).
// Failure: the processing-failure report (#11) and shut-down.
void AllocateVertexAdjacency(int32_t count);
// Releases any triangle table and allocates MeshRecord.TriangleCount records,
// contents undefined (usually the released table's block, reused; see
// TriangleTableBlock): BuildTriangleNeighbors writes every field. Failure as
// above.
void AllocateTriangleAdjacency();

// Callers pass the model's own arrays and counts. Merges the model's
// coincident vertices first (RemoveDuplicateVertices, which may lower both
// counts), then fills MeshRecord.VertexAdjacencyTable (allocated for at least
// the old vertex count) for the merged model. The border flags (both ends of
// every edge that only one triangle uses) are set with the lists, so a rebuilt
// vertex table does not lose them.
void RebuildVertexAdjacency(const Vec3f* positions, const Triangle* triangles,
                            int32_t vertex_count, int32_t triangle_count);

// Fills Neighbors and IncidentTriangles of the first vertex_count records of
// `destination`; IsBorder is left alone. Lists the records held before are
// released (records must be zeroed or come from an earlier build). For the
// model's own table the lists share one block (MeshRecord.VertexAdjacencyListPool).
void BuildVertexAdjacency(const Vec3f* positions, const Triangle* triangles,
                          int32_t vertex_count, int32_t triangle_count,
                          VertexAdjacency* destination);

// The same neighbourhood of one vertex read through the geometry library's
// point-to-cell links: appends the cells using `point` (ascending) to `cells`
// and its distinct neighbour vertices (first occurrence kept) to `neighbors`.
// BuildVertexAdjacency gives the identical lists without the library.
void GetVertexNeighbors(vtkIdType point, vtkPolyData* poly_data, vtkIdList* neighbors,
                        vtkIdList* cells);

// Fills every field of every record of MeshRecord.TriangleNeighborTable from
// the model's triangles (Opposite is 0 across a border edge; all zero without
// triangles) and counts the border edges.
void BuildTriangleNeighbors(int32_t& border_count);

// The vertex of triangle b that is not on the edge b shares with triangle a,
// or -1 when they share no edge. Corners of b are tried as (B0, B1) -> B2,
// (B1, B2) -> B0, (B2, B0) -> B1.
int32_t OppositeVertexAcrossEdge(int32_t a, const Triangle* triangles, int32_t b);

// Among the incident triangles of `scanned_vertex`, the last one (other than
// `skip_triangle`) with a corner within 1e-4 on every axis of the position of
// `target_vertex` is written to `triangle_out`; unchanged when none matches.
void FindTriangleAtVertexPosition(int32_t target_vertex, int32_t scanned_vertex,
                                  int32_t skip_triangle, int32_t& triangle_out);

// Sets IsBorder of both ends of every border edge (flags are only ever set).
void MarkBorderVertices();
// Copies the position of every border vertex into the slot of the same index.
void CopyBorderVertexPositions(Vec3f* positions_out);
// End points of every border edge, triangle by triangle and edge by edge.
void FillBorderEdgeSegments();
// Triangle table, border flags (when a vertex table exists) and segments;
// sets BorderEdgesReady. The stale flag is left to the caller.
void RebuildBorderEdges();

// What a tool that reads the tables does before it runs: rebuilds each
// table whose stale flag is set (the vertex table first, through
// RebuildVertexAdjacency, which may merge vertices and lower both counts;
// then RebuildBorderEdges) and clears its flag, between ProgressBegin and
// ProgressEnd, with AdjacencyBusy set meanwhile. Fresh tables are kept.
void RebuildStaleAdjacencyTables();

// Releases the lists of the model's vertex table and zeroes its records (the
// table keeps its size) and marks it stale: used when the vertices have been
// renumbered under it.
void ClearVertexAdjacencyLists();
