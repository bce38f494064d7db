// Multi-level unwrapping: the roughness map, the quality levels, the quadrant
// sweeps and the marks.
#include "scanning/multilevel_unwrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/core.hpp>

#include "scanning/state.h"
#include "unwrap_test_maps.h"

namespace {

using scanning_fixtures::DistanceUpToOneCycleCount;
using scanning_fixtures::LoadObjectMaps;

class MultiLevel : public testing::Test {
 protected:
  void SetUp() override { ResidueThreshold = 0.1f; }
  void TearDown() override { ResidueThreshold = 0.1f; }

  // The drivers' sequence on the object maps.
  static void Run(bool write_states) {
    cv::Mat q(PhaseMapSet.ObjectPhase.size(), CV_32FC1);
    QualityLevels levels;
    PhaseQualityMap(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask, q);
    ComputeQualityLevels(q, levels);
    UnwrapMultiLevel(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                     PhaseMapSet.ObjectLowModulationMask, write_states, q, levels);
  }
};

TEST_F(MultiLevel, LevelsComeFromTheNonZeroQualities) {
  cv::Mat q = (cv::Mat_<float>(2, 3) << 0, 0.1f, 0.2f, 0.3f, 0, 0);
  QualityLevels levels;
  ComputeQualityLevels(q, levels);
  const double s = std::sqrt(0.02 / 3);
  EXPECT_NEAR(levels.level[0], 0.2, 1e-6);
  EXPECT_NEAR(levels.level[1], 0.2 + s, 1e-6);
  EXPECT_NEAR(levels.level[2], 0.2 + 2 * s, 1e-6);
  EXPECT_NEAR(levels.level[3], 0.2 + 4 * s, 1e-6);
  // Values that are not finite are not counted.
  QualityLevels with;
  cv::Mat q2 = (cv::Mat_<float>(2, 4) << 0, 0.1f, 0.2f, std::numeric_limits<float>::quiet_NaN(),
                0.3f, 0, -std::numeric_limits<float>::infinity(),
                std::numeric_limits<float>::infinity());
  ComputeQualityLevels(q2, with);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(with.level[k], levels.level[k]);
  q.setTo(0);
  ComputeQualityLevels(q, levels);
  for (float l : levels.level) EXPECT_TRUE(std::isnan(l));
}

TEST_F(MultiLevel, RoughnessIsTheFirstLargerFoldedDifference) {
  cv::Mat phase = (cv::Mat_<float>(3, 3) << 0, 0.2f, 0,  //
                   0.05f, 0.1f, 0.4f,                    //
                   0, 0.35f, 0);
  cv::Mat valid(3, 3, CV_8UC1, cv::Scalar(1)), q(3, 3, CV_32FC1, cv::Scalar(5));
  ResidueThreshold = 0.5f;
  PhaseQualityMap(phase, valid, q);
  // Above: 0.1 - 0.2 = -0.1; below: 0.35 - 0.1 = 0.25 is larger and taken;
  // the later tests (left 0.05, right 0.3) are not reached.
  EXPECT_NEAR(q.at<float>(1, 1), 0.25f, 1e-6);
  EXPECT_EQ(cv::countNonZero(q), 1) << "the border stays 0";
}

TEST_F(MultiLevel, SmoothPhaseIsUnwrappedUpToTheImageEdges) {
  auto truth = [](int r, int c) { return 0.04 * c + 0.0015 * c * c + 0.03 * r; };
  LoadObjectMaps(16, 21, truth);
  Run(true);
  const cv::Mat& st = PhaseMapSet.UnwrapStateMap;
  for (auto [r, c] : {std::pair{0, 0}, {0, 20}, {15, 0}, {15, 20}, {8, 10}})
    EXPECT_EQ(st.at<float>(r, c), UnwrappedMark) << r << "," << c;
  EXPECT_GT(cv::countNonZero(st == UnwrappedMark), 16 * 21 * 95 / 100);
  EXPECT_LT(DistanceUpToOneCycleCount(PhaseMapSet.ObjectPhase, st, UnwrappedMark, truth), 1e-5);
  // Marked pixels lost their bits; the rest have phase 0.
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 21; ++c) {
      const bool marked = st.at<float>(r, c) == UnwrappedMark;
      if (marked) {
        EXPECT_EQ(PhaseMapSet.ObjectValidMask.at<uint8_t>(r, c), 0);
        EXPECT_EQ(PhaseMapSet.ObjectLowModulationMask.at<uint8_t>(r, c), 0);
      } else {
        EXPECT_EQ(PhaseMapSet.ObjectPhase.at<float>(r, c), 0.0f);
      }
    }
}

TEST_F(MultiLevel, NothingStartsWithoutQualities) {
  LoadObjectMaps(6, 6, [](int r, int c) { return 0.3; });  // constant: every roughness is 0
  Run(true);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.UnwrapStateMap), 0);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ObjectPhase), 0);
}

TEST_F(MultiLevel, AnInvalidCentreMovesTheSeedToTheNearestUsablePixel) {
  auto truth = [](int r, int c) { return 0.06 * c + 0.002 * r * r; };
  LoadObjectMaps(8, 8, truth);
  PhaseMapSet.ObjectValidMask.at<uint8_t>(4, 4) = 0;  // the centre: roughness 0
  PhaseMapSet.ObjectLowModulationMask.at<uint8_t>(3, 4) = 0;
  cv::Mat q(8, 8, CV_32FC1);
  QualityLevels levels;
  PhaseQualityMap(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask, q);
  ComputeQualityLevels(q, levels);
  // (3, 4) is as near as (4, 3), (4, 5) and (5, 4), but the only one that is
  // not low-modulation; the sweeps run outward from its row and column.
  const float seed_value = PhaseMapSet.ObjectPhase.at<float>(3, 4);
  UnwrapMultiLevel(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                   PhaseMapSet.ObjectLowModulationMask, true, q, levels);
  const cv::Mat& st = PhaseMapSet.UnwrapStateMap;
  EXPECT_EQ(st.at<float>(3, 4), UnwrappedMark);
  EXPECT_EQ(PhaseMapSet.ObjectPhase.at<float>(3, 4), seed_value) << "no cycle added to the seed";
  EXPECT_EQ(st.at<float>(4, 4), 0.0f);
  EXPECT_GT(cv::countNonZero(st == UnwrappedMark), 8 * 8 * 9 / 10);
  EXPECT_LT(DistanceUpToOneCycleCount(PhaseMapSet.ObjectPhase, st, UnwrappedMark, truth), 1e-5);
}

TEST_F(MultiLevel, ReferenceModeLeavesTheStates) {
  LoadObjectMaps(8, 8, [](int r, int c) { return 0.06 * c + 0.01 * r * r; });
  Run(false);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.UnwrapStateMap == 7.0f), 64);
  EXPECT_LT(cv::countNonZero(PhaseMapSet.ObjectValidMask), 10) << "but it unwrapped";
}

TEST_F(MultiLevel, QuadrantSweepTakesTheColumnNeighbourFirstAndCountsJumps) {
  // A 2 x 2 corner swept up-left from (0, 0): its predecessors are (0, 1)
  // along the row and (1, 0) along the column.
  cv::Mat phase = (cv::Mat_<float>(2, 2) << 0.45f, -0.45f, 0.0f, 0.0f);
  cv::Mat valid(2, 2, CV_8UC1, cv::Scalar(1));
  cv::Mat q = (cv::Mat_<float>(2, 2) << 0.1f, 4001.0f, 4001.0f, 0.0f);
  cv::Mat k = (cv::Mat_<float>(2, 2) << 0, 5, 9, 0);
  UnwrapMultiLevelQuadrant(0, 0, phase, valid, q, k, 0.2f, 0, 0, -1, -1);
  // 0.45 - (-0.45) = 0.9 > 0.5: one cycle less than its predecessor (0, 1).
  EXPECT_EQ(k.at<float>(0, 0), 4.0f);
  EXPECT_EQ(q.at<float>(0, 0), 4001.0f);
  // Without a usable row neighbour the column neighbour serves; an invalid
  // predecessor passes nothing on.
  q = (cv::Mat_<float>(2, 2) << 0.1f, 0.0f, 4001.0f, 0.0f);
  k = (cv::Mat_<float>(2, 2) << 0, 5, 9, 0);
  UnwrapMultiLevelQuadrant(0, 0, phase, valid, q, k, 0.2f, 0, 0, -1, -1);
  EXPECT_EQ(k.at<float>(0, 0), 9.0f);
  q = (cv::Mat_<float>(2, 2) << 0.1f, 4001.0f, 4001.0f, 0.0f);
  valid = (cv::Mat_<uint8_t>(2, 2) << 1, 0, 0, 1);
  UnwrapMultiLevelQuadrant(0, 0, phase, valid, q, k, 0.2f, 0, 0, -1, -1);
  EXPECT_EQ(q.at<float>(0, 0), 0.1f) << "no valid predecessor";
  // Above the threshold a pixel waits for a later level.
  valid.setTo(1);
  UnwrapMultiLevelQuadrant(0, 0, phase, valid, q, k, 0.05f, 0, 0, -1, -1);
  EXPECT_EQ(q.at<float>(0, 0), 0.1f);
}

}  // namespace
