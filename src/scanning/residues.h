#pragma once
// The residue check that every path unwrapper runs before it starts: pixels on
// a 2 x 2 loop whose wrapped differences do not sum to zero, and horizontal
// neighbours whose wrapped difference exceeds ResidueThreshold, are taken out
// of the valid mask (the jump also zeroes both phases).
#include <cstdint>
#include <opencv2/core/mat.hpp>

// The loop threshold every caller passes.
inline constexpr float kResidueLoopThreshold = 1e-7f;

// The check anchored at one pixel (row, column) of a CV_8UC1 mask and a
// CV_32FC1 phase map of one size; only pixels off the image border anchor it.
void MarkPhaseDiscontinuities(int row, int column, cv::Mat& mask, cv::Mat& phase,
                              float loop_threshold);

// The same on plain continuous arrays, with the jump threshold given.
void MarkPhaseDiscontinuitiesAt(int row, int column, uint8_t* mask, float* phase, int width,
                                int height, float loop_threshold, float jump_threshold);

// The check at every pixel in row-major order. A check changes only its own
// pixel and pixels after it in that order, so once the pass is over each
// pixel holds what it held right after its own check.
void MarkAllPhaseDiscontinuities(uint8_t* mask, float* phase, int width, int height,
                                 float loop_threshold, float jump_threshold);

// The checks of one inner row r (1 .. height - 2), columns 1 .. width - 2 in
// order, exactly as one check after the other would run them. jumped (width
// bytes, may be null) receives 1 at each column whose check zeroed its pixel
// and its right neighbour, 0 elsewhere. flags is scratch of width bytes.
void MarkRowPhaseDiscontinuities(uint8_t* mask, float* phase, int width, int r,
                                 float loop_threshold, float jump_threshold, uint8_t* flags,
                                 uint8_t* jumped);
