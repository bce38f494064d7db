#include "scanning/cosine_transform.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

// The half-length scheme, for a line x[0..m] (m = n - 1):
//   y[0] = (x[0] + x[m]) / 2,
//   y[j] = (x[j] + x[m-j]) / 2 - sin(pi j / m) (x[j] - x[m-j]),  j = 1 .. m-1,
// and Y = FFT(y) (m points, e^{-2 pi i j k / m}). Then, for
//   C[k] = (x[0] + (-1)^k x[m]) / 2 + sum_{j=1..m-1} x[j] cos(pi j k / m),
// the even outputs are C[2l] = Re Y[l], and the odd ones a running sum:
//   C[1] = (x[0] - x[m]) / 2 + sum_{0<j<m/2} (x[j] - x[m-j]) cos(pi j / m),
//   C[2l+1] = C[2l-1] - Im Y[l].
// The forward transform is 2 C, the inverse C / m.
//
// Lines are transformed a block at a time: the block's FFTs run as one batch
// of contiguous lines, and the pre- and post-processing walk the block's lines
// side by side, so that the odd outputs' running sums (a chain of additions
// per line) proceed in parallel. The FFTs and the running sums are in double
// precision: the running sum adds up the FFT's rounding errors over half a
// line, which in single precision would cost some 20 bits at 2049 points.

namespace {

constexpr int kBlock = 8;
constexpr const char* kMemoryText = "Cannot allocate memory for cosine transf.\n";
constexpr const char* kBufferText = "Cannot allocate buffer for cosine transf.\n";

// What a block of lines of m + 1 points needs: the batch FFT plan and the
// tables of sin(pi j / m) and cos(pi j / m) for j = 0 .. m/2.
struct BlockPlan {
  int m = 0;
  int lines = 0;
  fftw_plan plan = nullptr;
  ExitArray<double> sine, cosine;
  ~BlockPlan() {
    if (plan) fftw_destroy_plan(plan);
  }
};

const BlockPlan& PlanFor(int n, int lines) {
  static std::map<std::pair<int, int>, std::unique_ptr<BlockPlan>> plans;
  const int m = n - 1;
  auto& slot = plans[{m, lines}];
  if (slot) return *slot;
  auto plan = std::make_unique<BlockPlan>();
  plan->m = m;
  plan->lines = lines;
  plan->sine = AllocateOrExitWithText<double>(size_t(m / 2 + 1), kMemoryText);
  plan->cosine = AllocateOrExitWithText<double>(size_t(m / 2 + 1), kMemoryText);
  for (int j = 0; j <= m / 2; ++j) {
    plan->sine[size_t(j)] = std::sin(M_PI * j / m);
    plan->cosine[size_t(j)] = std::cos(M_PI * j / m);
  }
  // Planned on arrays of the buffers' alignment, then run on the buffers. An
  // estimated plan: a measured one costs a noticeable pause on the first
  // call of a size and runs no faster here.
  const int half = m / 2 + 1;
  double* in = fftw_alloc_real(size_t(m) * lines);
  fftw_complex* out = fftw_alloc_complex(size_t(half) * lines);
  if (in && out)
    plan->plan = fftw_plan_many_dft_r2c(1, &m, lines, in, nullptr, 1, m, out, nullptr, 1, half,
                                        FFTW_ESTIMATE);
  fftw_free(in);
  fftw_free(out);
  if (!plan->plan) ExitForLeastSquaresMemory(kMemoryText);
  slot = std::move(plan);
  return *slot;
}

// The FFT input of one line from its points x[j], j = 0 .. m; returns the
// start of the odd outputs' running sum.
__attribute__((always_inline)) inline double PrepareRow(const float* x, const BlockPlan& bp,
                                                        double* in) {
  const int m = bp.m;
  const double* sine = bp.sine.get();
  const double* cosine = bp.cosine.get();
  const double x0 = x[0], xm = x[m];
  in[0] = 0.5 * (x0 + xm);
  // The lower half, then the upper half: each loop reads one end of the line
  // backwards and writes forwards, which vectorises.
  const int h = (m + 1) / 2;
  double sum = 0.0;
#pragma omp simd reduction(+ : sum)
  for (int j = 1; j < h; ++j) {
    const double xj = x[j], xk = x[m - j];
    const double d = xj - xk;
    in[j] = 0.5 * (xj + xk) - sine[j] * d;
    sum += d * cosine[j];
  }
  for (int k = m - h + 1; k < m; ++k) {
    const double xk = x[k], xj = x[m - k];
    in[k] = 0.5 * (xj + xk) + sine[m - k] * (xj - xk);
  }
  if (m >= 2) in[m / 2] = x[m / 2];
  return 0.5 * (x0 - xm) + sum;
}

// Rows: line b is base[b * stride + j].
__attribute__((target_clones("avx2", "default"))) void TransformRowBlock(
    float* base, size_t stride, const BlockPlan& bp, double* in, fftw_complex* out, double* odd,
    double scale) {
  const int m = bp.m, lines = bp.lines, half = m / 2 + 1;
  for (int b = 0; b < lines; ++b)
    odd[b] = PrepareRow(base + size_t(b) * stride, bp, in + size_t(b) * m);
  fftw_execute_dft_r2c(bp.plan, in, out);
  for (int b = 0; b < lines; ++b) {
    float* x = base + size_t(b) * stride;
    const fftw_complex* y = out + size_t(b) * half;
    for (int l = 0; 2 * l <= m; ++l) x[2 * l] = static_cast<float>(scale * y[l][0]);
  }
  // The running sums of the lines side by side: each is a chain of additions.
  for (int b = 0; b < lines; ++b) base[size_t(b) * stride + 1] = static_cast<float>(scale * odd[b]);
  for (int l = 1; 2 * l + 1 < m; ++l)
    for (int b = 0; b < lines; ++b) {
      odd[b] -= out[size_t(b) * half + l][1];
      base[size_t(b) * stride + 2 * l + 1] = static_cast<float>(scale * odd[b]);
    }
}

// Columns: line b is base[j * stride + b].
__attribute__((target_clones("avx2", "default"))) void TransformColumnBlock(
    float* base, size_t stride, const BlockPlan& bp, double* in, fftw_complex* out, double* odd,
    double scale) {
  const int m = bp.m, lines = bp.lines, half = m / 2 + 1;
  // Row by row, so that each row of the block is read once, whole.
  {
    const float* x0 = base;
    const float* xm = base + size_t(m) * stride;
    for (int b = 0; b < lines; ++b) {
      in[size_t(b) * m] = 0.5 * (double(x0[b]) + double(xm[b]));
      odd[b] = 0.5 * (double(x0[b]) - double(xm[b]));
    }
  }
  for (int j = 1, k = m - 1; j < k; ++j, --k) {
    const float* xj = base + size_t(j) * stride;
    const float* xk = base + size_t(k) * stride;
    const double s = bp.sine[size_t(j)], c = bp.cosine[size_t(j)];
    for (int b = 0; b < lines; ++b) {
      const double a = 0.5 * (double(xj[b]) + double(xk[b])), d = double(xj[b]) - double(xk[b]);
      in[size_t(b) * m + j] = a - s * d;
      in[size_t(b) * m + k] = a + s * d;
      odd[b] += d * c;
    }
  }
  if (m >= 2) {
    const float* xh = base + size_t(m / 2) * stride;
    for (int b = 0; b < lines; ++b) in[size_t(b) * m + m / 2] = xh[b];
  }
  fftw_execute_dft_r2c(bp.plan, in, out);
  for (int b = 0; b < lines; ++b) base[stride + b] = static_cast<float>(scale * odd[b]);
  for (int l = 0; 2 * l <= m; ++l) {
    float* even = base + size_t(2 * l) * stride;
    for (int b = 0; b < lines; ++b)
      even[b] = static_cast<float>(scale * out[size_t(b) * half + l][0]);
    if (l == 0 || 2 * l + 1 >= m) continue;
    float* next = even + stride;
    for (int b = 0; b < lines; ++b) {
      odd[b] -= out[size_t(b) * half + l][1];
      next[b] = static_cast<float>(scale * odd[b]);
    }
  }
}

}  // namespace

bool IsCosineTransformLength(int n) { return n >= 2 && ((n - 1) & (n - 2)) == 0; }

CosineTransformBuffers::CosineTransformBuffers(int columns, int rows)
    : columns_(columns), rows_(rows) {
  const size_t longest = size_t(std::max(columns, rows));
  fft_in_ = AllocateOrExitWithText<double>(longest * kBlock, kBufferText);
  fft_out_ = AllocateOrExitWithText<fftw_complex>((longest / 2 + 1) * kBlock, kBufferText);
  odd_ = AllocateOrExitWithText<double>(kBlock, kMemoryText);
}

void CosineTransformRows(float* data, int columns, int rows, int first, int count,
                         CosineDirection direction, CosineTransformBuffers& buffers) {
  CV_Assert(IsCosineTransformLength(columns) && IsCosineTransformLength(rows));
  CV_Assert(buffers.columns_ == columns && buffers.rows_ == rows);
  CV_Assert(first >= 0 && count >= 0 && first + count <= rows);
  const double scale = direction == CosineDirection::Forward ? 2.0 : 1.0 / (columns - 1);
  for (int r0 = first; r0 < first + count; r0 += kBlock) {
    const int lines = std::min(kBlock, first + count - r0);
    TransformRowBlock(data + size_t(r0) * columns, size_t(columns), PlanFor(columns, lines),
                      buffers.fft_in_.get(), buffers.fft_out_.get(), buffers.odd_.get(), scale);
  }
}

void CosineTransformColumns(float* data, int columns, int rows, CosineDirection direction,
                            CosineTransformBuffers& buffers) {
  CV_Assert(IsCosineTransformLength(columns) && IsCosineTransformLength(rows));
  CV_Assert(buffers.columns_ == columns && buffers.rows_ == rows);
  const double scale = direction == CosineDirection::Forward ? 2.0 : 1.0 / (rows - 1);
  for (int c0 = 0; c0 < columns; c0 += kBlock) {
    const int lines = std::min(kBlock, columns - c0);
    TransformColumnBlock(data + c0, size_t(columns), PlanFor(rows, lines), buffers.fft_in_.get(),
                         buffers.fft_out_.get(), buffers.odd_.get(), scale);
  }
}

void CosineTransform2D(float* data, int columns, int rows, CosineDirection direction,
                       CosineTransformBuffers& buffers) {
  CosineTransformRows(data, columns, rows, 0, rows, direction, buffers);
  CosineTransformColumns(data, columns, rows, direction, buffers);
}
