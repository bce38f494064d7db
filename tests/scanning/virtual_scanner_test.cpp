// The virtual scanner without a display: the frame's matrices (checked
// against OpenCV's projection of the same pinhole), the set-up choice, the
// model import and scaling, the capture schedule, the saved images and the
// point update's guards.
#include "scanning/virtual_scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/view/matrix4.h"
#include "model/mesh_record.h"
#include "scanning/scan_buffers.h"
#include "scanning/state.h"

namespace {

namespace fs = std::filesystem;

// Fixture for every test below. Each test starts from a default rig and default conversion-model
// flags, so one test's set-up choice cannot leak into the next. It also gets its own temporary
// folder, and teardown undoes the global state the tests touch.
class VirtualScannerCore : public testing::Test {
 protected:
  void SetUp() override {
    VirtualRig = VirtualRigState{};
    ConversionModel = ConversionModelFlags{};
    // The process id in the folder name keeps test processes running at the same time from writing
    // into one folder.
    dir_ = fs::temp_directory_path() / ("sorvane-virtual-core-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    FreeVirtualModel();
    for (cv::Mat& m : VirtualCaptureImages) m.release();
    fs::remove_all(dir_);
    // Both flags are cleared here because the point-update test sets them to 1 and leaves them
    // set.
    ScanPointUpdate = ScanRenderingOn = 0;
  }
  // Writes the text in binary mode, so the "\n" line endings reach the file unchanged. The stream
  // is a temporary, so the file is closed at the end of the statement, before the returned path is
  // read.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  fs::path dir_;
};

// A cube of side 2 centred at (10, 20, 30), six quadrilateral faces.
const char* const kCubePly =
    "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
    "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n"
    "9 19 29\n11 19 29\n11 21 29\n9 21 29\n9 19 31\n11 19 31\n11 21 31\n9 21 31\n"
    "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 2 3 7 6\n4 1 2 6 5\n4 0 4 7 3\n";

TEST_F(VirtualScannerCore, CameraFieldOfViewAndNearPlaneCoverThePlane) {
  // The expected angle is 2·atan(0.03) turned from radians into degrees; the next line checks the
  // same value, about 3.4367, as a plain number.
  EXPECT_NEAR(VirtualFieldOfView(200), 2 * std::atan(0.03) * 57.29577951308232, 1e-4);
  EXPECT_NEAR(VirtualFieldOfView(200), 3.4367, 1e-4);
  // At distance 200 the near plane is 33.333, one sixth of the distance.
  EXPECT_NEAR(VirtualNearPlane(200), 33.333, 1e-3);
  // z 0 counts as 1: finite matrices.
  VirtualRig.CameraPosition.z = 0;
  VirtualRig.ProjectorPosition.z = 0;
  // Both positions sit at z 0 here, which would otherwise put a zero into the matrices' division.
  ComputeVirtualMatrices(VirtualRig, false);
  for (float v : VirtualRig.CameraProjectionMatrix) EXPECT_TRUE(std::isfinite(v));
  for (float v : VirtualRig.ProjectorViewMatrix) EXPECT_TRUE(std::isfinite(v));
}

// Table-driven test. Items 1 to 5 separate camera and projector by 60 along x, while item 6
// separates them along y and sets Horizontal. Every item sets exactly one model flag.
TEST_F(VirtualScannerCore, SetUpChoiceMovesTheRigAndBaselineFollows) {
  struct Case {
    int item;
    Vec3f camera, projector;
    int horizontal, model, collimating;
  };
  const Case cases[] = {
      {1, {0, 0, 200}, {-60, 0, 200}, 0, 1, 0}, {2, {0, 0, 200}, {-60, 0, 200}, 0, 2, 0},
      {3, {-60, 0, 200}, {0, 0, 200}, 0, 3, 0}, {4, {0, 0, 200}, {-60, 0, 200}, 0, 4, 1},
      {5, {-60, 0, 200}, {0, 0, 200}, 0, 5, 1}, {6, {0, 0, 200}, {0, -60, 200}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ApplyVirtualSetup(VirtualRig, c.item));
    EXPECT_EQ(VirtualRig.CameraPosition, c.camera) << c.item;
    EXPECT_EQ(VirtualRig.ProjectorPosition, c.projector) << c.item;
    EXPECT_EQ(VirtualRig.Horizontal, c.horizontal) << c.item;
    const int flags[5] = {ConversionModel.Model1, ConversionModel.Model2, ConversionModel.Model3,
                          ConversionModel.Model4, ConversionModel.Model5};
    for (int m = 1; m <= 5; ++m) EXPECT_EQ(flags[m - 1], m == c.model ? 1 : 0) << c.item;
    EXPECT_EQ(ConversionModel.Collimating, c.collimating) << c.item;
    // "D: " reads the distance along the baseline: 60 in every set-up.
    EXPECT_EQ(VirtualBaseline(VirtualRig), 60) << c.item;
  }
  // Item 0 is refused and leaves the rig as item 6 set it, so Horizontal is still 1.
  EXPECT_FALSE(ApplyVirtualSetup(VirtualRig, 0));
  EXPECT_EQ(VirtualRig.Horizontal, 1);
  // Reset gives the same rig and model as item 2.
  ResetVirtualSetup(VirtualRig);
  EXPECT_EQ(ConversionModel.Model2, 1);
  EXPECT_EQ(VirtualRig.ProjectorPosition, Vec3f(-60, 0, 200));
}

// The texture matrix must send the world origin to the texture centre (0.5, 0.5). It must also
// place any other point where OpenCV's pinhole projection places it.
TEST_F(VirtualScannerCore, ProjectorTextureMatrixAgreesWithOpenCvProjection) {
  ComputeVirtualMatrices(VirtualRig, false);
  float T[16];
  ProjectiveTextureMatrix4(VirtualRig.ProjectorProjectionMatrix, VirtualRig.ProjectorViewMatrix, T);
  const Point3f origin = ProjectPoint4(TransformPoint4(T, 0, 0, 0, 1));
  EXPECT_NEAR(origin.x, 0.5, 1e-6);
  EXPECT_NEAR(origin.y, 0.5, 1e-6);

  // The same pinhole in OpenCV's convention (looking along +z, y down),
  // intrinsics in texture units.
  const float* V = VirtualRig.ProjectorViewMatrix;
  const float* P = VirtualRig.ProjectorProjectionMatrix;
  cv::Mat R(3, 3, CV_64F), t(3, 1, CV_64F);
  for (int r = 0; r < 3; ++r) {
    // The view matrix is column-major, so V[r + 4c] is row r, column c and V[r + 12] is the
    // translation. Negating rows 1 and 2 turns the GL camera (looking along -z, y up) into
    // OpenCV's camera (looking along +z, y down).
    const double flip = r == 0 ? 1 : -1;
    for (int c = 0; c < 3; ++c) R.at<double>(r, c) = flip * V[r + 4 * c];
    t.at<double>(r) = flip * V[r + 12];
  }
  cv::Mat rvec;
  // projectPoints takes the rotation as a Rodrigues vector, not as a matrix.
  cv::Rodrigues(R, rvec);
  // The GL projection maps onto -1 to 1, and the texture matrix halves that and shifts it by 0.5.
  // So the focal lengths in texture units are half of P[0] and P[5], and the principal point is
  // (0.5, 0.5).
  const double fx = 0.5 * P[0], fy = 0.5 * P[5];
  const cv::Mat K = (cv::Mat_<double>(3, 3) << fx, 0, 0.5, 0, fy, 0.5, 0, 0, 1);
  std::vector<cv::Point3d> world = {{0, 0, 0}, {3, 2, 0}, {-5, 4, 1.5}, {2, -6, -2}, {1, 1, 4}};
  std::vector<cv::Point2d> image;
  cv::projectPoints(world, rvec, t, K, cv::noArray(), image);
  for (size_t i = 0; i < world.size(); ++i) {
    const Point3f q = ProjectPoint4(
        TransformPoint4(T, float(world[i].x), float(world[i].y), float(world[i].z), 1));
    EXPECT_NEAR(q.x, image[i].x, 1e-5) << i;
    EXPECT_NEAR(q.y, 1.0 - image[i].y, 1e-5) << i;  // texture t runs up, image rows down
  }
}

// The cube spans 9 to 11 on each axis around (10, 20, 30). After import the bounds are the centred
// box from -1 to 1, while the positions are scaled so the longest side is 8, giving |x| = |z| = 4.
// The six quadrilaterals become 12 triangles.
TEST_F(VirtualScannerCore, ImportCentresFitsAndScalesAndApplyTransformsAgain) {
  std::string error;
  ASSERT_EQ(LoadVirtualModel(Write("cube.ply", kCubePly), &error), VirtualImportResult::Loaded);
  const VirtualModelState& m = VirtualModel;
  ASSERT_EQ(m.VertexCount, 8);
  EXPECT_EQ(m.TriangleCount, 12);
  // Centred, then 8 units along the longest axis.
  EXPECT_EQ(m.BoundsMin, Vec3f(-1, -1, -1));
  EXPECT_EQ(m.BoundsMax, Vec3f(1, 1, 1));
  EXPECT_EQ(VirtualModelSize(), Vec3f(2, 2, 2));
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(std::fabs(m.Positions[i].x), 4);
    EXPECT_FLOAT_EQ(std::fabs(m.Positions[i].z), 4);
  }
  // Outward unit normals of a closed cube.
  for (int i = 0; i < 8; ++i) EXPECT_GT(Dot(m.VertexNormals[i], m.Positions[i]), 0) << i;

  // "Apply" twice with factor 2 scales by 4; a quarter turn about z maps x to -y.
  TransformVirtualModel(2, 0, 0, 0);
  // Scales compound: 4 × 2 × 2 = 16.
  TransformVirtualModel(2, 0, 0, 0);
  EXPECT_FLOAT_EQ(std::fabs(m.Positions[0].x), 16);
  const Vec3f before = m.Positions[1];
  // Factor 1 only rotates: after a quarter turn the new x equals the old y and the new y equals
  // minus the old x.
  TransformVirtualModel(1, 0, 0, 90);
  EXPECT_NEAR(m.Positions[1].x, before.y, 1e-4);
  EXPECT_NEAR(m.Positions[1].y, -before.x, 1e-4);
}

TEST_F(VirtualScannerCore, BadFilesKeepTheOldModelAndNameTheirMessage) {
  ASSERT_EQ(LoadVirtualModel(Write("cube.ply", kCubePly), nullptr), VirtualImportResult::Loaded);
  const Vec3f* positions = VirtualModel.Positions;
  struct Case {
    const char* name;
    const char* text;
    VirtualImportResult result;
    const char* message;
  };
  const char* const kPly = "File data doesn't match or incompatible.";
  const char* const kObj =
      "File data doesn't match or incompatible. Please try to match your file with the sample "
      "obj file of this software.";
  // The PLY cases: fewer vertex lines than declared, face index 7 among 3 vertices, and no face
  // element. The OBJ cases: face index 9 among 3, unknown token "vq", and an empty file. A .stl
  // file is not taken as a mesh file at all.
  const Case cases[] = {
      {"cut.ply", "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                  "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                  "end_header\n0 0 0\n1 0 0\n",
       VirtualImportResult::BadFile, kPly},
      {"index.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                    "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                    "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n",
       VirtualImportResult::BadFile, kPly},
      {"points.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                     "property float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n",
       VirtualImportResult::BadFile, kPly},
      {"index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", VirtualImportResult::BadFile, kObj},
      {"token.obj", "v 0 0 0\nvq 1 0 0\nv 0 1 0\nf 1 2 3\n", VirtualImportResult::BadFile, kObj},
      {"empty.obj", "", VirtualImportResult::BadFile, kObj},
      {"model.stl", "solid x\nendsolid x\n", VirtualImportResult::NotAMeshFile, ""},
  };
  for (const Case& c : cases) {
    std::string error = "stale";
    EXPECT_EQ(LoadVirtualModel(Write(c.name, c.text), &error), c.result) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    EXPECT_EQ(VirtualModel.Positions, positions) << c.name;
    EXPECT_EQ(VirtualModel.VertexCount, 8) << c.name;
  }
  // A good OBJ replaces it.
  ASSERT_EQ(LoadVirtualModel(Write("tri.obj", "v 0 0 0\nv 2 0 0\nv 0 1 0\nf 1 2 3\n"), nullptr),
            VirtualImportResult::Loaded);
  // The OBJ has three vertices, so the count moves from the cube's 8 to 3.
  EXPECT_EQ(VirtualModel.VertexCount, 3);
}

// With delay 4, reads fall on cycles 3, 7, …, 35, and the test stores c + 1. Nine images are bound
// 1, 2, 3, then unbound, then 0, 1, 2, 3, 0; kKeep means no change. The rig moves away at cycle 20
// and processing happens at 40.
TEST_F(VirtualScannerCore, ScheduleOfOneCycle) {
  // Delay 4: image k is the frame before (k + 1) D, read from its back buffer.
  std::vector<int> reads, binds;
  int process_at = -1, away_at = -1;
  for (int c = 0; c <= 40; ++c) {
    const VirtualFrameStep s = VirtualScheduleAt(c, 4);
    if (s.read >= 0) {
      // Reads must come in image order 0, 1, 2 and so on, since each is checked against the count
      // so far.
      EXPECT_EQ(s.read, int(reads.size())) << c;
      reads.push_back(c + 1);
    }
    if (s.bind != VirtualFrameStep::kKeep) binds.push_back(s.bind);
    if (s.process) process_at = c;
    if (s.move_away) away_at = c;
  }
  EXPECT_EQ(reads, (std::vector<int>{4, 8, 12, 16, 20, 24, 28, 32, 36}));
  EXPECT_EQ(binds, (std::vector<int>{1, 2, 3, VirtualFrameStep::kUnbind, 0, 1, 2, 3, 0}));
  EXPECT_EQ(process_at, 40);
  EXPECT_EQ(away_at, 20);
  // Delay 1 counts as 2: no image is read from the frame that changed the scene.
  EXPECT_EQ(EffectiveVirtualDelay(1), 2);
  EXPECT_EQ(VirtualScheduleAt(1, 1).read, 0);
  EXPECT_EQ(VirtualScheduleAt(2, 1).bind, 1);
  EXPECT_TRUE(VirtualScheduleAt(20, 1).process);
}

TEST_F(VirtualScannerCore, SaveWritesTheNineImagesUpright) {
  // Row 0 of each image holds the image's number times 10 in the first (blue) channel and 255 in
  // the third (red), so each file can be told apart and its orientation checked.
  for (int k = 0; k < kVirtualCaptureCount; ++k) {
    VirtualCaptureImages[k] = cv::Mat(6, 5, CV_8UC3, cv::Scalar::all(0));
    // GL order: row 0 is the bottom; mark it with the image's number.
    VirtualCaptureImages[k].row(0).setTo(cv::Scalar(10 * k, 0, 255));
  }
  const std::string folder = dir_.string() + "/";
  ASSERT_TRUE(SaveVirtualCaptureImages(folder));
  for (int k = 0; k < kVirtualCaptureCount; ++k) {
    // Files are named o_1000000.bmp to o_1000008.bmp, with the image index appended to "o_100000".
    const cv::Mat file = cv::imread(folder + "o_100000" + std::to_string(k) + ".bmp");
    ASSERT_FALSE(file.empty()) << k;
    EXPECT_EQ(file.at<cv::Vec3b>(5, 0), cv::Vec3b(uchar(10 * k), 0, 255)) << k;
    EXPECT_EQ(file.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0)) << k;
    // The image itself stays in read-back order.
    EXPECT_EQ(VirtualCaptureImages[k].at<cv::Vec3b>(0, 0), cv::Vec3b(uchar(10 * k), 0, 255));
  }
  std::string failed;
  // The missing subfolder is not created. Saving fails and reports the first path it tried, the
  // one for image 0.
  EXPECT_FALSE(SaveVirtualCaptureImages(dir_.string() + "/missing/", &failed));
  EXPECT_EQ(failed, dir_.string() + "/missing/o_1000000.bmp");
}

TEST_F(VirtualScannerCore, PointUpdateOnlyInCameraOneAndNoFitWithoutModelOrPoints) {
  // Both flags are on, the cloud holds 16 points and the phase map is 4 × 4 zeros. The vertex
  // count 7 is a marker that shows whether the update touched the cloud.
  ScanPointUpdate = ScanRenderingOn = 1;
  AllocateScanCloud(16, true);
  PhaseMapSet.Width = PhaseMapSet.Height = 4;
  PhaseMapSet.ObjectPhase = cv::Mat(4, 4, CV_32FC1, cv::Scalar(0));
  ScanCloud.ScanVertexCount = 7;
  VirtualRig.View = VirtualView::Camera3;
  EXPECT_EQ(UpdateVirtualScanCloud(VirtualScanValues{}), 7);  // untouched
  VirtualRig.View = VirtualView::Camera1;
  // No reference phase: no points, and bounds of nothing rather than of the
  // model's box.
  EXPECT_EQ(UpdateVirtualScanCloud(VirtualScanValues{}), 0);
  EXPECT_EQ(MeshRecord.BoundsMin, Vec3f());
  EXPECT_EQ(MeshRecord.BoundsMax, Vec3f());
  // Centre and extent come from empty bounds and must still be finite numbers.
  for (float v : {MeshRecord.Center.x, MeshRecord.Extent.x}) EXPECT_TRUE(std::isfinite(v));
  // The fixture's teardown does not free these, so the test releases them itself.
  PhaseMapSet.ObjectPhase.release();
  ReleaseScanCloud();
}

}  // namespace
