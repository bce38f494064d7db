#pragma once
// "Feature Preserving Belyaev Smooth": face normals averaged only with the
// normals around their corners that lie within an angle threshold of their
// own (so that creases keep their normals), then the vertices moved so that
// the faces fit the averaged normals.
#include "processing/smoothing.h"

// cos(delta_degrees), 0 when negative: the threshold of the normal pass.
float BelyaevThreshold(float delta_degrees);

// One normal pass: every face normal n(i) becomes the normalised sum of
// (m - threshold)^2 n(t) over the triangles t around its three corners
// (itself included, so a triangle counts once per corner it shares) whose
// m = n(i) . n(t), clamped to [0.0001, 1], is at least the threshold. A zero
// sum (threshold 1, or no triangle around the corners) keeps the normal.
void BelyaevNormalStep(const SmoothingMesh& mesh, Vec3f* face_normals, float threshold);

// One fitting pass: every vertex with k incident triangles moves by
// (1/k) x sum of n(t) (n(t) . (C(t) - P)), C the triangles' centroids and n
// the averaged normals. With `exclude_border` the ends of border edges stay.
void BelyaevFitStep(const SmoothingMesh& mesh, const Vec3f* face_normals, bool exclude_border);

// The Apply on the current model: Iterations x (Normals Iter normal passes,
// MeshFitting Iter fitting passes, face normals from the positions), then
// the standard refresh. The first normal pass starts from the face normals
// as they are.
void BelyaevSmoothApply(int iterations, int normal_iterations, int fit_iterations,
                        float delta_degrees, bool exclude_border);
