#pragma once
// Quality-guided unwrapping: a path grows from a seed through the valid
// pixels, always continuing at the smoothest pixel reached so far (the
// quality is the inverse of the local variance of the phase differences).
#include <cstdint>
#include <opencv2/core/mat.hpp>

// Pixel rectangle; right and bottom exclusive. Empty when left >= right or
// top >= bottom.
struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// a = a intersected with b; (0, 0, 0, 0) when either is empty.
void IntersectRect(PixelRect& a, const PixelRect& b);
// Every element of the rectangle (clipped to the map) set to value.
void FillRect(int width, const PixelRect& rect, float* map, int height, float value);
// The one-pixel ring of the rectangle set to value; the whole rectangle when
// it is narrower or lower than 3.
void FillRectBorder(const PixelRect& rect, float* map, int width, int height, float value);
// 3 x 3 windowed sample variance of source over the rectangle into
// destination; windows are clipped to the rectangle at its edges. Negative
// results (rounding) become 0 only for full windows.
void WindowedVariance(const float* source, int width, int height, const PixelRect& rect,
                      float* destination);
// Quality 1 / (Vx + Vy + 1) of every pixel of the rectangle, from the
// variances of the wrapped horizontal and vertical phase differences.
void VarianceQualityMap(const PixelRect& rect, const float* phase, int width, int height,
                        float* quality);
// The path-following core on plain arrays (width x height, continuous),
// seeded at the centre of the rectangle whatever its bits.
// unwrapped receives the unwrapped phase of every reached pixel (other
// elements are not written); each reached pixel but the seed loses its valid
// and low-modulation bits and, with write_states, gets UnwrappedMark in states.
// reached (may be null) is set to 1 for the seed and every reached pixel.
void QualityGuidedUnwrap(const float* phase, int width, const PixelRect& rect, const float* quality,
                         uint8_t* valid, uint8_t* low_modulation, float* states, bool write_states,
                         float* unwrapped, int height, uint8_t* reached = nullptr);

// Unwraps one set of PhaseMapSet maps in place (phase CV_32FC1, masks
// CV_8UC1, all of one size). write_states: object mode, which rewrites
// PhaseMapSet.UnwrapStateMap (UnwrappedMark for the unwrapped pixels, 0
// elsewhere); reference mode leaves it alone. Pixels never reached, and pixels
// taken out by the residue checks, end with phase 0. The path starts at the
// image centre when, after the checks, it is valid and not low-modulation,
// else at the seed UnwrapSeed picks (usable_pixels.h); the seed keeps its
// wrapped value and its bits. With no valid pixel every phase becomes 0.
// Pixels whose phase is not finite lose their valid bit.
void UnwrapQualityGuided(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation,
                         bool write_states);
