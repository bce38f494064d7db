// Overlap removal and merging headless: the two cores on small fixtures, the
// model form (part roles, colours, refusals), the two-cloud merge and the
// batch merge of scene objects with the append lock it leaves.
#include "reconstruction/overlap_merge.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include "meshio/append_dispatch.h"
#include "meshio/state.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/object_palette.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

// The first part is coloured red, the appended part blue; mixed points are expected as purple.
const ColorRGBA kRed(1, 0, 0), kBlue(0, 0, 1);

std::vector<Vec3f> Points(const vtkPolyData* pd) {
  auto* p = const_cast<vtkPolyData*>(pd);
  std::vector<Vec3f> out(size_t(p->GetNumberOfPoints()));
  // The conversion is called only when there are points, so an empty cloud never hands over the
  // buffer of an empty vector.
  if (!out.empty()) MeshFromPolyData(p, nullptr, out.data(), nullptr);
  return out;
}

std::vector<Vec3f> Model() {
  return std::vector<Vec3f>(MeshRecord.Positions, MeshRecord.Positions + MeshRecord.VertexCount);
}

// A point cloud of two parts, the first red, the appended one blue.
void LoadParts(const std::vector<Vec3f>& first, const std::vector<Vec3f>& second) {
  testing_support::MeshData cloud;
  cloud.positions = first;
  cloud.positions.insert(cloud.positions.end(), second.begin(), second.end());
  testing_support::LoadModel(cloud);
  // Colours are allocated zeroed only when loading produced none; BaseVertexCount then marks where
  // the appended part begins.
  if (!MeshRecord.Colors) MeshRecord.Colors = ModelAllocateZeroed<ColorRGBA>(MeshRecord.VertexCount);
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i)
    MeshRecord.Colors[i] = i < int32_t(first.size()) ? kRed : kBlue;
  MeshRecord.BaseVertexCount = int32_t(first.size());
}

const std::vector<Vec3f> kBase = {{0, 0, 0}, {10, 0, 0}};
// Appended points lie 0.5 from base point 0, 0.2 and 0.3 from base point 10, and 20 is far from
// both.
const std::vector<Vec3f> kAppended = {{0.5f, 0, 0}, {20, 0, 0}, {10.2f, 0, 0}, {10, 0.3f, 0}};

class OverlapMerge : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetSystem(true);
    FreeSceneObjectList();
    SceneObjectCount = 0;
    PointOnlyImport = 0;
  }
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(OverlapMerge, ModelFormOnTheTwoPartFixture) {
  const Vec3f mean_10 = MeanPoint({10, 0, 0}, {10.2f, 0, 0});
  struct Case {
    double radius;
    bool average;
    std::vector<Vec3f> model;
    int32_t base;
    std::vector<ColorRGBA> colors;
  };
  const ColorRGBA purple(0.5f, 0, 0.5f);
  // With R 0.25 only 10 and 10.2, which are 0.2 apart, fall within range; they become one purple
  // mean at the end, and (0,0,0) remains the single first-part point, so base is 1. With removal
  // at R 1, both base points have an appended point within 1, so both go and the appended part
  // stays whole.
  const Case cases[] = {
      {1, true, {{20, 0, 0}, {10.2f, 0, 0}, {10, 0.3f, 0}, {0.25f, 0, 0}}, 0,
       {kBlue, kBlue, kBlue, purple}},
      {0.25, true, {{0, 0, 0}, {0.5f, 0, 0}, {20, 0, 0}, {10, 0.3f, 0}, mean_10}, 1,
       {kRed, kBlue, kBlue, kBlue, purple}},
      {1, false, kAppended, 0, {kBlue, kBlue, kBlue, kBlue}},
      // Nothing within R: every point stays.
      {0.01, false, {{0, 0, 0}, {10, 0, 0}, {0.5f, 0, 0}, {20, 0, 0}, {10.2f, 0, 0}, {10, 0.3f, 0}},
       2, {kRed, kRed, kBlue, kBlue, kBlue, kBlue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "R " << c.radius << (c.average ? " average" : " removal"));
    LoadParts(kBase, kAppended);
    ASSERT_TRUE(RemoveOverlapPoints(c.radius, c.average));
    EXPECT_EQ(Model(), c.model);
    EXPECT_EQ(MeshRecord.BaseVertexCount, c.base);
    for (size_t i = 0; i < c.colors.size(); ++i) EXPECT_EQ(MeshRecord.Colors[i], c.colors[i]) << i;
    EXPECT_EQ(ModelLoaded, 1);
    // Bounds follow the new points.
    float max_x = -1e9f;
    for (const Vec3f& p : c.model) max_x = std::max(max_x, p.x);
    // The bounds are recomputed from the surviving points, not carried over from before.
    EXPECT_EQ(MeshRecord.BoundsMax.x, max_x);
  }
}

TEST_F(OverlapMerge, TheSmallerPartIsTestedAndComesFirst) {
  std::vector<Vec3f> big, small;
  for (int i = 0; i < 1000; ++i) big.emplace_back(float(i), 0, 0);
  for (int i = 0; i < 400; ++i) small.emplace_back(float(i), 5, 0);
  for (bool small_appended : {true, false}) {
    SCOPED_TRACE(small_appended ? "400 appended" : "400 first");
    // The rows at y 0 and y 5 lie farther apart than R 0.5, so nothing is removed and only the
    // part order changes; the first colour shows which input part now comes first.
    if (small_appended)
      LoadParts(big, small);
    else
      LoadParts(small, big);
    ASSERT_TRUE(RemoveOverlapPoints(0.5, false));
    ASSERT_EQ(MeshRecord.VertexCount, 1400);
    EXPECT_EQ(MeshRecord.BaseVertexCount, 400);
    EXPECT_EQ(MeshRecord.Positions[0], small[0]);
    EXPECT_EQ(MeshRecord.Positions[400], big[0]);
    EXPECT_EQ(MeshRecord.Colors[0], small_appended ? kBlue : kRed);
  }
  // One file: everything is B, the first part ends empty.
  LoadParts(small, {});
  // With BaseVertexCount at the full count the appended part is empty; every point is then treated
  // as B and the first part ends with 0 points.
  MeshRecord.BaseVertexCount = MeshRecord.VertexCount;
  ASSERT_TRUE(RemoveOverlapPoints(100, false));
  EXPECT_EQ(MeshRecord.VertexCount, 400);
  EXPECT_EQ(MeshRecord.BaseVertexCount, 0);
}

TEST_F(OverlapMerge, AveragingCoreSharedNeighbourLeavesOnce) {
  std::vector<Vec3f> a = {{0, 0, 0}, {0.2f, 0, 0}, {9, 9, 9}};
  std::vector<Vec3f> b = {{0.1f, 0, 0}, {5, 0, 0}, {6, 0, 0}};
  // B needs room for up to one mean per point of A, so it is grown by A's size before the call.
  b.resize(b.size() + a.size());
  int32_t na = 0, nb = 3;
  // 0 and 0.2 are both 0.1 from B's 0.1, within 0.15, so each forms its own mean; 0.1 leaves B
  // once, A keeps only (9,9,9), and B ends as 5, 6 and the two means, 4 points.
  ASSERT_TRUE(AveragePointsWithinRadius(a.data(), b.data(), 3, &na, &nb, 0.15));
  ASSERT_EQ(na, 1);
  EXPECT_EQ(a[0], Vec3f(9, 9, 9));
  ASSERT_EQ(nb, 4);
  const std::vector<Vec3f> want = {{5, 0, 0}, {6, 0, 0}, MeanPoint({0, 0, 0}, {0.1f, 0, 0}),
                                   MeanPoint({0.2f, 0, 0}, {0.1f, 0, 0})};
  EXPECT_EQ(std::vector<Vec3f>(b.begin(), b.begin() + 4), want);
  // Removal with every point of A within R: count 0, A as it was.
  a = {{0, 0, 0}, {1, 0, 0}};
  int32_t kept = -1;
  // With R 100 every point of A is within range, so the count drops to 0 while the array's
  // contents stay untouched.
  ASSERT_TRUE(KeepPointsOutsideRadius(a.data(), b.data(), 2, 4, 100, &kept));
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(a[1], Vec3f(1, 0, 0));
}

// Normals and texture coordinates follow their points through the model
// form; a mean takes the direction of the two normals' sum and the mean of
// the coordinates. Two points of A sharing one point of B make two means,
// so B ends with more points than it had.
TEST_F(OverlapMerge, ModelFormCarriesNormalsAndTextureCoordinates) {
  const std::vector<Vec3f> a = {{0, 0, 0}, {0.2f, 0, 0}, {9, 9, 9}};
  const std::vector<Vec3f> b = {{0.1f, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}};
  const std::vector<Vec3f> normals = {{0, 0, 1},  {0, 1, 0},  {1, 0, 0}, {1, 0, 0},
                                      {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}};
  LoadParts(a, b);
  // Texture coordinates (i, 10i) record each point's old index, so every result can be traced to
  // its sources.
  MeshRecord.TexCoords = ModelAllocateZeroed<TexCoord>(MeshRecord.VertexCount);
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
    MeshRecord.VertexNormals[i] = normals[size_t(i)];
    MeshRecord.TexCoords[i] = TexCoord{float(i), 10.0f * float(i)};
  }
  ASSERT_TRUE(RemoveOverlapPoints(0.15, true));
  ASSERT_EQ(MeshRecord.VertexCount, 6);
  EXPECT_EQ(MeshRecord.BaseVertexCount, 1);
  const std::vector<Vec3f> want_points = {{9, 9, 9}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0},
                                          MeanPoint(a[0], b[0]), MeanPoint(a[1], b[0])};
  EXPECT_EQ(Model(), want_points);
  const float h = 1.0f / std::sqrt(2.0f);
  const std::vector<Vec3f> want_normals = {
      {1, 0, 0}, {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {h, 0, h}, {h, h, 0}};
  // Old indices of each new point, for the texture coordinates.
  const std::vector<std::vector<int>> from = {{2}, {4}, {5}, {6}, {0, 3}, {1, 3}};
  for (size_t i = 0; i < want_normals.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(MeshRecord.VertexNormals[i].x, want_normals[i].x, 1e-6f);
    EXPECT_NEAR(MeshRecord.VertexNormals[i].y, want_normals[i].y, 1e-6f);
    EXPECT_NEAR(MeshRecord.VertexNormals[i].z, want_normals[i].z, 1e-6f);
    float u = 0;
    for (int k : from[i]) u += float(k);
    u /= float(from[i].size());
    EXPECT_FLOAT_EQ(MeshRecord.TexCoords[i].u, u);
    EXPECT_FLOAT_EQ(MeshRecord.TexCoords[i].v, 10.0f * u);
  }
}

TEST_F(OverlapMerge, RefusesMeshesAndTinyModels) {
  testing_support::LoadModel(testing_support::UnitCube());
  MeshRecord.BaseVertexCount = 4;
  const std::vector<Vec3f> before = Model();
  // A mesh is refused with one warning and the model is left unchanged.
  EXPECT_FALSE(RemoveOverlapPoints(10, true));
  EXPECT_EQ(Model(), before);
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{std::string("Warning|") + kOverlapMeshRefusedText});
  LoadParts({{0, 0, 0}}, {});
  // A single-point cloud is refused as well, and its point stays.
  EXPECT_FALSE(RemoveOverlapPoints(10, true));
  EXPECT_EQ(MeshRecord.VertexCount, 1);
}

TEST_F(OverlapMerge, TwoCloudsTheSmallerIsA) {
  vtkSmartPointer<vtkPolyData> big, small, a_out, b_out, joined;
  const std::vector<Vec3f> big_points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const std::vector<Vec3f> small_points = {{1.1f, 0, 0}, {7, 0, 0}};
  ASSERT_TRUE(PolyDataFromMesh(nullptr, big, big_points.data(), nullptr, 3, 0));
  ASSERT_TRUE(PolyDataFromMesh(nullptr, small, small_points.data(), nullptr, 2, 0));
  // The 2-point cloud is the smaller one, so it is A: 1.1 lies within 0.5 of 1 and goes. The
  // joined cloud puts A's rest first, then B unchanged, with no point arrays.
  ASSERT_TRUE(MergeTwoPointClouds(false, big, small, a_out, b_out, joined, 0.5));
  EXPECT_EQ(Points(a_out), (std::vector<Vec3f>{{7, 0, 0}}));
  EXPECT_EQ(Points(b_out), big_points);
  EXPECT_EQ(Points(joined), (std::vector<Vec3f>{{7, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  EXPECT_EQ(joined->GetPointData()->GetNumberOfArrays(), 0);
}

std::vector<Vec3f> Row(std::initializer_list<float> xs, float y) {
  std::vector<Vec3f> p;
  for (float x : xs) p.emplace_back(x, y, 0);
  return p;
}

TEST_F(OverlapMerge, BatchMergeOfThreeCloudsThenMeshesMayNotBeAppended) {
  InitObjectPalette();
  std::vector<float> xs;
  for (int i = 6; i < 36; ++i) xs.push_back(float(i));
  std::vector<Vec3f> third;
  for (float x : xs) third.emplace_back(x, 0.2f, 0);
  const std::vector<std::vector<Vec3f>> clouds = {
      Row({0, 1, 2, 3, 4}, 0), Row({3.1f, 4.1f, 5, 6, 7, 8}, 0), third};
  ResetSystem(true);
  NewSceneObjectList(3);
  testing_support::MeshData all;
  for (size_t i = 0; i < clouds.size(); ++i) {
    ASSERT_TRUE(PolyDataFromMesh(nullptr, SceneObjectList[i].PolyData, clouds[i].data(), nullptr,
                                 int32_t(clouds[i].size()), 0));
    all.positions.insert(all.positions.end(), clouds[i].begin(), clouds[i].end());
  }
  testing_support::LoadModel(all);
  SceneObjectCount = 3;

  // Merging goes pairwise in order: the union of objects 0 and 1 has 3 + 6 = 9 points, fewer than
  // the third's 30, so the union is A, loses 6, 7 and 8 to the third, and the third keeps
  // everything.
  MergePointCloudObjects(false, 0.5);
  ASSERT_EQ(SceneObjectCount, 3);
  // Objects 0 and 1: 3 and 4 of object 0 lay within R of object 1.
  EXPECT_EQ(Points(SceneObjectList[0].PolyData), Row({0, 1, 2}, 0));
  EXPECT_EQ(Points(SceneObjectList[1].PolyData), clouds[1]);
  // The third, larger than the union, keeps every point; the union lost 6, 7
  // and 8, which object 1 still holds.
  EXPECT_EQ(Points(SceneObjectList[2].PolyData), third);
  std::vector<Vec3f> want = Row({0, 1, 2, 3.1f, 4.1f, 5}, 0);
  want.insert(want.end(), third.begin(), third.end());
  EXPECT_EQ(Model(), want);
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
  EXPECT_EQ(MeshRecord.BaseVertexCount, MeshRecord.VertexCount);
  // Each point in its object's colour.
  const int owner[] = {0, 0, 0, 1, 1, 1};
  for (int i = 0; i < 6; ++i) {
    const ColorRGBA c = PaletteOrRandomColor(owner[i]);
    EXPECT_EQ(MeshRecord.Colors[i].r, c.r) << i;
    EXPECT_EQ(MeshRecord.Colors[i].g, c.g) << i;
  }
  EXPECT_EQ(MeshRecord.Colors[6].b, PaletteOrRandomColor(2).b);
  // After the merge the model is marked as point-only import; TearDown sets the flag back to 0.
  EXPECT_EQ(PointOnlyImport, 1);

  // A mesh file may not join the merged cloud.
  const std::string off = ::testing::TempDir() + "overlap_triangle.off";
  {
    std::ofstream f(off);
    // An OFF file with 3 vertices, 1 face and 0 edges: a single triangle.
    f << "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  }
  EXPECT_FALSE(AppendFile(off));
  // The refused append leaves the merged cloud's size unchanged and adds no triangles.
  EXPECT_EQ(MeshRecord.VertexCount, int32_t(want.size()));
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
  std::remove(off.c_str());
}

}  // namespace
