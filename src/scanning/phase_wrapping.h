#pragma once
// N-step phase wrapping: N grey 8-bit images of the object under the N
// phase-shifted patterns (plus an optional BGR colour image) give the wrapped
// phase in cycles, the valid mask, the low-modulation mask, the colour texture
// and an optional copy of the phase, all at the input size.
//
// Every input image is read through its own row stride. Optional outputs (the
// texture map and the phase copy) may be null or empty and are then not
// written; a null or empty colour image skips the texture. The inputs must be
// 8-bit images of one size (grey: one channel, colour: three) and the outputs
// must exist at that size (phase and copy CV_32FC1, masks CV_8UC1, texture
// CV_32FC3); anything else raises the image library's exception before a
// pixel is written.
//
// Valid mask: 1 when the fringe amplitude exceeds range_threshold (the
// modulation of 4 steps; of 5 and 7 steps the modulation over 6 and 32, which
// measures the same amplitude; of 3 steps max - min). Low-modulation
// mask: 1 when the fringe contrast (amplitude over mean intensity, the same
// measure for every step count, 1 for a full-contrast set) is below
// ratio_threshold (at or below it for 3 steps); 0 for a black pixel.
#include <opencv2/core/mat.hpp>

void WrappedPhase3Step(const cv::Mat& i1, const cv::Mat* colour, const cv::Mat& i2,
                       const cv::Mat& i3, cv::Mat& phase, cv::Mat* texture, cv::Mat& valid,
                       cv::Mat& low_modulation, cv::Mat* phase_copy, float ratio_threshold,
                       float range_threshold);
void WrappedPhase4Step(const cv::Mat& i1, const cv::Mat* colour, const cv::Mat& i2,
                       const cv::Mat& i3, const cv::Mat& i4, cv::Mat& phase, cv::Mat* texture,
                       cv::Mat& valid, cv::Mat& low_modulation, cv::Mat* phase_copy,
                       float ratio_threshold, float range_threshold);
void WrappedPhase5Step(const cv::Mat& i1, const cv::Mat* colour, const cv::Mat& i2,
                       const cv::Mat& i3, const cv::Mat& i4, const cv::Mat& i5, cv::Mat& phase,
                       cv::Mat* texture, cv::Mat& valid, cv::Mat& low_modulation,
                       cv::Mat* phase_copy, float ratio_threshold, float range_threshold);
void WrappedPhase7Step(const cv::Mat& i1, const cv::Mat* colour, const cv::Mat& i2,
                       const cv::Mat& i3, const cv::Mat& i4, const cv::Mat& i5, const cv::Mat& i6,
                       const cv::Mat& i7, cv::Mat& phase, cv::Mat* texture, cv::Mat& valid,
                       cv::Mat& low_modulation, cv::Mat* phase_copy, float ratio_threshold,
                       float range_threshold);

// The object set O1..O4 and the reference-plane set R1..R4 in one pass, into
// the object and reference maps of the PhaseMapSet (with WrappedObjectPhase,
// WrappedReferencePhase and TextureMap when they exist).
void WrappedPhase4StepWithReference(const cv::Mat* colour, const cv::Mat& o1, const cv::Mat& o2,
                                    const cv::Mat& o3, const cv::Mat& o4, const cv::Mat& r1,
                                    const cv::Mat& r2, const cv::Mat& r3, const cv::Mat& r4,
                                    float ratio_threshold, float range_threshold);
