#pragma once
// "Susan Smooth": a two-stage bilateral filter on the vertices. A neighbour's
// influence falls off with the fourth power of its distance and with the
// angle between the two vertex normals; neighbours whose normals are 90
// degrees or more apart have none.
#include <cstdint>

#include "processing/smoothing.h"

// Sum over neighbour pairs (each once) of the squared distance, divided by
// the vertex count.
float MeanNeighborDistance(const VertexAdjacency* adjacency, const Vec3f* positions,
                           int32_t vertex_count);
// Sum over neighbour pairs (each once) whose normals' dot product is below 1
// of the angle between the normals, divided by the vertex count.
float MeanNeighborNormalAngle(const VertexAdjacency* adjacency, const Vec3f* normals,
                              int32_t vertex_count);

// The weighted mean of a vertex's offsets to its neighbours (zero without
// neighbours or weight); sc is the spatial scale (a squared length), ss the
// angle scale (radians). A zero scale makes its factor 1 (on a flat patch
// every angle is 0 and ss with it).
Vec3f& BilateralNeighborOffset(int32_t vertex, const Vec3f* normals, Vec3f& out, float sc,
                               float ss, const Vec3f* positions,
                               const VertexAdjacency* adjacency);

// One pass on the mesh with the given vertex normals: first-stage offsets D1,
// second-stage offsets D2 = weighted mean of D1(j) - D1(i), every vertex
// moved by -0.5 x D2. With `exclude_border` border vertices (flag 1) stay and
// a vertex's second stage stops at its first border neighbour.
void BilateralVertexSmooth(const SmoothingMesh& mesh, const Vec3f* normals, float sigma_c,
                           float sigma_s, bool exclude_border);

struct SusanParameters {
  int iterations = 3;
  int smoothing_iterations = 2;
  float sigma_c = 10, sigma_s = 10;
  bool optimization = false;
  float closest_points = 10;
  float weight = 0.3f;
  bool exclude_border = true;
};

// The Apply on the current model: Iterations x (Smoothing Iter x (vertex
// normals from the face normals of the start, one pass), then with
// optimisation the closest-point averaging and blend), then the standard
// refresh.
void SusanSmoothApply(const SusanParameters& parameters);
