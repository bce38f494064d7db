#include "app/capture/screenshot_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

TEST(ScreenshotFiles, EachFilterEntryAppendsItsExtension) {
  const char* const expected[] = {".png", ".bmp", ".tif", ".tiff", ".jpg", ".pgm",
                                  ".ppm", ".pbm", ".dib", ".ras",  ".sr"};
  ASSERT_EQ(ScreenshotFileTypes().size(), 11u);
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(ScreenshotExtension(i), expected[i - 1]) << i;
  EXPECT_EQ(ScreenshotFileTypes()[0].description, "png (*.png)");
  EXPECT_EQ(ScreenshotFileTypes()[10].description, "sr (*.sr)");
  // A chooser that reports no entry gets the first.
  EXPECT_EQ(ScreenshotExtension(0), ".png");
  EXPECT_EQ(ScreenshotExtension(12), ".png");
}

// A view-like picture: a vertical gradient with a grey square, at an odd
// width so that rows are not multiples of four bytes.
cv::Mat Picture() {
  cv::Mat image(71, 101, CV_8UC3);
  for (int y = 0; y < image.rows; ++y)
    image.row(y).setTo(cv::Scalar(200 * y / 70, 100, 50 + 2 * y));
  cv::rectangle(image, cv::Rect(30, 20, 40, 30), cv::Scalar(180, 180, 180), cv::FILLED);
  return image;
}

TEST(ScreenshotFiles, AllElevenFormatsAreWrittenAndReadBack) {
  char folder[] = "/tmp/sorvane-shots-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const cv::Mat image = Picture();
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  for (int i = 1; i <= 11; ++i) {
    const std::string ext = ScreenshotExtension(i);
    const std::string path = std::string(folder) + "/shot" + ext;
    ASSERT_TRUE(WriteScreenshotFile(path, image)) << ext;
    const cv::Mat back = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(back.empty()) << ext;
    EXPECT_EQ(back.size(), image.size()) << ext;
    if (ext == ".pgm") {
      ASSERT_EQ(back.channels(), 1);
      EXPECT_EQ(cv::norm(back, grey, cv::NORM_INF), 0) << "grey as written";
    } else if (ext == ".pbm") {
      ASSERT_EQ(back.channels(), 1);
      for (int y = 0; y < back.rows; ++y)
        for (int x = 0; x < back.cols; ++x) {
          const int v = back.at<unsigned char>(y, x);
          ASSERT_TRUE(v == 0 || v == 255);
          ASSERT_EQ(v == 255, grey.at<unsigned char>(y, x) > 127) << x << "," << y;
        }
    } else if (ext == ".jpg") {
      ASSERT_EQ(back.channels(), 3);
      EXPECT_LT(cv::norm(back, image, cv::NORM_L1) / image.total() / 3, 3.0) << "close";
    } else {
      ASSERT_EQ(back.channels(), 3) << ext;
      EXPECT_EQ(cv::norm(back, image, cv::NORM_INF), 0) << ext << " loses nothing";
    }
  }
  EXPECT_FALSE(WriteScreenshotFile(std::string(folder) + "/missing/shot.png", image));
  EXPECT_FALSE(WriteScreenshotFile(std::string(folder) + "/shot.unknown", image));
  std::system(("rm -rf " + std::string(folder)).c_str());
}

// The read-back must fill rows exactly step bytes apart: with the literal
// alignment of 4 a packed 1001-pixel BGR row (3003 bytes) would be read as
// 3004 bytes, and the last rows would land past the image.
TEST(ScreenshotFiles, PackStoreFitsTheRowStep) {
  struct Case {
    std::size_t step;
    int width, channels;
    std::uintptr_t address;
    int alignment, row_length;
  } cases[] = {
      {3003, 1001, 3, 64, 1, 0},  // packed, odd width
      {3000, 1000, 3, 64, 8, 0},  // packed, even width
      {4004, 1001, 4, 64, 4, 0},  // BGRA
      {1001, 1001, 1, 64, 1, 0},  // grey
      {3008, 1001, 3, 64, 8, -1},  // padded to 8: no whole number of pixels
      {3012, 1001, 3, 64, 4, 1004},  // padded rows, whole pixels
      {3004, 1001, 3, 66, 2, -1},   // padded rows, no whole pixels
  };
  for (const Case& c : cases) {
    const PackStore s = PackStoreForRows(c.step, c.width, c.channels, c.address);
    EXPECT_EQ(s.alignment, c.alignment) << c.step;
    EXPECT_EQ(s.row_length, c.row_length) << c.step;
    if (s.row_length >= 0) {
      // The stride OpenGL derives from the store is the step.
      const std::size_t pixels = s.row_length ? s.row_length : c.width;
      const std::size_t bytes = pixels * c.channels;
      const std::size_t stride = (bytes + s.alignment - 1) / s.alignment * s.alignment;
      EXPECT_EQ(stride, c.step) << c.step;
    }
  }
}

}  // namespace
