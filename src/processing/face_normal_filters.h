#pragma once
// The smoothing tools that work on the triangles' face normals: "Smooth Face
// Normals" (averages each face normal with its edge neighbours; shading
// only) and the mesh mean and median filters (filter the face normals over
// a neighbourhood, then pull the vertices onto the planes of the filtered
// faces).
//
// The neighbourhood of a triangle c: its edge neighbours in the order of its
// edges, then for each corner in turn the triangles of that corner's
// incident list that are neither c nor one of its edge neighbours (a
// triangle met at two corners is taken twice).
#include "processing/smoothing.h"

// The normalised sum of triangle t's own face normal and those of its edge
// neighbours. A zero sum keeps the triangle's normal.
void AverageFaceNormal(Vec3f& out, int32_t t, const SmoothingMesh& mesh,
                       const Vec3f* face_normals);

// One mean-filter pass: the area-weighted mean of the neighbourhood's normals
// (the triangle itself not among them) replaces every face normal, then the
// vertex update. A triangle without a neighbourhood, or whose weighted
// normals cancel, keeps its normal. `face_normals` must hold the normals of
// the positions on entry; it holds the filtered ones on return.
void MeanFilterStep(const SmoothingMesh& mesh, Vec3f* face_normals, bool exclude_border);

// One median-filter pass: every face normal becomes the normal of the
// neighbour whose angle to it is the median of the neighbourhood's angles
// (rank (count - 1) / 2 ascending, the last such neighbour on ties; dot
// products clamped to [-1, 1]), then the vertex update.
void MedianFilterStep(const SmoothingMesh& mesh, Vec3f* face_normals, bool exclude_border);

// The Applies on the current model (the dialogs' values as arguments).
// "Smooth Face Normals": in place, triangle by triangle in index order (later
// triangles see the new normals of earlier ones); with `enhance`, every
// normal n becomes normalise(weight_b x N0 + weight_a x (N0 - n)), N0 its
// normal before the Apply; then the vertex normals, of which only the
// buffer is re-uploaded. The positions do not move.
void SmoothFaceNormalsApply(int iterations, bool enhance, float weight_a, float weight_b);
// Iterations x (face normals from the positions, one pass), then the refresh.
void MeanFilterApply(int iterations, bool exclude_border);
void MedianFilterApply(int iterations, bool exclude_border);
