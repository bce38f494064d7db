#pragma once
// Drawing of the model in its render modes and of the overlays the bottom
// toggles switch on. Each operation saves and restores the GL state it
// changes. The view's GL context must be current.
#include <cstdint>
#include <string>

#include "model/types.h"

// Overlay look: no lighting, depth LEQUAL with range 0..0.9999, grey, smooth
// blended lines, polygons as lines. SetSolidState returns to filled, lit
// polygons. (Callers save the state around them.)
void SetOverlayState();
void SetSolidState();

// The mesh: flat (triangle by triangle, FlatMode 1) or smooth (one indexed
// draw from the buffer objects; without buffer objects, triangle by triangle
// with the vertex normals).
void DrawMesh();
// Lines of the triangles; unless "HLines" is on, hidden lines are removed by a
// depth-only pass first.
void DrawWireframe();
// A one-pixel red outline around the model (needs a stencil buffer).
void DrawSilhouette();
// Every step-th vertex as a point (step 1 with a position buffer: one draw).
void DrawPoints(int32_t count, int32_t step);
// Points from arrays in memory (colours optional); only with BuffersEnabled.
void DrawPointArray(const ColorRGBA* colors, const Vec3f* positions, int32_t count);
// The triangle edges in dark grey over the shaded mesh, from the buffers.
void DrawMeshEdges();
// The offset surface from its buffer with the model's indices.
void DrawOffsetSurface();
void DrawFaceNormalLines(int32_t vertex_count);
void DrawVertexNormalLines(int32_t vertex_count);
void DrawBorderEdges(int32_t vertex_count);
// Axis-aligned box; colour (c1, c3, c2, c4): the second and third arguments
// are blue and green.
void DrawWireBox(const Vec3f& min, const Vec3f& max, float c1, float c2, float c3, float c4);
// The faces of a box of eight corners (in the order of the cutter box: the
// four corners of the near face, then of the far face), blended, without
// depth writes; colour (k1, k3, k2, k4) as DrawWireBox takes it.
void DrawTranslucentBox(const Vec3f* corners, float k1, float k2, float k3, float k4);
// Independent triangles in immediate mode, one face normal each (the loaded
// cutter models); triangles with an index outside vertex_count are skipped.
void DrawTriangleList(int32_t triangle_count, const Vec3f* positions, const Vec3f* face_normals,
                      const Triangle* triangles, int32_t vertex_count);
void DrawGrid();
void DrawText3D(const std::string& text, float x, float y, float z, float r, float g, float b);
void DrawCoordinateLabel(float x, float y, float z);
void DrawTriangleIds();
void DrawBoundingBoxLabels(const Vec3f& min, const Vec3f& max);
void DrawOriginAxes(float size);
void DrawArrow(double x1, double y1, double z1, double x2, double y2, double z2, double radius);
void DrawLabelledAxes(float length, float radius, const float* x_color, const float* y_color,
                      const float* z_color);
void DrawCornerAxes(float length, float radius, float x_pixel, float y_pixel);
void DrawInfoCube();
// Window-space text at x = 2 and the given height above the bottom edge.
void DrawOverlayText(const std::string& text, float r, float g, float b, float y);
