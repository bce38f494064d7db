/*
 * Tests the plotting classes. They cover Series copying and colours; Figure size, value range and
 * axis placement; PlotManager's figures and how it hands over images; and the row profile that
 * VxeImgUtilities draws with them. The expected positions are worked out from the figure's
 * geometry: a 30-pixel border and a plot area scaled to the value range. Curves and axes are
 * checked at single pixels. Text is checked only by counting pixels in a box that differ from the
 * background, since the glyph shapes are not fixed here.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/quorvel/plots.h"
#include "imaging/quorvel/vxe_img_utilities.h"
#include "quorvel_test_images.h"

using Quorvel::Figure;
using Quorvel::PlotManager;
using Quorvel::Series;
using Quorvel::VxeImgUtilities;
using namespace quorvel_test;

namespace {

const cv::Vec3b kWhite(255, 255, 255);
const cv::Vec3b kBlack(0, 0, 0);
const cv::Vec3b kRedCurve(0, 0, 200);  // (200, 0, 0) given red first

// At takes x before y, whereas Mat::at takes the row first.
cv::Vec3b At(IplImage* img, int x, int y) { return View(img).at<cv::Vec3b>(y, x); }

// Anti-aliased lines blend into what lies under them: a curve pixel is within
// a band of its colour.
::testing::AssertionResult NearColour(IplImage* img, int x, int y, cv::Vec3b colour) {
  // A channel may differ by up to 60 from the expected colour.
  const cv::Vec3b p = View(img).at<cv::Vec3b>(y, x);
  for (int c = 0; c < 3; ++c)
    if (std::abs(p[c] - colour[c]) > 60)
      return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << p;
  return ::testing::AssertionSuccess();
}

// Counts the pixels in r that differ from the background; used where text makes exact pixels
// unknown.
int NonBackground(IplImage* img, cv::Rect r, cv::Vec3b background) {
  int n = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) n += At(img, x, y) != background;
  return n;
}

Series Constant(int count, float value) {
  // The buffer is handed to SetData; nothing here frees it.
  float* v = new float[count];
  for (int i = 0; i < count; ++i) v[i] = value;
  Series s;
  s.SetData(count, v);
  return s;
}

// The profile of a one-row grey image [0, 50, 100] in a 300 x 260 plot with
// border 30: x steps of 80 pixels, 2 pixels per grey level.
IplImage* RampPlot(bool labels, bool invert) {
  ImagePtr img(NewImage(3, 1, 1));
  View(img.get()).at<uchar>(0, 1) = 50;
  View(img.get()).at<uchar>(0, 2) = 100;
  return VxeImgUtilities::GetPlottedImageFromInputImage(img.get(), false, false, false, false,
                                                        invert, true, labels, 200, 0, 0, "RGB",
                                                        "Sin", 300, 200, 30, 0);
}

}  // namespace

TEST(QuorvelPlotsTest, SeriesOwnAndCopyTheirValues) {
  Series a = Constant(3, 5.0f);
  // The copy gets its own values, so the later change to a does not reach b.
  Series b(a);
  a.Values[0] = 9.0f;
  EXPECT_FLOAT_EQ(b.Values[0], 5.0f);
  Series c;
  // Assignment copies the values as they are now, 9 included.
  c = a;
  EXPECT_FLOAT_EQ(c.Values[0], 9.0f);
  EXPECT_EQ(c.Count, 3);
  // Clear also sets AutoColor back to true.
  a.Clear();
  EXPECT_EQ(a.Count, 0);
  EXPECT_EQ(a.Values, nullptr);
  EXPECT_TRUE(a.AutoColor);

  Series s;
  // The values come back in reverse order in val: 20, 300, 0. The -5 is stored as 0, while 300 is
  // kept, not cut to 255.
  s.SetColor(-5, 300, 20, false);
  EXPECT_DOUBLE_EQ(s.Color.val[0], 20);
  EXPECT_DOUBLE_EQ(s.Color.val[1], 300);
  EXPECT_DOUBLE_EQ(s.Color.val[2], 0);
  EXPECT_DOUBLE_EQ(s.Color.val[3], 0);
  EXPECT_FALSE(s.AutoColor);
}

TEST(QuorvelPlotsTest, SmallFiguresAreRaisedToTheirMinimumSize) {
  Figure f("f");
  f.Add(Constant(4, 1.0f));
  f.CalcPlot();
  ASSERT_NE(f.Image, nullptr);
  EXPECT_EQ(f.Image->width, 160);
  // 260 is the figure's minimum height, 2 * 30 + 200.
  EXPECT_EQ(f.Image->height, 260);
  cvReleaseImage(&f.Image);
}

TEST(QuorvelPlotsTest, PlotBytesTakesEveryStepthByteAsOneSeries) {
  PlotManager manager;
  const unsigned char row[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Starting at row + 2 with 3 values and a step of 3 takes the bytes 3, 6 and 9.
  Quorvel::PlotBytes(manager, "RGB", row + 2, 3, 3, 0, 0, 0);
  ASSERT_EQ(manager.Figures.size(), 1u);
  ASSERT_NE(manager.ActiveSeries, nullptr);
  ASSERT_EQ(manager.ActiveSeries->Count, 3);
  EXPECT_EQ(std::vector<float>(manager.ActiveSeries->Values, manager.ActiveSeries->Values + 3),
            (std::vector<float>{3, 6, 9}));
  EXPECT_TRUE(manager.ActiveSeries->AutoColor);  // no colour given

  // "rgb" differs from "RGB", so a second figure is made; the colour 10 switches AutoColor off.
  Quorvel::PlotBytes(manager, "rgb", row, 2, 1, 10, 0, 0);  // names are exact
  EXPECT_EQ(manager.Figures.size(), 2u);
  EXPECT_FALSE(manager.ActiveSeries->AutoColor);
  Quorvel::PlotBytes(manager, "none", row, 0, 1, 0, 0, 0);  // count 0: nothing
  EXPECT_EQ(manager.Figures.size(), 2u);
  EXPECT_EQ(manager.GetPlottedImage("none"), nullptr);
  // No image exists before CalulatePlot has drawn the figures.
  EXPECT_EQ(manager.GetPlottedImage("RGB"), nullptr);  // not drawn yet
}

TEST(QuorvelPlotsTest, PlottedImageIsHandedOutOnce) {
  PlotManager manager;
  const unsigned char row[] = {10, 20, 30};
  Quorvel::PlotBytes(manager, "A", row, 3, 1, 0, 0, 0);
  // Draws every figure; the first GetPlottedImage hands the image to the caller, and a second call
  // for it gives null.
  manager.CalulatePlot();
  IplImage* image = manager.GetPlottedImage("A");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(manager.GetPlottedImage("A"), nullptr);
  cvReleaseImage(&image);
  manager.mLabel("x");  // draws again; the manager releases what it keeps
}

TEST(QuorvelPlotsTest, AutomaticColoursFollowTheCycleInSeriesOrder) {
  Figure f("f");
  // Eleven auto-coloured series: the cycle has ten colours, so series 10 repeats series 0's (200,
  // 200, 200).
  for (int i = 0; i < 11; ++i) f.Add(Constant(2, static_cast<float>(i)));
  f.CalcPlot();
  auto colour = [&](int i) {
    return cv::Vec3d(f.Series[i].Color.val[0], f.Series[i].Color.val[1], f.Series[i].Color.val[2]);
  };
  EXPECT_EQ(colour(0), cv::Vec3d(200, 200, 200));
  EXPECT_EQ(colour(1), cv::Vec3d(255, 60, 60));
  EXPECT_EQ(colour(2), cv::Vec3d(60, 255, 60));
  EXPECT_EQ(colour(9), cv::Vec3d(0, 0, 185));
  EXPECT_EQ(colour(10), cv::Vec3d(200, 200, 200));
  EXPECT_TRUE(f.Series[0].AutoColor);
  cvReleaseImage(&f.Image);
}

TEST(QuorvelPlotsTest, LegendShowsTheColourOfTheDrawingBefore) {
  Figure f("f");
  Series s = Constant(5, 3.0f);
  s.Label = "R";
  f.Add(s);
  // The legend line runs from (width - 45, 11) to (width - 30, 11).
  f.CalcPlot();
  // The first drawing takes the legend colour before the auto colour is set, so it is (0, 0, 0);
  // only the second drawing shows the series' colour.
  EXPECT_EQ(At(f.Image, 160 - 38, 11), kBlack);  // never drawn: (0, 0, 0)
  f.CalcPlot();
  EXPECT_EQ(At(f.Image, 160 - 38, 11), cv::Vec3b(200, 200, 200));
  cvReleaseImage(&f.Image);
}

TEST(QuorvelPlotsTest, AllNegativeValuesPutTheAxisOnTheTopMargin) {
  Figure f("f");
  float* v = new float[2]{-10.0f, -5.0f};
  Series s;
  s.SetData(2, v);
  f.Add(s);
  f.CalcPlot();
  // The maximum starts at FLT_MIN, the smallest positive float, and no value exceeds it, so the
  // range runs from -10 up to about 0.
  EXPECT_FLOAT_EQ(f.MaxY, FLT_MIN);
  EXPECT_FLOAT_EQ(f.MinY, -10.0f);
  // Zero is the top of the range, so the horizontal axis lies on the top margin, row 30.
  EXPECT_EQ(At(f.Image, 100, 30), kBlack);  // the horizontal axis
  EXPECT_EQ(At(f.Image, 100, 230), kWhite);  // not at the bottom margin
  cvReleaseImage(&f.Image);
}

TEST(QuorvelPlotsTest, ConstantSeriesIsDrawnInTheMiddleOfAWidenedRange) {
  Figure f("f");
  f.Add(Constant(4, 100.0f));
  f.CalcPlot();
  // A constant range is widened by half the value on each side: 100 gives 50..150. 200 rows over a
  // range of 100 is 2 rows per unit, and 100 sits 50 above the minimum, so the curve is at row 230
  // - 100 = 130.
  EXPECT_FLOAT_EQ(f.MinY, 50.0f);
  EXPECT_FLOAT_EQ(f.MaxY, 150.0f);
  EXPECT_TRUE(NearColour(f.Image, 100, 130, cv::Vec3b(200, 200, 200)));  // 260 - 30 - 100
  cvReleaseImage(&f.Image);

  Figure zero("z");
  zero.Add(Constant(4, 0.0f));
  zero.CalcPlot();  // a zero range must not scale to infinity
  // For zero, the widening is ±0.5.
  EXPECT_FLOAT_EQ(zero.MinY, -0.5f);
  EXPECT_FLOAT_EQ(zero.MaxY, 0.5f);
  cvReleaseImage(&zero.Image);
}

TEST(QuorvelPlotsTest, ProfileDrawsCurveAxesAndLabelsWhereTheScaleSays) {
  ImagePtr plot(RampPlot(true, false));
  ASSERT_TRUE(plot);
  ASSERT_EQ(plot->width, 300);
  ASSERT_EQ(plot->height, 260);
  // Curve points (30, 230), (110, 130), (190, 30); circles of radius 1.
  EXPECT_EQ(At(plot.get(), 111, 130), kRedCurve);
  EXPECT_EQ(At(plot.get(), 109, 130), kRedCurve);
  EXPECT_EQ(At(plot.get(), 190, 31), kRedCurve);
  EXPECT_TRUE(NearColour(plot.get(), 150, 80, kRedCurve));  // the line between the last two
  // Nothing is drawn to the right of the last point.
  EXPECT_EQ(At(plot.get(), 230, 130), kWhite);
  // Axes: the horizontal one at value 0 (row 230), the vertical one at x = 30.
  EXPECT_EQ(At(plot.get(), 250, 230), kBlack);
  EXPECT_EQ(At(plot.get(), 30, 100), kBlack);
  EXPECT_EQ(At(plot.get(), 280, 100), kWhite);
  // Value labels: the maximum "100.0" ending at (6, 25), "0.0" at (6, 235),
  // the count "3" at (264, 240) and the origin "0" at (30, 240).
  EXPECT_GT(NonBackground(plot.get(), cv::Rect(6, 18, 25, 8), kWhite), 0);
  EXPECT_GT(NonBackground(plot.get(), cv::Rect(6, 228, 20, 8), kWhite), 0);
  EXPECT_GT(NonBackground(plot.get(), cv::Rect(264, 233, 8, 8), kWhite), 0);
  EXPECT_GT(NonBackground(plot.get(), cv::Rect(30, 233, 8, 8), kWhite), 0);
  // Legend: a line in the curve colour and the label "Sin" after it.
  EXPECT_EQ(At(plot.get(), 262, 11), kRedCurve);
  EXPECT_GT(NonBackground(plot.get(), cv::Rect(275, 5, 20, 12), kWhite), 0);

  ImagePtr unlabelled(RampPlot(false, false));
  // Without labels, no legend line or text is drawn.
  EXPECT_EQ(At(unlabelled.get(), 262, 11), kWhite);
  EXPECT_EQ(NonBackground(unlabelled.get(), cv::Rect(275, 5, 20, 12), kWhite), 0);

  ImagePtr inverted(RampPlot(false, true));
  // Inverting swaps background and axis colours but leaves the curve colour as it is.
  EXPECT_EQ(At(inverted.get(), 280, 100), kBlack);
  EXPECT_EQ(At(inverted.get(), 250, 230), kWhite);
  EXPECT_EQ(At(inverted.get(), 111, 130), kRedCurve);
}

TEST(QuorvelPlotsTest, ProfileOfAllChannelsDrawsRedGreenAndBlueFromTheirBytes) {
  ImagePtr img(Filled(4, 3, {0, 50, 100}));  // blue 0, green 50, red 100
  ASSERT_EQ(img->widthStep, 12);  // no row padding: the last row ends the buffer
  ImagePtr plot(VxeImgUtilities::GetPlottedImageFromInputImage(
      img.get(), false, false, false, true, false, true, true, 150, 150, 150, "RGB", "x", 300,
      200, 30, 2));
  ASSERT_TRUE(plot);
  // A value of 100 is the top of the range (row 30), 50 lies at row 130, and 0 lies at row 230,
  // where blue covers the axis.
  EXPECT_TRUE(NearColour(plot.get(), 150, 30, cv::Vec3b(0, 0, 200)));   // red at 100
  EXPECT_TRUE(NearColour(plot.get(), 150, 130, cv::Vec3b(0, 200, 0)));  // green at 50
  EXPECT_TRUE(NearColour(plot.get(), 150, 230, cv::Vec3b(200, 0, 0)));  // blue at 0, over the axis
}

TEST(QuorvelPlotsTest, ProfileRowsBeyondTheImageAreClampedToTheLastRow) {
  ImagePtr img(NewImage(4, 2, 1));
  cv::Mat m = View(img.get());
  m.row(0).setTo(0);
  m.at<uchar>(1, 0) = 10;
  m.at<uchar>(1, 3) = 90;
  auto plot_row = [&](int row) {
    return VxeImgUtilities::GetPlottedImageFromInputImage(img.get(), true, false, false, false,
                                                          false, true, true, 0, 0, 0, "RGB", "",
                                                          -1, -1, 30, row);
  };
  // Row 50 is past the 2-row image and is clamped to row 1, so it matches row 1's plot; row 0 is
  // all zero and differs.
  ImagePtr last(plot_row(1)), beyond(plot_row(50)), first(plot_row(0));
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(SameBytes(last.get(), beyond.get()));
  EXPECT_FALSE(SameBytes(first.get(), beyond.get()));
}
