// The cleaning filters headless: each method on small clouds (kept points,
// their colours and order), the removed sets against the point-cloud library
// called directly, the mesh route (triangles of removed points, the question
// before everything goes) and the scene-object route.
#include "reconstruction/cleaning_filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pcl/filters/radius_outlier_removal.h>
#include <pcl/filters/statistical_outlier_removal.h>
#include <pcl/point_types.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "processing/state.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

// The title and text of the question the mesh route asks before it would delete every triangle,
// joined with "|" the way RemovingEveryTriangleAsksFirst joins the first scripted box.
const std::string kAllGone =
    "Warning|All mesh triangles will be removed using these parameters. Do you want to continue?";

// Five points within 0.5 of one another near the origin and one at (10, 10, 10): with a search
// radius of 1 each near point sees the other four and the far one sees none, so Radius(1, 3) drops
// only index 5.
std::vector<Vec3f> Cluster() {
  return {{0, 0, 0}, {0.3f, 0, 0}, {0, 0.3f, 0}, {0.2f, 0.2f, 0}, {0, 0, 0.4f}, {10, 10, 10}};
}

// 101 points where index i sits at z = i - 50, x = z / 2 and y = 7, so a z range maps onto a run
// of indices: z in [0, 50] is indices 50..100.
std::vector<Vec3f> ZLine() {
  std::vector<Vec3f> p;
  for (int z = -50; z <= 50; ++z) p.emplace_back(float(z) * 0.5f, 7.0f, float(z));
  return p;
}

// A colour that names its point.
ColorRGBA Tag(size_t i) { return ColorRGBA(float(i % 1000) / 1000.0f, 0.5f, float(i) / 4096.0f); }

// Settings with only the pass-through method switched on, keeping the range [lo, hi] on the named
// axis.
CleaningFilterSettings PassThrough(const std::string& axis, double lo, double hi) {
  CleaningFilterSettings s;
  s.pass_through = true;
  s.axis = axis;
  s.minimum = lo;
  s.maximum = hi;
  return s;
}

// Settings with only the radius outlier method on: r is the search radius and n the neighbour
// count a point needs in order to stay.
CleaningFilterSettings Radius(double r, int n) {
  CleaningFilterSettings s;
  s.radius_outlier = true;
  s.radius = r;
  s.min_neighbors = n;
  return s;
}

// Normalising Gaussian draws spreads the first n points evenly over the unit sphere; the outliers
// are uniform in the cube [-3, 3]^3, and the fixed seed makes every run, and so the comparison
// with the library, repeatable.
std::vector<Vec3f> NoisySphere(int n, int outliers, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0, 1);
  std::uniform_real_distribution<float> u(-3, 3);
  std::vector<Vec3f> p;
  for (int i = 0; i < n; ++i) {
    Vec3f v(g(rng), g(rng), g(rng));
    p.push_back(v * (1.0f / Length(v)));
  }
  for (int i = 0; i < outliers; ++i) p.emplace_back(u(rng), u(rng), u(rng));
  return p;
}

// The model, the scene-object list and the picked-triangle count are globals that every test
// shares, so TearDown empties them; dialogs_ scripts the message boxes for the test's lifetime.
class CleaningFilters : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetSystem(true);
    FreeSceneObjectList();
    SceneObjectCount = 0;
    PickedTriangleCount = 0;
  }
  testing_support::ScopedScriptedDialogs dialogs_;
};

// ---- point clouds ----

TEST_F(CleaningFilters, MethodsKeepTheExpectedPointsWithTheirColours) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Point 3 becomes (NaN, 0, 0), so the no-axis case shows a non-finite point leaving even though
  // no limit applies.
  std::vector<Vec3f> with_nan = ZLine();
  with_nan[3] = Vec3f(nan, 0, 0);
  struct Case {
    const char* name;
    std::vector<Vec3f> input;
    CleaningFilterSettings settings;
    // The expected return of FilterColoredCloud; where it is false, kept is not looked at.
    bool changed;
    std::vector<int32_t> kept;  // indices of the input, in order
  };
  // upper is indices 50..100 (z 0..50, 51 points); all_but_3 is every index but the NaN one.
  std::vector<int32_t> upper, all_but_3;
  for (int32_t i = 50; i <= 100; ++i) upper.push_back(i);
  for (int32_t i = 0; i <= 100; ++i)
    if (i != 3) all_but_3.push_back(i);
  // A voxel grid with leaf size 0, expected to leave the cloud alone and report no change.
  CleaningFilterSettings voxel_zero;
  voxel_zero.voxel_grid = true;
  voxel_zero.leaf_size = 0;
  // "limits outside the data" asks for y in [100, 200] while every y is 7: the expected result is
  // no change at all, not an empty cloud.
  const Case cases[] = {
      {"z in [0, 100] keeps z 0..50", ZLine(), PassThrough("z", 0, 100), true, upper},
      // x = z / 2 here: x in [0, 100] is the same half; an x filter on
      // [0, 20] keeps x 0..20, that is z 0..40.
      {"X and Z on filter on x", ZLine(),
       PassThrough(CleaningAxisName(true, false, true), 0, 20), true,
       std::vector<int32_t>(upper.begin(), upper.begin() + 41)},
      {"no axis keeps every finite point", with_nan,
       PassThrough(CleaningAxisName(false, false, false), 0, 1), true, all_but_3},
      {"limits outside the data", ZLine(), PassThrough("y", 100, 200), false, {}},
      {"far point of a cluster", Cluster(), Radius(1, 3), true, {0, 1, 2, 3, 4}},
      {"radius 0 keeps the cloud", Cluster(), Radius(0, 3), false, {}},
      {"leaf 0 runs nothing", Cluster(), voxel_zero, false, {}},
      {"no method", Cluster(), CleaningFilterSettings(), false, {}},
  };
  // Each case works on a fresh copy with colours Tag(i), so the colour found at slot j tells which
  // input point travelled there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vec3f> p = c.input;
    std::vector<ColorRGBA> col;
    for (size_t i = 0; i < p.size(); ++i) col.push_back(Tag(i));
    int32_t n = int32_t(p.size());
    std::vector<int32_t> kept;
    // The call compacts positions and colours in place, writes the new count to n and the source
    // index of each survivor to kept, and returns whether anything changed.
    const bool changed = FilterColoredCloud(c.settings, p.data(), col.data(), &n, &kept);
    ASSERT_EQ(changed, c.changed);
    // With no change, the count and every position must be untouched; memcmp compares bits, so the
    // check would also hold for NaN entries that operator== calls unequal.
    if (!changed) {
      EXPECT_EQ(n, int32_t(c.input.size()));
      for (size_t i = 0; i < p.size(); ++i)
        EXPECT_EQ(std::memcmp(&p[i], &c.input[i], sizeof(Vec3f)), 0) << i;
      continue;
    }
    // kept must match in order as well as content: survivors stay in input order.
    EXPECT_EQ(kept, c.kept);
    ASSERT_EQ(n, int32_t(c.kept.size()));
    for (int32_t j = 0; j < n; ++j) {
      // Slot j must hold both the point and the colour of input index kept[j], so positions and
      // colours move together.
      EXPECT_EQ(p[size_t(j)], c.input[size_t(c.kept[size_t(j)])]) << j;
      EXPECT_EQ(col[size_t(j)], Tag(size_t(c.kept[size_t(j)]))) << j;
    }
  }
}

// 1000 points on the sphere and no outliers: a fraction of 0.1 must remove exactly 100, and the
// ascending kept list shows that survivors keep their input order.
TEST_F(CleaningFilters, OutlierFractionKeepsNineHundredWithTheirColours) {
  std::vector<Vec3f> p = NoisySphere(1000, 0, 3);
  const std::vector<Vec3f> input = p;
  std::vector<ColorRGBA> col;
  for (size_t i = 0; i < p.size(); ++i) col.push_back(Tag(i));
  CleaningFilterSettings s;
  s.outlier_removal = true;
  s.fraction = 0.1;
  int32_t n = 1000;
  std::vector<int32_t> kept;
  ASSERT_TRUE(FilterColoredCloud(s, p.data(), col.data(), &n, &kept));
  ASSERT_EQ(n, 900);
  ASSERT_TRUE(std::is_sorted(kept.begin(), kept.end()));
  for (int32_t j = 0; j < n; ++j) {
    EXPECT_EQ(p[size_t(j)], input[size_t(kept[size_t(j)])]);
    EXPECT_EQ(col[size_t(j)], Tag(size_t(kept[size_t(j)])));
  }
}

// Points 0 and 2 coincide, as do 1 and 4, so tolerance 0 leaves 6 - 2 = 4; point 3 is only 1e-6
// from point 1 in z and still stays apart.
TEST_F(CleaningFilters, DownsamplingAtToleranceZeroMergesOnlyCoincidentPoints) {
  std::vector<Vec3f> p = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 1e-6f}, {1, 0, 0}, {2, 2, 2}};
  std::vector<ColorRGBA> col;
  for (size_t i = 0; i < p.size(); ++i) col.push_back(Tag(i));
  CleaningFilterSettings s;
  s.downsampling = true;
  s.tolerance = 0;
  int32_t n = int32_t(p.size());
  ASSERT_TRUE(FilterColoredCloud(s, p.data(), col.data(), &n));
  ASSERT_EQ(n, 4);
  // The test does not fix the order of merged survivors, so both lists are compared after a
  // lexicographic sort on x, y, z.
  std::vector<Vec3f> got(p.begin(), p.begin() + n);
  auto less = [](const Vec3f& a, const Vec3f& b) {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  };
  std::sort(got.begin(), got.end(), less);
  const std::vector<Vec3f> want = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1e-6f}, {2, 2, 2}};
  EXPECT_EQ(got, want);
  // A larger tolerance merges the near pair as well.
  p = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1e-6f}, {2, 2, 2}};
  // Whether it is read as a distance or as a share of the bounding diagonal (about 3.46 here),
  // 0.01 is far more than the 1e-6 gap, so 4 points become 3; a null colour array is accepted.
  n = 4;
  s.tolerance = 0.01;
  ASSERT_TRUE(FilterColoredCloud(s, p.data(), nullptr, &n));
  EXPECT_EQ(n, 3);
}

// 3000 sphere points plus 60 outliers with seed 11: the program's settings and the library classes
// configured by hand must remove the same sorted set of indices.
TEST_F(CleaningFilters, RemovedSetsEqualTheLibraryCalledDirectly) {
  const std::vector<Vec3f> p = NoisySphere(3000, 60, 11);
  auto cloud = pcl::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
  for (const Vec3f& v : p) cloud->push_back(pcl::PointXYZ(v.x, v.y, v.z));

  CleaningFilterSettings sor;
  sor.statistical = true;
  sor.n_points = 10;
  sor.threshold = 0.9;
  // The constructor argument true makes the library keep the removed indices, so that
  // getRemovedIndices can return them.
  pcl::StatisticalOutlierRemoval<pcl::PointXYZ> direct_sor(true);
  direct_sor.setInputCloud(cloud);
  direct_sor.setMeanK(10);
  direct_sor.setStddevMulThresh(0.9);
  // Only the removed indices are compared; the filtered cloud itself is discarded.
  pcl::PointCloud<pcl::PointXYZ> ignored;
  direct_sor.filter(ignored);
  pcl::Indices want(*direct_sor.getRemovedIndices());
  // FilterCloud returns removed indices in ascending order, so the library's list is sorted before
  // the comparison.
  std::sort(want.begin(), want.end());
  const std::vector<int32_t> got = FilterCloud(sor, p.data(), int32_t(p.size()));
  // A non-empty result keeps the comparison from passing trivially when neither side removes
  // anything.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got, std::vector<int32_t>(want.begin(), want.end()));

  // The same cloud, radius 0.15 and at least 4 neighbours, which is what Radius(0.15, 4) must map
  // onto.
  pcl::RadiusOutlierRemoval<pcl::PointXYZ> direct_ror(true);
  direct_ror.setInputCloud(cloud);
  direct_ror.setRadiusSearch(0.15);
  direct_ror.setMinNeighborsInRadius(4);
  direct_ror.filter(ignored);
  want = *direct_ror.getRemovedIndices();
  std::sort(want.begin(), want.end());
  const std::vector<int32_t> got_r = FilterCloud(Radius(0.15, 4), p.data(), int32_t(p.size()));
  ASSERT_FALSE(got_r.empty());
  EXPECT_EQ(got_r, std::vector<int32_t>(want.begin(), want.end()));
}

// ZLine loaded as a model without triangles. Keeping z in [0, 50] leaves indices 50..100, 51
// points; of the first 60 base points only 50..59 survive, giving a base count of 10. The first
// colour becomes Tag(50) and the bounds shrink to z 0..50.
TEST_F(CleaningFilters, PointCloudModelKeepsItsPartsAndBounds) {
  testing_support::MeshData cloud;
  cloud.positions = ZLine();
  testing_support::LoadModel(cloud);
  MeshRecord.BaseVertexCount = 60;  // z -50..9 first, then appended
  // The loader may leave no colour array, so one is allocated zeroed at the vertex count before
  // tagging.
  if (!MeshRecord.Colors) MeshRecord.Colors = ModelAllocateZeroed<ColorRGBA>(MeshRecord.VertexCount);
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) MeshRecord.Colors[i] = Tag(size_t(i));
  ApplyCleaningFilter(PassThrough("z", 0, 100));
  ASSERT_EQ(MeshRecord.VertexCount, 51);
  EXPECT_EQ(MeshRecord.BaseVertexCount, 10);  // z 0..9
  EXPECT_EQ(MeshRecord.Colors[0], Tag(50));
  EXPECT_EQ(MeshRecord.BoundsMin.z, 0.0f);
  EXPECT_EQ(MeshRecord.BoundsMax.z, 50.0f);
  // The filtering busy flag must be cleared again once the command returns.
  EXPECT_EQ(BusyFlags.Filtering, 0);
}

// Normals and texture coordinates follow their points: a kept point keeps
// its own, a voxel takes the direction of its points' normals' sum and the
// mean of their coordinates, a merged group the values of the point it kept.
TEST_F(CleaningFilters, PointCloudModelCarriesNormalsAndTextureCoordinates) {
  // Point i at z = i - 50 has the normal (1, i, 0) made unit and u = i.
  const auto normal_of = [](float i) { return NormalizeVector(Vec3f(1, i, 0)); };
  // Leaf size 2 gives voxels 2 wide, so each holds the pair z = 2k and 2k + 1, whose x values k
  // and k + 0.5 share a cell too.
  CleaningFilterSettings voxel;
  voxel.voxel_grid = true;
  voxel.leaf_size = 2;
  CleaningFilterSettings merge;
  merge.downsampling = true;
  merge.tolerance = 0.02;  // of the 112-long diagonal: neighbours 1.12 apart merge
  // averaged marks the one method whose output normal combines several input normals.
  const struct {
    const char* name;
    CleaningFilterSettings settings;
    bool averaged;
  } cases[] = {{"pass-through", PassThrough("z", 0, 100), false},
               {"voxel grid", voxel, true},
               {"downsampling", merge, false}};
  // Each case loads the line afresh and gives point i the normal normal_of(i) and the coordinates
  // (i, 1).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::MeshData cloud;
    cloud.positions = ZLine();
    testing_support::LoadModel(cloud);
    ASSERT_NE(MeshRecord.VertexNormals, nullptr);
    // The loader provides normals but not texture coordinates, so the test allocates them here.
    MeshRecord.TexCoords = ModelAllocateZeroed<TexCoord>(MeshRecord.VertexCount);
    for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
      MeshRecord.VertexNormals[i] = normal_of(float(i));
      MeshRecord.TexCoords[i] = TexCoord{float(i), 1.0f};
    }
    ApplyCleaningFilter(c.settings);
    // Each method must remove some points but keep more than ten, so the loop below checks real
    // output.
    ASSERT_LT(MeshRecord.VertexCount, 101);
    ASSERT_GT(MeshRecord.VertexCount, 10);
    for (int32_t j = 0; j < MeshRecord.VertexCount; ++j) {
      SCOPED_TRACE(j);
      // The source index comes back from the position: z = i - 50, so i = p.z + 50. For the voxel
      // grid the u check holds only if the output point and its u are both voxel means, since u -
      // z is 50 for every input point.
      const Vec3f p = MeshRecord.Positions[j];
      Vec3f want;
      if (c.averaged) {
        // The points of p's voxel (2 wide, on multiples of 2).
        Vec3f sum;
        // Membership is recomputed from the floors of x / 2 and z / 2, with every y at 7; for
        // example, the voxel holding z = 0 and 1 sums the normals of indices 50 and 51.
        for (int i = 0; i <= 100; ++i) {
          const Vec3f q(float(i - 50) * 0.5f, 7.0f, float(i - 50));
          if (std::floor(q.x / 2) == std::floor(p.x / 2) &&
              std::floor(q.z / 2) == std::floor(p.z / 2))
            sum = sum + normal_of(float(i));
        }
        want = NormalizeVector(sum);
      } else {
        want = normal_of(p.z + 50);
      }
      // Every normal_of has z = 0, so comparing x and y is enough.
      EXPECT_NEAR(MeshRecord.VertexNormals[j].x, want.x, 1e-5f);
      EXPECT_NEAR(MeshRecord.VertexNormals[j].y, want.y, 1e-5f);
      EXPECT_NEAR(MeshRecord.TexCoords[j].u, p.z + 50, 1e-4f);
      // v was 1 for every point, so merging or averaging must still give exactly 1.
      EXPECT_EQ(MeshRecord.TexCoords[j].v, 1.0f);
    }
  }
}

// ---- meshes ----

TEST_F(CleaningFilters, MeshLosesTheTrianglesOfARemovedVertex) {
  // 3 x 3 grid; its centre vertex 4 is lifted and filtered out.
  testing_support::MeshData grid = testing_support::Grid(2, 2);
  // Lifting the centre to z = 5 leaves it as the only vertex outside the range [-1, 1] applied
  // below.
  grid.positions[4].z = 5;
  testing_support::LoadModel(grid);
  // Counted from the fixture's triangles instead of assumed, then checked to be 6 of the 8.
  const int32_t triangles_at_4 = int32_t(std::count_if(
      grid.triangles.begin(), grid.triangles.end(),
      [](const Triangle& t) { return t[0] == 4 || t[1] == 4 || t[2] == 4; }));
  ApplyCleaningFilter(PassThrough("z", -1, 1));
  // 8 - 6 leaves 2 triangles; vertices that no longer belong to any triangle go too, so 9 - 3 = 6.
  EXPECT_EQ(MeshRecord.TriangleCount, 8 - triangles_at_4);
  ASSERT_EQ(triangles_at_4, 6);
  EXPECT_EQ(MeshRecord.VertexCount, 6);  // the corners 0 and 8 lost their triangles too
  // The picked-triangle count records exactly the removed triangles, and the vertex adjacency is
  // marked stale for rebuilding.
  EXPECT_EQ(PickedTriangleCount, triangles_at_4);
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) EXPECT_EQ(MeshRecord.Positions[v].z, 0.0f);
  EXPECT_EQ(MeshRecord.VertexAdjacencyStale, 1);
  // Two triangles survive, so no question is asked.
  EXPECT_TRUE(dialogs_->boxes.empty());
}

TEST_F(CleaningFilters, RemovingEveryTriangleAsksFirst) {
  // A 2 x 2 vertex grid with 2 triangles; lifting vertices 0 and 3 leaves no triangle inside the
  // range.
  testing_support::MeshData grid = testing_support::Grid(1, 1);
  grid.positions[0].z = 5;
  grid.positions[3].z = 5;  // both triangles use vertex 0 or 3
  testing_support::LoadModel(grid);
  ApplyCleaningFilter(PassThrough("z", -1, 1));  // the empty queue answers No
  EXPECT_EQ(dialogs_->MessageLog().size(), 0u);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].title + "|" + dialogs_->boxes[0].text, kAllGone);
  // The No answer keeps every triangle and vertex.
  EXPECT_EQ(MeshRecord.TriangleCount, 2);
  EXPECT_EQ(MeshRecord.VertexCount, 4);
  EXPECT_TRUE(FindTrianglesUsingVertices(MeshRecord.Triangles, 2, 4, {}).empty());
}

// ---- scene objects ----

void LoadCloudObjects(const std::vector<std::vector<Vec3f>>& clouds) {
  // Each cloud becomes one scene object holding its points in a uniform colour with no triangles,
  // and all the clouds end to end become the model.
  ResetSystem(true);
  NewSceneObjectList(int32_t(clouds.size()));
  testing_support::MeshData all;
  for (size_t i = 0; i < clouds.size(); ++i) {
    std::vector<ColorRGBA> col(clouds[i].size(), ColorRGBA(0.2f, 0.4f, 0.6f));
    ASSERT_TRUE(PolyDataFromMesh(col.data(), SceneObjectList[i].PolyData, clouds[i].data(),
                                 nullptr, int32_t(clouds[i].size()), 0));
    all.positions.insert(all.positions.end(), clouds[i].begin(), clouds[i].end());
  }
  testing_support::LoadModel(all);
  // The object count is set last, after every object's poly data is filled.
  SceneObjectCount = int32_t(clouds.size());
}

// n points on x = 0..n-1 at height y.
std::vector<Vec3f> Line(int n, float y) {
  std::vector<Vec3f> p;
  for (int i = 0; i < n; ++i) p.emplace_back(float(i), y, 0);
  return p;
}

TEST_F(CleaningFilters, SceneObjectsUnderTenPointsLeaveEvenWithoutAMethod) {
  // Objects of 20, 6, 2 and 12 points.
  LoadCloudObjects({Line(20, 0), Line(6, 1), Line(2, 2), Line(12, 3)});
  ApplyCleaningFilter(CleaningFilterSettings());
  ASSERT_EQ(SceneObjectCount, 3);  // the 6-point object went; the 2-point one stays
  EXPECT_EQ(SceneObjectList[1].PolyData->GetNumberOfPoints(), 2);
  EXPECT_EQ(MeshRecord.VertexCount, 32);  // without the 2-point object

  // Pass-through on x keeps x 0..10 of each: 11, 2 (untouched), 11.
  ApplyCleaningFilter(PassThrough("x", 0, 10));
  ASSERT_EQ(SceneObjectCount, 3);
  EXPECT_EQ(MeshRecord.VertexCount, 22);
  EXPECT_LE(MeshRecord.BoundsMax.x, 10.0f);
  // Then x 0..5 leaves 6 points in the big ones: both go.
  ApplyCleaningFilter(PassThrough("x", 0, 5));
  EXPECT_EQ(SceneObjectCount, 1);
}

// Two 3 x 3 grids 5 apart in y, each lifted at its centre. Each object gets a displayed mesh with
// triangles and a point-only poly data, and the model is both grids joined, with the second grid's
// triangle ids offset by 9.
TEST_F(CleaningFilters, SceneObjectMeshesStayCleanAfterTheirNextUpdate) {
  ResetSystem(true);
  NewSceneObjectList(2);
  testing_support::MeshData all;
  for (int i = 0; i < 2; ++i) {
    testing_support::MeshData g = testing_support::Grid(2, 2);
    for (Vec3f& v : g.positions) v.y += float(5 * i);
    g.positions[4].z = 5;
    // The displayed mesh is built separately from the object's point poly data, which is filled
    // just after.
    vtkSmartPointer<vtkPolyData> mesh;
    ASSERT_TRUE(PolyDataFromMesh(nullptr, mesh, g.positions.data(), g.triangles.data(),
                                 int32_t(g.positions.size()), int32_t(g.triangles.size())));
    ShowSceneObjectMesh(SceneObjectList[i], mesh);
    ASSERT_TRUE(PolyDataFromMesh(nullptr, SceneObjectList[i].PolyData, g.positions.data(), nullptr,
                                 int32_t(g.positions.size()), 0));
    const int32_t base = int32_t(all.positions.size());
    all.positions.insert(all.positions.end(), g.positions.begin(), g.positions.end());
    for (Triangle t : g.triangles) all.triangles.emplace_back(t[0] + base, t[1] + base, t[2] + base);
  }
  testing_support::LoadModel(all);
  SceneObjectCount = 2;
  ApplyCleaningFilter(PassThrough("z", -1, 1));
  // Each grid loses the 6 triangles around its centre and keeps 2.
  EXPECT_EQ(PickedTriangleCount, 2 * 6);
  EXPECT_EQ(MeshRecord.TriangleCount, 2 * 2);
  // A later update of an object's normals filter keeps the cells deleted.
  SceneObjectList[0].Normals->Modified();
  SceneObjectList[0].Normals->Update();
  EXPECT_EQ(SceneObjectList[0].Normals->GetOutput()->GetNumberOfPolys(), 2);
}

}  // namespace
