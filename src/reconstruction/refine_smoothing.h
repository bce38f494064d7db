#pragma once
// Rendering > Smoothing > "Refine Smooth (pointclouds or meshes)" and Batch
// Process > "Refine Smooth PointClouds/Meshes": every point moved onto a
// local surface fitted by the point-cloud library's moving least squares, on
// the model or, when there are scene objects, on each object and then back
// into the model. Triangles never change.
#include <cstdint>
#include <vector>

#include "model/types.h"

// What the "Refine Smoothing" dialog's controls last set (kept while a
// reopened dialog shows 5 and an unticked box).
extern float RefineSearchRadius;
extern int32_t RefinePreserveFeature;

// The moving-least-squares fit of `count` points within `radius` (a local
// plane, or a second-order polynomial with `polynomial`), on one thread. The
// library drops points with fewer than 3 neighbours: `smoothed[k]` is the new
// place of point `sources[k]`, in input order. Non-finite results are left
// out. Throws what the library throws.
void MlsProjectPoints(const Vec3f* points, int32_t count, double radius, bool polynomial,
                      std::vector<Vec3f>& smoothed, std::vector<int32_t>& sources);

// "Apply" of "Refine Smoothing" with the settings above. A mesh changes only
// when every vertex came back; a point cloud keeps the points the fit kept,
// each with its own colour. A library failure is reported as #11 and the
// model stays.
void RefineSmooth();
