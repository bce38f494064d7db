#pragma once
// The refresh that ends every change of the model: bounding box, face and
// vertex normals (five weightings), centring, colour reset, set-up after a
// new model.
#include <functional>
#include <string>

#include "model/types.h"

// Face normals by the zero-guarded rule; nothing when the output is absent.
void ComputeFaceNormals(Vec3f* face_normals_out, int32_t triangle_count, const Vec3f* positions,
                        const Triangle* triangles);
// The unnormalised cross products of the current triangles into FaceNormals.
void ComputeRawFaceNormals();
// Average of the incident face normals, then unit length. Degenerate triangles
// (zero face normal) contribute nothing; a zero sum stays (0, 0, 0).
void ComputeVertexNormals(const Vec3f* face_normals, const Triangle* triangles,
                          int32_t vertex_count, int32_t triangle_count, Vec3f* vertex_normals_out);
// ComputeVertexNormals on the current model when it has face normals,
// vertices and triangles.
void UpdateVertexNormals();
// ComputeFaceNormals and then UpdateVertexNormals on the current model in one
// pass over the triangles, with the same results to the bit (the commands
// that replace or reduce a large model).
void ComputeFaceAndVertexNormals();
// For tests: false keeps ComputeFaceAndVertexNormals to its four-wide path on
// a processor that has a wider one (true, the default, lets it use it).
void AllowWideNormalPaths(bool allow);
// The other weightings, on the current model's arrays (sums, not normalised).
void ComputeVertexNormalsAngleWeighted();
void ComputeVertexNormalsNelsonMax();
// ComputeRawFaceNormals and then ComputeVertexNormalsNelsonMax in one pass
// over the triangles, with the same results to the bit (the live scan's
// per-frame normals).
void ComputeRawFaceAndNelsonMaxVertexNormals();
void AccumulateVertexNormalsNelsonMax();
// Needs the vertex adjacency table; vertex normals hold the seeds on entry.
void ComputeVertexNormalsFeatureAngle(float threshold_cosine);

void FlipTriangles();
// After appends: face and vertex normals, the colour (and the ticked
// "Colors" item), UV, generated texture coordinate and mesh buffers, the
// adjacency tables dropped, bounds, centre and extent.
void RefreshAfterAppend();
// Bounds, Center (mid-point) and Extent (|min| + |max| per axis) of the
// current positions; nothing for an empty model.
void RefreshBoundsCenterExtent();
// The refresh that ends an edit that moved vertices in place (the tool
// dialogs' Apply): bounds, centre and extent, the border-edge segments from
// the new positions, face and vertex normals, and the mesh buffers.
void RefreshAfterInPlaceEdit();
void MoveModelToBarycenter();
void ResetColors();
// Moves every vertex along its normal by the thickness into OffsetSurface.
void OffsetVerticesAlongNormals(float thickness);

// The set-up after a new or replaced model: centring (when asked), the
// simulator's start positions (a registered step), the border edges of models
// below 50,000 triangles.
void SetupViewAfterImport(bool centre);
// slot 2: the simulator's positions; slot 3: work after the border-edge
// rebuild (which the set-up runs itself). A name registered again replaces
// its step.
void RegisterImportSetupStep(int slot, const std::string& name, std::function<void()> step);
