/*
 * Creates and fills per-vertex arrays of MeshRecord: a fresh colour array, its upload and display,
 * and texture coordinates spanning 0 to 1 over the bounding box. Each function works on the arrays
 * and counts as they stand at the call.
 */
#include "model/vertex_attributes.h"

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/out_of_memory.h"

void AllocateVertexColors() {
  ModelFree(MeshRecord.Colors);
  MeshRecord.Colors = ModelAllocateFilled<ColorRGBA>(MeshRecord.VertexCount, ColorRGBA(0, 0, 0, 1));
  CheckAllocationOrExit2(MeshRecord.Colors);
}

void ShowVertexColors() {
  HookUploadBuffers(kBufferColors);
  ColorsShown = 1;
  HookSetMenuCheck(kColorsMenuPath, true);
}

void GenerateLinearTexCoords() {
  Vec3f* out = MeshRecord.GeneratedTexCoords;
  const Vec3f* p = MeshRecord.Positions;
  const Triangle* tris = MeshRecord.Triangles;
  if (!out || !p || !tris) return;
  const Vec3f lo = MeshRecord.BoundsMin;
  Vec3f size = MeshRecord.BoundsMax - lo;
  // A flat axis is divided by 1, so every vertex gets 0 on it instead of NaN. Example: bounds (0,
  // 0, 0) to (2, 4, 0) map position (1, 1, 0) to (0.5, 0.25, 0).
  if (size.x == 0.0f) size.x = 1.0f;
  if (size.y == 0.0f) size.y = 1.0f;
  if (size.z == 0.0f) size.z = 1.0f;
  const int32_t nv = MeshRecord.VertexCount;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    for (int k = 0; k < 3; ++k) {
      const int32_t v = tris[t].v[k];
      if (v < 0 || v >= nv) continue;
      out[v] = {(p[v].x - lo.x) / size.x, (p[v].y - lo.y) / size.y, (p[v].z - lo.z) / size.z};
    }
  }
}
