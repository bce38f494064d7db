#pragma once
// Linear unwrapping: scan-line sweeps outward from a seed (the image centre
// when it is usable, else the seed UnwrapSeed picks, usable_pixels.h), the four
// quadrant sweeps of the multi-level method, repeated until a pass unwraps no
// more pixels. Each valid pixel is unwrapped once, against a neighbour the
// sweeps have already unwrapped: first the one before it along its row, then
// the one before it along its column, then those after it. Pixels it has not
// unwrapped pass nothing on: an unlit or rejected pixel holds no usable phase.
// So the sweeps reach every valid pixel connected to the seed, and a lone
// speck of noise cannot decide the whole map.
#include <opencv2/core/mat.hpp>

// In place on one set of maps (phase CV_32FC1, masks CV_8UC1). Unwrapped
// pixels, the seed included (which keeps its value), lose their valid and
// low-modulation bits and, with write_states, get UnwrappedMark in
// PhaseMapSet.UnwrapStateMap (which is cleared first). Pixels whose phase is
// not finite lose their valid bit and get phase 0. With no valid pixel nothing
// is unwrapped.
void UnwrapLinear(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation, bool write_states);
