#pragma once
// The pass after greedy projection: the geometry library's normals filter
// (splitting off, auto-orientation and consistency on) for its winding,
// then the clean pass at tolerance 0 (lines to points, polygons to lines,
// strips to polygons).
//
// For the usual result, triangles of three distinct points whose used
// points are finite and pairwise distinct, the winding and the compaction
// are done here on flat arrays: the same seeds, the same wave of edge
// neighbours in the same order and the same points in order of first use
// as the library's filters, without their per-cell bookkeeping. The point
// normals the filter adds are not made: every consumer recomputes them.
// Any other mesh goes through the two library filters.
#include <vtkSmartPointer.h>

class vtkPolyData;

// The oriented and cleaned surface of `raw` (not modified).
vtkSmartPointer<vtkPolyData> OrientAndCleanGreedySurface(vtkPolyData* raw);

// The same through the library's filters, always; the reference the fast
// road is checked against.
vtkSmartPointer<vtkPolyData> OrientAndCleanWithFilters(vtkPolyData* raw);
