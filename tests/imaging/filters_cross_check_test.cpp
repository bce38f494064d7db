// Every "2D" filter on real pictures (scikit-image's sample data: grey,
// colour, an odd width, BGRA and 16 bits), through the real command road,
// against the same filters written afresh in python3-opencv from their
// table, and where scikit-image has the same operation, against it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include "image_test_support.h"
#include "imaging/filters_2d.h"
#include "imaging/image_commands.h"
#include "imaging/quorvel/vxe_img_utilities.h"
#include "imaging/state.h"

namespace {

using imaging_test::ImageTest;
using imaging_test::SameImage;

// The pictures are grey, colour, odd-width colour, BGRA and 16-bit grey, read from the
// scikit-image data folder.
const char* const kImages[] = {"camera.png", "astronaut.png", "chelsea.png", "logo.png",
                               "chessboard_GRAY_U16.tif"};

class FilterCrossCheck : public ImageTest {};

TEST_F(FilterCrossCheck, EveryFilterEqualsTheReferenceBitForBit) {
  const std::string data = SORVANE_SKIMAGE_DATA;
  // The build leaves these paths empty when the tools are missing, and then the test is skipped
  // rather than failed.
  if (std::string(SORVANE_REFERENCE_PYTHON).empty() || data.empty())
    GTEST_SKIP() << "python3 with OpenCV and scikit-image not found";
  // Refused runs are not counted, so a filter must change a picture it accepted.
  std::map<int, int> changed;  // id: pictures it changed
  cv::Mat canny, contours;
  for (const char* name : kImages) {
    SCOPED_TRACE(name);
    const std::string path = data + "/" + name;
    ASSERT_EQ(Open(path), 1);
    const cv::Mat file = CurrentImage.clone();
    const std::string stem = std::string(name).substr(0, std::string(name).find('.'));
    for (int id : kImageFilterIds) {
      SCOPED_TRACE(id);
      dialogs_->Clear();
      // Each filter that prompts gets its own default answer, so every filter runs on its default
      // parameter.
      if (const ImageFilterPrompt* prompt = FilterPrompt(id))
        dialogs_->prompt_answers.push_back(std::string(prompt->default_text));
      const cv::Mat before = CurrentImage.clone();
      ApplyImageFilter(id);
      const std::string base = File(stem + "_" + std::to_string(id));
      // A refusal must be exactly one warning with the filter-failed text and must leave the
      // picture alone. The empty .refused file records it beside the other outputs in the folder
      // handed to the script.
      if (!dialogs_->MessageLog().empty()) {
        ASSERT_EQ(dialogs_->MessageLog(),
                  std::vector<std::string>{std::string("Warning|") + kFilterFailedText});
        EXPECT_TRUE(SameImage(CurrentImage, before)) << "a refusal changes nothing";
        std::ofstream(base + ".refused").put('\n');
        continue;
      }
      if (!SameImage(CurrentImage, file)) ++changed[id];
      // The RGB plot is checked here against the framework's own plotting call and is not written
      // out for the script.
      if (id == kFilterPlotRgb) {
        // The framework's plot of the working copy (the flipped picture).
        cv::Mat working;
        cv::flip(file, working, 0);
        IplImage header = cvIplImage(working);
        IplImage* plot = Quorvel::VxeImgUtilities::GetPlottedImageFromInputImage(
            &header, false, false, false, true, false, true, true, 150, 150, 150, "RGB", "None",
            working.cols, working.rows, 30, 1);
        ASSERT_NE(plot, nullptr);
        EXPECT_TRUE(SameImage(CurrentImage, cv::cvarrToMat(plot)));
        // The plot comes from the C interface and is released here.
        cvReleaseImage(&plot);
        continue;
      }
      // Each result is written as <stem>_<id>.png into the test folder, which is passed to the
      // script below.
      ASSERT_TRUE(cv::imwrite(base + ".png", CurrentImage));
      if (std::string(name) == "camera.png" && id == kFilterCanny) canny = CurrentImage.clone();
      if (std::string(name) == "camera.png" && id == kFilterExtractContours)
        contours = CurrentImage.clone();
    }
  }
  // Each filter changes at least one of the pictures.
  for (int id : kImageFilterIds) EXPECT_GT(changed[id], 0) << "filter " << id << " changed nothing";
  // Keeps the two camera results apart, so the contours filter is not the edge map under another
  // id.
  EXPECT_FALSE(SameImage(canny, contours)) << "Extract Contours is not the Canny filter";

  std::string command = std::string(SORVANE_REFERENCE_PYTHON) + " '" + SORVANE_FILTERS_REFERENCE +
                        "' '" + data + "' '" + folder_ + "'";
  for (const char* name : kImages) command += std::string(" ") + name;
  // Standard error is merged, so the script's complaints reach the failure message.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // A non-zero exit from the script fails the test. Its output is printed either way.
  EXPECT_EQ(pclose(pipe), 0) << output;
  std::printf("%s", output.c_str());
}

}  // namespace
