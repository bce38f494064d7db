#include "reconstruction/point_cloud_smoothing.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include <vtkAppendFilter.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "processing/closest_points.h"

namespace {

// Below this many points a pass runs on the calling thread alone.
constexpr int32_t kPointsPerThread = 50000;
constexpr size_t kMaxThreads = 8;

// A[i] = the mean of the k closest points of P[i], for every point. The
// grid is built once and its cells shared out among threads in runs of
// about equal points; every average reads the positions from before the
// pass only and each point's list is the same whoever finds it, so the
// result is the same on any number of threads. A failure on any thread
// (the search's arrays, the tree) is thrown here once all have stopped.
void AverageNeighbours(const Vec3f* p, int32_t n, int32_t k, Vec3f* a) {
  // Rebuilt for every pass (the points move between them); its arrays are
  // kept. The workers reach it through the reference: by its own name each
  // thread would find its own, empty grid.
  static thread_local ClosestPointGrid kept;
  ClosestPointGrid& grid = kept;
  grid.Build(p, n, k);
  auto average = [&](int32_t i, const int32_t* ids, int32_t count) {
    if (count == 0) {
      a[i] = p[i];
      return;
    }
    // Summed nearest first, in single precision.
    Vec3f sum(0.0f, 0.0f, 0.0f);
    for (int32_t j = 0; j < count; ++j) sum = sum + p[ids[j]];
    const float scale = 1.0f / float(count);
    a[i] = Vec3f(sum.x * scale, sum.y * scale, sum.z * scale);
  };
  const int64_t threads =
      n < kPointsPerThread
          ? 1
          : std::max<int64_t>(1,
                              std::min<int64_t>(kMaxThreads, std::thread::hardware_concurrency()));
  std::vector<std::exception_ptr> failed(size_t(threads), nullptr);
  auto run = [&](int64_t t) {
    try {
      ClosestPointGrid::Scratch scratch;
      grid.VisitCells(grid.CellOfPointInOrder(int32_t(int64_t(n) * t / threads)),
                      grid.CellOfPointInOrder(int32_t(int64_t(n) * (t + 1) / threads)), scratch,
                      average);
    } catch (...) {
      failed[size_t(t)] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  try {
    for (int64_t t = 1; t < threads; ++t) workers.emplace_back(run, t);
  } catch (const std::system_error&) {
    // No more threads to be had: this one does the rest.
  }
  run(0);
  for (int64_t t = int64_t(workers.size()) + 1; t < threads; ++t) run(t);
  for (std::thread& w : workers) w.join();
  grid.DropTree();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace

int SmoothPointCloudByNeighbors(SceneObject&, vtkPolyData* poly_data, double k, double w) {
  if (!poly_data) return 1;
  const vtkIdType count = poly_data->GetNumberOfPoints();
  if (count < 1 || count > INT32_MAX) return 1;
  const int32_t n = int32_t(count);
  Vec3f* p = ModelAllocateZeroed<Vec3f>(n);
  Vec3f* a = ModelAllocateZeroed<Vec3f>(n);
  if (!CheckAllocationOrWarn1(p) || !CheckAllocationOrWarn1(a)) {
    ModelFree(p);
    ModelFree(a);
    return 0;
  }
  MeshFromPolyData(poly_data, nullptr, p, nullptr);

  const int32_t closest = k >= double(INT32_MAX) ? INT32_MAX : int32_t(k);
  try {
    if (closest <= 0) {
      std::copy(p, p + n, a);
    } else {
      AverageNeighbours(p, n, closest, a);
    }
  } catch (...) {
    ModelFree(p);
    ModelFree(a);
    throw;
  }
  if (w > 0.0) {
    const float wf = float(w);
    for (int32_t i = 0; i < n; ++i) {
      const Vec3f d = a[i] - p[i];
      p[i] = p[i] + Vec3f(wf * d.x, wf * d.y, wf * d.z);
    }
  }
  SetPolyDataPoints(p, n, poly_data);
  ModelFree(p);
  ModelFree(a);
  return 1;
}

void SmoothPointCloudObjects(int iterations, double k, double w) {
  if (!SceneObjectList || SceneObjectCount <= 0 || MeshRecord.TriangleCount > 0) return;
  vtkNew<vtkAppendFilter> append;
  append->ReleaseDataFlagOn();
  try {
    for (int32_t i = 0; i < SceneObjectCount; ++i) {
      SceneObject& o = SceneObjectList[i];
      if (!o.PolyData || o.PolyData->GetNumberOfPoints() <= 2) continue;
      for (int pass = 0; pass < iterations; ++pass)
        SmoothPointCloudByNeighbors(o, o.PolyData, k, w);
      append->AddInputData(o.PolyData);
      append->Update();
    }
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
    return;
  }
  const vtkIdType n = append->GetOutput()->GetNumberOfPoints();
  if (n < 3 || n > INT32_MAX) return;
  // Objects of 2 points or fewer are left out, so the model may shrink.
  if (n != MeshRecord.VertexCount) {
    ResizeMeshVertexArrays(MeshRecord.VertexCount, int32_t(n));
    MeshRecord.VertexCount = int32_t(n);
    MeshRecord.BaseVertexCount = int32_t(n);
  }
  MeshFromAppendedGrid(append);
  RefreshBoundsCenterExtent();
  HookUploadBuffers(kBufferPositions | kBufferColors);
}
