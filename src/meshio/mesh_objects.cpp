/*
 * Builds and joins the multi-object list in MeshObjectList, whose counts are MeshObjectCount and
 * MeshObjectListSize. A reader either makes the list directly with NewMeshObjectList, or fills a
 * PendingMeshObjects off to the side and hands it over with Adopt once the file has checked out.
 * JoinMeshObjects sums the records' counts and sizes the model's arrays. It then copies each
 * record in list order, shifting its triangle indices by the vertices placed before it.
 * ImportPendingObjects runs reset, adopt and join in that order.
 */
#include "meshio/mesh_objects.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "meshio/import_support.h"
#include "meshio/object_colors.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/progress.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"

int32_t AppendObjectVertices(int32_t start, Vec3f* target, const Vec3f* vertices, int32_t count) {
  if (count > 0) std::memcpy(target + start, vertices, sizeof(Vec3f) * size_t(count));
  return start + count;
}

int32_t AppendObjectTriangles(int32_t start, Triangle* target, int32_t vertex_offset,
                              const Triangle* triangles, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const Triangle& s = triangles[i];
    // With vertex_offset 100, a record triangle (0, 1, 2) becomes (100, 101, 102).
    target[start + i] = Triangle(s[0] + vertex_offset, s[1] + vertex_offset, s[2] + vertex_offset);
  }
  return start + count;
}

int32_t AppendObjectUVs(int32_t start, TexCoord* target, const TexCoord* uvs, int32_t count) {
  if (count > 0) std::memcpy(target + start, uvs, sizeof(TexCoord) * size_t(count));
  return start + count;
}

void AssignRandomObjectColors(ColorRGBA* colors, int64_t capacity) {
  if (!MeshObjectList) return;
  const int32_t n = std::min(MeshObjectCount, MeshObjectListSize);
  int64_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    MeshObject& o = MeshObjectList[i];
    // Unset means r, g and b are all negative; a colour drawn here is stored in the record, so it
    // holds on later calls.
    if (o.Color.r < 0.0f && o.Color.g < 0.0f && o.Color.b < 0.0f) {
      const float r = RandomUnitFloat(), g = RandomUnitFloat(), b = RandomUnitFloat();
      o.Color = ColorRGBA(r, g, b, 1.0f);
    }
    const ColorRGBA c(o.Color.r, o.Color.g, o.Color.b, 1.0f);
    // k runs on across records in join order; a negative count adds nothing, and writing stops at
    // capacity.
    const int64_t end = std::min(k + std::max<int64_t>(o.VertexCount, 0), capacity);
    for (; k < end; ++k) colors[k] = c;
  }
}

void ReleaseMeshObjectList() {
  ReleaseSpareImportArrays();
  delete[] MeshObjectList;
  MeshObjectList = nullptr;
  MeshObjectListSize = 0;
  MeshObjectCount = 0;
}

void NewMeshObjectList(int32_t n) {
  ReleaseMeshObjectList();
  if (n < 1) return;
  MeshObjectList = new MeshObject[size_t(n)];
  MeshObjectListSize = n;
  MeshObjectCount = n;
}

void AllocateObjectArrays(MeshObject& o, bool with_uvs) {
  o.Vertices = ModelAllocateZeroed<Vec3f>(o.VertexCount);
  // A zero count may give a null array; only a failed allocation of a nonzero count is fatal.
  if (!o.Vertices && o.VertexCount > 0) ExitOutOfMemory(0);
  if (with_uvs) {
    o.TexCoords = ModelAllocateZeroed<TexCoord>(o.VertexCount);
    if (!o.TexCoords && o.VertexCount > 0) ExitOutOfMemory(4);
  }
  o.Triangles = ModelAllocateZeroed<Triangle>(o.TriangleCount);
  if (!o.Triangles && o.TriangleCount > 0) ExitOutOfMemory(1);
}

// Create(0) frees each held record's arrays and the list, so records never adopted are released
// here.
PendingMeshObjects::~PendingMeshObjects() { Create(0); }

void PendingMeshObjects::Create(int32_t count) {
  for (int32_t i = 0; i < n; ++i) {
    std::free(list[i].Vertices);
    std::free(list[i].TexCoords);
    std::free(list[i].Triangles);
  }
  delete[] list;
  list = count > 0 ? new MeshObject[size_t(count)] : nullptr;
  n = count > 0 ? count : 0;
}

void PendingMeshObjects::Adopt() {
  ReleaseMeshObjectList();
  MeshObjectList = list;
  MeshObjectListSize = MeshObjectCount = n;
  // Clearing the list keeps Create and the destructor from freeing records that MeshObjectList now
  // holds.
  list = nullptr;
  n = 0;
}

bool MeshObjectTotals(int64_t* vertices, int64_t* triangles) {
  int64_t v = 0, t = 0;
  for (int32_t i = 0; i < MeshObjectListSize; ++i) {
    // Negative counts add nothing; the 64-bit sums let the INT32_MAX test catch totals the model
    // cannot hold.
    v += std::max(MeshObjectList[i].VertexCount, 0);
    t += std::max(MeshObjectList[i].TriangleCount, 0);
  }
  *vertices = v;
  *triangles = t;
  return v > 0 && t > 0 && v <= INT32_MAX && t <= INT32_MAX;
}

bool JoinMeshObjects(bool with_uvs) {
  int64_t nv = 0, nt = 0;
  if (!MeshObjectTotals(&nv, &nt)) {
    ReleaseMeshObjectList();
    return false;
  }
  MeshRecord.VertexCount = int32_t(nv);
  MeshRecord.TriangleCount = int32_t(nt);
  AllocateMeshArrays();
  if (with_uvs) {
    // Any old UV array is replaced by a zeroed one, so vertices of records without UVs keep (0,
    // 0).
    ModelFree(MeshRecord.TexCoords);
    MeshRecord.TexCoords = ModelAllocateZeroed<TexCoord>(nv);
    if (!MeshRecord.TexCoords) ExitOutOfMemory4();
  }
  int32_t v = 0, t = 0;
  for (int32_t i = 0; i < MeshObjectListSize; ++i) {
    const MeshObject& o = MeshObjectList[i];
    if (with_uvs && o.TexCoords) AppendObjectUVs(v, MeshRecord.TexCoords, o.TexCoords, o.VertexCount);
    // The triangles are appended while v is still this record's first vertex, before
    // AppendObjectVertices moves it on; reversing these two lines would shift each record by its
    // own vertices as well.
    AppendObjectTriangles(t, MeshRecord.Triangles, v, o.Triangles, o.TriangleCount);
    v = AppendObjectVertices(v, MeshRecord.Positions, o.Vertices, o.VertexCount);
    t += o.TriangleCount;
  }
  ApplyObjectColors(1, MeshObjectListSize);
  ReleaseSpareImportArrays();
  RefreshImportedMesh();
  if (MeshRecord.TexCoords) HookUploadBuffers(kBufferTexCoords);
  return true;
}

bool ImportPendingObjects(PendingMeshObjects& pending, bool with_uvs) {
  ResetSystem(true);
  pending.Adopt();
  const bool joined = JoinMeshObjects(with_uvs);
  // The progress bar ends whether or not the join succeeds.
  ProgressEnd();
  return joined;
}

void AdoptPendingObjects(PendingMeshObjects& pending, int32_t* vertices, int32_t* triangles) {
  pending.Adopt();
  int64_t v = 0, t = 0;
  // Its false result is not checked: zero totals are passed on as they are.
  MeshObjectTotals(&v, &t);
  if (vertices) *vertices = int32_t(v);
  if (triangles) *triangles = int32_t(t);
}
