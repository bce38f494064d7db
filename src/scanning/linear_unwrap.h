#pragma once
// Linear unwrapping: one sweep in row order. It starts at the first valid
// pixel (which keeps its value); from then on every pixel it has unwrapped
// passes its value on to its still-valid neighbours (up, down, left, right),
// each of which is unwrapped against it once. Pixels it has not unwrapped pass
// nothing on: an unlit or rejected pixel holds no usable phase. Valid pixels
// the single sweep cannot reach keep their valid bit and no mark.
#include <opencv2/core/mat.hpp>

// In place on one set of maps (phase CV_32FC1, masks CV_8UC1). Unwrapped
// pixels lose their valid and low-modulation bits and, with write_states, get
// UnwrappedMark in PhaseMapSet.UnwrapStateMap (which is cleared first).
void UnwrapLinear(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation, bool write_states);
