// The phase viewers and the saving of the phase images, on small maps with a
// known, asymmetric content.
#include "scanning/phase_images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/core.hpp>
#include <unistd.h>

#include "scanning/phase_maps.h"
#include "scanning/state.h"
#include "support/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;

// Sun rasters read through Pillow (OpenCV reads grey ones back as zeros):
// "mode width height" and the grey values at (column 0, row 2) and
// (column 3, row 0); empty without a python3 that has Pillow.
std::string ReadSunRasterWithPillow(const std::string& path) {
  const std::string python = SORVANE_PILLOW_PYTHON;
  if (python.empty()) return "";
  const std::string command =
      python + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
               "g = im.convert('L'); print(im.format, im.mode, im.size[0], im.size[1], "
               "g.getpixel((0, 2)), g.getpixel((3, 0)))\" '" + path + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

struct Shown {
  std::string name;
  cv::Mat matrix;
};

class PhaseImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("sorvane_phase_images_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    ReleasePhaseMaps();
    ReleaseReferencePhaseMaps();
    ReleasePhaseDisplayCopies();
    ReleaseWrappedReferenceCopy();
    SetShowImageWindowHook([this](const std::string& n, const cv::Mat& m) {
      shown_.push_back({n, m.clone()});
    });
  }
  void TearDown() override {
    SetShowImageWindowHook(nullptr);
    fs::remove_all(folder_);
  }
  // 3 x 4 maps: the object phase rises along rows (row 0 lowest), the
  // reference is constant, the texture red in row 0 only.
  void FillMaps(bool with_reference) {
    const int rows = 3, cols = 4;
    PhaseMapSet.Width = cols;
    PhaseMapSet.Height = rows;
    AllocatePhaseMaps(rows, cols);
    AllocatePhaseDisplayCopies(rows, cols);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        PhaseMapSet.ObjectPhase.at<float>(r, c) = float(r * 10 + c);
        PhaseMapSet.WrappedObjectPhase.at<float>(r, c) = float(c) * 0.1f - 0.2f;
        PhaseMapSet.TextureMap.at<cv::Vec3f>(r, c) = r == 0 ? cv::Vec3f(1, 0, 0) : cv::Vec3f(0, 0, 0.5f);
      }
    if (with_reference) {
      AllocateReferencePhaseMaps(rows, cols);
      AllocateWrappedReferenceCopy(rows, cols);
      PhaseMapSet.ReferencePhase.setTo(2.0f);
      PhaseMapSet.WrappedReferencePhase.setTo(0.25f);
    }
  }
  fs::path folder_;
  std::vector<Shown> shown_;
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(PhaseImagesTest, ViewsAreUprightStretchedAndLeaveTheMapsAlone) {
  FillMaps(true);
  const cv::Mat before = PhaseMapSet.ObjectPhase.clone();
  ShowUnwrappedObjectPhaseCallback();
  ShowColorMapCallback();
  ShowWrappedReferencePhaseCallback();
  ShowPhaseDepthCallback();
  ASSERT_EQ(shown_.size(), 4u);
  EXPECT_EQ(shown_[0].name, "Object Unwrapped Phase");
  // Row 0 of the map (lowest phase) is the bottom row of the picture.
  EXPECT_FLOAT_EQ(shown_[0].matrix.at<float>(2, 0), 0.0f);
  EXPECT_FLOAT_EQ(shown_[0].matrix.at<float>(0, 3), 1.0f);
  EXPECT_EQ(cv::norm(before, PhaseMapSet.ObjectPhase, cv::NORM_INF), 0.0);
  // Red in blue-green-red order, in the bottom row; all channels stretched
  // together.
  EXPECT_EQ(shown_[1].name, "Object Color Map");
  EXPECT_EQ(shown_[1].matrix.at<cv::Vec3f>(2, 1), cv::Vec3f(0, 0, 1));
  EXPECT_EQ(shown_[1].matrix.at<cv::Vec3f>(0, 1), cv::Vec3f(0.5f, 0, 0));
  // A constant map is black.
  EXPECT_EQ(shown_[2].name, "Reference Wrapped Phase");
  EXPECT_EQ(cv::countNonZero(shown_[2].matrix), 0);
  EXPECT_EQ(shown_[3].name, "Object Depth Map");
  EXPECT_FLOAT_EQ(shown_[3].matrix.at<float>(0, 3), 1.0f);

  // Reference maps of another size are never read with the object maps.
  shown_.clear();
  ReleaseReferencePhaseMaps();
  AllocateReferencePhaseMaps(5, 5);
  ShowPhaseDepthCallback();
  ReleaseReferencePhaseMaps();
  ShowUnwrappedReferencePhaseCallback();
  EXPECT_TRUE(shown_.empty());
}

TEST_F(PhaseImagesTest, SaveWritesEveryMapInEveryFormat) {
  FillMaps(true);
  const char* const kExtensions[11] = {".bmp", ".png", ".tif", ".tiff", ".jpg", ".pgm",
                                       ".ppm", ".pbm", ".dib", ".ras", ".sr"};
  const char* const kSuffixes[6] = {"_Color_Map", "_Wrapped_Object", "_Wrapped_Reference",
                                    "_Unwrapped_Object", "_Unwrapped_Reference", "_Phase_Depth"};
  for (int t = 0; t < 11; ++t) {
    SCOPED_TRACE(kExtensions[t]);
    const std::string path = (folder_ / "a.png").string();
    dialogs_->Clear();
    dialogs_->file_answers.push_back({path});
    dialogs_->filter_answers.push_back(t);
    SavePhaseImages();
    EXPECT_EQ(dialogs_->MessageLog(),
              std::vector<std::string>{"Done|All Images have been saved at " + path});
    for (const char* suffix : kSuffixes) {
      const std::string name = path + suffix + kExtensions[t];
      ASSERT_TRUE(fs::exists(name)) << name;
      const std::string ext = kExtensions[t];
      if (ext == ".ras" || ext == ".sr") {
        // Pillow reads them: 8-bit, the map's size, and the unwrapped phase
        // from black at its lowest to white at its highest.
        if (std::string(SORVANE_PILLOW_PYTHON).empty()) continue;
        const std::string read = ReadSunRasterWithPillow(name);
        EXPECT_TRUE(read.rfind("SUN L 4 3 ", 0) == 0 || read.rfind("SUN RGB 4 3 ", 0) == 0)
            << read;
        if (std::string(suffix) == "_Unwrapped_Object") {
          EXPECT_EQ(read.substr(read.size() - 6), " 0 255") << read;
        }
        continue;
      }
      const cv::Mat back = cv::imread(name, cv::IMREAD_UNCHANGED);
      ASSERT_FALSE(back.empty());
      EXPECT_EQ(back.depth(), CV_8U);
      EXPECT_EQ(back.rows, 3);
      if (ext == ".pgm" || ext == ".pbm") {
        EXPECT_EQ(back.channels(), 1);
      }
      if (ext == ".ppm") {
        EXPECT_EQ(back.channels(), 3);
      }
      if (std::string(suffix) == "_Unwrapped_Object" && ext != ".jpg") {
        cv::Mat grey = back;
        if (grey.channels() == 3) cv::extractChannel(back, grey, 0);
        EXPECT_EQ(grey.at<uint8_t>(2, 0), 0);    // the lowest phase, bottom left
        EXPECT_EQ(grey.at<uint8_t>(0, 3), 255);  // the highest, top right
      }
      if (std::string(suffix) == "_Wrapped_Reference") {
        EXPECT_EQ(cv::countNonZero(back.reshape(1)), 0);
      }
    }
  }
  EXPECT_TRUE(fs::exists(folder_ / "a.png_Color_Map.png"));
}

TEST_F(PhaseImagesTest, SavingFailuresAndMissingMaps) {
  // Nothing wrapped yet: the maps that exist are written, then the error.
  FillMaps(false);
  ReleasePhaseDisplayCopies();
  const std::string path = (folder_ / "b").string();
  dialogs_->file_answers.push_back({path});
  dialogs_->filter_answers.push_back(1);
  SavePhaseImages();
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{
                "Error|Ops! Wrapping or Unwrapping is required in order to save images!"});
  EXPECT_TRUE(fs::exists(path + "_Color_Map.png"));
  EXPECT_TRUE(fs::exists(path + "_Unwrapped_Object.png"));
  EXPECT_FALSE(fs::exists(path + "_Wrapped_Object.png"));
  EXPECT_FALSE(fs::exists(path + "_Phase_Depth.png"));

  // A folder that does not exist: the failure names the files, never the
  // "saved" text.
  AllocatePhaseDisplayCopies(3, 4);
  dialogs_->Clear();
  const std::string missing = (folder_ / "nowhere" / "c").string();
  dialogs_->file_answers.push_back({missing});
  dialogs_->filter_answers.push_back(0);
  SavePhaseImages();
  ASSERT_EQ(dialogs_->MessageLog().size(), 1u);
  EXPECT_EQ(dialogs_->MessageLog()[0].rfind("Error|Ops! these images could not be written:\n" +
                                                missing + "_Color_Map.bmp",
                                            0),
            0u);

  // A cancelled dialog writes nothing and says nothing.
  dialogs_->Clear();
  SavePhaseImages();
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{});
}

}  // namespace
