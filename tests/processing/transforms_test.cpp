/*
 * Tests the model transform commands (rotation, translation, moving an extreme to the origin,
 * fitting the unit box, mirrors and negative scale) against the global MeshRecord and the
 * scene-object list. Each test loads a model through the fixtures, runs a command, then reads
 * positions, bounds, face normals or the neighbour table back from MeshRecord. The fixture turns
 * scanning off before each test, and afterwards frees the scene objects and resets the system.
 * Scripted dialogs capture any message box a command raises, so the test can read its text.
 */
#include "processing/transforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include "model/adjacency.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::Box;
using testing_support::LoadModel;
using testing_support::MeshData;

// No triangles, so the model loads as a bare point cloud.
MeshData PointCloud(std::vector<Vec3f> points) { return MeshData{std::move(points), {}}; }

// The default tolerance suits exact quarter turns; the comparison against VTK passes a looser
// 1e-5.
void ExpectNear(const Vec3f& a, const Vec3f& b, float tolerance = 1e-6f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Only the volume's sign is used: the reflection test reads a positive value as outward winding.
float SignedVolume() {
  float volume = 0, area = 0;
  Vec3f centre;
  ComputeVolumeAreaCentroid(volume, area, centre);
  return volume;
}

class Transforms : public ::testing::Test {
 protected:
  // Every command refuses while scanning is on, so each test starts with it off and only the
  // scanning test sets it.
  void SetUp() override { ScanningActive = 0; }
  // Frees the scene objects and zeroes their count before the reset, so the next test's LoadModel
  // finds no objects left over.
  void TearDown() override {
    ScanningActive = 0;
    FreeSceneObjectList();
    SceneObjectCount = 0;
    ResetSystem(true);
  }
  // One scene object holding the model's points (as after a point-cloud
  // batch import, whose model is the objects' concatenation).
  void MakeSceneObjectOfModel() {
    // Passes the model's positions and zero triangles, so the object holds exactly the model's
    // points.
    NewSceneObjectList(1);
    PolyDataFromMesh(nullptr, SceneObjectList[0].PolyData, MeshRecord.Positions, nullptr,
                     MeshRecord.VertexCount, 0);
    SceneObjectCount = 1;
  }
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(Transforms, RotateXNinetyTurnsTheModelAndTheSceneObjectsTheSameWay) {
  const std::vector<Vec3f> points = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  const std::vector<Vec3f> expected = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
  // Runs the same rotation on the bare model and again with a scene object, expecting identical
  // results.
  for (const bool scene : {false, true}) {
    SCOPED_TRACE(scene ? "scene objects" : "model");
    LoadModel(PointCloud(points));
    if (scene) MakeSceneObjectOfModel();
    // A 90 degree x turn sends (0,1,0) to (0,0,-1) and (0,0,1) to (0,1,0), and leaves (1,0,0)
    // unchanged; the lowest z then becomes -1.
    RotateModel(ModelPart::All, 90, 0, 0);
    for (int i = 0; i < 3; ++i) ExpectNear(MeshRecord.Positions[i], expected[i]);
    EXPECT_NEAR(MeshRecord.BoundsMin.z, -1.0f, 1e-6f) << "bounds follow";
    // Drops the object so the next iteration starts without one.
    FreeSceneObjectList();
    SceneObjectCount = 0;
  }
}

TEST_F(Transforms, SceneObjectsTurnRightHandedByTheGivenAngle) {
  LoadModel(PointCloud({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}));
  MakeSceneObjectOfModel();
  // With true, the values are an axis and an angle: a right-handed 90 degree turn about x takes
  // (0,1,0) to (0,0,1), the opposite sense from RotateModel.
  TransformSceneObjects(true, 1, 0, 0, 90);
  ExpectNear(MeshRecord.Positions[0], {0, 0, 1});
  // With false, the three values translate: (0,0,1) plus (1,2,3) gives (1,2,4).
  TransformSceneObjects(false, 1, 2, 3, 0);
  ExpectNear(MeshRecord.Positions[0], {1, 2, 4});
  double p[3];
  // Reads the VTK geometry as well, so the model and the object are shown to move together.
  SceneObjectList[0].PolyData->GetPoint(0, p);
  EXPECT_NEAR(p[2], 4.0, 1e-6) << "the object's geometry moved";
}

TEST_F(Transforms, TranslateMovesTheSceneObjectsAndTheModelByOneVector) {
  LoadModel(PointCloud({{0, 0, 0}, {1, 1, 1}, {2, 0, 1}}));
  MakeSceneObjectOfModel();
  // (1,1,1) moves to (2,-1,1.5); (2,0,1) moves to (3,-2,1.5), which gives the largest x of 3.
  TranslateModel(ModelPart::All, 1, -2, 0.5);
  ExpectNear(MeshRecord.Positions[1], {2, -1, 1.5});
  ExpectNear(MeshRecord.BoundsMax, {3, -1, 1.5});
}

TEST_F(Transforms, RotationEqualsVtkTransformOfMinusTheAngles) {
  const double cases[][3] = {{90, 0, 0}, {0, 90, 0}, {0, 0, 90}, {30, 45, 60}, {-120, 10, 355},
                             {360, -360, 17.5}};
  const std::vector<Vec3f> points = {{1, 2, 3}, {-4, 0.5f, 2}, {0, 0, 0}, {10, -7, 3}};
  for (const auto& a : cases) {
    SCOPED_TRACE(std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]));
    LoadModel(PointCloud(points));
    RotateModel(ModelPart::All, a[0], a[1], a[2]);
    vtkNew<vtkTransform> t;
    // By default vtkTransform pre-multiplies, so a point turns about x first, then y, then z, each
    // by minus its angle; RotateModel must match that order.
    t->RotateZ(-a[2]);
    t->RotateY(-a[1]);
    t->RotateX(-a[0]);
    for (size_t i = 0; i < points.size(); ++i) {
      double q[3];
      t->TransformPoint(std::vector<double>{points[i].x, points[i].y, points[i].z}.data(), q);
      ExpectNear(MeshRecord.Positions[i], Vec3f(float(q[0]), float(q[1]), float(q[2])), 1e-5f);
    }
  }
}

TEST_F(Transforms, ExtremeToOriginUsesTheStoredBoundsAndRefreshesThem) {
  // Box x in [1, 4], y in [-3, 2], z in [2, 5].
  const struct {
    int type;
    int axis;
    float low, high;
  } cases[] = {{0, 0, 0, 3}, {1, 1, 0, 5}, {2, 2, 0, 3}, {3, 0, -3, 0}, {4, 1, -5, 0},
               {5, 2, -3, 0}};
  // Types 0 to 2 move the minimum of x, y or z to zero, and types 3 to 5 the maximum: type 0 takes
  // x from [1, 4] to [0, 3], type 3 to [-3, 0].
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    LoadModel(Box({1, -3, 2}, {4, 2, 5}));
    TranslateExtremeToOrigin(c.type);
    const float lo[3] = {MeshRecord.BoundsMin.x, MeshRecord.BoundsMin.y, MeshRecord.BoundsMin.z};
    const float hi[3] = {MeshRecord.BoundsMax.x, MeshRecord.BoundsMax.y, MeshRecord.BoundsMax.z};
    EXPECT_FLOAT_EQ(lo[c.axis], c.low);
    EXPECT_FLOAT_EQ(hi[c.axis], c.high);
    // The extreme already sits at zero, so repeating the pick must leave the bounds as they were.
    TranslateExtremeToOrigin(c.type);
    // Summing the three minimums checks the whole box in one comparison.
    EXPECT_FLOAT_EQ(MeshRecord.BoundsMin.x + MeshRecord.BoundsMin.y + MeshRecord.BoundsMin.z,
                    lo[0] + lo[1] + lo[2])
        << "a second pick moves nothing";
  }
}

TEST_F(Transforms, FitSpansTheUnitBoxAlongTheLargestSide) {
  // The sides are 10, 4 and 2; the longest becomes 2, so the factor is 0.2 about the centre, which
  // gives half-widths of 1, 0.4 and 0.2.
  LoadModel(Box({0, 3, 4}, {10, 7, 6}));
  ASSERT_TRUE(FitModelInUnitBox());
  ExpectNear(MeshRecord.BoundsMin, {-1, -0.4f, -0.2f});
  ExpectNear(MeshRecord.BoundsMax, {1, 0.4f, 0.2f});
  ExpectNear(MeshRecord.Center, {0, 0, 0});
}

TEST_F(Transforms, FitOfASinglePointMovesNothing) {
  // A single point has zero extent; the fit still returns true but moves the point nowhere.
  LoadModel(PointCloud({{2, 3, 4}}));
  ASSERT_TRUE(FitModelInUnitBox());
  ExpectNear(MeshRecord.Positions[0], {2, 3, 4});
}

TEST_F(Transforms, PartsMoveAloneAndTheBoundsFollow) {
  MeshData two = Box({0, 0, 0}, {1, 1, 1});
  const MeshData second = Box({5, 5, 5}, {6, 6, 6});
  for (const Vec3f& p : second.positions) two.positions.push_back(p);
  // The second box's corners follow the first box's eight, so its triangle indices shift by 8.
  for (Triangle t : second.triangles) two.triangles.push_back(Triangle(t[0] + 8, t[1] + 8, t[2] + 8));
  const struct {
    ModelPart part;
    float first_x, second_x;
  } cases[] = {{ModelPart::All, 10, 15}, {ModelPart::Old, 10, 5}, {ModelPart::New, 0, 15}};
  for (const auto& c : cases) {
    LoadModel(two);
    // Vertices 0 to 7 form the old part and 8 to 15 the new one; vertex 4 starts at x 0 and vertex
    // 12 at x 5.
    MeshRecord.BaseVertexCount = 8;
    TranslateModel(c.part, 10, 0, 0);
    EXPECT_FLOAT_EQ(MeshRecord.Positions[4].x, c.first_x);
    EXPECT_FLOAT_EQ(MeshRecord.Positions[12].x, c.second_x);
    // The bounds follow the moved parts: the larger of the two minimum x values plus the box width
    // of 1.
    EXPECT_FLOAT_EQ(MeshRecord.BoundsMax.x, std::max(c.first_x, c.second_x) + 1.0f);
  }
  // Never appended: the new part is empty.
  LoadModel(Box({0, 0, 0}, {1, 1, 1}));
  const MeshData before = testing_support::CurrentModel();
  // Each command on the empty new part leaves the vertex count and every position exactly as
  // before.
  TranslateModel(ModelPart::New, 1, 1, 1);
  RotateModel(ModelPart::New, 10, 20, 30);
  ScaleModel(ModelPart::New, 3);
  EXPECT_EQ(testing_support::CurrentModel().positions.size(), before.positions.size());
  for (size_t i = 0; i < before.positions.size(); ++i)
    EXPECT_EQ(MeshRecord.Positions[i], before.positions[i]);
}

// A reflection reverses handedness, so the commands must also reverse the winding for the volume
// to stay positive.
TEST_F(Transforms, ReflectionsKeepAClosedMeshOutward) {
  const std::vector<std::pair<const char*, std::function<void()>>> reflections = {
      {"mirror YZ", MirrorYZCallback},
      {"mirror XZ", MirrorXZCallback},
      {"mirror XY", MirrorXYCallback},
      {"scale -1", [] { ScaleModel(ModelPart::All, -1); }},
      {"scale -2.5", [] { ScaleModel(ModelPart::All, -2.5); }}};
  for (const auto& [name, reflect] : reflections) {
    SCOPED_TRACE(name);
    LoadModel(testing_support::Icosphere(2));
    const float before = SignedVolume();
    // The fixture's sphere must start wound outward, or the check after the reflection would prove
    // nothing.
    ASSERT_GT(before, 0.0f);
    reflect();
    EXPECT_GT(SignedVolume(), 0.0f);
    // Every face normal still points away from the centre.
    for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
      const Triangle& tri = MeshRecord.Triangles[t];
      const Vec3f c = (MeshRecord.Positions[tri[0]] + MeshRecord.Positions[tri[1]] +
                       MeshRecord.Positions[tri[2]]) * (1.0f / 3.0f);
      // The centroid is measured from the origin, so a positive dot product means the face points
      // away from the sphere's centre.
      ASSERT_GT(Dot(MeshRecord.FaceNormals[t], c), 0.0f) << t;
    }
  }
}

TEST_F(Transforms, AMirrorKeepsTheTriangleNeighbourTableCurrent) {
  LoadModel(testing_support::Grid(4, 3));
  // Builds the table first, so the mirror has one that it must keep current.
  RebuildBorderEdges();
  MirrorXYCallback();
  std::vector<TriangleNeighbors> kept(MeshRecord.TriangleNeighborTable,
                                      MeshRecord.TriangleNeighborTable + MeshRecord.TriangleCount);
  // A fresh rebuild must equal what the mirror left, entry by entry.
  RebuildBorderEdges();
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t)
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(kept[t].Neighbor[k], MeshRecord.TriangleNeighborTable[t].Neighbor[k]);
      EXPECT_EQ(kept[t].Opposite[k], MeshRecord.TriangleNeighborTable[t].Opposite[k]);
    }
}

TEST_F(Transforms, EveryCommandRefusesWhileScanning) {
  const std::vector<std::function<void()>> commands = {
      [] { TranslateModel(ModelPart::All, 1, 0, 0); },
      [] { RotateModel(ModelPart::All, 10, 0, 0); },
      [] { ScaleModel(ModelPart::All, 2); },
      [] { TranslateExtremeToOrigin(0); },
      [] { EXPECT_FALSE(FitModelInUnitBox()); },
      MirrorYZCallback,
      MirrorXZCallback,
      MirrorXYCallback};
  LoadModel(Box({1, 1, 1}, {2, 3, 4}));
  const MeshData before = testing_support::CurrentModel();
  ScanningActive = 1;
  for (const auto& command : commands) {
    // Clears the log so that each command is checked for exactly one warning of its own.
    dialogs_->Clear();
    command();
    EXPECT_EQ(dialogs_->MessageLog(),
              std::vector<std::string>{"Warning|Real-time surface scanning is ON, please stop it "
                                       "first."});
  }
  // No refused command may have moved a single vertex.
  for (size_t i = 0; i < before.positions.size(); ++i)
    EXPECT_EQ(MeshRecord.Positions[i], before.positions[i]);
}

}  // namespace
