// "Save To Disk" of the fringe pattern dialog, read back from the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <unistd.h>

#include "scanning/fringe_patterns.h"
#include "scanning/state.h"
#include "support/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;

// The scripted dialogs record each message box and answer file and filter requests from queues.
// The process id keeps the folder apart from other concurrent runs.
TEST(FringePatternFiles, SavedPatternsHoldTheGeneratedSets) {
  testing_support::ScopedScriptedDialogs dialogs;
  const fs::path folder =
      fs::temp_directory_path() / ("sorvane_fringe_files_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // With every slot released there is nothing to save, so the callback only reports the error.
  ReleaseAllFringeImages();
  SaveFringePatternsCallback();
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Error|Ops! Sinusoidal Patterns are not generated yet!"});

  // The dialog's defaults: pitch 32, 512 x 512, 127.5 +- 127.5, vertical 4-step.
  FringePatternSet.FringeType = 2;
  GenerateFringePatterns(32, 127.5, 127.5, 512, 512);
  EXPECT_EQ(FringePatternSet.Pitch, 32);
  EXPECT_EQ(FringePatternSet.Width, 512);
  EXPECT_EQ(FringePatternSet.Height, 512);
  const std::string path = (folder / "p.png").string();
  dialogs->Clear();
  // One queued answer each for the file chooser (the path) and the format filter (index 1, PNG as
  // read back).
  dialogs->file_answers.push_back({path});
  dialogs->filter_answers.push_back(1);
  SaveFringePatternsCallback();
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Done|Sinusoidal Patterns have been saved at " + path});
  // Each slot k is written as the chosen path plus "_100000k" and the format's extension. Slot 0
  // starts at the peak (255) and slot 2, half a period on, at 0.
  for (int k = 0; k < 4; ++k) {
    const cv::Mat back = cv::imread(path + "_100000" + std::to_string(k) + ".png",
                                    cv::IMREAD_UNCHANGED);
    ASSERT_EQ(back.type(), CV_8UC1) << k;
    ASSERT_EQ(back.size(), cv::Size(512, 512));
    if (k == 0 || k == 2) {
      EXPECT_EQ(back.at<uint8_t>(100, 0), k == 0 ? 255 : 0);
    }
    EXPECT_EQ(back.at<uint8_t>(7, 33), back.at<uint8_t>(400, 1));  // rows equal, period 32
  }
  // Only as many files as the set has steps: none for a fifth.
  EXPECT_FALSE(fs::exists(path + "_1000004.png"));

  // Modulation 0: every image is black; a 7-step set writes seven files.
  FringePatternSet.FringeType = 8;
  GenerateFringePatterns(30, 100, 0, 20, 10);
  dialogs->Clear();
  dialogs->file_answers.push_back({path});
  dialogs->filter_answers.push_back(7);  // pbm
  SaveFringePatternsCallback();
  for (int k = 0; k < 7; ++k) {
    const cv::Mat back = cv::imread(path + "_100000" + std::to_string(k) + ".pbm",
                                    cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(back.empty()) << k;
    EXPECT_EQ(cv::countNonZero(back), 0);
  }
  // Puts back the default vertical 4-step type and empties the slots so later tests start as
  // before.
  FringePatternSet.FringeType = 2;
  ReleaseAllFringeImages();
  fs::remove_all(folder);
}

}  // namespace
