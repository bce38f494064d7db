/*
 * Builds and maintains the face- and vertex-normal line arrays in MeshRecord. Each array holds two
 * points per triangle or per vertex: a start point, and that start plus the unit normal times a
 * length scaled from the model's extent. The toggle callbacks allocate and fill an array, or free
 * it. After each build, the inputs are recorded in FaceNormalLineSource or VertexNormalLineSource.
 * RefreshNormalLines compares those records with the current mesh, and rebuilds or frees any array
 * whose inputs no longer match.
 */
#include "app/view/normal_lines.h"

#include <cmath>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/out_of_memory.h"
#include "settings/state.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"

namespace {

// |Extent| / divisor; 0 for a divisor that would make the lines infinite.
float LineLength(float divisor) {
  const Vec3f& e = MeshRecord.Extent;
  const float length = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z) / divisor;
  return std::isfinite(length) ? length : 0.0f;
}

Vec3f UnitOrZero(const Vec3f& v) {
  const float len = Length(v);
  // The negated test also catches a NaN length, so a degenerate normal yields a zero-length line
  // instead of NaN points.
  if (!(len > 0.0f)) return {0.0f, 0.0f, 0.0f};
  return {v.x / len, v.y / len, v.z / len};
}

// Captures every input the face lines depend on. SameSource compares it with the capture stored
// after the last build.
NormalLineSource FaceSource() {
  return {MeshRecord.TriangleCount, MeshRecord.Positions, MeshRecord.FaceNormals,
          MeshRecord.Triangles,     MeshRecord.Extent,    Settings.FaceNormalLength};
}

NormalLineSource VertexSource() {
  return {MeshRecord.VertexCount, MeshRecord.Positions, MeshRecord.VertexNormals,
          MeshRecord.Triangles,   MeshRecord.Extent,    Settings.VertexNormalLength};
}

bool SameSource(const NormalLineSource& a, const NormalLineSource& b) {
  // Arrays are compared by address, so a new allocation counts as a change even when its contents
  // are equal.
  return a.Count == b.Count && a.Positions == b.Positions && a.Normals == b.Normals &&
         a.Triangles == b.Triangles && a.Extent == b.Extent && a.LengthDivisor == b.LengthDivisor;
}

bool CanBuildFaceLines() {
  return MeshRecord.Triangles && MeshRecord.FaceNormals && MeshRecord.Positions &&
         MeshRecord.TriangleCount > 0;
}

bool CanBuildVertexLines() {
  return MeshRecord.Triangles && MeshRecord.VertexNormals && MeshRecord.Positions &&
         MeshRecord.TriangleCount > 0 && MeshRecord.VertexCount > 0;
}

void AllocateAndBuildFaceLines() {
  ModelFree(MeshRecord.FaceNormalLines);
  // Two points per triangle. The int64_t widening makes 2 * count a 64-bit product.
  MeshRecord.FaceNormalLines = ModelAllocateZeroed<Vec3f>(2 * int64_t(MeshRecord.TriangleCount));
  CheckAllocationOrExit0(MeshRecord.FaceNormalLines);
  BuildFaceNormalLines();
}

void AllocateAndBuildVertexLines() {
  ModelFree(MeshRecord.VertexNormalLines);
  MeshRecord.VertexNormalLines = ModelAllocateZeroed<Vec3f>(2 * int64_t(MeshRecord.VertexCount));
  CheckAllocationOrExit0(MeshRecord.VertexNormalLines);
  BuildVertexNormalLines();
}

}  // namespace

void BuildFaceNormalLines() {
  Vec3f* out = MeshRecord.FaceNormalLines;
  // Returns without writing when the array is missing or the mesh lacks any input, so the stored
  // source stays at the last build.
  if (!out || !CanBuildFaceLines()) return;
  const float scale = LineLength(Settings.FaceNormalLength);
  const Vec3f* p = MeshRecord.Positions;
  const int32_t nv = MeshRecord.VertexCount;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Triangle& tri = MeshRecord.Triangles[t];
    Vec3f c{0.0f, 0.0f, 0.0f};
    // Any index outside [0, VertexCount) leaves the centroid at the origin instead of reading
    // outside Positions.
    if (tri.v[0] >= 0 && tri.v[0] < nv && tri.v[1] >= 0 && tri.v[1] < nv && tri.v[2] >= 0 &&
        tri.v[2] < nv)
      c = (p[tri.v[2]] + (p[tri.v[0]] + p[tri.v[1]])) * 0.33333334f;
    // out[2t] is the start and out[2t+1] the tip; for example, triangle 3 writes entries 6 and 7.
    out[2 * t] = c;
    out[2 * t + 1] = c + UnitOrZero(MeshRecord.FaceNormals[t]) * scale;
  }
  // Recorded only after the whole array is written, so RefreshNormalLines sees these lines as
  // matching the current mesh.
  FaceNormalLineSource = FaceSource();
}

void BuildVertexNormalLines() {
  Vec3f* out = MeshRecord.VertexNormalLines;
  if (!out || !CanBuildVertexLines()) return;
  const float scale = LineLength(Settings.VertexNormalLength);
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    const Vec3f& p = MeshRecord.Positions[v];
    out[2 * v] = p;
    out[2 * v + 1] = p + UnitOrZero(MeshRecord.VertexNormals[v]) * scale;
  }
  VertexNormalLineSource = VertexSource();
}

void FaceNormalToggleCallback(bool on) {
  SetRenderToggle(kToggleFNorm, on);
  if (!on) {
    ModelFree(MeshRecord.FaceNormalLines);
    return;
  }
  // When the mesh cannot supply lines, the toggle stays on but no array exists. RefreshNormalLines
  // only checks existing arrays, so it will not create one later.
  if (CanBuildFaceLines()) AllocateAndBuildFaceLines();
}

void VertexNormalToggleCallback(bool on) {
  SetRenderToggle(kToggleVNorm, on);
  if (!on) {
    ModelFree(MeshRecord.VertexNormalLines);
    return;
  }
  if (CanBuildVertexLines()) AllocateAndBuildVertexLines();
}

void RefreshNormalLines() {
  // Only arrays that exist are checked. On a mismatch, the array is reallocated from the current
  // counts, or freed when the new mesh lacks triangles or normals.
  if (MeshRecord.FaceNormalLines && !SameSource(FaceNormalLineSource, FaceSource())) {
    if (CanBuildFaceLines())
      AllocateAndBuildFaceLines();
    else
      ModelFree(MeshRecord.FaceNormalLines);
  }
  if (MeshRecord.VertexNormalLines && !SameSource(VertexNormalLineSource, VertexSource())) {
    if (CanBuildVertexLines())
      AllocateAndBuildVertexLines();
    else
      ModelFree(MeshRecord.VertexNormalLines);
  }
}
