#pragma once
// Rendering > Batch Process > "Optimized Smooth PointClouds": every scene
// object's points move towards the mean of their k nearest points (the point
// itself among them), pass after pass, and the model is rebuilt from the
// objects.
#include <cstdint>

struct SceneObject;
class vtkPolyData;

// One pass on the poly data's points: A[i] = mean of the min(k, n) nearest
// points (single-precision sum, times 1 / count), then P[i] += w (A[i] - P[i])
// when w > 0. k below 1 finds nothing and moves nothing. Returns 0 after a
// failed allocation (#1 warning, nothing changed), else 1.
int SmoothPointCloudByNeighbors(SceneObject& object, vtkPolyData* poly_data, double k, double w);

// Does nothing without scene objects or when the model has triangles. Each
// object of more than 2 points gets `iterations` passes and joins the model;
// smaller ones stay listed but out of the model. With at least 3 joined
// points the model's points and colours become the joined ones (the arrays
// re-sized when the count differs). A library failure is reported (#11).
void SmoothPointCloudObjects(int iterations, double k, double w);
