/*
 * Unwraps a phase map by a breadth-first flood fill. FindFloodSeed removes non-finite phases,
 * builds the density map, runs the residue checks and picks the densest pixel still valid.
 * UnwrapFloodFill spreads out from that seed through FloodFillStep, which unwraps each valid
 * four-neighbour against the pixel it came from, clears its mask bits and puts it in the
 * fixed-capacity ring FloodQueue. Because the valid mask doubles as the visited set, each pixel is
 * unwrapped at most once.
 */
#include "scanning/flood_fill_unwrap.h"

#include <limits>
#include <new>
#include <opencv2/core.hpp>
#include <vector>

#include "scanning/phase_math.h"
#include "scanning/residues.h"
#include "scanning/state.h"
#include "scanning/usable_pixels.h"

namespace {

// Half-extents of the density box: rows r - 63 .. r + 64 (128 rows).
constexpr int kBoxBefore = 63;
constexpr int kBoxAfter = 64;

void CheckMaps(const cv::Mat& phase, const cv::Mat& valid) {
  CV_Assert(phase.type() == CV_32FC1 && valid.type() == CV_8UC1 && phase.size() == valid.size());
  CV_Assert(phase.isContinuous() && valid.isContinuous());
}

}  // namespace

// If the nothrow allocation fails, entries is null and every push is refused, so the fill stops
// after the seed.
FloodQueue::FloodQueue() : entries(new (std::nothrow) int32_t[2 * kCapacity]) {}

bool FloodQueue::Pop(int32_t& column, int32_t& row) {
  if (count == 0) return false;
  column = entries[2 * head];
  row = entries[2 * head + 1];
  // The head wraps at kCapacity, and an emptied queue puts it back to 0.
  head = (head + 1) % kCapacity;
  --count;
  if (count == 0) head = 0;
  return true;
}

int BoundedQueuePush(FloodQueue& queue, int32_t column, int32_t row) {
  if (queue.count >= FloodQueue::kCapacity || !queue.entries) return 0;
  // The tail is head + count modulo capacity: with head 31990 and 20 waiting, the next entry goes
  // to slot 10.
  const int32_t tail = (queue.head + queue.count) % FloodQueue::kCapacity;
  queue.entries[2 * tail] = column;
  queue.entries[2 * tail + 1] = row;
  ++queue.count;
  return 1;
}

cv::Mat MaskDensityMap(const cv::Mat& mask) {
  CV_Assert(mask.type() == CV_8UC1);
  const int rows = mask.rows, cols = mask.cols;
  cv::Mat density = cv::Mat::zeros(rows, cols, CV_32SC1);
  // Images 128 pixels or fewer on either side return the all-zero map.
  if (rows <= 128 || cols <= 128) return density;
  // Summed-area table: sat(i, j) = mask pixels in rows < i, columns < j.
  std::vector<int32_t> sat(size_t(rows + 1) * size_t(cols + 1), 0);
  const size_t stride = size_t(cols) + 1;
  for (int r = 0; r < rows; ++r) {
    const uint8_t* m = mask.ptr<uint8_t>(r);
    int32_t line = 0;
    const int32_t* above = &sat[size_t(r) * stride];
    int32_t* here = &sat[size_t(r + 1) * stride];
    for (int c = 0; c < cols; ++c) {
      line += m[c] == 1 ? 1 : 0;
      here[c + 1] = above[c + 1] + line;
    }
  }
  // Rows and columns 64 .. size - 65 keep the box inside the image, so each box sum is four table
  // reads.
  for (int r = kBoxAfter; r <= rows - 65; ++r) {
    const uint8_t* m = mask.ptr<uint8_t>(r);
    int32_t* d = density.ptr<int32_t>(r);
    const int32_t* top = &sat[size_t(r - kBoxBefore) * stride];
    const int32_t* bottom = &sat[size_t(r + kBoxAfter + 1) * stride];
    for (int c = kBoxAfter; c <= cols - 65; ++c) {
      if (m[c] != 1) continue;
      const int c0 = c - kBoxBefore, c1 = c + kBoxAfter + 1;
      // Inclusion-exclusion over table rows r + 65 and r - 63 and columns c + 65 and c - 63; a
      // fully set box gives 128 x 128 = 16384.
      d[c] = bottom[c1] - bottom[c0] - top[c1] + top[c0];
    }
  }
  return density;
}

cv::Point FindFloodSeed(cv::Mat& phase, cv::Mat& valid) {
  CheckMaps(phase, valid);
  // A phase that is not finite is no phase: out of the mask before anything
  // counts or checks it.
  TakeOutNonFinitePhase(phase.ptr<float>(), valid.ptr<uint8_t>(), phase.total(),
                        std::numeric_limits<float>::quiet_NaN());
  // Density is counted before the residue checks change the mask.
  const cv::Mat density = MaskDensityMap(valid);
  const int width = phase.cols, height = phase.rows;
  MarkAllPhaseDiscontinuities(valid.ptr<uint8_t>(), phase.ptr<float>(), width, height,
                              kResidueLoopThreshold, ResidueThreshold);
  // Only a pixel that survived the checks can start the fill.
  int best_r = -1, best_c = -1;
  int32_t best = 0;
  for (int r = 0; r < height; ++r) {
    const uint8_t* v = valid.ptr<uint8_t>(r);
    const int32_t* d = density.ptr<int32_t>(r);
    for (int c = 0; c < width; ++c) {
      if (v[c] != 1) continue;
      // best_r < 0 accepts the first valid pixel even at density 0; the strict > keeps the
      // earliest pixel in row order on ties.
      if (best_r < 0 || d[c] > best) {
        best = d[c];
        best_r = r;
        best_c = c;
      }
    }
  }
  // With no valid pixel, the step at (0, 0) finds it invalid and the fill does nothing.
  if (best_r < 0) return cv::Point(0, 0);
  return cv::Point(best_c, best_r);
}

void FloodFillStep(cv::Mat& phase, cv::Mat& valid, int row, float reference, FloodQueue& queue,
                   cv::Mat& low_modulation, cv::Mat* states, bool write_states, int column) {
  uint8_t& ok = valid.at<uint8_t>(row, column);
  // A cleared valid bit marks the pixel as visited, so a pixel reached from two neighbours is
  // unwrapped only once.
  if (ok == 0) return;
  float& phi = phase.at<float>(row, column);
  phi = UnwrapRelative(reference, phi);
  ok = 0;
  low_modulation.at<uint8_t>(row, column) = 0;
  if (write_states && states) states->at<float>(row, column) = UnwrappedMark;
  // When the push is refused because the queue is full, the pixel stays unwrapped, but no fill
  // spreads on from it.
  BoundedQueuePush(queue, column, row);
}

void UnwrapFloodFill(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation, bool write_states) {
  CheckMaps(phase, valid);
  CV_Assert(low_modulation.type() == CV_8UC1 && low_modulation.size() == phase.size());
  cv::Mat* states = nullptr;
  if (write_states) {
    states = &PhaseMapSet.UnwrapStateMap;
    CV_Assert(states->type() == CV_32FC1 && states->size() == phase.size());
  }
  const int width = phase.cols, height = phase.rows;
  if (width <= 0 || height <= 0) return;
  FloodQueue queue;
  const cv::Point seed = FindFloodSeed(phase, valid);
  if (states) states->setTo(0.0f);
  FloodFillStep(phase, valid, seed.y, phase.at<float>(seed.y, seed.x), queue, low_modulation,
                states, write_states, seed.x);
  int32_t c = 0, r = 0;
  while (queue.Pop(c, r)) {
    // The reference is the popped pixel's already unwrapped phase; its neighbours are tried up,
    // down, left, then right.
    const float v = phase.at<float>(r, c);
    if (r > 0)
      FloodFillStep(phase, valid, r - 1, v, queue, low_modulation, states, write_states, c);
    if (r < height - 1)
      FloodFillStep(phase, valid, r + 1, v, queue, low_modulation, states, write_states, c);
    if (c > 0)
      FloodFillStep(phase, valid, r, v, queue, low_modulation, states, write_states, c - 1);
    if (c < width - 1)
      FloodFillStep(phase, valid, r, v, queue, low_modulation, states, write_states, c + 1);
  }
  ZeroNonFinitePhase(phase.ptr<float>(), phase.total());
}
