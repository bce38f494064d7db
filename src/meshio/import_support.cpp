#include "meshio/import_support.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "app/model/mesh_record.h"
#include "app/model/model_alloc.h"
#include "app/model/model_hooks.h"
#include "app/model/model_refresh.h"
#include "app/model/out_of_memory.h"
#include "app/model/progress.h"

void AdviseLargePages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kPage = uintptr_t(2) << 20;
  if (!p || bytes < 2 * kPage) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kPage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

template <class T>
T* AllocateForReading(int64_t count) {
  T* p = ModelAllocateUninitialized<T>(count);
  if (p) AdviseLargePages(p, sizeof(T) * size_t(count));
  return p;
}

template Vec3f* AllocateForReading<Vec3f>(int64_t);
template Triangle* AllocateForReading<Triangle>(int64_t);
template ColorRGBA* AllocateForReading<ColorRGBA>(int64_t);

template <class T>
T* ShrinkAllocation(T* p, int64_t count) {
  if (!p) return p;
  void* q = std::realloc(p, sizeof(T) * size_t(count > 0 ? count : 1));
  return q ? static_cast<T*>(q) : p;
}

template Vec3f* ShrinkAllocation<Vec3f>(Vec3f*, int64_t);
template Triangle* ShrinkAllocation<Triangle>(Triangle*, int64_t);

ProgressTicker::ProgressTicker(float total) : total_(total) {
  // The step of ProgressUpdate.
  step_ = total > 10000.0f ? int64_t(total / 4.0f) : 2000;
  if (step_ <= 0) step_ = INT64_MAX;
}

void ProgressTicker::Advance(int64_t i) {
  if (i % step_ == 0 && i <= INT32_MAX) ProgressUpdate(int(i), total_);
  next_ = (i / step_ + 1) * step_;
}

void InstallImportedMesh(Vec3f* positions, int32_t vertex_count, Triangle* triangles,
                         int32_t triangle_count, ColorRGBA* colors) {
  MeshRecord.VertexCount = vertex_count;
  MeshRecord.TriangleCount = triangle_count;
  MeshRecord.Positions = positions;
  MeshRecord.Triangles = triangles;
  MeshRecord.FaceNormals = ModelAllocateZeroed<Vec3f>(triangle_count);
  CheckAllocationOrExit0(MeshRecord.FaceNormals);
  AdviseLargePages(MeshRecord.FaceNormals, sizeof(Vec3f) * size_t(triangle_count));
  MeshRecord.VertexNormals = ModelAllocateZeroed<Vec3f>(vertex_count);
  CheckAllocationOrExit0(MeshRecord.VertexNormals);
  AdviseLargePages(MeshRecord.VertexNormals, sizeof(Vec3f) * size_t(vertex_count));
  MeshRecord.BaseVertexCount = vertex_count;
  MeshRecord.BaseTriangleCount = triangle_count;
  if (colors) MeshRecord.Colors = colors;
}

void RefreshImportedMesh() {
  RefreshBoundsCenterExtent();
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  HookUploadBuffers(kBufferPositions | kBufferVertexNormals | kBufferIndices |
                    kBufferOffsetSurface);
}

void ShowImportedColors() {
  HookUploadBuffers(kBufferColors);
  ColorsShown = 1;
  HookSetMenuCheck(kColorsMenuPath, true);
}
