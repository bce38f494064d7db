// N-step wrapping: the exact single-precision phase, the masks (with the
// contrast measure that is the same for every step count), the texture, and
// inputs read through their own row strides.
#include "scanning/phase_wrapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <map>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "scanning/fringe_patterns.h"
#include "scanning/phase_atan.h"
#include "scanning/phase_maps.h"
#include "scanning/state.h"
#include "scanning/vector_paths.h"
#include "synthetic_fringes.h"

namespace {

struct Outputs {
  cv::Mat phase, valid, low, copy, texture;
  // Every map is created at the input size and filled with -9 or 9, values the tests then look for
  // to tell a pixel the routine left alone from one it wrote, as in the texture and
  // mismatched-input tests.
  explicit Outputs(cv::Size size) {
    phase.create(size, CV_32FC1);
    valid.create(size, CV_8UC1);
    low.create(size, CV_8UC1);
    copy.create(size, CV_32FC1);
    texture.create(size, CV_32FC3);
    phase.setTo(-9.0f);
    valid.setTo(9);
    low.setTo(9);
    copy.setTo(-9.0f);
    texture.setTo(cv::Scalar(-9, -9, -9));
  }
};

// Runs the routine of images.size() steps.
void Wrap(const std::vector<cv::Mat>& im, const cv::Mat* colour, Outputs& o, float ratio,
          float range, bool with_copy = true, bool with_texture = true) {
  // A null pointer asks the routine for no display copy or no texture map; the test for bare
  // outputs passes false, false and checks both stay at -9.
  cv::Mat* copy = with_copy ? &o.copy : nullptr;
  cv::Mat* texture = with_texture ? &o.texture : nullptr;
  // Only 3, 4, 5 and 7 steps have routines; any other count records a fatal failure, and FAIL()
  // returns from Wrap only, so the calling test carries on.
  switch (im.size()) {
    case 3:
      WrappedPhase3Step(im[0], colour, im[1], im[2], o.phase, texture, o.valid, o.low, copy, ratio,
                        range);
      break;
    case 4:
      WrappedPhase4Step(im[0], colour, im[1], im[2], im[3], o.phase, texture, o.valid, o.low, copy,
                        ratio, range);
      break;
    case 5:
      WrappedPhase5Step(im[0], colour, im[1], im[2], im[3], im[4], o.phase, texture, o.valid, o.low,
                        copy, ratio, range);
      break;
    case 7:
      WrappedPhase7Step(im[0], colour, im[1], im[2], im[3], im[4], im[5], im[6], o.phase, texture,
                        o.valid, o.low, copy, ratio, range);
      break;
    default:
      FAIL() << "no routine for " << im.size() << " steps";
  }
}

// An N-step set of rows x cols 8-bit images: average + modulation * cos of the
// pattern generator's profile of the given pitch (vertical fringes), rounded.
std::vector<cv::Mat> PatternSet(int steps, int pitch, int rows, int cols, double average,
                                double modulation) {
  std::vector<cv::Mat> images;
  for (int k = 0; k < steps; ++k) {
    cv::Mat f(rows, cols, CV_32FC1), b;
    // Each image gets the k-th shift for this step count, so the set is a full N-step sequence of
    // one pitch over all cols columns.
    GenerateSinusoidalPattern(f, true, pitch, cols, rows, FringePhaseShift(steps, k), average,
                              modulation);
    // convertTo rounds and saturates to 0..255, so average 127.5 with modulation 127.5 spans the
    // whole byte range without wrapping.
    f.convertTo(b, CV_8U);
    images.push_back(b);
  }
  return images;
}

// The documented per-pixel rules for the phase, written out plainly.
float ReferencePhase(const std::vector<uint8_t>& v) {
  std::vector<float> i;
  // Each byte is divided by 255 in double and rounded to float, the same normalised inputs the
  // routines are held to.
  for (uint8_t b : v) i.push_back(static_cast<float>(b / 255.0));
  // y and x are summed in double from the float inputs and only then rounded to float, the
  // single-precision rule the routines must match bit for bit.
  double y = 0, x = 0;
  switch (v.size()) {
    case 3:
      y = double(1.7320508f) * (double(i[0]) - i[2]);
      x = 2.0 * i[1] - double(i[0]) - i[2];
      break;
    case 4:
      y = double(i[3]) - i[1];
      x = double(i[0]) - i[2];
      break;
    case 5:
      y = 2.0 * (double(i[3]) - i[1]);
      x = double(i[0]) + i[4] - 2.0 * i[2];
      break;
    case 7:
      y = 4.0 * (double(i[1]) - 2.0 * i[3] + i[5]);
      x = -double(i[0]) + 7.0 * i[2] - 7.0 * i[4] + i[6];
      break;
  }
  float yf = static_cast<float>(y), xf = static_cast<float>(x);
  // An exact zero denominator is replaced by 1e-5, so a pixel with all values equal gives y = 0
  // over 1e-5 and a phase of exactly 0, which the step-count test checks at (0, 0).
  if (xf == 0.0f) xf = 1e-5f;
  // atan2 runs in double on the float values, is rounded to float, then divided by the constant in
  // double, giving the phase in cycles.
  const float angle = static_cast<float>(std::atan2(double(yf), double(xf)));
  return static_cast<float>(double(angle) / 6.2831854820251465);
}

// The row atan2 must give the same bits at each vector level the machine supports as at the plain
// level.
TEST(PhaseAtan, EveryVectorPathGivesTheLibraryBits) {
  if (SupportedVectorLevel() == VectorLevel::Plain)
    GTEST_SKIP() << "no AVX2 and FMA here: only the library path runs";
  std::vector<float> y, x;
  // Every difference two normalised 8-bit values can make, against a spread of
  // denominators of the same kind, both signs, ties |y| = |x| included.
  std::vector<float> diffs;
  // a runs 0, 3, ..., 255 (86 values) against 6 values of b: 516 differences, paired both ways
  // into 266,256 (y, x) pairs.
  for (int a = 0; a < 256; a += 3)
    for (int b : {0, 1, 77, 128, 254, 255})
      diffs.push_back(static_cast<float>(a / 255.0) - static_cast<float>(b / 255.0));
  for (float a : diffs)
    for (float b : diffs) {
      y.push_back(a);
      // A zero denominator is replaced as in ReferencePhase.
      x.push_back(b == 0.0f ? 1e-5f : b);
    }
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> wide(-4.0f, 4.0f);
  std::uniform_int_distribution<int> exponent(-30, 3);
  // 400,000 random pairs with magnitudes from 2^-30 up to 4 * 2^3, far beyond what 8-bit
  // differences give.
  for (int k = 0; k < 400000; ++k) {
    y.push_back(std::ldexp(wide(rng), exponent(rng)));
    x.push_back(std::ldexp(wide(rng), exponent(rng)));
  }
  // Signed zeros, the 1e-5 replacement value and infinity, paired every way: 81 more pairs.
  const float specials[] = {0.0f,        -0.0f,       1e-5f,
                            -1e-5f,      1.0f,        -1.0f,
                            0.41421357f, 0.41421354f, std::numeric_limits<float>::infinity()};
  for (float a : specials)
    for (float b : specials) {
      y.push_back(a);
      x.push_back(b);
    }
  std::vector<float> lib(y.size());
  // The plain result is the reference every other level is compared with.
  SetVectorLevelLimit(VectorLevel::Plain);
  Atan2RowSingle(y.data(), x.data(), lib.data(), int(y.size()));
  for (VectorLevel level : {VectorLevel::Avx2, VectorLevel::Avx512}) {
    // Levels above what the machine supports are skipped, not run.
    if (level > SupportedVectorLevel()) continue;
    SCOPED_TRACE(int(level));
    SetVectorLevelLimit(level);
    std::vector<float> vec(y.size());
    Atan2RowSingle(y.data(), x.data(), vec.data(), int(y.size()));
    int mismatches = 0;
    for (size_t k = 0; k < y.size(); ++k)
      if (std::memcmp(&vec[k], &lib[k], sizeof(float)) != 0 && ++mismatches < 5)
        ADD_FAILURE() << "atan2(" << y[k] << ", " << x[k] << "): " << vec[k] << " vs " << lib[k];
    EXPECT_EQ(mismatches, 0);
  }
  // The limit is global, so it is set back for the tests that follow.
  SetVectorLevelLimit(VectorLevel::Avx512);
}

TEST(PhaseWrapping, EveryStepCountFollowsTheSinglePrecisionRules) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int combination = 0; combination < 12; ++combination) {
    // combination / 4 gives levels 0, 1 and 2, each with all four step counts; combination 6 runs
    // level 1 at 5 steps.
    const VectorLevel level = static_cast<VectorLevel>(combination / 4);
    const int steps = std::vector<int>{3, 4, 5, 7}[combination % 4];
    SCOPED_TRACE(int(level));
    SetVectorLevelLimit(level);
    std::vector<cv::Mat> im;
    for (int k = 0; k < steps; ++k) {
      cv::Mat m(9, 517, CV_8UC1);  // more than one chunk per row
      for (auto it = m.begin<uint8_t>(); it != m.end<uint8_t>(); ++it) *it = uint8_t(byte(rng));
      im.push_back(m);
    }
    // Some pixels with all values equal, one black.
    for (int k = 0; k < steps; ++k) {
      // (0, 0) has equal values in every image, so no fringe; (0, 1) is black in every image.
      im[k].at<uint8_t>(0, 0) = 100;
      im[k].at<uint8_t>(0, 1) = 0;
    }
    Outputs o(im[0].size());
    Wrap(im, nullptr, o, 0.5f, 0.02f);
    int mismatches = 0;
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 517; ++c) {
        std::vector<uint8_t> v;
        for (auto& m : im) v.push_back(m.at<uint8_t>(r, c));
        const float expected = ReferencePhase(v);
        // Bitwise comparison against the plain per-pixel rules, at each level and step count.
        if (std::memcmp(&expected, &o.phase.at<float>(r, c), 4) != 0 && ++mismatches < 4)
          ADD_FAILURE() << steps << " steps at " << r << "," << c << ": " << o.phase.at<float>(r, c)
                        << " expected " << expected;
      }
    EXPECT_EQ(mismatches, 0) << steps;
    EXPECT_EQ(o.phase.at<float>(0, 0), 0.0f) << "no fringe: y = 0 over the stand-in x";
    EXPECT_EQ(o.valid.at<uint8_t>(0, 0), 0) << "no modulation";
    // Equal values give contrast 0, below the ratio 0.5, so the pixel is marked low.
    EXPECT_EQ(o.low.at<uint8_t>(0, 0), 1) << "contrast 0";
    EXPECT_EQ(o.valid.at<uint8_t>(0, 1), 0) << "black";
    // A black pixel has sum 0, so its contrast is 0 / 0, not a number; the comparison with the
    // ratio fails and the low mask stays 0.
    EXPECT_EQ(o.low.at<uint8_t>(0, 1), 0) << "black: contrast is not a number";
    // With a copy requested it must equal the phase everywhere.
    EXPECT_EQ(cv::countNonZero(o.copy != o.phase), 0) << "the display copy";
  }
  SetVectorLevelLimit(VectorLevel::Avx512);
}

TEST(PhaseWrapping, DefaultPatternsGiveTheirOwnPhase) {
  // Sampled columns and the wrapped phase expected there (cycles).
  struct Column {
    int c;
    double phase;
  };
  // Column c of a pitch-32 pattern has phase c / 32 wrapped into [-0.5, 0.5]: column 17 gives
  // 17/32 - 1 = -15/32, column 100 gives 3.125 - 3 = 4/32.
  const Column columns[] = {{0, 0.0},         {1, 1 / 32.0},   {8, 0.25},        {15, 15 / 32.0},
                            {17, -15 / 32.0}, {24, -0.25},     {31, -1 / 32.0},  {47, 15 / 32.0},
                            {49, -15 / 32.0}, {79, 15 / 32.0}, {81, -15 / 32.0}, {100, 4 / 32.0}};
  for (int steps : {3, 4, 5, 7}) {
    auto im = PatternSet(steps, 32, 2, 128, 127.5, 127.5);
    Outputs o(im[0].size());
    Wrap(im, nullptr, o, 0.5f, 0.02f);
    // The 5-step formula gives the phase half a cycle further on.
    const double offset = steps == 5 ? 0.5 : 0.0;
    for (const Column& col : columns) {
      double expected = col.phase + offset;
      // Wraps into [-0.5, 0.5): 15/32 + 0.5 = 31/32 gives floor(31/32 + 0.5) = 1, so -1/32.
      expected -= std::floor(expected + 0.5);
      double got = o.phase.at<float>(1, col.c);
      double diff = got - expected;
      diff -= std::floor(diff + 0.5);  // +0.5 and -0.5 are the same place
      EXPECT_NEAR(diff, 0.0, 0.004) << steps << " steps, column " << col.c << ": " << got;
    }
    // The jump from +0.5 to -0.5 around column 16.
    if (steps != 5) {
      // Column 15 is near +15/32 and column 17 near -15/32, a drop of about 0.94.
      EXPECT_GT(o.phase.at<float>(1, 15) - o.phase.at<float>(1, 17), 0.9);
    }
    // 2 x 128 = 256 pixels, all with full modulation.
    EXPECT_EQ(cv::countNonZero(o.valid), 256) << steps;
    EXPECT_EQ(cv::countNonZero(o.low), 0) << steps << " steps, full contrast";
  }
}

TEST(PhaseWrapping, OneContrastThresholdServesEveryStepCount) {
  // Fringes of contrast modulation / average, at every phase of a period.
  struct Case {
    double average, modulation;
    int low;  // expected low-modulation pixels of the 2 x 40 set
  };
  // Contrasts 1.0, 0.7, 0.4 and 0.2: the two above the ratio 0.5 mark no pixel low, the two below
  // mark all 2 x 40 = 80 pixels, at every step count.
  const Case cases[] = {{127.5, 127.5, 0}, {120, 84, 0}, {120, 48, 80}, {60, 12, 80}};
  for (int steps : {3, 4, 5, 7})
    for (const Case& c : cases) {
      auto im = PatternSet(steps, 40, 2, 40, c.average, c.modulation);
      Outputs o(im[0].size());
      Wrap(im, nullptr, o, 0.5f, 0.02f);
      EXPECT_EQ(cv::countNonZero(o.low), c.low)
          << steps << " steps, contrast " << c.modulation / c.average;
    }
}

// The contrast of a 4- and a 3-step pixel as the masks define it.
double Contrast4(int a, int b, int c, int d) {
  const float i1 = a / 255.0f, i2 = b / 255.0f, i3 = c / 255.0f, i4 = d / 255.0f;
  const double dx = double(i1) - i3, dy = double(i4) - i2;
  // The sum of squares is rounded to float before the square root, and m is halved.
  const float m =
      static_cast<float>(0.5 * std::sqrt(double(static_cast<float>(dx * dx + dy * dy))));
  const float s = static_cast<float>(double(i1) + i2 + i3 + i4);
  // Modulation over the mean of the four values.
  return static_cast<float>(double(m) / (double(s) / 4.0));
}

double Contrast3(int a, int b, int c) {
  const float i1 = a / 255.0f, i2 = b / 255.0f, i3 = c / 255.0f;
  const float y = static_cast<float>(double(1.7320508f) * (double(i1) - i3));
  const float x = static_cast<float>(2.0 * i2 - double(i1) - i3);
  const float s = static_cast<float>(double(i1) + i2 + i3);
  // x and y are rounded to float, and the length is divided by the plain sum of the three values.
  return static_cast<float>(std::sqrt(double(x) * x + double(y) * y) / s);
}

cv::Mat Pixel(int v) { return cv::Mat(1, 1, CV_8UC1, cv::Scalar(v)); }

// At 3 steps a contrast equal to the ratio is low; at 4 steps only a contrast below the ratio is.
TEST(PhaseWrapping, ThreeStepRejectsAtTheRatioTheOthersOnlyBelowIt) {
  const float q3 = static_cast<float>(Contrast3(200, 100, 60));
  Outputs o3(cv::Size(1, 1));
  Wrap({Pixel(200), Pixel(100), Pixel(60)}, nullptr, o3, q3, 0.02f);
  EXPECT_EQ(o3.low.at<uint8_t>(0, 0), 1) << "q equal to the ratio";
  // A ratio one float step below q3 no longer marks the pixel low.
  Wrap({Pixel(200), Pixel(100), Pixel(60)}, nullptr, o3, std::nextafter(q3, 0.0f), 0.02f);
  EXPECT_EQ(o3.low.at<uint8_t>(0, 0), 0);

  const float q4 = static_cast<float>(Contrast4(200, 100, 60, 90));
  Outputs o4(cv::Size(1, 1));
  Wrap({Pixel(200), Pixel(100), Pixel(60), Pixel(90)}, nullptr, o4, q4, 0.02f);
  EXPECT_EQ(o4.low.at<uint8_t>(0, 0), 0) << "q equal to the ratio";
  // A ratio one float step above q4 marks it low.
  Wrap({Pixel(200), Pixel(100), Pixel(60), Pixel(90)}, nullptr, o4, std::nextafter(q4, 1.0f),
       0.02f);
  EXPECT_EQ(o4.low.at<uint8_t>(0, 0), 1);
}

TEST(PhaseWrapping, ValidMaskComparesTheModulationWithTheRange) {
  // 4 steps: m = 0.5 * sqrt((i1 - i3)^2 + (i4 - i2)^2) = 0.5 * 20 / 255.
  const float m = static_cast<float>(0.5 * std::sqrt(double(static_cast<float>(
                                               std::pow(double(120 / 255.0f) - 100 / 255.0f, 2)))));
  Outputs o(cv::Size(1, 1));
  Wrap({Pixel(120), Pixel(50), Pixel(100), Pixel(50)}, nullptr, o, 0.5f, m);
  // The range equal to m leaves the pixel invalid: valid needs m strictly above the range.
  EXPECT_EQ(o.valid.at<uint8_t>(0, 0), 0) << "not above the range";
  Wrap({Pixel(120), Pixel(50), Pixel(100), Pixel(50)}, nullptr, o, 0.5f, std::nextafter(m, 0.0f));
  EXPECT_EQ(o.valid.at<uint8_t>(0, 0), 1);
}

TEST(PhaseWrapping, OneRangeThresholdTakesOutTheSameShadowAtEveryStepCount) {
  // One scene at every step count: a lit plane framed by shadow (ambient
  // light and camera noise of 4 grey levels, no fringe), wrapped with the
  // default range 0.02. The 5- and 7-step modulations are 6 and 32 times the
  // fringe amplitude; compared with the range as they are, 95% and more of
  // the shadow passed, against about 17% at 4 steps.
  scanning_fixtures::SyntheticScene scene;
  scene.width = 200;
  scene.height = 150;
  scene.margin = 0.2;
  scene.background = 40;
  scene.noise = 4;
  const cv::Mat lit = scanning_fixtures::LitMask(scene);
  const int lit_count = cv::countNonZero(lit);
  const int shadow_count = int(lit.total()) - lit_count;
  std::map<int, double> passed;
  for (int steps : {3, 4, 5, 7}) {
    const auto im = scanning_fixtures::FringeImages(scene, steps);
    Outputs o(im[0].size());
    Wrap(im, nullptr, o, 0.5f, 0.02f);
    // The share of shadow pixels the range left valid at this step count.
    passed[steps] = double(cv::countNonZero(o.valid & (lit == 0))) / shadow_count;
    // Every lit pixel must stay valid whatever the step count.
    EXPECT_EQ(cv::countNonZero(o.valid & lit), lit_count) << steps << " steps: the lit plane";
  }
  // Printed for information; only the comparisons below are checked.
  std::printf("shadow counted valid: 3 steps %.1f%%, 4 steps %.1f%%, 5 steps %.1f%%, 7 steps %.1f%%\n",
              100 * passed[3], 100 * passed[4], 100 * passed[5], 100 * passed[7]);
  // The 4-step result must pass some shadow, otherwise the two comparisons after it would hold
  // trivially.
  EXPECT_GT(passed[4], 0.05) << "the scene's shadow does reach the range";
  EXPECT_LE(passed[5], passed[4]);
  EXPECT_LE(passed[7], passed[4]);
}

TEST(PhaseWrapping, TextureComesFromTheColourImageOnly) {
  auto im = PatternSet(4, 8, 2, 3, 127.5, 100);
  // Channel order blue, green, red; the texture comes out as red, green, blue scaled by 1/255, so
  // red 255 becomes 1.0 in channel 0.
  cv::Mat colour(2, 3, CV_8UC3, cv::Scalar(10, 20, 255));  // blue, green, red
  Outputs o(im[0].size());
  Wrap(im, &colour, o, 0.5f, 0.02f);
  const cv::Vec3f t = o.texture.at<cv::Vec3f>(1, 2);
  EXPECT_EQ(t[0], 1.0f);
  EXPECT_EQ(t[1], 20 / 255.0f);
  EXPECT_EQ(t[2], 10 / 255.0f);
  Outputs kept(im[0].size());
  Wrap(im, nullptr, kept, 0.5f, 0.02f);
  // Without a colour image the texture keeps the -9 fill, even though fringe images were given.
  EXPECT_EQ(kept.texture.at<cv::Vec3f>(1, 2), cv::Vec3f(-9, -9, -9)) << "no colour image";
  Outputs bare(im[0].size());
  // Copy and texture pointers are null, so neither map is touched though a colour image is given.
  Wrap(im, &colour, bare, 0.5f, 0.02f, false, false);  // no copy, no texture map
  EXPECT_EQ(bare.copy.at<float>(0, 0), -9.0f);
  EXPECT_EQ(bare.texture.at<cv::Vec3f>(0, 0), cv::Vec3f(-9, -9, -9));
}

TEST(PhaseWrapping, RowsAreReadThroughTheirStrides) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int steps : {3, 7}) {
    std::vector<cv::Mat> views, packed;
    for (int k = 0; k < steps; ++k) {
      cv::Mat big(12, 40, CV_8UC1);
      for (auto it = big.begin<uint8_t>(); it != big.end<uint8_t>(); ++it) *it = uint8_t(byte(rng));
      // A 13-wide view of a 40-wide buffer, so each row stride is 40 bytes while a row holds 13; k
      // moves the start so each set begins at a different offset.
      views.push_back(big(cv::Rect(3 + k, 1, 13, 10)));  // width 13, padded rows
      // A compact copy of the same pixels, so the only difference between the two runs is the
      // stride.
      packed.push_back(views.back().clone());
    }
    cv::Mat colour_big(12, 40, CV_8UC3);
    // randu's upper bound is exclusive, so values 0..255.
    cv::randu(colour_big, 0, 256);
    cv::Mat colour_view = colour_big(cv::Rect(5, 2, 13, 10));
    cv::Mat colour_packed = colour_view.clone();
    Outputs a(cv::Size(13, 10)), b(cv::Size(13, 10));
    Wrap(views, &colour_view, a, 0.5f, 0.02f);
    Wrap(packed, &colour_packed, b, 0.5f, 0.02f);
    EXPECT_EQ(cv::countNonZero(a.phase != b.phase), 0);
    EXPECT_EQ(cv::countNonZero(a.valid != b.valid), 0);
    EXPECT_EQ(cv::countNonZero(a.low != b.low), 0);
    cv::Mat diff = cv::abs(a.texture - b.texture);
    // reshape(1) folds the three channels into one, since countNonZero takes single-channel input.
    EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
  }
}

// The routine writes into the global PhaseMapSet, so its maps must be allocated first and released
// afterwards.
TEST(PhaseWrapping, WithReferenceWrapsBothSetsIntoThePhaseMaps) {
  auto object = PatternSet(4, 16, 3, 21, 127.5, 100);
  // The plane uses a different pitch and contrast, so a mix-up of object and reference would show.
  auto plane = PatternSet(4, 12, 3, 21, 120, 80);
  cv::Mat colour(3, 21, CV_8UC3, cv::Scalar(1, 2, 3));
  AllocatePhaseMaps(3, 21);
  AllocateReferencePhaseMaps(3, 21);
  AllocatePhaseDisplayCopies(3, 21);
  AllocateWrappedReferenceCopy(3, 21);
  WrappedPhase4StepWithReference(&colour, object[0], object[1], object[2], object[3], plane[0],
                                 plane[1], plane[2], plane[3], 0.5f, 0.02f);
  Outputs o(object[0].size()), r(object[0].size());
  Wrap(object, &colour, o, 0.5f, 0.02f);
  Wrap(plane, nullptr, r, 0.5f, 0.02f);
  // Both the object phase and its wrapped copy must equal a plain 4-step run of the object set.
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ObjectPhase != o.phase), 0);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.WrappedObjectPhase != o.phase), 0);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ReferencePhase != r.phase), 0);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.WrappedReferencePhase != r.phase), 0);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ReferenceValidMask != r.valid), 0);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ObjectLowModulationMask != o.low), 0);
  // Only the last pixel of the texture is compared.
  EXPECT_EQ(PhaseMapSet.TextureMap.at<cv::Vec3f>(2, 20), o.texture.at<cv::Vec3f>(2, 20));
  // Releasing every map leaves the global state empty for later tests.
  ReleasePhaseMaps();
  ReleaseReferencePhaseMaps();
  ReleasePhaseDisplayCopies();
  ReleaseWrappedReferenceCopy();
}

TEST(PhaseWrapping, MismatchedInputsAreRefusedBeforeAnyPixelIsWritten) {
  auto im = PatternSet(4, 8, 4, 6, 127.5, 100);
  Outputs o(im[0].size());
  std::vector<cv::Mat> wrong_size = im;
  // One image a column narrower than the rest.
  wrong_size[2] = cv::Mat(4, 5, CV_8UC1, cv::Scalar(0));
  EXPECT_THROW(Wrap(wrong_size, nullptr, o, 0.5f, 0.02f), cv::Exception);
  std::vector<cv::Mat> wrong_type = im;
  // One image 16-bit instead of 8-bit.
  wrong_type[1] = cv::Mat(4, 6, CV_16UC1, cv::Scalar(0));
  EXPECT_THROW(Wrap(wrong_type, nullptr, o, 0.5f, 0.02f), cv::Exception);
  // Inputs 6 wide but outputs 5 wide.
  Outputs small(cv::Size(5, 4));
  EXPECT_THROW(Wrap(im, nullptr, small, 0.5f, 0.02f), cv::Exception);
  // After the three refused calls the output maps still hold their fill at opposite corners.
  EXPECT_EQ(o.phase.at<float>(0, 0), -9.0f);
  EXPECT_EQ(o.valid.at<uint8_t>(3, 5), 9);
}

}  // namespace
