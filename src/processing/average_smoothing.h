#pragma once
// "Average Smooth (pointclouds or meshes)": every point pulled towards the
// mean of its closest points in space, without the connectivity. Its two
// routines are also the optional optimisation of the Susan tool.
#include <cstdint>

#include "model/types.h"

// The target of every point of the current model: the mean of its n closest
// points (n truncated to an integer; the point itself is among them). With
// n below 1 the target is the point itself. Returns false after a failure
// of the search (its text on the console, the processing-failure box), the
// targets then only partly written.
bool AverageClosestPoints(float n, Vec3f* targets);

// P += weight x (target - P) for every point of the current model, the
// weight in single precision.
void BlendTowardsTargets(const Vec3f* targets, double weight);

// The Apply on the current model (the dialog's values as arguments): for a
// mesh, after the table rebuild, `iterations` x (targets, with
// `exclude_border` the border vertices' own positions as their targets,
// blend), then the standard refresh; for a point cloud the same without the
// border, then bounds, centre and extent and the position buffer. A failed
// search ends the iterations (nothing moves towards targets not computed).
void SurfaceOptimizationApply(int iterations, float closest_points, float weight,
                              bool exclude_border);
