#pragma once
// Fixture of the 2D image tests: a folder of its own for image files, the
// view's hooks replaced by recording ones (with a chosen largest texture),
// the commands registered, and the model reset before and after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "support/scripted_dialogs.h"

namespace imaging_test {

struct TextureCall {
  bool background = false;
  bool alpha = false;
  cv::Mat image;  // as handed over (bottom row first)
};

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string File(const std::string& name) const { return folder_ + "/" + name; }
  // Writes the image and returns its path.
  std::string Write(const std::string& name, const cv::Mat& image) const;
  // LoadImageAsGrid plus what the open commands do afterwards (the current
  // path, ModelLoaded).
  int Open(const std::string& path);
  // The last model texture handed to the view, upright again.
  cv::Mat ShownPicture() const;
  size_t ModelTextureCount() const;

  testing_support::ScopedScriptedDialogs dialogs_;
  std::vector<TextureCall> textures_;
  std::vector<bool> flat_texture_calls_;  // the blend flag of each call
  int light_calls_ = 0;
  int max_texture_ = 16384;
  bool texture_fails_ = false;
  std::string folder_;
};

// The images compare equal (size, type and every sample).
::testing::AssertionResult SameImage(const cv::Mat& a, const cv::Mat& b);

}  // namespace imaging_test
