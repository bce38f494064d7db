/*
 * Tests the mesh-from-points entry points: GenerateMeshFromPoints for each reconstruction mode,
 * ScaleToReferenceBounds, and MeshFromPointGroups acting on the loaded model. Mode outputs are
 * checked for a triangles-only shape, then compared point for point with the same VTK pipeline
 * built directly in the test. Edge cases are unknown modes, flat clouds and too few points. The
 * MeshFromPointGroupsTest fixture loads a point-only model, records toggle-hook calls and scripted
 * dialog boxes. It checks that a successful run replaces the model with one surface per group. It
 * also checks that an empty result or a bad_alloc thrown through the progress sink leaves the
 * loaded cloud untouched.
 */
#include "reconstruction/surface_from_points.h"

#include <cmath>
#include <functional>
#include <new>
#include <string>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkContourFilter.h>
#include <vtkDelaunay3D.h>
#include <vtkGeometryFilter.h>
#include <vtkIdList.h>
#include <vtkSMPTools.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkReverseSense.h>
#include <vtkSurfaceReconstructionFilter.h>
#include <vtkTriangleFilter.h>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/progress.h"
#include "reconstruction/sphere_points.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

// VTK 9.1's vtkGeometryFilter never frees the one-byte record it makes when
// it characterises an unstructured grid (modes 4 and 5 and the direct
// pipelines here), and PCL 1.13's Poisson never frees its B-spline dot
// tables: the libraries' leaks, not ours. (One list for the whole test
// program.)
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this string at start-up; each line is one "leak:" pattern matched against
  // the allocating stack.
  return "leak:vtkGeometryFilterHelper::CharacterizeUnstructuredGrid\n"
         "leak:pcl::poisson::BSplineData\n";
}

namespace {

using testing_support::MeshData;
using testing_support::SpherePoints;

// Null triangles and a count of 0 give a cloud of points only; EXPECT rather than ASSERT lets the
// caller carry on with whatever was produced.
vtkSmartPointer<vtkPolyData> PointsPolyData(const std::vector<Vec3f>& points) {
  vtkSmartPointer<vtkPolyData> poly;
  EXPECT_TRUE(PolyDataFromMesh(nullptr, poly, points.data(), nullptr, int32_t(points.size()), 0));
  return poly;
}

// Every cell a triangle and every point used by one.
void ExpectTrianglesOnly(vtkPolyData* surface) {
  // The cell count equalling the polygon count rules out vertex, line and strip cells; the
  // used-point set rules out stray input points left in the output.
  ASSERT_GT(surface->GetNumberOfPolys(), 0);
  EXPECT_EQ(surface->GetNumberOfCells(), surface->GetNumberOfPolys());
  std::set<vtkIdType> used;
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
    surface->GetCellPoints(c, ids);
    ASSERT_EQ(ids->GetNumberOfIds(), 3);
    for (int k = 0; k < 3; ++k) used.insert(ids->GetId(k));
  }
  EXPECT_EQ(vtkIdType(used.size()), surface->GetNumberOfPoints());
}

// Coordinates are compared exactly and in index order, so both sides must come from the same steps
// in the same order; only polygon counts, not connectivity, are compared.
void ExpectSamePoints(vtkPolyData* a, vtkPolyData* b) {
  ASSERT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
  ASSERT_EQ(a->GetNumberOfPolys(), b->GetNumberOfPolys());
  for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
    double p[3], q[3];
    a->GetPoint(i, p);
    b->GetPoint(i, q);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(p[k], q[k]) << "point " << i;
  }
}

// Tolerance 0 merges only coincident points; the flags match the clean step used after the direct
// surface-reconstruction pipeline in the first test, so the two direct pipelines end alike.
vtkSmartPointer<vtkPolyData> CleanDirect(vtkAlgorithmOutput* port) {
  vtkNew<vtkCleanPolyData> clean;
  clean->SetInputConnection(port);
  clean->SetTolerance(0.0);
  clean->ConvertLinesToPointsOn();
  clean->ConvertPolysToLinesOn();
  clean->ConvertStripsToPolysOn();
  clean->Update();
  return clean->GetOutput();
}

// All regions are labelled, so the count is the number of connected pieces: one for a sphere, two
// for the appended spheres.
int RegionCount(vtkPolyData* surface) {
  vtkNew<vtkPolyDataConnectivityFilter> regions;
  regions->SetInputData(surface);
  regions->SetExtractionModeToAllRegions();
  regions->Update();
  return regions->GetNumberOfExtractedRegions();
}

TEST(GenerateMeshFromPoints, SurfaceReconstructionSitsOnTheSphereAndMatchesTheDirectPipeline) {
  const auto points = SpherePoints(2000, 50.0f);
  auto input = PointsPolyData(points);
  vtkNew<vtkPolyData> output;
  ASSERT_TRUE(GenerateMeshFromPoints(kSurfaceReconstruction, 0, 0, 0, input, output, 20, 0, 0, 0));
  ExpectTrianglesOnly(output);
  EXPECT_EQ(RegionCount(output), 1);
  double bounds[6], in[6];
  output->GetBounds(bounds);
  input->GetBounds(in);
  // The result is scaled onto the input by its x extent, so the x minimum matches exactly while y
  // and z only come close.
  EXPECT_DOUBLE_EQ(bounds[0], in[0]);
  EXPECT_NEAR(bounds[2], in[2], 1e-3);
  EXPECT_NEAR(bounds[4], in[4], 1e-3);
  for (vtkIdType i = 0; i < output->GetNumberOfPoints(); ++i) {
    double p[3];
    output->GetPoint(i, p);
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // Every vertex stays within 1 of the 50 radius, so the contour hugs the sampled sphere.
    ASSERT_NEAR(r, 50.0, 1.0) << "point " << i;
  }

  // The library's own pipeline, called directly.
  vtkNew<vtkSurfaceReconstructionFilter> surface;
  // Distance volume, zero contour, reversed cells, rescale, clean: the output must equal this
  // chain point for point.
  surface->SetInputData(input);
  surface->SetNeighborhoodSize(20);
  vtkNew<vtkContourFilter> contour;
  contour->SetInputConnection(surface->GetOutputPort());
  contour->SetValue(0, 0.0);
  vtkNew<vtkReverseSense> reverse;
  reverse->SetInputConnection(contour->GetOutputPort());
  reverse->ReverseCellsOn();
  reverse->Update();
  auto scaled = ScaleToReferenceBounds(input->GetPoints(), reverse->GetOutput());
  vtkNew<vtkCleanPolyData> clean;
  clean->SetInputData(scaled);
  clean->SetTolerance(0.0);
  clean->ConvertLinesToPointsOn();
  clean->ConvertPolysToLinesOn();
  clean->ConvertStripsToPolysOn();
  clean->Update();
  ExpectSamePoints(output, clean->GetOutput());
}

TEST(GenerateMeshFromPoints, Delaunay3DGivesTheHullNotTheBoundingOctahedron) {
  const auto points = SpherePoints(500, 1.0f);
  auto input = PointsPolyData(points);
  // The library's threaded geometry filter emits faces in the order its
  // threads finish; one thread makes both runs comparable point for point.
  vtkSMPTools::Initialize(1);
  // Alpha 0 keeps every tetrahedron, and 1000 is far above any edge on a unit sphere, so both runs
  // should give the full hull.
  for (double alpha : {0.0, 1000.0}) {
    vtkNew<vtkPolyData> output;
    ASSERT_TRUE(GenerateMeshFromPoints(kDelaunay3D, 0, 0, 0, input, output, alpha, 0.001, 0, 0));
    ExpectTrianglesOnly(output);
    // Every point lies on the hull of points on a sphere; a few may miss
    // through slivers, never all but six.
    EXPECT_GT(output->GetNumberOfPoints(), 480) << "alpha " << alpha;
    // A closed triangulated surface with V vertices has 2V − 4 faces; with V = 480 that is 956,
    // less 60 for slivers, so more than 896.
    EXPECT_GT(output->GetNumberOfPolys(), 2 * 480 - 4 - 60) << "alpha " << alpha;

    vtkNew<vtkDelaunay3D> delaunay;
    delaunay->SetInputData(input);
    delaunay->SetAlpha(alpha);
    delaunay->SetTolerance(0.001);
    vtkNew<vtkGeometryFilter> geometry;
    geometry->SetInputConnection(delaunay->GetOutputPort());
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(geometry->GetOutputPort());
    vtkNew<vtkPolyDataConnectivityFilter> largest;
    largest->SetInputConnection(triangles->GetOutputPort());
    largest->SetExtractionModeToLargestRegion();
    largest->Update();
    // The direct chain keeps only the largest connected region before cleaning, as the output is
    // expected to.
    ExpectSamePoints(output, CleanDirect(largest->GetOutputPort()));
  }
  // Zero hands the thread count back to the library default, so later tests are not held to one
  // thread.
  vtkSMPTools::Initialize(0);
}

TEST(GenerateMeshFromPoints, GaussianSplatAndDelaunay2DGiveTriangles) {
  auto sphere = PointsPolyData(SpherePoints(1000, 10.0f, {5, 6, 7}));
  vtkNew<vtkPolyData> splat;
  ASSERT_TRUE(GenerateMeshFromPoints(kGaussianSplat, 40, 40, 40, sphere, splat, 0, 0, 0.05, 0.5));
  ExpectTrianglesOnly(splat);
  double bounds[6], in[6];
  splat->GetBounds(bounds);
  sphere->GetBounds(in);
  // As with the reconstruction, the splat surface is mapped onto the input's x extent, so the
  // minimum x matches exactly.
  EXPECT_DOUBLE_EQ(bounds[0], in[0]);
  EXPECT_NEAR(bounds[1], in[1], 1e-3);

  std::vector<Vec3f> grid;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) grid.push_back({float(i), float(j), 0.1f * float((i * j) % 3)});
  vtkNew<vtkPolyData> flat;
  ASSERT_TRUE(GenerateMeshFromPoints(kDelaunay2D, 0, 0, 0, PointsPolyData(grid), flat, 0, 0, 0, 0));
  ExpectTrianglesOnly(flat);
  EXPECT_EQ(flat->GetNumberOfPoints(), 400);
  // The 2D triangulation ignores z: a 20 × 20 grid has 19 × 19 squares, each split into 2, giving
  // 722 triangles.
  EXPECT_EQ(flat->GetNumberOfPolys(), 2 * 19 * 19);
}

TEST(GenerateMeshFromPoints, UnknownModeOrFlatCloudLeavesAnEmptyOrValidOutput) {
  auto input = PointsPolyData(SpherePoints(100, 1.0f));
  vtkNew<vtkPolyData> output;
  // Modes 0 and 6 still report success, and the output stays empty.
  EXPECT_TRUE(GenerateMeshFromPoints(0, 0, 0, 0, input, output, 20, 0, 0, 0));
  EXPECT_TRUE(GenerateMeshFromPoints(6, 0, 0, 0, input, output, 20, 0, 0, 0));
  EXPECT_EQ(output->GetNumberOfPoints(), 0);

  // A flat cloud has no volume to sample: an empty surface, no failure.
  std::vector<Vec3f> flat;
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j) flat.push_back({float(i), float(j), 0});
  // Scripted dialogs record any message box, so the final check proves that neither the flat cloud
  // nor the 8-point cloud raised one.
  testing_support::ScopedScriptedDialogs dialogs;
  vtkNew<vtkPolyData> flat_out;
  EXPECT_TRUE(GenerateMeshFromPoints(kSurfaceReconstruction, 0, 0, 0, PointsPolyData(flat),
                                     flat_out, 20, 0, 0, 0));
  EXPECT_EQ(flat_out->GetNumberOfPolys(), 0);
  // Fewer points than the neighbourhood.
  vtkNew<vtkPolyData> few_out;
  EXPECT_TRUE(GenerateMeshFromPoints(kSurfaceReconstruction, 0, 0, 0,
                                     PointsPolyData(SpherePoints(8, 1.0f)), few_out, 20, 0, 0, 0));
  EXPECT_TRUE(dialogs->boxes.empty());
}

TEST(ScaleToReferenceBounds, ScalesByTheXExtentsOntoTheMinimumCorner) {
  vtkNew<vtkPoints> reference;
  reference->InsertNextPoint(10, 20, 30);
  reference->InsertNextPoint(14, 21, 35);
  const MeshData box = testing_support::Box({-1, -1, -1}, {1, 3, 1});
  vtkSmartPointer<vtkPolyData> surface;
  ASSERT_TRUE(PolyDataFromMesh(nullptr, surface, box.positions.data(), box.triangles.data(), 8, 12));
  double b[6];
  ScaleToReferenceBounds(reference, surface)->GetBounds(b);
  // x extent 2 onto 4: factor 2 on every axis, whatever y and z say.
  const double expected[6] = {10, 14, 20, 28, 30, 34};
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(b[k], expected[k]) << k;

  // No x extent: only moved.
  const MeshData wall = testing_support::Box({2, 0, 0}, {2, 1, 1});
  ASSERT_TRUE(PolyDataFromMesh(nullptr, surface, wall.positions.data(), wall.triangles.data(), 8, 12));
  ScaleToReferenceBounds(reference, surface)->GetBounds(b);
  // The wall's x extent is 0, so there is no scale factor; its minimum corner (2,0,0) just moves
  // to (10,20,30).
  const double moved[6] = {10, 10, 20, 21, 30, 31};
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(b[k], moved[k]) << k;
}

class MeshFromPointGroupsTest : public ::testing::Test {
 protected:
  // The toggle hook is swapped for a recorder and restored in TearDown, which also resets the
  // system so each test starts without a model.
  void SetUp() override {
    saved_ = Hooks().set_toggle;
    Hooks().set_toggle = [this](int index, bool on) { toggles_.emplace_back(index, on); };
  }
  void TearDown() override {
    Hooks().set_toggle = saved_;
    ResetSystem(true);
  }
  // A base of −1 keeps whatever BaseVertexCount the load sets; toggles fired while loading are
  // cleared so only those from the call under test remain.
  void LoadCloud(const std::vector<Vec3f>& points, int32_t base = -1) {
    MeshData cloud;
    cloud.positions = points;
    testing_support::LoadModel(cloud);
    if (base >= 0) MeshRecord.BaseVertexCount = base;
    ModelLoaded = 1;
    toggles_.clear();
  }
  std::function<void(int, bool)> saved_;
  std::vector<std::pair<int, bool>> toggles_;
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(MeshFromPointGroupsTest, TooFewPointsOrAnEmptyResultKeepTheModel) {
  LoadCloud({});
  EXPECT_FALSE(MeshFromPointGroups(kSurfaceReconstruction, 20, 0, 0, 0, 0, 0, 0));
  LoadCloud({{1, 2, 3}});
  EXPECT_FALSE(MeshFromPointGroups(kSurfaceReconstruction, 20, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(MeshRecord.VertexCount, 1);
  EXPECT_TRUE(dialogs_->boxes.empty());
  LoadCloud(SpherePoints(50, 1.0f));
  // Mode 9 is unknown and yields nothing: one error box, the 50 points kept with no triangles, and
  // no display toggles.
  EXPECT_FALSE(MeshFromPointGroups(9, 20, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(MeshRecord.VertexCount, 50);
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{"Error|Could not generate the mesh."});
  EXPECT_TRUE(toggles_.empty());
}

TEST_F(MeshFromPointGroupsTest, TwoAppendedSpheresBecomeTwoSurfacesThatReplaceTheModel) {
  auto points = SpherePoints(800, 5.0f, {0, 0, 0});
  const auto second = SpherePoints(600, 3.0f, {20, 0, 0});
  points.insert(points.end(), second.begin(), second.end());
  // BaseVertexCount 800 splits the cloud into groups: the first sphere's 800 points and the second
  // sphere's 600.
  LoadCloud(points, 800);
  ASSERT_TRUE(MeshFromPointGroups(kDelaunay3D, 0, 0.001f, 0, 0, 0, 0, 0));
  EXPECT_TRUE(dialogs_->boxes.empty());
  EXPECT_EQ(ModelLoaded, 1);
  ASSERT_GT(MeshRecord.TriangleCount, 2000);
  // After replacement the base count equals the vertex count, colours are dropped, and the last
  // toggle turns point display off.
  EXPECT_EQ(MeshRecord.BaseVertexCount, MeshRecord.VertexCount);
  EXPECT_EQ(MeshRecord.Colors, nullptr);
  ASSERT_FALSE(toggles_.empty());
  EXPECT_EQ(toggles_.back(), std::make_pair(int(kTogglePoints), false));

  const MeshData model = testing_support::CurrentModel();
  vtkSmartPointer<vtkPolyData> surface;
  ASSERT_TRUE(PolyDataFromMesh(nullptr, surface, model.positions.data(), model.triangles.data(),
                               int32_t(model.positions.size()),
                               int32_t(model.triangles.size())));
  EXPECT_EQ(RegionCount(surface), 2);
  // Centre is the mid-point, extent the sum of the absolute bounds.
  EXPECT_NEAR(MeshRecord.BoundsMin.x, -5.0f, 0.01f);
  // The second sphere's centre x is 20 and its radius 3, so the maximum x is 23; the first sphere
  // gives −5.
  EXPECT_NEAR(MeshRecord.BoundsMax.x, 23.0f, 0.01f);
  EXPECT_FLOAT_EQ(MeshRecord.Center.x, (MeshRecord.BoundsMin.x + MeshRecord.BoundsMax.x) * 0.5f);
  EXPECT_FLOAT_EQ(MeshRecord.Extent.y,
                  std::fabs(MeshRecord.BoundsMin.y) + std::fabs(MeshRecord.BoundsMax.y));
  ASSERT_NE(MeshRecord.FaceNormals, nullptr);
  ASSERT_NE(MeshRecord.VertexNormals, nullptr);
}

TEST_F(MeshFromPointGroupsTest, ASecondGroupWithoutSurfaceLeavesTheFirstAlone) {
  auto points = SpherePoints(400, 5.0f);
  points.push_back({30, 0, 0});
  points.push_back({31, 0, 0});
  LoadCloud(points, 400);
  ASSERT_TRUE(MeshFromPointGroups(kDelaunay3D, 0, 0.001f, 0, 0, 0, 0, 0));
  // The two far points make no surface, so nothing reaches past the first sphere's radius of 5.
  EXPECT_LT(MeshRecord.BoundsMax.x, 5.01f);
  EXPECT_GT(MeshRecord.VertexCount, 390);
}

TEST_F(MeshFromPointGroupsTest, Delaunay2DThroughTheGroupsTakesAlphaAndTolerance) {
  std::vector<Vec3f> grid;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) grid.push_back({float(i), float(j), 0});
  LoadCloud(grid);
  ASSERT_TRUE(MeshFromPointGroups(kDelaunay2D, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(MeshRecord.VertexCount, 100);
  // A 10 × 10 grid has 9 × 9 squares of 2 triangles each: 162.
  EXPECT_EQ(MeshRecord.TriangleCount, 162);
}

// A progress sink that records what the filters report and, when asked,
// fails as an allocation inside the library would.
class RecordingSink : public ProgressSink {
 public:
  void Begin() override {}
  // The fraction is recorded before the throw, so a failing run still shows how far the filter
  // got.
  void Show(float fraction, const std::string&) override {
    shown.push_back(fraction);
    if (fail) throw std::bad_alloc();
  }
  // End is counted so the test can check that progress is closed even after the throw.
  void End() override { ++ended; }
  std::vector<float> shown;
  int ended = 0;
  bool fail = false;
};

TEST_F(MeshFromPointGroupsTest, FiltersReportProgressAndALibraryFailureKeepsTheModel) {
  RecordingSink sink;
  ProgressSink* previous = InstallProgressSink(&sink);
  LoadCloud(SpherePoints(1000, 5.0f));
  ProgressBegin();
  ASSERT_TRUE(MeshFromPointGroups(kSurfaceReconstruction, 20, 0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(sink.shown.empty());

  LoadCloud(SpherePoints(1000, 5.0f));
  ProgressBegin();
  sink.fail = true;
  sink.ended = 0;
  testing::internal::CaptureStdout();
  // The first Show throws; the call must catch it, print what() to stdout, and return false.
  EXPECT_FALSE(MeshFromPointGroups(kSurfaceReconstruction, 20, 0, 0, 0, 0, 0, 0));
  const std::string console = testing::internal::GetCapturedStdout();
  // The sink is a local, so the previous one is put back before the test ends.
  InstallProgressSink(previous);
  EXPECT_NE(console.find(std::bad_alloc().what()), std::string::npos) << console;
  // The allocation box comes first, then the generic error box from the failed run.
  EXPECT_EQ(dialogs_->MessageLog(),
            (std::vector<std::string>{std::string("Memory Allocation Error - #11|") +
                                          kProcessingFailureText,
                                      "Error|Could not generate the mesh."}));
  EXPECT_GE(sink.ended, 1);
  EXPECT_EQ(MeshRecord.VertexCount, 1000);
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
  EXPECT_EQ(ModelLoaded, 1);
}

}  // namespace
