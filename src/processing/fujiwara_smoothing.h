#pragma once
// Fujiwara and border smoothing: each vertex moves by
// lambda x sum(d / L) / sum(1 / L) over the edges it takes part in (d the
// edge vector away from it, L its length), that is to the mean of its edge
// neighbours weighted by inverse edge length. Zero-length edges are skipped;
// a vertex without any edge stays. One call is one pass (see smoothing.h).
#include "processing/smoothing.h"

// Over the interior edges of every triangle (an interior edge counts once
// from each of its triangles). With `smooth_borders` (the dialog's box) a
// border vertex moves along its border edges only; without it by its
// interior edges only.
void FujiwaraSmoothStep(const SmoothingMesh& mesh, float lambda, bool smooth_borders,
                        SmoothingScratch& scratch);

// Over every vertex's neighbour list; with `only_borders` (the dialog's box)
// over the border edges alone, so that every other vertex stays where it is.
void BorderSmoothStep(const SmoothingMesh& mesh, float lambda, bool only_borders,
                      SmoothingScratch& scratch);
