/*
 * Prunes the live scan's triangle list in place. Negative cosines are first raised to 0.
 * SelectTrianglesByFilterArrays then returns the indices of the triangles to drop, and
 * DeleteTrianglesKeepingPoints compacts the rest in order and gives the new triangle count.
 */
#include "scanning/scan_mesh_filter.h"

#include "model/model_alloc.h"
#include "processing/triangle_filter.h"
#include "scanning/state.h"

void FilterScanMeshTriangles(float corner_cos, float orientation_cos, ColorRGBA* colors) {
  ScanCloudState& s = ScanCloud;
  if (!s.ScanPoints || !s.ScanTriangles || s.ScanVertexCount < 2 || s.ScanTriangleCount < 1) return;
  if (corner_cos < 0.0f) corner_cos = 0.0f;
  if (orientation_cos < 0.0f) orientation_cos = 0.0f;
  int32_t selected_count = 0;
  int32_t* selected = SelectTrianglesByFilterArrays(
      s.ScanVertexCount, s.ScanPoints, s.ScanTriangles, s.ScanTriangleCount, orientation_cos,
      corner_cos, 15, &selected_count);
  // Without a selection array nothing is removed and both counts stay as they were.
  if (!selected) return;
  s.ScanTriangleCount = DeleteTrianglesKeepingPoints(
      selected, selected_count, s.ScanTriangles, s.ScanTriangleCount, colors, s.ScanVertexCount);
  ModelFree(selected);
}
