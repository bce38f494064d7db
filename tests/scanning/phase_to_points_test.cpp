// Phase to points: pixel selection, numbering with a sampling step, the index
// grid, colours, the reference-free ramp, the five reference-plane models, and
// the points that must not be stored.
#include "scanning/phase_to_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <vector>

#include "scanning/phase_maps.h"
#include "scanning/scan_buffers.h"
#include "scanning/state.h"

namespace {

constexpr int32_t kUntouched = 12345;

class PhaseToPointsTest : public testing::Test {
 protected:
  void SetUp() override {
    ConversionModel = ConversionModelFlags{};
    VerticalFringes = 1;
  }
  void TearDown() override {
    ConversionModel = ConversionModelFlags{};
    VerticalFringes = 1;
    ReleasePhaseMaps();
    ReleaseReferencePhaseMaps();
    ReleaseIndexGrid();
    ReleaseScanCloud();
  }

  // Object maps of rows x cols, every pixel marked and accepted, phase from f,
  // texture (r / 10, c / 100, 0.5), and a fresh grid filled with kUntouched.
  void Load(int rows, int cols, double (*f)(int, int)) {
    ReleasePhaseMaps();
    AllocatePhaseMaps(rows, cols);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        PhaseMapSet.ObjectPhase.at<float>(r, c) = static_cast<float>(f(r, c));
        PhaseMapSet.TextureMap.at<cv::Vec3f>(r, c) = cv::Vec3f(r / 10.0f, c / 100.0f, 0.5f);
      }
    PhaseMapSet.UnwrapStateMap.setTo(UnwrappedMark);
    PhaseMapSet.ObjectLowModulationMask.setTo(0);
    RecreateIndexGrid(rows, cols);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) IndexGrid[r][c] = kUntouched;
    points_.assign(size_t(rows) * cols, Vec3f(-1, -1, -1));
    colours_.assign(size_t(rows) * cols, ColorRGBA(9, 9, 9, 9));
  }

  std::vector<Vec3f> points_;
  std::vector<ColorRGBA> colours_;
};

TEST_F(PhaseToPointsTest, ReferenceFreeRampGivesAFlatPlaneNumberedRowByRow) {
  const float skew = 14.67f;
  Load(5, 7, [](int r, int c) { return double(c) / 7 * 14.67f; });
  const int n = PhaseToPoints(140, points_.data(), colours_.data(), 140, skew, 30.48f, 1);
  ASSERT_EQ(n, 35);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 7; ++c) {
      const int i = r * 7 + c;
      EXPECT_EQ(IndexGrid[r][c], i);
      EXPECT_FLOAT_EQ(points_[i].x, c * (140.0f / 6));
      EXPECT_FLOAT_EQ(points_[i].y, r * (140.0f / 4));
      EXPECT_EQ(points_[i].z, 0.0f) << "within 0.0001 of the ramp";
      EXPECT_EQ(colours_[i], ColorRGBA(r / 10.0f, c / 100.0f, 0.5f, 1.0f));
    }
}

TEST_F(PhaseToPointsTest, SamplingStepVisitsEveryStepthRowAndColumn) {
  Load(9, 10, [](int r, int c) { return 0.0; });
  PhaseMapSet.UnwrapStateMap.at<float>(4, 4) = 0.0f;          // not unwrapped
  PhaseMapSet.ObjectLowModulationMask.at<uint8_t>(8, 0) = 1;  // rejected
  const int n = PhaseToPoints(9, points_.data(), nullptr, 8, 1.0f, 1.0f, 4);
  // Rows 0, 4, 8 by columns 0, 4, 8, less the two pixels that give no point.
  ASSERT_EQ(n, 7);
  const int order[][2] = {{0, 0}, {0, 4}, {0, 8}, {4, 0}, {4, 8}, {8, 4}, {8, 8}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(IndexGrid[order[i][0]][order[i][1]], i);
    EXPECT_FLOAT_EQ(points_[i].x, float(order[i][1]));
    EXPECT_FLOAT_EQ(points_[i].y, float(order[i][0]));
  }
  EXPECT_EQ(IndexGrid[4][4], kUntouched);
  EXPECT_EQ(IndexGrid[8][0], kUntouched);
  EXPECT_EQ(IndexGrid[1][1], kUntouched) << "unsampled";
  EXPECT_EQ(IndexGrid[0][5], kUntouched);
  EXPECT_EQ(colours_[0], ColorRGBA(9, 9, 9, 9)) << "no colour array: none written";
}

TEST_F(PhaseToPointsTest, HorizontalFringesDivideByTheSkew) {
  VerticalFringes = 0;
  Load(6, 3, [](int r, int c) { return 2.0; });
  PhaseToPoints(2, points_.data(), colours_.data(), 5, 4.0f, 10.0f, 1);
  // ramp = 0.5 - (r - 3) / 4; z = (2 - ramp) * 10.
  for (int r = 0; r < 6; ++r)
    EXPECT_FLOAT_EQ(points_[r * 3].z, (2.0f - (0.5f - (r - 3) / 4.0f)) * 10);
  // Without a texture map the colours are left as they were.
  PhaseMapSet.TextureMap.release();
  colours_.assign(colours_.size(), ColorRGBA(9, 9, 9, 9));
  PhaseToPoints(2, points_.data(), colours_.data(), 5, 4.0f, 10.0f, 1);
  EXPECT_EQ(colours_[5], ColorRGBA(9, 9, 9, 9));
}

// Pixel (2, 100) of a 5 x 141 set with the scanning module's defaults
// (P 32, D 60, Do 0, L 200, W = H = 140: one pixel per millimetre across, so
// P' = 32 mm), one cycle of phase difference. Expected values from the
// formulas in double precision.
TEST_F(PhaseToPointsTest, FiveModelsDepthsForTheDefaultSetUp) {
  struct Case {
    ConversionModelFlags flags;
    double x, depth;
  };
  const Case cases[] = {
      {{1, 0, 0, 0, 0, 0}, 29.5, 79.70552156646423},
      {{0, 1, 0, 0, 0, 0}, 29.5, 111.3632694283792},  // P' / sin(atan 0.3) = 3.48 P'
      {{0, 0, 1, 0, 0, 0}, 32.0, -228.57142857142858},
      {{0, 0, 0, 1, 0, 1}, -7256.27347650295, 111.3632694283792},
      {{0, 0, 0, 0, 1, 1}, 6577.066666666667, 69.56521739130434},
  };
  for (const Case& c : cases) {
    Load(5, 141, [](int r, int c) { return 1.25; });
    AllocateReferencePhaseMaps(5, 141);
    PhaseMapSet.ReferencePhase.setTo(0.25f);
    ConversionModel = c.flags;
    const int n =
        PhaseDifferenceToPoints(points_.data(), colours_.data(), PhaseMapSet.ReferencePhase, 32, 60,
                                0, 200, 140, 140, 1, 1, 1, 1, 0);
    ASSERT_EQ(n, 5 * 141);
    const Vec3f p = points_[IndexGrid[2][100]];
    EXPECT_NEAR(p.x, c.x, std::abs(c.x) * 2e-6);
    EXPECT_NEAR(p.y, -17.5, 1e-5);
    EXPECT_NEAR(p.z, c.depth, std::abs(c.depth) * 2e-6);
  }
  // Axis factors scale the three outputs.
  ConversionModel = ConversionModelFlags{};
  PhaseDifferenceToPoints(points_.data(), colours_.data(), PhaseMapSet.ReferencePhase, 32, 60, 0,
                          200, 140, 140, 2, 3, 0.5f, 1, 0);
  const Vec3f p = points_[IndexGrid[2][100]];
  EXPECT_NEAR(p.x, 59.0, 1e-4);
  EXPECT_NEAR(p.y, -52.5, 1e-4);
  EXPECT_NEAR(p.z, 111.3632694283792 / 2, 1e-3);
}

TEST_F(PhaseToPointsTest, RemoveRefSkipsZeroDifferencesAndKeepsTheirMark) {
  Load(2, 4, [](int r, int c) { return c == 1 ? 0.25 + 0.00005 : 0.5; });
  AllocateReferencePhaseMaps(2, 4);
  PhaseMapSet.ReferencePhase.setTo(0.25f);
  int n = PhaseDifferenceToPoints(points_.data(), colours_.data(), PhaseMapSet.ReferencePhase, 32,
                                  60, 0, 200, 140, 140, 1, 1, 1, 1, 1);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(IndexGrid[0][1], -1) << "no point: nothing may be built on it";
  EXPECT_EQ(IndexGrid[0][2], 1);
  EXPECT_EQ(PhaseMapSet.UnwrapStateMap.at<float>(0, 1), UnwrappedMark);
  n = PhaseDifferenceToPoints(points_.data(), colours_.data(), PhaseMapSet.ReferencePhase, 32, 60,
                              0, 200, 140, 140, 1, 1, 1, 1, 0);
  EXPECT_EQ(n, 8) << "unchecked: the points come back";
  EXPECT_EQ(IndexGrid[0][1], 1);
  EXPECT_EQ(points_[1].z, 0.0f);
}

// A pixel lit in the object but unreadable in the reference (the cap moved
// it into the projector's shadow or off its field) has no depth to give.
TEST_F(PhaseToPointsTest, PixelsTheReferenceMaskRejectsGiveNoPoint) {
  Load(2, 4, [](int, int c) { return 0.3 + 0.01 * c; });
  AllocateReferencePhaseMaps(2, 4);
  PhaseMapSet.ReferencePhase.setTo(0.25f);
  PhaseMapSet.ReferenceLowModulationMask.at<uint8_t>(1, 2) = 1;
  const int n = PhaseDifferenceToPoints(points_.data(), colours_.data(),
                                        PhaseMapSet.ReferencePhase, 32, 60, 0, 200, 140, 140, 1, 1,
                                        1, 1, 0);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(IndexGrid[1][2], -1);
  EXPECT_EQ(IndexGrid[1][3], 6);
  EXPECT_EQ(PhaseMapSet.UnwrapStateMap.at<float>(1, 2), UnwrappedMark);
}

TEST_F(PhaseToPointsTest, NonFinitePointsAreNeverStored) {
  Load(3, 3, [](int r, int c) { return 0.75; });
  AllocateReferencePhaseMaps(3, 3);
  PhaseMapSet.ReferencePhase.setTo(0.25f);
  // D = Do: the camera and projector coincide; models 2 and 4 divide by sin 0.
  for (ConversionModelFlags flags :
       {ConversionModelFlags{0, 1, 0, 0, 0, 0}, ConversionModelFlags{0, 0, 0, 1, 0, 1}}) {
    ConversionModel = flags;
    EXPECT_EQ(PhaseDifferenceToPoints(points_.data(), colours_.data(), PhaseMapSet.ReferencePhase,
                                      32, 60, 60, 200, 140, 140, 1, 1, 1, 1, 0),
              0);
    EXPECT_EQ(IndexGrid[1][1], -1);
  }
  // Model 3 with S + D = 0: P' Delta = D.
  ConversionModel = ConversionModelFlags{0, 0, 1, 0, 0, 0};
  EXPECT_EQ(PhaseDifferenceToPoints(points_.data(), colours_.data(), PhaseMapSet.ReferencePhase, 60,
                                    30, 0, 200, 2, 2, 1, 1, 1, 1, 0),
            0);
}

TEST_F(PhaseToPointsTest, AMapOnePixelWideOrHighGivesNoPoints) {
  // No millimetres per column (or row): the scales would divide by 0.
  for (cv::Size size : {cv::Size(1, 3), cv::Size(4, 1), cv::Size(1, 1)})
    for (bool with_reference : {false, true}) {
      SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) +
                   (with_reference ? ", reference" : ""));
      Load(size.height, size.width, [](int r, int c) { return 0.3; });
      int n = -1;
      if (with_reference) {
        ReleaseReferencePhaseMaps();
        AllocateReferencePhaseMaps(size.height, size.width);
        PhaseMapSet.ReferencePhase.setTo(0.1f);
        n = PhaseDifferenceToPoints(points_.data(), colours_.data(), PhaseMapSet.ReferencePhase, 32,
                                    60, 0, 200, 140, 140, 1, 1, 1, 1, 0);
      } else {
        n = PhaseToPoints(140, points_.data(), colours_.data(), 140, 1, 1, 1);
      }
      EXPECT_EQ(n, 0);
      for (const Vec3f& p : points_) EXPECT_EQ(p, Vec3f(-1, -1, -1));
      EXPECT_EQ(IndexGrid[0][0], -1) << "no stale entry";
    }
}

TEST_F(PhaseToPointsTest, MissingInputsGiveNoPoints) {
  Load(2, 2, [](int r, int c) { return 0.0; });
  AllocateReferencePhaseMaps(2, 2);
  EXPECT_EQ(PhaseDifferenceToPoints(points_.data(), nullptr, PhaseMapSet.ReferencePhase, 32, 60, 0,
                                    200, 140, 140, 1, 1, 1, 1, 0),
            0);
  EXPECT_EQ(PhaseDifferenceToPoints(nullptr, colours_.data(), PhaseMapSet.ReferencePhase, 32, 60, 0,
                                    200, 140, 140, 1, 1, 1, 1, 0),
            0);
  EXPECT_EQ(PhaseDifferenceToPoints(points_.data(), colours_.data(), cv::Mat(), 32, 60, 0, 200, 140,
                                    140, 1, 1, 1, 1, 0),
            0);
  ReleasePhaseMaps();
  EXPECT_EQ(PhaseToPoints(1, points_.data(), nullptr, 1, 1, 1, 1), 0);
}

TEST_F(PhaseToPointsTest, ScanBuffersAreNeverWrittenPastTheirCapacity) {
  Load(4, 4, [](int r, int c) { return 0.0; });
  AllocateScanCloud(5, true);  // made for a smaller set
  EXPECT_EQ(PhaseToPoints(1, ScanCloud.ScanPoints, ScanCloud.ScanColors, 1, 1, 1, 1), 5);
  EXPECT_EQ(IndexGrid[1][0], 4);
  EXPECT_EQ(IndexGrid[1][1], kUntouched);
}

}  // namespace
