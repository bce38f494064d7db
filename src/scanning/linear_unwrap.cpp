#include "scanning/linear_unwrap.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <vector>

#include "scanning/phase_math.h"
#include "scanning/state.h"
#include "scanning/usable_pixels.h"

void UnwrapLinear(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation, bool write_states) {
  float* st = CheckUnwrapMaps(phase, valid, low_modulation, write_states);
  const int width = phase.cols, height = phase.rows;
  const int64_t n = int64_t(width) * height;
  if (st) std::fill(st, st + n, 0.0f);
  if (n == 0) return;
  float* ph = phase.ptr<float>();
  uint8_t* va = valid.ptr<uint8_t>();
  uint8_t* lo = low_modulation.ptr<uint8_t>();
  TakeOutNonFinitePhase(ph, va, size_t(n), 0.0f);
  const cv::Point seed = UnwrapSeedOnMasks(va, lo, width, height);
  if (seed.x < 0) return;

  // Which pixels the sweeps have unwrapped (the valid bit cannot tell them
  // from pixels that were never usable), and how many valid pixels each row
  // still waits for: rows without any are passed over.
  std::vector<uint8_t> unwrapped(static_cast<size_t>(n), 0);
  std::vector<int> waiting(static_cast<size_t>(height), 0);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) waiting[r] += va[int64_t(r) * width + c] == 1 ? 1 : 0;
  // A path that must run against the sweeps gains a row or a column per pass,
  // so later passes can be many; a half row (left or right of the seed) can
  // only gain a pixel when its own row or a row beside it has changed since
  // it was last swept, and is passed over otherwise. Times count half-row
  // sweeps.
  int64_t clock = 0;
  std::vector<int64_t> changed(static_cast<size_t>(height), 0);
  std::vector<int64_t> swept[2] = {std::vector<int64_t>(static_cast<size_t>(height), -1),
                                   std::vector<int64_t>(static_cast<size_t>(height), -1)};

  auto unwrap = [&](int64_t i, int r, float v) {
    ph[i] = UnwrapRelative(v, ph[i]);
    va[i] = 0;
    lo[i] = 0;
    if (st) st[i] = UnwrappedMark;
    unwrapped[i] = 1;
    --waiting[r];
    changed[r] = clock;
  };
  const int64_t first = int64_t(seed.y) * width + seed.x;
  unwrap(first, seed.y, ph[first]);

  // One quadrant sweep in steps dc, dr; returns how many pixels it unwrapped.
  auto sweep = [&](int dc, int dr) {
    std::vector<int64_t>& last = swept[dc < 0 ? 0 : 1];
    int64_t added = 0;
    for (int r = seed.y; r >= 0 && r < height; r += dr) {
      if (waiting[r] == 0) continue;
      const int64_t near = std::max({changed[r], r > 0 ? changed[r - 1] : int64_t(-1),
                                     r + 1 < height ? changed[r + 1] : int64_t(-1)});
      if (near < last[r]) continue;
      last[r] = ++clock;
      const int64_t row = int64_t(r) * width;
      for (int c = seed.x; c >= 0 && c < width; c += dc) {
        const int64_t i = row + c;
        if (va[i] != 1) continue;  // not valid, or unwrapped already
        int64_t from = -1;
        if (c - dc >= 0 && c - dc < width && unwrapped[i - dc])
          from = i - dc;
        else if (r - dr >= 0 && r - dr < height && unwrapped[i - int64_t(dr) * width])
          from = i - int64_t(dr) * width;
        else if (c + dc >= 0 && c + dc < width && unwrapped[i + dc])
          from = i + dc;
        else if (r + dr >= 0 && r + dr < height && unwrapped[i + int64_t(dr) * width])
          from = i + int64_t(dr) * width;
        if (from < 0) continue;
        unwrap(i, r, ph[from]);
        ++added;
      }
    }
    return added;
  };
  for (;;) {
    int64_t added = sweep(-1, -1);
    added += sweep(-1, 1);
    added += sweep(1, -1);
    added += sweep(1, 1);
    if (added == 0) break;
  }
}
