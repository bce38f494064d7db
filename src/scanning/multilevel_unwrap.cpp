#include "scanning/multilevel_unwrap.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>

#include "scanning/residues.h"
#include "scanning/state.h"

namespace {

// Value of a pixel of q that a sweep has reached.
constexpr float kReached = 4001.0f;

// The fold of a difference: kept below 0.5, taken from 1 above it.
inline float Fold(float d) { return d < 0.5f ? d : 1.0f - d; }

void CheckSameSize(const cv::Mat& phase, const cv::Mat& valid, const cv::Mat& q) {
  CV_Assert(phase.type() == CV_32FC1 && valid.type() == CV_8UC1 && q.type() == CV_32FC1);
  CV_Assert(phase.size() == valid.size() && phase.size() == q.size());
  CV_Assert(phase.isContinuous() && valid.isContinuous() && q.isContinuous());
}

// The sweep on plain arrays. Candidates are pixels with q <= t; reached
// pixels hold 4001 and are passed over.
void SweepQuadrant(int width, int height, int row_end, int column_end, const float* phase,
                   const uint8_t* valid, float* q, float* k, float t, int c0, int r0, int sc,
                   int sr) {
  for (int r = r0;; r += sr) {
    const int64_t row = int64_t(r) * width;
    const int prev_r = r - sr;
    const bool has_prev_row = prev_r >= 0 && prev_r < height;
    const int64_t prev_row = int64_t(prev_r) * width;
    for (int c = c0;; c += sc) {
      const int64_t p = row + c;
      if (q[p] <= t) {
        int64_t n = -1;
        const int prev_c = c - sc;
        if (prev_c >= 0 && prev_c < width && q[row + prev_c] == kReached && valid[row + prev_c] == 1)
          n = row + prev_c;
        else if (has_prev_row && q[prev_row + c] == kReached && valid[prev_row + c] == 1)
          n = prev_row + c;
        if (n >= 0) {
          const double d = double(phase[p]) - double(phase[n]);
          k[p] = d > 0.5 ? k[n] - 1.0f : (d < -0.5 ? k[n] + 1.0f : k[n]);
          q[p] = kReached;
        }
      }
      if (c == column_end) break;
    }
    if (r == row_end) break;
  }
}

}  // namespace

void PhaseQualityMap(cv::Mat& phase, cv::Mat& valid, cv::Mat& q) {
  CheckSameSize(phase, valid, q);
  const int width = phase.cols, height = phase.rows;
  float* ph = phase.ptr<float>();
  uint8_t* va = valid.ptr<uint8_t>();
  float* qm = q.ptr<float>();
  q.setTo(0.0f);
  for (int r = 1; r < height - 1; ++r) {
    for (int c = 1; c < width - 1; ++c) {
      const int64_t p = int64_t(r) * width + c;
      MarkPhaseDiscontinuitiesAt(r, c, va, ph, width, height, kResidueLoopThreshold,
                                 ResidueThreshold);
      if (va[p] == 0) {
        qm[p] = 0.0f;
        continue;
      }
      float v = Fold(ph[p] - ph[p - width]);
      float g = Fold(ph[p + width] - ph[p]);
      if (g > v) {
        v = g;
      } else if ((g = Fold(ph[p] - ph[p - 1])) > v) {
        v = g;
      } else if ((g = Fold(ph[p + 1] - ph[p])) > v) {
        v = g;
      }
      qm[p] = v;
    }
  }
}

void ComputeQualityLevels(const cv::Mat& q, QualityLevels& levels) {
  CV_Assert(q.type() == CV_32FC1);
  float sum = 0.0f;
  int64_t n = 0;
  for (int r = 0; r < q.rows; ++r) {
    const float* row = q.ptr<float>(r);
    for (int c = 0; c < q.cols; ++c)
      if (row[c] != 0.0f) {
        sum += row[c];
        ++n;
      }
  }
  const float mean = static_cast<float>(double(sum) / double(n));
  double squares = 0.0;
  for (int r = 0; r < q.rows; ++r) {
    const float* row = q.ptr<float>(r);
    for (int c = 0; c < q.cols; ++c)
      if (row[c] != 0.0f) {
        const double d = double(row[c]) - double(mean);
        squares += d * d;
      }
  }
  const float s = std::sqrt(static_cast<float>(squares / double(n)));
  levels.level[0] = mean;
  levels.level[1] = mean + s;
  levels.level[2] = mean + 2.0f * s;
  levels.level[3] = mean + 4.0f * s;
}

void UnwrapMultiLevelQuadrant(int row_end, int column_end, const cv::Mat& phase,
                              const cv::Mat& valid, cv::Mat& q, cv::Mat& cycles, float threshold,
                              int start_column, int start_row, int column_step, int row_step) {
  CheckSameSize(phase, valid, q);
  CV_Assert(cycles.type() == CV_32FC1 && cycles.size() == q.size() && cycles.isContinuous());
  const int width = phase.cols, height = phase.rows;
  CV_Assert(start_row >= 0 && start_row < height && start_column >= 0 && start_column < width);
  CV_Assert(row_end >= 0 && row_end < height && column_end >= 0 && column_end < width);
  CV_Assert((row_step == 1 || row_step == -1) && (column_step == 1 || column_step == -1));
  CV_Assert((row_end - start_row) * row_step >= 0 && (column_end - start_column) * column_step >= 0);
  SweepQuadrant(width, height, row_end, column_end, phase.ptr<float>(), valid.ptr<uint8_t>(),
                q.ptr<float>(), cycles.ptr<float>(), threshold, start_column, start_row,
                column_step, row_step);
}

void UnwrapMultiLevel(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation,
                      bool write_states, cv::Mat& q, const QualityLevels& levels) {
  CheckSameSize(phase, valid, q);
  CV_Assert(low_modulation.type() == CV_8UC1 && low_modulation.size() == phase.size() &&
            low_modulation.isContinuous());
  cv::Mat& states = PhaseMapSet.UnwrapStateMap;
  if (write_states)
    CV_Assert(states.type() == CV_32FC1 && states.size() == phase.size() &&
              states.isContinuous());
  const int width = phase.cols, height = phase.rows;
  if (width <= 0 || height <= 0) return;
  cv::Mat cycles = cv::Mat::zeros(height, width, CV_32FC1);
  float* qm = q.ptr<float>();
  const int sc = width / 2, sr = height / 2;
  const int64_t seed = int64_t(sr) * width + sc;
  if (qm[seed] != 0.0f) qm[seed] = kReached;

  const float* ph = phase.ptr<float>();
  const uint8_t* va = valid.ptr<uint8_t>();
  float* k = cycles.ptr<float>();
  for (const float t : levels.level) {
    SweepQuadrant(width, height, 0, 0, ph, va, qm, k, t, sc, sr, -1, -1);
    SweepQuadrant(width, height, height - 1, 0, ph, va, qm, k, t, sc, sr, -1, 1);
    SweepQuadrant(width, height, 0, width - 1, ph, va, qm, k, t, sc, sr, 1, -1);
    SweepQuadrant(width, height, height - 1, width - 1, ph, va, qm, k, t, sc, sr, 1, 1);
  }

  float* out = phase.ptr<float>();
  uint8_t* vm = valid.ptr<uint8_t>();
  uint8_t* lo = low_modulation.ptr<uint8_t>();
  float* st = write_states ? states.ptr<float>() : nullptr;
  const int64_t n = int64_t(width) * height;
  for (int64_t i = 0; i < n; ++i) {
    const bool unwrapped = qm[i] == kReached && vm[i] == 1;
    if (unwrapped) {
      out[i] += k[i];
      lo[i] = 0;
      vm[i] = 0;
    } else {
      out[i] = 0.0f;
    }
    if (st) st[i] = unwrapped ? UnwrappedMark : 0.0f;
  }
}
