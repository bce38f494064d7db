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
#include "reconstruction/point_neighbors.h"

namespace {

// Below this many points a pass runs on the calling thread alone.
constexpr int32_t kPointsPerThread = 50000;
constexpr size_t kMaxThreads = 8;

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
  PointNeighborGrid grid;
  // Buckets about as full as a neighbourhood: most points then find theirs
  // among the buckets around their own.
  grid.Build(&p[0].x, n, std::max(2, std::min(closest, 64)));
  // Every average reads the positions from before the pass only, so runs of
  // buckets split over threads give the same result on any number of them.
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
  const int64_t buckets = grid.BucketCount();
  const int64_t threads =
      n < kPointsPerThread ? 1 : std::min<int64_t>(kMaxThreads, std::thread::hardware_concurrency());
  if (closest <= 0) {
    for (int32_t i = 0; i < n; ++i) a[i] = p[i];
  } else if (threads <= 1) {
    grid.NearestAll(closest, 0, buckets, average);
  } else {
    std::vector<std::thread> workers;
    const int64_t step = (buckets + threads - 1) / threads;
    auto run = [&](int64_t t) {
      grid.NearestAll(closest, std::min(buckets, t * step), std::min(buckets, (t + 1) * step),
                      average);
    };
    try {
      for (int64_t t = 1; t < threads; ++t) workers.emplace_back(run, t);
    } catch (const std::system_error&) {
      // No more threads to be had: this one does the rest.
    }
    run(0);
    for (int64_t t = int64_t(workers.size()) + 1; t < threads; ++t) run(t);
    for (std::thread& w : workers) w.join();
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
