#include "scanning/residues.h"

#include <opencv2/core.hpp>

#include "scanning/phase_math.h"
#include "scanning/state.h"

namespace {

// The check at an inner pixel i (its row and column are inside the border).
inline void CheckInner(uint8_t* mask, float* phase, int width, int64_t i, float loop_threshold,
                       float jump_threshold) {
  const int64_t right = i + 1, down = i + width, down_right = down + 1;
  const float d1 = WrapPhaseDifference(phase[right] - phase[i]);
  const float d2 = WrapPhaseDifference(phase[down_right] - phase[right]);
  const float d3 = WrapPhaseDifference(phase[down] - phase[down_right]);
  const float d4 = WrapPhaseDifference(phase[i] - phase[down]);
  const float residue = static_cast<float>(double(d2) + double(d1) + double(d3) + double(d4));
  if (residue > loop_threshold || residue < -loop_threshold) {
    mask[down_right] = 0;
    mask[down] = 0;
    mask[right] = 0;
    mask[i] = 0;
  }
  if (d1 > jump_threshold || d1 < -jump_threshold) {
    phase[right] = 0.0f;
    phase[i] = 0.0f;
    mask[right] = 0;
    mask[i] = 0;
  }
}

}  // namespace

void MarkPhaseDiscontinuitiesAt(int row, int column, uint8_t* mask, float* phase, int width,
                                int height, float loop_threshold, float jump_threshold) {
  if (row <= 0 || row >= height - 1 || column <= 0 || column >= width - 1) return;
  const int64_t i = int64_t(row) * width + column;
  if (mask[i] != 1) return;
  CheckInner(mask, phase, width, i, loop_threshold, jump_threshold);
}

void MarkPhaseDiscontinuities(int row, int column, cv::Mat& mask, cv::Mat& phase,
                              float loop_threshold) {
  CV_Assert(mask.type() == CV_8UC1 && phase.type() == CV_32FC1 && mask.size() == phase.size());
  CV_Assert(mask.isContinuous() && phase.isContinuous());
  MarkPhaseDiscontinuitiesAt(row, column, mask.ptr<uint8_t>(), phase.ptr<float>(), phase.cols,
                             phase.rows, loop_threshold, ResidueThreshold);
}

void MarkAllPhaseDiscontinuities(uint8_t* mask, float* phase, int width, int height,
                                 float loop_threshold, float jump_threshold) {
  for (int r = 1; r < height - 1; ++r) {
    const int64_t row = int64_t(r) * width;
    for (int c = 1; c < width - 1; ++c) {
      const int64_t i = row + c;
      if (mask[i] == 1) CheckInner(mask, phase, width, i, loop_threshold, jump_threshold);
    }
  }
}
