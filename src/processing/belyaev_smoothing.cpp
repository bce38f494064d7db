#include "processing/belyaev_smoothing.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "model/large_array.h"
#include "model/mesh_record.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "processing/tool_apply.h"

float BelyaevThreshold(float delta_degrees) {
  const float t = std::cos(delta_degrees * float(M_PI) / 180.0f);
  return t < 0.0f ? 0.0f : t;
}

namespace {

// The passes' model-sized scratch, kept across the passes of one Apply so
// that each pass writes memory already mapped instead of faulting in fresh
// pages (sixty passes at the defaults).
struct BelyaevScratch {
  LargeVector<Vec3f> normals, centroids, moved;
};

// Adds triangle t's share to the sum s of the triangle with normal ni.
inline void AddWeightedNormal(const Vec3f& ni, const Vec3f& nt, float threshold, Vec3f& s) {
  const float m = std::clamp(Dot(ni, nt), 0.0001f, 1.0f);
  if (m >= threshold) {
    const float w = (m - threshold) * (m - threshold);
    s += nt * w;
  }
}

// The triangles around a corner (none when the vertex has no list).
inline const int32_t* AroundCorner(const SmoothingMesh& mesh, int32_t v, int32_t& count) {
  const VertexAdjacency& a = mesh.vertex_adjacency[v];
  count = a.IncidentTriangles ? a.IncidentTriangleCount : 0;
  return a.IncidentTriangles;
}

void NormalStep(const SmoothingMesh& mesh, Vec3f* face_normals, float threshold,
                BelyaevScratch& scratch) {
  if (!mesh.triangles || !mesh.vertex_adjacency || !face_normals) return;
  LargeVector<Vec3f>& averaged = scratch.normals;
  averaged.resize(static_cast<size_t>(mesh.triangle_count));
  const Vec3f* n = face_normals;
  auto finish = [&](int32_t i, const Vec3f& s) {
    const float length = Length(s);
    averaged[size_t(i)] = length > 0.0f && std::isfinite(length) ? s * (1.0f / length) : n[i];
  };
  // Two triangles at a time, each summing in its own order: the two chains
  // of additions overlap instead of each waiting on its last sum (four at a
  // time run out of registers).
  int32_t i = 0;
  for (; i + 1 < mesh.triangle_count; i += 2) {
    const Vec3f na = n[i], nb = n[i + 1];
    Vec3f sa, sb;
    for (int k = 0; k < 3; ++k) {
      int32_t ca, cb;
      const int32_t* la = AroundCorner(mesh, mesh.triangles[i][k], ca);
      const int32_t* lb = AroundCorner(mesh, mesh.triangles[i + 1][k], cb);
      const int32_t both = std::min(ca, cb);
      for (int32_t j = 0; j < both; ++j) {
        AddWeightedNormal(na, n[la[j]], threshold, sa);
        AddWeightedNormal(nb, n[lb[j]], threshold, sb);
      }
      for (int32_t j = both; j < ca; ++j) AddWeightedNormal(na, n[la[j]], threshold, sa);
      for (int32_t j = both; j < cb; ++j) AddWeightedNormal(nb, n[lb[j]], threshold, sb);
    }
    finish(i, sa);
    finish(i + 1, sb);
  }
  for (; i < mesh.triangle_count; ++i) {
    Vec3f s;
    for (int k = 0; k < 3; ++k) {
      int32_t c;
      const int32_t* l = AroundCorner(mesh, mesh.triangles[i][k], c);
      for (int32_t j = 0; j < c; ++j) AddWeightedNormal(n[i], n[l[j]], threshold, s);
    }
    finish(i, s);
  }
  std::copy(averaged.begin(), averaged.end(), face_normals);
}

void FitStep(const SmoothingMesh& mesh, const Vec3f* face_normals, bool exclude_border,
             BelyaevScratch& scratch) {
  if (!mesh.positions || !mesh.triangles || !mesh.vertex_adjacency || !face_normals) return;
  const Vec3f* p = mesh.positions;
  LargeVector<Vec3f>& centroid = scratch.centroids;
  centroid.resize(static_cast<size_t>(mesh.triangle_count));
  for (int32_t t = 0; t < mesh.triangle_count; ++t) {
    const Triangle& tri = mesh.triangles[t];
    centroid[size_t(t)] = (p[tri[0]] + p[tri[1]] + p[tri[2]]) * 0.33333334f;
  }
  LargeVector<Vec3f>& moved = scratch.moved;
  moved.assign(p, p + mesh.vertex_count);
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

}  // namespace

void BelyaevNormalStep(const SmoothingMesh& mesh, Vec3f* face_normals, float threshold) {
  BelyaevScratch scratch;
  NormalStep(mesh, face_normals, threshold, scratch);
}

void BelyaevFitStep(const SmoothingMesh& mesh, const Vec3f* face_normals, bool exclude_border) {
  BelyaevScratch scratch;
  FitStep(mesh, face_normals, exclude_border, scratch);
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
      BelyaevScratch scratch;
      for (int i = 0; i < iterations; ++i) {
        for (int k = 0; k < normal_iterations; ++k) NormalStep(mesh, n, threshold, scratch);
        for (int k = 0; k < fit_iterations; ++k) FitStep(mesh, n, exclude_border, scratch);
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
