#pragma once
// The umbrella-operator passes of Rendering > Smoothing: Laplacian,
// Laplacian with weighted angles, Laplacian HC and Taubin. One call is one
// pass over the mesh (see smoothing.h); `exclude_border` is the dialog's
// "Exclude Border" box, under which border vertices keep their positions.
#include "processing/smoothing.h"

// Every vertex with a neighbour list moves to its neighbours' mean. Border
// vertices are those whose VertexAdjacency border flag is 1.
void LaplacianSmoothStep(const SmoothingMesh& mesh, bool exclude_border,
                         SmoothingScratch& scratch);

// Every vertex moves by delta x A / W, where each corner of its triangles
// adds angle x (C - P) to A and its angle to W (C the triangle's centroid,
// P the corner, the angle between the corner's two edges). Summing the
// vector itself rather than its direction keeps the move proportional to
// the model's size. A corner with a zero-length edge, or at the centroid,
// adds nothing. Border vertices (ends of border edges) keep their positions.
void WeightedAngleSmoothStep(const SmoothingMesh& mesh, float delta, bool exclude_border,
                             SmoothingScratch& scratch);

// With Q the neighbours' mean and n their number, a vertex moves to
// Q - (beta + (1 - beta) / n) (Q - P). `alpha` is accepted as the dialog
// offers it; the result does not depend on it. Border vertices are the ends
// of border edges.
void LaplacianHCSmoothStep(const SmoothingMesh& mesh, float alpha, float beta,
                           bool exclude_border, SmoothingScratch& scratch);

// Two sub-passes P + f (Q - P), f = lambda then mu, the second one on the
// positions the first produced. Border vertices are the ends of border edges.
void TaubinSmoothStep(const SmoothingMesh& mesh, float lambda, float mu, bool exclude_border,
                      SmoothingScratch& scratch);
