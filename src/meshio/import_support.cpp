/*
 * Provides the steps that readers share around their parsing. Arrays sized for the largest
 * possible count can be trimmed to what was read with ShrinkAllocation. InstallImportedMesh hands
 * the arrays and counts to MeshRecord and allocates zeroed face and vertex normals.
 * RefreshImportedMesh then computes bounds and normals and uploads the buffers, so it must come
 * after installation.
 */
#include "meshio/import_support.h"

#include <cstdint>
#include <cstdlib>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "model/vertex_attributes.h"

// A count of zero or less still asks for one element, so realloc never gets size zero. If realloc
// fails, the old block, still valid, is returned.
template <class T>
T* ShrinkAllocation(T* p, int64_t count) {
  if (!p) return p;
  void* q = std::realloc(p, sizeof(T) * size_t(count > 0 ? count : 1));
  return q ? static_cast<T*>(q) : p;
}

// Instantiated here because the template is defined in this file; other files can use it only for
// Vec3f and Triangle.
template Vec3f* ShrinkAllocation<Vec3f>(Vec3f*, int64_t);
template Triangle* ShrinkAllocation<Triangle>(Triangle*, int64_t);

void InstallImportedMesh(Vec3f* positions, int32_t vertex_count, Triangle* triangles,
                         int32_t triangle_count, ColorRGBA* colors) {
  MeshRecord.VertexCount = vertex_count;
  MeshRecord.TriangleCount = triangle_count;
  MeshRecord.Positions = positions;
  MeshRecord.Triangles = triangles;
  MeshRecord.FaceNormals = ModelAllocateZeroed<Vec3f>(triangle_count);
  CheckAllocationOrExit0(MeshRecord.FaceNormals);
  MeshRecord.VertexNormals = ModelAllocateZeroed<Vec3f>(vertex_count);
  CheckAllocationOrExit0(MeshRecord.VertexNormals);
  MeshRecord.BaseVertexCount = vertex_count;
  MeshRecord.BaseTriangleCount = triangle_count;
  // A null colour array leaves MeshRecord.Colors as it was.
  if (colors) MeshRecord.Colors = colors;
}

void RefreshImportedMesh() {
  // Face normals are computed from the installed positions and triangles before the vertex normals
  // are updated and the buffers uploaded.
  RefreshBoundsCenterExtent();
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  HookUploadBuffers(kBufferPositions | kBufferVertexNormals | kBufferIndices |
                    kBufferOffsetSurface);
}

void ShowImportedColors() { ShowVertexColors(); }
