#include "scanning/linear_unwrap.h"

#include <opencv2/core.hpp>
#include <vector>

#include "scanning/phase_math.h"
#include "scanning/state.h"

void UnwrapLinear(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation, bool write_states) {
  CV_Assert(phase.type() == CV_32FC1 && valid.type() == CV_8UC1 &&
            low_modulation.type() == CV_8UC1);
  CV_Assert(phase.size() == valid.size() && phase.size() == low_modulation.size());
  CV_Assert(phase.isContinuous() && valid.isContinuous() && low_modulation.isContinuous());
  cv::Mat& states = PhaseMapSet.UnwrapStateMap;
  if (write_states) {
    CV_Assert(states.type() == CV_32FC1 && states.size() == phase.size() && states.isContinuous());
    states.setTo(0.0f);
  }
  const int width = phase.cols, height = phase.rows;
  const int64_t n = int64_t(width) * height;
  if (n == 0) return;
  float* ph = phase.ptr<float>();
  uint8_t* va = valid.ptr<uint8_t>();
  uint8_t* lo = low_modulation.ptr<uint8_t>();
  float* st = write_states ? states.ptr<float>() : nullptr;
  // Which pixels this sweep has unwrapped (the valid bit cannot tell them
  // from pixels that were never usable).
  std::vector<uint8_t> unwrapped(static_cast<size_t>(n), 0);

  auto unwrap = [&](int64_t i, float v) {
    if (va[i] != 1) return;
    ph[i] = UnwrapRelative(v, ph[i]);
    va[i] = 0;
    lo[i] = 0;
    if (st) st[i] = UnwrappedMark;
    unwrapped[i] = 1;
  };

  int64_t start = 0;
  while (start < n && va[start] != 1) ++start;
  if (start == n) return;
  unwrap(start, ph[start]);
  for (int64_t i = start; i < n; ++i) {
    if (!unwrapped[i]) continue;
    const int r = int(i / width), c = int(i % width);
    const float v = ph[i];
    if (r > 0) unwrap(i - width, v);
    if (r < height - 1) unwrap(i + width, v);
    if (c > 0) unwrap(i - 1, v);
    if (c < width - 1) unwrap(i + 1, v);
  }
}
