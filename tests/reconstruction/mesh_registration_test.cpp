// Curvature-guided and closest-point registration of scene objects: the
// ray-triangle test, the feature choice beside python3-vtk's curvature
// filter, the passes, known motions, and the closest-point step beside the
// geometry library's transform driven directly from Python.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <vtkCurvatures.h>
#include <vtkDataArray.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSphereSource.h>
#include <vtkVertexGlyphFilter.h>
#include <vtkXMLPolyDataWriter.h>

#include "bumpy_surface.h"
#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/scene_objects.h"
#include "reconstruction/mesh_registration.h"
#include "support/scripted_dialogs.h"

namespace fs = std::filesystem;
using testing_support::BumpySurface;
using testing_support::Moved;
using testing_support::RmsDistance;
using testing_support::TurnAboutZThenShift;

namespace {

// Interpreter that runs the reference scripts; PythonVtk probes the same path written out in its
// own command string.
constexpr const char* kPython = "/usr/bin/python3";

bool PythonVtk() {
  // True only when the interpreter exits with 0 after importing both vtk and numpy; stderr is
  // discarded, so a missing module turns into a GTEST_SKIP in the tests that call this rather than
  // into noise or a failure.
  return std::system("/usr/bin/python3 -c 'import vtk, numpy' 2>/dev/null") == 0;
}

// Scene objects that own copies of the meshes (geometry = the shown mesh's
// input); the originals stay as they are.
void LoadMeshObjects(const std::vector<vtkSmartPointer<vtkPolyData>>& meshes) {
  // SceneObjectCount is set only after every slot has been filled.
  NewSceneObjectList(int32_t(meshes.size()));
  for (size_t i = 0; i < meshes.size(); ++i) {
    SceneObject& o = SceneObjectList[i];
    o.PolyData = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy, so moving the object leaves the caller's mesh untouched; tests later measure
    // the moved object against that original, e.g. RmsDistance(ShownOf(1), mesh).
    o.PolyData->DeepCopy(meshes[i]);
    ShowSceneObjectMesh(o, o.PolyData);
  }
  SceneObjectCount = int32_t(meshes.size());
}

// The shown mesh is read from the output of object i's Normals filter; there is no range check, so
// i must be below the number of loaded objects.
vtkPolyData* ShownOf(int i) { return SceneObjectList[i].Normals->GetOutput(); }

class MeshRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes running at the same time from sharing
    // files.
    dir_ = fs::temp_directory_path() / ("mesh_registration_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // ScanningActive is cleared here as well, so a test that stops between setting and clearing it
    // cannot leave the flag on for the next test.
    ScanningActive = 0;
    ResetSystem(true);
    FreeSceneObjectList();
    SceneObjectCount = 0;
    fs::remove_all(dir_);
  }
  void Write(vtkPolyData* data, const std::string& name) {
    vtkNew<vtkXMLPolyDataWriter> w;
    w->SetInputData(data);
    w->SetFileName((dir_ / name).c_str());
    // A fatal assertion inside a void helper returns only from the helper; the calling test still
    // runs on and is marked as failed.
    ASSERT_EQ(w->Write(), 1);
  }
  // Runs `script` with the folder as its first argument.
  void RunPython(const std::string& script) {
    const fs::path file = dir_ / "ref.py";
    // The temporary stream is flushed and closed at the end of this statement, before the
    // interpreter opens the file.
    std::ofstream(file) << script;
    // The folder arrives in the script as sys.argv[1]; any nonzero exit status fails the test.
    ASSERT_EQ(std::system((std::string(kPython) + " " + file.string() + " " + dir_.string()).c_str()), 0);
  }
  std::vector<double> ReadNumbers(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::vector<double> v;
    // Reads whitespace-separated numbers until the first one that fails to parse; a missing file
    // gives an empty vector, which the callers' size assertions catch.
    for (double x; in >> x;) v.push_back(x);
    return v;
  }
  fs::path dir_;
  testing_support::ScopedScriptedDialogs dialogs_;
};

// ---- the ray-triangle test ----

TEST(IntersectRayWithTriangle, DecidesByTheSidesOfTheEdges) {
  // ABC is a right triangle in the plane z = 0; D lies on the line through A and B, so ABD has no
  // area.
  const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0}, C[3] = {0, 1, 0}, D[3] = {2, 0, 0};
  struct Case {
    const char* name;
    const double *P0, *P1, *P2;
    double p[3], q[3];
    bool inside;
    bool finite;
  };
  // Only strictly interior crossings count: points on an edge, the hypotenuse or a corner are
  // rejected. Example: the slanted segment from (0.1,0.1,2) to (0.3,0.2,-2) reaches z = 0
  // half-way, at (0.2,0.15,0), and 0.2 + 0.15 < 1 puts it inside.
  const Case cases[] = {
      {"inside", A, B, C, {0.2, 0.3, 1}, {0.2, 0.3, -1}, true, true},
      {"inside, slanted line", A, B, C, {0.1, 0.1, 2}, {0.3, 0.2, -2}, true, true},
      {"outside", A, B, C, {0.8, 0.8, 1}, {0.8, 0.8, -1}, false, true},
      {"outside, beyond a corner", A, B, C, {-0.1, -0.1, 1}, {-0.1, -0.1, -1}, false, true},
      {"on an edge", A, B, C, {0.5, 0, 1}, {0.5, 0, -1}, false, true},
      {"on the hypotenuse", A, B, C, {0.5, 0.5, 1}, {0.5, 0.5, -1}, false, true},
      {"on a corner", A, B, C, {0, 0, 1}, {0, 0, -1}, false, true},
      {"parallel", A, B, C, {0.2, 0.2, 1}, {1.2, 0.2, 1}, false, false},
      {"degenerate triangle", A, B, D, {0.5, 0, 1}, {0.5, 0, -1}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double m[3], X[3];
    EXPECT_EQ(IntersectRayWithTriangle(c.P0, c.P1, c.P2, c.p, c.q, m, X), c.inside);
    // A line parallel to the plane, or a triangle without area, has no crossing point, so X must
    // hold a non-finite value.
    EXPECT_EQ(std::isfinite(X[0]) && std::isfinite(X[1]) && std::isfinite(X[2]), c.finite);
    if (c.finite) {
      // Every finite crossing lies in the plane z = 0, and the unit normal m is ±z whichever way
      // the vertices wind.
      EXPECT_NEAR(X[2], 0, 1e-12);
      EXPECT_NEAR(std::fabs(m[2]), 1, 1e-12);
    }
  }
}

// Random hits on a tilted triangle: an equality test with 1.0 rejected more
// than half of them.
TEST(IntersectRayWithTriangle, AcceptsEveryInsidePointOfATiltedTriangle) {
  const double P0[3] = {0.3, -1.2, 0.7}, P1[3] = {2.9, 0.4, -0.8}, P2[3] = {-0.6, 1.7, 1.9};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.001, 0.999);
  int inside = 0, hits = 0, outside = 0, false_hits = 0;
  for (int k = 0; k < 4000; ++k) {
    // a and b are the weights on P1-P0 and P2-P0; samples within 0.001 of a + b = 1, the edge
    // P1P2, are dropped because rounding could put them on either side.
    const double a = u(rng), b = u(rng);
    if (std::fabs(a + b - 1) < 0.001) continue;
    double X0[3], p[3], q[3], m[3], X[3];
    for (int c = 0; c < 3; ++c) {
      X0[c] = P0[c] + a * (P1[c] - P0[c]) + b * (P2[c] - P0[c]);
      // p = X0 + 0.3(1,2,3) and q = X0 - 0.4(1,2,3), so the segment runs through X0 along (1,2,3)
      // and crosses the plane exactly there.
      p[c] = X0[c] + 0.3 * (c + 1);
      q[c] = X0[c] - 0.4 * (c + 1);
    }
    const bool got = IntersectRayWithTriangle(P0, P1, P2, p, q, m, X);
    // The crossing point is checked for samples outside the triangle too, so X is expected to be
    // computed even when the hit is rejected.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(X[c], X0[c], 1e-9);
    if (a + b < 1) {
      ++inside;
      hits += got;
    } else {
      ++outside;
      false_hits += got;
    }
  }
  // Each side of the edge gets about half of the 4000 samples, so more than 1000 on each side
  // shows that both branches were exercised.
  EXPECT_GT(inside, 1000);
  EXPECT_EQ(hits, inside);
  EXPECT_GT(outside, 1000);
  EXPECT_EQ(false_hits, 0);
}

// ---- features ----

TEST_F(MeshRegistration, FeaturesOnASphereMatchPythonVtkCurvatures) {
  if (!PythonVtk()) GTEST_SKIP() << "python3-vtk9 is not installed";
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(10);
  sphere->SetThetaResolution(24);
  sphere->SetPhiResolution(24);
  sphere->Update();
  vtkNew<vtkPolyDataNormals> normals;
  normals->SetInputData(sphere->GetOutput());
  // Point normals only, without splitting, so the point ids match the sphere's output and the ones
  // the Python reader loads.
  normals->ComputePointNormalsOn();
  normals->ComputeCellNormalsOff();
  normals->SplittingOff();
  normals->Update();
  Write(normals->GetOutput(), "sphere.vtp");
  vtkNew<vtkCurvatures> kmax, kmin;
  kmax->SetInputConnection(normals->GetOutputPort());
  kmax->SetCurvatureTypeToMaximum();
  kmax->Update();
  kmin->SetInputConnection(normals->GetOutputPort());
  kmin->SetCurvatureTypeToMinimum();
  kmin->Update();
  // In vtkCurvatures, type 2 is the maximum and type 3 the minimum curvature; a vertex counts as a
  // feature when its maximum exceeds t or its minimum is below -t, and the script writes one count
  // for each threshold.
  RunPython(R"(
import sys, vtk, numpy
from vtk.util.numpy_support import vtk_to_numpy
d = sys.argv[1]
r = vtk.vtkXMLPolyDataReader(); r.SetFileName(d + '/sphere.vtp'); r.Update()
out = []
for kind in (2, 3):
    c = vtk.vtkCurvatures(); c.SetInputData(r.GetOutput()); c.SetCurvatureType(kind); c.Update()
    out.append(vtk_to_numpy(c.GetOutput().GetPointData().GetScalars()))
with open(d + '/selected.txt', 'w') as f:
    for t in (0.05, 0.2):
        sel = numpy.nonzero((out[0] > t) | (out[1] < -t))[0]
        f.write('%d\n' % len(sel))
f.close()
)");
  const std::vector<double> counts = ReadNumbers("selected.txt");
  ASSERT_EQ(counts.size(), 2u);
  const vtkIdType n = normals->GetOutput()->GetNumberOfPoints();
  std::vector<vtkIdType> features;
  // On a sphere of radius 10 every curvature has magnitude close to 1/10 = 0.1, which lies above
  // 0.05 and below 0.2, so the first threshold selects every vertex and the second selects none.
  SelectCurvatureFeatures(normals, kmax, kmin, 0.05, features);
  EXPECT_EQ(double(features.size()), counts[0]);
  EXPECT_EQ(vtkIdType(features.size()), n);
  // With every vertex selected, ascending ids make features[i] == i.
  for (vtkIdType i = 0; i < vtkIdType(features.size()); ++i) EXPECT_EQ(features[size_t(i)], i);
  SelectCurvatureFeatures(normals, kmax, kmin, 0.2, features);
  EXPECT_EQ(double(features.size()), counts[1]);
  EXPECT_TRUE(features.empty());
}

// ---- moving an object ----

TEST_F(MeshRegistration, ApplyingAMatrixMovesTheShownMeshItsNormalsAndTheGeometry) {
  vtkSmartPointer<vtkPolyData> mesh = BumpySurface(20, 8);
  LoadMeshObjects({mesh});
  vtkNew<vtkPolyData> before;
  before->DeepCopy(ShownOf(0));
  vtkSmartPointer<vtkMatrix4x4> m = TurnAboutZThenShift(90, 1, 2, 3);
  // Element is row-major double[4][4], so its first element gives the 16 values in row order.
  ApplyMatrixToSceneObject(&m->Element[0][0], 0);
  vtkSmartPointer<vtkPolyData> expected = Moved(before, m);
  EXPECT_LT(RmsDistance(ShownOf(0), expected), 1e-6);
  // The owned geometry moves together with the shown mesh, so the two stay in step.
  EXPECT_LT(RmsDistance(SceneObjectList[0].PolyData, expected), 1e-6);
  EXPECT_EQ(ShownOf(0)->GetNumberOfPolys(), before->GetNumberOfPolys());
  vtkDataArray* n0 = before->GetPointData()->GetNormals();
  vtkDataArray* n1 = ShownOf(0)->GetPointData()->GetNormals();
  ASSERT_TRUE(n1);
  // Every 37th normal is sampled; normals turn but do not shift, and a 90° turn about z maps
  // (x,y,z) to (-y,x,z).
  for (vtkIdType i = 0; i < n0->GetNumberOfTuples(); i += 37) {
    const double* a = n0->GetTuple3(i);
    const double ax = a[0], ay = a[1], az = a[2];
    const double* b = n1->GetTuple3(i);
    EXPECT_NEAR(b[0], -ay, 1e-6);
    EXPECT_NEAR(b[1], ax, 1e-6);
    EXPECT_NEAR(b[2], az, 1e-6);
  }
}

// ---- passes ----

// One pass by hand: pairs, landmark matrix, move.
void PassByHand(int32_t i, vtkPolyData* target, double radius, double agreement,
                const std::vector<vtkIdType>& features) {
  vtkNew<vtkPointLocator> locator;
  target->BuildLinks();
  locator->SetDataSet(target);
  locator->BuildLocator();
  vtkNew<vtkPoints> source, matched;
  // Pairs are formed on the object's shown mesh with the given features, radius and agreement;
  // source and matched receive the paired points.
  FindCurvatureCorrespondences(SceneObjectList[i].Normals, locator, source, matched, features,
                               radius, agreement);
  double m[16];
  // The landmark matrix is applied straight to object i, the same steps as one library pass, so
  // the comparison below can demand near-exact equality.
  RigidLandmarkMatrix(source, matched, m);
  ApplyMatrixToSceneObject(m, i);
}

TEST_F(MeshRegistration, PassesStopAfterTheMaximumOrAfterSixWithALargeChangeThreshold) {
  vtkSmartPointer<vtkPolyData> fixed = BumpySurface(60, 12);
  vtkSmartPointer<vtkPolyData> moving = Moved(fixed, TurnAboutZThenShift(2, 0.25, -0.2, 0.1));
  struct Case {
    int maximum;
    double change;
    int by_hand;
  };
  // Maximum 0 and maximum 1 both lead to one pass; with change 0.99 a maximum of 100 stops after 6
  // passes, while a maximum of 3 still caps the run at 3.
  const Case cases[] = {{0, 0.0001, 1}, {1, 0.0001, 1}, {100, 0.99, 6}, {3, 0.99, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    LoadMeshObjects({fixed, moving});
    // Radius 2, feature threshold 0.5 and agreement 0.8 match what PassByHand and
    // SelectCurvatureFeatures below are given.
    RegisterLastObjectByCurvature(c.maximum, 2, 0.5, c.change, 0.8);
    vtkNew<vtkPolyData> registered;
    registered->DeepCopy(ShownOf(1));
    std::vector<vtkIdType> features;
    SelectCurvatureFeatures(SceneObjectList[1].Normals, SceneObjectList[1].MaxCurvature,
                            SceneObjectList[1].MinCurvature, 0.5, features);
    ASSERT_GT(features.size(), 50u);
    // Reloading the originals puts the hand passes at the same starting pose the library run had.
    LoadMeshObjects({fixed, moving});
    for (int k = 0; k < c.by_hand; ++k) PassByHand(1, ShownOf(0), 2, 0.8, features);
    EXPECT_LT(RmsDistance(registered, ShownOf(1)), 1e-9);
    // Each pass moves the object: one pass fewer or more would differ.
    PassByHand(1, ShownOf(0), 2, 0.8, features);
    EXPECT_GT(RmsDistance(registered, ShownOf(1)), 1e-6);
  }
}

// ---- whole runs ----

TEST_F(MeshRegistration, IdenticalMeshesStayAndTheModelHoldsBoth) {
  vtkSmartPointer<vtkPolyData> mesh = BumpySurface(40, 10);
  LoadMeshObjects({mesh, mesh});
  // Two copies of one mesh: object 1 must not move at all, the model must hold both copies'
  // vertices and triangles, and the Registering busy flag must be cleared afterwards.
  RegisterMeshesApply(100, 1, 0.5);
  EXPECT_EQ(RmsDistance(ShownOf(1), mesh), 0);
  EXPECT_EQ(RmsDistance(SceneObjectList[1].PolyData, mesh), 0);
  EXPECT_EQ(MeshRecord.VertexCount, 2 * mesh->GetNumberOfPoints());
  EXPECT_EQ(MeshRecord.TriangleCount, 2 * mesh->GetNumberOfPolys());
  EXPECT_EQ(SceneObjectCount, 2);
  EXPECT_EQ(BusyFlags.Registering, 0);
}

TEST_F(MeshRegistration, ATargetWithoutTrianglesLeavesTheObjectAndTheRunGoesOn) {
  vtkSmartPointer<vtkPolyData> mesh = BumpySurface(60, 12);
  // A cloud away from the meshes: a target of points without triangles.
  vtkNew<vtkVertexGlyphFilter> cloud;
  // No turn, only a shift of 50 along z, so the cloud lies well away from both meshes.
  cloud->SetInputData(Moved(mesh, TurnAboutZThenShift(0, 0, 0, 50)));
  cloud->Update();
  vtkSmartPointer<vtkMatrix4x4> motion = TurnAboutZThenShift(1, 0.2, -0.1, 0.05);
  vtkSmartPointer<vtkPolyData> second = Moved(mesh, motion);
  LoadMeshObjects({cloud->GetOutput(), mesh, second});
  RegisterMeshesByCurvature(100, 2, 0.5, 0.0001, 0.8);
  // Object 1 stays exactly where it was, yet object 2 after it is still registered, so the run
  // does not stop at the cloud.
  EXPECT_EQ(RmsDistance(ShownOf(1), mesh), 0);
  const double before = RmsDistance(second, mesh), after = RmsDistance(ShownOf(2), mesh);
  EXPECT_LT(after, before / 5) << before << " -> " << after;
}

TEST_F(MeshRegistration, CurvatureRegistrationUndoesAKnownMotion) {
  // 300 x 300 vertices over 40 x 40: the benchmark's pair.
  vtkSmartPointer<vtkPolyData> mesh = BumpySurface(300, 40);
  vtkSmartPointer<vtkPolyData> moved = Moved(mesh, TurnAboutZThenShift(1, 0.3, -0.2, 0.1));
  LoadMeshObjects({mesh, moved});
  RegisterLastObjectByCurvature(100, 5.0, 0.5, 0.0001, 0.8);
  const double before = RmsDistance(moved, mesh), after = RmsDistance(ShownOf(1), mesh);
  EXPECT_LT(after, before / 5) << before << " -> " << after;
  // The owned geometry must follow the shown mesh, not only the display.
  EXPECT_LT(RmsDistance(SceneObjectList[1].PolyData, ShownOf(1)), 1e-6);
}

TEST_F(MeshRegistration, ClosestPointStepEqualsTheLibraryTransformDrivenFromPython) {
  if (!PythonVtk()) GTEST_SKIP() << "python3-vtk9 is not installed";
  vtkSmartPointer<vtkPolyData> mesh = BumpySurface(300, 40);
  vtkSmartPointer<vtkPolyData> moved = Moved(mesh, TurnAboutZThenShift(1, 0.3, -0.2, 0.1));
  Write(mesh, "fixed.vtp");
  Write(moved, "moving.vtp");
  vtkNew<vtkMatrix4x4> found;
  vtkSmartPointer<vtkPolyData> result = RegisterMeshesIcp(200, 200, moved, mesh, 0.0001, found);
  ASSERT_TRUE(result);
  // Same settings in the library transform: rigid body, 200 landmarks and iterations, RMS mean
  // distance 0.0001 checked, no centroid matching; the vertex glyph filter turns each file into a
  // point set. %.17g lets every double be read back exactly.
  RunPython(R"(
import sys, vtk
d = sys.argv[1]
def read(name):
    r = vtk.vtkXMLPolyDataReader(); r.SetFileName(d + '/' + name); r.Update()
    g = vtk.vtkVertexGlyphFilter(); g.SetInputData(r.GetOutput()); g.Update()
    return g.GetOutput()
icp = vtk.vtkIterativeClosestPointTransform()
icp.SetSource(read('moving.vtp')); icp.SetTarget(read('fixed.vtp'))
icp.GetLandmarkTransform().SetModeToRigidBody()
icp.SetMaximumNumberOfLandmarks(200); icp.SetMaximumNumberOfIterations(200)
icp.SetMaximumMeanDistance(0.0001); icp.CheckMeanDistanceOn()
icp.StartByMatchingCentroidsOff(); icp.SetMeanDistanceModeToRMS(); icp.Update()
m = icp.GetMatrix()
with open(d + '/matrix.txt', 'w') as f:
    f.write(' '.join('%.17g' % m.GetElement(r, c) for r in range(4) for c in range(4)))
)");
  const std::vector<double> reference = ReadNumbers("matrix.txt");
  ASSERT_EQ(reference.size(), 16u);
  // k / 4 is the row and k % 4 the column, the order the script writes; k = 7, for example, is row
  // 1, column 3, the y translation.
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(found->GetElement(k / 4, k % 4), reference[size_t(k)], 1e-9) << k;
  vtkNew<vtkMatrix4x4> m;
  m->DeepCopy(reference.data());
  // The returned mesh must equal the moving mesh transformed by the reference matrix.
  EXPECT_LT(RmsDistance(result, Moved(moved, m)), 1e-5);
  EXPECT_LT(RmsDistance(result, mesh), RmsDistance(moved, mesh));
}

TEST_F(MeshRegistration, FastRegistrationAlignsCopiesAndMatchesLaterObjectsAgainstMovedOnes) {
  vtkSmartPointer<vtkPolyData> mesh = BumpySurface(80, 16, 3, 1);
  double bounds[6];
  mesh->GetBounds(bounds);
  // Tolerances below scale with this bounding-box diagonal, so they stay meaningful whatever size
  // the surface has.
  const double diagonal = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                                    (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                                    (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
  // A pure shift of 0.5 along x.
  vtkSmartPointer<vtkPolyData> shifted = Moved(mesh, TurnAboutZThenShift(0, 0.5, 0, 0));
  LoadMeshObjects({mesh, shifted});
  FastRegistrationApply(200, 0.0001, 200);
  EXPECT_LT(RmsDistance(ShownOf(1), mesh), 1e-3 * diagonal);
  EXPECT_LT(RmsDistance(SceneObjectList[1].PolyData, mesh), 1e-3 * diagonal);
  EXPECT_EQ(MeshRecord.VertexCount, 2 * mesh->GetNumberOfPoints());
  EXPECT_EQ(MeshRecord.TriangleCount, 2 * mesh->GetNumberOfPolys());

  // Object 2 lies between the first two: were object 1 in its target where
  // it started, object 2 would be pulled half-way towards it.
  LoadMeshObjects({mesh, shifted, Moved(mesh, TurnAboutZThenShift(0, 0.3, 0, 0))});
  FastRegistrationApply(200, 0.0001, 200);
  EXPECT_LT(RmsDistance(ShownOf(1), mesh), 1e-3 * diagonal);
  EXPECT_LT(RmsDistance(ShownOf(2), mesh), 1e-3 * diagonal);
  // All three objects' vertices are in the model.
  EXPECT_EQ(MeshRecord.VertexCount, 3 * mesh->GetNumberOfPoints());
}

TEST_F(MeshRegistration, FastRegistrationRefusesWhileScanningAndSkipsPointClouds) {
  vtkSmartPointer<vtkPolyData> mesh = BumpySurface(30, 8);
  vtkSmartPointer<vtkPolyData> shifted = Moved(mesh, TurnAboutZThenShift(0, 0.2, 0, 0));
  LoadMeshObjects({mesh, shifted});
  ScanningActive = 1;
  FastRegistrationApply(200, 0.0001, 200);
  ScanningActive = 0;
  // Exactly one warning is logged, and object 1 is left as it was.
  ASSERT_EQ(dialogs_->MessageLog().size(), 1u);
  EXPECT_EQ(dialogs_->MessageLog()[0], std::string("Warning|") + kStopScanningFirstText);
  EXPECT_EQ(RmsDistance(ShownOf(1), shifted), 0);

  // A point-cloud object 0: nothing happens.
  vtkNew<vtkVertexGlyphFilter> cloud;
  cloud->SetInputData(mesh);
  cloud->Update();
  LoadMeshObjects({cloud->GetOutput(), shifted});
  FastRegistrationApply(200, 0.0001, 200);
  EXPECT_EQ(RmsDistance(ShownOf(1), shifted), 0);
  // With object 0 a cloud, no model is built: VertexCount stays 0.
  EXPECT_EQ(MeshRecord.VertexCount, 0);
}

TEST_F(MeshRegistration, AFailedClosestPointRunGivesNullAndTheReport) {
  vtkNew<vtkPolyData> empty;
  vtkSmartPointer<vtkPolyData> mesh = BumpySurface(10, 4);
  // An empty moving mesh gives a null result and leaves a dialog box carrying that title.
  EXPECT_FALSE(RegisterMeshesIcp(200, 200, empty, mesh, 0.0001));
  ASSERT_FALSE(dialogs_->boxes.empty());
  EXPECT_EQ(dialogs_->boxes.back().title, "Memory Allocation Error - #11");
}

}  // namespace
