#pragma once
// The scan's point buffers (ScanCloud) and the pixel-to-point table
// (IndexGrid). Both are allocated through the model allocator; a failure shows
// the scanner's report and shuts the program down.
#include <cstdint>

inline constexpr const char* kScanBufferOutOfMemoryText =
    "Your computer memory is not enough to process high resolution images. Please try again "
    "with small resolution, for example: 300x300. This software is terminating now.";

// The scanner's report for a buffer it cannot allocate: the box, a one-second
// pause and the shut-down.
[[noreturn]] void ExitScanBufferOutOfMemory();

// Creates ScanPoints (n points at the origin), ScanColors (n colours of 0.6
// grey, alpha 1; only with with_colours) and ScanTriangles (3 n zero
// triangles). Callers run the global reset first, which frees the previous
// buffers. Counts stay as they are.
void AllocateScanCloud(int64_t n, bool with_colours);
// Frees the three arrays and sets both counts to 0.
void ReleaseScanCloud();

// A table of rows x cols int32 values with undefined contents, one allocation
// per row. Failure of the row array is report #8, of a row report #9.
int32_t** AllocateIndexGrid(int32_t rows, int32_t cols);
// Frees every row that is set, then the row array; nothing for a null grid.
// rows must be the count the grid was created with. grid becomes null.
void FreeIndexGrid(int32_t**& grid, int32_t rows);
// Replaces the process-wide IndexGrid by a new rows x cols grid.
void RecreateIndexGrid(int32_t rows, int32_t cols);
// Frees the process-wide IndexGrid.
void ReleaseIndexGrid();
