#include "reconstruction/mesh_registration.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <stdexcept>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCurvatures.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIterativeClosestPointTransform.h>
#include <vtkLandmarkTransform.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkVertexGlyphFilter.h>

#include "model/busy_flags.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_replacement.h"
#include "model/out_of_memory.h"
#include "model/scene_objects.h"
#include "platform/dialogs.h"
#include "reconstruction/vtk_error_guard.h"

namespace {

void Sub(const double a[3], const double b[3], double out[3]) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void NormalizeIfNonZero(double v[3]) {
  const double length = std::sqrt(Dot(v, v));
  if (length != 0) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

// Reads three-component tuples as doubles: straight from the memory of a
// float array (the model's precision), else through the generic accessor.
class TupleReader {
 public:
  explicit TupleReader(vtkDataArray* array)
      : array_(array), floats_(vtkFloatArray::FastDownCast(array)) {}
  void operator()(vtkIdType i, double out[3]) const {
    if (floats_) {
      const float* f = floats_->GetPointer(3 * i);
      out[0] = f[0], out[1] = f[1], out[2] = f[2];
    } else {
      array_->GetTuple(i, out);
    }
  }

 private:
  vtkDataArray* array_;
  vtkFloatArray* floats_;
};

void ReportFailure(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReportProcessingFailure(0);
}

vtkPolyData* Shown(const SceneObject& o) { return o.Normals ? o.Normals->GetOutput() : nullptr; }
bool ShowsPoints(const SceneObject& o) {
  vtkPolyData* shown = Shown(o);
  return shown && shown->GetPoints();
}
bool ShowsPolygons(const SceneObject& o) {
  vtkPolyData* shown = Shown(o);
  return shown && shown->GetNumberOfPolys() > 0;
}

// The points of `data` and, when it has them, its point normals moved by the
// row-major matrix (normals by its rotation only), in the points' own
// precision.
void MovePointsAndNormals(vtkPolyData* data, const double m[16]) {
  vtkPoints* from = data->GetPoints();
  if (!from) return;
  const vtkIdType n = from->GetNumberOfPoints();
  vtkNew<vtkPoints> to;
  to->SetDataType(from->GetDataType());
  to->SetNumberOfPoints(n);
  const TupleReader read(from->GetData());
  vtkFloatArray* floats = vtkFloatArray::FastDownCast(to->GetData());
  double p[3], q[3];
  for (vtkIdType i = 0; i < n; ++i) {
    read(i, p);
    for (int r = 0; r < 3; ++r)
      q[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
    if (floats) {
      float* f = floats->GetPointer(3 * i);
      f[0] = float(q[0]), f[1] = float(q[1]), f[2] = float(q[2]);
    } else {
      to->SetPoint(i, q);
    }
  }
  data->SetPoints(to);
  vtkDataArray* normals = data->GetPointData()->GetNormals();
  if (!normals || normals->GetNumberOfComponents() != 3) return;
  vtkSmartPointer<vtkDataArray> turned;
  turned.TakeReference(normals->NewInstance());
  turned->SetName(normals->GetName());
  turned->SetNumberOfComponents(3);
  turned->SetNumberOfTuples(normals->GetNumberOfTuples());
  const TupleReader read_normal(normals);
  for (vtkIdType i = 0; i < normals->GetNumberOfTuples(); ++i) {
    read_normal(i, p);
    for (int r = 0; r < 3; ++r) q[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2];
    turned->SetTuple(i, q);
  }
  data->GetPointData()->SetNormals(turned);
}

// The geometry (member 0) moves with what the object shows, so the batch
// tools and the writers see the registered pose.
void MoveSceneObjectGeometry(SceneObject& o, const double m[16]) {
  if (o.PolyData && o.PolyData->GetNumberOfPoints() > 0) MovePointsAndNormals(o.PolyData, m);
}

// Object `i` registered onto `target` (with its locator built and links
// ready) by the passes of the curvature scheme.
void RegisterObjectOnto(int32_t i, vtkPolyData* target, vtkPointLocator* locator, int passes,
                        double radius, double threshold, double change_threshold,
                        double agreement) {
  // A target without triangles offers no surface to meet: the object stays.
  if (!target || target->GetNumberOfPolys() < 1) return;
  SceneObject& o = SceneObjectList[i];
  if (!ShowsPolygons(o)) return;
  std::vector<vtkIdType> features;
  SelectSceneObjectFeatures(i, threshold, features);
  RunCurvaturePasses(i, locator, features, passes, radius, change_threshold, agreement);
}

}  // namespace

void SelectSceneObjectFeatures(int32_t i, double threshold, std::vector<vtkIdType>& features) {
  SceneObject& o = SceneObjectList[i];
  // VTK's curvature filter warns once for every border vertex.
  const int warnings = vtkObject::GetGlobalWarningDisplay();
  vtkObject::GlobalWarningDisplayOff();
  auto maximum = vtkSmartPointer<vtkCurvatures>::New();
  maximum->SetInputConnection(o.Normals->GetOutputPort());
  maximum->SetCurvatureTypeToMaximum();
  o.MaxCurvature = maximum;
  maximum->Update();
  auto minimum = vtkSmartPointer<vtkCurvatures>::New();
  minimum->SetInputConnection(o.Normals->GetOutputPort());
  minimum->SetCurvatureTypeToMinimum();
  o.MinCurvature = minimum;
  minimum->Update();
  vtkObject::SetGlobalWarningDisplay(warnings);
  SelectCurvatureFeatures(o.Normals, maximum, minimum, threshold, features);
}

int RunCurvaturePasses(int32_t i, vtkPointLocator* locator, const std::vector<vtkIdType>& features,
                       int passes, double radius, double change_threshold, double agreement) {
  SceneObject& o = SceneObjectList[i];
  vtkNew<vtkPoints> source, matched;
  double ring[5] = {0, 0, 0, 0, 0};
  double change = 1.0;
  int pass = 0;
  double matrix[16];
  do {
    ++pass;
    const double mean = FindCurvatureCorrespondences(o.Normals, locator, source, matched,
                                                     features, radius, agreement);
    // No pairs: the landmark transform is the identity and nothing moves.
    if (source->GetNumberOfPoints() > 0) {
      RigidLandmarkMatrix(source, matched, matrix);
      ApplyMatrixToSceneObject(matrix, i);
    }
    if (pass >= 6) change = std::fabs(mean - ring[pass % 5]);
    ring[pass % 5] = mean;
  } while (change > change_threshold && pass < passes);
  return pass;
}

void BuildCurvatureTarget(vtkPointLocator* locator, vtkPolyData* target) {
  target->BuildLinks();
  // The appended target changes in place: drop the old buckets first.
  locator->Initialize();
  locator->SetDataSet(target);
  locator->BuildLocator();
}

bool IntersectRayWithTriangle(const double P0[3], const double P1[3], const double P2[3],
                              const double p[3], const double q[3], double m[3], double X[3]) {
  double a[3], b[3];
  Sub(P2, P1, a);
  Sub(P0, P1, b);
  Cross(a, b, m);
  NormalizeIfNonZero(m);
  double d[3], w[3];
  Sub(q, p, d);
  Sub(P0, p, w);
  const double s = Dot(m, w) / Dot(m, d);
  for (int k = 0; k < 3; ++k) X[k] = p[k] + s * d[k];
  if (!std::isfinite(X[0]) || !std::isfinite(X[1]) || !std::isfinite(X[2])) return false;
  const double* corners[3] = {P0, P1, P2};
  double u[3][3];
  for (int k = 0; k < 3; ++k) {
    double e[3], r[3];
    Sub(corners[(k + 1) % 3], corners[k], e);
    Sub(X, corners[k], r);
    Cross(r, e, u[k]);
  }
  // Signs, not equality with 1: rounding leaves the unit vectors' product a
  // hair off 1 for most true hits. A sign needs no unit vectors.
  return Dot(u[0], u[1]) > 0 && Dot(u[1], u[2]) > 0;
}

void SelectCurvatureFeatures(vtkPolyDataNormals* normals, vtkCurvatures* maximum,
                             vtkCurvatures* minimum, double threshold,
                             std::vector<vtkIdType>& features) {
  features.clear();
  vtkPolyData* shown = normals ? normals->GetOutput() : nullptr;
  vtkDataArray* kmax = maximum ? maximum->GetOutput()->GetPointData()->GetScalars() : nullptr;
  vtkDataArray* kmin = minimum ? minimum->GetOutput()->GetPointData()->GetScalars() : nullptr;
  if (!shown || !kmax || !kmin) return;
  const vtkIdType n = shown->GetNumberOfPoints();
  if (kmax->GetNumberOfTuples() < n || kmin->GetNumberOfTuples() < n) return;
  for (vtkIdType i = 0; i < n; ++i)
    if (kmax->GetComponent(i, 0) > threshold || kmin->GetComponent(i, 0) < -threshold)
      features.push_back(i);
}

double FindCurvatureCorrespondences(vtkPolyDataNormals* moving, vtkPointLocator* locator,
                                    vtkPoints* source, vtkPoints* target,
                                    const std::vector<vtkIdType>& features, double radius,
                                    double agreement) {
  source->Reset();
  target->Reset();
  vtkPolyData* shown = moving->GetOutput();
  vtkDataArray* normals = shown->GetPointData()->GetNormals();
  vtkPolyData* surface = vtkPolyData::SafeDownCast(locator->GetDataSet());
  if (!normals || !surface || !surface->GetPoints())
    return std::numeric_limits<double>::quiet_NaN();
  const TupleReader points_of(shown->GetPoints()->GetData()), normals_of(normals),
      target_points(surface->GetPoints()->GetData());
  vtkNew<vtkIdList> cells;
  double sum = 0;
  double p[3], n[3], q[3], corners[3][3], m[3], X[3];
  for (vtkIdType k : features) {
    points_of(k, p);
    normals_of(k, n);
    for (int c = 0; c < 3; ++c) q[c] = p[c] + radius * n[c];
    // The closest target point, taken when it lies within the radius: the
    // radius search's answer without visiting every bucket in the radius.
    const vtkIdType closest = locator->FindClosestPoint(p);
    if (closest < 0) continue;
    double t[3], d[3];
    target_points(closest, t);
    Sub(t, p, d);
    if (Dot(d, d) > radius * radius) continue;
    surface->GetPointCells(closest, cells);
    bool accepted = false;
    for (vtkIdType c = 0; c < cells->GetNumberOfIds() && !accepted; ++c) {
      vtkIdType count;
      const vtkIdType* ids;
      surface->GetCellPoints(cells->GetId(c), count, ids);
      if (count != 3) continue;
      for (int j = 0; j < 3; ++j) target_points(ids[j], corners[j]);
      accepted = IntersectRayWithTriangle(corners[0], corners[1], corners[2], p, q, m, X) &&
                 std::fabs(Dot(n, m)) > agreement;
    }
    if (!accepted) continue;
    Sub(p, X, d);
    const double distance = std::sqrt(Dot(d, d));
    if (distance < radius) {
      source->InsertNextPoint(p);
      target->InsertNextPoint(X);
      sum += distance;
    }
  }
  const vtkIdType pairs = source->GetNumberOfPoints();
  return pairs > 0 ? sum / double(pairs) : std::numeric_limits<double>::quiet_NaN();
}

void RigidLandmarkMatrix(vtkPoints* source, vtkPoints* target, double matrix[16]) {
  vtkNew<vtkLandmarkTransform> landmarks;
  landmarks->SetSourceLandmarks(source);
  landmarks->SetTargetLandmarks(target);
  landmarks->SetModeToRigidBody();
  landmarks->Update();
  vtkMatrix4x4* m = landmarks->GetMatrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) matrix[4 * r + c] = m->GetElement(r, c);
}

void ApplyMatrixToSceneObject(const double matrix[16], int32_t index) {
  if (!SceneObjectList || index < 0 || index >= SceneObjectSlots) return;
  SceneObject& o = SceneObjectList[index];
  vtkPolyData* shown = Shown(o);
  if (!shown || !shown->GetPoints()) return;
  // A copy of what is shown (cells shared), its points and normals moved;
  // the filter passes it on without computing normals again.
  auto moved = vtkSmartPointer<vtkPolyData>::New();
  moved->ShallowCopy(shown);
  MovePointsAndNormals(moved, matrix);
  o.Normals->SetInputData(moved);
  o.Normals->ComputePointNormalsOff();
  o.Normals->Update();
  MoveSceneObjectGeometry(o, matrix);
}

void RegisterMeshesByCurvature(int passes, double radius, double threshold,
                               double change_threshold, double agreement) {
  if (!SceneObjectList || SceneObjectCount < 2 || !ShowsPoints(SceneObjectList[0])) return;
  try {
    vtkNew<vtkAppendPolyData> append;
    vtkNew<vtkPointLocator> locator;
    append->AddInputData(Shown(SceneObjectList[0]));
    append->Update();
    BuildCurvatureTarget(locator, append->GetOutput());
    for (int32_t i = 1; i < SceneObjectCount && i < SceneObjectSlots; ++i) {
      RegisterObjectOnto(i, append->GetOutput(), locator, passes, radius, threshold,
                         change_threshold, agreement);
      append->AddInputData(Shown(SceneObjectList[i]));
      append->Update();
      BuildCurvatureTarget(locator, append->GetOutput());
    }
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
}

void RegisterLastObjectByCurvature(int passes, double radius, double threshold,
                                   double change_threshold, double agreement) {
  const int32_t n = SceneObjectCount;
  if (!SceneObjectList || n < 2 || n > SceneObjectSlots || !ShowsPoints(SceneObjectList[n - 2]))
    return;
  try {
    vtkPolyData* target = Shown(SceneObjectList[n - 2]);
    vtkNew<vtkPointLocator> locator;
    BuildCurvatureTarget(locator, target);
    RegisterObjectOnto(n - 1, target, locator, passes, radius, threshold, change_threshold,
                       agreement);
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
}

vtkSmartPointer<vtkPolyData> RegisterMeshesIcp(int landmarks, int iterations, vtkPolyData* moving,
                                               vtkPolyData* fixed, double max_mean_distance,
                                               vtkMatrix4x4* found) {
  try {
    if (!moving || !fixed) throw std::runtime_error("registration without data");
    VtkErrorGuard guard;
    vtkNew<vtkVertexGlyphFilter> source, target;
    source->SetInputData(moving);
    target->SetInputData(fixed);
    guard.Watch(source);
    guard.Watch(target);
    source->Update();
    target->Update();
    vtkNew<vtkIterativeClosestPointTransform> icp;
    guard.Watch(icp);
    icp->SetSource(source->GetOutput());
    icp->SetTarget(target->GetOutput());
    icp->GetLandmarkTransform()->SetModeToRigidBody();
    icp->SetMaximumNumberOfLandmarks(landmarks);
    icp->SetMaximumNumberOfIterations(iterations);
    icp->SetMaximumMeanDistance(max_mean_distance);
    icp->CheckMeanDistanceOn();
    icp->StartByMatchingCentroidsOff();
    icp->SetMeanDistanceModeToRMS();
    icp->Update();
    guard.Check();
    vtkNew<vtkTransformPolyDataFilter> mover;
    guard.Watch(mover);
    mover->SetInputData(moving);
    mover->SetTransform(icp);
    mover->Update();
    guard.Check();
    if (found) found->DeepCopy(icp->GetMatrix());
    vtkSmartPointer<vtkPolyData> result = mover->GetOutput();
    return result;
  } catch (const std::exception& e) {
    ReportFailure(e);
    return nullptr;
  }
}

void FastRegisterMeshes(int iterations, double max_mean_distance, int landmarks) {
  if (!SceneObjectList || SceneObjectCount < 2 || !ShowsPolygons(SceneObjectList[0])) return;
  vtkNew<vtkAppendPolyData> append;
  append->AddInputData(Shown(SceneObjectList[0]));
  append->Update();
  for (int32_t i = 1; i < SceneObjectCount && i < SceneObjectSlots; ++i) {
    SceneObject& o = SceneObjectList[i];
    if (!ShowsPolygons(o)) continue;
    vtkNew<vtkMatrix4x4> found;
    vtkSmartPointer<vtkPolyData> result = RegisterMeshesIcp(
        landmarks, iterations, Shown(o), append->GetOutput(), max_mean_distance, found);
    if (!result) continue;
    ShowSceneObjectMesh(o, result);
    MoveSceneObjectGeometry(o, &found->Element[0][0]);
    append->AddInputData(result);
    append->Update();
  }
  ReplaceModelWithSceneObjects();
}

void RegisterMeshesApply(int iterations, double radius, double threshold) {
  if (!SceneObjectList || SceneObjectCount < 2 || !ShowsPoints(SceneObjectList[0])) return;
  BusyFlags.Registering = 1;
  HookProcessEvents();
  try {
    RegisterMeshesByCurvature(iterations, radius, threshold, 0.8, 0.0001);
    ReplaceModelWithSceneObjects();
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
  BusyFlags.Registering = 0;
}

void FastRegistrationApply(int iterations, double max_mean_distance, int landmarks) {
  // The live scan would write its grid into a model of other sizes.
  if (ScanningActive) {
    platform::ShowInformation("Warning", kStopScanningFirstText);
    return;
  }
  BusyFlags.Registering = 1;
  HookProcessEvents();
  try {
    FastRegisterMeshes(iterations, max_mean_distance, landmarks);
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
  BusyFlags.Registering = 0;
}
