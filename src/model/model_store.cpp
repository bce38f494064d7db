/*
 * Holds the global model state (MeshRecord and the status flags) and manages its heap arrays. It
 * covers exact-size allocation, growth or shrinking with copy and fill, backup arrays, and
 * freeing, including the adjacency tables. Other modules register releaser functions by name, and
 * these run whenever the mesh arrays or the additional memory are freed. Failed allocations of the
 * main arrays end in a numbered out-of-memory exit, while backup allocations only warn and stop.
 * Small helpers set, append or remove single triangles, Vec3f entries and colours in place.
 */
#include "model/model_store.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/backup_colors.h"
#include "model/geometry.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/out_of_memory.h"

MeshRecordState MeshRecord;
int ModelLoaded = 0;
int ColorsShown = 0;
std::string StatusText = "Running";
int RemovingDuplicates = 0;
int AdjacencyBusy = 0;
int BorderEdgesReady = 0;
int32_t RemovedVertexCount = 0;
int32_t BackupColorCount = 0;

namespace {

// A function-local static, so registrations made from other files' static initialisers find the
// vector already constructed.
std::vector<std::pair<std::string, void (*)()>>& Releasers() {
  static std::vector<std::pair<std::string, void (*)()>> releasers;
  return releasers;
}

void RunReleasers() {
  for (auto& r : Releasers()) r.second();
}

// Replaces *array (when present) by one of new_count elements: the first
// min(old, new) copied, the rest set to fill. Failure: the numbered report.
template <class T>
void ResizeArray(T*& array, int64_t old_count, int64_t new_count, const T& fill, int site) {
  // A missing array stays missing, so optional arrays are resized only while they exist.
  if (!array) return;
  // A zero fill comes from a zeroed allocation: the system hands out fresh
  // large blocks already zero, so the part of a pass's worst-case room that
  // is never written is never touched either.
  unsigned char zero[sizeof(T)] = {};
  // The fill's bytes are compared with all-zero bytes. Vec3f() and the other default fills used
  // here take the zeroed path, and the fill loop below is skipped.
  const bool zero_fill = std::memcmp(&fill, zero, sizeof(T)) == 0;
  T* fresh = zero_fill ? ModelAllocateZeroed<T>(new_count) : ModelAllocateUninitialized<T>(new_count);
  if (!fresh) ExitOutOfMemory(site);
  // Worked cases: old 10, new 4 copies 4 entries; old 4, new 10 copies 4 and fills entries 4 to 9.
  int64_t keep = std::min(old_count, new_count);
  if (keep > 0) std::memcpy(fresh, array, sizeof(T) * static_cast<size_t>(keep));
  if (!zero_fill)
    for (int64_t i = std::max<int64_t>(keep, 0); i < new_count; ++i) fresh[i] = fill;
  std::free(array);
  array = fresh;
}

void ResizeVertexArrays(int32_t ov, int32_t nv) {
  // The order and site numbers are part of the behaviour: the first failure
  // reports its own number.
  ResizeArray(MeshRecord.Positions, ov, nv, Vec3f(), 0);
  ResizeArray(MeshRecord.TexCoords, ov, nv, TexCoord(), 4);
  ResizeArray(MeshRecord.GeneratedTexCoords, ov, nv, Vec3f(), 3);
  ResizeArray(MeshRecord.Colors, ov, nv, ColorRGBA(), 2);
  ResizeArray(MeshRecord.OffsetSurface, ov, nv, Vec3f(), 0);
  ResizeArray(MeshRecord.VertexNormals, ov, nv, Vec3f(), 0);
}

void ResizeTriangleArrays(int32_t ot, int32_t nt) {
  ResizeArray(MeshRecord.FaceNormals, ot, nt, Vec3f(), 0);
  ResizeArray(MeshRecord.Triangles, ot, nt, Triangle(), 1);
}

}  // namespace

// A second registration under the same name replaces the function instead of adding another, so
// each name runs once per release.
void RegisterMeshArrayReleaser(const char* name, void (*release)()) {
  for (auto& r : Releasers())
    if (r.first == name) {
      r.second = release;
      return;
    }
  Releasers().emplace_back(name, release);
}

// Sizes come from the record's current counts, so VertexCount and TriangleCount must be set first.
// All four arrays start zeroed, and the base counts are set to match.
void AllocateMeshArrays() {
  MeshRecord.Positions = ModelAllocateZeroed<Vec3f>(MeshRecord.VertexCount);
  CheckAllocationOrExit0(MeshRecord.Positions);
  MeshRecord.FaceNormals = ModelAllocateZeroed<Vec3f>(MeshRecord.TriangleCount);
  CheckAllocationOrExit0(MeshRecord.FaceNormals);
  MeshRecord.VertexNormals = ModelAllocateZeroed<Vec3f>(MeshRecord.VertexCount);
  CheckAllocationOrExit0(MeshRecord.VertexNormals);
  MeshRecord.Triangles = ModelAllocateZeroed<Triangle>(MeshRecord.TriangleCount);
  CheckAllocationOrExit1(MeshRecord.Triangles);
  MeshRecord.BaseVertexCount = MeshRecord.VertexCount;
  MeshRecord.BaseTriangleCount = MeshRecord.TriangleCount;
}

// Never shrinks, because each new count is raised to the old one. For example, nv 5 with ov 8
// keeps 8 vertices.
void GrowMeshArrays(int32_t ov, int32_t ot, int32_t nv, int32_t nt) {
  nv = std::max(nv, ov);
  nt = std::max(nt, ot);
  ResizeVertexArrays(ov, nv);
  ResizeTriangleArrays(ot, nt);
}

// The normal-line array holds two entries per vertex, so it is resized from 2*ov to 2*nv. These
// sizes are computed in 64 bits so they cannot overflow int32.
void ResizeMeshVertexArrays(int32_t ov, int32_t nv) {
  ResizeVertexArrays(ov, nv);
  ResizeArray(MeshRecord.VertexNormalLines, 2 * int64_t(ov), 2 * int64_t(nv), Vec3f(), 0);
}

void ResizeMeshTriangleArrays(int32_t ot, int32_t nt) {
  ResizeTriangleArrays(ot, nt);
  ResizeArray(MeshRecord.FaceNormalLines, 2 * int64_t(ot), 2 * int64_t(nt), Vec3f(), 0);
}

void AllocateGeneratedTexCoords() {
  ModelFree(MeshRecord.GeneratedTexCoords);
  MeshRecord.GeneratedTexCoords = ModelAllocateZeroed<Vec3f>(MeshRecord.VertexCount);
  CheckTexCoordsOrExit3();
}

// With no vertices, the position and colour backups are left as they were, but the triangle backup
// is still dropped. A failed warn check returns early, so BackupColorCount stays 0 if the colour
// block fails.
void AllocateBackupArrays() {
  if (MeshRecord.VertexCount > 0) {
    ModelFree(MeshRecord.BackupPositions);
    MeshRecord.BackupPositions = ModelAllocateZeroed<Vec3f>(MeshRecord.VertexCount);
    if (!CheckAllocationOrWarn1(MeshRecord.BackupPositions)) return;
    ModelFree(MeshRecord.BackupColors);
    BackupColorCount = 0;
    if (MeshRecord.Colors) {
      MeshRecord.BackupColors = ModelAllocateFilled(MeshRecord.VertexCount, ColorRGBA());
      if (!CheckAllocationOrWarn1(MeshRecord.BackupColors)) return;
      BackupColorCount = MeshRecord.VertexCount;
    }
  }
  // A backup of a point cloud must not keep an older model's triangles.
  ModelFree(MeshRecord.BackupTriangles);
  if (MeshRecord.TriangleCount > 0) {
    MeshRecord.BackupTriangles = ModelAllocateZeroed<Triangle>(MeshRecord.TriangleCount);
    CheckAllocationOrWarn1(MeshRecord.BackupTriangles);
  }
}

// Colours, backups, border segments and adjacency tables are not freed here. Registered releasers
// run between the core arrays and the normal-line arrays.
void FreeMeshArrays() {
  ModelFree(MeshRecord.Positions);
  ModelFree(MeshRecord.OffsetSurface);
  ModelFree(MeshRecord.Triangles);
  ModelFree(MeshRecord.FaceNormals);
  ModelFree(MeshRecord.VertexNormals);
  ModelFree(MeshRecord.GeneratedTexCoords);
  ModelFree(MeshRecord.TexCoords);
  RunReleasers();
  ModelFree(MeshRecord.FaceNormalLines);
  ModelFree(MeshRecord.VertexNormalLines);
}

void ReleaseBackup() {
  ModelFree(MeshRecord.BackupPositions);
  ModelFree(MeshRecord.BackupTriangles);
  ModelFree(MeshRecord.BackupColors);
  BackupColorCount = 0;
  MeshRecord.BackupVertexCount = 0;
  MeshRecord.BackupTriangleCount = 0;
}

// Frees everything outside the core mesh, switching off the normal-line toggles as their arrays
// go, then drops the backup and the adjacency tables.
void ReleaseAdditionalMemory() {
  ModelFree(MeshRecord.OffsetSurface);
  ModelFree(MeshRecord.GeneratedTexCoords);
  ModelFree(MeshRecord.TexCoords);
  RunReleasers();
  ModelFree(MeshRecord.BorderEdgeSegments);
  MeshRecord.BorderEdgeCount = 0;
  ModelFree(MeshRecord.VertexNormalLines);
  HookSetToggle(kToggleVNorm, false);
  ModelFree(MeshRecord.FaceNormalLines);
  HookSetToggle(kToggleFNorm, false);
  ReleaseBackup();
  FreeAdjacencyTables();
}

// The stale flag is set first. Adjacency has one of two layouts: a single pool holding every list,
// or per-vertex Neighbors and IncidentTriangles blocks. When a pool exists, only the pool is
// freed.
void FreeVertexAdjacency() {
  MeshRecord.VertexAdjacencyStale = 1;
  if (MeshRecord.VertexAdjacencyListPool) {
    ModelFree(MeshRecord.VertexAdjacencyListPool);
  } else if (VertexAdjacency* table = MeshRecord.VertexAdjacencyTable) {
    for (int32_t i = 0; i < MeshRecord.VertexAdjacencyTableSize; ++i) {
      std::free(table[i].Neighbors);
      std::free(table[i].IncidentTriangles);
    }
  }
  ModelFree(MeshRecord.VertexAdjacencyTable);
  MeshRecord.VertexAdjacencyTableSize = 0;
}

RecycledModelBlock& TriangleTableBlock() {
  static RecycledModelBlock block;
  return block;
}

// The table is passed to the static RecycledModelBlock through Keep instead of ModelFree. The
// record's pointer is then cleared.
void FreeTriangleAdjacency() {
  MeshRecord.TriangleAdjacencyStale = 1;
  TriangleTableBlock().Keep(MeshRecord.TriangleNeighborTable);
  MeshRecord.TriangleNeighborTable = nullptr;
}

void FreeAdjacencyTables() {
  FreeVertexAdjacency();
  FreeTriangleAdjacency();
}

void FreeColors() { ModelFree(MeshRecord.Colors); }

// The index and the three vertex indices must lie inside the triangle and position arrays. The
// face normal is recomputed only when that array exists.
void SetTriangleAt(int32_t index, int32_t v0, int32_t v1, int32_t v2) {
  MeshRecord.Triangles[index] = Triangle(v0, v1, v2);
  if (MeshRecord.FaceNormals) {
    const Vec3f* p = MeshRecord.Positions;
    MeshRecord.FaceNormals[index] = FaceNormal(p[v0], p[v1], p[v2]);
  }
}

// There is no room check here: the triangle arrays must already hold TriangleCount + 1 entries.
void AppendTriangle(int32_t v0, int32_t v1, int32_t v2) {
  SetTriangleAt(MeshRecord.TriangleCount, v0, v1, v2);
  ++MeshRecord.TriangleCount;
}

// An out-of-range index leaves the array and the count unchanged. For example, count 5 and index 1
// move entries 2 to 4 down to 1 to 3 and return 4.
int32_t RemoveVec3fAt(int32_t count, int32_t index, Vec3f* array) {
  if (index < 0 || index >= count) return count;
  std::memmove(array + index, array + index + 1, sizeof(Vec3f) * size_t(count - index - 1));
  return count - 1;
}

// VertexCount is not changed here. The shift length comes from the current count, so call this
// before lowering it.
void RemoveColorAt(int32_t index) {
  int32_t n = MeshRecord.VertexCount;
  if (!MeshRecord.Colors || index < 0 || index >= n) return;
  std::memmove(MeshRecord.Colors + index, MeshRecord.Colors + index + 1,
               sizeof(ColorRGBA) * size_t(n - index - 1));
}

void SortDescending(int32_t* values, int32_t count) {
  // Same result as the exchange sort it replaces: equal ints are
  // indistinguishable, so stability does not matter.
  if (count > 1) std::sort(values, values + count, std::greater<int32_t>());
}
