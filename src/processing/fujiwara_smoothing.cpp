#include "processing/fujiwara_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The accumulators of one pass: per vertex the sum of d / L and of 1 / L.
struct EdgeSums {
  const Vec3f* p;
  Vec3f* sum;
  float* weight;

  // The edge from a to b, seen from both ends.
  void Add(int32_t a, int32_t b) {
    const Vec3f d = p[b] - p[a];
    const float length = Length(d);
    if (!(length > 0.0f)) return;
    const float inv = 1.0f / length;
    const Vec3f unit = d * inv;
    sum[a] += unit;
    weight[a] += inv;
    sum[b] = sum[b] - unit;
    weight[b] += inv;
  }
};

EdgeSums ZeroedSums(const SmoothingMesh& mesh, SmoothingScratch& scratch) {
  std::fill_n(scratch.vectors, mesh.vertex_count, Vec3f());
  std::fill_n(scratch.weights, mesh.vertex_count, 0.0f);
  return {mesh.positions, scratch.vectors, scratch.weights};
}

// Every vertex with a weight moves by lambda x sum / weight.
void MoveBySums(const SmoothingMesh& mesh, float lambda, const EdgeSums& s) {
  for (int32_t v = 0; v < mesh.vertex_count; ++v)
    if (s.weight[v] > 0.0f) mesh.positions[v] += s.sum[v] * (lambda / s.weight[v]);
}

}  // namespace

void FujiwaraSmoothStep(const SmoothingMesh& mesh, float lambda, bool smooth_borders,
                        SmoothingScratch& scratch) {
  if (!mesh.positions || !mesh.triangles || !mesh.triangle_neighbors) return;
  EdgeSums s = ZeroedSums(mesh, scratch);
  for (int32_t t = 0; t < mesh.triangle_count; ++t) {
    const Triangle& tri = mesh.triangles[t];
    const TriangleNeighbors& n = mesh.triangle_neighbors[t];
    for (int k = 0; k < 3; ++k)
      if (n.Neighbor[k] >= 0) s.Add(tri[k], tri[(k + 1) % 3]);
  }
  if (smooth_borders && mesh.triangle_count > 0) {
    // Border vertices forget their interior edges and follow the border.
    ForEachBorderEdge(mesh, [&](int32_t a, int32_t b) {
      s.sum[a] = s.sum[b] = Vec3f();
      s.weight[a] = s.weight[b] = 0.0f;
    });
    ForEachBorderEdge(mesh, [&](int32_t a, int32_t b) { s.Add(a, b); });
  }
  MoveBySums(mesh, lambda, s);
}

void BorderSmoothStep(const SmoothingMesh& mesh, float lambda, bool only_borders,
                      SmoothingScratch& scratch) {
  if (!mesh.positions) return;
  if (only_borders) {
    if (!mesh.triangles || !mesh.triangle_neighbors) return;
    EdgeSums s = ZeroedSums(mesh, scratch);
    ForEachBorderEdge(mesh, [&](int32_t a, int32_t b) { s.Add(a, b); });
    MoveBySums(mesh, lambda, s);
    return;
  }
  if (!mesh.vertex_adjacency) return;
  // Each vertex sums over its own list only: the sums stay in registers and
  // the new positions go to the scratch until all are known.
  const Vec3f* p = mesh.positions;
  Vec3f* out = scratch.vectors;
  for (int32_t v = 0; v < mesh.vertex_count; ++v) {
    const VertexAdjacency& a = mesh.vertex_adjacency[v];
    Vec3f sum;
    float weight = 0.0f;
    for (int32_t j = 0; a.Neighbors && j < a.NeighborCount; ++j) {
      const Vec3f d = p[a.Neighbors[j]] - p[v];
      const float length = Length(d);
      if (!(length > 0.0f)) continue;
      const float inv = 1.0f / length;
      sum += d * inv;
      weight += inv;
    }
    out[v] = weight > 0.0f ? p[v] + sum * (lambda / weight) : p[v];
  }
  std::memcpy(mesh.positions, out, sizeof(Vec3f) * size_t(mesh.vertex_count));
}
