// The shaders' sources and effects and the texture images, without OpenGL.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/view/shader_sources.h"
#include "app/view/texture_image.h"

namespace {

TEST(BuiltinShaderSources, LengthsAndChoiceByTextureAndColours) {
  const struct {
    bool colours, texture;
    size_t vertex, fragment;
  } rows[] = {{true, true, 282, 602}, {true, false, 224, 519}, {false, true, 252, 576},
              {false, false, 194, 463}};
  // The lengths are pinned exactly, so any edit to the built-in sources changes them and must be
  // mirrored in this table.
  for (const auto& r : rows) {
    // The trace shows colours, then texture, as digits; for example "10" is colours without a
    // texture.
    SCOPED_TRACE(std::to_string(r.colours) + std::to_string(r.texture));
    // The argument order is texture and then colours, the reverse of the row's field order.
    const ShaderSourcePair pair = BuiltinShaderSources(r.texture, r.colours);
    EXPECT_EQ(std::strlen(pair.vertex), r.vertex);
    EXPECT_EQ(std::strlen(pair.fragment), r.fragment);
    const std::string vertex = pair.vertex, fragment = pair.fragment;
    // Colours and the texture coordinate pass only where they are used.
    EXPECT_EQ(vertex.find("c = gl_Color;") != std::string::npos, r.colours);
    EXPECT_EQ(fragment.find("c - 0.7") != std::string::npos, r.colours);
    EXPECT_EQ(vertex.find("gl_MultiTexCoord0") != std::string::npos, r.texture);
    EXPECT_EQ(fragment.find("texture2D(texture, tex_coord)") != std::string::npos, r.texture);
    // Every variant carries the shininess term, whatever the texture and colours.
    EXPECT_NE(fragment.find("0.3*gl_FrontMaterial.shininess"), std::string::npos);
    EXPECT_EQ(vertex.back(), '\n');
  }
}

// Row order matches the ShaderEffectAt index used by the commands: index 3 is Dots, 6 is Toon and
// 8 is Gold.
TEST(ShaderEffects, TheTableOfTheTenEffects) {
  const struct {
    const char *menu, *button, *vertex, *fragment;
    bool grey, transparent, additive;
  } expected[] = {
      {"Transparent", "Transparent", "Shaders/transparent.vert", "Shaders/transparent.frag", true, true, true},
      {"Color Gradient", "Color Gradient", "Shaders/colors.vert", "Shaders/colors.frag", true, false, false},
      {"Normal Gradient", "Normal Gradient", "Shaders/colors2.vert", "Shaders/colors2.frag", true, false, false},
      {"Dots", "Dots", "Shaders/dots.vert", "Shaders/dots.frag", true, false, false},
      {"Glass", "Glass", "Shaders/glass.vert", "Shaders/glass.frag", true, true, true},
      {"Kill", "Kill", "Shaders/kill.vert", "Shaders/kill.frag", true, false, false},
      {"Toon", "Toon", "Shaders/toon.vert", "Shaders/toon.frag", false, false, false},
      {"Wood", "Wood", "Shaders/woodtexture.vert", "Shaders/woodtexture.frag", true, false, false},
      {"Gold", "Gold", "Shaders/gold.vert", "Shaders/gold.frag", true, false, false},
      {"Shiny Surface", "Shiny", "Shaders/shiny_surface.vert", "Shaders/shiny_surface.frag", true, false, false},
  };
  for (int i = 0; i < kShaderEffectCount; ++i) {
    const ShaderEffect& e = ShaderEffectAt(i);
    SCOPED_TRACE(i);
    EXPECT_STREQ(e.menu_label, expected[i].menu);
    EXPECT_STREQ(e.button_label, expected[i].button);
    EXPECT_STREQ(e.vertex_file, expected[i].vertex);
    EXPECT_STREQ(e.fragment_file, expected[i].fragment);
    // Only Toon starts without grey colours; only Transparent and Glass are transparent and
    // additive.
    EXPECT_EQ(e.grey_colors_first, expected[i].grey);
    EXPECT_EQ(e.transparent, expected[i].transparent);
    EXPECT_EQ(e.additive, expected[i].additive);
  }
}

class TextFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvane-text-XXXXXX";
    // mkstemp replaces the X's to create a unique empty file, so each test gets its own path.
    ASSERT_GE(mkstemp(pattern), 0);
    path_ = pattern;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  // Opens in binary mode and truncates, so the file holds exactly the given bytes with no line-end
  // translation.
  void Write(const std::string& text) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::string path_;
};

TEST_F(TextFile, ReadsTheTextWithItsLineEnds) {
  Write("void main(void)\n{\n}\n");
  EXPECT_EQ(ReadTextFile(path_.c_str()), "void main(void)\n{\n}\n");
  // CRLF as a text-mode read gives it; a lone CR stays.
  Write("a\r\nb\rc\r\n");
  // "a\r\nb\rc\r\n" reads as "a\nb\rc\n": each CRLF becomes LF, and the lone CR between b and c
  // stays.
  EXPECT_EQ(ReadTextFile(path_.c_str()), "a\nb\rc\n");
}

TEST_F(TextFile, MissingEmptyAndNullGiveNothing) {
  Write("");
  // An empty file gives a false result, the same as a missing file.
  EXPECT_FALSE(ReadTextFile(path_.c_str()));
  EXPECT_FALSE(ReadTextFile((path_ + ".missing").c_str()));
  EXPECT_FALSE(ReadTextFile(nullptr));
  EXPECT_FALSE(ReadTextFile("/tmp")) << "a folder is no text";
}

TEST(TextureImage, DeeperImagesAreStretchedToEightBits) {
  cv::Mat deep(1, 4, CV_16UC1);
  deep.at<unsigned short>(0, 0) = 0;
  // 257 is 65535 / 255, so the full 16-bit scale maps it to 1, and 32768 maps to 127.5, rounded to
  // 128.
  deep.at<unsigned short>(0, 1) = 257;
  deep.at<unsigned short>(0, 2) = 32768;
  deep.at<unsigned short>(0, 3) = 65535;
  const cv::Mat eight = ToEightBits(deep);
  ASSERT_EQ(eight.type(), CV_8UC1);
  EXPECT_EQ(eight.at<uchar>(0, 0), 0);
  EXPECT_EQ(eight.at<uchar>(0, 1), 1);
  EXPECT_EQ(eight.at<uchar>(0, 2), 128);
  EXPECT_EQ(eight.at<uchar>(0, 3), 255);
  // A 16-bit picture that uses 0 to 255 only (scikit-image's 16-bit
  // chessboard) is not black: its own range is stretched.
  cv::Mat narrow = (cv::Mat_<unsigned short>(1, 3) << 0, 128, 255);
  // Its own range 0..255 is stretched to 0..255, so 128 and 255 pass unchanged instead of being
  // divided by 257 to near black.
  const cv::Mat from_narrow = ToEightBits(narrow);
  EXPECT_EQ(from_narrow.at<uchar>(0, 1), 128);
  EXPECT_EQ(from_narrow.at<uchar>(0, 2), 255);
  // Float images too, whatever their range.
  cv::Mat real = (cv::Mat_<float>(1, 3) << -0.5f, 0.5f, 2.0f);
  // The range -0.5..2.0 spans 2.5, so 0.5 maps to (0.5 + 0.5) / 2.5 * 255 = 102.
  const cv::Mat from_real = ToEightBits(real);
  EXPECT_EQ(from_real.at<uchar>(0, 0), 0);
  EXPECT_EQ(from_real.at<uchar>(0, 1), 102);
  EXPECT_EQ(from_real.at<uchar>(0, 2), 255);
  // A uniform picture keeps its level on its depth's scale.
  EXPECT_EQ(ToEightBits(cv::Mat(2, 2, CV_16UC1, cv::Scalar(65535))).at<uchar>(1, 1), 255);
  // Neither uniform picture has a spread to stretch: 65535 stays full on the 16-bit scale, and a
  // float 0.5 is half of 255, 127.5 rounded to 128.
  EXPECT_EQ(ToEightBits(cv::Mat(2, 2, CV_32FC1, cv::Scalar(0.5))).at<uchar>(1, 1), 128);
  // 8 bits pass as they are; channels are kept.
  cv::Mat colour(2, 2, CV_16UC3, cv::Scalar(65535, 0, 32768));
  // The depth changes to 8 bits while the three channels stay.
  EXPECT_EQ(ToEightBits(colour).type(), CV_8UC3);
}

TEST(TextureImage, ReadAsEachCommandReadsAndFlipped) {
  char pattern[] = "/tmp/sorvane-image-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  // OpenCV orders channels blue, green, red, alpha, so row 0 is opaque red and row 1 is fully
  // transparent blue.
  cv::Mat rgba(2, 3, CV_16UC4, cv::Scalar(0, 0, 65535, 65535));
  rgba.row(1).setTo(cv::Scalar(65535, 0, 0, 0));
  ASSERT_TRUE(cv::imwrite(folder + "/a.png", rgba));
  // The model texture drops alpha; the background keeps it.
  const cv::Mat model = ReadTextureImage(folder + "/a.png", TextureRead::ModelTexture);
  const cv::Mat background = ReadTextureImage(folder + "/a.png", TextureRead::Background);
  EXPECT_EQ(model.type(), CV_16UC3);
  EXPECT_EQ(background.type(), CV_16UC4);
  const cv::Mat ready = PrepareTextureImage(background);
  ASSERT_EQ(ready.type(), CV_8UC4);
  // Texel (0, 0) holds the picture's bottom row, the transparent blue, in the decoded channel
  // order.
  EXPECT_EQ(ready.at<cv::Vec4b>(0, 0), cv::Vec4b(255, 0, 0, 0)) << "the bottom row first";
  EXPECT_EQ(ready.at<cv::Vec4b>(1, 2), cv::Vec4b(0, 0, 255, 255));
  EXPECT_TRUE(ReadTextureImage(folder + "/missing.png", TextureRead::Background).empty());
  std::FILE* f = std::fopen((folder + "/broken.png").c_str(), "wb");
  // A valid PNG signature followed by junk, so only the decoding step fails.
  std::fputs("\x89PNG\r\n\x1a\n broken", f);
  std::fclose(f);
  EXPECT_TRUE(ReadTextureImage(folder + "/broken.png", TextureRead::ModelTexture).empty());
  // Removes the temporary folder together with its images.
  std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(TextureImage, OnlyImagesBelowTheLargestTextureFit) {
  // Both sides must be strictly below the limit: a side of 7 fits a limit of 8, and a side of 8
  // does not.
  EXPECT_TRUE(FitsTextureSize(cv::Mat(7, 7, CV_8UC1), 8));
  EXPECT_FALSE(FitsTextureSize(cv::Mat(1, 8, CV_8UC1), 8));
  EXPECT_FALSE(FitsTextureSize(cv::Mat(8, 1, CV_8UC1), 8));
  // A limit of 0 lets no image through.
  EXPECT_FALSE(FitsTextureSize(cv::Mat(1, 1, CV_8UC1), 0)) << "no context: nothing fits";
}

}  // namespace
