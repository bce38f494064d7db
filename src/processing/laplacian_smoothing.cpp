#include "processing/laplacian_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Sum of the neighbours' positions of a vertex with a list.
inline Vec3f NeighborSum(const Vec3f* p, const VertexAdjacency& a) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  for (int32_t j = 0; j < a.NeighborCount; ++j) {
    const Vec3f& q = p[a.Neighbors[j]];
    x += q.x;
    y += q.y;
    z += q.z;
  }
  return {x, y, z};
}

inline bool HasList(const VertexAdjacency& a) { return a.Neighbors && a.NeighborCount > 0; }

// Border-edge ends keep the position they had before the pass.
void KeepBorderEnds(const SmoothingMesh& mesh, Vec3f* out) {
  const Vec3f* p = mesh.positions;
  ForEachBorderEdge(mesh, [&](int32_t a, int32_t b) {
    out[a] = p[a];
    out[b] = p[b];
  });
}

void StoreResult(const SmoothingMesh& mesh, const Vec3f* out) {
  std::memcpy(mesh.positions, out, sizeof(Vec3f) * size_t(mesh.vertex_count));
}

// P + f (Q - P) for every vertex with a list, into `out`.
void UmbrellaSubPass(const SmoothingMesh& mesh, float f, bool exclude_border, Vec3f* out) {
  const Vec3f* p = mesh.positions;
  const VertexAdjacency* adj = mesh.vertex_adjacency;
  for (int32_t v = 0; v < mesh.vertex_count; ++v) {
    const VertexAdjacency& a = adj[v];
    if (!HasList(a)) {
      out[v] = p[v];
      continue;
    }
    const Vec3f q = NeighborSum(p, a) * (1.0f / float(a.NeighborCount));
    out[v] = p[v] + (q - p[v]) * f;
  }
  if (exclude_border) KeepBorderEnds(mesh, out);
}

}  // namespace

void LaplacianSmoothStep(const SmoothingMesh& mesh, bool exclude_border,
                         SmoothingScratch& scratch) {
  if (!mesh.positions || !mesh.vertex_adjacency) return;
  const Vec3f* p = mesh.positions;
  const VertexAdjacency* adj = mesh.vertex_adjacency;
  Vec3f* out = scratch.vectors;
  for (int32_t v = 0; v < mesh.vertex_count; ++v) {
    const VertexAdjacency& a = adj[v];
    if (!HasList(a) || (exclude_border && a.IsBorder == 1))
      out[v] = p[v];
    else
      out[v] = NeighborSum(p, a) * (1.0f / float(a.NeighborCount));
  }
  StoreResult(mesh, out);
}

void WeightedAngleSmoothStep(const SmoothingMesh& mesh, float delta, bool exclude_border,
                             SmoothingScratch& scratch) {
  if (!mesh.positions || !mesh.triangles) return;
  Vec3f* p = mesh.positions;
  Vec3f* sum = scratch.vectors;
  float* weight = scratch.weights;
  std::fill_n(sum, mesh.vertex_count, Vec3f());
  std::fill_n(weight, mesh.vertex_count, 0.0f);
  for (int32_t t = 0; t < mesh.triangle_count; ++t) {
    const Triangle& tri = mesh.triangles[t];
    const Vec3f corner[3] = {p[tri[0]], p[tri[1]], p[tri[2]]};
    const Vec3f centroid = (corner[0] + corner[1] + corner[2]) * 0.33333334f;
    for (int k = 0; k < 3; ++k) {
      const Vec3f e1 = corner[(k + 1) % 3] - corner[k];
      const Vec3f e2 = corner[(k + 2) % 3] - corner[k];
      const Vec3f to_centroid = centroid - corner[k];
      // No angle at a corner with a zero-length edge, no direction at the
      // centroid: such a corner adds nothing.
      if (e1 == Vec3f() || e2 == Vec3f() || to_centroid == Vec3f()) continue;
      // The angle between the edges; through the sine and cosine together,
      // since the arc cosine of a rounded dot product of unit vectors is off
      // by up to 3e-4 at small angles.
      const float angle = std::atan2(Length(Cross(e1, e2)), Dot(e1, e2));
      sum[tri[k]] += to_centroid * angle;
      weight[tri[k]] += angle;
    }
  }
  if (exclude_border)
    ForEachBorderEdge(mesh, [&](int32_t a, int32_t b) {
      sum[a] = sum[b] = Vec3f();
      weight[a] = weight[b] = 1.0f;
    });
  for (int32_t v = 0; v < mesh.vertex_count; ++v)
    if (weight[v] > 0.0f) p[v] += sum[v] * (delta / weight[v]);
}

void LaplacianHCSmoothStep(const SmoothingMesh& mesh, float /*alpha*/, float beta,
                           bool exclude_border, SmoothingScratch& scratch) {
  if (!mesh.positions || !mesh.vertex_adjacency) return;
  const Vec3f* p = mesh.positions;
  const VertexAdjacency* adj = mesh.vertex_adjacency;
  Vec3f* out = scratch.vectors;
  const float rest = 1.0f - beta;
  for (int32_t v = 0; v < mesh.vertex_count; ++v) {
    const VertexAdjacency& a = adj[v];
    // Without a list Q - B is P: the vertex stays.
    if (!HasList(a)) {
      out[v] = p[v];
      continue;
    }
    const float inv_n = 1.0f / float(a.NeighborCount);
    const Vec3f q = NeighborSum(p, a) * inv_n;
    const Vec3f b = q - p[v];
    const Vec3f h = b * inv_n;
    out[v] = q - (b * beta + h * rest);
  }
  // An excluded vertex counts as its own single neighbour: Q = P, B = 0.
  if (exclude_border) KeepBorderEnds(mesh, out);
  StoreResult(mesh, out);
}

void TaubinSmoothStep(const SmoothingMesh& mesh, float lambda, float mu, bool exclude_border,
                      SmoothingScratch& scratch) {
  if (!mesh.positions || !mesh.vertex_adjacency) return;
  for (const float f : {lambda, mu}) {
    UmbrellaSubPass(mesh, f, exclude_border, scratch.vectors);
    StoreResult(mesh, scratch.vectors);
  }
}
