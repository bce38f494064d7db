#pragma once
// The weights of the least-squares unwrapper: which pixels it leaves out, the
// quality map of the phase (the largest wrapped phase gradient around each
// pixel), the histogram stretch and threshold that cut the quality into 0/1
// weights, and the widening of the zero weights. Every routine works on the
// image part of arrays laid out with a row stride (the solver's padded
// grid) and prints its progress on standard output as the unwrapper does.
#include <cstdint>

// Flag bit of a pixel that the unwrapper leaves out (its weight is forced
// to 0).
inline constexpr uint8_t kExcludedPixel = 0x20;

inline constexpr int kQualityBins = 10000;

// width x height pixels; element (r, c) at r * stride + c.
struct WeightGrid {
  int width = 0;
  int height = 0;
  int stride = 0;
};

// Every pixel that has a flagged pixel within radius rows and radius columns
// (the window clipped to the image) gets the flag.
void DilateMask(uint8_t* flags, const WeightGrid& g, int radius);

// Wrapped differences to the next pixel along x (along_x) or y. The last
// column (row) has no next pixel and takes the difference from the one
// before it, in the same direction, so that a plane has one signed gradient
// everywhere (the signed differences are the quality of windows below 3). An
// image one pixel wide (high) has none: 0.
void WrappedDifferences(const float* surface, const WeightGrid& g, bool along_x, float* out);

// For window >= 3: the largest |value| over the unflagged pixels of the
// (2 h + 1)-square around each pixel, h = window / 2, clipped to the image (0
// when it holds none). For window < 3: the value itself, signed, with no
// window and no flag test. The result is added to out when accumulate is
// set, else stored. values is overwritten.
void WindowedMaxGradient(float* values, const uint8_t* flags, const WeightGrid& g, int window,
                         float* out, bool accumulate);

// out = the windowed maximum of the x differences plus that of the y
// differences.
void MaxGradientQuality(const float* surface, const uint8_t* flags, const WeightGrid& g, int window,
                        float* out);

// Mode 1: weight = (gmax - g) / (gmax - gmin) of the maximum-gradient quality
// g (gmin, gmax over every pixel), 1 when every g is the same; any other
// mode: weight 1. Flagged pixels get 0.
void ComputeQualityMap(int mode, const float* surface, const uint8_t* flags, const WeightGrid& g,
                       int window, float* weights);

// The histogram of the unflagged values into kQualityBins bins over 0..1;
// values outside are warned about and clamped in place. Prints the smallest
// and largest value and the ten coarse percentages. Returns the number of
// pixels counted.
int64_t QualityHistogram(float* values, const uint8_t* flags, const WeightGrid& g, int32_t* bins);

// Stretches the unflagged weights between their 5% and 95% points, finds the
// trough of their histogram (else the median) and cuts them there into 0/1.
void EqualizeAndThresholdQuality(float* weights, const uint8_t* flags, const WeightGrid& g);

// Every weight with a zero weight within radius rows and radius columns
// (decided on the weights before the pass) becomes 0.
void DilateZeroWeights(float* weights, const WeightGrid& g, int radius);
