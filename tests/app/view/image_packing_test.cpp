// Packed copies of padded 8-bit images for texture uploads.
#include "app/view/image_packing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

TEST(ImagePacking, RgbCopySkipsRowPaddingAndSwapsBlueAndRed) {
  // 3 x 2 pixels, BGR, rows padded to 12 bytes with 0xEE.
  std::vector<unsigned char> data(24, 0xEE);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) {
      unsigned char* p = &data[i * 12 + j * 3];
      p[0] = static_cast<unsigned char>(10 * i + j);        // blue
      p[1] = static_cast<unsigned char>(100 + 10 * i + j);  // green
      p[2] = static_cast<unsigned char>(200 + 10 * i + j);  // red
    }
  unsigned char* rgb = PackImageAsRgb({3, 3, 2, 12, data.data()});
  ASSERT_NE(rgb, nullptr);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) {
      const unsigned char* q = rgb + (i * 3 + j) * 3;
      EXPECT_EQ(q[0], 200 + 10 * i + j);
      EXPECT_EQ(q[1], 100 + 10 * i + j);
      EXPECT_EQ(q[2], 10 * i + j);
    }
  std::free(rgb);
}

TEST(ImagePacking, FourChannelsGiveRgbAndPaddedRowsPackTight) {
  const unsigned char bgra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char* rgb = PackImageAsRgb({4, 2, 1, 8, bgra});
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(rgb, rgb + 6), (std::vector<unsigned char>{3, 2, 1, 7, 6, 5}));
  std::free(rgb);

  // One channel, odd width 3, stride 4 (the computer-vision library's padding).
  const unsigned char grey[8] = {1, 2, 3, 0xFF, 4, 5, 6, 0xFF};
  const ImageView8 image{1, 3, 2, 4, grey};
  EXPECT_TRUE(ImageRowsPadded(image));
  unsigned char* tight = PackImageRows(image);
  ASSERT_NE(tight, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(tight, tight + 6), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
  std::free(tight);

  EXPECT_FALSE(ImageRowsPadded({1, 4, 2, 4, grey}));
  EXPECT_EQ(PackImageRows({1, 5, 2, 4, grey}), nullptr);  // stride shorter than a row
  EXPECT_EQ(PackImageAsRgb({1, 3, 2, 4, grey}), nullptr);
}

}  // namespace
