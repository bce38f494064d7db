/*
 * Prepares the maps that the path unwrappers read: it checks their types, sizes and layout, takes
 * non-finite phases out of the phase map and valid mask, and picks the pixel an unwrap starts
 * from. AnyNonFinite gives the common case one branch-free pass, so the loops that rewrite pixels
 * run only when some phase is not finite. The seed search tries the centre first and otherwise
 * falls back on DensestUsablePixel, which ranks pixels by MaskDensityMap and breaks ties by
 * squared distance to the centre.
 */
#include "scanning/usable_pixels.h"

#include <opencv2/core.hpp>

#include "scanning/flood_fill_unwrap.h"
#include "scanning/state.h"

namespace {

// Whether any of n phases is not finite: one pass that vectorises, since
// almost every map has none.
__attribute__((target_clones("avx2", "default"))) bool AnyNonFinite(const float* phase,
                                                                    size_t n) {
  uint32_t any = 0;
  // The flag is OR-ed in rather than returned at the first hit, so the loop has no early exit; the
  // cost is a full pass even when the first phase is not finite.
  for (size_t i = 0; i < n; ++i) any |= FiniteFloat(phase[i]) ? 0u : 1u;
  return any != 0;
}

}  // namespace

float* CheckUnwrapMaps(const cv::Mat& phase, const cv::Mat& valid, const cv::Mat& low_modulation,
                       bool write_states) {
  CV_Assert(phase.type() == CV_32FC1 && valid.type() == CV_8UC1 &&
            low_modulation.type() == CV_8UC1);
  CV_Assert(phase.size() == valid.size() && phase.size() == low_modulation.size());
  CV_Assert(phase.isContinuous() && valid.isContinuous() && low_modulation.isContinuous());
  // The three input maps are checked either way; the state map is checked only when it will be
  // written.
  if (!write_states) return nullptr;
  cv::Mat& states = PhaseMapSet.UnwrapStateMap;
  CV_Assert(states.type() == CV_32FC1 && states.size() == phase.size() && states.isContinuous());
  return states.ptr<float>();
}

void TakeOutNonFinitePhase(float* phase, uint8_t* valid, size_t n, float replacement) {
  if (!AnyNonFinite(phase, n)) return;
  for (size_t i = 0; i < n; ++i) {
    const bool finite = FiniteFloat(phase[i]);
    // Both stores are selects, not branches: a finite pixel writes back its own valid bit and
    // phase unchanged.
    valid[i] = finite ? valid[i] : 0;
    phase[i] = finite ? phase[i] : replacement;
  }
}

void ZeroNonFinitePhase(float* phase, size_t n) {
  if (!AnyNonFinite(phase, n)) return;
  for (size_t i = 0; i < n; ++i) phase[i] = FiniteFloat(phase[i]) ? phase[i] : 0.0f;
}

cv::Point UnwrapSeedOnMasks(const uint8_t* valid, const uint8_t* low_modulation, int width,
                            int height) {
  // Pixel index is r * width + c on the continuous masks; a pixel with valid 1 and low_modulation
  // 0 is usable, and one with valid 1 only carries.
  return UnwrapSeed(
      width, height, [&](int64_t i) { return valid[i] == 1 && low_modulation[i] == 0; },
      [&](int64_t i) { return valid[i] == 1; });
}

cv::Point DensestUsablePixel(const cv::Mat& usable) {
  CV_Assert(usable.type() == CV_8UC1);
  const cv::Mat density = MaskDensityMap(usable);
  const int cx = usable.cols / 2, cy = usable.rows / 2;
  // best.x < 0 means no pixel has been taken yet, so the first pixel set to 1 is kept whatever its
  // density, and (-1, -1) comes back for an empty mask.
  cv::Point best(-1, -1);
  int32_t best_density = 0;
  int64_t best_distance = 0;
  for (int r = 0; r < usable.rows; ++r) {
    const uint8_t* u = usable.ptr<uint8_t>(r);
    const int32_t* d = density.ptr<int32_t>(r);
    for (int c = 0; c < usable.cols; ++c) {
      if (u[c] != 1) continue;
      // Squared distance in 64 bits: on an image 80000 columns wide a column difference of 40000
      // squares to 1.6e9, and two such terms pass the 32-bit range.
      const int64_t distance = int64_t(c - cx) * (c - cx) + int64_t(r - cy) * (r - cy);
      // Row order makes the first of equals win: only a strictly better
      // pixel replaces the best.
      if (best.x < 0 || d[c] > best_density ||
          (d[c] == best_density && distance < best_distance)) {
        best = cv::Point(c, r);
        best_density = d[c];
        best_distance = distance;
      }
    }
  }
  return best;
}
