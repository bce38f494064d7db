#pragma once
// Weighted least-squares unwrapping: the surface whose weighted discrete
// gradients best match the wrapped gradients of the phase, found by
// preconditioned conjugate gradients on the weighted Poisson equation, with
// the unweighted Poisson solver of the type-I cosine transform as the
// preconditioner. Every array of the solver lives on a padded grid of
// 2^k + 1 columns and rows (zeros outside the image) so that the transform
// runs through power-of-two FFTs. The unwrapper prints its progress on
// standard output; its helper arrays end the process with exit code 20 when
// memory runs out (least_squares_memory.h), its own arrays throw
// std::bad_alloc.
#include <opencv2/core/mat.hpp>

#include "scanning/cosine_transform.h"

// The smallest 2^k + 1 (k >= 1) that is at least n, or 2 when n <= 2.
int LeastSquaresPaddedSize(int n);

// r = sum over the four neighbours of min(w, wn)^2 * wrap(s - sn), on a
// columns x rows grid; a neighbour missing at the grid's edge is replaced by
// the one on the other side.
void WeightedPhaseLaplacian(const float* surface, const float* weights, int columns, int rows,
                            float* r);
// out = Q(p): sum over the four neighbours of min(w, wn)^2 * (p - pn), with
// the same edges.
void WeightedOperator(const float* p, const float* weights, int columns, int rows, float* out);

// z = the zero-mean solution of the unweighted Poisson equation with
// reflecting borders for the right-hand side r (forward transform, division
// by 4 - 2 cx[i] - 2 cy[j], coefficient (0, 0) dropped, inverse transform).
// cx, cy: cos(pi i / (columns - 1)), cos(pi j / (rows - 1)).
void SolvePoissonDct(const float* r, float* z, int columns, int rows, const double* cx,
                     const double* cy, CosineTransformBuffers& buffers);

// At most max_iterations conjugate-gradient steps on Q(x) = r, x starting at
// 0; stops early when the relative residual falls below epsilon, or when a
// step would divide by 0 (a consistent map, all weights 0). r is consumed.
// Returns the number of steps taken.
int PcgUnwrap(float* r, float* x, const float* weights, int columns, int rows, int max_iterations,
              float epsilon);

// Unwraps one set of PhaseMapSet maps in place (phase CV_32FC1, masks
// CV_8UC1, all of one size); does nothing when one of the three is missing.
// Pixels with low modulation, without a valid phase or with a phase that is
// not a number get weight 0. Afterwards a pixel of weight 0 has phase 0 and
// both bits 0; every other pixel has the solution's phase and, with
// write_states, UnwrappedMark in PhaseMapSet.UnwrapStateMap (0 elsewhere).
// work receives the final weights (made CV_32FC1 of the phase size).
// quality_mode: 0 = every weight 1, 1 = maximum-phase-gradient quality over
// window; threshold_weights: the histogram cut into 0/1 weights, followed by
// the widening of the zero weights by dilation_radius.
void UnwrapPhaseLeastSquares(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation, cv::Mat& work,
                             bool write_states, int quality_mode, int window, int max_iterations,
                             float epsilon, bool threshold_weights, int dilation_radius);

// Moves every valid pixel (valid 1) of an unwrapped phase to the value of its
// wrapped phase nearest to it: the wrapped phase plus whole cycles. A capped
// or weighted solve leaves a smooth bias of a few hundredths of a cycle (more
// on a raised object than on the plane), which this takes out wherever the
// bias is under half a cycle; the whole cycles are the solver's. Does nothing
// unless the three maps are of one size (phase and wrapped CV_32FC1, valid
// CV_8UC1).
void MakeCongruentToWrapped(cv::Mat& phase, const cv::Mat& wrapped, const cv::Mat& valid);
