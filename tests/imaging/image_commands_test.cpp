// The "2D" commands through the scripted dialog seam: every callback runs
// its filter on the file's picture, the parameter checks and their boxes,
// the library's refusals, Save, Revert, the background and the export
// writer.
#include "imaging/image_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "dot_patterns_literal.h"
#include "image_test_support.h"
#include "imaging/filters_2d.h"
#include "imaging/image_grid.h"
#include "imaging/state.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "platform/dialogs.h"
#include "support/read_only_folders.h"

namespace {

using imaging_test::ImageTest;
using imaging_test::SameImage;
namespace fs = std::filesystem;

// The box for an answer that is not a number or is negative, logged as kind|text.
const char* const kNotANumber = "Error|Why don't you insert a positive numerical number?";
// The warning shown when the library rejects a filter's parameter or picture.
const std::string kFailed = std::string("Warning|") + kFilterFailedText;

// Colour blocks with a light marker at the top left, so that turns and
// flips show; no sample at 0 or 255, so that every filter changes it.
const cv::Vec3b kMarker(230, 230, 230);

// For 120 x 80: a blue base (BGR 230, 20, 20), a red top half, a green block over columns 60 to 99
// and rows 20 to 59, a green texture adding 0 to 10, and a 15 x 10 marker. All samples stay
// between 20 and 230.
cv::Mat Blocks(int width, int height) {
  cv::Mat image(height, width, CV_8UC3, cv::Scalar(230, 20, 20));
  image(cv::Rect(0, 0, width, height / 2)).setTo(cv::Scalar(20, 20, 230));
  image(cv::Rect(width / 2, height / 4, width / 3, height / 2)).setTo(cv::Scalar(30, 200, 90));
  // A fine texture over the blocks, which edge-keeping smoothing changes too.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.at<cv::Vec3b>(y, x)[1] += uchar((x * 5 + y * 3) % 11);
  image(cv::Rect(0, 0, width / 8, height / 8)).setTo(cv::Scalar(kMarker));
  return image;
}

// Every test starts with blocks.png open, written into the fixture's folder.
class ImageCommands : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    picture_ = Blocks(120, 80);
    path_ = Write("blocks.png", picture_);
    ASSERT_EQ(Open(path_), 1);
    // Clears the textures uploaded while opening, so a test sees only what its filters upload.
    textures_.clear();
  }
  // Runs the filter with one typed answer (nullopt: cancelled).
  void Run(int id, std::optional<std::string> answer = std::nullopt) {
    dialogs_->Clear();
    // A nullopt answer is queued too, and the scripted prompt then answers as if cancelled.
    dialogs_->prompt_answers.push_back(answer);
    ApplyImageFilter(id);
  }
  // The filter applied on the working copy as the commands do it.
  cv::Mat Expected(int id, const cv::Mat& file, const ImageFilterParameter& p) {
    // The commands work on a copy flipped top to bottom. The filter runs on that copy, and its
    // result is flipped back to compare with what the commands show.
    cv::Mat working, result, upright;
    cv::flip(file, working, 0);
    result = RunImageFilter(id, working, p);
    cv::flip(result, upright, 0);
    return upright;
  }
  // A parameter with only its single value set, for filters taking one number.
  ImageFilterParameter Value(double v) {
    ImageFilterParameter p;
    p.value = v;
    return p;
  }
  cv::Mat picture_;
  std::string path_;
};

TEST_F(ImageCommands, EveryCallbackRunsItsFilterWithItsDefault) {
  const struct {
    const char* command;
    int id;
    const char* prompt;  // null: none
    const char* answer;  // the default
  } cases[] = {
      {"GaussianFilterCallback", 0, "Specify the smoothing factor in odd number? (Range: 3~99)", "9"},
      {"MedianFilterCallback", 1, "Specify the smoothing factor in odd number? (Range: 3~99)", "9"},
      {"BlurFilterCallback", 2, "Specify the smoothing factor in odd number? (Range: 3~99)", "9"},
      {"GradientFilterCallback", 3, "Specify the Gradiant Morphological Operation factor? (Range: 5~99)", "9"},
      {"BlackHatFilterCallback", 4, "Specify the Black Hat Morphological Operation factor? (Range: 5~99)", "9"},
      {"TopHatFilterCallback", 5, "Specify the Top Hat Morphological Operation factor? (Range: 5~99)", "9"},
      {"ErodeFilterCallback", 6, "Specify the Erode Morphological Operation factor? (Range: 5~99)", "6"},
      {"DilateFilterCallback", 7, "Specify the Dilate Morphological Operation factor? (Range: 5~99)", "6"},
      {"BasicErodeFilterCallback", 8, "Specify the Erode Operation iterations? (Range: 1~99)", "4"},
      {"BasicDilateFilterCallback", 9, "Specify the Dilate Operation iterations? (Range: 1~99)", "4"},
      {"OpenFilterCallback", 10, "Specify the Open Morphological Operation factor? (Range: 5~99)", "9"},
      {"CloseFilterCallback", 11, "Specify the Close Morphological Operation factor? (Range: 5~99)", "9"},
      {"NegativeImageFilterCallback", 12, nullptr, nullptr},
      {"DotPatternsFilterCallback", 13, "Specify the dot pattern size? (Range: 6~9999)", "10"},
      {"BoundaryExtractionFilterCallback", 14, "Specify the kernel size? (Range: 2~99)", "3"},
      {"SobelEdgeFilterCallback", 15, "Specify the aperture size in odd number? (Range: 1~99)", "3"},
      {"LaplacianEdgeFilterCallback", 16, "Specify the aperture size in odd number? (Range: 1~99)", "3"},
      {"CannyEdgeFilterCallback", 17, "Specify the aperture size in odd number? (Range: 1~99)", "3"},
      {"AdaptiveThresholdFilterCallback", 18, "Specify the block size in odd number? (Range: 3~99)", "3"},
      {"BorderFilterCallback", 19, nullptr, nullptr},
      {"ExtractContoursFilterCallback", 20, "Specify the aperture size in odd number? (Range: 1~99)", "3"},
      {"BilateralFilterCallback", 21, "Specify the smoothing factor in odd number? (Range: 3~99)", "11"},
      {"ContrastFilterCallback", 22, "Specify the contrast factor? (Range: 0~255)", "1.3"},
      {"BrightnessFilterCallback", 23, "Specify the brightness factor? (Range: 0~255)", "32"},
      {"RgbToGrayFilterCallback", 26, nullptr, nullptr},
      {"EqualizeRgbFilterCallback", 27, nullptr, nullptr},
      {"EqualizeGrayFilterCallback", 28, nullptr, nullptr},
      {"FlipHorizontalFilterCallback", 29, nullptr, nullptr},
      {"FlipVerticalFilterCallback", 30, nullptr, nullptr},
      {"LightSharpnessFilterCallback", 33, nullptr, nullptr},
      {"ResizeImageFilterCallback", 34, "Specify the width and height of a new image in pixels?", "512 512"},
      {"SplitRedFilterCallback", 35, nullptr, nullptr},
      {"SplitGreenFilterCallback", 36, nullptr, nullptr},
      {"SplitBlueFilterCallback", 37, nullptr, nullptr},
      {"LightEmbossFilterCallback", 38, nullptr, nullptr},
      {"HardEmbossFilterCallback", 39, nullptr, nullptr},
      {"HardSharpnessFilterCallback", 40, nullptr, nullptr},
      {"GrayEmbossFilterCallback", 42, nullptr, nullptr},
      {"AutoContrastFilterCallback", 44, nullptr, nullptr},
      {"RotateImageFilterCallback", 45, "Specify the rotation angle? (Range: -180~180)", "34"},
      {"PlotRgbFilterCallback", 46, "Specify the desired row number?", "1"},
  };
  // Guards against a dropped row. Ids 24, 25, 31, 32, 41 and 43 are not in the table.
  ASSERT_EQ(std::size(cases), 41u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    dialogs_->Clear();
    // Cleared for each command, so the check of the shown picture sees this command's upload.
    textures_.clear();
    if (c.answer) dialogs_->prompt_answers.push_back(std::string(c.answer));
    // The command is found by its callback's registered name, as a menu would find it.
    ASSERT_TRUE(RunCommand(c.command));
    if (c.prompt) {
      // A prompting command shows exactly one box, the prompt, with the default as its preset
      // text.
      ASSERT_EQ(dialogs_->boxes.size(), 1u);
      EXPECT_EQ(dialogs_->boxes[0].kind, testing_support::RecordedBox::Prompt);
      EXPECT_EQ(dialogs_->boxes[0].text, c.prompt);
      EXPECT_EQ(dialogs_->boxes[0].default_value, c.answer);
    } else {
      EXPECT_TRUE(dialogs_->boxes.empty());
    }
    ImageFilterParameter p;
    if (c.answer) {
      // The same answer is parsed directly, so the expected result uses the same parameter. The
      // picture's 80 rows bound the plot's row number.
      ASSERT_TRUE(ParseFilterParameter(c.id, c.answer, picture_.rows, p));
    }
    // Built from the file's picture every time, since each command restarts from the file.
    const cv::Mat expected = Expected(c.id, picture_, p);
    EXPECT_TRUE(SameImage(CurrentImage, expected));
    EXPECT_TRUE(SameImage(ShownPicture(), expected)) << "the texture shows the result";
    EXPECT_FALSE(SameImage(CurrentImage, picture_)) << "the filter changes the picture";
  }
  // Filters do not accumulate: each starts again from the file, so the last
  // Resize left its grid and the next filter shows the file's size.
  EXPECT_EQ(MeshRecord.VertexCount, 676);
}

TEST_F(ImageCommands, RefusedParametersChangeNothing) {
  // Every case is compared with the picture as opened, since none may change it.
  const cv::Mat before = CurrentImage.clone();
  const struct {
    int id;
    std::optional<std::string> answer;
    std::vector<std::string> boxes;  // messages shown
  } cases[] = {
      {kFilterGaussian, "4", {}},
      {kFilterGaussian, "101", {}},
      {kFilterGaussian, "abc", {kNotANumber}},
      {kFilterGaussian, "-9", {kNotANumber}},
      {kFilterGaussian, std::nullopt, {}},
      {kFilterContrast, "0", {}},
      {kFilterContrast, "256", {}},
      {kFilterBrightness, "0", {}},
      {kFilterBrightness, "256", {}},
      {kFilterRotate, "-181", {}},
      {kFilterRotate, "180.5", {}},
      {kFilterRotate, "--3", {kNotANumber}},
      {kFilterRotate, std::nullopt, {}},
      {kFilterResize, "1 5", {}},
      {kFilterResize, "512", {}},
      {kFilterResize, "512 x", {kNotANumber}},
      {kFilterResize, std::nullopt, {}},
      {kFilterPlotRgb, "0", {}},
      {kFilterPlotRgb, "80", {}},
      {kFilterPlotRgb, "-2", {}},
      {kFilterDotPatterns, "5", {}},
      {kFilterBoundaryExtraction, "1", {}},
      {kFilterErode, "4", {}},
      {kFilterBasicErode, "0", {}},
      {kFilterSobel, "2", {}},
      {kFilterAdaptiveThreshold, "1", {}},
  };
  // Out-of-range numbers are refused without a box, text that is not a positive number gets the
  // error box, and a cancel does nothing. For example, 4 breaks the odd rule, 101 passes 99,
  // contrast and brightness exclude 0 and 256, and Resize needs two numbers.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.answer.value_or("(cancel)"));
    textures_.clear();
    Run(c.id, c.answer);
    EXPECT_EQ(dialogs_->MessageLog(), c.boxes);
    EXPECT_TRUE(SameImage(CurrentImage, before));
    EXPECT_TRUE(textures_.empty()) << "the texture stays";
    // The opened picture's 24-vertex grid is not rebuilt by a refusal.
    EXPECT_EQ(MeshRecord.VertexCount, 24);
  }
}

TEST_F(ImageCommands, AcceptedEdgesOfTheRanges) {
  Run(kFilterContrast, "1.3");
  EXPECT_FALSE(SameImage(CurrentImage, picture_));
  // At the marker, 230 + 255 saturates to 255 in every channel.
  Run(kFilterBrightness, "255");
  EXPECT_EQ(CurrentImage.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255)) << "white stays white";
  // -180 is the lower bound and is accepted, while -181 was refused.
  Run(kFilterRotate, "-180");
  EXPECT_TRUE(SameImage(CurrentImage, Expected(kFilterRotate, picture_, Value(-180))));
  // For the 80-row picture, -1 and 79 are accepted, whereas 0, 80 and -2 were refused.
  Run(kFilterPlotRgb, "-1");
  EXPECT_TRUE(SameImage(CurrentImage, Expected(kFilterPlotRgb, picture_, Value(-1))));
  EXPECT_EQ(MeshRecord.VertexCount, 24) << "the plot keeps the grid";
  Run(kFilterPlotRgb, "79");
  EXPECT_TRUE(SameImage(CurrentImage, Expected(kFilterPlotRgb, picture_, Value(79))));
  Run(kFilterResize, "512 512");
  // 676 = 26 x 26 vertices, and 1250 = 25 x 25 cells x 2 triangles.
  EXPECT_EQ(MeshRecord.VertexCount, 676);
  EXPECT_EQ(MeshRecord.TriangleCount, 1250);
  EXPECT_EQ(CurrentImage.size(), cv::Size(512, 512));
  EXPECT_TRUE(dialogs_->MessageLog().empty());
}

TEST_F(ImageCommands, TheLibrarysRefusalsShowTheWarningAndChangeNothing) {
  const cv::Mat before = CurrentImage.clone();
  const struct {
    int id;
    const char* answer;
  } cases[] = {{kFilterCanny, "1"},     {kFilterCanny, "9"},           {kFilterSobel, "33"},
               {kFilterLaplacian, "33"}, {kFilterExtractContours, "9"}};
  // Canny takes only apertures 3, 5 and 7, and Sobel and Laplacian stop at 31. The library's
  // rejection becomes the warning, and the picture and texture are kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.answer);
    textures_.clear();
    Run(c.id, std::string(c.answer));
    EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{kFailed});
    // The message is logged as a warning, yet its box carries the Information icon, and that icon
    // is what is checked.
    EXPECT_EQ(dialogs_->boxes.back().icon, platform::BoxIcon::Information);
    EXPECT_TRUE(SameImage(CurrentImage, before));
    EXPECT_TRUE(textures_.empty());
  }
  // The three apertures Canny takes pass without any box.
  for (const char* aperture : {"3", "5", "7"}) {
    Run(kFilterCanny, std::string(aperture));
    EXPECT_TRUE(dialogs_->MessageLog().empty()) << aperture;
  }
}

TEST_F(ImageCommands, ResizeBeyondTheLargestTextureIsRefused) {
  // Sets the largest texture side the fixture reports, so a side of 301 exceeds it and 300 just
  // fits.
  max_texture_ = 300;
  Run(kFilterResize, "301 40");
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Warning|" + std::string(kImageResolutionText)});
  EXPECT_EQ(MeshRecord.VertexCount, 24) << "the grid is not rebuilt";
  EXPECT_TRUE(SameImage(CurrentImage, picture_));
  Run(kFilterResize, "40 301");
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Warning|" + std::string(kImageResolutionText)});
  Run(kFilterResize, "300 40");
  EXPECT_TRUE(dialogs_->MessageLog().empty());
  EXPECT_EQ(CurrentImage.size(), cv::Size(300, 40));
}

TEST_F(ImageCommands, FiltersStartFromTheFileUnlessTheResultWasSaved) {
  // The second Gaussian starts again from the file, so it equals the first rather than blurring
  // its result.
  Run(kFilterGaussian, "9");
  const cv::Mat once = CurrentImage.clone();
  Run(kFilterGaussian, "9");
  EXPECT_TRUE(SameImage(CurrentImage, once)) << "two Gaussians blur once";
  // Save writes the shown result over the file, which then becomes the starting point.
  ASSERT_TRUE(RunCommand("SaveImageWithFilterCallback"));
  EXPECT_TRUE(SameImage(cv::imread(path_, cv::IMREAD_UNCHANGED), once));
  Run(kFilterGaussian, "9");
  ImageFilterParameter nine;
  nine.value = 9;
  // The third Gaussian therefore blurs the saved blur: the expected picture is the filter applied
  // to once.
  EXPECT_TRUE(SameImage(CurrentImage, Expected(kFilterGaussian, once, nine))) << "blurred twice";
  EXPECT_FALSE(SameImage(CurrentImage, once));
}

// A save that cannot reach the file (its folder gone, or read-only with the
// file read-only too) says so, naming it; the result stays on show.
TEST_F(ImageCommands, ASaveThatCannotBeWrittenIsSaid) {
  std::vector<std::string> ways = {"its folder gone"};
  // The read-only way is tried only where folder permissions actually refuse the write, which they
  // may not for a privileged user.
  if (testing_support::ReadOnlyFoldersRefuse()) ways.push_back("read-only");
  const std::string folder = File("images");
  for (const std::string& way : ways) {
    SCOPED_TRACE(way);
    // Recreated every round, since the first way removes the folder.
    fs::create_directories(folder);
    const std::string path = Write("images/blocks.png", picture_);
    ASSERT_EQ(Open(path), 1);
    // The negative differs from the file, so any write would show.
    Run(kFilterNegative);
    const cv::Mat result = CurrentImage.clone();
    if (way == "read-only") {
      // Both the file and its folder lose write permission.
      fs::permissions(path, fs::perms::owner_read);
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    } else {
      fs::remove_all(folder);
    }
    dialogs_->Clear();
    ASSERT_TRUE(RunCommand("SaveImageWithFilterCallback"));
    EXPECT_EQ(dialogs_->MessageLog(),
              std::vector<std::string>{"Error|" + platform::WriteFailureText(path)});
    EXPECT_TRUE(SameImage(CurrentImage, result));
    // Only the read-only way leaves the folder. Its permissions are restored so it can be removed,
    // after checking that the file still holds the original picture.
    if (fs::exists(folder)) {
      fs::permissions(folder, fs::perms::owner_all);
      EXPECT_TRUE(SameImage(cv::imread(path, cv::IMREAD_UNCHANGED), picture_));
      fs::remove_all(folder);
    }
  }
}

TEST_F(ImageCommands, RevertBackgroundAndExport) {
  Run(kFilterResize, "512 512");
  textures_.clear();
  // Revert brings back the file's picture and its texture, but not the grid.
  ASSERT_TRUE(RunCommand("RevertToOriginalImageCallback"));
  EXPECT_TRUE(SameImage(CurrentImage, picture_));
  EXPECT_TRUE(SameImage(ShownPicture(), picture_));
  EXPECT_EQ(MeshRecord.VertexCount, 676) << "the resized grid stays";

  Run(kFilterNegative);
  textures_.clear();
  // The background upload is the current picture flipped top to bottom, without alpha.
  ASSERT_TRUE(RunCommand("SetImageAsBackgroundCallback"));
  ASSERT_EQ(textures_.size(), 1u);
  EXPECT_TRUE(textures_[0].background);
  EXPECT_FALSE(textures_[0].alpha);
  cv::Mat flipped;
  cv::flip(CurrentImage, flipped, 0);
  EXPECT_TRUE(SameImage(textures_[0].image, flipped));

  // SaveImage returns 1 for a written file, 0 when the write fails (here a missing folder), and -1
  // when there is no current picture.
  EXPECT_EQ(SaveImage(File("out.png")), 1);
  EXPECT_TRUE(SameImage(cv::imread(File("out.png"), cv::IMREAD_UNCHANGED), CurrentImage));
  EXPECT_EQ(SaveImage(File("nowhere/out.png")), 0);
  CurrentImage.release();
  EXPECT_EQ(SaveImage(File("none.png")), -1);
}

TEST_F(ImageCommands, NothingHappensWithoutAnImagePath) {
  // When the current path is not an image, such as a model, every image command does nothing, not
  // even prompting.
  MeshRecord.CurrentPath = "model.obj";
  const cv::Mat before = CurrentImage.clone();
  Run(kFilterGaussian, "9");
  ASSERT_TRUE(RunCommand("SaveImageWithFilterCallback"));
  ASSERT_TRUE(RunCommand("RevertToOriginalImageCallback"));
  ASSERT_TRUE(RunCommand("SetImageAsBackgroundCallback"));
  EXPECT_TRUE(dialogs_->boxes.empty()) << "not even the prompt";
  EXPECT_TRUE(textures_.empty());
  EXPECT_TRUE(SameImage(CurrentImage, before));
  // An image path whose file has gone: nothing either.
  MeshRecord.CurrentPath = File("gone.png");
  // A path whose file is missing also gives no prompt.
  Run(kFilterGaussian, "9");
  EXPECT_TRUE(dialogs_->boxes.empty());
}

TEST_F(ImageCommands, ChannelsAndDepthsThroughTheFilters) {
  // A grey picture's negative has 3 channels.
  cv::Mat grey;
  // Grey conversion keeps the marker at 230, so its negative is 255 - 230 = 25 in each of the
  // three channels.
  cv::cvtColor(picture_, grey, cv::COLOR_BGR2GRAY);
  ASSERT_EQ(Open(Write("grey.png", grey)), 1);
  Run(kFilterNegative);
  ASSERT_EQ(CurrentImage.type(), CV_8UC3);
  EXPECT_EQ(CurrentImage.at<cv::Vec3b>(0, 0), cv::Vec3b(25, 25, 25));
  // BGRA: Gaussian keeps 4 channels, Sobel gives 3; Brightness leaves alpha.
  cv::Mat bgra;
  cv::cvtColor(picture_, bgra, cv::COLOR_BGR2BGRA);
  // The lower half gets BGRA (10, 20, 30, 100), to see whether alpha survives.
  bgra(cv::Rect(0, 40, 120, 40)).setTo(cv::Scalar(10, 20, 30, 100));
  ASSERT_EQ(Open(Write("alpha.png", bgra)), 1);
  Run(kFilterGaussian, "9");
  EXPECT_EQ(CurrentImage.type(), CV_8UC4);
  Run(kFilterSobel, "3");
  EXPECT_EQ(CurrentImage.type(), CV_8UC3);
  // Brightness starts from the file again: the bottom-left pixel (10, 20, 30) gains 32 in each
  // colour, and alpha stays 100.
  Run(kFilterBrightness, "32");
  EXPECT_EQ(CurrentImage.at<cv::Vec4b>(79, 0), cv::Vec4b(42, 52, 62, 100));
  // An aperture of 9 is accepted by Sobel, unlike Canny.
  Run(kFilterSobel, "9");
  EXPECT_TRUE(dialogs_->MessageLog().empty()) << "Sobel takes apertures up to 31";
  // 16 bits: filters keep the depth; Auto Contrast stretches samples.
  cv::Mat deep;
  // Samples from 20 to 230 become 3000 to 24000 at 16 bits.
  picture_.convertTo(deep, CV_16UC3, 100.0, 1000.0);
  ASSERT_EQ(Open(Write("deep.png", deep)), 1);
  // The stretch spans all channels together, mapping 3000 to 0 and 24000 to 65535. At row 79,
  // column 100, 100 x 5 + 79 x 3 = 737 is a multiple of 11, so the blue base there has no texture
  // and reads (65535, 0, 0).
  Run(kFilterAutoContrast);
  ASSERT_EQ(CurrentImage.type(), CV_16UC3);
  double lo = 0, hi = 0;
  cv::minMaxLoc(CurrentImage.reshape(1), &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 65535);
  EXPECT_EQ(CurrentImage.at<cv::Vec3w>(79, 100), cv::Vec3w(65535, 0, 0));
  // This Gaussian also runs on the file rather than the stretched result, and it keeps 16 bits.
  Run(kFilterGaussian, "9");
  EXPECT_EQ(CurrentImage.type(), CV_16UC3);
  // A step the library cannot do at 16 bits: the warning, nothing changes.
  const cv::Mat blurred = CurrentImage.clone();
  // Canny rejects 16-bit input, so the blurred picture stays current.
  Run(kFilterCanny, "3");
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{kFailed});
  EXPECT_TRUE(SameImage(CurrentImage, blurred));
  // Save writes the last accepted result, the blurred picture.
  ASSERT_TRUE(RunCommand("SaveImageWithFilterCallback"));
  EXPECT_TRUE(SameImage(cv::imread(File("deep.png"), cv::IMREAD_UNCHANGED), blurred))
      << "saved at the file's depth";
}

TEST_F(ImageCommands, TurnsAndFlipsAsTheStoredPictureShowsThem) {
  // The white marker at the top left of a square picture.
  const cv::Mat square = Blocks(80, 80);
  ASSERT_EQ(Open(Write("square.png", square)), 1);
  auto marker_at = [](int x, int y) {
    return CurrentImage.at<cv::Vec3b>(y, x) == kMarker;
  };
  // Each turn and flip starts again from the file, with the marker at the top left.
  Run(kFilterRotate, "90");
  EXPECT_TRUE(marker_at(75, 4)) << "a quarter clockwise: top right";
  // After a clockwise quarter turn the blue lower half, with blue sample 230, lies on the left.
  EXPECT_EQ(CurrentImage.at<cv::Vec3b>(60, 2)[0], 230) << "the blue bottom turned left";
  Run(kFilterRotate, "-90");
  EXPECT_TRUE(marker_at(4, 75)) << "counter-clockwise: bottom left";
  Run(kFilterFlipHorizontal);
  EXPECT_TRUE(marker_at(4, 75)) << "top and bottom exchange";
  Run(kFilterFlipVertical);
  EXPECT_TRUE(marker_at(75, 4)) << "left and right exchange";
}

TEST(ImageRoutines, AutoContrastAndChannels) {
  // (x - min) x 255 / (max - min), truncated, over every sample.
  const unsigned char in[6] = {10, 20, 30, 40, 50, 60};
  unsigned char out[6];
  // 3 x 2 bytes with minimum 10 and maximum 60; for example, 30 gives (30 - 10) x 255 / 50 = 102.
  NormalizeByteImage(in, 3, 2, out);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], (in[i] - 10) * 255 / 50) << i;
  // Every range of byte values, every value in it.
  for (int range = 1; range < 256; ++range) {
    // The 256 samples lie between 255 - range and 255. The first is the minimum, and 255 appears
    // where i mod (range + 1) equals range, so both ends are present. With range 1 the samples
    // alternate 254 and 255, giving 0 and 255.
    cv::Mat ramp(1, 256 - range + 1 + range, CV_8UC1);
    for (int i = 0; i < ramp.cols; ++i) ramp.at<uchar>(0, i) = uchar(std::min(255, 255 - range + i % (range + 1)));
    ramp.at<uchar>(0, 0) = uchar(255 - range);
    const cv::Mat stretched = StretchSamples(ramp);
    for (int i = 0; i < ramp.cols; ++i)
      ASSERT_EQ(stretched.at<uchar>(0, i), (ramp.at<uchar>(0, i) - (255 - range)) * 255 / range)
          << "range " << range << " value " << int(ramp.at<uchar>(0, i));
  }
  unsigned char same[4] = {7, 7, 7, 7};
  // Works in place, and a picture with no spread is left as it is rather than divided by zero.
  NormalizeByteImage(same, 2, 2, same);
  EXPECT_EQ(same[3], 7) << "uniform: unchanged";
  cv::Mat f = (cv::Mat_<float>(1, 3) << -1.0f, 0.0f, 3.0f);
  // Floats stretch to 0..1: 0 lies one quarter of the way from -1 to 3, giving 0.25.
  EXPECT_EQ(StretchSamples(f).at<float>(0, 1), 0.25f);

  cv::Mat grey(2, 2, CV_16UC1, cv::Scalar(500));
  // A one-channel 16-bit picture becomes three channels at the same depth.
  ConvertTo3Channels(grey);
  EXPECT_EQ(grey.type(), CV_16UC3);
  cv::Mat bgra(2, 2, CV_8UC4, cv::Scalar(1, 2, 3, 4));
  // BGRA loses its alpha and keeps B, G and R.
  ConvertTo3Channels(bgra);
  EXPECT_EQ(bgra.at<cv::Vec3b>(1, 1), cv::Vec3b(1, 2, 3));
  // Colour equalizing returns an empty picture for a one-channel input.
  EXPECT_TRUE(EqualizeColorHistogram(cv::Mat(4, 4, CV_8UC1, cv::Scalar(3))).empty());
  EXPECT_EQ(EqualizeColorHistogram(cv::Mat(4, 4, CV_8UC3, cv::Scalar(3, 4, 5))).type(), CV_8UC3);
}

}  // namespace

namespace {

TEST(ImageRoutines, DotPatternsEqualTheirCellByCellForm) {
  // The fixed seed keeps the random pictures the same on every run.
  cv::RNG rng(7);
  // Sizes not divisible by the dot size leave clipped cells at the right and bottom, and a dot
  // size of 64 exceeds the 7 x 5 picture altogether.
  for (const cv::Size size : {cv::Size(7, 5), cv::Size(64, 64), cv::Size(100, 37),
                              cv::Size(301, 257), cv::Size(640, 33)})
    for (int d : {6, 7, 8, 9, 10, 13, 16, 64}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " d " +
                   std::to_string(d));
      cv::Mat image(size, CV_8UC3);
      rng.fill(image, cv::RNG::UNIFORM, 0, 256);
      EXPECT_TRUE(SameImage(DotPatterns(image, d), DotPatternsLiteral(image, d)));
      cv::Mat deep;
      // Scaling by 250 spreads the bytes up to 63750, within 16 bits, so both forms are also
      // compared at that depth.
      image.convertTo(deep, CV_16U, 250.0);
      EXPECT_TRUE(SameImage(DotPatterns(deep, d), DotPatternsLiteral(deep, d)));
    }
}

}  // namespace
