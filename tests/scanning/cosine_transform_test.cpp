// The least-squares unwrapper's cosine transform: the type-I sums themselves
// (against the direct formula), the scaling that makes inverse after forward
// the identity, the padded grid sizes, and the Poisson solver built on it.
#include "scanning/cosine_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <vector>

#include "scanning/least_squares_unwrap.h"

namespace {

// Fills a row-major grid of columns × rows values drawn uniformly from [-1, 1); the seed makes
// each grid reproducible, and the caller derives it from the size (3 × 5 gives 11·3 + 5 = 38) so
// each size gets its own data.
std::vector<float> RandomGrid(int columns, int rows, unsigned seed) {
  cv::RNG rng(seed);
  std::vector<float> v(size_t(columns) * rows);
  for (float& x : v) x = static_cast<float>(rng.uniform(-1.0, 1.0));
  return v;
}

// X[k] = x[0] + (-1)^k x[n-1] + 2 sum_{j=1..n-2} x[j] cos(pi j k / (n-1)) in
// double, along the rows and then the columns.
std::vector<double> DirectForward(const std::vector<float>& v, int columns, int rows) {
  // One type-I sum over n samples with m = n − 1. For n = 2 the inner loop is empty, so X[0] = x0
  // + x1 and X[1] = x0 − x1. The (k % 2) branch supplies the (−1)^k sign of the last sample.
  auto line = [](const std::vector<double>& x) {
    const int n = int(x.size()), m = n - 1;
    std::vector<double> out(x.size());
    for (int k = 0; k < n; ++k) {
      double s = x[0] + ((k % 2) ? -x[size_t(m)] : x[size_t(m)]);
      for (int j = 1; j < m; ++j) s += 2.0 * x[size_t(j)] * std::cos(M_PI * j * k / m);
      out[size_t(k)] = s;
    }
    return out;
  };
  // Works in place on a row-major copy held in double: every row first, then every column. This is
  // the separable form the 2-D transform is compared against.
  std::vector<double> a(v.begin(), v.end());
  for (int r = 0; r < rows; ++r) {
    std::vector<double> x(a.begin() + r * columns, a.begin() + (r + 1) * columns);
    x = line(x);
    std::copy(x.begin(), x.end(), a.begin() + r * columns);
  }
  for (int c = 0; c < columns; ++c) {
    std::vector<double> x(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) x[size_t(r)] = a[size_t(r) * columns + c];
    x = line(x);
    for (int r = 0; r < rows; ++r) a[size_t(r) * columns + c] = x[size_t(r)];
  }
  return a;
}

// The accepted lengths here are all one more than a power of two (2, 3, 5, 9, …). The padded size
// is the smallest such length not below n: 4 → 5, 6 → 9, 480 → 513, and 1 → 2.
TEST(CosineTransform, LengthsAndPaddedSizes) {
  for (int n : {2, 3, 5, 9, 17, 513, 1025, 2049}) EXPECT_TRUE(IsCosineTransformLength(n)) << n;
  for (int n : {0, 1, 4, 6, 7, 10, 512, 1024}) EXPECT_FALSE(IsCosineTransformLength(n)) << n;
  const int cases[][2] = {{1, 2},     {2, 2},      {3, 3},       {4, 5},      {5, 5},
                          {6, 9},     {17, 17},    {18, 33},     {257, 257},  {480, 513},
                          {513, 513}, {640, 1025}, {1024, 1025}, {1280, 2049}};
  for (const auto& c : cases) EXPECT_EQ(LeastSquaresPaddedSize(c[0]), c[1]) << c[0];
}

TEST(CosineTransform, ForwardIsTheTypeOneSumAndInverseUndoesIt) {
  const int sizes[][2] = {{2, 2}, {3, 5}, {17, 33}, {65, 9}, {2, 17}};
  for (const auto& size : sizes) {
    const int columns = size[0], rows = size[1];
    SCOPED_TRACE(testing::Message() << columns << " x " << rows);
    const std::vector<float> original = RandomGrid(columns, rows, 11u * columns + rows);
    std::vector<float> v = original;
    CosineTransformBuffers buffers(columns, rows);
    CosineTransform2D(v.data(), columns, rows, CosineDirection::Forward, buffers);
    const std::vector<double> direct = DirectForward(original, columns, rows);
    // The forward sums are unscaled and grow with the grid, so the float error is bounded relative
    // to the largest direct value. The round trip back is checked against an absolute 1e-6.
    double worst = 0, scale = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      worst = std::max(worst, std::abs(v[i] - direct[i]));
      scale = std::max(scale, std::abs(direct[i]));
    }
    EXPECT_LT(worst, 2e-6 * scale);
    CosineTransform2D(v.data(), columns, rows, CosineDirection::Inverse, buffers);
    worst = 0;
    for (size_t i = 0; i < v.size(); ++i)
      worst = std::max(worst, double(std::abs(v[i] - original[i])));
    EXPECT_LT(worst, 1e-6);
  }
}

TEST(CosineTransform, PoissonSolverInvertsTheUnweightedOperator) {
  // A right-hand side in the operator's range: its sum with the border
  // elements counted half (corners a quarter) is 0.
  const int columns = 33, rows = 17;
  std::vector<float> r = RandomGrid(columns, rows, 5);
  auto half = [&](int c, int y) {
    return (c == 0 || c == columns - 1 ? 0.5 : 1.0) * (y == 0 || y == rows - 1 ? 0.5 : 1.0);
  };
  double sum = 0, weight = 0;
  for (int y = 0; y < rows; ++y)
    for (int c = 0; c < columns; ++c) {
      sum += half(c, y) * r[size_t(y) * columns + c];
      weight += half(c, y);
    }
  // Subtracting the weighted mean makes the weighted sum zero. The weights are 1 inside, 0.5 on an
  // edge and 0.25 at a corner, summing to 32 × 16 = 512 for this 33 × 17 grid.
  for (float& v : r) v -= static_cast<float>(sum / weight);

  // Cosines of the same grid frequencies as the type-I sums, cos(π i / (n − 1)), handed to the
  // solver for each axis.
  std::vector<double> cx(static_cast<size_t>(columns)), cy(static_cast<size_t>(rows));
  for (int i = 0; i < columns; ++i) cx[size_t(i)] = std::cos(M_PI * i / (columns - 1));
  for (int j = 0; j < rows; ++j) cy[size_t(j)] = std::cos(M_PI * j / (rows - 1));
  std::vector<float> z(r.size()), qz(r.size()), ones(r.size(), 1.0f);
  CosineTransformBuffers buffers(columns, rows);
  // The solver prints its three stages to standard output; the exact text and order are part of
  // what is checked.
  testing::internal::CaptureStdout();
  SolvePoissonDct(r.data(), z.data(), columns, rows, cx.data(), cy.data(), buffers);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Forward transform...\nScaling...\nInverse transform...\n");
  // With every weight 1 the weighted operator is the unweighted one, so applying it to the
  // solution must give back the zero-sum right-hand side.
  WeightedOperator(z.data(), ones.data(), columns, rows, qz.data());
  double worst = 0;
  for (size_t i = 0; i < r.size(); ++i) worst = std::max(worst, double(std::abs(qz[i] - r[i])));
  EXPECT_LT(worst, 1e-5);
}

}  // namespace
