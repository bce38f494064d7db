// The primitives: counts, placement, closedness and outward winding, and
// their volumes beside VTK's own cylinder and parametric torus at the same
// resolution.
#include "processing/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <vtkCylinderSource.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricTorus.h>
#include <vtkTriangleFilter.h>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

// Takes only the volume from ComputeVolumeAreaCentroid for the current model; the area and centre
// it also fills are dropped. ExpectClosedOutward reads a positive result as outward winding.
float SignedVolume() {
  float volume = 0, area = 0;
  Vec3f centre;
  ComputeVolumeAreaCentroid(volume, area, centre);
  return volume;
}

// vtkMassProperties measures triangles only, so the source's output, such as the cylinder's
// capping polygons, is split by vtkTriangleFilter first. Update on the last filter pulls the whole
// pipeline.
double VtkVolume(vtkAlgorithm* source) {
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputConnection(source->GetOutputPort());
  vtkNew<vtkMassProperties> mass;
  mass->SetInputConnection(triangles->GetOutputPort());
  mass->Update();
  return mass->GetVolume();
}

// Closed (every directed edge once, its reverse once) and outward (positive
// signed volume); returns V - E + F.
int ExpectClosedOutward() {
  // Counts each directed edge over every triangle's three edges in winding order: triangle (0, 1,
  // 2) adds 0-1, 1-2 and 2-0.
  std::map<std::pair<int32_t, int32_t>, int> directed;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t)
    for (int k = 0; k < 3; ++k)
      ++directed[{MeshRecord.Triangles[t][k], MeshRecord.Triangles[t][(k + 1) % 3]}];
  // On a closed mesh each undirected edge is counted twice, once per direction, so edges / 2 is E.
  // For the box: 36 directed edges give 18, and 8 - 18 + 12 = 2.
  int edges = 0;
  for (const auto& [edge, count] : directed) {
    EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
    EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
    ++edges;
  }
  EXPECT_GT(SignedVolume(), 0.0f);
  // Euler characteristic: 2 for the sphere-like cylinder, sphere and box, and 0 for the torus.
  return MeshRecord.VertexCount - edges / 2 + MeshRecord.TriangleCount;
}

// Checks the length first, because the unsigned subtraction below would otherwise wrap for a title
// shorter than the tail.
bool TitleEndsWith(const std::string& tail) {
  return CurrentWindowTitle.size() >= tail.size() &&
         CurrentWindowTitle.compare(CurrentWindowTitle.size() - tail.size(), tail.size(), tail) ==
             0;
}

class Primitives : public ::testing::Test {
 protected:
  void SetUp() override {
    // Records each (diameter, length) the primitives send. TearDown clears the hook before
    // ResetSystem, so nothing can push into the vector of a finished fixture.
    Hooks().set_workpiece_size = [this](float diameter, float length) {
      workpiece_.push_back({diameter, length});
    };
  }
  void TearDown() override {
    Hooks().set_workpiece_size = nullptr;
    ResetSystem(true);
  }
  std::vector<std::pair<float, float>> workpiece_;
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(Primitives, CylinderDefaultsLieAlongXAndSizeTheWorkpiece) {
  // 36 sides give two rings of 36 plus two cap centres, so 74 vertices. Each side has 2 triangles
  // and each cap fan has 36, so 72 + 72 = 144. Length 100 spans x = -100..100, and the workpiece
  // is 2 r = 40 wide and 2 L = 200 long.
  CreateCylinder(20, 20, 100, 36, true);
  EXPECT_EQ(MeshRecord.VertexCount, 74);
  EXPECT_EQ(MeshRecord.TriangleCount, 144);
  EXPECT_NEAR(MeshRecord.BoundsMin.x, -100, 1e-4);
  EXPECT_NEAR(MeshRecord.BoundsMax.x, 100, 1e-4);
  EXPECT_NEAR(MeshRecord.BoundsMax.y, 20, 1e-4);
  ASSERT_EQ(workpiece_.size(), 1u);
  EXPECT_NEAR(workpiece_[0].first, 40, 1e-4);
  EXPECT_NEAR(workpiece_[0].second, 200, 1e-4);
  EXPECT_EQ(ExpectClosedOutward(), 2);
  EXPECT_TRUE(TitleEndsWith(" - Cylinder.stl"));
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 0) << "built at once below 20,000 triangles";

  vtkNew<vtkCylinderSource> reference;
  reference->SetResolution(36);
  // Height 200, because length L spans -L..L.
  reference->SetHeight(200);
  reference->SetRadius(20);
  reference->CappingOn();
  EXPECT_NEAR(SignedVolume() / VtkVolume(reference), 1.0, 1e-6);
}

TEST_F(Primitives, OpenCylinderClosesTheTopRadiusEndOnly) {
  // Open: two rings of 36 and only one centre give 73 vertices. The 72 side triangles plus the one
  // 36-triangle fan give 108.
  CreateCylinder(10, 30, 50, 36, false);
  EXPECT_EQ(MeshRecord.VertexCount, 73);
  EXPECT_EQ(MeshRecord.TriangleCount, 108);
  // The turn about Z takes y = -L to x = -L: there the top-radius ring and
  // its fan centre on the axis; the other end has no centre.
  int centres_low = 0, centres_high = 0;
  // Sorts vertices on the axis by their side of x = 0. Every other vertex must lie at the top
  // radius 10 on the negative side and at the bottom radius 30 on the positive side.
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    const Vec3f& p = MeshRecord.Positions[v];
    const float radius = std::sqrt(p.y * p.y + p.z * p.z);
    if (radius < 1e-4f) {
      centres_low += p.x < 0;
      centres_high += p.x > 0;
    } else {
      EXPECT_NEAR(radius, p.x < 0 ? 10 : 30, 1e-3) << v;
    }
  }
  EXPECT_EQ(centres_low, 1);
  EXPECT_EQ(centres_high, 0);
}

TEST_F(Primitives, RefusedCylinderValuesKeepTheModel) {
  testing_support::LoadModel(testing_support::UnitCube());
  const struct {
    float top, bottom, length;
    int sides;
  } refused[] = {{20, 20, 100, 3}, {0, 20, 100, 36}, {20, 0, 100, 36}, {20, 20, 0, 36},
                 {20, 20, 100, 1000000000}};
  for (const auto& r : refused) {
    CreateCylinder(r.top, r.bottom, r.length, r.sides, true);
    EXPECT_EQ(MeshRecord.VertexCount, 8);
    EXPECT_EQ(MeshRecord.TriangleCount, 12);
  }
  EXPECT_TRUE(workpiece_.empty());
}

TEST_F(Primitives, ManySidesFitTheirBuffers) {
  // Above the old fixed work buffers of 100,000 entries.
  CreateCylinder(5, 5, 10, 30000, true);
  EXPECT_EQ(MeshRecord.VertexCount, 60002);
  EXPECT_EQ(MeshRecord.TriangleCount, 120000);
}

TEST_F(Primitives, SphereCounts) {
  const struct {
    int n;
    int32_t v, t;
  } cases[] = {{0, 6, 8}, {3, 258, 512}, {6, 16386, 32768}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    CreateSphereApply(c.n, 2.5f);
    EXPECT_EQ(MeshRecord.VertexCount, c.v);
    EXPECT_EQ(MeshRecord.TriangleCount, c.t);
    // The edge-map check is skipped at level 6, where the map would hold 98304 entries.
    if (c.n <= 3) {
      EXPECT_EQ(ExpectClosedOutward(), 2);
    }
    EXPECT_TRUE(TitleEndsWith(" - Sphere.stl"));
    for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
      ASSERT_NEAR(Length(MeshRecord.Positions[v]), 2.5f, 1e-5f);
  }
  EXPECT_TRUE(dialogs_->boxes.empty());
  testing_support::LoadModel(testing_support::UnitCube());
  // Level 7 is refused with an error box. Radius 0 is refused too, and the cube loaded just before
  // stays.
  CreateSphereApply(7, 1);
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{"Error|Iterations must be less than 7."});
  CreateSphereApply(2, 0);
  EXPECT_EQ(MeshRecord.VertexCount, 8) << "refused values keep the model";
}

TEST_F(Primitives, BoxCornersAndColours) {
  // A box of 10 × 4 × 2 is centred on the origin, so its bounds are ±5, ±2, ±1 and its volume is
  // 80.
  CreateBoxApply(10, 4, 2);
  ASSERT_EQ(MeshRecord.VertexCount, 8);
  EXPECT_EQ(MeshRecord.TriangleCount, 12);
  EXPECT_EQ(MeshRecord.BoundsMin, Vec3f(-5, -2, -1));
  EXPECT_EQ(MeshRecord.BoundsMax, Vec3f(5, 2, 1));
  ASSERT_NE(MeshRecord.Colors, nullptr);
  EXPECT_EQ(MeshRecord.Colors[1], ColorRGBA(0, 1, 1));
  EXPECT_EQ(MeshRecord.Colors[4], ColorRGBA(0.7f, 0.7f, 0.7f));
  EXPECT_EQ(MeshRecord.Colors[7], ColorRGBA(1, 0, 0));
  EXPECT_EQ(ColorsShown, 1);
  EXPECT_EQ(ExpectClosedOutward(), 2);
  EXPECT_NEAR(SignedVolume(), 80, 1e-4);
  EXPECT_TRUE(TitleEndsWith(" - Rectangle.stl"));
  CreateBoxApply(0, 4, 2);
  // A zero side leaves the previous box, bounds included.
  EXPECT_EQ(MeshRecord.BoundsMax, Vec3f(5, 2, 1)) << "a side of 0 does nothing";
}

TEST_F(Primitives, TorusCountsClosednessAndVolume) {
  const struct {
    int n;
    int32_t v, t;
  } cases[] = {{3, 9, 18}, {30, 900, 1800}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    CreateTorus(c.n, 32, 10);
    EXPECT_EQ(MeshRecord.VertexCount, c.v);
    EXPECT_EQ(MeshRecord.TriangleCount, c.t);
    EXPECT_EQ(ExpectClosedOutward(), 0);
    EXPECT_TRUE(TitleEndsWith(" - Torus.stl"));
  }
  // Compared after the loop, so against the 30-ring torus at VTK's 30 × 30 resolution, within 1%.
  vtkNew<vtkParametricTorus> torus;
  torus->SetRingRadius(32);
  torus->SetCrossSectionRadius(10);
  vtkNew<vtkParametricFunctionSource> reference;
  reference->SetParametricFunction(torus);
  reference->SetUResolution(30);
  reference->SetVResolution(30);
  EXPECT_NEAR(SignedVolume() / VtkVolume(reference), 1.0, 0.01);
}

TEST_F(Primitives, RotatePointAboutZ) {
  const Vec3f same = RotatePointAboutZ(1, 2, 3, 0);
  EXPECT_EQ(same, Vec3f(1, 2, 3));
  // The angle is in degrees: 90 takes (1, 0) to (0, 1) and leaves z alone.
  const Vec3f turned = RotatePointAboutZ(1, 0, 3, 90);
  EXPECT_NEAR(turned.x, 0, 1e-7);
  EXPECT_NEAR(turned.y, 1, 1e-7);
  EXPECT_EQ(turned.z, 3);
}

}  // namespace
