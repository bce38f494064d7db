#include "processing/belyaev_smoothing.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "processing/tool_apply.h"

float BelyaevThreshold(float delta_degrees) {
  const float t = std::cos(delta_degrees * float(M_PI) / 180.0f);
  return t < 0.0f ? 0.0f : t;
}

void BelyaevNormalStep(const SmoothingMesh& mesh, Vec3f* face_normals, float threshold) {
  if (!mesh.triangles || !mesh.vertex_adjacency || !face_normals) return;
  std::vector<Vec3f> averaged(static_cast<size_t>(mesh.triangle_count));
  for (int32_t i = 0; i < mesh.triangle_count; ++i) {
    const Vec3f& ni = face_normals[i];
    Vec3f s;
    for (int k = 0; k < 3; ++k) {
      const VertexAdjacency& a = mesh.vertex_adjacency[mesh.triangles[i][k]];
      if (!a.IncidentTriangles) continue;
      for (int32_t j = 0; j < a.IncidentTriangleCount; ++j) {
        const Vec3f& nt = face_normals[a.IncidentTriangles[j]];
        const float m = std::clamp(Dot(ni, nt), 0.0001f, 1.0f);
        if (m >= threshold) {
          const float w = (m - threshold) * (m - threshold);
          s += nt * w;
        }
      }
    }
    const float length = Length(s);
    averaged[size_t(i)] = length > 0.0f && std::isfinite(length) ? s * (1.0f / length) : ni;
  }
  std::copy(averaged.begin(), averaged.end(), face_normals);
}

void BelyaevFitStep(const SmoothingMesh& mesh, const Vec3f* face_normals, bool exclude_border) {
  if (!mesh.positions || !mesh.triangles || !mesh.vertex_adjacency || !face_normals) return;
  const Vec3f* p = mesh.positions;
  std::vector<Vec3f> centroid(static_cast<size_t>(mesh.triangle_count));
  for (int32_t t = 0; t < mesh.triangle_count; ++t) {
    const Triangle& tri = mesh.triangles[t];
    centroid[size_t(t)] = (p[tri[0]] + p[tri[1]] + p[tri[2]]) * 0.33333334f;
  }
  std::vector<Vec3f> moved(p, p + mesh.vertex_count);
  for (int32_t v = 0; v < mesh.vertex_count; ++v) {
    const VertexAdjacency& a = mesh.vertex_adjacency[v];
    if (!a.IncidentTriangles || a.IncidentTriangleCount < 1) continue;
    Vec3f sum;
    for (int32_t j = 0; j < a.IncidentTriangleCount; ++j) {
      const int32_t t = a.IncidentTriangles[j];
      const Vec3f& n = face_normals[t];
      sum += n * Dot(n, centroid[size_t(t)] - p[v]);
    }
    moved[size_t(v)] = p[v] + sum * (1.0f / float(a.IncidentTriangleCount));
  }
  if (exclude_border)
    ForEachBorderEdge(mesh, [&](int32_t a, int32_t b) {
      moved[size_t(a)] = p[a];
      moved[size_t(b)] = p[b];
    });
  std::copy(moved.begin(), moved.end(), mesh.positions);
}

void BelyaevSmoothApply(int iterations, int normal_iterations, int fit_iterations,
                        float delta_degrees, bool exclude_border) {
  const float threshold = BelyaevThreshold(delta_degrees);
  RunInPlaceToolApply(&BusyFlagSet::Smoothing, [&] {
    Vec3f* n = MeshRecord.FaceNormals;
    const SmoothingMesh mesh = CurrentModelSmoothingMesh();
    if (!n || !mesh.vertex_adjacency) return false;
    ProgressBegin();
    try {
      for (int i = 0; i < iterations; ++i) {
        for (int k = 0; k < normal_iterations; ++k) BelyaevNormalStep(mesh, n, threshold);
        for (int k = 0; k < fit_iterations; ++k) BelyaevFitStep(mesh, n, exclude_border);
        ComputeFaceNormals(n, mesh.triangle_count, mesh.positions, mesh.triangles);
      }
    } catch (const std::bad_alloc&) {
      // The model keeps the passes it finished.
      CheckAllocationOrWarn1(nullptr);
    }
    ProgressEnd();
    return true;
  });
}
