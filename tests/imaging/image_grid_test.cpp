// The image as a textured grid: the grid's numbering and counts, the loader
// with the view's hooks recorded, its refusals, and the rebuild.
#include "imaging/image_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "image_test_support.h"
#include "imaging/state.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "settings/state.h"
#include "support/model_fixtures.h"

namespace {

using imaging_test::ImageTest;
using imaging_test::SameImage;

// A picture whose pixels tell where they are: red rises to the right, green
// downwards, blue is a per-pixel hash.
cv::Mat Gradient(int width, int height, int type = CV_8UC3) {
  cv::Mat image(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar((x * 7 + y * 13) & 255), uchar(y * 255 / height),
                                            uchar(x * 255 / width));
  if (type == CV_8UC4) cv::cvtColor(image, image, cv::COLOR_BGR2BGRA);
  if (type == CV_8UC1) cv::cvtColor(image, image, cv::COLOR_BGR2GRAY);
  return image;
}

struct ModelSnapshot {
  int32_t vertices, triangles;
  Vec3f first;
  std::string path;
};

ModelSnapshot Snapshot() {
  return {MeshRecord.VertexCount, MeshRecord.TriangleCount,
          MeshRecord.Positions ? MeshRecord.Positions[0] : Vec3f(), MeshRecord.CurrentPath};
}

void ExpectSameModel(const ModelSnapshot& a) {
  const ModelSnapshot b = Snapshot();
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(a.triangles, b.triangles);
  EXPECT_EQ(a.first.x, b.first.x);
  EXPECT_EQ(a.path, b.path);
}

TEST(ImageGrid, EndingsOfImageFiles) {
  const struct {
    const char* path;
    bool image;
  } cases[] = {{"a.JPG", true},   {"b.TIFF", true}, {"c.usr", true},  {"/x/y.jpe", true},
               {"p.Jp2", true},   {"q.bmp", true},  {"r.png", true},  {"s.tif", true},
               {"t.pgm", true},   {"u.ppm", true},  {"v.pbm", true},  {"w.ras", true},
               {"z.dib", true},   {"nodotpng", true}, {"d.obj", false}, {"", false},
               {"e.ply", false},  {"f.png.txt", false}};
  for (const auto& c : cases) EXPECT_EQ(IsImageFile(c.path), c.image) << c.path;
  MeshRecord.CurrentPath = "m.PNG";
  EXPECT_TRUE(IsImageFile());
  MeshRecord.CurrentPath.clear();
  EXPECT_FALSE(IsImageFile());
}

TEST(ImageGrid, NumberingAndCounts) {
  const struct {
    int w, h, step, vertices, triangles;
  } cases[] = {
      {640, 480, 20, 768, 1426},  // 32 x 24 vertices, 31 x 23 cells
      {512, 512, 20, 676, 1250},  // 26 x 26, 25 x 25
      {15, 15, 20, 1, 0},
      {21, 21, 20, 4, 2},
      {20, 40, 20, 2, 0},  // W - s = 0: no cell
      {451, 300, 20, 345, 616},
      {7, 5, 1, 35, 48},
  };
  for (const auto& c : cases) {
    GridIndexMap map;
    EXPECT_EQ(BuildGridIndexMap({c.w, c.h}, map, c.step), c.vertices) << c.w << "x" << c.h;
    EXPECT_EQ(CountGridTriangles({c.w, c.h}, c.step), c.triangles) << c.w << "x" << c.h;
  }
  GridIndexMap map;
  BuildGridIndexMap({640, 480}, map, 20);
  EXPECT_EQ(map.At(0, 0), 0);
  EXPECT_EQ(map.At(0, 620), 31);
  EXPECT_EQ(map.At(20, 0), 32);
  EXPECT_EQ(map.At(460, 620), 767);
  EXPECT_EQ(BuildGridIndexMap({640, 480}, map, 0), 0) << "no grid for a step below 1";
  EXPECT_EQ(CountGridTriangles({640, 480}, 0), 0);
  // Beyond 32-bit indices: refused, not wrapped.
  EXPECT_EQ(BuildGridIndexMap({70000, 70000}, map, 1), 0);
  EXPECT_EQ(CountGridTriangles({70000, 70000}, 1), 0);
}

TEST_F(ImageTest, A640By480PictureBecomesTheTexturedGrid) {
  const cv::Mat picture = Gradient(640, 480);
  const std::string path = Write("p.png", picture);
  ASSERT_EQ(Open(path), 1);
  const MeshRecordState& m = MeshRecord;
  ASSERT_EQ(m.VertexCount, 768);
  ASSERT_EQ(m.TriangleCount, 1426);
  EXPECT_EQ(m.Triangles[0], Triangle(33, 0, 1));
  EXPECT_EQ(m.Triangles[1], Triangle(32, 0, 33));
  EXPECT_EQ(m.Triangles[2], Triangle(34, 1, 2));
  EXPECT_EQ(m.Triangles[1425], Triangle(766, 734, 767));
  // x from 0 to 38.75 before centring; the grid is centred on its mean.
  EXPECT_FLOAT_EQ(m.BoundsMax.x - m.BoundsMin.x, 38.75f);
  EXPECT_FLOAT_EQ(m.BoundsMax.y - m.BoundsMin.y, 460.0f * 40.0f / 640.0f);
  EXPECT_NEAR(m.BoundsMin.x, -19.375f, 1e-4);
  EXPECT_FLOAT_EQ(m.Center.x, (m.BoundsMin.x + m.BoundsMax.x) / 2);
  EXPECT_FLOAT_EQ(m.Extent.x, std::fabs(m.BoundsMin.x) + std::fabs(m.BoundsMax.x));
  EXPECT_NEAR(m.Positions[1].x - m.Positions[0].x, 1.25f, 1e-5) << "20 pixels of 640 in 40 units";
  EXPECT_NEAR(m.Positions[32].y - m.Positions[0].y, 1.25f, 1e-5) << "pixel row 0 at the smallest y";
  for (int32_t t = 0; t < m.TriangleCount; ++t) ASSERT_EQ(m.FaceNormals[t], Vec3f(0, 0, 1)) << t;
  for (int32_t v = 0; v < m.VertexCount; ++v) {
    ASSERT_EQ(m.VertexNormals[v], Vec3f(0, 0, 1)) << v;
    ASSERT_EQ(m.Colors[v], ColorRGBA(1, 1, 1, 1)) << v;
    ASSERT_EQ(m.BackupColors[v], ColorRGBA(1, 1, 1, 1)) << v;
    ASSERT_EQ(m.Positions[v].z, 0.0f);
  }
  // Texture coordinates from the bounding box: 0 at the first vertex, 1 at the last.
  ASSERT_NE(m.GeneratedTexCoords, nullptr);
  EXPECT_EQ(m.GeneratedTexCoords[0], Vec3f(0, 0, 0));
  EXPECT_EQ(m.GeneratedTexCoords[767].x, 1.0f);
  EXPECT_EQ(m.GeneratedTexCoords[767].y, 1.0f);
  EXPECT_EQ(ColorsShown, 1);
  // CurrentImage in the file's orientation; the texture bottom row first.
  EXPECT_TRUE(SameImage(CurrentImage, picture));
  ASSERT_EQ(ModelTextureCount(), 1u);
  cv::Mat flipped;
  cv::flip(picture, flipped, 0);
  EXPECT_TRUE(SameImage(textures_[0].image, flipped));
  EXPECT_EQ(flat_texture_calls_, std::vector<bool>{false});
  EXPECT_EQ(light_calls_, 1);
  EXPECT_TRUE(dialogs_->boxes.empty());
  // The global reset releases the picture.
  ResetSystem(false);
  EXPECT_TRUE(CurrentImage.empty());
}

TEST_F(ImageTest, GreyAlphaAndDeepPicturesKeepTheirForm) {
  ASSERT_EQ(Open(Write("g.png", Gradient(64, 48, CV_8UC1))), 1);
  EXPECT_EQ(CurrentImage.type(), CV_8UC1) << "a grey picture keeps one channel";
  EXPECT_EQ(textures_.back().image.type(), CV_8UC1);
  ASSERT_EQ(Open(Write("a.png", Gradient(64, 48, CV_8UC4))), 1);
  EXPECT_EQ(CurrentImage.type(), CV_8UC4);
  EXPECT_EQ(flat_texture_calls_.back(), true) << "a picture with alpha is blended";
  cv::Mat deep;
  Gradient(64, 48).convertTo(deep, CV_16UC3, 3);
  ASSERT_EQ(Open(Write("d.png", deep)), 1);
  EXPECT_TRUE(SameImage(CurrentImage, deep)) << "the file's depth is kept";
}

TEST_F(ImageTest, PicturesTooSmallOrStepsBelowOneLeaveTheModel) {
  testing_support::LoadModel(testing_support::UnitCube());
  MeshRecord.CurrentPath = "cube.obj";
  const ModelSnapshot before = Snapshot();
  EXPECT_EQ(LoadImageAsGrid(Write("small.png", Gradient(15, 15))), 0);
  ExpectSameModel(before);
  // 40 x 20: two grid rows but no cell.
  EXPECT_EQ(LoadImageAsGrid(Write("flat.png", Gradient(40, 20))), 0);
  ExpectSameModel(before);
  for (float step : {0.5f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    Settings.ImageToMeshResolution = step;
    EXPECT_EQ(LoadImageAsGrid(Write("big.png", Gradient(64, 64))), 0) << step;
    ExpectSameModel(before);
  }
  EXPECT_TRUE(dialogs_->boxes.empty()) << "refused without a message";
  EXPECT_TRUE(CurrentImage.empty());
}

TEST_F(ImageTest, UnreadableFilesAreRefusedWithTheModelKept) {
  testing_support::LoadModel(testing_support::UnitCube());
  MeshRecord.CurrentPath = "cube.obj";
  const ModelSnapshot before = Snapshot();
  // A PNG cut in half, one cut after its header, a missing file, text, and
  // scikit-image's truncated JPEG.
  std::vector<uchar> png;
  cv::imencode(".png", Gradient(64, 64), png);
  auto write_bytes = [&](const std::string& name, const std::vector<uchar>& bytes) {
    std::ofstream out(File(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return File(name);
  };
  std::vector<std::string> paths = {
      write_bytes("half.png", std::vector<uchar>(png.begin(), png.begin() + long(png.size() / 2))),
      write_bytes("head.png", std::vector<uchar>(png.begin(), png.begin() + 33)),
      write_bytes("text.png", std::vector<uchar>{'n', 'o', 't', '\n'}),
      File("missing.png")};
  const std::string truncated = "/usr/lib/python3/dist-packages/skimage/data/truncated.jpg";
  if (std::ifstream(truncated).good()) paths.push_back(truncated);
  // Formats no image ending names, which OpenCV would decode by their first
  // bytes: a WebP picture, and the fuzzer's file whose "DICM" marker sent it
  // to the DICOM decoder, which ended the program on an assertion.
  std::vector<uchar> webp;
  if (cv::imencode(".webp", Gradient(64, 64), webp)) paths.push_back(write_bytes("webp.png", webp));
  paths.push_back(std::string(SORVANE_FUZZ_DIR) +
                  "/regressions/png/dicom_marker_after_webp_header.png");
  for (const std::string& path : paths) {
    dialogs_->Clear();
    EXPECT_EQ(LoadImageAsGrid(path), 0) << path;
    EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{"Warning|" + std::string(kUnreadableImageText)})
        << path;
    ASSERT_EQ(dialogs_->boxes.size(), 1u);
    EXPECT_EQ(dialogs_->boxes[0].icon, platform::BoxIcon::Information);
    ExpectSameModel(before);
  }
}

// Every format the image endings name opens whatever the file's ending: the
// fuzz target's seeds (JPEG, JPEG 2000, PNG, BMP, TIFF, PBM, PGM, PPM, Sun
// raster; 8 and 16 bits, grey, colour and alpha) under one name.
TEST_F(ImageTest, EveryNamedFormatOpens) {
  const std::string seeds = std::string(SORVANE_FUZZ_DIR) + "/corpus/png";
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string path = File("seed.png");
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    dialogs_->Clear();
    EXPECT_EQ(LoadImageAsGrid(path), 1) << entry.path();
    EXPECT_TRUE(dialogs_->boxes.empty()) << entry.path();
    ++opened;
  }
  EXPECT_GE(opened, 10);
}

TEST_F(ImageTest, ASideAtTheLargestTextureLoadsTheGridUntextured) {
  max_texture_ = 64;
  ASSERT_EQ(Open(Write("wide.png", Gradient(64, 40))), 1);
  EXPECT_EQ(MeshRecord.VertexCount, 4 * 2);
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{"Warning|" + std::string(kImageResolutionText)});
  EXPECT_EQ(ModelTextureCount(), 0u);
  EXPECT_TRUE(CurrentImage.empty());
  EXPECT_EQ(MeshRecord.GeneratedTexCoords, nullptr);
  EXPECT_EQ(light_calls_, 1);
  dialogs_->Clear();
  ASSERT_EQ(Open(Write("fits.png", Gradient(63, 63))), 1);
  EXPECT_TRUE(dialogs_->boxes.empty());
  EXPECT_EQ(ModelTextureCount(), 1u);
  EXPECT_FALSE(CurrentImage.empty());
  // A texture the view could not make: its box, the grid stays untextured.
  dialogs_->Clear();
  texture_fails_ = true;
  ASSERT_EQ(Open(Write("fails.png", Gradient(63, 63))), 1);
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Memory Allocation Error - #7|" + std::string(kImageTooLargeText)});
  EXPECT_EQ(flat_texture_calls_.size(), 1u) << "no texturing state without a texture";
}

TEST_F(ImageTest, RebuildGivesTheGridOfTheNewSize) {
  ASSERT_EQ(Open(Write("p.png", Gradient(640, 480))), 1);
  const cv::Mat before = CurrentImage.clone();
  const size_t textures = textures_.size();
  RebuildImageGrid({512, 512});
  EXPECT_EQ(MeshRecord.VertexCount, 676);
  EXPECT_EQ(MeshRecord.TriangleCount, 1250);
  EXPECT_EQ(MeshRecord.Triangles[0], Triangle(27, 0, 1));
  EXPECT_FLOAT_EQ(MeshRecord.BoundsMax.x - MeshRecord.BoundsMin.x, 500.0f * 40.0f / 512.0f);
  EXPECT_EQ(MeshRecord.GeneratedTexCoords[675], Vec3f(1, 1, 0));
  EXPECT_EQ(MeshRecord.BackupColors[675], ColorRGBA(1, 1, 1, 1));
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_TRUE(SameImage(CurrentImage, before)) << "the picture is the caller's";
  EXPECT_EQ(textures_.size(), textures);
  // A size without a grid changes nothing.
  RebuildImageGrid({10, 10});
  EXPECT_EQ(MeshRecord.VertexCount, 676);
}

}  // namespace
