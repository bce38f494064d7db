/*
 * Weighted least-squares phase unwrapping. UnwrapPhaseLeastSquares copies the maps into a padded
 * grid and builds the weights with the functions of least_squares_weights. It then forms the
 * right-hand side with WeightedPhaseLaplacian, solves with PcgUnwrap and writes the solution, the
 * masks and the weights back. PcgUnwrap keeps the solver's arrays and scalars in a Pcg record.
 * Each PcgIteration preconditions the residual with SolvePoissonDct and applies the weighted
 * operator only over the weighted extent found once by WeightedExtent.
 */
#include "scanning/least_squares_unwrap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <opencv2/core.hpp>

#include "model/large_array.h"
#include "model/progress.h"
#include "scanning/least_squares_memory.h"
#include "scanning/least_squares_weights.h"
#include "scanning/phase_math.h"
#include "scanning/state.h"
#include "scanning/usable_pixels.h"

namespace {

// The four-neighbour sum of min(w, wn)^2 * difference(v, vn) over the image
// part (image_columns x image_rows) of a columns x rows grid; the rest of the
// grid has weight 0 and so gets 0. At the grid's edge the missing neighbour
// is the one on the other side.
template <class Difference>
__attribute__((always_inline)) inline void NeighbourSum(const float* v, const float* w, int columns,
                                                        int rows, int image_columns, int image_rows,
                                                        float* out, Difference difference) {
  // The link weight is the smaller of the two weights, squared, so a weight of 0 on either side
  // cuts the link completely.
  auto edge = [&](float wc, float wn, float vc, float vn) {
    const float e = std::min(wc, wn);
    return e * e * difference(vc, vn);
  };
  for (int r = 0; r < rows; ++r) {
    float* o = out + size_t(r) * columns;
    // Rows past the last row with a non-zero weight can only give 0, so they are filled without
    // computing.
    if (r >= image_rows) {
      std::fill(o, o + columns, 0.0f);
      continue;
    }
    // Mirrored neighbours: with rows = 5, row 0 uses row 1 both above and below, and row 4 uses
    // row 3 for both. This needs at least two rows, which the public wrappers assert.
    const int up = r > 0 ? r - 1 : 1, down = r < rows - 1 ? r + 1 : rows - 2;
    const float* vc = v + size_t(r) * columns;
    const float* vu = v + size_t(up) * columns;
    const float* vd = v + size_t(down) * columns;
    const float* wc = w + size_t(r) * columns;
    const float* wu = w + size_t(up) * columns;
    const float* wd = w + size_t(down) * columns;
    auto pixel = [&](int c, int left, int right) {
      return edge(wc[c], wc[left], vc[c], vc[left]) + edge(wc[c], wc[right], vc[c], vc[right]) +
             edge(wc[c], wu[c], vc[c], vu[c]) + edge(wc[c], wd[c], vc[c], vd[c]);
    };
    // Column 0 mirrors in the same way: column 1 serves as both its left and its right neighbour.
    o[0] = pixel(0, 1, 1);
    // The inner loop stops at the image edge or before the last grid column, whichever comes
    // first. The last column is mirrored separately, and only when the image reaches it.
    const int inner_end = std::min(image_columns, columns - 1);
    for (int c = 1; c < inner_end; ++c) o[c] = pixel(c, c - 1, c + 1);
    if (image_columns == columns) o[columns - 1] = pixel(columns - 1, columns - 2, columns - 2);
    // Columns past the image are zeroed; the max with 1 keeps the o[0] computed above.
    std::fill(o + std::max(image_columns, 1), o + columns, 0.0f);
  }
}

// The image part of the grid: where the weights can be non-zero.
struct ImageExtent {
  int columns, rows;
};

// e.columns is the largest last-non-zero column + 1 over all rows. Each row's scan stops at the
// current e.columns, since smaller columns cannot raise it. Example: with 9 columns, row 0's last
// non-zero at 4 gives 5, and row 1 is then scanned only from 8 down to 5.
ImageExtent WeightedExtent(const float* weights, int columns, int rows) {
  // A pixel of weight 0 has sums of 0: the rows and columns up to the last
  // non-zero weight are all that need computing.
  ImageExtent e{0, 0};
  for (int r = 0; r < rows; ++r) {
    const float* w = weights + size_t(r) * columns;
    for (int c = columns - 1; c >= e.columns; --c)
      if (w[c] != 0.0f) {
        e.columns = c + 1;
        break;
      }
    if (std::any_of(w, w + columns, [](float x) { return x != 0.0f; })) e.rows = r + 1;
  }
  return e;
}

__attribute__((target_clones("avx2", "default"))) void LaplacianOnExtent(const float* surface,
                                                                         const float* weights,
                                                                         int columns, int rows,
                                                                         ImageExtent e, float* r) {
  // The wrapped difference makes the right-hand side the divergence of the wrapped phase
  // gradients.
  NeighbourSum(surface, weights, columns, rows, e.columns, e.rows, r,
               [](float a, float b) { return WrapPhaseDifference(a - b); });
}

__attribute__((target_clones("avx2", "default"))) void OperatorOnExtent(const float* p,
                                                                        const float* weights,
                                                                        int columns, int rows,
                                                                        ImageExtent e, float* out) {
  // The plain difference is the same operator acting on unwrapped values, which is what is solved
  // for.
  NeighbourSum(p, weights, columns, rows, e.columns, e.rows, out,
               [](float a, float b) { return a - b; });
}

// The vector steps of the iteration, sums in double precision.
#define SORVANE_VECTOR_LOOP __attribute__((target_clones("avx2", "default")))

SORVANE_VECTOR_LOOP double Sum(const float* a, size_t n) {
  double s = 0.0;
#pragma omp simd reduction(+ : s)
  for (size_t i = 0; i < n; ++i) s += a[i];
  return s;
}

SORVANE_VECTOR_LOOP double Dot(const float* a, const float* b, size_t n) {
  double s = 0.0;
#pragma omp simd reduction(+ : s)
  for (size_t i = 0; i < n; ++i) s += double(a[i]) * double(b[i]);
  return s;
}

SORVANE_VECTOR_LOOP void Subtract(float* a, size_t n, float v) {
  for (size_t i = 0; i < n; ++i) a[i] -= v;
}

// The operator gives 0 for a constant, so a solution is fixed only up to a constant. Keeping r, p
// and x at zero mean pins that constant down.
void SubtractMean(float* a, size_t n) { Subtract(a, n, static_cast<float>(Sum(a, n) / double(n))); }

// p = z + ratio p; returns the sum of the new p.
SORVANE_VECTOR_LOOP double NextDirection(float* p, const float* z, float ratio, size_t n) {
  double s = 0.0;
#pragma omp simd reduction(+ : s)
  for (size_t i = 0; i < n; ++i) {
    p[i] = z[i] + ratio * p[i];
    s += p[i];
  }
  return s;
}

// r -= alpha z and x += alpha p, with the sums of r^2, (alpha p)^2 and x.
struct StepSums {
  double rr = 0.0, step = 0.0, x = 0.0;
};
SORVANE_VECTOR_LOOP StepSums Step(float* r, const float* z, float* x, const float* p, float alpha,
                                  size_t n) {
  double rr = 0.0, step = 0.0, sx = 0.0;
#pragma omp simd reduction(+ : rr, step, sx)
  for (size_t i = 0; i < n; ++i) {
    r[i] -= alpha * z[i];
    const float d = alpha * p[i];
    x[i] += d;
    rr += double(r[i]) * r[i];
    step += double(d) * d;
    sx += x[i];
  }
  return StepSums{rr, step, sx};
}

// r is the residual. z holds the preconditioned residual and is then reused for Q(p). p is the
// search direction and x the solution. beta_previous is r·z of the previous step. rnorm is the RMS
// of the initial residual, which makes epsilon relative.
struct Pcg {
  float *r, *z, *p, *x;
  const float* weights;
  int columns, rows;
  size_t n;
  ImageExtent extent;
  const double *cx, *cy;
  CosineTransformBuffers* buffers;
  double beta_previous = 0.0;
  double rnorm = 0.0;
};

// One conjugate-gradient step; false when it would divide by 0 (x is kept).
bool PcgIteration(int k, Pcg& s, double& epsilon_k) {
  const size_t n = s.n;
  SubtractMean(s.r, n);
  SolvePoissonDct(s.r, s.z, s.columns, s.rows, s.cx, s.cy, *s.buffers);
  const double beta = Dot(s.r, s.z, n);
  std::printf("beta = %lf\n", beta);
  // beta = 0 means the preconditioned residual vanished, so stopping keeps the x reached so far.
  if (beta == 0.0) return false;
  double sum_p;
  // From the second step on, p = z + (beta / beta_previous) p; the first direction is z itself.
  if (k > 0) {
    sum_p = NextDirection(s.p, s.z, static_cast<float>(beta / s.beta_previous), n);
  } else {
    std::copy(s.z, s.z + n, s.p);
    sum_p = Sum(s.p, n);
  }
  Subtract(s.p, n, static_cast<float>(sum_p / double(n)));
  s.beta_previous = beta;
  // z's preconditioned residual is no longer needed once beta is taken, so z is overwritten with
  // Q(p).
  OperatorOnExtent(s.p, s.weights, s.columns, s.rows, s.extent, s.z);
  const double denominator = Dot(s.p, s.z, n);
  if (denominator == 0.0) return false;
  const double alpha = beta / denominator;
  std::printf("alpha = %lf\n", alpha);
  const StepSums sums = Step(s.r, s.z, s.x, s.p, static_cast<float>(alpha), n);
  Subtract(s.x, n, static_cast<float>(sums.x / double(n)));
  // When rnorm is 0, r is all zero, so z and beta are 0 and the step returns before this division.
  epsilon_k = std::sqrt(sums.rr / double(n)) / s.rnorm;
  const double delta = std::sqrt(sums.step / double(n));
  std::printf("ITER %d: EPSI %lf DELTA %lf\n", k, epsilon_k, delta);
  return true;
}

bool IsUsable(uint8_t valid, float phase) { return valid == 1 && std::isfinite(phase); }

}  // namespace

// p runs 3, 5, 9, 17, 33 and so on, since 2p - 1 keeps it at 2^k + 1. For example, 640 gives 1025
// and 513 stays 513.
int LeastSquaresPaddedSize(int n) {
  if (n <= 2) return 2;
  int p = 3;
  while (p < n) p = 2 * p - 1;
  return p;
}

void WeightedPhaseLaplacian(const float* surface, const float* weights, int columns, int rows,
                            float* r) {
  // Mirroring at the edges needs a second row and a second column.
  CV_Assert(columns >= 2 && rows >= 2);
  LaplacianOnExtent(surface, weights, columns, rows, WeightedExtent(weights, columns, rows), r);
}

void WeightedOperator(const float* p, const float* weights, int columns, int rows, float* out) {
  CV_Assert(columns >= 2 && rows >= 2);
  OperatorOnExtent(p, weights, columns, rows, WeightedExtent(weights, columns, rows), out);
}

void SolvePoissonDct(const float* r, float* z, int columns, int rows, const double* cx,
                     const double* cy, CosineTransformBuffers& buffers) {
  // The transforms work in place on z, so r is left unchanged.
  std::copy(r, r + size_t(columns) * rows, z);
  // The columns' transform first; then, a few rows at a time while they are
  // in cache, the rows' forward transform, the division and the rows'
  // inverse transform; the columns' inverse transform last. The two axes'
  // transforms commute, so this is the forward 2-D transform, the division
  // and the inverse 2-D transform.
  std::printf("Forward transform...\n");
  CosineTransformColumns(z, columns, rows, CosineDirection::Forward, buffers);
  std::printf("Scaling...\n");
  constexpr int kRowsAtATime = 8;
  for (int j0 = 0; j0 < rows; j0 += kRowsAtATime) {
    const int count = std::min(kRowsAtATime, rows - j0);
    CosineTransformRows(z, columns, rows, j0, count, CosineDirection::Forward, buffers);
    for (int j = j0; j < j0 + count; ++j) {
      float* row = z + size_t(j) * columns;
      for (int i = 0; i < columns; ++i)
        row[i] = static_cast<float>(row[i] / (4.0 - 2.0 * cx[i] - 2.0 * cy[j]));
      // Zeroing coefficient (0, 0) makes z zero-mean.
      if (j == 0) row[0] = 0.0f;
    }
    CosineTransformRows(z, columns, rows, j0, count, CosineDirection::Inverse, buffers);
  }
  std::printf("Inverse transform...\n");
  CosineTransformColumns(z, columns, rows, CosineDirection::Inverse, buffers);
}

int PcgUnwrap(float* r, float* x, const float* weights, int columns, int rows, int max_iterations,
              float epsilon) {
  const size_t n = size_t(columns) * size_t(rows);
  LargeVector<float> z(n), p(n);
  Pcg s;
  s.r = r;
  s.z = z.data();
  s.p = p.data();
  s.x = x;
  s.weights = weights;
  s.columns = columns;
  s.rows = rows;
  s.n = n;
  s.extent = WeightedExtent(weights, columns, rows);
  // This is the RMS of the initial residual, the scale for epsilon_k.
  s.rnorm = std::sqrt(Dot(r, r, n) / double(n));
  ExitArray<double> cosines =
      AllocateOrExit<double>(size_t(columns) + size_t(rows), "cosine terms");
  double* cx = cosines.get();
  double* cy = cx + columns;
  // The type-I transform samples both ends, hence columns - 1. With the padded sizes, which are at
  // least 2, this is never 0.
  for (int i = 0; i < columns; ++i) cx[i] = std::cos(M_PI * i / (columns - 1));
  for (int j = 0; j < rows; ++j) cy[j] = std::cos(M_PI * j / (rows - 1));
  s.cx = cx;
  s.cy = cy;
  CosineTransformBuffers buffers(columns, rows);
  s.buffers = &buffers;

  ProgressBegin();
  int k = 0;
  while (k < max_iterations) {
    double epsilon_k = 0.0;
    if (!PcgIteration(k, s, epsilon_k)) break;
    ++k;
    // ProgressUpdate moves the bar in coarse steps of an element count:
    // counted as 2000 elements an iteration, the bar moves a quarter of the
    // cap at a time (every iteration while the cap is at most 5).
    ProgressUpdate(int(std::min<int64_t>(int64_t(k) * 2000, INT32_MAX)),
                   float(max_iterations) * 2000.0f);
    // The check runs after k and the bar have advanced, so the converging step is counted.
    if (double(epsilon) > epsilon_k) {
      std::printf("Breaking out of main loop (due to convergence)\n");
      break;
    }
  }
  ProgressEnd();
  return k;
}

void UnwrapPhaseLeastSquares(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation, cv::Mat& work,
                             bool write_states, int quality_mode, int window, int max_iterations,
                             float epsilon, bool threshold_weights, int dilation_radius) {
  // When a map is missing, work is left untouched as well.
  if (phase.empty() || valid.empty() || low_modulation.empty()) return;
  // states is null when no state map is written. It is indexed below with the phase width as its
  // row stride.
  float* const states = CheckUnwrapMaps(phase, valid, low_modulation, write_states);
  const int width = phase.cols, height = phase.rows;
  // For example, a 640 x 480 phase is solved on a 1025 x 513 grid.
  const int columns = LeastSquaresPaddedSize(width), rows = LeastSquaresPaddedSize(height);
  if (columns != width || rows != height)
    std::printf("Dim's increased from %dx%d to %dx%d for FFT/DCT's\n", width, height, columns,
                rows);
  const size_t n = size_t(columns) * size_t(rows);
  LargeVector<float> surface(n), weights(n), r(n), x(n);
  LargeVector<uint8_t> flags(n);
  // The image size, with the padded column count as the row stride.
  const WeightGrid image{width, height, columns};

  // Left out: low modulation, and (as every pixel that holds no phase) an
  // invalid pixel or a phase that is not a number, which enters as 0.
  for (int y = 0; y < height; ++y) {
    const float* ph = phase.ptr<float>(y);
    const uint8_t* va = valid.ptr<uint8_t>(y);
    const uint8_t* lo = low_modulation.ptr<uint8_t>(y);
    float* s = surface.data() + size_t(y) * columns;
    uint8_t* f = flags.data() + size_t(y) * columns;
    for (int c = 0; c < width; ++c) {
      const bool usable = IsUsable(va[c], ph[c]);
      s[c] = usable ? ph[c] : 0.0f;
      f[c] = (lo[c] != 0 || !usable) ? kExcludedPixel : 0;
    }
  }
  // Radius 1 widens every excluded pixel to its 3 x 3 square.
  DilateMask(flags.data(), image, 1);
  ComputeQualityMap(quality_mode, surface.data(), flags.data(), image, window, weights.data());
  if (threshold_weights) {
    EqualizeAndThresholdQuality(weights.data(), flags.data(), image);
    if (dilation_radius > 0) DilateZeroWeights(weights.data(), image, dilation_radius);
  }
  // Whatever the quality mode and thresholding did, an excluded pixel ends with weight 0.
  for (size_t i = 0; i < n; ++i)
    if (flags[i] & kExcludedPixel) weights[i] = 0.0f;

  std::printf("Unwrapping...\n");
  WeightedPhaseLaplacian(surface.data(), weights.data(), columns, rows, r.data());
  // PcgUnwrap consumes r; its step count is not used here.
  PcgUnwrap(r.data(), x.data(), weights.data(), columns, rows, max_iterations, epsilon);
  std::printf("\nFinished\n");

  work.create(height, width, CV_32FC1);
  for (int y = 0; y < height; ++y) {
    float* ph = phase.ptr<float>(y);
    uint8_t* va = valid.ptr<uint8_t>(y);
    uint8_t* lo = low_modulation.ptr<uint8_t>(y);
    float* st = states ? states + size_t(y) * width : nullptr;
    float* wk = work.ptr<float>(y);
    const float* w = weights.data() + size_t(y) * columns;
    const float* xs = x.data() + size_t(y) * columns;
    for (int c = 0; c < width; ++c) {
      wk[c] = w[c];
      // Clearing both masks where the weight is 0 means that, afterwards, valid is 1 only where
      // the solve had weight.
      if (w[c] == 0.0f) {
        lo[c] = 0;
        va[c] = 0;
      }
      const bool unwrapped = va[c] == 1;
      ph[c] = unwrapped ? xs[c] : 0.0f;
      if (st) st[c] = unwrapped ? UnwrappedMark : 0.0f;
    }
  }
  std::fflush(stdout);
}

void MakeCongruentToWrapped(cv::Mat& phase, const cv::Mat& wrapped, const cv::Mat& valid) {
  if (phase.empty() || phase.size() != wrapped.size() || phase.size() != valid.size() ||
      phase.type() != CV_32FC1 || wrapped.type() != CV_32FC1 || valid.type() != CV_8UC1)
    return;
  for (int y = 0; y < phase.rows; ++y) {
    float* ph = phase.ptr<float>(y);
    const float* wr = wrapped.ptr<float>(y);
    const uint8_t* va = valid.ptr<uint8_t>(y);
    // A pixel that is not valid, or that has a non-finite phase or wrapped value, keeps its phase.
    for (int c = 0; c < phase.cols; ++c)
      if (va[c] == 1 && std::isfinite(ph[c]) && std::isfinite(wr[c]))
        ph[c] = UnwrapRelative(ph[c], wr[c]);
  }
}
