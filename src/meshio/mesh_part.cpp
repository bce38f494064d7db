/*
 * Creates and frees the arrays of an append's MeshPart; Create first releases whatever the part
 * held, so it may be called again on the same part.
 */
#include "meshio/mesh_part.h"

#include <algorithm>

#include "model/model_alloc.h"
#include "model/out_of_memory.h"

void MeshPart::Create(int32_t vertex_count, int32_t triangle_count, int32_t tex_coord_count) {
  Release();
  // Negative counts become 0, and texture coordinates are never fewer than vertices: Create(10, 4,
  // 3) makes 10 of them.
  VertexCount = std::max(vertex_count, 0);
  TriangleCount = std::max(triangle_count, 0);
  TexCoordCount = std::max(VertexCount, tex_coord_count);
  Positions = ModelAllocateZeroed<Vec3f>(VertexCount);
  CheckAllocationOrExit0(Positions);
  Triangles = ModelAllocateZeroed<Triangle>(TriangleCount);
  CheckAllocationOrExit1(Triangles);
  Colors = ModelAllocateFilled(VertexCount, ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
  CheckAllocationOrExit2(Colors);
  TexCoords = ModelAllocateZeroed<TexCoord>(TexCoordCount);
  if (!TexCoords) ExitOutOfMemory4();
  FileColors = false;
}

void MeshPart::Release() {
  ModelFree(Positions);
  ModelFree(Triangles);
  ModelFree(Colors);
  ModelFree(TexCoords);
  VertexCount = TriangleCount = TexCoordCount = 0;
  FileColors = false;
}
