/*
 * Tests the display-image step. MakeEightBitCopy turns other depths into 8 bits by absolute value,
 * clipped at 255, and returns null for records it cannot use. FinishDisplayImage resizes to the
 * screen, a box, a zoom or a chosen size, reverses the blue-first channels to red first, and runs
 * the filter chain, reporting a library error in its result. Screen fills in only the work area of
 * a DisplaySizing and leaves every other field at its default. Each test releases the IplImage it
 * allocates with cvReleaseImage.
 */
#include <gtest/gtest.h>

#include "imaging/quorvel/display_image.h"
#include "quorvel_test_images.h"

using namespace Quorvel;
using namespace quorvel_test;

namespace {

DisplaySizing Screen(int w, int h) {
  DisplaySizing s;
  s.work_width = w;
  s.work_height = h;
  return s;
}

}  // namespace

TEST(DisplayImageTest, OtherDepthsBecomeEightBitsByAbsoluteValue) {
  ImagePtr wide(NewImage(3, 1, 1, IPL_DEPTH_16U));
  cv::Mat w = View(wide.get());
  w.at<unsigned short>(0, 0) = 0;
  w.at<unsigned short>(0, 1) = 200;
  w.at<unsigned short>(0, 2) = 4000;
  ImagePtr a(MakeEightBitCopy(wide.get()));
  ASSERT_EQ(a->depth, IPL_DEPTH_8U);
  EXPECT_EQ(View(a.get()).at<uchar>(0, 0), 0);
  EXPECT_EQ(View(a.get()).at<uchar>(0, 1), 200);
  // 4000 does not fit in 8 bits and is clipped to 255, while 200 passes through as it is.
  EXPECT_EQ(View(a.get()).at<uchar>(0, 2), 255);

  ImagePtr real(NewImage(3, 1, 1, IPL_DEPTH_32F));
  cv::Mat r = View(real.get());
  r.at<float>(0, 0) = 0.4f;
  r.at<float>(0, 1) = 0.6f;
  r.at<float>(0, 2) = -3.0f;
  ImagePtr b(MakeEightBitCopy(real.get()));
  EXPECT_EQ(View(b.get()).at<uchar>(0, 0), 0);
  EXPECT_EQ(View(b.get()).at<uchar>(0, 1), 1);
  // Floats round to the nearest value, so 0.4 gives 0 and 0.6 gives 1, and -3.0 becomes 3 by
  // absolute value.
  EXPECT_EQ(View(b.get()).at<uchar>(0, 2), 3);
}

TEST(DisplayImageTest, RecordsTheWindowCannotShowGiveNoCopy) {
  ImagePtr five(NewImage(4, 4, 5));
  EXPECT_EQ(MakeEightBitCopy(five.get()), nullptr);
  ImagePtr ok(NewImage(4, 4, 3));
  // These are copies of the header only, with one field spoiled each; the pixels stay owned by ok.
  IplImage no_depth = *ok;
  no_depth.depth = 0;
  EXPECT_EQ(MakeEightBitCopy(&no_depth), nullptr);
  IplImage no_pixels = *ok;
  no_pixels.imageData = nullptr;
  EXPECT_EQ(MakeEightBitCopy(&no_pixels), nullptr);
  EXPECT_EQ(MakeEightBitCopy(nullptr), nullptr);
}

TEST(DisplayImageTest, ImageSmallerThanTheScreenKeepsItsSizeAndTurnsRedFirst) {
  IplImage* img = Filled(640, 480, {1, 2, 3});
  const DisplayBuildResult r = FinishDisplayImage(img, Screen(1920, 1040), ImageFilterSettings{});
  EXPECT_FALSE(r.failed);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 640);
  EXPECT_EQ(img->height, 480);
  // The blue-first fill (1, 2, 3) reads (3, 2, 1) after the call, which is the red-first order.
  EXPECT_EQ(View(img).at<cv::Vec3b>(10, 10), cv::Vec3b(3, 2, 1));
  cvReleaseImage(&img);
}

TEST(DisplayImageTest, ResizeStepsGiveTheirSizes) {
  struct Case {
    const char* name;
    int w, h;
    DisplaySizing sizing;
    int out_w, out_h;  // 0: no image
  };
  DisplaySizing big = Screen(1920, 1040);
  DisplaySizing box = Screen(1920, 1040);
  box.fit_to_image_box = true;
  box.box_width = 300;
  box.box_height = 200;
  DisplaySizing zoom = Screen(1920, 1040);
  zoom.zoom = true;
  zoom.zoom_factor = 50;
  DisplaySizing nothing = Screen(1920, 1040);
  nothing.resize_with_aspect = true;
  DisplaySizing exact = Screen(1920, 1040);
  exact.resize_without_aspect = true;
  exact.resize_width = 33;
  exact.resize_height = 7;
  DisplaySizing no_fit = Screen(1920, 1040);
  no_fit.fit_to_screen = false;
  // Zoom 50 on 101 x 51 gives 50 x 25, dropping the half pixel. resize_with_aspect with a width
  // and height of 0 leaves no image at all.
  for (const Case& c : {Case{"fit to screen", 3000, 2000, big, 992, 661},
                        Case{"not fitted", 3000, 2000, no_fit, 3000, 2000},
                        Case{"fit to box", 640, 480, box, 200, 150},
                        Case{"zoom 50%", 101, 51, zoom, 50, 25},
                        Case{"resize 0 x 0", 64, 64, nothing, 0, 0},
                        Case{"resize without aspect", 64, 64, exact, 33, 7}}) {
    // FinishDisplayImage can replace the pointer it is given and can set it to null, so img is
    // read again after the call before it is released.
    IplImage* img = NewImage(c.w, c.h, 3);
    FinishDisplayImage(img, c.sizing, ImageFilterSettings{});
    if (c.out_w == 0) {
      EXPECT_EQ(img, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(img, nullptr) << c.name;
    EXPECT_EQ(img->width, c.out_w) << c.name;
    EXPECT_EQ(img->height, c.out_h) << c.name;
    cvReleaseImage(&img);
  }
}

TEST(DisplayImageTest, FilterChainSeesBlueFirstChannels) {
  // A blue-first source whose red is 200: the red split shows the red.
  IplImage* img = Filled(4, 4, {10, 20, 200});
  ImageFilterSettings f;
  f.red_split = true;
  // The red split on the blue-first source keeps channel 2, which holds 200.
  FinishDisplayImage(img, Screen(1920, 1040), f);
  ASSERT_EQ(img->nChannels, 1);
  EXPECT_EQ(View(img).at<uchar>(0, 0), 200);
  cvReleaseImage(&img);

  // An image shown as it is (red first) is filtered the same way.
  IplImage* shown = Filled(4, 4, {200, 20, 10});
  ImageFilterSettings g;
  g.blue_split = true;
  // FilterRedFirstImage treats channel 0 as red, so its blue split takes channel 2, which holds 10
  // here.
  FilterRedFirstImage(shown, g);
  EXPECT_EQ(View(shown).at<uchar>(0, 0), 10);
  cvReleaseImage(&shown);
}

TEST(DisplayImageTest, LibraryErrorIsReportedAndTheWorkDoneStays) {
  IplImage* img = Filled(8, 8, {10, 20, 30});
  ImageFilterSettings f;
  f.gaussian = true;
  f.canny = true;
  f.canny_aperture = 1;
  View(img).at<cv::Vec3b>(0, 0) = cv::Vec3b(250, 250, 250);
  // Aperture 1 makes the library refuse Canny. The Gaussian that ran earlier stays in img, which
  // is why the 250 corner has changed and three channels remain.
  const DisplayBuildResult r = FinishDisplayImage(img, Screen(1920, 1040), f);
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(r.library_error);
  EXPECT_FALSE(r.error_text.empty());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->nChannels, 3);
  EXPECT_NE(View(img).at<cv::Vec3b>(0, 0), cv::Vec3b(250, 250, 250));  // smoothed
  cvReleaseImage(&img);
}
