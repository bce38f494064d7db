#pragma once
// The model on its way to a geometry-library filter that renumbers or drops
// vertices (the clean pass, decimation) and back into the model's own arrays.
#include <vtkSmartPointer.h>

class vtkPolyData;

// The model as poly data: positions, triangles and the colours when present.
// Null after a caught failure (already reported).
vtkSmartPointer<vtkPolyData> ModelPolyData();

// The model as poly data: positions, triangles, the colours when present and
// the other per-vertex arrays (texture coordinates, generated texture
// coordinates, the offset surface) as point data, so that a filter that keeps
// point data carries them to the vertices they belong to. Null after a
// caught failure (already reported).
vtkSmartPointer<vtkPolyData> ModelPolyDataWithVertexArrays();

// Writes a result with no more points and polygons than the model into the
// existing arrays: counts, positions, triangles; each per-vertex array from
// the point data of its name, or dropped when the filter did not carry it
// (colours on wrong vertices are worse than none); base counts clamped;
// bounds, centre and extent, normals, border edges and buffers redone; the
// adjacency tables marked stale. A larger result replaces the model instead.
// False, with the model untouched, for fewer than 2 points or no polygon.
bool StoreReducedModel(vtkPolyData* result);

// The clean pass (see MakeCleanPass) done on the model's own arrays, for
// triangles of three distinct ids over finite used points no two of which
// coincide: the used points kept in order of first use with every
// per-vertex array, the rest as StoreReducedModel does. The same model as
// the pass and StoreReducedModel make, without the two conversions. The
// normals are recomputed as the write-back recomputes them, unless the
// caller says they are current (it replaces the model next and cares only
// for speed): then the vertex normals move with their vertices, and a model
// with nothing to remove, renumber or repaint is left as it is. False, with
// the model untouched, for any other mesh.
bool CompactModelUsedPoints(bool normals_current = false);

// The model as ModelPolyData gives it after CompactModelUsedPoints, for the
// models that function takes, without changing the model: the used points
// in order of first use, the triangles renumbered, the colours (when
// present) with a non-finite channel as 0. Null, the model untouched, for
// any other mesh. Throws std::bad_alloc when memory runs out.
vtkSmartPointer<vtkPolyData> UsedPointsPolyData();
