// Linear and flood-fill unwrapping, the relative unwrap they share, the
// density map, the seed and the bounded queue.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <random>

#include "scanning/flood_fill_unwrap.h"
#include "scanning/linear_unwrap.h"
#include "scanning/phase_math.h"
#include "scanning/state.h"
#include "unwrap_test_maps.h"

namespace {

using scanning_fixtures::DistanceUpToOneCycleCount;
using scanning_fixtures::LoadObjectMaps;
using scanning_fixtures::Wrapped;

// Sets the shared ResidueThreshold to 0.1 before and after every test, so a test that changes it
// cannot affect the ones that run after it.
class PathUnwrap : public testing::Test {
 protected:
  void SetUp() override { ResidueThreshold = 0.1f; }
  void TearDown() override { ResidueThreshold = 0.1f; }
};

TEST_F(PathUnwrap, RelativeUnwrapIsRightForAnyPriorValue) {
  struct Case {
    float v, phi, expected;
  };
  // UnwrapRelative(v, phi) returns the value equal to phi modulo one cycle that lies nearest v.
  // For example {-7.45, 0.5}: -7.5 is 0.05 from v and -6.5 is 0.95 away, so -7.5 is chosen. {3.9,
  // -0.08} gives 3.92, which is 0.02 away.
  const Case cases[] = {
      {3.9f, -0.08f, 3.92f},  // the naive v + wrap(phi - v) would give 0.92
      {3.9f, 0.45f, 3.45f},   {-2.3f, -0.35f, -2.35f}, {10.0f, 0.49f, 10.49f},
      {10.0f, -0.49f, 9.51f}, {0.2f, 0.2f, 0.2f},      {-0.3f, -0.3f, -0.3f},
      {-7.45f, 0.5f, -7.5f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(UnwrapRelative(c.v, c.phi), c.expected, 2e-6) << c.v << ", " << c.phi;
  // Exact equality, not near: when v already equals phi, the result must come back bit for bit
  // unchanged.
  EXPECT_EQ(UnwrapRelative(-0.3f, -0.3f), -0.3f) << "a value against itself keeps it";
}

TEST_F(PathUnwrap, LinearSweepUnwrapsASmoothMap) {
  // Steps of 0.07 per column and 0.05 per row stay far below half a cycle, so every step from one
  // neighbour to the next unwraps without ambiguity.
  auto truth = [](int r, int c) { return 0.07 * c + 0.05 * r - 0.3; };
  LoadObjectMaps(9, 13, truth);
  // The sweep's seed is the centre pixel, (rows / 2, cols / 2) = (4, 6).
  const float centre = PhaseMapSet.ObjectPhase.at<float>(4, 6);
  UnwrapLinear(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
               PhaseMapSet.ObjectLowModulationMask, true);
  EXPECT_EQ(PhaseMapSet.ObjectPhase.at<float>(4, 6), centre) << "the seed keeps its value";
  // When states are recorded, every unwrapped pixel is marked, and its valid and low-modulation
  // flags are cleared. A full map therefore leaves both masks empty.
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.UnwrapStateMap == UnwrappedMark), 9 * 13);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ObjectValidMask), 0);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ObjectLowModulationMask), 0);
  EXPECT_LT(DistanceUpToOneCycleCount(PhaseMapSet.ObjectPhase, PhaseMapSet.UnwrapStateMap,
                                      UnwrappedMark, truth),
            1e-5);
}

TEST_F(PathUnwrap, LinearSweepPassesOnlyWhatItUnwrapped) {
  // An unlit pixel holds noise, not the fringe's phase: the pixel above it
  // (swept upward from the centre (3, 2)) is reached from its side instead,
  // and the whole map stays one piece.
  auto truth = [](int r, int c) { return 0.06 * c + 0.2 * r; };
  LoadObjectMaps(6, 5, truth);
  // Pixel (2, 2) is invalid and holds noise. If the sweep read it as a neighbour, the wrong phase
  // would spread to the pixels unwrapped from it.
  PhaseMapSet.ObjectValidMask.at<uint8_t>(2, 2) = 0;
  PhaseMapSet.ObjectPhase.at<float>(2, 2) = 0.45f;  // not the fringe's phase
  PhaseMapSet.ObjectValidMask.row(0).setTo(0);      // an unlit top row
  const float first = PhaseMapSet.ObjectPhase.at<float>(3, 2);
  UnwrapLinear(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
               PhaseMapSet.ObjectLowModulationMask, true);
  EXPECT_EQ(PhaseMapSet.ObjectPhase.at<float>(3, 2), first) << "the seed keeps its value";
  EXPECT_EQ(PhaseMapSet.ObjectPhase.at<float>(2, 2), 0.45f);
  // With the state map in use, a pixel the sweep never reached reads 0. It does not keep the 7.0
  // the map started with.
  EXPECT_EQ(PhaseMapSet.UnwrapStateMap.at<float>(2, 2), 0.0f);
  // 6 x 5 = 30 pixels, less the 5 in the unlit row 0 and the one at (2, 2), leaves 24.
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.UnwrapStateMap == UnwrappedMark), 5 * 5 - 1);
  EXPECT_LT(DistanceUpToOneCycleCount(PhaseMapSet.ObjectPhase, PhaseMapSet.UnwrapStateMap,
                                      UnwrappedMark, truth),
            1e-5);
}

TEST_F(PathUnwrap, LinearSweepsRepeatUntilTheSeedsRegionIsReached) {
  // A spiral out of the centre (4, 3): each pass of four sweeps follows it
  // only as far as its turns allow, and the passes go on until none adds a
  // pixel. The island below stays as it was.
  auto truth = [](int r, int c) { return 0.3 * c + 0.2 * r; };
  // The seed (9 / 2, 7 / 2) = (4, 3) sits inside the spiral. Pixels are only reachable by
  // following the spiral's turns, so a single set of four sweeps cannot cover them all. Row 7 cuts
  // the island at (8, 3) off from the rest.
  const uint8_t spiral[9][7] = {{1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 1},
                                {1, 1, 1, 1, 1, 0, 1}, {1, 0, 0, 0, 1, 0, 1},
                                {1, 0, 1, 1, 1, 0, 1}, {1, 0, 0, 0, 0, 0, 1},
                                {1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 1, 0, 0, 0}};
  auto load = [&] {
    LoadObjectMaps(9, 7, truth);
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 7; ++c) PhaseMapSet.ObjectValidMask.at<uint8_t>(r, c) = spiral[r][c];
  };
  load();
  cv::Mat& valid = PhaseMapSet.ObjectValidMask;
  // Every lit pixel except the island is joined to the seed through the spiral.
  const int connected = cv::countNonZero(valid) - 1;
  const float seed_value = PhaseMapSet.ObjectPhase.at<float>(4, 3);
  UnwrapLinear(PhaseMapSet.ObjectPhase, valid, PhaseMapSet.ObjectLowModulationMask, true);
  const cv::Mat& st = PhaseMapSet.UnwrapStateMap;
  EXPECT_EQ(PhaseMapSet.ObjectPhase.at<float>(4, 3), seed_value);
  EXPECT_EQ(cv::countNonZero(st == UnwrappedMark), connected);
  // Only the island is still valid, because each unwrapped pixel has its valid flag cleared.
  EXPECT_EQ(cv::countNonZero(valid), 1);
  EXPECT_EQ(valid.at<uint8_t>(8, 3), 1) << "the island";
  EXPECT_LT(DistanceUpToOneCycleCount(PhaseMapSet.ObjectPhase, st, UnwrappedMark, truth), 1e-5);

  // Reference mode leaves the states alone.
  load();
  // In reference mode the states are not written, so all 63 = 9 x 7 keep their starting 7.0. The
  // valid flags are still cleared.
  UnwrapLinear(PhaseMapSet.ObjectPhase, valid, PhaseMapSet.ObjectLowModulationMask, false);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.UnwrapStateMap == 7.0f), 63);
  EXPECT_EQ(cv::countNonZero(valid), 1);
}

TEST_F(PathUnwrap, BoundedQueueIsFirstInFirstOutUpToItsCapacity) {
  FloodQueue queue;
  // A push returns 1 while there is room. The push past kCapacity returns 0 and leaves the count
  // unchanged.
  for (int i = 0; i < FloodQueue::kCapacity; ++i) ASSERT_EQ(BoundedQueuePush(queue, i, -i), 1);
  EXPECT_EQ(BoundedQueuePush(queue, 1, 1), 0);
  EXPECT_EQ(queue.count, FloodQueue::kCapacity);
  int32_t c, r;
  ASSERT_TRUE(queue.Pop(c, r));
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 0);
  // One pop frees a slot. The next push is accepted and comes out last, after the remaining
  // kCapacity - 1 entries, in the order they went in.
  EXPECT_EQ(BoundedQueuePush(queue, 77, 78), 1) << "room again";
  for (int i = 1; i < FloodQueue::kCapacity; ++i) {
    ASSERT_TRUE(queue.Pop(c, r));
    ASSERT_EQ(c, i);
  }
  ASSERT_TRUE(queue.Pop(c, r));
  EXPECT_EQ(c, 77);
  EXPECT_EQ(queue.count, 0);
  // Pop on an empty queue returns false.
  EXPECT_FALSE(queue.Pop(c, r));
}

TEST_F(PathUnwrap, FullQueueUnwrapsThePixelButDoesNotContinueFromIt) {
  LoadObjectMaps(3, 3, [](int r, int c) { return 0.05 * c; });
  FloodQueue queue;
  // The queue is filled to capacity first, so the step can unwrap the pixel but has nowhere to
  // queue it.
  for (int i = 0; i < FloodQueue::kCapacity; ++i) BoundedQueuePush(queue, 0, 0);
  FloodFillStep(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask, 1, 3.0f, queue,
                PhaseMapSet.ObjectLowModulationMask, &PhaseMapSet.UnwrapStateMap, true, 2);
  // Wrapped phase 0.05 * 2 = 0.1, unwrapped against 3.0, gives 3.1.
  EXPECT_NEAR(PhaseMapSet.ObjectPhase.at<float>(1, 2), 3.1f, 1e-6);
  EXPECT_EQ(PhaseMapSet.ObjectValidMask.at<uint8_t>(1, 2), 0);
  EXPECT_EQ(PhaseMapSet.UnwrapStateMap.at<float>(1, 2), UnwrappedMark);
  EXPECT_EQ(queue.count, FloodQueue::kCapacity) << "not queued";
  // An invalid pixel is left alone.
  FloodFillStep(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask, 1, 9.0f, queue,
                PhaseMapSet.ObjectLowModulationMask, &PhaseMapSet.UnwrapStateMap, true, 2);
  EXPECT_NEAR(PhaseMapSet.ObjectPhase.at<float>(1, 2), 3.1f, 1e-6);
}

TEST_F(PathUnwrap, DensityCountsTheMaskInA128Box) {
  cv::Mat small(128, 300, CV_8UC1, cv::Scalar(1));
  // An image of 128 rows or fewer gets a density of 0 everywhere.
  EXPECT_EQ(cv::countNonZero(MaskDensityMap(small)), 0) << "128 rows or fewer";
  cv::Mat mask(150, 200, CV_8UC1);
  cv::RNG rng(4);
  rng.fill(mask, cv::RNG::UNIFORM, 0, 2);
  const cv::Mat d = MaskDensityMap(mask);
  ASSERT_EQ(d.type(), CV_32SC1);
  for (auto [r, c] : {std::pair{64, 64}, {85, 135}, {70, 100}, {80, 90}}) {
    // cv::Range's end is exclusive, so the box covers rows r - 63 to r + 64: 128 rows, and
    // likewise 128 columns.
    const int brute = cv::countNonZero(mask(cv::Range(r - 63, r + 65), cv::Range(c - 63, c + 65)));
    EXPECT_EQ(d.at<int32_t>(r, c), mask.at<uint8_t>(r, c) == 1 ? brute : 0) << r << "," << c;
  }
  // The box only fits for centres from 64 up to 64 from the far edge. For 150 rows that is rows 64
  // to 85, and for 200 columns, columns 64 to 135. Everything outside is 0.
  EXPECT_EQ(cv::countNonZero(d.rowRange(0, 64)), 0);
  EXPECT_EQ(cv::countNonZero(d.rowRange(86, 150)), 0);
  EXPECT_EQ(cv::countNonZero(d.colRange(136, 200)), 0);
}

TEST_F(PathUnwrap, SeedIsTheDensestPixelStillValidAfterTheChecks) {
  LoadObjectMaps(200, 200, [](int r, int c) { return 0.03 * c; });
  cv::Mat& valid = PhaseMapSet.ObjectValidMask;
  valid.setTo(0);
  valid(cv::Rect(20, 20, 60, 60)).setTo(1);    // small square
  valid(cv::Rect(90, 70, 100, 100)).setTo(1);  // large square: densest around (124 .. 135)
  // The first densest pixel in row order, (row 120 .. , column 126 ..), is
  // taken out by a jump; the seed moves to the next densest survivor.
  cv::Mat probe_phase = PhaseMapSet.ObjectPhase.clone(), probe_valid = valid.clone();
  const cv::Point first = FindFloodSeed(probe_phase, probe_valid);
  EXPECT_GE(first.x, 90);
  EXPECT_GE(first.y, 70);
  const cv::Mat density = MaskDensityMap(valid);
  const int best = density.at<int32_t>(first.y, first.x);
  double max_density;
  cv::minMaxLoc(density, nullptr, &max_density);
  EXPECT_EQ(best, int(max_density));

  // Adding 0.3 cycle to the right-hand neighbour puts a jump next to the first densest pixel. The
  // seed search's checks then remove that pixel from the mask.
  PhaseMapSet.ObjectPhase.at<float>(first.y, first.x + 1) = Wrapped(0.03 * (first.x + 1) + 0.3);
  const cv::Point seed = FindFloodSeed(PhaseMapSet.ObjectPhase, valid);
  EXPECT_EQ(valid.at<uint8_t>(first.y, first.x), 0) << "the jump took it out";
  EXPECT_EQ(valid.at<uint8_t>(seed.y, seed.x), 1);
  EXPECT_NE(seed, first);
}

TEST_F(PathUnwrap, FloodFillUnwrapsTheSeedsRegionOnly) {
  // The slope in rows is 0.0006 * r, at most about 0.1 cycle per row at row 160, so the fill
  // unwraps without ambiguity. The tolerance is looser than for the linear maps.
  auto truth = [](int r, int c) { return 0.04 * c + 0.0003 * r * r; };
  LoadObjectMaps(160, 170, truth);
  cv::Mat& valid = PhaseMapSet.ObjectValidMask;
  valid.setTo(0);
  valid(cv::Rect(5, 5, 150, 120)).setTo(1);
  valid(cv::Rect(5, 140, 20, 15)).setTo(1);  // an island
  UnwrapFloodFill(PhaseMapSet.ObjectPhase, valid, PhaseMapSet.ObjectLowModulationMask, true);
  const cv::Mat& st = PhaseMapSet.UnwrapStateMap;
  // Only the 150 x 120 rectangle containing the seed is filled. The 20 x 15 island is never
  // reached and keeps its valid flags.
  EXPECT_EQ(cv::countNonZero(st == UnwrappedMark), 150 * 120);
  EXPECT_EQ(cv::countNonZero(valid), 20 * 15) << "the island is not reached";
  EXPECT_LT(DistanceUpToOneCycleCount(PhaseMapSet.ObjectPhase, st, UnwrappedMark, truth), 1e-4);
}

TEST_F(PathUnwrap, SmallImagesStartAtTheirFirstValidPixel) {
  // Up to 128 rows the density is 0 everywhere: the first valid pixel in row
  // order starts the fill, even when pixel (0, 0) is not valid.
  auto truth = [](int r, int c) { return 0.05 * c + 0.05 * r; };
  LoadObjectMaps(20, 30, truth);
  PhaseMapSet.ObjectValidMask.row(0).setTo(0);
  UnwrapFloodFill(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                  PhaseMapSet.ObjectLowModulationMask, true);
  // Row 0 is invalid, so the remaining 19 x 30 pixels are unwrapped.
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.UnwrapStateMap == UnwrappedMark), 19 * 30);
  EXPECT_LT(DistanceUpToOneCycleCount(PhaseMapSet.ObjectPhase, PhaseMapSet.UnwrapStateMap,
                                      UnwrappedMark, truth),
            1e-5);
  // With no valid pixel at all nothing happens.
  LoadObjectMaps(20, 30, truth);
  PhaseMapSet.ObjectValidMask.setTo(0);
  UnwrapFloodFill(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                  PhaseMapSet.ObjectLowModulationMask, false);
  // In reference mode with no seed, every one of the 20 x 30 = 600 states keeps its starting 7.0.
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.UnwrapStateMap == 7.0f), 600);
}

}  // namespace
