// Where the centre-out unwrappers start, and what a phase that is not a number
// does to the masks.
#include "scanning/usable_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace {

cv::Mat Mask(int rows, int cols, const std::vector<cv::Rect>& usable) {
  cv::Mat m(rows, cols, CV_8UC1, cv::Scalar(0));
  for (const cv::Rect& r : usable) m(r).setTo(1);
  return m;
}

TEST(UsablePixels, DensestPixelThenNearestTheCentreThenFirstInRowOrder) {
  struct Case {
    const char* name;
    cv::Mat mask;
    cv::Point expected;
  };
  const Case cases[] = {
      // A small usable patch at the centre loses to a full region beside it;
      // of the region's pixels of highest density (column 135, whose box
      // holds every column of it), the one nearest the centre (100, 100).
      {"densest", Mask(200, 200, {{95, 95, 10, 10}, {120, 0, 80, 200}}), cv::Point(135, 100)},
      // Up to 128 rows every density is 0: the pixel nearest the centre
      // (40, 30); (40, 27) and (40, 33) are as near, and the upper one comes
      // first.
      {"nearest", Mask(60, 80, {{0, 0, 80, 28}, {0, 33, 80, 27}}), cv::Point(40, 27)},
      {"first of equals", Mask(60, 80, {{37, 30, 1, 1}, {43, 30, 1, 1}}), cv::Point(37, 30)},
      {"none", Mask(60, 80, {}), cv::Point(-1, -1)},
  };
  for (const Case& c : cases) EXPECT_EQ(DensestUsablePixel(c.mask), c.expected) << c.name;
}

TEST(UsablePixels, SeedIsTheCentreWhenUsableElseTheBestUsableElseTheBestThatCarries) {
  const cv::Mat usable = Mask(60, 80, {{0, 0, 10, 10}});
  const cv::Mat carries = Mask(60, 80, {{0, 0, 80, 60}});
  auto in = [](const cv::Mat& m) {
    return [&m](int64_t i) { return m.data[i] == 1; };
  };
  const cv::Mat none = Mask(60, 80, {});
  EXPECT_EQ(UnwrapSeed(80, 60, in(carries), in(carries)), cv::Point(40, 30));
  EXPECT_EQ(UnwrapSeed(80, 60, in(usable), in(carries)), cv::Point(9, 9))
      << "a usable pixel before any that only carries";
  EXPECT_EQ(UnwrapSeed(80, 60, in(none), in(usable)), cv::Point(9, 9))
      << "every valid pixel low-modulation";
  EXPECT_EQ(UnwrapSeed(80, 60, in(none), in(none)), cv::Point(-1, -1));
  EXPECT_EQ(UnwrapSeed(0, 60, in(none), in(none)), cv::Point(-1, -1));
}

TEST(UsablePixels, PhasesThatAreNotFiniteLeaveTheMask) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float replacement : {0.0f, nan}) {
    std::vector<float> phase = {0.25f, nan, -inf, inf, -0.5f, 3.0e38f};
    std::vector<uint8_t> valid = {1, 1, 1, 0, 1, 1};
    TakeOutNonFinitePhase(phase.data(), valid.data(), phase.size(), replacement);
    EXPECT_EQ(valid, (std::vector<uint8_t>{1, 0, 0, 0, 1, 1}));
    EXPECT_EQ(phase[0], 0.25f);
    EXPECT_EQ(phase[4], -0.5f);
    EXPECT_EQ(phase[5], 3.0e38f);
    for (int i : {1, 2, 3}) {
      if (replacement == 0.0f)
        EXPECT_EQ(phase[i], 0.0f);
      else
        EXPECT_TRUE(std::isnan(phase[i]));
    }
    ZeroNonFinitePhase(phase.data(), phase.size());
    EXPECT_EQ(phase, (std::vector<float>{0.25f, 0, 0, 0, -0.5f, 3.0e38f}));
  }
}

}  // namespace
