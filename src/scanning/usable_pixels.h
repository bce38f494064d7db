#pragma once
// Which pixels the path unwrappers may start from or carry a path through.
// A pixel whose wrapped phase is not a finite number (a map loaded or edited
// from outside) holds no phase: it leaves the valid mask before the checks, so
// no path reads it, spreads it or starts on it, and holds not a number while
// the residue checks run (no check of a neighbour can act on that; it could
// on an infinity or a 0). The centre-out unwrappers
// start at the image centre when it is usable and otherwise in the densest
// usable region, so that a shadow over the centre or a lone speck of noise
// does not decide the whole map.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <opencv2/core/mat.hpp>

// Not a number and both infinities have every exponent bit set. A bit test
// keeps the loops that ask free of branches and calls.
inline bool FiniteFloat(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x7f800000u) != 0x7f800000u;
}

// The maps an unwrapper works on, checked (an assertion fails otherwise): the
// phase CV_32FC1, the valid and low-modulation masks CV_8UC1, one size, all
// continuous. When the unwrapper writes its states, PhaseMapSet's unwrap
// state map must be CV_32FC1 of that size and continuous too: its first
// element is returned, null when the states are not written.
float* CheckUnwrapMaps(const cv::Mat& phase, const cv::Mat& valid, const cv::Mat& low_modulation,
                       bool write_states);

// Clears the valid bit of every pixel (of n) whose phase is not finite and
// puts replacement (0, or not a number) in its phase.
void TakeOutNonFinitePhase(float* phase, uint8_t* valid, size_t n, float replacement);
// Sets every phase (of n) that is not finite to 0.
void ZeroNonFinitePhase(float* phase, size_t n);

// Of the pixels set to 1 in a CV_8UC1 mask: the one of highest MaskDensityMap
// value, the one nearest the centre (columns / 2, rows / 2) among equals, then
// the first in row order. As (column, row); (-1, -1) when the mask is empty.
cv::Point DensestUsablePixel(const cv::Mat& usable);

// The seed of a centre-out unwrapper on a width x height map (pixel index
// r * width + c). usable: a pixel fit to start from (valid after the checks,
// not low-modulation); carries: one the path can go through (valid after the
// checks). The centre (width / 2, height / 2) when it is usable; else
// DensestUsablePixel of the usable pixels; when there is none (a capture of
// low fringe contrast has every pixel low-modulation, and the paths unwrap
// such pixels all the same) DensestUsablePixel of the pixels that carry;
// (-1, -1) when no pixel does.
template <class Usable, class Carries>
cv::Point UnwrapSeed(int width, int height, Usable usable, Carries carries) {
  if (width <= 0 || height <= 0) return cv::Point(-1, -1);
  const cv::Point centre(width / 2, height / 2);
  if (usable(int64_t(centre.y) * width + centre.x)) return centre;
  cv::Mat mask(height, width, CV_8UC1);
  auto fill = [&](auto fit) {
    bool any = false;
    for (int r = 0; r < height; ++r) {
      uint8_t* m = mask.ptr<uint8_t>(r);
      const int64_t row = int64_t(r) * width;
      for (int c = 0; c < width; ++c) {
        m[c] = fit(row + c) ? 1 : 0;
        any |= m[c] != 0;
      }
    }
    return any;
  };
  if (fill(usable) || fill(carries)) return DensestUsablePixel(mask);
  return cv::Point(-1, -1);
}

// UnwrapSeed on a valid and a low-modulation mask (continuous, width x height):
// a valid pixel carries, and is usable when it is not low-modulation.
cv::Point UnwrapSeedOnMasks(const uint8_t* valid, const uint8_t* low_modulation, int width,
                            int height);
