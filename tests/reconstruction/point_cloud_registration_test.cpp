// "Register PointClouds" on batch-imported clouds and meshes: a known motion
// recovered, the same result as the point-cloud library's ICP called
// directly and as Open3D's, the incremental and accumulated references, and
// what reaches the model.
#include "reconstruction/point_cloud_registration.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pcl/common/transforms.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "reconstruction/batch_objects.h"
#include "reconstruction/pcl_icp_instances.h"
#include "reconstruction/registration_fixture.h"
#include "reconstruction/scene_object_test.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace fs = std::filesystem;
using namespace registration_fixture;

namespace {

std::vector<Vec3f> PointsOf(vtkPolyData* data) {
  std::vector<Vec3f> out;
  for (vtkIdType i = 0; i < data->GetNumberOfPoints(); ++i) {
    double p[3];
    data->GetPoint(i, p);
    out.emplace_back(float(p[0]), float(p[1]), float(p[2]));
  }
  return out;
}

std::vector<Vec3f> ObjectPoints(int i) { return PointsOf(SceneObjectList[i].PolyData); }
std::vector<Vec3f> ShownPoints(int i) { return PointsOf(SceneObjectList[i].Normals->GetOutput()); }
std::vector<Vec3f> ModelPoints(int from, int count) {
  return {MeshRecord.Positions + from, MeshRecord.Positions + from + count};
}

pcl::PointCloud<pcl::PointXYZ>::Ptr PclCloud(const std::vector<Vec3f>& points) {
  pcl::PointCloud<pcl::PointXYZ>::Ptr c(new pcl::PointCloud<pcl::PointXYZ>);
  for (const Vec3f& p : points) c->push_back(pcl::PointXYZ(p.x, p.y, p.z));
  return c;
}

// A grid mesh over the fixture surface in the x range, as ASCII PLY.
std::string SurfacePly(float x_from, const Eigen::Affine3d& motion) {
  testing_support::MeshData grid = testing_support::Grid(int((30 - x_from) / 0.5f), 60, 0.5f);
  for (Vec3f& p : grid.positions) {
    p.x += x_from;
    p.z = float(5 * std::sin(p.x / 5.0) * std::cos(p.y / 5.0));
  }
  return testing_support::PlyText(Moved(grid.positions, motion), grid.triangles);
}

class PointCloudRegistration : public testing_support::SceneObjectTest {
 protected:
  // Batch-imports the clouds (the second and later as ASC: palette colours).
  void ImportClouds(const std::vector<std::vector<Vec3f>>& clouds) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < clouds.size(); ++i)
      paths.push_back(Write("cloud_" + std::to_string(i) + (i ? ".asc" : ".xyz"),
                            PointText(clouds[i], i != 0)));
    dialogs_->file_answers.push_back(paths);
    BatchImportPointCloudsCallback();
    ASSERT_EQ(SceneObjectCount, int(clouds.size()));
  }
  static bool Defaults(bool incremental) {
    return RegisterPointClouds(incremental, 100, 100, 1, 0.0001);
  }
};

TEST_F(PointCloudRegistration, RecoversAKnownMotionAsTheLibraryDoesDirectly) {
  const std::vector<Vec3f> reference = Surface(), part = Surface(10);
  ImportClouds({reference, Moved(part, Motion())});
  const std::vector<Vec3f> before = ObjectPoints(1);
  const std::vector<ColorRGBA> colours(MeshRecord.Colors, MeshRecord.Colors + MeshRecord.VertexCount);
  ASSERT_TRUE(Defaults(false));

  // Within 0.001 mm of where the part belongs.
  const std::vector<Vec3f> after = ObjectPoints(1);
  EXPECT_LT(LargestGap(after, part), 1e-3);

  // The library called directly, moving cloud onto the reference.
  pcl::IterativeClosestPoint<pcl::PointXYZ, pcl::PointXYZ> icp;
  icp.setMaximumIterations(100);
  icp.setMaxCorrespondenceDistance(1);
  icp.setEuclideanFitnessEpsilon(0.0001);
  icp.setTransformationEpsilon(1e-8);
  icp.setInputSource(PclCloud(before));
  icp.setInputTarget(PclCloud(ObjectPoints(0)));
  pcl::PointCloud<pcl::PointXYZ> aligned;
  icp.align(aligned);
  const Eigen::Matrix4d direct = icp.getFinalTransformation().cast<double>();
  EXPECT_LT(AngleDegrees(direct.topLeftCorner<3, 3>() * Motion().rotation()), 1e-3);
  EXPECT_LT((direct * Motion().matrix() - Eigen::Matrix4d::Identity()).col(3).norm(), 1e-3);
  pcl::PointCloud<pcl::PointXYZ> moved;
  pcl::transformPointCloud(*PclCloud(before), moved, icp.getFinalTransformation());
  for (size_t i = 0; i < after.size(); ++i) {
    ASSERT_EQ(after[i].x, moved[i].x) << i;
    ASSERT_EQ(after[i].y, moved[i].y) << i;
    ASSERT_EQ(after[i].z, moved[i].z) << i;
  }

  // The model holds both objects as registered, with bounds that follow,
  // and its colours.
  ASSERT_EQ(MeshRecord.VertexCount, int32_t(reference.size() + part.size()));
  EXPECT_EQ(ModelPoints(int(reference.size()), int(part.size())), after);
  EXPECT_NEAR(MeshRecord.BoundsMax.x, 30.0f, 1e-3);
  EXPECT_NEAR(MeshRecord.Center.x, (MeshRecord.BoundsMin.x + MeshRecord.BoundsMax.x) / 2, 1e-6);
  for (int32_t i = 0; i < MeshRecord.VertexCount; i += 97) EXPECT_EQ(MeshRecord.Colors[i].r, colours[i].r);
  EXPECT_TRUE(dialogs_->boxes.size() == 1);  // the import's chooser only
}

TEST_F(PointCloudRegistration, AgreesWithOpen3d) {
  if (std::system("/usr/bin/python3 -c 'import open3d' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-open3d is not installed";
  const std::vector<Vec3f> reference = Surface(), moved_part = Moved(Surface(10), Motion());
  const std::string fixed = Write("fixed.xyz", PointText(reference));
  const std::string moving = Write("moving.xyz", PointText(moved_part));
  const std::string command = std::string("/usr/bin/python3 ") + SORVANE_OPEN3D_ICP + " " + moving +
                              " " + fixed + " 1 100";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  Eigen::Matrix4d theirs;
  for (int k = 0; k < 16; ++k) ASSERT_EQ(std::fscanf(pipe.get(), "%lf", &theirs(k / 4, k % 4)), 1);

  ImportClouds({reference, moved_part});
  ASSERT_TRUE(Defaults(false));
  // Our motion, from any three points of the part before and after.
  const std::vector<Vec3f> after = ObjectPoints(1);
  const Eigen::Affine3d ours_inverse = Motion();  // what the part was moved by
  const std::vector<Vec3f> by_open3d = Moved(moved_part, Eigen::Affine3d(theirs));
  EXPECT_LT(LargestGap(after, by_open3d), 1e-2);
  EXPECT_LT(AngleDegrees(theirs.topLeftCorner<3, 3>() * ours_inverse.rotation()), 0.01);
}

// Three objects: how the reference of object 2 is chosen.
TEST_F(PointCloudRegistration, IncrementalAndAccumulatedReferences) {
  const std::vector<Vec3f> left = Surface(0, 15);
  // Object 1 comes back onto object 0; object 2 (moved otherwise) lands on
  // object 1 as moved, both when it is the reference alone and in the union.
  for (bool incremental : {true, false}) {
    SCOPED_TRACE(incremental ? "incremental" : "accumulated");
    ImportClouds({left, Moved(left, Motion(1)), Moved(left, Motion(-1, {-0.1, 0.2, 0}))});
    ASSERT_TRUE(Defaults(incremental));
    EXPECT_LT(LargestGap(ObjectPoints(1), left), 1e-3);
    EXPECT_LT(LargestGap(ObjectPoints(2), left), 1e-3);
    TearDown();
    SetUp();
  }
  // Object 1 lies beyond the correspondence distance of everything and
  // stays; object 2 finds object 0 only in the union.
  const std::vector<Vec3f> far = Moved(Surface(15, 30), Motion(0, {0, 0, 50}));
  const std::vector<Vec3f> near_left = Moved(left, Motion());
  for (bool incremental : {true, false}) {
    SCOPED_TRACE(incremental ? "incremental, far middle" : "accumulated, far middle");
    ImportClouds({left, far, near_left});
    ASSERT_TRUE(Defaults(incremental));
    EXPECT_EQ(ObjectPoints(1), far);
    EXPECT_LT(LargestGap(ObjectPoints(2), incremental ? near_left : left), 1e-3);
    TearDown();
    SetUp();
  }
}

TEST_F(PointCloudRegistration, IdenticalCloudsStayAndTinyListsLeaveTheModel) {
  const std::vector<Vec3f> surface = Surface(10);
  ImportClouds({surface, surface});
  ASSERT_TRUE(Defaults(false));
  // The identity to single precision.
  EXPECT_LT(LargestGap(ObjectPoints(1), surface), 1e-5);
  EXPECT_LT(LargestGap(ModelPoints(int(surface.size()), int(surface.size())), surface), 1e-5);
  TearDown();
  SetUp();

  // Two objects of one point each: registered, but the model stays.
  testing_support::LoadModel(testing_support::UnitCube());
  const std::vector<Vec3f> model = ModelPoints(0, MeshRecord.VertexCount);
  NewSceneObjectList(2);
  for (int i = 0; i < 2; ++i) {
    const Vec3f p(float(i), 0, 0);
    PolyDataFromMesh(nullptr, SceneObjectList[i].PolyData, &p, nullptr, 1, 0);
  }
  SceneObjectCount = 2;
  EXPECT_FALSE(Defaults(false));
  EXPECT_EQ(ModelPoints(0, MeshRecord.VertexCount), model);
  EXPECT_EQ(MeshRecord.TriangleCount, 12);
  SceneObjectCount = 1;
  EXPECT_FALSE(Defaults(true));  // one object: nothing
}

// Mesh objects: the mesh each shows moves with its points, also past the
// normals filter's next update, and the model keeps its triangles.
TEST_F(PointCloudRegistration, MeshObjectsMoveTheMeshTheyShow) {
  const std::string a = Write("a.ply", SurfacePly(0, Eigen::Affine3d::Identity()));
  const std::string b = Write("b.ply", SurfacePly(10, Motion()));
  dialogs_->file_answers.push_back({a, b});
  BatchImportMeshesCallback();
  ASSERT_EQ(SceneObjectCount, 2);
  const int32_t triangles = MeshRecord.TriangleCount;
  const std::vector<Vec3f> shown_before = ShownPoints(1);
  ASSERT_TRUE(Defaults(false));
  SceneObjectList[1].Normals->Modified();
  SceneObjectList[1].Normals->Update();
  const std::vector<Vec3f> shown = ShownPoints(1);
  EXPECT_LT(LargestGap(shown, Moved(shown_before, Motion().inverse())), 1e-3);
  EXPECT_EQ(MeshRecord.TriangleCount, triangles);
  const int32_t first = int32_t(ShownPoints(0).size());
  EXPECT_EQ(ModelPoints(first, int(shown.size())), shown);
}

}  // namespace
