// The sinusoidal generators (single-precision accumulation, tiling) and the
// fringe image slots.
#include "scanning/fringe_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>

#include "scanning/state.h"
#include "support/scripted_dialogs.h"

namespace {

class FringePatterns : public testing::Test {
 protected:
  void SetUp() override {
    ReleaseFringeImages();
    FringePatternSet.FringeType = 2;
    FringePatternSet.PatternsGenerated = 0;
  }
  void TearDown() override { SetUp(); }
  testing_support::ScopedScriptedDialogs dialogs_;
};

int PresentSlots() {
  int n = 0;
  for (int k = 0; k < FringePatternSetState::kSlots; ++k) n += FringeSlotPresent(k) ? 1 : 0;
  return n;
}

// Samples of one period, computed independently with the angle accumulated in
// single precision; with a double-precision angle samples 3 to 6 (pitch 7,
// shift 0) and 4 to 6 (shift -2 pi / 3) would differ in their last bit.
TEST_F(FringePatterns, OnePeriodIsAccumulatedInSinglePrecision) {
  struct Case {
    double shift;
    float expected[7];
  };
  const Case cases[] = {
      {0.0,
       {0x1.fe0000p+7f, 0x1.9dfd6ap+7f, 0x1.8c83aap+6f, 0x1.940bf8p+3f, 0x1.940c28p+3f,
        0x1.8c83b8p+6f, 0x1.9dfd6ep+7f}},
      {-2.094395160675049,
       {0x1.fdfffcp+5f, 0x1.5c2976p+7f, 0x1.f2abcap+7f, 0x1.d1b0dep+7f, 0x1.120e5ep+7f,
        0x1.104970p+5f, 0x1.6c901cp+0f}},
  };
  for (const Case& c : cases) {
    cv::Mat image(3, 16, CV_32FC1, cv::Scalar(-1));
    EXPECT_EQ(GenerateSinusoidalPattern(image, true, 7, 16, 3, c.shift, 127.5, 127.5), 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(image.at<float>(y, x), c.expected[x % 7]) << "row " << y << " column " << x;
  }
}

TEST_F(FringePatterns, TilingFillsPartialPeriodsAndBothOrientations) {
  // Pitch 30 over 512 columns: the last two columns restart the profile.
  cv::Mat wide(2, 512, CV_32FC1);
  GenerateSinusoidalPattern(wide, true, 30, 512, 2, 0.3, 100, 50);
  EXPECT_EQ(wide.at<float>(1, 510), wide.at<float>(1, 0));
  EXPECT_EQ(wide.at<float>(1, 511), wide.at<float>(1, 1));
  EXPECT_NE(wide.at<float>(1, 509), wide.at<float>(1, 0));

  // Pitch larger than the image: only the first samples appear.
  cv::Mat narrow(2, 2, CV_32FC1);
  GenerateSinusoidalPattern(narrow, true, 360, 2, 2, 0.0, 127.5, 127.5);
  EXPECT_EQ(narrow.at<float>(0, 0), 255.0f);
  EXPECT_GT(narrow.at<float>(0, 0), narrow.at<float>(0, 1));
  EXPECT_EQ(narrow.at<float>(1, 1), narrow.at<float>(0, 1));

  // Horizontal fringes vary along y only: a vertical profile of the same samples.
  cv::Mat vertical(5, 40, CV_32FC1), horizontal(40, 5, CV_32FC1);
  GenerateSinusoidalPattern(vertical, true, 16, 40, 5, 1.0, 127.5, 127.5);
  GenerateSinusoidalPattern(horizontal, false, 16, 5, 40, 1.0, 127.5, 127.5);
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_EQ(horizontal.at<float>(i, j), vertical.at<float>(j, i));
}

TEST_F(FringePatterns, DefaultSetIsFourVerticalPatterns) {
  GenerateFringePatterns(32, 127.5, 127.5, 512, 512);
  ASSERT_EQ(PresentSlots(), 4);
  EXPECT_EQ(FringePatternSet.PatternsGenerated, 1);
  EXPECT_EQ(dialogs_->MessageLog(),
            (std::vector<std::string>{
                "Done|4-Step sinusoidal patterns has been generated successfully!"}));
  EXPECT_EQ(dialogs_->boxes[0].icon, platform::BoxIcon::Information);
  const cv::Mat& s0 = FringePatternSet.Slots[0];
  const cv::Mat& s2 = FringePatternSet.Slots[2];
  ASSERT_EQ(s0.size(), cv::Size(512, 512));
  ASSERT_EQ(s0.type(), CV_32FC1);
  for (int y : {0, 200, 511}) {
    EXPECT_EQ(s0.at<float>(y, 0), 255.0f);
    EXPECT_EQ(s2.at<float>(y, 0), 0.0f);
  }
  // Every row is the same and the profile repeats every 32 columns.
  EXPECT_EQ(cv::countNonZero(s0.row(0) != s0.row(511)), 0);
  EXPECT_EQ(cv::countNonZero(s0.colRange(0, 480) != s0.colRange(32, 512)), 0);
  // Slot 1 is a quarter period on (shift pi / 2): 127.5 + 127.5 cos(pi / 2) at column 0.
  EXPECT_NEAR(FringePatternSet.Slots[1].at<float>(0, 0), 127.5f, 1e-4);
}

TEST_F(FringePatterns, EachTypeFillsItsStepCountAndAReleaseEmptiesEverySlot) {
  struct Case {
    int type, steps;
    const char* text;
  };
  const Case cases[] = {{8, 7, "Done|7-Step sinusoidal patterns has been generated successfully!"},
                        {1, 3, "Done|3-Step sinusoidal patterns has been generated successfully!"},
                        {7, 5, "Done|5-Step sinusoidal patterns has been generated successfully!"},
                        {6, 4, "Done|4-Step sinusoidal patterns has been generated successfully!"}};
  for (const Case& c : cases) {
    dialogs_->Clear();
    FringePatternSet.FringeType = c.type;
    GenerateFringePatterns(8, 100, 50, 20, 10);
    EXPECT_EQ(PresentSlots(), c.steps) << c.type;
    for (int k = 0; k < c.steps; ++k) EXPECT_TRUE(FringeSlotPresent(k));
    EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{c.text});
    // Horizontal types vary along y.
    const cv::Mat& s0 = FringePatternSet.Slots[0];
    EXPECT_EQ(s0.at<float>(3, 0) == s0.at<float>(3, 5), c.type > 4);
  }
  // After a 7-step set and a release, a 3-step set finds nothing in slots 3..6.
  FringePatternSet.FringeType = 4;
  GenerateFringePatterns(8, 100, 50, 20, 10);
  ReleaseFringeImages();
  EXPECT_EQ(PresentSlots(), 0);
  FringePatternSet.FringeType = 1;
  GenerateFringePatterns(8, 100, 50, 20, 10);
  EXPECT_EQ(PresentSlots(), 3);
  for (int k = 3; k < 7; ++k) EXPECT_FALSE(FringeSlotPresent(k));
}

TEST_F(FringePatterns, PitchZeroDoesNothing) {
  GenerateFringePatterns(32, 127.5, 127.5, 16, 16);
  dialogs_->Clear();
  FringePatternSet.PatternsGenerated = 0;
  GenerateFringePatterns(0, 127.5, 127.5, 16, 16);
  EXPECT_EQ(PresentSlots(), 4) << "the earlier set stays";
  EXPECT_TRUE(dialogs_->boxes.empty());
  EXPECT_EQ(FringePatternSet.PatternsGenerated, 0);
}

TEST_F(FringePatterns, ShiftTablesMatchTheWrappingFormulas) {
  EXPECT_EQ(FringePhaseShift(3, 0), -2.094395160675049);
  EXPECT_EQ(FringePhaseShift(3, 0), -double(float(2 * M_PI / 3))) << "single precision";
  EXPECT_EQ(FringePhaseShift(3, 2), 2.094395160675049);
  EXPECT_EQ(FringePhaseShift(4, 3), 3 * M_PI / 2);
  EXPECT_EQ(FringePhaseShift(5, 0), -M_PI);
  EXPECT_EQ(FringePhaseShift(7, 6), 2 * M_PI);
  EXPECT_EQ(FringeStepCount(5), 3);
  EXPECT_EQ(FringeStepCount(9), 0);
  // A slot outside the set is refused, not read past the table's end.
  for (int steps : {3, 4, 5, 7}) {
    EXPECT_THROW(FringePhaseShift(steps, steps), cv::Exception) << steps;
    EXPECT_THROW(FringePhaseShift(steps, -1), cv::Exception) << steps;
  }
}

TEST_F(FringePatterns, VirtualPatternSlotsAreFourByteImages) {
  CreateVirtualPatternImages(64, 48);
  ASSERT_EQ(PresentSlots(), 4);
  EXPECT_EQ(FringePatternSet.Slots[3].type(), CV_8UC1);
  EXPECT_EQ(FringePatternSet.Slots[3].size(), cv::Size(64, 48));
}

}  // namespace
