#pragma once
// Picking of points and triangles with the Alt-drag rectangle of the 3D view
// ("Pick And Delete Vertices", "Pick And Delete Triangles") and their
// deletion from the model. The matrices and the viewport are passed in, so
// the picking runs without a GL context.
#include <cstdint>

#include "model/types.h"

// What gluProject needs: column-major model-view and projection matrices and
// the viewport (x, y, width, height).
struct PickingView {
  double model_view[16];
  double projection[16];
  int viewport[4];
};

// The window coordinates of a model point (x, y from the bottom, depth), as
// gluProject computes them, as floats; (0, 0, 0) when w is 0.
Vec3f ProjectToWindow(const Vec3f& point, const PickingView& view);

// The rectangle (anchor x, anchor y, current x, current y; window pixels, y
// from the bottom). A point is inside when its window x and y lie between the
// corners' (bounds included, either order). Depth is not tested: hidden
// vertices are picked too.
struct PickRectangle {
  int anchor_x, anchor_y, current_x, current_y;
};

// The positions of the vertices inside, in index order, into
// PickedVertexPositions (sized for the model) and their number into
// PickedVertexCount. Nothing without vertices.
void PickVerticesInRectangle(const PickRectangle& rect, const PickingView& view);
// The triangles whose three corners are inside, in order, into
// PickedTriangleIndices and PickedTriangleCount. Nothing without triangles.
void PickTrianglesInRectangle(const PickRectangle& rect, const PickingView& view);

// Removes every vertex within 1e-4 on each axis of a picked position (so
// coincident vertices go together), and the triangles that use one; the
// others are renumbered in order, every per-vertex array following its
// vertex. Bounds, normals and buffers are refreshed, both adjacency tables
// marked stale, PickedVertexCount set to 0. Nothing without picked positions.
void DeletePickedVertices();
// Deletes the picked triangles with the clean pass (DeleteModelTriangles);
// PickedTriangleCount ends at 0 in every case.
void DeletePickedTriangles();
