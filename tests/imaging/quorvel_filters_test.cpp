/*
 * Tests ApplyImageFilters, a chain of optional steps that runs in place on an IplImage, with each
 * step's switch and strength held in ImageFilterSettings. Each case compares a step with the
 * matching library call or with pixels worked out by hand. The cases cover the order of the
 * smoothing steps, the channel rules that turn a step off, the channel splits, kernels, edges,
 * morphology, rotation and plotting, and an exception that stops the chain part way. Random and
 * Filled build the sources. Filtered runs the chain on a clone, so the source is kept for the
 * comparison.
 */
#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/quorvel/display_image.h"
#include "imaging/quorvel/image_filters.h"
#include "imaging/quorvel/vxe_img_utilities.h"
#include "quorvel_test_images.h"

using Quorvel::ApplyImageFilters;
using Quorvel::ImageFilterSettings;
using Quorvel::VxeImgUtilities;
using namespace quorvel_test;

namespace {

IplImage* Random(int w, int h, int channels, int seed) {
  IplImage* img = NewImage(w, h, channels);
  cv::RNG rng(seed);
  // A fixed seed gives the same pixels on every run, and UNIFORM over [0, 256) covers every 8-bit
  // value.
  rng.fill(View(img), cv::RNG::UNIFORM, 0, 256);
  return img;
}

// Runs the chain on a copy of source and returns the result.
IplImage* Filtered(IplImage* source, const ImageFilterSettings& f) {
  // The chain works in place and can change the channel count, so it runs on a clone that the
  // caller then owns.
  IplImage* img = cvCloneImage(source);
  ApplyImageFilters(img, f);
  return img;
}

}  // namespace

TEST(ImageFiltersTest, WithEverySwitchOffTheImagePassesUnchanged) {
  ImagePtr source(Random(17, 9, 3, 1));
  ImagePtr out(Filtered(source.get(), ImageFilterSettings{}));
  EXPECT_TRUE(SameBytes(source.get(), out.get()));
}

TEST(ImageFiltersTest, SmoothingStepsRunGaussianThenMedianThenBlur) {
  ImagePtr source(Random(24, 16, 3, 2));
  ImageFilterSettings f;
  f.gaussian = f.median = f.blur = true;
  f.gaussian_strength = f.median_strength = f.blur_strength = 5;
  ImagePtr out(Filtered(source.get(), f));

  ImagePtr in_order(cvCloneImage(source.get()));
  VxeImgUtilities::GaussianSmoothing(in_order.get(), 5);
  VxeImgUtilities::MedianSmoothing(in_order.get(), 5);
  VxeImgUtilities::BlurSmoothing(in_order.get(), 5);
  ImagePtr reversed(cvCloneImage(source.get()));
  VxeImgUtilities::BlurSmoothing(reversed.get(), 5);
  VxeImgUtilities::MedianSmoothing(reversed.get(), 5);
  VxeImgUtilities::GaussianSmoothing(reversed.get(), 5);
  // The three steps are replayed by hand in both orders, and only Gaussian, median, blur matches,
  // which pins down the chain's order.
  EXPECT_TRUE(SameBytes(out.get(), in_order.get()));
  EXPECT_FALSE(SameBytes(out.get(), reversed.get()));
}

TEST(ImageFiltersTest, StepsWhoseChannelRuleFailsDoNothing) {
  ImagePtr colour(Random(12, 12, 3, 3));
  ImageFilterSettings f;
  f.adaptive_threshold = true;
  f.equalize = true;
  f.alpha_split = true;
  // Adaptive threshold and equalise work on one channel, and the alpha split needs a fourth
  // channel, so a three-channel image passes through unchanged.
  ImagePtr out(Filtered(colour.get(), f));
  EXPECT_TRUE(SameBytes(colour.get(), out.get()));

  // Two channels skip bilateral, dot patterns, Sobel, Laplacian and Canny.
  ImagePtr two(Random(12, 12, 2, 4));
  ImageFilterSettings g;
  g.bilateral = g.dot_patterns = g.sobel = g.laplacian = g.canny = true;
  ImagePtr out2(Filtered(two.get(), g));
  EXPECT_TRUE(SameBytes(two.get(), out2.get()));
}

TEST(ImageFiltersTest, GreyStepMakesTheLaterSplitDoNothing) {
  ImagePtr source(Random(10, 6, 3, 5));
  ImageFilterSettings f;
  f.rgb_to_gray = true;
  f.red_split = true;
  // rgb_to_gray runs before the split and leaves a single channel, so the red split does nothing
  // and the output is exactly the BGR-to-grey conversion.
  ImagePtr out(Filtered(source.get(), f));
  ASSERT_EQ(out->nChannels, 1);
  cv::Mat grey;
  cv::cvtColor(View(source.get()), grey, cv::COLOR_BGR2GRAY);
  EXPECT_EQ(cv::countNonZero(View(out.get()) != grey), 0);
}

TEST(ImageFiltersTest, SplitsTakeTheirChannelOfABlueFirstImage) {
  ImagePtr source(Filled(3, 3, {10, 20, 30, 40}));  // blue, green, red, alpha
  struct Case { bool ImageFilterSettings::*flag; int value; };
  for (const Case& c : {Case{&ImageFilterSettings::red_split, 30},
                        Case{&ImageFilterSettings::green_split, 20},
                        Case{&ImageFilterSettings::blue_split, 10},
                        Case{&ImageFilterSettings::alpha_split, 40}}) {
    ImageFilterSettings f;
    // A pointer to a bool member lets one loop switch on each split in turn.
    f.*c.flag = true;
    ImagePtr out(Filtered(source.get(), f));
    ASSERT_EQ(out->nChannels, 1);
    // The source holds blue 10, green 20, red 30 and alpha 40, so each split returns its own
    // channel; red_split, for example, gives 30.
    EXPECT_EQ(View(out.get()).at<uchar>(1, 1), c.value);
  }
}

TEST(ImageFiltersTest, AdaptiveThresholdAndEqualiseWorkOnGreyImages) {
  ImagePtr grey(Random(16, 16, 1, 6));
  ImageFilterSettings f;
  f.adaptive_threshold = true;
  ImagePtr out(Filtered(grey.get(), f));
  cv::Mat expected;
  // The reference uses block size 7, constant 5, Gaussian weights and inverted binary output, so
  // changing any of these in the chain breaks this comparison.
  cv::adaptiveThreshold(View(grey.get()), expected, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                        cv::THRESH_BINARY_INV, 7, 5.0);
  EXPECT_EQ(cv::countNonZero(View(out.get()) != expected), 0);

  ImageFilterSettings e;
  e.equalize = true;
  ImagePtr eq(Filtered(grey.get(), e));
  cv::equalizeHist(View(grey.get()), expected);
  EXPECT_EQ(cv::countNonZero(View(eq.get()) != expected), 0);
}

TEST(ImageFiltersTest, BrightnessAndContrastApplyBothStrengthsWhenEitherIsOn) {
  ImagePtr source(Filled(4, 4, {10, 10, 10}));
  ImageFilterSettings f;
  f.contrast = true;  // defaults: brightness 50, contrast 30
  ImagePtr out(Filtered(source.get(), f));
  // Only contrast is switched on, yet the default brightness of 50 is still added before the
  // scaling.
  EXPECT_EQ(View(out.get()).at<cv::Vec3b>(2, 2), cv::Vec3b(78, 78, 78));  // (10 + 50) * 1.3
}

TEST(ImageFiltersTest, FlipsReverseRowsOrColumns) {
  ImagePtr source(NewImage(2, 2, 1));
  cv::Mat m = View(source.get());
  m.at<uchar>(0, 0) = 1;
  m.at<uchar>(0, 1) = 2;
  m.at<uchar>(1, 0) = 3;
  m.at<uchar>(1, 1) = 4;
  auto values = [](IplImage* img) {
    const cv::Mat r = View(img);
    return std::vector<int>{r.at<uchar>(0, 0), r.at<uchar>(0, 1), r.at<uchar>(1, 0),
                            r.at<uchar>(1, 1)};
  };
  ImageFilterSettings h;
  h.flip_horizontal = true;
  ImagePtr rows(Filtered(source.get(), h));
  // flip_horizontal exchanges the two rows, turning 1 2 / 3 4 into 3 4 / 1 2, while flip_vertical
  // exchanges the columns.
  EXPECT_EQ(values(rows.get()), (std::vector<int>{3, 4, 1, 2}));
  ImageFilterSettings v;
  v.flip_vertical = true;
  ImagePtr cols(Filtered(source.get(), v));
  EXPECT_EQ(values(cols.get()), (std::vector<int>{2, 1, 4, 3}));
}

TEST(ImageFiltersTest, RotationKeepsTheFrameAndBlackensWhatLeavesIt) {
  ImagePtr source(Filled(200, 100, {255, 255, 255}));
  ImageFilterSettings f;
  f.rotation = true;
  f.rotation_angle = 90;
  ImagePtr out(Filtered(source.get(), f));
  ASSERT_EQ(out->width, 200);
  ASSERT_EQ(out->height, 100);
  // Rotated about its centre within the same 200 x 100 frame, the white area spans columns 50 to
  // 150. Columns 5 and 195 fall outside that band and turn black.
  EXPECT_EQ(View(out.get()).at<cv::Vec3b>(50, 100), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(View(out.get()).at<cv::Vec3b>(50, 5), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(View(out.get()).at<cv::Vec3b>(50, 195), cv::Vec3b(0, 0, 0));
}

TEST(ImageFiltersTest, DotPatternsDrawOneDiscPerCellInTheCellsMeanColour) {
  ImagePtr source(NewImage(25, 25, 1));
  cv::Mat m = View(source.get());
  m(cv::Rect(0, 0, 10, 10)).setTo(100);
  m(cv::Rect(10, 0, 10, 10)).setTo(200);
  ImageFilterSettings f;
  f.dot_patterns = true;
  // Size 10 divides the image into cells starting at 0, 10 and 20. Cell (0, 0) is all 100 and the
  // cell to its right is all 200, so their discs take those means, and the cell corners stay
  // black.
  f.dot_pattern_size = 10;
  ImagePtr out(Filtered(source.get(), f));
  ASSERT_EQ(out->nChannels, 3);  // a grey image is made 3-channel first
  const cv::Mat r = View(out.get());
  EXPECT_EQ(r.at<cv::Vec3b>(5, 5), cv::Vec3b(100, 100, 100));  // disc centre of cell (0, 0)
  EXPECT_EQ(r.at<cv::Vec3b>(5, 15), cv::Vec3b(200, 200, 200));
  EXPECT_EQ(r.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));  // between the discs
  EXPECT_EQ(r.at<cv::Vec3b>(0, 9), cv::Vec3b(0, 0, 0));
}

TEST(ImageFiltersTest, KernelsKeepFlatImagesAsTheirSumsAndOffsetsSay) {
  ImagePtr flat(Filled(9, 9, {90, 90, 90}));
  struct Case { bool ImageFilterSettings::*flag; int value; };
  for (const Case& c : {Case{&ImageFilterSettings::light_sharpness, 90},
                        Case{&ImageFilterSettings::high_sharpness, 90},
                        Case{&ImageFilterSettings::light_emboss, 128},
                        Case{&ImageFilterSettings::high_emboss, 128},
                        Case{&ImageFilterSettings::negative, 165}}) {
    ImageFilterSettings f;
    f.*c.flag = true;
    ImagePtr out(Filtered(flat.get(), f));
    EXPECT_EQ(View(out.get()).at<cv::Vec3b>(4, 4), cv::Vec3b::all(c.value));
    // On a flat image of 90, kernels that sum to 1 keep 90, emboss kernels that sum to 0 leave
    // only the 128 offset, and negative gives 255 - 90 = 165. The corner checks that the border
    // gives the same result.
    EXPECT_EQ(View(out.get()).at<cv::Vec3b>(0, 0), cv::Vec3b::all(c.value));
  }
  // A step edge: light emboss reads 128 + the edge's difference below right.
  ImagePtr edge(NewImage(6, 6, 1));
  View(edge.get())(cv::Rect(3, 0, 3, 6)).setTo(10);
  ImageFilterSettings e;
  e.light_emboss = true;
  ImagePtr out(Filtered(edge.get(), e));
  // The 3 x 3 window at (2, 2) spans columns 1 to 3, and only column 3 holds 10. That column is j
  // = 2, where k is 0, 1 and 1 for i = 0, 1 and 2, which adds 20 to 128.
  EXPECT_EQ(View(out.get()).at<uchar>(2, 2), 128 + 10 + 10);  // k = sign(i + j - 2)
}

TEST(ImageFiltersTest, EdgeStepsReplaceTheImageByOneGreyChannel) {
  ImagePtr flat(Filled(12, 12, {40, 80, 120}));
  for (bool ImageFilterSettings::*flag :
       {&ImageFilterSettings::sobel, &ImageFilterSettings::laplacian, &ImageFilterSettings::canny}) {
    ImageFilterSettings f;
    f.*flag = true;
    // Aperture 3 is set so the library accepts Canny; each edge step leaves one channel, and on a
    // flat image that channel is all zero.
    f.canny_aperture = 3;
    ImagePtr out(Filtered(flat.get(), f));
    ASSERT_EQ(out->nChannels, 1);
    EXPECT_EQ(cv::countNonZero(View(out.get())), 0);  // no edges in a flat image
  }
  // Sobel adds the clipped vertical and horizontal responses.
  ImagePtr step(NewImage(8, 8, 1));
  View(step.get())(cv::Rect(4, 0, 4, 8)).setTo(50);
  ImageFilterSettings s;
  s.sobel = true;
  s.sobel_aperture = 3;
  ImagePtr out(Filtered(step.get(), s));
  // At column 3 the x kernel takes column 4 minus column 2 (50), weighted 1 + 2 + 1 down the rows,
  // and the y response is 0. At column 1 the window covers only zeros.
  EXPECT_EQ(View(out.get()).at<uchar>(4, 3), 200);  // 4 * 50 across the edge
  EXPECT_EQ(View(out.get()).at<uchar>(4, 1), 0);
}

TEST(ImageFiltersTest, BoundaryIsTheImageMinusItsErosion) {
  ImagePtr square(NewImage(10, 10, 1));
  View(square.get())(cv::Rect(2, 2, 6, 6)).setTo(255);
  ImageFilterSettings f;
  f.boundary = true;  // 3 x 3
  ImagePtr out(Filtered(square.get(), f));
  const cv::Mat r = View(out.get());
  EXPECT_EQ(r.at<uchar>(2, 2), 255);
  EXPECT_EQ(r.at<uchar>(2, 5), 255);
  EXPECT_EQ(r.at<uchar>(4, 4), 0);  // interior
  EXPECT_EQ(r.at<uchar>(0, 0), 0);
  // Eroding with a 3 x 3 shape shrinks the 6 x 6 square to its 4 x 4 core, so the boundary keeps
  // 36 - 16 = 20 pixels.
  EXPECT_EQ(cv::countNonZero(r), 20);  // the one-pixel ring of a 6 x 6 square
}

TEST(ImageFiltersTest, MorphologyUsesItsShapesAndAnchors) {
  ImagePtr dot(NewImage(21, 21, 1));
  View(dot.get()).at<uchar>(10, 10) = 255;
  ImageFilterSettings d;
  d.dilate = true;  // 7 x 7 rectangle anchored at (3, 3): centred
  ImagePtr grown(Filtered(dot.get(), d));
  // Dilating a single lit pixel with the centred 7 x 7 rectangle lights rows and columns 7 to 13.
  // Erosion removes the lone pixel entirely.
  EXPECT_EQ(cv::countNonZero(View(grown.get())), 49);
  EXPECT_EQ(View(grown.get()).at<uchar>(7, 7), 255);
  EXPECT_EQ(View(grown.get()).at<uchar>(13, 13), 255);
  ImageFilterSettings e;
  e.erode = true;
  ImagePtr gone(Filtered(dot.get(), e));
  EXPECT_EQ(cv::countNonZero(View(gone.get())), 0);

  // Closing with a 5 x 5 cross anchored at (1, 1) matches the library's own
  // closing with that element.
  ImagePtr noise(Random(20, 20, 1, 7));
  ImageFilterSettings c;
  c.close = true;
  // close_strength 5 selects the 5 x 5 cross that the reference builds below.
  c.close_strength = 5;
  ImagePtr closed(Filtered(noise.get(), c));
  cv::Mat expected;
  cv::morphologyEx(View(noise.get()), expected, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(5, 5), cv::Point(1, 1)),
                   cv::Point(1, 1));
  EXPECT_EQ(cv::countNonZero(View(closed.get()) != expected), 0);
}

TEST(ImageFiltersTest, PlotStepReplacesTheImageByTheProfileOfItsMiddleRow) {
  ImagePtr source(Random(64, 32, 3, 8));
  ImageFilterSettings f;
  f.plot.plot = true;
  ImagePtr out(Filtered(source.get(), f));
  // The plot has a fixed 300 x 260 size that does not follow the 64 x 32 source.
  EXPECT_EQ(out->width, 300);
  EXPECT_EQ(out->height, 260);
  EXPECT_EQ(out->nChannels, 3);
}

TEST(ImageFiltersTest, RefusedCannyApertureThrowsAfterEarlierStepsChangedTheImage) {
  IplImage* img = Filled(8, 8, {10, 20, 30});
  View(img).at<cv::Vec3b>(0, 0) = cv::Vec3b(250, 250, 250);
  ImagePtr before(cvCloneImage(img));
  ImageFilterSettings f;
  f.gaussian = true;  // step 1
  f.gaussian_strength = 3;
  f.canny = true;  // step 17, aperture 1 is refused by the library
  f.canny_aperture = 1;
  f.flip_horizontal = true;  // step 30, never reached
  // ApplyImageFilters neither catches the library's exception nor undoes earlier steps, so img
  // holds exactly the Gaussian result. For that reason img is a raw pointer released by hand.
  EXPECT_THROW(ApplyImageFilters(img, f), cv::Exception);
  ASSERT_EQ(img->nChannels, 3);  // Canny never replaced it
  ImagePtr smoothed(cvCloneImage(before.get()));
  VxeImgUtilities::GaussianSmoothing(smoothed.get(), 3);
  EXPECT_TRUE(SameBytes(img, smoothed.get()));  // smoothed, not flipped
  cvReleaseImage(&img);
}

TEST(ImageFiltersTest, SetterRangesAcceptOnlyTheirValues) {
  // Only the listed points are checked: strengths 3 but not 1 or 4, aperture 1 but not 2, dot size
  // 6 but not 5, morphology 5 but not 4, and boundary 2 but not 1.
  EXPECT_FALSE(Quorvel::IsAcceptedSmoothingStrength(4));
  EXPECT_FALSE(Quorvel::IsAcceptedSmoothingStrength(1));
  EXPECT_TRUE(Quorvel::IsAcceptedSmoothingStrength(3));
  EXPECT_TRUE(Quorvel::IsAcceptedApertureSize(1));
  EXPECT_FALSE(Quorvel::IsAcceptedApertureSize(2));
  EXPECT_FALSE(Quorvel::IsAcceptedDotPatternSize(5));
  EXPECT_TRUE(Quorvel::IsAcceptedDotPatternSize(6));
  EXPECT_FALSE(Quorvel::IsAcceptedMorphologyStrength(4));
  EXPECT_TRUE(Quorvel::IsAcceptedMorphologyStrength(5));
  EXPECT_FALSE(Quorvel::IsAcceptedBoundaryStrength(1));
  EXPECT_TRUE(Quorvel::IsAcceptedBoundaryStrength(2));
}
