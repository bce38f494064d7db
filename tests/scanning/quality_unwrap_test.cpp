// Quality-guided unwrapping: rectangles, the windowed variance and quality
// map, the residue and jump rules, the order of the path, and the marks.
#include "scanning/quality_unwrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <vector>

#include "scanning/residues.h"
#include "scanning/state.h"
#include "unwrap_test_maps.h"

namespace {

using scanning_fixtures::DistanceUpToOneCycleCount;
using scanning_fixtures::LoadObjectMaps;
using scanning_fixtures::Wrapped;

class QualityGuided : public testing::Test {
 protected:
  void SetUp() override { ResidueThreshold = 0.1f; }
  void TearDown() override { ResidueThreshold = 0.1f; }
};

bool operator==(const PixelRect& a, const PixelRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(QualityGuided, RectangleIntersection) {
  struct Case {
    PixelRect a, b, expected;
  };
  const Case cases[] = {
      {{0, 0, 10, 8}, {2, 3, 20, 5}, {2, 3, 10, 5}},
      {{0, 0, 10, 8}, {12, 0, 20, 8}, {12, 0, 10, 8}},  // disjoint: an empty result
      {{5, 5, 5, 9}, {0, 0, 10, 10}, {0, 0, 0, 0}},     // a empty
      {{0, 0, 10, 10}, {3, 3, 3, 3}, {0, 0, 0, 0}},     // b empty
  };
  for (const Case& c : cases) {
    PixelRect a = c.a;
    IntersectRect(a, c.b);
    EXPECT_TRUE(a == c.expected) << a.left << " " << a.top << " " << a.right << " " << a.bottom;
  }
}

TEST_F(QualityGuided, BorderFillIsARingOrTheWholeSmallRectangle) {
  cv::Mat m(5, 6, CV_32FC1, cv::Scalar(0));
  FillRectBorder({1, 0, 5, 4}, m.ptr<float>(), 6, 5, 2.0f);
  EXPECT_EQ(cv::countNonZero(m), 4 + 4 + 2 + 2);
  EXPECT_EQ(m.at<float>(1, 2), 0.0f) << "inside the ring";
  EXPECT_EQ(m.at<float>(3, 4), 2.0f);
  m.setTo(0);
  FillRectBorder({0, 0, 2, 5}, m.ptr<float>(), 6, 5, 3.0f);
  EXPECT_EQ(cv::countNonZero(m), 10) << "narrower than 3: all of it";
}

TEST_F(QualityGuided, WindowedVarianceClipsItsWindowAtTheEdges) {
  float v[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  float out[9];
  WindowedVariance(v, 3, 3, {0, 0, 3, 3}, out);
  EXPECT_FLOAT_EQ(out[4], 7.5f) << "the full 3 x 3 window";
  EXPECT_FLOAT_EQ(out[0], 10.0f / 3) << "corner: 1, 2, 4, 5";
  EXPECT_FLOAT_EQ(out[1], 3.5f) << "top edge: 1..6";
  float one = 4, zero = -1;
  WindowedVariance(&one, 1, 1, {0, 0, 1, 1}, &zero);
  EXPECT_EQ(zero, 0.0f) << "a 1 x 1 window";
  std::vector<float> flat(20, 0.3f), res(20, -1);
  WindowedVariance(flat.data(), 5, 4, {0, 0, 5, 4}, res.data());
  for (float r : res) EXPECT_NEAR(r, 0.0f, 1e-12);
}

TEST_F(QualityGuided, QualityIsOneWhereThePhaseIsLinear) {
  std::vector<float> phase(64), q(64);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) phase[r * 8 + c] = Wrapped(0.09 * c - 0.04 * r);
  VarianceQualityMap({0, 0, 8, 8}, phase.data(), 8, 8, q.data());
  EXPECT_NEAR(q[3 * 8 + 3], 1.0f, 1e-6);
  EXPECT_NEAR(q[2 * 8 + 5], 1.0f, 1e-6);
  EXPECT_LT(q[3 * 8 + 7], 0.01f) << "next to the last column's 100";
  EXPECT_LT(q[7 * 8 + 3], 0.01f) << "next to the last row's 100";
}

TEST_F(QualityGuided, ResidueLoopClearsItsFourPixels) {
  ResidueThreshold = 0.5f;  // no jump can exceed it: the loop rule alone
  cv::Mat phase(4, 4, CV_32FC1, cv::Scalar(0)), mask(4, 4, CV_8UC1, cv::Scalar(1));
  // Around the loop at (1, 1): 0 -> 0.3 -> -0.4 -> -0.1 -> 0 turns one whole cycle.
  phase.at<float>(1, 2) = 0.3f;
  phase.at<float>(2, 2) = -0.4f;
  phase.at<float>(2, 1) = -0.1f;
  const cv::Mat before = phase.clone();
  MarkPhaseDiscontinuities(1, 1, mask, phase, kResidueLoopThreshold);
  EXPECT_EQ(cv::countNonZero(mask), 12);
  for (auto [r, c] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}})
    EXPECT_EQ(mask.at<uint8_t>(r, c), 0);
  EXPECT_EQ(cv::countNonZero(phase != before), 0) << "the loop rule keeps the phases";
}

TEST_F(QualityGuided, JumpAboveTheResidueValueZeroesBothPixels) {
  cv::Mat phase(3, 4, CV_32FC1), mask(3, 4, CV_8UC1, cv::Scalar(1));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) phase.at<float>(r, c) = Wrapped(0.15 * c);
  cv::Mat kept_mask = mask.clone(), kept_phase = phase.clone();
  MarkPhaseDiscontinuities(0, 1, kept_mask, kept_phase, kResidueLoopThreshold);  // row 0: border
  MarkPhaseDiscontinuities(1, 3, kept_mask, kept_phase, kResidueLoopThreshold);  // last column
  EXPECT_EQ(cv::countNonZero(kept_mask), 12) << "only inner pixels anchor the check";
  MarkPhaseDiscontinuities(1, 1, mask, phase, kResidueLoopThreshold);
  EXPECT_EQ(phase.at<float>(1, 1), 0.0f);
  EXPECT_EQ(phase.at<float>(1, 2), 0.0f);
  EXPECT_EQ(mask.at<uint8_t>(1, 1), 0);
  EXPECT_EQ(mask.at<uint8_t>(1, 2), 0);
  EXPECT_EQ(cv::countNonZero(mask), 10);
  // A pixel already out of the mask anchors nothing.
  cv::Mat again = phase.clone();
  phase.at<float>(1, 1) = 0.4f;
  MarkPhaseDiscontinuities(1, 1, mask, phase, kResidueLoopThreshold);
  EXPECT_EQ(phase.at<float>(1, 1), 0.4f);
  ResidueThreshold = 0.2f;  // below the threshold nothing happens
  cv::Mat calm_mask(3, 4, CV_8UC1, cv::Scalar(1));
  MarkPhaseDiscontinuities(1, 1, calm_mask, again, kResidueLoopThreshold);
  EXPECT_EQ(cv::countNonZero(calm_mask), 12);
}

TEST_F(QualityGuided, EqualQualitiesLeaveInTheOrderTheyCame) {
  // The seed (1, 1) queues left, right, up, down with one quality; the corners
  // (lower quality) are reached from whichever of those leaves first. The
  // phases make the corner (2, 0) one cycle apart by its two routes.
  const float phase[9] = {0.0f,  0.1f,  0.0f,   //
                          0.3f,  0.0f,  0.1f,   //
                          -0.4f, -0.3f, 0.0f};  //
  const float quality[9] = {0.1f, 0.5f, 0.1f, 0.5f, 0.9f, 0.5f, 0.1f, 0.5f, 0.1f};
  uint8_t valid[9], low[9];
  float states[9] = {}, unwrapped[9] = {};
  std::fill(valid, valid + 9, 1);
  std::fill(low, low + 9, 1);
  QualityGuidedUnwrap(phase, 3, {0, 0, 3, 3}, quality, valid, low, states, true, unwrapped, 3);
  // Left (0.3) leaves first: corner = 0.3 + wrap(-0.4 - 0.3) = 0.6. From the
  // pixel below the seed (-0.3) it would have been -0.4.
  EXPECT_NEAR(unwrapped[6], 0.6f, 1e-6);
  EXPECT_NEAR(unwrapped[0], 0.0f, 1e-6) << "corner (0, 0) from the left pixel too";
  EXPECT_EQ(states[4], 0.0f) << "the seed carries no mark";
  EXPECT_EQ(valid[4], 1) << "nor loses its bit";
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
    EXPECT_EQ(states[i], UnwrappedMark);
    EXPECT_EQ(valid[i], 0);
    EXPECT_EQ(low[i], 0);
  }
}

TEST_F(QualityGuided, SmoothPhaseIsUnwrappedAndMarked) {
  auto truth = [](int r, int c) { return 0.07 * c + 0.03 * r + 0.2; };
  LoadObjectMaps(20, 24, truth);
  UnwrapQualityGuided(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                      PhaseMapSet.ObjectLowModulationMask, true);
  const cv::Mat& st = PhaseMapSet.UnwrapStateMap;
  EXPECT_EQ(cv::countNonZero(st == UnwrappedMark), 20 * 24 - 1) << "all but the seed";
  EXPECT_EQ(st.at<float>(10, 12), 0.0f);
  EXPECT_EQ(PhaseMapSet.ObjectValidMask.at<uint8_t>(10, 12), 1);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ObjectValidMask), 1);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ObjectLowModulationMask), 1) << "the seed keeps its bit";
  EXPECT_LT(DistanceUpToOneCycleCount(PhaseMapSet.ObjectPhase, st, UnwrappedMark, truth), 1e-5);
  // Continuous: the seed's value lies one cycle count from the others too.
  const double k = PhaseMapSet.ObjectPhase.at<float>(0, 0) - truth(0, 0);
  EXPECT_NEAR(PhaseMapSet.ObjectPhase.at<float>(10, 12) - truth(10, 12), k, 1e-5);
}

TEST_F(QualityGuided, ObjectAwayFromTheCentreIsReachedFromItsPixelNearestTheCentre) {
  auto truth = [](int r, int c) { return 0.3 * c + 0.2 * r; };
  LoadObjectMaps(12, 12, truth);
  PhaseMapSet.ObjectValidMask.setTo(0);
  PhaseMapSet.ObjectValidMask(cv::Rect(0, 0, 4, 4)).setTo(1);
  ResidueThreshold = 0.5f;  // steep but smooth: no jump to take out
  // Every pixel low-modulation, as in a capture of low fringe contrast: the
  // seed is still found among the valid pixels, at (3, 3), nearest (6, 6).
  const float seed_value = PhaseMapSet.ObjectPhase.at<float>(3, 3);
  UnwrapQualityGuided(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                      PhaseMapSet.ObjectLowModulationMask, true);
  const cv::Mat& st = PhaseMapSet.UnwrapStateMap;
  EXPECT_EQ(cv::countNonZero(st == UnwrappedMark), 15) << "all but the seed";
  EXPECT_EQ(PhaseMapSet.ObjectPhase.at<float>(3, 3), seed_value);
  EXPECT_EQ(PhaseMapSet.ObjectValidMask.at<uint8_t>(3, 3), 1) << "the seed keeps its bit";
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ObjectValidMask), 1);
  EXPECT_NEAR(PhaseMapSet.ObjectPhase.at<float>(0, 0) - seed_value, truth(0, 0) - truth(3, 3),
              1e-5);
  EXPECT_EQ(PhaseMapSet.ObjectPhase.at<float>(6, 6), 0.0f) << "not reached";

  // With no valid pixel nothing is unwrapped and every phase becomes 0.
  LoadObjectMaps(12, 12, truth);
  PhaseMapSet.ObjectValidMask.setTo(0);
  UnwrapQualityGuided(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                      PhaseMapSet.ObjectLowModulationMask, true);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.UnwrapStateMap), 0);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ObjectPhase), 0);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ObjectLowModulationMask), 144);
}

TEST_F(QualityGuided, ResiduesAreTakenOutBeforeThePathAndReferenceModeKeepsTheStates) {
  auto truth = [](int r, int c) { return 0.04 * c + 0.02 * r; };
  LoadObjectMaps(10, 10, truth);
  // One loop with a residue, away from the seed (5, 5).
  PhaseMapSet.ObjectPhase.at<float>(2, 3) = Wrapped(truth(2, 3) + 0.49);
  ResidueThreshold = 0.5f;  // loop rule only
  UnwrapQualityGuided(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                      PhaseMapSet.ObjectLowModulationMask, false);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.UnwrapStateMap == 7.0f), 100) << "reference mode";
  EXPECT_EQ(PhaseMapSet.ObjectPhase.at<float>(2, 3), 0.0f) << "taken out, never reached";
  EXPECT_EQ(PhaseMapSet.ObjectValidMask.at<uint8_t>(2, 3), 0);
  EXPECT_EQ(PhaseMapSet.ObjectLowModulationMask.at<uint8_t>(2, 3), 1) << "not unwrapped";
  EXPECT_NEAR(PhaseMapSet.ObjectPhase.at<float>(8, 8) - PhaseMapSet.ObjectPhase.at<float>(5, 5),
              truth(8, 8) - truth(5, 5), 1e-5);
}

}  // namespace
