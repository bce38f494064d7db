#include "reconstruction/mesh_registration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCurvatures.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkIterativeClosestPointTransform.h>
#include <vtkLandmarkTransform.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPTools.h>
#include <vtkTransformPolyDataFilter.h>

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

// X on the plane through P0 with unit normal m where the line from p to q
// meets it, and whether X lies strictly inside the triangle.
bool MeetTrianglePlane(const double P0[3], const double P1[3], const double P2[3],
                       const double m[3], const double p[3], const double q[3], double X[3]) {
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

void TriangleNormal(const double P0[3], const double P1[3], const double P2[3], double m[3]) {
  double a[3], b[3];
  Sub(P2, P1, a);
  Sub(P0, P1, b);
  Cross(a, b, m);
  NormalizeIfNonZero(m);
}

// The target surface as the pairing reads it, made once for all passes:
// its points, its triangles with their normals, and the triangles around
// each point in the order of the surface's links (other cells left out:
// they never pair).
class CurvatureTarget {
 public:
  explicit CurvatureTarget(vtkPolyData* surface) {
    const vtkIdType n = surface->GetNumberOfPoints();
    const TupleReader read(surface->GetPoints()->GetData());
    points_.resize(size_t(3 * n));
    for (vtkIdType i = 0; i < n; ++i) read(i, &points_[size_t(3 * i)]);
    std::vector<int64_t> triangle_of(size_t(surface->GetNumberOfCells()), -1);
    const size_t polygons = size_t(surface->GetNumberOfPolys());
    corners_.reserve(3 * polygons);
    normals_.reserve(3 * polygons);
    star_.reserve(3 * polygons);
    star_start_.assign(size_t(n + 1), 0);
    for (vtkIdType i = 0; i < n; ++i) {
      vtkIdType cell_count;
      vtkIdType* cells;
      surface->GetPointCells(i, cell_count, cells);
      for (vtkIdType c = 0; c < cell_count; ++c) {
        int64_t& t = triangle_of[size_t(cells[c])];
        if (t < 0) {
          vtkIdType count;
          const vtkIdType* ids;
          surface->GetCellPoints(cells[c], count, ids);
          if (count != 3) continue;
          t = int64_t(corners_.size() / 3);
          corners_.insert(corners_.end(), ids, ids + 3);
          normals_.resize(normals_.size() + 3);
          TriangleNormal(Point(ids[0]), Point(ids[1]), Point(ids[2]), &normals_[size_t(3 * t)]);
        }
        star_.push_back(t);
      }
      star_start_[size_t(i + 1)] = int64_t(star_.size());
    }
  }

  // One feature p (normal n) paired: the closest target point within the
  // radius, the first triangle around it that the line from p to
  // p + radius n meets inside with a normal that agrees, and the meeting
  // point X closer than the radius.
  bool Match(vtkPointLocator* locator, const double p[3], const double n[3], double radius,
             double agreement, double X[3], double& distance) const {
    double q[3];
    for (int c = 0; c < 3; ++c) q[c] = p[c] + radius * n[c];
    // The closest target point, taken when it lies within the radius: the
    // radius search's answer without visiting every bucket in the radius.
    const vtkIdType closest = locator->FindClosestPoint(p);
    if (closest < 0) return false;
    double d[3];
    Sub(Point(closest), p, d);
    if (Dot(d, d) > radius * radius) return false;
    bool accepted = false;
    for (int64_t k = star_start_[size_t(closest)]; k < star_start_[size_t(closest) + 1] && !accepted;
         ++k) {
      const int64_t t = star_[size_t(k)];
      const vtkIdType* ids = &corners_[size_t(3 * t)];
      const double* m = &normals_[size_t(3 * t)];
      accepted = MeetTrianglePlane(Point(ids[0]), Point(ids[1]), Point(ids[2]), m, p, q, X) &&
                 std::fabs(Dot(n, m)) > agreement;
    }
    if (!accepted) return false;
    Sub(p, X, d);
    distance = std::sqrt(Dot(d, d));
    return distance < radius;
  }

 private:
  const double* Point(vtkIdType i) const { return &points_[size_t(3 * i)]; }
  std::vector<double> points_, normals_;
  std::vector<vtkIdType> corners_;
  std::vector<int64_t> star_start_, star_;
};

void ReportFailure(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReportProcessingFailure(0);
}

// The points of `data` (shared, not copied) each as a vertex of its own, in
// order: the cloud a vertex-glyph pass makes, without the pass.
vtkSmartPointer<vtkPolyData> VertexCloud(vtkPolyData* data) {
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  vtkPoints* points = data->GetPoints();
  if (!points) return cloud;
  const vtkIdType n = points->GetNumberOfPoints();
  vtkNew<vtkIdTypeArray> offsets, connectivity;
  offsets->SetNumberOfValues(n + 1);
  connectivity->SetNumberOfValues(n);
  for (vtkIdType i = 0; i < n; ++i) {
    offsets->SetValue(i, i);
    connectivity->SetValue(i, i);
  }
  offsets->SetValue(n, n);
  vtkNew<vtkCellArray> vertices;
  vertices->SetData(offsets, connectivity);
  cloud->SetPoints(points);
  cloud->SetVerts(vertices);
  return cloud;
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

// A pass's rigid move, row by row.
struct PassMatrix {
  double m[16];
};

// Row r of the move applied to p: with the translation for points, without
// for normals (written apart so that a normal's zero keeps its sign).
inline double MovedRow(const double* m, int r, const double p[3], bool translate) {
  const double turned = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2];
  return translate ? turned + m[4 * r + 3] : turned;
}

// Three-component tuples moved by each move in turn, stored back into the
// array's own type after every move, as moving them one move at a time
// would store them. Tuples move independently: they are spread over threads.
template <typename T>
void MoveTuplesInTurn(T* data, vtkIdType count, const std::vector<PassMatrix>& moves,
                      bool translate) {
  vtkSMPTools::For(0, count, [&](vtkIdType first, vtkIdType last) {
    for (vtkIdType i = first; i < last; ++i) {
      T* t = data + 3 * i;
      double p[3] = {double(t[0]), double(t[1]), double(t[2])}, q[3];
      for (const PassMatrix& move : moves) {
        for (int r = 0; r < 3; ++r) q[r] = MovedRow(move.m, r, p, translate);
        for (int r = 0; r < 3; ++r) p[r] = double(T(q[r]));
      }
      for (int r = 0; r < 3; ++r) t[r] = T(p[r]);
    }
  });
}

// A copy of `from` (three components) moved by each move in turn.
vtkSmartPointer<vtkDataArray> MovedTuples(vtkDataArray* from, const std::vector<PassMatrix>& moves,
                                          bool translate) {
  vtkSmartPointer<vtkDataArray> to;
  to.TakeReference(from->NewInstance());
  to->DeepCopy(from);
  const vtkIdType n = to->GetNumberOfTuples();
  if (auto* floats = vtkFloatArray::FastDownCast(to)) {
    MoveTuplesInTurn(floats->GetPointer(0), n, moves, translate);
  } else if (auto* doubles = vtkDoubleArray::FastDownCast(to)) {
    MoveTuplesInTurn(doubles->GetPointer(0), n, moves, translate);
  } else {
    double p[3], q[3];
    for (const PassMatrix& move : moves)
      for (vtkIdType i = 0; i < n; ++i) {
        to->GetTuple(i, p);
        for (int r = 0; r < 3; ++r) q[r] = MovedRow(move.m, r, p, translate);
        to->SetTuple(i, q);
      }
  }
  return to;
}

// The points of `data` and, when it has them, its point normals moved by the
// moves in turn (normals by their rotations only), in their own precision.
// `reuse`: points already moved from the same points array, taken as a copy.
vtkSmartPointer<vtkPoints> MovePointsAndNormals(vtkPolyData* data,
                                                const std::vector<PassMatrix>& moves,
                                                vtkDataArray* reuse_from = nullptr,
                                                vtkPoints* reuse = nullptr) {
  vtkPoints* from = data->GetPoints();
  if (!from) return nullptr;
  vtkNew<vtkPoints> to;
  if (reuse && from->GetData() == reuse_from)
    to->DeepCopy(reuse);
  else
    to->SetData(MovedTuples(from->GetData(), moves, true));
  data->SetPoints(to);
  vtkDataArray* normals = data->GetPointData()->GetNormals();
  if (normals && normals->GetNumberOfComponents() == 3)
    data->GetPointData()->SetNormals(MovedTuples(normals, moves, false));
  return to;
}

// The geometry (member 0) moves with what the object shows, so the batch
// tools and the writers see the registered pose.
void MoveSceneObjectGeometry(SceneObject& o, const std::vector<PassMatrix>& moves,
                             vtkDataArray* shown_from = nullptr, vtkPoints* shown_to = nullptr) {
  if (o.PolyData && o.PolyData->GetNumberOfPoints() > 0)
    MovePointsAndNormals(o.PolyData, moves, shown_from, shown_to);
}

// Moves scene object `index` by the moves in turn (see
// ApplyMatrixToSceneObject).
void ApplyMatricesToSceneObject(const std::vector<PassMatrix>& moves, int32_t index) {
  if (!SceneObjectList || index < 0 || index >= SceneObjectSlots) return;
  SceneObject& o = SceneObjectList[index];
  vtkPolyData* shown = Shown(o);
  if (!shown || !shown->GetPoints()) return;
  // A copy of what is shown (cells shared), its points and normals moved;
  // the filter passes it on without computing normals again.
  auto moved = vtkSmartPointer<vtkPolyData>::New();
  moved->ShallowCopy(shown);
  // The same points (a geometry shown as it is) need moving only once.
  vtkSmartPointer<vtkDataArray> from = shown->GetPoints()->GetData();
  vtkSmartPointer<vtkPoints> to = MovePointsAndNormals(moved, moves);
  o.Normals->SetInputData(moved);
  o.Normals->ComputePointNormalsOff();
  o.Normals->Update();
  MoveSceneObjectGeometry(o, moves, from, to);
}

// The features of a shown mesh, their points and normals as the mesh holds
// them, moved as moving the whole mesh would move them (the same arithmetic,
// stored in the mesh's precision), so that passes need not move the mesh.
class PassFeatures {
 public:
  PassFeatures(vtkPolyData* shown, const std::vector<vtkIdType>& features) {
    if (!shown || !shown->GetPoints()) return;
    vtkDataArray* normals = shown->GetPointData()->GetNormals();
    if (!normals) return;
    points_type_.TakeReference(shown->GetPoints()->GetData()->NewInstance());
    points_type_->SetNumberOfComponents(3);
    points_type_->SetNumberOfTuples(1);
    normals_type_.TakeReference(normals->NewInstance());
    normals_type_->SetNumberOfComponents(3);
    normals_type_->SetNumberOfTuples(1);
    turn_normals_ = normals->GetNumberOfComponents() == 3;
    const TupleReader points_of(shown->GetPoints()->GetData()), normals_of(normals);
    points_.resize(3 * features.size());
    normals_.resize(3 * features.size());
    for (size_t k = 0; k < features.size(); ++k) {
      points_of(features[k], &points_[3 * k]);
      normals_of(features[k], &normals_[3 * k]);
    }
    valid_ = true;
  }
  bool Valid() const { return valid_; }

  // The pairs (see FindCurvatureCorrespondences) and their mean distance.
  // Features pair independently, spread over threads; the pairs are taken
  // in feature order, so the landmarks and the sum do not depend on them.
  double Pair(vtkPointLocator* locator, const CurvatureTarget& surface, vtkPoints* source,
              vtkPoints* target, double radius, double agreement) {
    const vtkIdType count = vtkIdType(points_.size() / 3);
    matches_.resize(size_t(count));
    // The locator answers on many threads once it is built on this one.
    locator->BuildLocator();
    vtkSMPTools::For(0, count, [&](vtkIdType first, vtkIdType last) {
      for (vtkIdType k = first; k < last; ++k) {
        Match& match = matches_[size_t(k)];
        match.paired = surface.Match(locator, &points_[size_t(3 * k)], &normals_[size_t(3 * k)],
                                     radius, agreement, match.X, match.distance);
      }
    });
    source->Reset();
    target->Reset();
    double sum = 0;
    for (vtkIdType k = 0; k < count; ++k) {
      const Match& match = matches_[size_t(k)];
      if (!match.paired) continue;
      source->InsertNextPoint(&points_[size_t(3 * k)]);
      target->InsertNextPoint(match.X);
      sum += match.distance;
    }
    const vtkIdType pairs = source->GetNumberOfPoints();
    return pairs > 0 ? sum / double(pairs) : std::numeric_limits<double>::quiet_NaN();
  }

  void Move(const double m[16]) {
    double q[3];
    for (size_t k = 0; 3 * k < points_.size(); ++k) {
      double* p = &points_[3 * k];
      for (int r = 0; r < 3; ++r) q[r] = MovedRow(m, r, p, true);
      Store(points_type_, q, p);
      if (!turn_normals_) continue;
      double* n = &normals_[3 * k];
      for (int r = 0; r < 3; ++r) q[r] = MovedRow(m, r, n, false);
      Store(normals_type_, q, n);
    }
  }

 private:
  // q as an array of that type holds it.
  static void Store(vtkDataArray* type, const double q[3], double* out) {
    if (type->GetDataType() == VTK_FLOAT) {
      for (int r = 0; r < 3; ++r) out[r] = double(float(q[r]));
    } else if (type->GetDataType() == VTK_DOUBLE) {
      for (int r = 0; r < 3; ++r) out[r] = q[r];
    } else {
      type->SetTuple(0, q);
      type->GetTuple(0, out);
    }
  }

  struct Match {
    double X[3], distance;
    bool paired;
  };
  std::vector<double> points_, normals_;
  std::vector<Match> matches_;
  vtkSmartPointer<vtkDataArray> points_type_, normals_type_;
  bool turn_normals_ = false, valid_ = false;
};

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
  // The passes see only the features: they move alone, each pass, exactly
  // as the whole object would (the same arithmetic and rounding), and the
  // object takes the passes' moves once at the end.
  PassFeatures moving(Shown(o), features);
  vtkPolyData* surface = vtkPolyData::SafeDownCast(locator->GetDataSet());
  const bool can_pair = moving.Valid() && surface && surface->GetPoints();
  std::unique_ptr<CurvatureTarget> table;
  if (can_pair) table = std::make_unique<CurvatureTarget>(surface);
  vtkNew<vtkPoints> source, matched;
  std::vector<PassMatrix> moves;
  double ring[5] = {0, 0, 0, 0, 0};
  double change = 1.0;
  int pass = 0;
  PassMatrix matrix;
  do {
    ++pass;
    const double mean = can_pair ? moving.Pair(locator, *table, source, matched, radius, agreement)
                                 : std::numeric_limits<double>::quiet_NaN();
    // No pairs: the landmark transform is the identity and nothing moves.
    if (can_pair && source->GetNumberOfPoints() > 0) {
      RigidLandmarkMatrix(source, matched, matrix.m);
      moving.Move(matrix.m);
      moves.push_back(matrix);
    }
    if (pass >= 6) change = std::fabs(mean - ring[pass % 5]);
    ring[pass % 5] = mean;
  } while (change > change_threshold && pass < passes);
  if (!moves.empty()) ApplyMatricesToSceneObject(moves, i);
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
  TriangleNormal(P0, P1, P2, m);
  return MeetTrianglePlane(P0, P1, P2, m, p, q, X);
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
  PassFeatures pass(moving->GetOutput(), features);
  vtkPolyData* surface = vtkPolyData::SafeDownCast(locator->GetDataSet());
  if (!pass.Valid() || !surface || !surface->GetPoints())
    return std::numeric_limits<double>::quiet_NaN();
  return pass.Pair(locator, CurvatureTarget(surface), source, target, radius, agreement);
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
  PassMatrix move;
  std::copy(matrix, matrix + 16, move.m);
  ApplyMatricesToSceneObject({move}, index);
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
    vtkSmartPointer<vtkPolyData> source = VertexCloud(moving), target = VertexCloud(fixed);
    vtkNew<vtkIterativeClosestPointTransform> icp;
    guard.Watch(icp);
    icp->SetSource(source);
    icp->SetTarget(target);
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
    PassMatrix move;
    std::copy(&found->Element[0][0], &found->Element[0][0] + 16, move.m);
    MoveSceneObjectGeometry(o, {move});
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
