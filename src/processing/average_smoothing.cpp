/*
 * Moves every point of the current model part of the way towards the mean of its nearest points.
 * AverageClosestPoints fills one target per point from a grid search, BlendTowardsTargets moves
 * the positions, and SurfaceOptimizationApply repeats the two inside the tool's apply wrapper,
 * computing all targets from the positions before each blend.
 */
#include "processing/average_smoothing.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <vector>

#include "model/adjacency.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "processing/closest_points.h"
#include "processing/tool_apply.h"

bool AverageClosestPoints(float n, Vec3f* targets) {
  const Vec3f* p = MeshRecord.Positions;
  const int32_t count = p ? MeshRecord.VertexCount : 0;
  if (count <= 0 || !targets) return true;
  // k is the whole part of n capped at the point count, e.g. n = 4.7 with 3 points gives 3.
  const int32_t k = n >= 1.0f ? int32_t(std::min(n, float(count))) : 0;
  if (k < 1) {
    std::copy(p, p + count, targets);
    return true;
  }
  try {
    // Rebuilt for every call (the points move between them); its arrays are
    // kept.
    static thread_local ClosestPointGrid grid;
    grid.FindAllClosest(p, count, k, [&](int32_t i, const int32_t* ids, int32_t found) {
      // A point whose search found nothing keeps its own position as its target.
      if (found == 0) {
        targets[i] = p[i];
        return;
      }
      Vec3f sum;
      for (int32_t j = 0; j < found; ++j) sum += p[ids[j]];
      targets[i] = sum * (1.0f / float(found));
    });
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
    ReportProcessingFailure(0);
    return false;
  }
  return true;
}

void BlendTowardsTargets(const Vec3f* targets, double weight) {
  Vec3f* p = MeshRecord.Positions;
  if (!p || !targets) return;
  const float w = float(weight);
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) p[i] += (targets[i] - p[i]) * w;
}

void SurfaceOptimizationApply(int iterations, float closest_points, float weight,
                              bool exclude_border) {
  RunToolApply(
      &BusyFlagSet::Smoothing, "Information",
      [] { return MeshRecord.Positions && MeshRecord.VertexCount > 2; },
      [&] {
        const bool mesh = MeshRecord.Triangles && MeshRecord.TriangleCount > 0;
        if (mesh) RebuildStaleAdjacencyTables();
        // One target per vertex, freed after the loop whether or not a search failed.
        Vec3f* targets = ModelAllocateZeroed<Vec3f>(MeshRecord.VertexCount);
        if (!CheckAllocationOrWarn1(targets)) return false;
        for (int i = 0; i < iterations; ++i) {
          if (!AverageClosestPoints(closest_points, targets)) break;
          if (mesh && exclude_border) CopyBorderVertexPositions(targets);
          BlendTowardsTargets(targets, weight);
        }
        ModelFree(targets);
        // A mesh gets the full refresh; a point cloud only needs new bounds, centre and extent and
        // its position buffer.
        if (mesh) {
          RefreshAfterInPlaceEdit();
        } else {
          RefreshBoundsCenterExtent();
          HookUploadBuffers(kBufferPositions);
        }
        return true;
      });
}
