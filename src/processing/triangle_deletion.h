#pragma once
// Removal of listed triangles: through the geometry library (the route the
// scene objects take) and, with the identical result, directly on the
// model's arrays.
#include <cstdint>

#include "model/types.h"

class vtkPolyData;

// Deletes the listed triangles through a poly data (links, DeleteCell,
// RemoveDeletedCells) and, with `clean` set, runs the clean pass at
// tolerance 0 (exactly coincident points merge, unused points go). The result
// is copied back into the arrays (colours may be null; alpha becomes 1) and
// its counts into the out-parameters. Returns 0 with nothing written when the
// list is null or empty, else 1. Indices outside the triangles are skipped.
int DeleteTrianglesWithVtk(const int32_t* list, int32_t count, int clean, Vec3f* positions,
                           Triangle* triangles, ColorRGBA* colors, int32_t vertex_count,
                           int32_t triangle_count, int32_t* new_vertex_count,
                           int32_t* new_triangle_count);

// Deletes the listed cells from the poly data and replaces its contents by
// the clean pass's output. 0 when the list is null or empty, else 1.
int DeleteCellsFromPolyData(vtkPolyData* poly_data, const int32_t* list, int32_t count);

// The model's own deletion: the listed triangles go (any order, repeats and
// indices outside the triangles ignored), then exactly coincident vertices
// merge and unused ones go, as DeleteTrianglesWithVtk with cleaning leaves
// the positions, triangles and colours; every other per-vertex array (alpha,
// texture and generated coordinates, offset surface, normals) follows its
// vertex. Ends with the refresh: bounds, normals, buffers, both adjacency
// tables stale. Returns 0 (nothing changed) for an empty list, else 1; a
// scratch allocation failure shows the #6 box and returns 0.
int DeleteModelTriangles(const int32_t* list, int32_t count);

// The refresh after the model's vertices or triangles were renumbered in
// place: bounds, centre and extent, face and vertex normals, every buffer
// re-uploaded, both adjacency tables marked stale.
void RefreshAfterModelDeletion();
