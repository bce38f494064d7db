// The least-squares unwrapper's weights: the dilations, the wrapped
// differences and their windowed maxima, the quality map, the histogram and
// its stretch, trough search and threshold, with the texts they print.
#include "scanning/least_squares_weights.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace {

// A small image inside arrays of a wider stride, as on the padded grid.
struct Grid {
  WeightGrid g;
  std::vector<float> values;
  std::vector<uint8_t> flags;
  Grid(int width, int height, int stride = 0)
      : g{width, height, stride ? stride : width + 3},
        values(size_t(g.stride) * height),
        flags(size_t(g.stride) * height) {}
  float& v(int r, int c) { return values[size_t(r) * g.stride + c]; }
  uint8_t& f(int r, int c) { return flags[size_t(r) * g.stride + c]; }
};

std::string Captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

TEST(LeastSquaresWeights, MaskDilationSpreadsTheFlagOnePixelClippedToTheImage) {
  Grid g(6, 5);
  g.f(0, 0) = kExcludedPixel;
  g.f(3, 4) = kExcludedPixel | 0x01;  // other bits are left alone
  g.f(4, 4) = 0x01;
  DilateMask(g.flags.data(), g.g, 1);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 6; ++c) {
      const bool near = (r <= 1 && c <= 1) || (r >= 2 && c >= 3);
      EXPECT_EQ((g.f(r, c) & kExcludedPixel) != 0, near) << r << "," << c;
    }
  EXPECT_EQ(g.f(4, 4), kExcludedPixel | 0x01);
  EXPECT_EQ(g.f(0, 6), 0) << "outside the image";
}

TEST(LeastSquaresWeights, ZeroWeightsWidenByTheRadiusDecidedBeforeThePass) {
  for (int radius : {1, 2}) {
    Grid g(9, 7);
    for (float& x : g.values) x = 0.5f;
    g.v(3, 4) = 0.0f;
    g.v(0, 8) = 0.0f;
    DilateZeroWeights(g.values.data(), g.g, radius);
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 9; ++c) {
        const bool zero = (std::abs(r - 3) <= radius && std::abs(c - 4) <= radius) ||
                          (r <= radius && c >= 8 - radius);
        EXPECT_EQ(g.v(r, c), zero ? 0.0f : 0.5f) << "radius " << radius << " at " << r << "," << c;
      }
  }
}

TEST(LeastSquaresWeights, WrappedDifferencesTurnBackAtTheLastColumnAndRow) {
  Grid g(3, 2);
  const float s[2][3] = {{0.1f, 0.45f, -0.4f}, {0.2f, 0.3f, 0.0f}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) g.v(r, c) = s[r][c];
  std::vector<float> dx(g.values.size()), dy(g.values.size());
  WrappedDifferences(g.values.data(), g.g, true, dx.data());
  WrappedDifferences(g.values.data(), g.g, false, dy.data());
  const int st = g.g.stride;
  EXPECT_FLOAT_EQ(dx[0], 0.35f);
  EXPECT_FLOAT_EQ(dx[1], 0.15f) << "-0.85 wraps to 0.15";
  EXPECT_FLOAT_EQ(dx[2], 0.15f) << "last column: from the one before, same direction";
  EXPECT_FLOAT_EQ(dx[size_t(st) + 2], -0.3f);
  EXPECT_FLOAT_EQ(dy[0], 0.1f);
  EXPECT_FLOAT_EQ(dy[2], 0.4f);
  EXPECT_FLOAT_EQ(dy[size_t(st)], 0.1f) << "last row: from the row above, same direction";
  EXPECT_FLOAT_EQ(dy[size_t(st) + 2], 0.4f);
  // One pixel wide or high: no neighbour, no difference.
  Grid one(1, 2);
  one.v(0, 0) = 0.3f;
  one.v(1, 0) = 0.1f;
  std::vector<float> d(one.values.size(), 9.0f);
  WrappedDifferences(one.values.data(), one.g, true, d.data());
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_EQ(d[size_t(one.g.stride)], 0.0f);
}

TEST(LeastSquaresWeights, WindowedMaximumReadsTheWindowOfItsSize) {
  // A single spike at the centre of a 15 x 15 image: window a reaches it from
  // h = a / 2 pixels away in each direction, and no farther.
  struct Case {
    int window, half;
  };
  for (const Case& k : {Case{6, 3}, Case{4, 2}, Case{3, 1}, Case{5, 2}}) {
    Grid g(15, 15);
    g.v(7, 7) = -0.25f;
    std::vector<float> out(g.values.size(), 0.0f);
    WindowedMaxGradient(g.values.data(), g.flags.data(), g.g, k.window, out.data(), false);
    for (int r = 0; r < 15; ++r)
      for (int c = 0; c < 15; ++c) {
        const bool inside = std::abs(r - 7) <= k.half && std::abs(c - 7) <= k.half;
        EXPECT_EQ(out[size_t(r) * g.g.stride + c], inside ? 0.25f : 0.0f)
            << "window " << k.window << " at " << r << "," << c;
      }
  }
}

TEST(LeastSquaresWeights, WindowedMaximumSkipsFlaggedPixelsAndSmallWindowsAreSigned) {
  Grid g(5, 5);
  g.v(2, 2) = 0.4f;
  g.v(0, 0) = -0.1f;
  g.f(2, 2) = kExcludedPixel;
  std::vector<float> out(g.values.size(), 1.0f);
  Grid copy = g;
  WindowedMaxGradient(g.values.data(), g.flags.data(), g.g, 3, out.data(), true);
  EXPECT_FLOAT_EQ(out[0], 1.1f) << "accumulated: 1 + |-0.1|";
  EXPECT_FLOAT_EQ(out[size_t(g.g.stride) * 2 + 2], 1.0f) << "the flagged spike is not read";
  EXPECT_FLOAT_EQ(out[size_t(g.g.stride) * 4 + 4], 1.0f) << "no unflagged value: 0";
  // Window 1 (and 2): the value itself, signed, flags ignored.
  for (int window : {1, 2}) {
    Grid h = copy;
    std::vector<float> o(h.values.size(), 0.0f);
    WindowedMaxGradient(h.values.data(), h.flags.data(), h.g, window, o.data(), false);
    EXPECT_FLOAT_EQ(o[0], -0.1f);
    EXPECT_FLOAT_EQ(o[size_t(h.g.stride) * 2 + 2], 0.4f);
    EXPECT_FLOAT_EQ(o[1], 0.0f);
  }
}

TEST(LeastSquaresWeights, QualityMapScalesTheGradientAndKeepsEqualQualityUsable) {
  // A ramp steeper on the right: weights fall from 1 (smoothest) to 0.
  Grid g(8, 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) g.v(r, c) = c < 4 ? 0.01f * c : 0.03f + 0.1f * (c - 3);
  g.f(1, 1) = kExcludedPixel;
  std::vector<float> w(g.values.size(), 7.0f);
  const std::string text =
      Captured([&] { ComputeQualityMap(1, g.values.data(), g.flags.data(), g.g, 3, w.data()); });
  EXPECT_EQ(text.find("Extracting dx gradients\nExtracting dx max's\nExtracting dy gradients\n"
                      "Extracting dy max's\nMin&max 'max phase gradient' = 0.010000 0.100000\n"),
            0u)
      << text;
  auto at = [&](int r, int c) { return w[size_t(r) * g.g.stride + c]; };
  EXPECT_EQ(at(1, 1), 0.0f) << "flagged";
  EXPECT_NEAR(at(3, 0), 1.0f, 1e-6);
  EXPECT_NEAR(at(3, 7), 0.0f, 1e-6);
  EXPECT_EQ(at(0, 8), 7.0f) << "outside the image";

  // A perfectly linear phase: every gradient the same, every unflagged
  // weight 1 (equal quality is not zero quality). Steps of 1/32 and 1/16
  // cycle keep every difference exact.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) g.v(r, c) = c / 32.0f + r / 16.0f;
  for (int window : {1, 3}) {
    Captured([&] { ComputeQualityMap(1, g.values.data(), g.flags.data(), g.g, window, w.data()); });
    EXPECT_EQ(at(1, 1), 0.0f);
    EXPECT_EQ(at(2, 5), 1.0f) << "window " << window;
  }
  // Mode 0: 1 everywhere but the flagged pixels, nothing printed.
  EXPECT_EQ(
      Captured([&] { ComputeQualityMap(0, g.values.data(), g.flags.data(), g.g, 6, w.data()); }),
      "");
  EXPECT_EQ(at(1, 1), 0.0f);
  EXPECT_EQ(at(3, 7), 1.0f);
}

TEST(LeastSquaresWeights, HistogramWarnsOnceClampsAndPrintsPercentages) {
  Grid g(10, 2);
  for (int c = 0; c < 10; ++c) {
    g.v(0, c) = 0.05f + 0.1f * c;  // one value in each tenth
    g.v(1, c) = 0.95f;
  }
  g.v(1, 0) = 1.5f;
  g.v(1, 1) = -0.2f;
  g.v(1, 2) = -0.000005f;  // within the tolerance: no warning, still clamped
  g.f(1, 9) = kExcludedPixel;
  g.v(1, 9) = 30.0f;  // flagged: not read
  std::vector<int32_t> bins(kQualityBins);
  int64_t total = 0;
  const std::string text = Captured(
      [&] { total = QualityHistogram(g.values.data(), g.flags.data(), g.g, bins.data()); });
  EXPECT_EQ(total, 19);
  EXPECT_EQ(text,
            "WARNING: Quality values must be between 0 and 1!\n"
            "(Found a magnitude of 1.500000.)\n"
            "Results of this run may be invalid!\n\n"
            "Min & max qual = -0.200000, 1.500000\nHistogram (percentages) = \n"
            "Bins 0.000-0.100:  16\nBins 0.100-0.200:  5\nBins 0.200-0.300:  5\n"
            "Bins 0.300-0.400:  5\nBins 0.400-0.500:  5\nBins 0.500-0.600:  5\n"
            "Bins 0.600-0.700:  5\nBins 0.700-0.800:  5\nBins 0.800-0.900:  5\n"
            "Bins 0.900-1.000:  42\n");
  EXPECT_EQ(g.v(1, 0), 1.0f);
  EXPECT_EQ(g.v(1, 1), 0.0f);
  EXPECT_EQ(g.v(1, 2), 0.0f);
  EXPECT_EQ(g.v(1, 9), 30.0f);
  EXPECT_EQ(bins[kQualityBins - 1], 1) << "1.0 is counted in the last bin";
  EXPECT_EQ(bins[0], 2);
}

// Two separated clusters of weights leave a trough between them: the
// threshold falls there.
TEST(LeastSquaresWeights, ThresholdAtTheTroughOfTheStretchedHistogram) {
  // 30% of the pixels near 0.2, 70% near 0.8, one flagged pixel left as is.
  Grid g(100, 10);
  cv::RNG rng(3);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 100; ++c)
      g.v(r, c) = static_cast<float>((r < 3 ? 0.2 : 0.8) + rng.uniform(-0.05, 0.05));
  g.f(5, 5) = kExcludedPixel;
  g.v(5, 5) = 0.3f;
  const std::string text =
      Captured([&] { EqualizeAndThresholdQuality(g.values.data(), g.flags.data(), g.g); });
  EXPECT_EQ(text.find("Computing histogram, equalizing & applying threshold\nMin & max qual = "),
            0u)
      << text;
  EXPECT_NE(text.find("Stretching histogram...\nMin & max qual = 0.000000, 1.000000\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Looking for trough of histogram to set threshold...\nDownhill at 1\n"
                      "Found trough.  Setting threshold to "),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Could not find"), std::string::npos);
  EXPECT_NE(text.find("(30.03%).\nThreshold = 0.1"), std::string::npos) << text;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 100; ++c)
      if (r != 5 || c != 5) {
        EXPECT_EQ(g.v(r, c), r < 3 ? 0.0f : 1.0f) << r << "," << c;
      }
  EXPECT_EQ(g.v(5, 5), 0.3f) << "flagged weights are not touched";
  EXPECT_NE(text.find("\n30.03 percent of the weights are now zero-weights\n"), std::string::npos)
      << text;
}

// Without a fall followed by a rise the threshold is the 50% point: weights
// that are all the same (as from a perfectly linear phase) all stay 1, and
// weights that the stretch puts all at 0 all become 0.
TEST(LeastSquaresWeights, ThresholdAtTheMedianWithoutATrough) {
  struct Case {
    float most, rest;
    const char* threshold;
    float weight;
    const char* zeros;
  };
  const Case cases[] = {
      {1.0f, 1.0f, "Threshold = 0.999900\n", 1.0f, "\n0 percent of"},
      {0.5f, 0.25f, "Threshold = 0.000100\n", 0.0f, "\n100 percent of"},
  };
  for (const Case& k : cases) {
    Grid g(100, 10);
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 100; ++c) g.v(r, c) = r == 0 && c < 40 ? k.rest : k.most;
    const std::string text =
        Captured([&] { EqualizeAndThresholdQuality(g.values.data(), g.flags.data(), g.g); });
    // All at 0 after the stretch: every coarse histogram falls at its second
    // bin, and none rises again.
    std::string downhill;
    if (k.weight == 0.0f)
      for (int n = 10; n <= 100; n += 10) downhill += "Downhill at 1\n";
    const std::string fallback =
        std::string("Looking for trough of histogram to set threshold...\n") + downhill +
        "Could not find min of histogram.\n" + "Setting thresh at 50%.\n" + k.threshold;
    EXPECT_NE(text.find(fallback), std::string::npos) << text;
    EXPECT_NE(text.find(k.zeros), std::string::npos) << text;
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 100; ++c) ASSERT_EQ(g.v(r, c), k.weight);
  }
}

}  // namespace
