// Point-cloud smoothing, batch 2D triangulation, merging and voxelisation of
// scene objects and the model, beside SciPy's k-d tree and Delaunay
// triangulation.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "processing/closest_points.h"
#include "reconstruction/batch_triangulation.h"
#include "reconstruction/mesh_volume.h"
#include "reconstruction/point_cloud_smoothing.h"
#include "reconstruction/surface_from_points.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace fs = std::filesystem;

namespace {

using testing_support::JitteredGrid;

// Scene objects from point sets, each with its transform's matrix (row major;
// null: identity), shown as points, and the model as their concatenation.
void LoadObjects(const std::vector<std::vector<Vec3f>>& clouds,
                 const std::vector<const double*>& matrices = {}) {
  // Clears the model left by an earlier call, because the tests call this helper several times in
  // one loop.
  ResetSystem(true);
  NewSceneObjectList(int32_t(clouds.size()));
  std::vector<Vec3f> all;
  for (size_t i = 0; i < clouds.size(); ++i) {
    SceneObject& o = SceneObjectList[i];
    std::vector<Vec3f> placed = clouds[i];
    // A matrix list shorter than the cloud list, or a null entry, leaves that object at identity.
    // Its points are then stored unmoved.
    if (i < matrices.size() && matrices[i]) {
      // The object keeps its matrix in its transform, and its poly data holds the points already
      // placed by that matrix. The model and the triangulation tests both compare against these
      // placed points.
      o.Transform->SetMatrix(matrices[i]);
      for (Vec3f& q : placed) {
        // The point is taken as homogeneous with w = 1, so the matrix's translation column applies
        // to it.
        double in[4] = {q.x, q.y, q.z, 1}, out[4];
        o.Transform->GetMatrix()->MultiplyPoint(in, out);
        q = Vec3f(float(out[0]), float(out[1]), float(out[2]));
      }
    }
    std::vector<ColorRGBA> colors(placed.size(), ColorRGBA(0.2f, 0.4f, 0.6f, 1));
    // Zero triangles and no triangle array give a points-only poly data, which is the point-cloud
    // form that smoothing and triangulation work on.
    ASSERT_TRUE(PolyDataFromMesh(colors.data(), o.PolyData, placed.data(), nullptr,
                                 int32_t(placed.size()), 0));
    all.insert(all.end(), placed.begin(), placed.end());
  }
  // The count is set before and again after LoadModel, so it holds the number of clouds whatever
  // LoadModel does to it.
  SceneObjectCount = int32_t(clouds.size());
  testing_support::MeshData cloud;
  cloud.positions = all;
  // The model's positions are the objects' points joined in object order. So the first
  // cloud.size() positions belong to object 0, as later tests assume.
  testing_support::LoadModel(cloud);
  SceneObjectCount = int32_t(clouds.size());
}

std::vector<Vec3f> ObjectPoints(int i) {
  vtkPolyData* pd = SceneObjectList[i].PolyData;
  // The vector is sized from the poly data's point count before MeshFromPolyData fills it.
  std::vector<Vec3f> p(size_t(pd->GetNumberOfPoints()));
  MeshFromPolyData(pd, nullptr, p.data(), nullptr);
  return p;
}

class BatchProcessing : public ::testing::Test {
 protected:
  // Frees the scene objects and the model after every test, so none are carried into the next
  // test.
  void TearDown() override {
    ResetSystem(true);
    FreeSceneObjectList();
    SceneObjectCount = 0;
  }
  // Records message boxes instead of showing them. The volume tests read MessageLog() to check
  // which error text appeared, if any.
  testing_support::ScopedScriptedDialogs dialogs_;
};

// ---- smoothing ----

TEST_F(BatchProcessing, SmoothingThatCannotMoveLeavesThePointsAlone) {
  // 12 x 10 = 120 points.
  const std::vector<Vec3f> cloud = JitteredGrid(12, 10, 0.3f, 1);
  struct Case {
    double k, w;
  };
  // Each case rules movement out. With k 0 there are no neighbours, with k 1 the mean is the point
  // itself because it counts as its own nearest, and weight 0 gives a zero step. Five passes must
  // then give bit-equal points.
  for (const Case& c : {Case{0, 0.3}, Case{1, 0.3}, Case{6, 0}}) {
    SCOPED_TRACE(testing::Message() << "k " << c.k << " w " << c.w);
    LoadObjects({cloud});
    SmoothPointCloudObjects(5, c.k, c.w);
    EXPECT_EQ(ObjectPoints(0), cloud);
    // The model's copy must match the object's exactly, not just within a tolerance.
    EXPECT_EQ(std::vector<Vec3f>(MeshRecord.Positions, MeshRecord.Positions + cloud.size()), cloud);
  }
}

TEST_F(BatchProcessing, OnePassEqualsSciPysKdTreeMean) {
  // Skips rather than fails on machines without NumPy and SciPy.
  if (std::system("/usr/bin/python3 -c 'import numpy, scipy.spatial' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3 with SciPy is not installed";
  const std::vector<Vec3f> cloud = JitteredGrid(30, 25, 0.35f, 11);
  // The directory name includes the process id, so runs at the same time do not share files.
  const fs::path dir = fs::temp_directory_path() / ("sorvane-smooth-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "in.txt");
    // Nine significant digits round-trip every float, so Python reads the exact input values.
    f.precision(9);
    for (const Vec3f& q : cloud) f << q.x << " " << q.y << " " << q.z << "\n";
  }
  // k 6 nearest, the point itself included; float32 sums nearest first,
  // times the float32 reciprocal, then one step of weight 0.3.
  const std::string script =
      "import numpy as np, scipy.spatial as s\n"
      "p = np.loadtxt('" + (dir / "in.txt").string() + "', dtype=np.float32)\n"
      "d, i = s.cKDTree(p.astype(np.float64)).query(p.astype(np.float64), k=6)\n"
      "a = np.zeros_like(p)\n"
      "for j in range(6): a = (a + p[i[:, j]]).astype(np.float32)\n"
      "a = (a * (np.float32(1) / np.float32(6))).astype(np.float32)\n"
      "out = (p + np.float32(0.3) * (a - p)).astype(np.float32)\n"
      "np.savetxt('" + (dir / "out.txt").string() + "', out, fmt='%.9g')\n";
  {
    std::ofstream f(dir / "ref.py");
    f << script;
  }
  // Runs the reference script, which writes one smoothed point per line to out.txt.
  ASSERT_EQ(std::system(("/usr/bin/python3 " + (dir / "ref.py").string()).c_str()), 0);
  std::vector<Vec3f> expected;
  {
    std::ifstream f(dir / "out.txt");
    float x, y, z;
    while (f >> x >> y >> z) expected.emplace_back(x, y, z);
  }
  // The directory is removed before the size check, so a short reference file still gets cleaned
  // up.
  fs::remove_all(dir);
  ASSERT_EQ(expected.size(), cloud.size());

  LoadObjects({cloud});
  // One pass with 6 neighbours and weight 0.3, the same as the script.
  SmoothPointCloudObjects(1, 6, 0.3);
  const std::vector<Vec3f> got = ObjectPoints(0);
  float worst = 0;
  for (size_t i = 0; i < cloud.size(); ++i)
    worst = std::max({worst, std::fabs(got[i].x - expected[i].x),
                      std::fabs(got[i].y - expected[i].y), std::fabs(got[i].z - expected[i].z)});
  // Sums in the same order in single precision: at most a rounding apart.
  EXPECT_LT(worst, 4e-6f);
  // The model follows its objects.
  EXPECT_EQ(std::vector<Vec3f>(MeshRecord.Positions, MeshRecord.Positions + got.size()), got);
}

TEST_F(BatchProcessing, APassOnManyThreadsEqualsTheSearchOnOne) {
  // Enough points for the pass to share the grid's cells among threads;
  // the same pass from one thread's lists, in the same arithmetic.
  const std::vector<Vec3f> cloud = JitteredGrid(300, 210, 0.3f, 13);
  const int32_t n = int32_t(cloud.size());
  // With k 6 a point's neighbours sit in nearby cells. With k 150 the search has to reach further
  // out across the grid.
  for (const int k : {6, 150}) {
    SCOPED_TRACE(k);
    std::vector<Vec3f> expected(cloud.size());
    ClosestPointGrid grid;
    // The callback receives each point's neighbour ids in the order the grid yields them. Summing
    // in that same order reproduces the pass's float rounding exactly.
    grid.FindAllClosest(cloud.data(), n, k, [&](int32_t i, const int32_t* ids, int32_t count) {
      Vec3f sum(0, 0, 0);
      for (int32_t j = 0; j < count; ++j) sum = sum + cloud[size_t(ids[j])];
      // Multiplying by the float reciprocal, rather than dividing, keeps the arithmetic identical,
      // so the test can use == instead of a tolerance.
      const float scale = 1.0f / float(count);
      const Vec3f a(sum.x * scale, sum.y * scale, sum.z * scale);
      const Vec3f d = a - cloud[size_t(i)];
      expected[size_t(i)] = cloud[size_t(i)] + Vec3f(0.3f * d.x, 0.3f * d.y, 0.3f * d.z);
    });
    LoadObjects({cloud});
    SmoothPointCloudObjects(1, k, 0.3);
    // EXPECT_TRUE on == avoids gtest printing both 63,000-point vectors when the check fails.
    EXPECT_TRUE(ObjectPoints(0) == expected);
  }
}

TEST_F(BatchProcessing, ATwoPointObjectStaysListedButLeavesTheModel) {
  const std::vector<Vec3f> cloud = JitteredGrid(8, 8, 0.3f, 2);
  LoadObjects({cloud, {Vec3f(100, 0, 0), Vec3f(101, 0, 0)}});
  // 8 x 8 = 64 grid points plus the 2 far points.
  ASSERT_EQ(MeshRecord.VertexCount, 66);
  // The two-point object is too small to smooth with 6 neighbours. It stays in the list, but the
  // model is rebuilt without it, giving 64 vertices.
  SmoothPointCloudObjects(5, 6, 0.3);
  EXPECT_EQ(SceneObjectCount, 2);
  EXPECT_EQ(SceneObjectList[1].PolyData->GetNumberOfPoints(), 2);
  EXPECT_EQ(MeshRecord.VertexCount, 64);
  EXPECT_EQ(MeshRecord.BaseVertexCount, 64);
  // The far points at x 100 no longer widen the model's bounds.
  EXPECT_LT(MeshRecord.BoundsMax.x, 50.0f);
  EXPECT_EQ(std::vector<Vec3f>(MeshRecord.Positions, MeshRecord.Positions + 64), ObjectPoints(0));
}

TEST_F(BatchProcessing, SmoothingIgnoresAMeshModel) {
  LoadObjects({JitteredGrid(8, 8, 0.3f, 2)});
  // Replaces the point model with a cube mesh. The count is reset so object 0 is still listed.
  testing_support::LoadModel(testing_support::UnitCube());
  SceneObjectCount = 1;
  const std::vector<Vec3f> before = ObjectPoints(0);
  // With a mesh model, smoothing leaves the object's points unchanged and keeps the cube's 8
  // vertices.
  SmoothPointCloudObjects(5, 6, 0.3);
  EXPECT_EQ(ObjectPoints(0), before);
  EXPECT_EQ(MeshRecord.VertexCount, 8);
}

// ---- batch 2D triangulation ----

using TriangleSet = std::set<std::array<int, 3>>;

// Each triangle is mapped to reference-point indices by position within 1e-4, with -1 where
// nothing matches. The three indices are then sorted, so winding and starting vertex do not affect
// the comparison.
TriangleSet SortedTriangles(vtkPolyData* mesh, const std::vector<Vec3f>& reference) {
  // Mesh points back to indices of the reference points (by position).
  TriangleSet out;
  vtkNew<vtkIdList> ids;
  vtkCellArray* polys = mesh->GetPolys();
  auto index_of = [&](vtkIdType id) {
    double p[3];
    mesh->GetPoint(id, p);
    // A linear search per vertex, which is enough for the few hundred to nine hundred points used
    // here.
    for (size_t i = 0; i < reference.size(); ++i)
      if (std::fabs(p[0] - reference[i].x) < 1e-4 && std::fabs(p[1] - reference[i].y) < 1e-4 &&
          std::fabs(p[2] - reference[i].z) < 1e-4)
        return int(i);
    return -1;
  };
  for (polys->InitTraversal(); polys->GetNextCell(ids);) {
    std::array<int, 3> t{index_of(ids->GetId(0)), index_of(ids->GetId(1)), index_of(ids->GetId(2))};
    std::sort(t.begin(), t.end());
    out.insert(t);
  }
  return out;
}

TEST_F(BatchProcessing, ATurnedObjectIsTriangulatedInItsOwnFrame) {
  const std::vector<Vec3f> cloud = JitteredGrid(12, 9, 0.3f, 4);
  // A turn of 60 degrees about x (the cloud stands up) and a shift.
  vtkNew<vtkTransform> turn;
  turn->Translate(3, -1, 2);
  turn->RotateX(60);
  double m[16];
  // Copies the matrix out in row-major order, which is the form LoadObjects takes.
  vtkMatrix4x4::DeepCopy(m, turn->GetMatrix());
  std::vector<Vec3f> placed = cloud;
  for (Vec3f& q : placed) {
    double in[4] = {q.x, q.y, q.z, 1}, out[4];
    turn->GetMatrix()->MultiplyPoint(in, out);
    q = Vec3f(float(out[0]), float(out[1]), float(out[2]));
  }

  LoadObjects({cloud});
  // Triangulates the unmoved cloud first to get the reference triangles. The second run uses the
  // same arguments, so only the transform differs.
  ASSERT_TRUE(BatchTriangulate2D(kDelaunay2D, 1, 0, 0, 0, 0, 0, 0));
  const TriangleSet flat = SortedTriangles(SceneObjectList[0].Normals->GetOutput(), cloud);
  // 108 grid points give well over 150 triangles, so an empty or failed triangulation is caught
  // here.
  ASSERT_GT(flat.size(), 150u);

  LoadObjects({cloud}, {m});
  ASSERT_TRUE(BatchTriangulate2D(kDelaunay2D, 1, 0, 0, 0, 0, 0, 0));
  vtkPolyData* turned = SceneObjectList[0].Normals->GetOutput();
  // The mesh holds placed points, so indices are looked up in the placed copy. Equal sets mean the
  // turned cloud was triangulated in its own frame, not projected flat in world space.
  EXPECT_EQ(SortedTriangles(turned, placed), flat);
  // The model is the mesh where the turned cloud is.
  EXPECT_EQ(MeshRecord.TriangleCount, int32_t(flat.size()));
  EXPECT_EQ(SceneObjectCount, 1);
  // A z span over 5 shows the model holds the stood-up, placed points rather than the flat cloud.
  EXPECT_GT(MeshRecord.BoundsMax.z - MeshRecord.BoundsMin.z, 5.0f);
}

TEST_F(BatchProcessing, AtAlphaZeroEveryTriangleIsSciPysAndOnlyHullTrianglesAreMissing) {
  if (std::system("/usr/bin/python3 -c 'import numpy, scipy.spatial' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3 with SciPy is not installed";
  const std::vector<Vec3f> cloud = JitteredGrid(30, 30, 0.3f, 9);
  const fs::path dir = fs::temp_directory_path() / ("sorvane-d2d-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "in.txt");
    f.precision(9);
    // Only x and y are written, so SciPy triangulates in the plane.
    for (const Vec3f& q : cloud) f << q.x << " " << q.y << "\n";
  }
  const std::string cmd = "/usr/bin/python3 -c \"import numpy as np, scipy.spatial as s; "
                          "p = np.loadtxt('" + (dir / "in.txt").string() +
                          "'); np.savetxt('" + (dir / "out.txt").string() +
                          "', np.sort(s.Delaunay(p).simplices, axis=1), fmt='%d')\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TriangleSet reference;
  {
    std::ifstream f(dir / "out.txt");
    std::array<int, 3> t;
    while (f >> t[0] >> t[1] >> t[2]) reference.insert(t);
  }
  fs::remove_all(dir);
  // Delaunay on n points with h on the hull gives 2n − 2 − h triangles. For 900 points that is
  // 1798 − h, so more than 1700 means fewer than 99 hull points.
  ASSERT_GT(reference.size(), 1700u);

  LoadObjects({cloud});
  ASSERT_TRUE(BatchTriangulate2D(kDelaunay2D, 0, 0, 0, 0, 0, 0, 0));
  const TriangleSet got = SortedTriangles(SceneObjectList[0].Normals->GetOutput(), cloud);
  // Every triangle produced must also be one of SciPy's.
  for (const auto& t : got) EXPECT_TRUE(reference.count(t)) << t[0] << " " << t[1] << " " << t[2];
  // What is missing touches the grid's border.
  auto on_border = [&](int i) {
    const int x = i % 30, y = i / 30;
    return x <= 1 || y <= 1 || x >= 28 || y >= 28;
  };
  size_t missing = 0;
  for (const auto& t : reference)
    if (!got.count(t)) {
      ++missing;
      EXPECT_TRUE(on_border(t[0]) || on_border(t[1]) || on_border(t[2]));
    }
  // Missing triangles must also be few, not just near the border.
  EXPECT_LT(missing, 120u);
}

TEST_F(BatchProcessing, BatchTriangulationWithoutObjectsDoesNothing) {
  // With no scene objects, the call reports failure.
  EXPECT_FALSE(BatchTriangulate2D(kDelaunay2D, 1, 0, 0, 0, 0, 0, 0));
  NewSceneObjectList(1);
  SceneObjectCount = 1;
  // One listed object with no points loaded also makes the call fail.
  EXPECT_FALSE(BatchTriangulate2D(kDelaunay2D, 1, 0, 0, 0, 0, 0, 0));
}

// ---- merge and voxelisation ----

TEST(MergeSampleGrid, GrowsTheBoxByTwoRatiosAndCountsSamplesPerRatio) {
  struct Case {
    std::array<double, 6> bounds;
    double ratio;
    std::array<int, 3> dims;
  };
  // Each dims value is the grown extent over the ratio, rounded up and capped at 300. For example,
  // x 0..20 at ratio 0.4 grows to 21.6, and 21.6 / 0.4 = 54. A zero extent still gives 4 ratios /
  // ratio = 4.
  const Case cases[] = {
      {{0, 20, 0, 10, 0, 1.1}, 0.4, {54, 29, 7}},   // 6.75 rounds up
      {{-1, 1, 0, 0, 5, 5}, 0.05, {44, 4, 4}},       // a flat box still gets its margins
      {{0, 1000, 0, 0.001, 0, 0}, 0.05, {300, 4, 4}},  // at most 300
      {{0, 0, 0, 0, 0, 0}, 1.0, {4, 4, 4}},
      {{0, 0, 0, 0, 0, 0}, 10.0, {4, 4, 4}},
  };
  for (const Case& c : cases) {
    double grown[6];
    int dims[3];
    MergeSampleGrid(c.bounds.data(), c.ratio, grown, dims);
    EXPECT_EQ((std::array<int, 3>{dims[0], dims[1], dims[2]}), c.dims) << c.ratio;
    // Only the lowest x and highest z are checked: each side moves out by two ratios.
    EXPECT_DOUBLE_EQ(grown[0], c.bounds[0] - 2 * c.ratio);
    EXPECT_DOUBLE_EQ(grown[5], c.bounds[5] + 2 * c.ratio);
  }
}

TEST_F(BatchProcessing, MergeOffsetsABoxIntoOneClosedShell) {
  testing_support::LoadModel(testing_support::Box({0, 0, 0}, {20, 10, 1.1f}));
  // The result's bounds sit 0.4 outside the box on every side.
  MergeMeshesApply(0.4, 1.0);
  // An empty log means the merge showed no error box.
  EXPECT_TRUE(dialogs_->MessageLog().empty());
  ASSERT_GT(MeshRecord.TriangleCount, 100);
  EXPECT_NEAR(MeshRecord.BoundsMin.x, -0.4f, 0.05f);
  EXPECT_NEAR(MeshRecord.BoundsMin.y, -0.4f, 0.05f);
  EXPECT_NEAR(MeshRecord.BoundsMin.z, -0.4f, 0.05f);
  EXPECT_NEAR(MeshRecord.BoundsMax.x, 20.4f, 0.05f);
  EXPECT_NEAR(MeshRecord.BoundsMax.y, 10.4f, 0.05f);
  EXPECT_NEAR(MeshRecord.BoundsMax.z, 1.5f, 0.05f);
  // The merged model has no colours.
  EXPECT_EQ(MeshRecord.Colors, nullptr);
  // The merge clears its busy flag once it finishes.
  EXPECT_EQ(BusyFlags.Merging, 0);

  vtkSmartPointer<vtkPolyData> shell;
  // Rebuilds poly data from the model so its edges can be examined.
  ASSERT_TRUE(PolyDataFromMesh(nullptr, shell, MeshRecord.Positions, MeshRecord.Triangles,
                               MeshRecord.VertexCount, MeshRecord.TriangleCount));
  // Only boundary and non-manifold edges are kept. Zero lines means every edge is shared by
  // exactly two triangles, so the shell is closed.
  vtkNew<vtkFeatureEdges> edges;
  edges->SetInputData(shell);
  edges->BoundaryEdgesOn();
  edges->NonManifoldEdgesOn();
  edges->FeatureEdgesOff();
  edges->ManifoldEdgesOff();
  edges->Update();
  EXPECT_EQ(edges->GetOutput()->GetNumberOfLines(), 0);
}

TEST_F(BatchProcessing, VoxelisedCubeMatchesTheGeometryLibrarysCount) {
  testing_support::LoadModel(testing_support::Box({0, 0, 0}, {10, 10, 10}));
  VoxelizeApply(50, 50, 50, 0.5, 0.01);
  EXPECT_TRUE(dialogs_->MessageLog().empty());
  // The exact vertex and triangle counts fix the output for these settings.
  EXPECT_EQ(MeshRecord.VertexCount, 20184);
  EXPECT_EQ(MeshRecord.TriangleCount, 40360);
  EXPECT_EQ(BusyFlags.Voxelizing, 0);
}

TEST_F(BatchProcessing, EmptyVolumeResultsKeepTheModelWithTheirOwnText) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string box;
  };
  // Each case runs on a fresh cube and expects exactly one error box, with that command's own
  // text.
  const Case cases[] = {
      // The whole cube is nearer than a voxel space above 1: no surface.
      {"voxelize", [] { VoxelizeApply(50, 50, 50, 2.0, 0.01); },
       std::string("Error|") + kVoxelizeFailedText},
      // Sampling stops at a distance below the contour value: no surface.
      {"merge", [] { MergeMeshesApply(1.0, 0.09); }, std::string("Error|") + kMergeFailedText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the log so each case sees only its own messages.
    dialogs_->Clear();
    testing_support::LoadModel(testing_support::Box({0, 0, 0}, {10, 10, 10}));
    c.run();
    EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{c.box});
    // The failed command leaves the cube model, 8 vertices and 12 triangles, in place.
    EXPECT_EQ(MeshRecord.VertexCount, 8);
    EXPECT_EQ(MeshRecord.TriangleCount, 12);
  }
}

TEST_F(BatchProcessing, VolumeCommandsIgnoreAModelWithoutTriangles) {
  testing_support::MeshData cloud;
  cloud.positions = JitteredGrid(5, 5, 0.1f, 1);
  testing_support::LoadModel(cloud);
  // Both commands return on a model that has only points.
  MergeMeshesApply(0.4, 1);
  VoxelizeApply(50, 50, 50, 0.5, 0.01);
  // No dialog box is shown for either command.
  EXPECT_TRUE(dialogs_->boxes.empty());
  // The 5 x 5 grid's 25 vertices are left as they were.
  EXPECT_EQ(MeshRecord.VertexCount, 25);
}

}  // namespace
