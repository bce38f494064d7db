#pragma once
// Flood-fill unwrapping: a breadth-first walk from the densest valid region,
// each valid pixel unwrapped against the pixel it was reached from. The walk
// keeps at most 32000 pixels waiting, whatever the image size.
#include <cstdint>
#include <memory>
#include <opencv2/core/mat.hpp>

// First-in first-out list of pixels with a fixed capacity.
struct FloodQueue {
  static constexpr int kCapacity = 32000;
  FloodQueue();
  int32_t count = 0;
  int32_t head = 0;
  // Storage for kCapacity (column, row) pairs; null when it could not be had,
  // and then every push is refused.
  std::unique_ptr<int32_t[]> entries;
  bool Pop(int32_t& column, int32_t& row);
};

// Appends (column, row): 1 when stored, 0 when the queue is full or has no
// storage.
int BoundedQueuePush(FloodQueue& queue, int32_t column, int32_t row);

// CV_32SC1 map: for each mask pixel at least 64 pixels inside the image (rows
// and columns 64 .. size - 65), the number of mask pixels in the 128 x 128 box
// rows r - 63 .. r + 64, columns c - 63 .. c + 64; 0 everywhere else.
cv::Mat MaskDensityMap(const cv::Mat& mask);

// Takes pixels whose phase is not finite out of the valid mask, runs the
// residue checks over the whole map and returns the pixel, among those still
// valid afterwards, of highest density in the valid mask as it was before the
// checks (the first such pixel in row order), as column and row. With no
// valid pixel left it returns (0, 0).
cv::Point FindFloodSeed(cv::Mat& phase, cv::Mat& valid);

// When pixel (row, column) is valid: unwraps it against the reference value,
// clears its valid and low-modulation bits, marks it (write_states) and
// queues it (unless the queue is full).
void FloodFillStep(cv::Mat& phase, cv::Mat& valid, int row, float reference, FloodQueue& queue,
                   cv::Mat& low_modulation, cv::Mat* states, bool write_states, int column);

// In place on one set of maps (phase CV_32FC1, masks CV_8UC1). With
// write_states PhaseMapSet.UnwrapStateMap is cleared, then marked. Phases that
// are not finite end as 0, out of the valid mask.
void UnwrapFloodFill(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation, bool write_states);
