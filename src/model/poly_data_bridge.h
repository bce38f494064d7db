#pragma once
// The model's arrays to and from the geometry library's poly data.
//
// Colours travel as a point-data vtkFloatArray named "Colors" with three
// components (red, green, blue, 0 to 1), installed as the active scalars;
// alpha stays in the model. Readers also accept arrays named "scalars" and
// "RGB", and unsigned-char arrays (0 to 255).
//
// Every converter catches library failures itself: the text goes to the
// console, the processing-failure report (#11) is shown without shut-down,
// and the converter returns its failure value.
#include <cstdint>

#include <vtkSmartPointer.h>

#include "model/types.h"

class vtkAppendFilter;
class vtkPoints;
class vtkPolyData;

// A new poly data in `poly_data`: the positions, one 3-point polygon per
// triangle (when triangles are given) and the colours' red, green and blue
// (when given). Triangle indices must be valid for vertex_count.
bool PolyDataFromMesh(const ColorRGBA* colors, vtkSmartPointer<vtkPolyData>& poly_data,
                      const Vec3f* positions, const Triangle* triangles, int32_t vertex_count,
                      int32_t triangle_count);

// Copies points, colours and triangles out into arrays sized by the caller
// (points for the poly data's point count, triangles for its polygon count);
// any output may be null. Only polygons of exactly three valid point ids are
// taken, packed from index 0. Colour alpha keeps what the destination held.
// Non-finite coordinates and colour components are written as 0. Returns the
// number of triangles written, or -1 after a caught failure.
int32_t MeshFromPolyData(vtkPolyData* poly_data, ColorRGBA* colors, Vec3f* positions,
                         Triangle* triangles);

// Takes the poly data's single-precision points and its triangles (a 64-bit
// cell array of triangles only) as model arrays, without copying: the
// positions with non-finite coordinates written as 0, the triangles narrowed
// in place to 32-bit indices (cells with an invalid id dropped, as
// MeshFromPolyData does). The caller owns both (ModelFree); the poly data is
// left without points and polygons. False, nothing taken, for any other
// layout, when anything else holds the points, the cells or their buffers,
// or when a buffer is not one that free() releases.
bool TakeMeshFromPolyData(vtkPolyData* poly_data, Vec3f*& positions, Triangle*& triangles,
                          int32_t& triangle_count);

// 1 when the point data holds an array named "Colors", "scalars" or "RGB".
int HasColorArray(vtkPolyData* poly_data);
// Installs a "Colors" array of that colour for every point.
void SetUniformColors(vtkPolyData* poly_data, float red, float green, float blue);
// Overwrites the points, only when count equals the poly data's point count.
void SetPolyDataPoints(const Vec3f* positions, int32_t count, vtkPolyData* poly_data);
bool PointsFromVtkPoints(vtkPoints* points, Vec3f* positions);
// The append filter's points and "Colors" into the existing model arrays (at
// most MeshRecord.VertexCount entries).
bool MeshFromAppendedGrid(vtkAppendFilter* append);

// The model's two point groups (vertices below and from BaseVertexCount).
void SplitModelPoints(Vec3f* first_group, Vec3f* second_group);
// Writes the groups back as the model's positions (nothing when the first
// group is null, or when they do not fit the current vertex count) and paints
// them: the first group with the colour of vertex 0, the second with the
// colour of the model's last vertex (its second part), alpha 1. The caller
// sets the counts afterwards.
void StoreModelPointGroups(int32_t first_count, const Vec3f* first_group,
                           const Vec3f* second_group, int32_t second_count);
