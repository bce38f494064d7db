#pragma once
// Drawing that other subsystems call inside the view's frame: the cutting
// tools' meshes and translucent boxes, the picked triangles, single lines
// (the virtual scanner's rays). Each saves and restores the GL state it
// changes; the view's GL context must be current.
#include <cstdint>

#include "model/types.h"

// Independent triangles in immediate mode, each with its face normal (when
// given); triangles with an index outside vertex_count are skipped.
void DrawTriangleList(int32_t count, const Vec3f* positions, const Vec3f* face_normals,
                      const Triangle* triangles, int32_t vertex_count);
// One line from a to b: a client array of the two points with
// BuffersEnabled, else a begin/end pair. Colour and width are the caller's.
void DrawSegment(const Vec3f& a, const Vec3f& b);
// One line in colour (r, g, b) with the line set-up (no lighting or
// texturing, smoothed, blended).
void DrawLine(float x1, float y1, float z1, float x2, float y2, float z2, float r, float g,
              float b);
// The outlines of the model's triangles whose indices the list holds, in red,
// pulled slightly towards the eye. Indices outside the model are skipped.
void DrawPickedTriangles(const int32_t* picked, int32_t count);
// The six faces of the box with corners c[0..7] blended in colour
// (k1, k3, k2, k4) without writing depth.
void DrawTranslucentBox(const Vec3f c[8], float k1, float k2, float k3, float k4);
