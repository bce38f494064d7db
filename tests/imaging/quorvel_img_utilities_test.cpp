/*
 * Unit tests for the VxeImgUtilities helpers and CopyToolkitPixelsToImage. Inputs are small
 * IplImage or cv::Mat images with known or seeded random pixels. Outputs are checked against
 * hand-worked numbers or against the matching OpenCV call. Results are held in ImagePtr, or
 * released by hand where a function replaces the caller's pointer. Besides the normal results, the
 * tests pin down refusals: null input, an unsupported channel count or depth, or a zero or
 * negative size gives null, or leaves the input and outputs as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/quorvel/vxe_img_utilities.h"
#include "quorvel_test_images.h"

using Quorvel::VxeImgUtilities;
using namespace quorvel_test;

namespace {

// The fixed seed gives the same pixels on every run; with bounds [0, 256) an 8-bit image can
// receive any byte value.
cv::Mat RandomImage(int w, int h, int type, int seed) {
  cv::Mat m(h, w, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// cvIplImage only makes a header over m's data, so it is cloned. The functions under test can then
// change or replace the image without touching m. The caller owns the clone.
IplImage* ImageOf(const cv::Mat& m) {
  IplImage header = cvIplImage(m);
  return cvCloneImage(&header);
}

}  // namespace

TEST(VxeImgUtilitiesTest, NewSizeFitsTheLongerSourceSideToTheShorterTargetSide) {
  struct Case { int sw, sh, tw, th, w, h; };
  // Example: for 640x480 into 300x200, the shorter target side 200 goes to the longer source side
  // 640, and the height becomes 480*200/640 = 150. For 3000x2000 into 1920x992, the height is
  // 2000*992/3000 = 661.3, truncated to 661.
  for (const Case& c : std::vector<Case>{{640, 480, 300, 200, 200, 150},
                                         {480, 640, 300, 200, 150, 200},
                                         {3000, 2000, 1920, 992, 992, 661},
                                         {100, 100, 50, 400, 50, 50}}) {
    int w = -1, h = -1;
    VxeImgUtilities::GetNewSizeUsingAspect(c.sw, c.sh, c.tw, c.th, w, h);
    EXPECT_EQ(w, c.w) << c.sw << "x" << c.sh;
    EXPECT_EQ(h, c.h) << c.sw << "x" << c.sh;
  }
  // The outputs start at 7 and 9 so that any write is seen; a zero source side and a negative
  // target side must each leave them alone.
  int w = 7, h = 9;
  VxeImgUtilities::GetNewSizeUsingAspect(640, 0, 300, 200, w, h);
  VxeImgUtilities::GetNewSizeUsingAspect(640, 480, -1, 200, w, h);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 9);
}

TEST(VxeImgUtilitiesTest, ResizeWithUnknownInterpolationIsNearestNeighbour) {
  const cv::Mat source = RandomImage(64, 48, CV_8UC3, 1);
  ImagePtr img(ImageOf(source));
  // Interpolation code 9 is not a known mode and falls back to nearest neighbour; 64x48 fitted
  // into 30x20 gives 20x15.
  ImagePtr out(VxeImgUtilities::GetResizedImageWithAspectRatio(img.get(), 30, 20, 9));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width, 20);
  EXPECT_EQ(out->height, 15);
  cv::Mat expected;
  cv::resize(source, expected, cv::Size(20, 15), 0, 0, cv::INTER_NEAREST);
  // reshape(1) turns the channels into separate elements, so countNonZero counts every differing
  // sample of the 3-channel images.
  EXPECT_EQ(cv::countNonZero(View(out.get()).reshape(1) != expected.reshape(1)), 0);

  EXPECT_EQ(VxeImgUtilities::GetResizedImageWithAspectRatio(img.get(), 0, 20, 1), nullptr);
  EXPECT_EQ(VxeImgUtilities::GetResizedImageWithoutAspectRatio(nullptr, 5, 5, 1), nullptr);
  // A side that would shrink to nothing gives no image.
  ImagePtr thin(NewImage(1000, 1, 1));
  // 1000x1 fitted into 10x10 gives a height of 1*10/1000 = 0, so no image is made.
  EXPECT_EQ(VxeImgUtilities::GetResizedImageWithAspectRatio(thin.get(), 10, 10, 1), nullptr);
}

TEST(VxeImgUtilitiesTest, InPlaceResizeReplacesTheCallersHandle) {
  IplImage* img = NewImage(64, 48, 3);
  // Without the aspect ratio, the exact 10x30 is used, even though that changes the shape.
  VxeImgUtilities::ResizeImageWithOutAspectRatio(img, 10, 30, 1);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 10);
  EXPECT_EQ(img->height, 30);
  VxeImgUtilities::ResizeImageWithAspectRatio(img, 300, 200, 1);
  EXPECT_EQ(img->width, 66);  // 10 * 200/30 truncated
  EXPECT_EQ(img->height, 200);
  IplImage* before = img;
  VxeImgUtilities::ResizeImageWithAspectRatio(img, -3, 5, 1);  // bad arguments: nothing
  EXPECT_EQ(img, before);
  cvReleaseImage(&img);
}

TEST(VxeImgUtilitiesTest, RotateHalfTurnAboutTheCentreLosesTheFirstRowAndColumn) {
  // Adding 1 rules out zero pixels, so a 0 afterwards marks a pixel the rotation left unfilled.
  const cv::Mat source = RandomImage(5, 3, CV_8UC1, 2) + 1;  // no zero pixels
  ImagePtr img(ImageOf(source));
  VxeImgUtilities::RotateImage(img.get(), 180.0, 0);
  const cv::Mat r = View(img.get());
  ASSERT_EQ(r.size(), source.size());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // A half turn sends (x, y) to (5 - x, 3 - y). Column 0 and row 0 would read source column 5
      // or row 3, which lie outside the 5x3 image, so they stay 0. For example, (1, 1) takes
      // source (4, 2).
      const int expected = (x == 0 || y == 0) ? 0 : source.at<uchar>(3 - y, 5 - x);
      EXPECT_EQ(r.at<uchar>(y, x), expected) << x << "," << y;
    }
}

TEST(VxeImgUtilitiesTest, RgbDataIsDenseAndRedFirst) {
  // Width 3 with 3 channels pads each row of the image to 12 bytes.
  ImagePtr img(NewImage(3, 2, 3));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) View(img.get()).at<cv::Vec3b>(y, x) = cv::Vec3b(x, y, 100 + x);
  // This checks that the padding really exists; a dense 9-byte row would not test that the padding
  // is skipped.
  ASSERT_GT(img->widthStep, 9);
  unsigned char* rgb = VxeImgUtilities::GetRGBImageData(img.get());
  ASSERT_NE(rgb, nullptr);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const unsigned char* p = rgb + (y * 3 + x) * 3;
      EXPECT_EQ(p[0], 100 + x);
      EXPECT_EQ(p[1], y);
      EXPECT_EQ(p[2], x);
    }
  // The buffer comes from new[] and belongs to the caller.
  delete[] rgb;

  ImagePtr rgba(Filled(2, 2, {1, 2, 3, 4}));
  rgb = VxeImgUtilities::GetRGBImageData(rgba.get());
  ASSERT_NE(rgb, nullptr);
  // Four channels keep their fourth byte; only the first and third are swapped: (1, 2, 3, 4)
  // becomes (3, 2, 1, 4).
  EXPECT_EQ(std::vector<int>(rgb, rgb + 4), (std::vector<int>{3, 2, 1, 4}));
  delete[] rgb;

  ImagePtr two(NewImage(2, 2, 2));
  // Two channels are not supported, and neither is an empty Mat; both give null.
  EXPECT_EQ(VxeImgUtilities::GetRGBImageData(two.get()), nullptr);
  cv::Mat empty;
  EXPECT_EQ(VxeImgUtilities::GetRGBImageData(empty), nullptr);
}

TEST(VxeImgUtilitiesTest, BgrDataSwapsFirstAndThirdBytesOfEveryPixel) {
  unsigned char three[] = {1, 2, 3, 4, 5, 6};
  // Two 3-byte pixels: in each, bytes 0 and 2 are exchanged.
  VxeImgUtilities::ConvertBGRdataToRGBdata(three, 2, 1, 3);
  EXPECT_EQ(std::vector<int>(three, three + 6), (std::vector<int>{3, 2, 1, 6, 5, 4}));
  char four[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // With 4 channels, the fourth byte of each pixel stays where it is.
  VxeImgUtilities::ConvertBGRdataToRGBdata(four, 1, 2, 4);
  EXPECT_EQ(std::vector<int>(four, four + 8), (std::vector<int>{3, 2, 1, 4, 7, 6, 5, 8}));
  unsigned char two[] = {1, 2, 3, 4};
  // With 2 channels, nothing is swapped.
  VxeImgUtilities::ConvertBGRdataToRGBdata(two, 2, 1, 2);
  EXPECT_EQ(std::vector<int>(two, two + 4), (std::vector<int>{1, 2, 3, 4}));
}

TEST(VxeImgUtilitiesTest, ToolkitPixelsBecomeBlueFirst) {
  // Two rows of 2 RGB pixels with a line size of 8 bytes (2 padding bytes).
  const char rgb[] = {10, 20, 30, 40, 50, 60, 0, 0, 70, 80, 90, 100, 110, 120, 0, 0};
  const char* data[] = {rgb};
  ImagePtr dst(NewImage(2, 2, 3));
  // Arguments as the comment above gives them: one array, 2x2 pixels, 3 channels, 8-byte lines, so
  // the 2 padding bytes at the end of each row are skipped.
  Quorvel::CopyToolkitPixelsToImage(data, 1, 2, 2, 3, 8, dst.get());
  const cv::Mat m = View(dst.get());
  // The red-first source (10, 20, 30) lands blue first as (30, 20, 10).
  EXPECT_EQ(m.at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));
  EXPECT_EQ(m.at<cv::Vec3b>(0, 1), cv::Vec3b(60, 50, 40));
  EXPECT_EQ(m.at<cv::Vec3b>(1, 0), cv::Vec3b(90, 80, 70));
  EXPECT_EQ(m.at<cv::Vec3b>(1, 1), cv::Vec3b(120, 110, 100));

  const char rgba[] = {1, 2, 3, 4};
  const char* data4[] = {rgba};
  ImagePtr dst4(NewImage(1, 1, 4));
  Quorvel::CopyToolkitPixelsToImage(data4, 1, 1, 1, 4, 0, dst4.get());
  EXPECT_EQ(View(dst4.get()).at<cv::Vec4b>(0, 0), cv::Vec4b(3, 2, 1, 4));

  // A multi-array image copies nothing and says so once per pixel.
  ImagePtr untouched(NewImage(2, 1, 3));
  testing::internal::CaptureStdout();
  // A count of 2 writes nothing and prints one line per pixel; the image is 2x1, so there are two
  // lines.
  Quorvel::CopyToolkitPixelsToImage(data, 2, 2, 1, 3, 0, untouched.get());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Not supported: count=2\nNot supported: count=2\n");
  EXPECT_EQ(cv::countNonZero(View(untouched.get()).reshape(1)), 0);

  // A destination of another size is not written.
  ImagePtr small(NewImage(1, 1, 3));
  // The 2x2 source does not match the 1x1 destination, so the destination must stay all zero.
  Quorvel::CopyToolkitPixelsToImage(data, 1, 2, 2, 3, 8, small.get());
  EXPECT_EQ(cv::countNonZero(View(small.get()).reshape(1)), 0);
}

TEST(VxeImgUtilitiesTest, CopyDataCopiesDenseBuffersAndRefusesOtherChannelCounts) {
  char src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  char dst[12] = {};
  // 2x2 pixels of 3 channels is exactly 12 bytes, all of them copied.
  VxeImgUtilities::CopyData(src, dst, 2, 2, 3);
  EXPECT_EQ(std::string(dst, 12), std::string(src, 12));
  char other[12] = {};
  testing::internal::CaptureStdout();
  // Five channels are refused: one message per pixel of the 2x1 image, and the destination stays
  // zero.
  VxeImgUtilities::CopyData(src, other, 2, 1, 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Not supported: chans=5\nNot supported: chans=5\n");
  EXPECT_EQ(std::string(other, 12), std::string(12, '\0'));
}

TEST(VxeImgUtilitiesTest, ThreeChannelConversionReplacesGreyAndAlphaImages) {
  IplImage* grey = Filled(3, 2, {77});
  // The function replaces the caller's pointer with a new 3-channel image, in which grey 77
  // becomes (77, 77, 77).
  VxeImgUtilities::ConvertTo3ChannelsBGRImage(grey);
  ASSERT_EQ(grey->nChannels, 3);
  EXPECT_EQ(View(grey).at<cv::Vec3b>(1, 2), cv::Vec3b(77, 77, 77));
  IplImage* same = grey;
  VxeImgUtilities::ConvertTo3ChannelsBGRImage(grey);
  EXPECT_EQ(grey, same);  // already 3 channels: untouched
  cvReleaseImage(&grey);

  IplImage* bgra = Filled(2, 2, {1, 2, 3, 4});
  // The fourth channel is dropped and the first three keep their order.
  VxeImgUtilities::ConvertTo3ChannelsBGRImage(bgra);
  ASSERT_EQ(bgra->nChannels, 3);
  EXPECT_EQ(View(bgra).at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  cvReleaseImage(&bgra);
}

TEST(VxeImgUtilitiesTest, FloatMatrixToBytesTruncatesAndKeepsTheLowEightBits) {
  CvMat* m = cvCreateMat(1, 5, CV_32FC1);
  const float values[] = {1.7f, -1.2f, 200.0f, 127.9f, std::numeric_limits<float>::quiet_NaN()};
  for (int i = 0; i < 5; ++i) CV_MAT_ELEM(*m, float, 0, i) = values[i];
  // The matrix is passed as a pointer to the CvMat pointer; the scale 2 multiplies each value
  // before the conversion worked out below.
  ImagePtr img(VxeImgUtilities::GetIplImage8UFromCvMat(&m, 1, 2.0f));
  ASSERT_TRUE(img);
  const cv::Mat r = View(img.get());
  // 3.4 -> 3; -2.4 -> -2 -> 254; 400 -> 144; 255.8 -> 255; NaN -> 0.
  EXPECT_EQ(r.at<uchar>(0, 0), 3);
  EXPECT_EQ(r.at<uchar>(0, 1), 254);
  EXPECT_EQ(r.at<uchar>(0, 2), 144);
  EXPECT_EQ(r.at<uchar>(0, 3), 255);
  EXPECT_EQ(r.at<uchar>(0, 4), 0);
  // A channel argument of 3 does not match the 1-channel matrix, and 0 is refused as well.
  EXPECT_EQ(VxeImgUtilities::GetIplImage8UFromCvMat(&m, 3, 1.0f), nullptr);  // not 3 channels
  EXPECT_EQ(VxeImgUtilities::GetIplImage8UFromCvMat(&m, 0, 1.0f), nullptr);

  ImagePtr bytes(Filled(5, 1, {100}));
  // Copying back divides by the scale: 100 / 4 = 25.
  VxeImgUtilities::CopyIplImage2CvMat(bytes.get(), &m, 4.0f);
  EXPECT_FLOAT_EQ(CV_MAT_ELEM(*m, float, 0, 3), 25.0f);
  VxeImgUtilities::CopyIplImage2CvMat(bytes.get(), &m, 0.0f);  // would divide by zero
  EXPECT_FLOAT_EQ(CV_MAT_ELEM(*m, float, 0, 3), 25.0f);
  cvReleaseMat(&m);
}

TEST(VxeImgUtilitiesTest, MatConversionsCopyOrShare) {
  cv::Mat m(2, 3, CV_8UC3, cv::Scalar(1, 2, 3));
  // GetIplImageFromMat copies the pixels, so changing m later does not reach img.
  ImagePtr img(VxeImgUtilities::GetIplImageFromMat(m));
  ASSERT_TRUE(img);
  m.setTo(cv::Scalar(9, 9, 9));
  EXPECT_EQ(View(img.get()).at<cv::Vec3b>(1, 2), cv::Vec3b(1, 2, 3));  // a copy
  // GetMatFromIplImage only wraps img's data, so writing through shared changes img.
  cv::Mat shared = VxeImgUtilities::GetMatFromIplImage(img.get());
  shared.setTo(cv::Scalar(4, 5, 6));
  EXPECT_EQ(View(img.get()).at<cv::Vec3b>(0, 0), cv::Vec3b(4, 5, 6));  // a header

  cv::Mat f(1, 3, CV_32FC1);
  f.at<float>(0, 0) = -5;
  f.at<float>(0, 1) = 12.4f;
  f.at<float>(0, 2) = 300;
  // A float Mat becomes 8-bit with saturation: -5 gives 0, 12.4 gives 12 and 300 gives 255.
  ImagePtr bytes(VxeImgUtilities::GetIplImageFromMat(f));
  ASSERT_EQ(bytes->depth, IPL_DEPTH_8U);
  EXPECT_EQ(View(bytes.get()).at<uchar>(0, 0), 0);
  EXPECT_EQ(View(bytes.get()).at<uchar>(0, 1), 12);
  EXPECT_EQ(View(bytes.get()).at<uchar>(0, 2), 255);
}

TEST(VxeImgUtilitiesTest, BrightnessAddsAndContrastScalesWithSaturation) {
  struct Case { int brightness, contrast, in, out; };
  // The brightness is added first and the sum is scaled by 1 + contrast/100, then saturated to
  // 0..255. Example: (10 + 50) * 1.3 = 78, while 100 with contrast 100 gives 200 and 200 gives
  // 400, which saturates to 255.
  for (const Case& c : std::vector<Case>{{0, 0, 100, 100},
                                         {0, 100, 100, 200},
                                         {0, 100, 200, 255},
                                         {50, 0, 230, 255},
                                         {-50, 0, 30, 0},
                                         {50, 30, 10, 78},
                                         {0, -50, 101, 50}}) {
    ImagePtr img(Filled(2, 2, {static_cast<double>(c.in), static_cast<double>(c.in),
                               static_cast<double>(c.in), static_cast<double>(c.in)}));
    VxeImgUtilities::SetBrightnessAndContrast(img.get(), c.brightness, c.contrast);
    // All four channels, the fourth included, receive the same change.
    EXPECT_EQ(View(img.get()).at<cv::Vec4b>(1, 1), cv::Vec4b(c.out, c.out, c.out, c.out))
        << c.brightness << " " << c.contrast << " " << c.in;
  }
  cv::Mat m(2, 2, CV_8UC1, cv::Scalar(60));
  // The Mat overload follows the same rule: 60 * 2 = 120.
  VxeImgUtilities::SetBrightnessAndContrast(m, 0, 100);
  EXPECT_EQ(m.at<uchar>(1, 1), 120);
}

TEST(VxeImgUtilitiesTest, DifferenceIsAbsolutePerSample) {
  ImagePtr a(Filled(2, 2, {10, 200, 50}));
  ImagePtr b(Filled(2, 2, {30, 100, 50}));
  ImagePtr d(VxeImgUtilities::GetDifferenceImage(a.get(), b.get()));
  ASSERT_TRUE(d);
  // Per sample: |10 - 30| = 20, |200 - 100| = 100, |50 - 50| = 0.
  EXPECT_EQ(View(d.get()).at<cv::Vec3b>(0, 0), cv::Vec3b(20, 100, 0));
  ImagePtr grey(Filled(2, 2, {1}));
  ImagePtr other_size(Filled(3, 2, {1, 2, 3}));
  // A different channel count, a different size or a null input gives no image.
  EXPECT_EQ(VxeImgUtilities::GetDifferenceImage(a.get(), grey.get()), nullptr);
  EXPECT_EQ(VxeImgUtilities::GetDifferenceImage(a.get(), other_size.get()), nullptr);
  EXPECT_EQ(VxeImgUtilities::GetDifferenceImage(nullptr, b.get()), nullptr);
}

TEST(VxeImgUtilitiesTest, ThresholdKeepsTheChosenChannelOfBrightPixels) {
  ImagePtr img(NewImage(3, 1, 4));
  cv::Mat m = View(img.get());
  m.at<cv::Vec4b>(0, 0) = cv::Vec4b(10, 20, 230, 7);   // red 230
  m.at<cv::Vec4b>(0, 1) = cv::Vec4b(90, 90, 120, 8);   // red 120
  m.at<cv::Vec4b>(0, 2) = cv::Vec4b(250, 250, 200, 9); // red exactly 200
  VxeImgUtilities::ThresholdBrightestPixels(img.get(), true, true, false, 200);
  // Red 230 reaches 200, so red becomes 255, blue and green are zeroed and the fourth byte 7 is
  // kept.
  EXPECT_EQ(m.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 255, 7));
  EXPECT_EQ(m.at<cv::Vec4b>(0, 1), cv::Vec4b(0, 0, 0, 8));
  // Red exactly 200 still counts, so the comparison includes the threshold.
  EXPECT_EQ(m.at<cv::Vec4b>(0, 2), cv::Vec4b(0, 0, 255, 9));

  ImagePtr unchanged(Filled(2, 1, {10, 20, 30}));
  // With every flag false, nothing changes, even at threshold 0.
  VxeImgUtilities::ThresholdBrightestPixels(unchanged.get(), false, false, false, 0);
  EXPECT_EQ(View(unchanged.get()).at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
  VxeImgUtilities::ThresholdBrightestPixels(unchanged.get(), false, false, true, 5);
  // These flags act on the first (blue) byte: 10 reaches 5 and becomes 255, and the other two
  // become 0.
  EXPECT_EQ(View(unchanged.get()).at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));
}

TEST(VxeImgUtilitiesTest, SmoothingRunsOnlyForOddSizesAboveTwo) {
  const cv::Mat source = RandomImage(20, 20, CV_8UC3, 3);
  // 2 and 4 are even, and 1 and -3 are too small, so none of the four smoothers may change any
  // sample.
  for (int n : {2, 4, 1, -3}) {
    ImagePtr img(ImageOf(source));
    VxeImgUtilities::GaussianSmoothing(img.get(), n);
    VxeImgUtilities::MedianSmoothing(img.get(), n);
    VxeImgUtilities::BlurSmoothing(img.get(), n);
    // BilateralSmoothing takes the pointer by reference and may replace it, so ImagePtr gives it
    // up and takes back whatever comes out.
    IplImage* raw = img.release();
    VxeImgUtilities::BilateralSmoothing(raw, n);
    img.reset(raw);
    EXPECT_EQ(cv::countNonZero(View(img.get()).reshape(1) != source.reshape(1)), 0) << n;
  }
  ImagePtr img(ImageOf(source));
  // A valid size of 3 must match cv::medianBlur exactly.
  VxeImgUtilities::MedianSmoothing(img.get(), 3);
  cv::Mat expected;
  cv::medianBlur(source, expected, 3);
  EXPECT_EQ(cv::countNonZero(View(img.get()).reshape(1) != expected.reshape(1)), 0);
}

TEST(VxeImgUtilitiesTest, BilateralSmoothingOfAlphaImagesHandsBackThreeChannels) {
  IplImage* img = Filled(8, 8, {10, 20, 30, 40});
  VxeImgUtilities::BilateralSmoothing(img, 5);
  ASSERT_EQ(img->nChannels, 3);
  // The image is uniform, so smoothing keeps the first three channel values at its centre.
  EXPECT_EQ(View(img).at<cv::Vec3b>(4, 4), cv::Vec3b(10, 20, 30));
  cvReleaseImage(&img);
}

TEST(VxeImgUtilitiesTest, CannyFindsTheEdgesOfTheGreyImage) {
  cv::Mat bgr(40, 40, CV_8UC3, cv::Scalar(0, 0, 0));
  bgr(cv::Rect(10, 10, 20, 20)).setTo(cv::Scalar(255, 255, 255));
  ImagePtr img(ImageOf(bgr));
  // The result must equal grey conversion followed by cv::Canny with the same thresholds and
  // aperture.
  ImagePtr edges(VxeImgUtilities::GetCannyEdgeDetectedImage(img.get(), 50, 150, 3));
  ASSERT_TRUE(edges);
  ASSERT_EQ(edges->nChannels, 1);
  cv::Mat grey, expected;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::Canny(grey, expected, 50, 150, 3);
  EXPECT_EQ(cv::countNonZero(View(edges.get()) != expected), 0);
  // This makes sure the square really has edges, so the equality above is not trivially met by two
  // empty images.
  EXPECT_GT(cv::countNonZero(expected), 0);
  ImagePtr two(NewImage(4, 4, 2));
  // A 2-channel input gives no image.
  EXPECT_EQ(VxeImgUtilities::GetCannyEdgeDetectedImage(two.get(), 1, 2, 3), nullptr);
}

TEST(VxeImgUtilitiesTest, HoughLinesAreDrawnInTheirColourOnBlack) {
  ImagePtr edges(NewImage(60, 40, 1));
  cv::line(View(edges.get()), cv::Point(5, 20), cv::Point(55, 20), cv::Scalar(255));
  // A 50-pixel horizontal edge on row 20. The colour is given as red 255, green 128, blue 0 and is
  // stored blue first.
  ImagePtr lines(VxeImgUtilities::GetHoughLinesImage(edges.get(), 20, 30, 2, 255, 128, 0, 1));
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->nChannels, 3);
  const cv::Mat m = View(lines.get());
  EXPECT_EQ(m.at<cv::Vec3b>(20, 30), cv::Vec3b(0, 128, 255));  // (red, green, blue) given
  // Rows away from the line stay black.
  EXPECT_EQ(m.at<cv::Vec3b>(5, 30), cv::Vec3b(0, 0, 0));
  ImagePtr colour(NewImage(4, 4, 3));
  // A 3-channel input gives no image.
  EXPECT_EQ(VxeImgUtilities::GetHoughLinesImage(colour.get(), 1, 1, 1, 1, 1, 1, 1), nullptr);
}

TEST(VxeImgUtilitiesTest, GrayCodePatternsCarryOneBitEachMostSignificantFirst) {
  std::vector<IplImage*> patterns =
      VxeImgUtilities::GenerateGrayCodePatterns(1024, 768, true, false);
  ASSERT_EQ(patterns.size(), 10u);
  const cv::Mat last = View(patterns.back());
  const int expected_bit0[] = {0, 1, 1, 0, 0, 1, 1, 0};
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(last.at<cv::Vec3b>(500, x), cv::Vec3b::all(expected_bit0[x] ? 255 : 0)) << x;
  const cv::Mat first = View(patterns.front());
  // The first pattern carries the top bit: columns below 512 are black and columns from 512 on are
  // white.
  EXPECT_EQ(first.at<cv::Vec3b>(0, 511)[0], 0);
  EXPECT_EQ(first.at<cv::Vec3b>(767, 512)[0], 255);
  for (IplImage* p : patterns) cvReleaseImage(&p);

  // 1000 columns still need 10 bits.
  patterns = VxeImgUtilities::GenerateGrayCodePatterns(1000, 10, true, false);
  EXPECT_EQ(patterns.size(), 10u);
  for (IplImage* p : patterns) cvReleaseImage(&p);
  patterns = VxeImgUtilities::GenerateGrayCodePatterns(5, 6, false, true);
  ASSERT_EQ(patterns.size(), 3u);  // ceil(log2 6)
  // Horizontal stripes: row p carries position p; inverted: set bits black.
  // Gray code of 5 is 7: every bit set.
  for (IplImage* p : patterns) {
    EXPECT_EQ(View(p).at<cv::Vec3b>(5, 3), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(View(p).at<cv::Vec3b>(0, 3), cv::Vec3b(255, 255, 255));
    cvReleaseImage(&p);
  }
}

TEST(VxeImgUtilitiesTest, RowProfilePlotHasTheFiguresSizeAndRefusesUnusableImages) {
  ImagePtr img(NewImage(640, 480, 3));
  // The width and height are left at -1; the result comes out 300 wide, with the height raised as
  // the comment below states.
  ImagePtr plot(VxeImgUtilities::GetPlottedImageFromInputImage(
      img.get(), false, false, false, true, false, true, false, 150, 150, 150, "RGB", "Sin Curve",
      -1, -1, 30, -1));
  ASSERT_TRUE(plot);
  EXPECT_EQ(plot->width, 300);
  EXPECT_EQ(plot->height, 260);  // raised to the figure's minimum 2 * 30 + 200
  EXPECT_EQ(plot->nChannels, 3);
  EXPECT_EQ(plot->depth, IPL_DEPTH_8U);

  ImagePtr two(NewImage(4, 4, 2));
  ImagePtr wide(NewImage(4, 4, 3, IPL_DEPTH_16U));
  // Two channels, 16-bit depth and null are each refused.
  for (IplImage* bad : {two.get(), wide.get(), static_cast<IplImage*>(nullptr)})
    EXPECT_EQ(VxeImgUtilities::GetPlottedImageFromInputImage(bad, false, false, false, true,
                                                             false, true, true, 0, 0, 0, "a",
                                                             "b", -1, -1, 30, -1),
              nullptr);
}
