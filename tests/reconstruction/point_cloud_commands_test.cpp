// The point-cloud library's commands headless: the workers against the same
// library calls made directly, the reconstructions against the sphere they
// sample, and the commands' texts, refusals and model keeping.
#include "reconstruction/point_cloud_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <pcl/common/io.h>
#include <pcl/features/normal_3d.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/gp3.h>
#include <pcl/surface/marching_cubes_hoppe.h>
#include <pcl/surface/poisson.h>
#include <vtkCleanPolyData.h>
#include <vtkFeatureEdges.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/poly_data_bridge.h"
#include "model/progress.h"
#include "model/scene_objects.h"
#include "model/vertex_attributes.h"
#include "reconstruction/pcl_conversions.h"
#include "reconstruction/point_cloud_surfaces.h"
#include "reconstruction/sphere_points.h"
#include "reconstruction/surface_commands.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::SpherePoints;

const std::string kNotGenerated = "Error|Could not generate the mesh.";
const std::string kStopScanning =
    "Warning|Stop scanning first by pressing 'OFF Scanning' button OR go to Menu->3D "
    "Scanning->Triangulate Scanned PointCloud.";

vtkSmartPointer<vtkPolyData> Points(const std::vector<Vec3f>& points) {
  vtkSmartPointer<vtkPolyData> poly;
  PolyDataFromMesh(nullptr, poly, points.data(), nullptr, int32_t(points.size()), 0);
  return poly;
}

pcl::PointCloud<pcl::PointNormal>::Ptr DirectNormals(const std::vector<Vec3f>& points, int k) {
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  for (const Vec3f& p : points) cloud->push_back(pcl::PointXYZ(p.x, p.y, p.z));
  pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>(true));
  tree->setInputCloud(cloud);
  pcl::NormalEstimation<pcl::PointXYZ, pcl::Normal> ne;
  ne.setInputCloud(cloud);
  ne.setSearchMethod(tree);
  ne.setKSearch(k);
  pcl::PointCloud<pcl::Normal> normals;
  ne.compute(normals);
  pcl::PointCloud<pcl::PointNormal>::Ptr joined(new pcl::PointCloud<pcl::PointNormal>);
  pcl::concatenateFields(*cloud, normals, *joined);
  return joined;
}

// The worker's output is the library's mesh point for point and polygon for
// polygon.
void ExpectSameMesh(const pcl::PolygonMesh& direct, vtkPolyData* ours) {
  pcl::PointCloud<pcl::PointXYZ> points;
  pcl::fromPCLPointCloud2(direct.cloud, points);
  ASSERT_EQ(ours->GetNumberOfPoints(), vtkIdType(points.size()));
  ASSERT_EQ(ours->GetNumberOfPolys(), vtkIdType(direct.polygons.size()));
  for (std::size_t i = 0; i < points.size(); i += 97) {
    double p[3];
    ours->GetPoint(vtkIdType(i), p);
    EXPECT_EQ(float(p[0]), points[i].x);
    EXPECT_EQ(float(p[2]), points[i].z);
  }
}

// Mean and extreme distance of the vertices from the centre.
struct Radii {
  double mean = 0, min = 1e30, max = 0;
};
Radii RadiiOf(const Vec3f* p, int32_t n) {
  Radii r;
  for (int32_t i = 0; i < n; ++i) {
    const double d = Length(p[i]);
    r.mean += d / n;
    r.min = std::min(r.min, d);
    r.max = std::max(r.max, d);
  }
  return r;
}

// Edges used by exactly two triangles, in opposite directions.
struct EdgeCounts {
  int64_t edges = 0, closed = 0, consistent = 0;
};
EdgeCounts CountEdges(const Triangle* t, int32_t n) {
  std::map<std::pair<int32_t, int32_t>, std::vector<bool>> uses;
  for (int32_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      const int32_t a = t[i][k], b = t[i][(k + 1) % 3];
      uses[{std::min(a, b), std::max(a, b)}].push_back(a < b);
    }
  EdgeCounts c;
  for (const auto& [edge, dirs] : uses) {
    ++c.edges;
    if (dirs.size() == 2) {
      ++c.closed;
      if (dirs[0] != dirs[1]) ++c.consistent;
    }
  }
  return c;
}

class PointCloudCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Hooks().process_events;
    Hooks().process_events = [this] { busy_seen_.push_back(BusyFlags.Generating); };
  }
  void TearDown() override {
    Hooks().process_events = saved_;
    ScanningActive = 0;
    Triangulation2DSettings = {};
    SurfelSettings = {};
    ResetSystem(true);
    FreeSceneObjectList();
    SceneObjectCount = 0;
  }
  static void LoadCloud(const std::vector<Vec3f>& points) {
    testing_support::MeshData cloud;
    cloud.positions = points;
    testing_support::LoadModel(cloud);
    ModelLoaded = 1;
  }
  std::function<void()> saved_;
  std::vector<int> busy_seen_;
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST(GreedyAngles, DegreesBecomeSinglePrecisionRadians) {
  const std::pair<double, float> cases[] = {
      {45, 0.78539819f}, {10, 0.17453292f}, {120, 2.0943952f}};
  for (const auto& [degrees, radians] : cases) EXPECT_EQ(GreedyAngleRadians(degrees), radians);
}

TEST(PointCloudSurfaces, PoissonIsTheLibrarysSurfaceAndTheSphere) {
  const auto points = SpherePoints(2000, 50.0f);
  vtkSmartPointer<vtkPolyData> ours;
  PoissonReconstruct(Points(points), 100, 8.9f, 8, 8, ours);

  pcl::Poisson<pcl::PointNormal> poisson;
  poisson.setConfidence(true);
  poisson.setManifold(false);
  poisson.setDepth(8);
  poisson.setSolverDivide(8);
  poisson.setIsoDivide(8);
  poisson.setScale(1.25f);
  poisson.setPointWeight(0.0f);
  poisson.setInputCloud(DirectNormals(points, 100));
  pcl::PolygonMesh direct;
  poisson.reconstruct(direct);
  ExpectSameMesh(direct, ours);
}

// The grid the worker places is the library's own grid, extended by a
// percentage, when the points' box is a cube: the icosphere's is. Then the
// grid values and the surface are the library's.
TEST(PointCloudSurfaces, MarchingCubesIsTheLibrarysSurface) {
  std::vector<Vec3f> points = testing_support::Icosphere(3).positions;
  for (Vec3f& p : points) p = p * 50.0f;
  const int r = 40;
  vtkSmartPointer<vtkPolyData> ours;
  MarchingCubesReconstruct(Points(points), r, ours);

  // Its cells reach 0.5 (the iso level) and one voxel past the points:
  // (r - 2) v = L + 2 (0.5 + v); the library's extension gives the voxel
  // L (1 + p) / r.
  float lo = 0, hi = 0;
  for (const Vec3f& p : points) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
  const float extent = hi - lo;
  const float voxel = (extent + 1.0f) / float(r - 4);
  pcl::MarchingCubesHoppe<pcl::PointNormal> cubes;
  cubes.setPercentageExtendGrid(float(r) * voxel / extent - 1.0f);
  cubes.setGridResolution(r, r, r);
  cubes.setIsoLevel(0.5f);
  cubes.setInputCloud(DirectNormals(points, 100));
  pcl::PolygonMesh direct;
  cubes.reconstruct(direct);
  pcl::PointCloud<pcl::PointXYZ> theirs;
  pcl::fromPCLPointCloud2(direct.cloud, theirs);
  ASSERT_GT(theirs.size(), 1000u);
  ASSERT_EQ(ours->GetNumberOfPoints(), vtkIdType(theirs.size()));
  ASSERT_EQ(ours->GetNumberOfPolys(), vtkIdType(direct.polygons.size()));
  // The two grids' points differ in the last bits of their arithmetic.
  double worst = 0;
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    double p[3];
    ours->GetPoint(vtkIdType(i), p);
    worst = std::max({worst, std::fabs(p[0] - theirs[i].x), std::fabs(p[1] - theirs[i].y),
                      std::fabs(p[2] - theirs[i].z)});
  }
  EXPECT_LT(worst, 1e-3);
}

// A progress sink that notes what it is told, in order.
struct NotingSink : ProgressSink {
  void Begin() override { told.push_back("begin"); }
  void Show(float, const std::string& label) override { told.push_back(label); }
  void End() override { told.push_back("end"); }
  std::vector<std::string> told;
};

// 2,000 random points on a sphere of radius 50: the surface is closed (it
// had six holes where it met the points' box, which also cut it to +-48),
// within one voxel of the sphere; the grid values' progress reaches the bar.
TEST_F(PointCloudCommands, MarchingCubesClosesASampledSphere) {
  std::mt19937 random(59);
  std::normal_distribution<float> normal;
  std::vector<Vec3f> points;
  for (int i = 0; i < 2000; ++i) {
    const Vec3f d(normal(random), normal(random), normal(random));
    points.push_back(d * (50.0f / Length(d)));
  }
  NotingSink sink;
  ProgressSink* previous = InstallProgressSink(&sink);
  for (const int r : {20, 50}) {
    SCOPED_TRACE(r);
    LoadCloud(points);
    sink.told.clear();
    dialogs_->prompt_answers = {std::to_string(r)};
    ASSERT_TRUE(MarchingCubesCommand());
    // The grid values come first, on the bar at the seam's steps: at 80 % of
    // the 2,500 grid rows of r = 50 (400 rows show none).
    const std::vector<std::string> grid =
        r == 50 ? std::vector<std::string>{"begin", "80%", "end"}
                : std::vector<std::string>{"begin", "end"};
    ASSERT_GE(sink.told.size(), grid.size());
    EXPECT_EQ(std::vector<std::string>(sink.told.begin(), sink.told.begin() + long(grid.size())),
              grid);

    // Border edges after welding points closer than 1e-3.
    vtkSmartPointer<vtkPolyData> mesh;
    ASSERT_TRUE(PolyDataFromMesh(nullptr, mesh, MeshRecord.Positions, MeshRecord.Triangles,
                                 MeshRecord.VertexCount, MeshRecord.TriangleCount));
    vtkNew<vtkCleanPolyData> weld;
    weld->SetInputData(mesh);
    weld->ToleranceIsAbsoluteOn();
    weld->SetAbsoluteTolerance(1e-3);
    vtkNew<vtkFeatureEdges> borders;
    borders->SetInputConnection(weld->GetOutputPort());
    borders->BoundaryEdgesOn();
    borders->FeatureEdgesOff();
    borders->NonManifoldEdgesOff();
    borders->ManifoldEdgesOff();
    borders->Update();
    EXPECT_EQ(borders->GetOutput()->GetNumberOfLines(), 0);

    const double voxel = (100.0 + 1.0) / (r - 4);
    const Radii radii = RadiiOf(MeshRecord.Positions, MeshRecord.VertexCount);
    EXPECT_GT(radii.min, 50.0 - voxel);
    EXPECT_LT(radii.max, 50.0 + voxel);
    for (int a = 0; a < 3; ++a) {
      EXPECT_LT((&MeshRecord.BoundsMin.x)[a], -50.0 + voxel);
      EXPECT_GT((&MeshRecord.BoundsMax.x)[a], 50.0 - voxel);
    }
  }
  InstallProgressSink(previous);
}

TEST(PointCloudSurfaces, GreedyProjectionKeepsTheLibrarysTriangles) {
  const auto points = SpherePoints(1500, 50.0f);
  vtkSmartPointer<vtkPolyData> ours;
  ASSERT_TRUE(GreedyTriangulate(Points(points), 20, 10, 2.5, 100, 45, 10, 120, 0, 1, ours));

  pcl::PointCloud<pcl::PointXYZRGB>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZRGB>);
  for (const Vec3f& p : points) {
    pcl::PointXYZRGB q;
    q.x = p.x;
    q.y = p.y;
    q.z = p.z;
    q.rgba = 0;
    cloud->push_back(q);
  }
  pcl::search::KdTree<pcl::PointXYZRGB>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZRGB>(true));
  tree->setInputCloud(cloud);
  pcl::NormalEstimation<pcl::PointXYZRGB, pcl::Normal> ne;
  ne.setInputCloud(cloud);
  ne.setSearchMethod(tree);
  ne.setKSearch(20);
  pcl::PointCloud<pcl::Normal> normals;
  ne.compute(normals);
  pcl::PointCloud<pcl::PointXYZRGBNormal>::Ptr joined(new pcl::PointCloud<pcl::PointXYZRGBNormal>);
  pcl::concatenateFields(*cloud, normals, *joined);
  pcl::search::KdTree<pcl::PointXYZRGBNormal>::Ptr tree2(
      new pcl::search::KdTree<pcl::PointXYZRGBNormal>(true));
  tree2->setInputCloud(joined);
  pcl::GreedyProjectionTriangulation<pcl::PointXYZRGBNormal> gp3;
  gp3.setMu(2.5);
  gp3.setSearchRadius(10);
  gp3.setMaximumNearestNeighbors(100);
  gp3.setMaximumSurfaceAngle(float(45 / 57.29577951308232));
  gp3.setMinimumAngle(float(10 / 57.29577951308232));
  gp3.setMaximumAngle(float(120 / 57.29577951308232));
  gp3.setConsistentVertexOrdering(true);
  gp3.setInputCloud(joined);
  gp3.setSearchMethod(tree2);
  pcl::PolygonMesh direct;
  gp3.reconstruct(direct);
  EXPECT_EQ(ours->GetNumberOfPolys(), vtkIdType(direct.polygons.size()));
  // A sphere of 1,500 points closes to about 2 n triangles.
  EXPECT_GT(ours->GetNumberOfPolys(), 2500);
  EXPECT_LT(ours->GetNumberOfPolys(), 3100);
}

TEST_F(PointCloudCommands, PoissonReplacesTheModelByTheSphereAndFlipsTheLibrarysWinding) {
  LoadCloud(SpherePoints(2000, 50.0f));
  ASSERT_TRUE(PoissonApply(100, 8.9f, 8, 8));
  EXPECT_EQ(busy_seen_, std::vector<int>{1});
  EXPECT_EQ(BusyFlags.Generating, 0);
  EXPECT_TRUE(dialogs_->boxes.empty());
  const Radii r = RadiiOf(MeshRecord.Positions, MeshRecord.VertexCount);
  EXPECT_NEAR(r.mean, 50.0, 0.5);
  EXPECT_GT(r.min, 49.0);
  EXPECT_LT(r.max, 51.0);
  const EdgeCounts e = CountEdges(MeshRecord.Triangles, MeshRecord.TriangleCount);
  EXPECT_EQ(e.closed, e.edges) << "closed";
  EXPECT_EQ(e.consistent, e.edges);
  // Flipped relative to the library: the face normals point outward.
  int64_t outward = 0;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t)
    outward += Dot(MeshRecord.FaceNormals[t],
                   MeshRecord.Positions[MeshRecord.Triangles[t][0]]) > 0;
  EXPECT_GT(outward, MeshRecord.TriangleCount * 99 / 100);
  EXPECT_EQ(ModelLoaded, 1);
}

TEST_F(PointCloudCommands, MarchingCubesPromptAnswers) {
  const auto points = SpherePoints(1500, 50.0f);
  const std::string refused = "Error|Why don't you insert a positive numerical number?";
  struct Case {
    std::optional<std::string> answer;
    bool replaced;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {std::nullopt, false, {}},
      {std::string(""), false, {kNotGenerated}},  // r = 0: no grid, no surface
      {std::string("-1"), true, {refused}},       // refused text: 50
      {std::string("30"), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.value_or("<cancel>"));
    LoadCloud(points);
    dialogs_->Clear();
    dialogs_->prompt_answers = {c.answer};
    EXPECT_EQ(MarchingCubesCommand(), c.replaced);
    ASSERT_EQ(dialogs_->boxes.size(), 1 + c.boxes.size());
    EXPECT_EQ(dialogs_->boxes[0].text, kGridResolutionPrompt);
    EXPECT_EQ(dialogs_->boxes[0].default_value, "50");
    EXPECT_EQ(dialogs_->MessageLog(), c.boxes);
    EXPECT_EQ(BusyFlags.Generating, 0);
    if (!c.replaced) {
      EXPECT_EQ(MeshRecord.VertexCount, 1500) << "the model is kept";
      continue;
    }
    // Within one voxel of the sphere (the grid spans the points' box).
    const double voxel = 100.0 / (c.answer == "30" ? 30 : 50);
    const Radii r = RadiiOf(MeshRecord.Positions, MeshRecord.VertexCount);
    EXPECT_NEAR(r.mean, 50.0, voxel);
  }
}

TEST_F(PointCloudCommands, RefusalsAndTheImportCheck) {
  LoadCloud(SpherePoints(100, 5.0f));
  ScanningActive = 1;
  EXPECT_FALSE(PoissonApply(100, 8, 8, 8));
  EXPECT_FALSE(MarchingCubesCommand());
  EXPECT_FALSE(GreedyTriangulationApply({}));
  Triangulate2DApply();
  SurfelSmooth();
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>(5, kStopScanning));
  ScanningActive = 0;

  dialogs_->Clear();
  LoadCloud({{0, 0, 0}});
  EXPECT_FALSE(PoissonApply(100, 8, 8, 8));
  EXPECT_FALSE(MarchingCubesCommand());
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>(2, "Information|Why don't you import a Mesh model first?"));
  dialogs_->Clear();
  // One vertex: greedy projection ends silently with the busy flag cleared.
  EXPECT_FALSE(GreedyTriangulationApply({}));
  EXPECT_EQ(busy_seen_, std::vector<int>{1});
  EXPECT_EQ(BusyFlags.Generating, 0);
  EXPECT_TRUE(dialogs_->boxes.empty());
  EXPECT_EQ(MeshRecord.VertexCount, 1);
}

TEST_F(PointCloudCommands, FewerPointsThanNormalNeighboursStillGiveAFiniteModel) {
  // 5 points for the 100 neighbours the normals ask for: the neighbourhoods
  // are the 5 points; whatever the library makes, nothing non-finite enters.
  for (int command = 0; command < 2; ++command) {
    LoadCloud(SpherePoints(5, 10.0f));
    dialogs_->prompt_answers = {std::string("50")};
    if (command == 0) PoissonApply(100, 8, 8, 8);
    else MarchingCubesCommand();
    EXPECT_EQ(BusyFlags.Generating, 0);
    for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
      const Vec3f& p = MeshRecord.Positions[i];
      ASSERT_TRUE(std::isfinite(p.x + p.y + p.z));
    }
  }
  for (const std::string& box : dialogs_->MessageLog()) EXPECT_EQ(box, kNotGenerated);
}

TEST_F(PointCloudCommands, GreedyFailureKeepsTheModel) {
  // Points 100 apart with a search radius of 10: no triangle.
  std::vector<Vec3f> sparse;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) sparse.push_back({100.0f * i, 100.0f * j, 0});
  LoadCloud(sparse);
  EXPECT_FALSE(GreedyTriangulationApply({}));
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{kNotGenerated});
  EXPECT_EQ(MeshRecord.VertexCount, 25);
  EXPECT_EQ(ModelLoaded, 1);
}

TEST_F(PointCloudCommands, GreedyFixNormalsAndFixFacesMatrix) {
  // A bump seen from above: the own repair turns every triangle toward +Z;
  // the library's ordering alone makes the winding consistent.
  std::vector<Vec3f> bump;
  for (int i = -20; i <= 20; ++i)
    for (int j = -20; j <= 20; ++j)
      bump.push_back({i + 0.1f * std::sin(7.0f * j), j + 0.1f * std::cos(5.0f * i),
                      8.0f * std::exp(-(i * i + j * j) / 150.0f)});
  struct Case {
    char fix_normals, fix_faces;
  };
  const Case cases[] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
  std::vector<std::vector<Triangle>> results;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.fix_normals) << int(c.fix_faces));
    LoadCloud(bump);
    GreedyValues v;
    v.mu = 2.5;
    v.neighbors = 100;
    v.fix_normals = c.fix_normals;
    v.fix_faces = c.fix_faces;
    ASSERT_TRUE(GreedyTriangulationApply(v));
    results.push_back(testing_support::CurrentModel().triangles);
    const EdgeCounts e = CountEdges(MeshRecord.Triangles, MeshRecord.TriangleCount);
    int32_t up = 0;
    for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) up += MeshRecord.FaceNormals[t].z > 0;
    if (c.fix_normals) {
      // A fold of the library's output may leave a triangle or two that the
      // flip against the vertex normals turns back.
      EXPECT_GE(up, MeshRecord.TriangleCount - 2);
      EXPECT_GE(e.consistent, e.closed - 2);
    } else if (c.fix_faces) {
      EXPECT_EQ(e.consistent, e.closed);
    }
  }
  EXPECT_EQ(results[0], results[1]) << "with the own repair the library's ordering is not asked";
}

TEST_F(PointCloudCommands, GreedyCarriesColoursThrough) {
  const auto points = SpherePoints(1500, 50.0f);
  LoadCloud(points);
  AllocateVertexColors();
  // Colour by height, so each vertex's colour names where it was.
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i)
    MeshRecord.Colors[i] = ColorRGBA((points[i].z + 50) / 100, 0.25f, 1.0f, 1.0f);
  GreedyValues v;
  v.mu = 2.5;
  v.neighbors = 100;
  ASSERT_TRUE(GreedyTriangulationApply(v));
  ASSERT_NE(MeshRecord.Colors, nullptr);
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
    // One byte of precision on the way.
    EXPECT_NEAR(MeshRecord.Colors[i].r, (MeshRecord.Positions[i].z + 50) / 100, 1.0 / 255);
    EXPECT_NEAR(MeshRecord.Colors[i].g, 0.25f, 1.0 / 255);
  }
}

TEST_F(PointCloudCommands, GreedyOnSceneObjectsWorksInEachObjectsFrame) {
  NewSceneObjectList(2);
  const Vec3f offsets[2] = {{0, 0, 0}, {300, 0, 0}};
  for (int i = 0; i < 2; ++i) {
    SceneObject& o = SceneObjectList[i];
    // The stored points are in the object's frame moved by its transform.
    o.Transform->Translate(offsets[i].x, 0, 0);
    o.Transform->RotateZ(30.0 * (i + 1));
    vtkNew<vtkTransform> placed;
    placed->SetInput(o.Transform);
    const auto local = SpherePoints(800, 20.0f, {5, 0, 0});
    std::vector<Vec3f> world;
    for (const Vec3f& p : local) {
      double q[3];
      placed->TransformPoint(std::array<double, 3>{p.x, p.y, p.z}.data(), q);
      world.push_back({float(q[0]), float(q[1]), float(q[2])});
    }
    o.PolyData = Points(world);
  }
  SceneObjectCount = 2;
  LoadCloud(SpherePoints(10, 1.0f));
  SceneObjectCount = 2;
  GreedyValues v;
  v.radius = 10;
  v.mu = 2.5;
  v.neighbors = 100;
  ASSERT_TRUE(GreedyTriangulationApply(v));
  EXPECT_EQ(SceneObjectCount, 2) << "the count survives the reset";
  int32_t left = 0;
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) left += MeshRecord.Positions[i].x < 150;
  EXPECT_EQ(left, 800);
  EXPECT_EQ(MeshRecord.VertexCount, 1600);
  for (int i = 0; i < 2; ++i) {
    vtkPolyData* shown = SceneObjectList[i].Normals->GetOutput();
    EXPECT_GT(shown->GetNumberOfPolys(), 1400);
    EXPECT_EQ(SceneObjectList[i].PolyData->GetNumberOfPolys(), 0) << "its geometry is kept";
    // Moved back: the surface lies where the object's points are.
    double b[6];
    shown->GetBounds(b);
    double pb[6];
    SceneObjectList[i].PolyData->GetBounds(pb);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(b[k], pb[k], 1e-3);
  }
}

TEST_F(PointCloudCommands, Triangulate2DRebuildsACloudWithItsColours) {
  auto grid = testing_support::Grid(6, 6);
  LoadCloud(grid.positions);
  AllocateVertexColors();
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i)
    MeshRecord.Colors[i] = ColorRGBA(i / 64.0f, 0, 0, 1);
  Triangulation2DSettings.Alpha = 0;
  Triangulate2DApply();
  EXPECT_EQ(MeshRecord.VertexCount, 49);
  EXPECT_EQ(MeshRecord.TriangleCount, 72);
  for (int32_t i = 0; i < 49; ++i) EXPECT_EQ(MeshRecord.Colors[i].r, i / 64.0f);
  EXPECT_EQ(busy_seen_, std::vector<int>{1});

  // Again on the mesh with a tighter alpha: fewer triangles in the same
  // arrays; bounds follow, the base counts stay.
  Triangulation2DSettings.Alpha = 0.75f;
  MeshRecord.Positions[48] = {9, 9, 0};  // the corner leaves the grid
  EXPECT_EQ(Triangulate2D(), 1);
  EXPECT_LT(MeshRecord.TriangleCount, 72);
  EXPECT_EQ(MeshRecord.BaseTriangleCount, 72);
  EXPECT_EQ(MeshRecord.BoundsMax.x, 9.0f);
}

TEST_F(PointCloudCommands, MlsSmoothsANoisyPlaneAndKeepsWhatItDrops) {
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0, 0.05f);
  std::vector<Vec3f> points;
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j) points.push_back({float(i), float(j), noise(random)});
  points.push_back({100, 100, 3});  // alone: too few neighbours
  for (int preserve : {0, 1}) {
    SCOPED_TRACE(preserve);
    LoadCloud(points);
    Triangulation2DSettings.PreserveFeatures = preserve;
    ASSERT_EQ(MlsSmooth(3.0), 1);
    double before = 0, after = 0;
    for (int32_t i = 0; i < 900; ++i) {
      before += points[i].z * points[i].z;
      after += MeshRecord.Positions[i].z * MeshRecord.Positions[i].z;
      EXPECT_NEAR(MeshRecord.Positions[i].x, points[i].x, 0.2f) << "each point on its own vertex";
    }
    EXPECT_LT(after, before / 4);
    EXPECT_EQ(MeshRecord.VertexCount, 901);
    EXPECT_EQ(MeshRecord.Positions[900], points[900]);
  }
}

TEST_F(PointCloudCommands, SurfelSmoothingLeavesNoNaNAndKeepsTriangles) {
  // 402 points with a radius of 2: many have no neighbour within it.
  auto sphere = testing_support::Icosphere(3);
  for (Vec3f& p : sphere.positions) p = p * 50.0f;
  sphere.positions.resize(402);
  std::vector<Triangle> kept;
  for (const Triangle& t : sphere.triangles)
    if (t[0] < 402 && t[1] < 402 && t[2] < 402) kept.push_back(t);
  sphere.triangles = kept;
  testing_support::LoadModel(sphere);
  SurfelSettings.SearchRadius = 2;
  SurfelSmooth();
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i)
    ASSERT_TRUE(std::isfinite(MeshRecord.Positions[i].x + MeshRecord.Positions[i].y +
                              MeshRecord.Positions[i].z))
        << i;
  EXPECT_EQ(MeshRecord.TriangleCount, int32_t(kept.size()));

  // A radius that reaches the neighbours moves the points, and the normals
  // follow.
  SurfelSettings.SearchRadius = 15;
  SurfelSettings.SmoothingScale = 10;
  const auto before = testing_support::CurrentModel().positions;
  SurfelSmooth();
  int moved = 0;
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) moved += MeshRecord.Positions[i] != before[i];
  EXPECT_GT(moved, 300);
  EXPECT_TRUE(dialogs_->boxes.empty());
}

}  // namespace
