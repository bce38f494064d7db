/*
 * Implements the image fixture. SetUp makes a temporary folder, sets the step to 20 and registers
 * the imaging reset steps and commands. It then swaps each view hook for a lambda that records
 * into the fixture's vectors and counters, and resets the system. TearDown resets again, restores
 * the default hooks and step, and deletes the folder. Write and Open make and load image files,
 * while ShownPicture, ModelTextureCount and SameImage read back what the hooks recorded.
 */
#include "image_test_support.h"

#include <stdlib.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "imaging/image_commands.h"
#include "imaging/image_grid.h"
#include "imaging/state.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "settings/state.h"

namespace imaging_test {

void ImageTest::SetUp() {
  char pattern[] = "/tmp/sorvane-imaging-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
  Settings.ImageToMeshResolution = 20.0f;
  RegisterImagingResetSteps();
  RegisterImagingCommands();
  // The hooks capture this and read max_texture_ and texture_fails_ when called, so a test may
  // change either after SetUp.
  ImagingViewHooks.max_texture_size = [this] { return max_texture_; };
  ImagingViewHooks.set_model_texture = [this](const cv::Mat& image) {
    textures_.push_back({false, false, image.clone()});
    return !texture_fails_;
  };
  ImagingViewHooks.set_background_texture = [this](const cv::Mat& image, bool alpha) {
    textures_.push_back({true, alpha, image.clone()});
  };
  ImagingViewHooks.show_flat_texture = [this](bool blend) { flat_texture_calls_.push_back(blend); };
  ImagingViewHooks.light_image = [this] { ++light_calls_; };
  ResetSystem(true);
  MeshRecord.CurrentPath.clear();
}

void ImageTest::TearDown() {
  ResetSystem(true);
  MeshRecord.CurrentPath.clear();
  // A default-constructed set drops the lambdas, which hold this and would outlive the fixture.
  ImagingViewHooks = ImagingViewHookSet();
  Settings.ImageToMeshResolution = 20.0f;
  std::system(("rm -rf '" + folder_ + "'").c_str());
}

std::string ImageTest::Write(const std::string& name, const cv::Mat& image) const {
  const std::string path = File(name);
  EXPECT_TRUE(cv::imwrite(path, image)) << path;
  return path;
}

int ImageTest::Open(const std::string& path) {
  const int r = LoadImageAsGrid(path);
  // Only a nonzero result sets the path and ModelLoaded, so a refused load keeps the previous
  // model's path.
  if (r) {
    MeshRecord.CurrentPath = path;
    ModelLoaded = 1;
  }
  return r;
}

cv::Mat ImageTest::ShownPicture() const {
  for (auto it = textures_.rbegin(); it != textures_.rend(); ++it)
    if (!it->background) {
      cv::Mat upright;
      cv::flip(it->image, upright, 0);
      return upright;
    }
  return {};
}

size_t ImageTest::ModelTextureCount() const {
  size_t n = 0;
  for (const TextureCall& t : textures_) n += t.background ? 0 : 1;
  return n;
}

::testing::AssertionResult SameImage(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type())
    return ::testing::AssertionFailure()
           << "size or type differs: " << a.cols << "x" << a.rows << " type " << a.type()
           << " against " << b.cols << "x" << b.rows << " type " << b.type();
  if (a.empty()) return ::testing::AssertionSuccess();
  cv::Mat diff;
  // reshape(1) spreads the channels across columns so compare counts each sample: a 2 x 2
  // three-channel pair gives 2 x 6 = 12 samples.
  cv::compare(a.reshape(1), b.reshape(1), diff, cv::CMP_NE);
  const int n = cv::countNonZero(diff);
  if (n) return ::testing::AssertionFailure() << n << " samples differ";
  return ::testing::AssertionSuccess();
}

}  // namespace imaging_test
