#pragma once
// Multi-level unwrapping: the pixels are unwrapped in four passes of rising
// phase roughness, each pass sweeping the four quadrants outward from a seed
// (the image centre when it is usable) and counting whole cycles from the
// pixel it came from. A scan-line method made for real time.
#include <opencv2/core/mat.hpp>

struct QualityLevels {
  float level[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Runs the residue check at every inner pixel and fills q (CV_32FC1 of the
// phase size, made by the caller) with the roughness of each valid inner
// pixel: the largest of its folded neighbour differences, in a fixed order of
// tests; 0 for invalid and border pixels. Low means smooth. Pixels whose
// phase is not finite leave the valid mask first, and a difference with such a
// neighbour never decides a roughness.
void PhaseQualityMap(cv::Mat& phase, cv::Mat& valid, cv::Mat& q);
// levels = m, m + s, m + 2 s, m + 4 s over the finite non-zero elements of q
// (not a number when q has none).
void ComputeQualityLevels(const cv::Mat& q, QualityLevels& levels);
// Unwraps in place with the map and levels of the two calls above; q is
// overwritten by the sweep's state (4001 for pixels it reached). Reached valid
// pixels become unwrapped (valid and low-modulation bits cleared, and with
// write_states UnwrappedMark in PhaseMapSet.UnwrapStateMap, 0 elsewhere);
// every other pixel gets phase 0. The sweeps start at the image centre when
// it is valid, not low-modulation, with a finite phase and a finite q other
// than 0, else at the seed UnwrapSeed picks (usable_pixels.h); with no valid
// pixel of finite phase and q other than 0, nothing is unwrapped.
void UnwrapMultiLevel(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation, bool write_states,
                      cv::Mat& q, const QualityLevels& levels);
// One quadrant sweep from (start_row, start_column) to the image edges
// (row_end, column_end inclusive) in the given steps (+1 or -1), threshold t.
void UnwrapMultiLevelQuadrant(int row_end, int column_end, const cv::Mat& phase,
                              const cv::Mat& valid, cv::Mat& q, cv::Mat& cycles, float threshold,
                              int start_column, int start_row, int column_step, int row_step);
