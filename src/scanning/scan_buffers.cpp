/*
 * Allocates and frees the scan's point, colour and triangle arrays in ScanCloud and the IndexGrid
 * table through the model allocator, and a failed allocation ends the program with a report.
 * ScanCloud.Capacity and IndexGridRows/IndexGridColumns keep the sizes that later code relies on.
 */
#include "scanning/scan_buffers.h"

#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "scanning/state.h"

void ExitScanBufferOutOfMemory() {
  platform::ShowError("Error", kScanBufferOutOfMemoryText);
  platform::SleepMilliseconds(1000);
  ShutDownApplication(1);
}

// A negative n is taken as 0. The triangle array gets 3 n slots because TriangulateScanStaging
// passes 3 * Capacity as its limit, so n = 1000 gives 1000 points and 3000 triangles. Capacity is
// written last.
void AllocateScanCloud(int64_t n, bool with_colours) {
  if (n < 0) n = 0;
  ScanCloud.ScanPoints = ModelAllocateZeroed<Vec3f>(n);
  if (!ScanCloud.ScanPoints) ExitScanBufferOutOfMemory();
  if (with_colours) {
    ScanCloud.ScanColors = ModelAllocateFilled<ColorRGBA>(n, ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
    if (!ScanCloud.ScanColors) ExitScanBufferOutOfMemory();
  }
  ScanCloud.ScanTriangles = ModelAllocateZeroed<Triangle>(3 * n);
  if (!ScanCloud.ScanTriangles) ExitScanBufferOutOfMemory();
  ScanCloud.Capacity = n;
}

void ReleaseScanCloud() {
  ModelFree(ScanCloud.ScanPoints);
  ModelFree(ScanCloud.ScanColors);
  ModelFree(ScanCloud.ScanTriangles);
  // The counts are zeroed with the arrays, so code driven by them sees an empty cloud.
  ScanCloud.ScanVertexCount = 0;
  ScanCloud.ScanTriangleCount = 0;
  ScanCloud.Capacity = 0;
}

// Negative sizes count as 0, and the row array is still requested when there are no rows.
int32_t** AllocateIndexGrid(int32_t rows, int32_t cols) {
  if (rows < 0) rows = 0;
  if (cols < 0) cols = 0;
  int32_t** grid = ModelAllocateZeroed<int32_t*>(rows);
  if (!grid) ExitOutOfMemory(8);
  for (int32_t r = 0; r < rows; ++r) {
    grid[r] = ModelAllocateUninitialized<int32_t>(cols);
    if (!grid[r]) ExitOutOfMemory(9);
  }
  return grid;
}

void FreeIndexGrid(int32_t**& grid, int32_t rows) {
  if (!grid) return;
  for (int32_t r = 0; r < rows; ++r) ModelFree(grid[r]);
  ModelFree(grid);
}

void RecreateIndexGrid(int32_t rows, int32_t cols) {
  // The old grid is freed first, while IndexGridRows still holds the row count it was made with.
  // The stored sizes are clamped the way AllocateIndexGrid clamps them, so a later free walks
  // exactly the rows that were allocated.
  ReleaseIndexGrid();
  IndexGrid = AllocateIndexGrid(rows, cols);
  IndexGridRows = rows < 0 ? 0 : rows;
  IndexGridColumns = cols < 0 ? 0 : cols;
}

void ReleaseIndexGrid() {
  FreeIndexGrid(IndexGrid, IndexGridRows);
  IndexGridRows = 0;
  IndexGridColumns = 0;
}
