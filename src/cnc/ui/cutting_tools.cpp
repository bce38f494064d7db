/*
 * Loads the two cutter models into CuttingToolMeshes and frees them. Loading first checks that
 * MeshRecord holds a triangular model. Then, for each file, it counts the OBJ entries and stores
 * the face count, and has that slot's allocate function replace the arrays. It then reads
 * vertices, normals and faces into them, scales the positions and computes face normals. Release
 * empties a slot, and both the allocators and FreeCuttingTools go through it.
 */
#include "cnc/ui/cutting_tools.h"

#include <optional>
#include <string>

#include "meshio/obj_io.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "platform/dialogs.h"
#include "platform/folders.h"

CuttingToolMesh CuttingToolMeshes[2];

namespace {

// Frees all four arrays and zeroes both counts, so an emptied slot reads as zero vertices and zero
// triangles.
void Release(CuttingToolMesh& t) {
  ModelFree(t.Positions);
  ModelFree(t.VertexNormals);
  ModelFree(t.FaceNormals);
  ModelFree(t.Triangles);
  t.TriangleCount = 0;
  t.VertexCount = 0;
}

// Release zeroes TriangleCount, so the count Load stored is saved first and put back. The face
// arrays are sized by it and the vertex arrays by vertex_count. Each allocation goes through
// CheckAllocationOrExit0 before the next one, and VertexCount is set last.
void Allocate(CuttingToolMesh& t, int32_t vertex_count) {
  const int32_t triangle_count = t.TriangleCount;
  Release(t);
  t.TriangleCount = triangle_count;
  t.Positions = ModelAllocateZeroed<Vec3f>(vertex_count);
  CheckAllocationOrExit0(t.Positions);
  t.VertexNormals = ModelAllocateZeroed<Vec3f>(vertex_count);
  CheckAllocationOrExit0(t.VertexNormals);
  t.FaceNormals = ModelAllocateZeroed<Vec3f>(triangle_count);
  CheckAllocationOrExit0(t.FaceNormals);
  t.Triangles = ModelAllocateZeroed<Triangle>(triangle_count);
  CheckAllocationOrExit0(t.Triangles);
  t.VertexCount = vertex_count;
}

// The allocate callback must size t's arrays, because ReadToolObj writes straight into them. When
// the file cannot be counted, t is left as it was.
void Load(CuttingToolMesh& t, const char* file, float scale,
          void (*allocate)(int32_t vertex_count)) {
  const std::string path = platform::UserDataFolder() + file;
  const std::optional<ToolObjCounts> counts = CountToolObj(path);
  if (!counts) return;
  t.TriangleCount = counts->FaceCount;
  allocate(counts->VertexCount);
  ReadToolObj(t.Positions, t.VertexNormals, path, counts->LineCount, t.Triangles, *counts);
  ScalePoints(t.VertexCount, t.Positions, scale);
  ComputeFaceNormals(t.FaceNormals, t.TriangleCount, t.Positions, t.Triangles);
}

}  // namespace

void AllocateHorizontalBitArrays(int32_t vertex_count) {
  Allocate(CuttingToolMeshes[0], vertex_count);
}

void AllocateVerticalEndMillArrays(int32_t vertex_count) {
  Allocate(CuttingToolMeshes[1], vertex_count);
}

void LoadCuttingTools() {
  const MeshRecordState& m = MeshRecord;
  // A model with fewer than three vertices, or with no triangles, counts as no model.
  if (!m.Positions || !m.Triangles || m.VertexCount <= 2 || m.TriangleCount == 0) {
    platform::ShowError("Error", "Why don't you import a triangular model first?");
    return;
  }
  Load(CuttingToolMeshes[0], kHorizontalBitFile, 1.25f, AllocateHorizontalBitArrays);
  Load(CuttingToolMeshes[1], kVerticalEndMillFile, 2.5f, AllocateVerticalEndMillArrays);
}

void FreeCuttingTools() {
  Release(CuttingToolMeshes[0]);
  Release(CuttingToolMeshes[1]);
}
