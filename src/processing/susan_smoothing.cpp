/*
 * Bilateral smoothing of the current mesh's vertex positions, guided by the per-vertex normals and
 * the vertex adjacency lists. Each neighbour is weighted by a Gaussian of its squared distance and
 * of the angle between normals, with both scales set relative to mesh-wide means. A pass first
 * finds each vertex's weighted mean offset to its neighbours (d1). It then takes the weighted mean
 * of the neighbours' d1 minus its own (d2) and moves every vertex by half of d2 against it.
 * SusanSmoothApply repeats these passes, recomputing the normals before each one, and can then
 * blend the vertices towards averaged closest points.
 */
#include "processing/susan_smoothing.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <vector>

#include "model/adjacency.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "processing/average_smoothing.h"
#include "processing/tool_apply.h"

namespace {

constexpr float kHalfPi = float(M_PI / 2);

inline float NormalAngle(const Vec3f& a, const Vec3f& b) {
  // Rounding can push the dot product of unit normals past +-1.
  return std::acos(std::clamp(Dot(a, b), -1.0f, 1.0f));
}

// exp(-x^2 / (2 s^2)), 1 for a zero scale.
inline float Falloff(float x, float s) { return s == 0.0f ? 1.0f : std::exp(-(x * x) / (2 * s * s)); }

// The bilateral weight of neighbour j of vertex i (d = P(j) - P(i)).
inline float BilateralWeight(const Vec3f& d, const Vec3f& ni, const Vec3f& nj, float sc,
                             float ss) {
  // Neighbours whose normals are at least 90 degrees apart, or give a NaN angle, get weight 0. For
  // example, dot 0.5 gives about 1.047 and is kept, while dot 0 gives exactly pi/2 and is dropped.
  const float a = NormalAngle(ni, nj);
  if (!(a < kHalfPi)) return 0.0f;
  // The distance term takes the squared length as x, so it falls off with the fourth power of the
  // distance. For example, |d|^2 = 0.04 with sc = 0.04 gives exp(-0.0016/0.0032), about 0.61.
  const float w = Falloff(Dot(d, d), sc) * Falloff(a, ss);
  return std::isfinite(w) ? w : 0.0f;
}

inline bool HasList(const VertexAdjacency& a) { return a.Neighbors && a.NeighborCount > 0; }

}  // namespace

float MeanNeighborDistance(const VertexAdjacency* adjacency, const Vec3f* positions,
                           int32_t vertex_count) {
  // Each edge is counted once (j < i), but the sum is divided by the vertex count, not the edge
  // count. The result is a mean of squared lengths, not of plain lengths.
  if (!adjacency || !positions || vertex_count <= 0) return 0.0f;
  double sum = 0.0;
  for (int32_t i = 0; i < vertex_count; ++i) {
    const VertexAdjacency& a = adjacency[i];
    for (int32_t k = 0; a.Neighbors && k < a.NeighborCount; ++k) {
      const int32_t j = a.Neighbors[k];
      if (j >= i) continue;
      const Vec3f d = positions[j] - positions[i];
      sum += Dot(d, d);
    }
  }
  return float(sum / vertex_count);
}

float MeanNeighborNormalAngle(const VertexAdjacency* adjacency, const Vec3f* normals,
                              int32_t vertex_count) {
  if (!adjacency || !normals || vertex_count <= 0) return 0.0f;
  double sum = 0.0;
  for (int32_t i = 0; i < vertex_count; ++i) {
    const VertexAdjacency& a = adjacency[i];
    for (int32_t k = 0; a.Neighbors && k < a.NeighborCount; ++k) {
      const int32_t j = a.Neighbors[k];
      // Pairs with parallel normals (dot of 1 or more) add nothing to the sum.
      if (j < i && Dot(normals[i], normals[j]) < 1.0f) sum += NormalAngle(normals[i], normals[j]);
    }
  }
  return float(sum / vertex_count);
}

Vec3f& BilateralNeighborOffset(int32_t vertex, const Vec3f* normals, Vec3f& out, float sc,
                               float ss, const Vec3f* positions,
                               const VertexAdjacency* adjacency) {
  out = Vec3f();
  const VertexAdjacency& a = adjacency[vertex];
  if (!HasList(a)) return out;
  Vec3f sum;
  float weights = 0.0f;
  for (int32_t k = 0; k < a.NeighborCount; ++k) {
    const int32_t j = a.Neighbors[k];
    const Vec3f d = positions[j] - positions[vertex];
    const float w = BilateralWeight(d, normals[vertex], normals[j], sc, ss);
    sum += d * w;
    weights += w;
  }
  // When every weight is zero, the offset stays zero, so the vertex does not move.
  if (weights != 0.0f) out = sum * (1.0f / weights);
  return out;
}

void BilateralVertexSmooth(const SmoothingMesh& mesh, const Vec3f* normals, float sigma_c,
                           float sigma_s, bool exclude_border) {
  const VertexAdjacency* adj = mesh.vertex_adjacency;
  Vec3f* p = mesh.positions;
  if (!adj || !p || !normals) return;
  const int32_t n = mesh.vertex_count;
  // Both scales are computed once per pass from the positions before any vertex in that pass
  // moves.
  const float sc = sigma_c * MeanNeighborDistance(adj, p, n);
  const float ss = sigma_s * MeanNeighborNormalAngle(adj, normals, n);
  auto skipped = [&](int32_t v) { return exclude_border && adj[v].IsBorder == 1; };
  // Skipped vertices keep zero entries in both buffers. Their d1 still enters their neighbours'
  // differences.
  std::vector<Vec3f> d1(static_cast<size_t>(n)), d2(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    if (!skipped(i)) BilateralNeighborOffset(i, normals, d1[size_t(i)], sc, ss, p, adj);
  for (int32_t i = 0; i < n; ++i) {
    const VertexAdjacency& a = adj[i];
    if (skipped(i) || !HasList(a)) continue;
    Vec3f sum;
    float weights = 0.0f;
    for (int32_t k = 0; k < a.NeighborCount; ++k) {
      const int32_t j = a.Neighbors[k];
      if (skipped(j)) break;
      const float w = BilateralWeight(p[j] - p[i], normals[i], normals[j], sc, ss);
      sum += (d1[size_t(j)] - d1[size_t(i)]) * w;
      weights += w;
    }
    if (weights != 0.0f) d2[size_t(i)] = sum * (1.0f / weights);
  }
  // Positions are written only after all offsets are computed, so every vertex in a pass sees the
  // same old positions.
  for (int32_t i = 0; i < n; ++i)
    if (!skipped(i)) p[i] = p[i] - d2[size_t(i)] * 0.5f;
}

void SusanSmoothApply(const SusanParameters& s) {
  RunInPlaceToolApply(&BusyFlagSet::Smoothing, [&] {
    const SmoothingMesh mesh = CurrentModelSmoothingMesh();
    Vec3f* normals = MeshRecord.VertexNormals;
    // Without normals or adjacency, the lambda returns false before any allocation or change.
    if (!normals || !mesh.vertex_adjacency) return false;
    ProgressBegin();
    Vec3f* targets = nullptr;
    try {
      targets = ModelAllocateZeroed<Vec3f>(mesh.vertex_count);
      if (!targets) throw std::bad_alloc();
      for (int i = 0; i < s.iterations; ++i) {
        for (int k = 0; k < s.smoothing_iterations; ++k) {
          // Normals are recomputed before each smoothing pass because the previous pass moved the
          // vertices.
          if (MeshRecord.FaceNormals && mesh.vertex_count > 0 && mesh.triangle_count > 0)
            ComputeVertexNormals(MeshRecord.FaceNormals, mesh.triangles, mesh.vertex_count,
                                 mesh.triangle_count, normals);
          BilateralVertexSmooth(mesh, normals, s.sigma_c, s.sigma_s, s.exclude_border);
        }
        if (s.optimization) {
          // After a failed search (already reported) nothing moves further.
          if (!AverageClosestPoints(s.closest_points, targets)) break;
          if (s.exclude_border) CopyBorderVertexPositions(targets);
          BlendTowardsTargets(targets, s.weight);
        }
      }
      ProgressEnd();
    } catch (const std::exception& e) {
      std::cout << e.what() << std::endl;
      // The model keeps whatever state it reached when the exception was thrown. It is still freed
      // below and refreshed by returning true.
      ReportProcessingFailure(0);
    }
    ModelFree(targets);
    // The model as far as it got, refreshed.
    return true;
  });
}
