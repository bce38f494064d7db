/*
 * Smooths a mesh through its triangles' face normals. Smooth Face Normals averages each normal
 * with its edge neighbours in place and only re-derives the vertex normals. The mean and median
 * filters run through FilterApply. Each iteration recomputes the face normals from the positions
 * and replaces them with values filtered from a copy. FilterVertexUpdate then moves every vertex
 * towards the planes of its filtered triangles, using centroids and areas taken before the move.
 * The filter steps need the positions, triangles, vertex adjacency and triangle neighbour tables,
 * which HasTables checks.
 */
#include "processing/face_normal_filters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <new>
#include <vector>

#include "model/adjacency.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "processing/tool_apply.h"

namespace {

// ForEachNeighborhoodTriangle and FilterVertexUpdate index all four tables without further checks,
// so the filter entry points test them first.
bool HasTables(const SmoothingMesh& m) {
  return m.positions && m.triangles && m.vertex_adjacency && m.triangle_neighbors;
}

// v / |v|, or `keep` when v has no direction.
Vec3f NormalizedOr(const Vec3f& v, const Vec3f& keep) {
  const float length = Length(v);
  // A zero, infinite or NaN length returns `keep` instead of being divided by.
  return length > 0.0f && std::isfinite(length) ? v * (1.0f / length) : keep;
}

// Calls fn(t) for every triangle of c's neighbourhood, in its order.
template <class Fn>
void ForEachNeighborhoodTriangle(const SmoothingMesh& m, int32_t c, Fn&& fn) {
  // Edge slots holding -1 have no neighbour across that edge and are skipped; the corner-list
  // filter below compares against all three slots, where -1 never equals a listed triangle.
  const int32_t* edge = m.triangle_neighbors[c].Neighbor;
  for (int k = 0; k < 3; ++k)
    if (edge[k] >= 0) fn(edge[k]);
  const Triangle& tri = m.triangles[c];
  for (int k = 0; k < 3; ++k) {
    const VertexAdjacency& a = m.vertex_adjacency[tri[k]];
    if (!a.IncidentTriangles) continue;
    for (int32_t i = 0; i < a.IncidentTriangleCount; ++i) {
      const int32_t t = a.IncidentTriangles[i];
      // A triangle found in two corners' lists is passed twice, so it weighs double in the mean
      // and appears twice among the median's candidates.
      if (t != c && t != edge[0] && t != edge[1] && t != edge[2]) fn(t);
    }
  }
}

// Per-triangle centroids and areas of the positions before a pass.
struct TriangleFrames {
  std::vector<Vec3f> centroid;
  std::vector<float> area;

  // Built before a pass moves anything, so the vertex update measures every plane from the
  // positions the normals were filtered on; 0.33333334f is the float nearest one third.
  explicit TriangleFrames(const SmoothingMesh& m)
      : centroid(size_t(m.triangle_count)), area(size_t(m.triangle_count)) {
    for (int32_t t = 0; t < m.triangle_count; ++t) {
      const Triangle& tri = m.triangles[t];
      const Vec3f& p0 = m.positions[tri[0]];
      const Vec3f& p1 = m.positions[tri[1]];
      const Vec3f& p2 = m.positions[tri[2]];
      centroid[size_t(t)] = (p0 + p1 + p2) * 0.33333334f;
      area[size_t(t)] = 0.5f * Length(Cross(p1 - p0, p2 - p0));
    }
  }
};

// Pulls every vertex towards the planes through the centroids of its
// triangles with their filtered normals, weighted by area.
void FilterVertexUpdate(const SmoothingMesh& m, const Vec3f* normals, const TriangleFrames& f,
                        bool exclude_border) {
  // Each incident triangle adds area x s x n, where s is the signed distance along n from the
  // vertex to the triangle's plane. Dividing by the summed area averages these offsets. Take one
  // triangle of area 2, normal (0, 0, 1) and centroid at z = 1, and a vertex at z = 0: s = 1, d =
  // (0, 0, 2), w = 2, so the vertex moves by (0, 0, 1), onto the plane.
  std::vector<Vec3f> move(static_cast<size_t>(m.vertex_count));
  std::vector<float> weight(size_t(m.vertex_count), 0.0f);
  for (int32_t v = 0; v < m.vertex_count; ++v) {
    const VertexAdjacency& a = m.vertex_adjacency[v];
    if (!a.IncidentTriangles) continue;
    Vec3f d;
    float w = 0.0f;
    for (int32_t i = 0; i < a.IncidentTriangleCount; ++i) {
      const int32_t t = a.IncidentTriangles[i];
      const Vec3f& n = normals[t];
      const float s = Dot(n, f.centroid[size_t(t)] - m.positions[v]);
      d += n * (f.area[size_t(t)] * s);
      w += f.area[size_t(t)];
    }
    move[size_t(v)] = d;
    weight[size_t(v)] = w;
  }
  // A zero weight keeps border-edge ends in place in the last loop; vertices without incident
  // triangles already have zero weight.
  if (exclude_border)
    ForEachBorderEdge(m, [&](int32_t a, int32_t b) { weight[size_t(a)] = weight[size_t(b)] = 0; });
  // Moves are applied only after all are computed, so every vertex is measured against unmoved
  // positions.
  for (int32_t v = 0; v < m.vertex_count; ++v)
    if (weight[size_t(v)] > 0.0f) m.positions[v] += move[size_t(v)] * (1.0f / weight[size_t(v)]);
}

// Iterations x (face normals from the positions, one pass), on the current
// model, then the standard refresh.
template <class Step>
void FilterApply(int iterations, Step&& step) {
  RunInPlaceToolApply(&BusyFlagSet::Smoothing, [&] {
    // Without a face-normal array or any of the tables nothing runs, and false is returned before
    // the progress bar starts.
    if (!MeshRecord.FaceNormals) return false;
    const SmoothingMesh mesh = CurrentModelSmoothingMesh();
    if (!HasTables(mesh)) return false;
    ProgressBegin();
    try {
      for (int i = 0; i < iterations; ++i) {
        // Recomputed every iteration because the previous pass moved the positions and left
        // filtered, not geometric, normals in the array.
        ComputeFaceNormals(MeshRecord.FaceNormals, mesh.triangle_count, mesh.positions,
                           mesh.triangles);
        step(mesh, MeshRecord.FaceNormals);
      }
    } catch (const std::bad_alloc&) {
      // A pass writes the positions only at its end: the model keeps the
      // passes it finished.
      CheckAllocationOrWarn1(nullptr);
    }
    ProgressEnd();
    return true;
  });
}

}  // namespace

void AverageFaceNormal(Vec3f& out, int32_t t, const SmoothingMesh& mesh,
                       const Vec3f* face_normals) {
  // Reads `face_normals` at call time; when `out` lives in that same array, neighbours already
  // updated in the same sweep are read with their new values.
  Vec3f sum = face_normals[t];
  for (const int32_t n : mesh.triangle_neighbors[t].Neighbor)
    if (n >= 0) sum += face_normals[n];
  out = NormalizedOr(sum, face_normals[t]);
}

void MeanFilterStep(const SmoothingMesh& mesh, Vec3f* face_normals, bool exclude_border) {
  if (!HasTables(mesh) || !face_normals) return;
  const TriangleFrames frames(mesh);
  // Results go to a separate buffer so every triangle reads its neighbours' unfiltered normals;
  // writing in place would feed earlier results into later triangles.
  std::vector<Vec3f> filtered(static_cast<size_t>(mesh.triangle_count));
  for (int32_t c = 0; c < mesh.triangle_count; ++c) {
    Vec3f m;
    ForEachNeighborhoodTriangle(mesh, c, [&](int32_t t) {
      // A neighbour twice as large pulls twice as hard; the triangle's own normal is only the
      // fallback when the sum cancels or the neighbourhood is empty.
      m += face_normals[t] * frames.area[size_t(t)];
    });
    filtered[size_t(c)] = NormalizedOr(m, face_normals[c]);
  }
  std::copy(filtered.begin(), filtered.end(), face_normals);
  FilterVertexUpdate(mesh, face_normals, frames, exclude_border);
}

void MedianFilterStep(const SmoothingMesh& mesh, Vec3f* face_normals, bool exclude_border) {
  if (!HasTables(mesh) || !face_normals) return;
  const TriangleFrames frames(mesh);
  // Starts as a copy so a triangle with an empty neighbourhood keeps its normal.
  std::vector<Vec3f> filtered(face_normals, face_normals + mesh.triangle_count);
  // The arc cosine falls as the dot product rises, so the angle of rank r
  // ascending is the dot product of rank r descending; ranking the dot
  // products themselves, in double precision, keeps apart the small angles
  // that a single-precision arc cosine of a rounded dot product merges.
  std::vector<double> dots, ranked;
  std::vector<int32_t> ids;
  for (int32_t k = 0; k < mesh.triangle_count; ++k) {
    dots.clear();
    ids.clear();
    const Vec3f& nk = face_normals[k];
    ForEachNeighborhoodTriangle(mesh, k, [&](int32_t t) {
      const Vec3f& nt = face_normals[t];
      const double dot = double(nk.x) * nt.x + double(nk.y) * nt.y + double(nk.z) * nt.z;
      dots.push_back(std::clamp(dot, -1.0, 1.0));
      ids.push_back(t);
    });
    if (dots.empty()) continue;
    // A copy is ranked so `dots` keeps the neighbour order for mapping back to `ids`; it holds the
    // very same doubles, so the exact comparison below finds the median again.
    ranked = dots;
    // Ranking descending puts the median at index (size - 1) / 2. For dots 0.9, 0.5, 0.7, 0.1 the
    // order is 0.9, 0.7, 0.5, 0.1, and index 1 gives 0.7, the second-smallest angle.
    const auto median = ranked.begin() + std::ptrdiff_t((ranked.size() - 1) / 2);
    std::nth_element(ranked.begin(), median, ranked.end(), std::greater<double>());
    // On ties the last neighbour with the median angle.
    for (size_t i = dots.size(); i-- > 0;)
      if (dots[i] == *median) {
        filtered[size_t(k)] = face_normals[ids[i]];
        break;
      }
  }
  std::copy(filtered.begin(), filtered.end(), face_normals);
  FilterVertexUpdate(mesh, face_normals, frames, exclude_border);
}

void SmoothFaceNormalsApply(int iterations, bool enhance, float weight_a, float weight_b) {
  RunToolApply(&BusyFlagSet::Smoothing, "Warning", CurrentModelIsMesh, [&] {
    // The edge neighbour table must match the current triangles before AverageFaceNormal reads it.
    RebuildStaleAdjacencyTables();
    Vec3f* n = MeshRecord.FaceNormals;
    const SmoothingMesh mesh = CurrentModelSmoothingMesh();
    if (!n || !mesh.triangle_neighbors) return false;
    // N0 has to be kept apart because the iterations overwrite the normals in place.
    std::vector<Vec3f> original;
    if (enhance) {
      try {
        original.assign(n, n + mesh.triangle_count);
      } catch (const std::bad_alloc&) {
        // Nothing has been changed yet when the copy fails, so the Apply stops without touching
        // the model.
        CheckAllocationOrWarn1(nullptr);
        return false;
      }
    }
    ProgressBegin();
    for (int i = 0; i < iterations; ++i)
      for (int32_t t = 0; t < mesh.triangle_count; ++t) AverageFaceNormal(n[t], t, mesh, n);
    ProgressEnd();
    if (enhance)
      for (int32_t t = 0; t < mesh.triangle_count; ++t) {
        const Vec3f& n0 = original[size_t(t)];
        // With weight_a = weight_b = 1, N0 = (0, 0, 1) and smoothed n = (0, 0.6, 0.8): N0 - n =
        // (0, -0.6, 0.2), so the sum is (0, -0.6, 1.2). That normalises to about (0, -0.447,
        // 0.894), tilted away from the smoothed direction.
        n[t] = NormalizedOr(n0 * weight_b + (n0 - n[t]) * weight_a, n[t]);
      }
    // Vertex normals follow the new face normals only when the model has a vertex-normal array.
    if (MeshRecord.VertexNormals) {
      ComputeVertexNormals(n, mesh.triangles, mesh.vertex_count, mesh.triangle_count,
                           MeshRecord.VertexNormals);
      HookUploadBuffers(kBufferVertexNormals);
    }
    HookRedraw();
    return true;
  });
}

void MeanFilterApply(int iterations, bool exclude_border) {
  FilterApply(iterations, [&](const SmoothingMesh& m, Vec3f* n) {
    MeanFilterStep(m, n, exclude_border);
  });
}

void MedianFilterApply(int iterations, bool exclude_border) {
  FilterApply(iterations, [&](const SmoothingMesh& m, Vec3f* n) {
    MedianFilterStep(m, n, exclude_border);
  });
}
