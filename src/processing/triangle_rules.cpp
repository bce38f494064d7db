/*
 * Removes model triangles picked by a typed rule (area, edge length, tilt from +Z, sharp corner or
 * a single index) and runs the Mesh Filter on the model or on every scene object. Each rule
 * callback goes through AskRuleValue, then SelectTrianglesByRule, then DeleteSelection, which
 * deletes the chosen indices from MeshRecord and records how many there were in
 * PickedTriangleCount. When scene objects exist, MeshFilterApply filters each object's shown
 * polydata and then rebuilds the model arrays from the joined objects. FilteringScope keeps
 * BusyFlags.Filtering set while Apply runs.
 */
#include "processing/triangle_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "model/command_registry.h"
#include "platform/dialogs.h"
#include "platform/text_helpers.h"
#include "processing/state.h"
#include "processing/triangle_deletion.h"
#include "processing/triangle_filter.h"

namespace {

constexpr double kPi = 3.141592653589793;

// max(cos(degrees), 0) in single precision.
float CosineAtLeastZero(float degrees) {
  // The angle is converted to radians in float. For example, 85 degrees gives about 0.087, and any
  // angle past 90 gives a negative cosine, which is clamped to 0.
  return std::max(std::cos(degrees * float(kPi / 180.0)), 0.0f);
}

// Any of the three clamped corner terms at least the threshold; a zero-length
// edge is a 0 degree corner, as in the Mesh Filter's selection.
bool HasSharpCorner(const Vec3f& a, const Vec3f& b, const Vec3f& c, float threshold) {
  const Vec3f e1 = a - b, e2 = b - c, e3 = c - a;
  const float l1 = Length(e1), l2 = Length(e2), l3 = Length(e3);
  // Tested before the divisions below, so a degenerate triangle is selected instead of producing
  // NaN directions.
  if (l1 == 0.0f || l2 == 0.0f || l3 == 0.0f) return true;
  const Vec3f u1{e1.x / l1, e1.y / l1, e1.z / l1};
  const Vec3f u2{e2.x / l2, e2.y / l2, e2.z / l2};
  const Vec3f u3{e3.x / l3, e3.y / l3, e3.z / l3};
  // |dot| of two unit edge directions is |cos| of the corner between them, so a small corner gives
  // a value near 1. With a 10 degree threshold (cos ≈ 0.985), a 5 degree corner (0.996) is
  // selected; because of fabs, a corner near 180 degrees also is.
  return ClampFilterTerm(std::fabs(Dot(u1, u3))) >= threshold ||
         ClampFilterTerm(std::fabs(Dot(u1, u2))) >= threshold ||
         ClampFilterTerm(std::fabs(Dot(u2, u3))) >= threshold;
}

bool HasModelMesh() {
  // Both arrays and at least one triangle are needed, otherwise the callbacks do not prompt.
  return MeshRecord.Positions && MeshRecord.Triangles && MeshRecord.TriangleCount >= 1;
}

// The rules' common frame: refused while scanning; the value asked; nothing
// for a cancelled, empty or refused answer.
std::optional<std::string> AskRuleValue(const char* text, const char* default_value) {
  // Scanning is checked first, so the warning shows even when there is no mesh.
  if (ScanningActive) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kStopScanningFirstText);
    return std::nullopt;
  }
  // Without a mesh the callback returns silently, without a prompt.
  if (!HasModelMesh()) return std::nullopt;
  const std::optional<std::string> typed = platform::PromptText("", text, default_value);
  // A cancel (no value), an empty string and anything IsPositiveNumber refuses all end the command
  // with nothing removed.
  if (!typed || typed->empty() || !IsPositiveNumber(typed->c_str())) return std::nullopt;
  return typed;
}

// Deletes a selection from the model and keeps its size in PickedTriangleCount.
void DeleteSelection(int32_t* selected, int32_t count) {
  // Set even when nothing is selected, so a run that selects nothing leaves 0.
  PickedTriangleCount = count;
  if (selected && count > 0) DeleteModelTriangles(selected, count);
  // The selection array is freed here, so callers must not touch it afterwards.
  ModelFree(selected);
}

void RunRule(TriangleRule rule, const char* text, const char* default_value) {
  const std::optional<std::string> typed = AskRuleValue(text, default_value);
  if (!typed) return;
  const float value = float(std::atof(typed->c_str()));
  PickedTriangleCount = 0;
  int32_t count = 0;
  // The orientation rule returns null when MeshRecord.FaceNormals is absent, which DeleteSelection
  // treats as nothing selected.
  int32_t* selected = SelectTrianglesByRule(rule, value, MeshRecord.VertexCount,
                                            MeshRecord.Positions, MeshRecord.Triangles,
                                            MeshRecord.FaceNormals, MeshRecord.TriangleCount, &count);
  DeleteSelection(selected, count);
}

bool SceneObjectsHaveTriangles() {
  // Only the first object is checked; later objects are tested one by one in FilterSceneObjects.
  if (!SceneObjectList || SceneObjectCount < 1 || !SceneObjectList[0].Normals) return false;
  vtkPolyData* shown = SceneObjectList[0].Normals->GetOutput();
  return shown && shown->GetPoints() && shown->GetNumberOfPolys() >= 1;
}

// Filters one object's shown geometry; the filtered data becomes its geometry,
// so that no later update of its normals filter brings the triangles back.
// Returns the number of triangles removed, or -1 after the #1 box.
int32_t FilterSceneObject(SceneObject& object, float co, float cc, int32_t m) {
  vtkPolyData* shown = object.Normals->GetOutput();
  const int32_t nv = int32_t(shown->GetNumberOfPoints());
  const int32_t nt = int32_t(shown->GetNumberOfPolys());
  // Zeroed buffers sized from the shown output's point and polygon counts.
  Vec3f* positions = ModelAllocateZeroed<Vec3f>(nv);
  Triangle* triangles = ModelAllocateZeroed<Triangle>(nt);
  // Either allocation may have succeeded, so both are freed before the report; -1 tells
  // FilterSceneObjects to stop.
  if (!positions || !triangles) {
    ModelFree(positions);
    ModelFree(triangles);
    ReportOutOfMemory1(0);
    return -1;
  }
  // Colours are not needed for the selection, so none are copied.
  const int32_t copied = MeshFromPolyData(shown, nullptr, positions, triangles);
  int32_t count = 0;
  // Selection runs only when every polygon was copied; otherwise nothing is selected and the
  // object stays as it was.
  int32_t* selected = copied == nt
                          ? SelectTrianglesByFilterArrays(nv, positions, triangles, nt, co, cc, m,
                                                          &count)
                          : nullptr;
  // The selected indices are positions in the shown output's cell order, which the copy below
  // keeps.
  ModelFree(positions);
  ModelFree(triangles);
  if (selected && count > 0) {
    auto geometry = vtkSmartPointer<vtkPolyData>::New();
    // Cells are deleted from a deep copy, not from the normals filter's own output.
    geometry->DeepCopy(shown);
    DeleteCellsFromPolyData(geometry, selected, count);
    object.PolyData = geometry;
    object.Normals->SetInputData(geometry);
    // The point normals are recomputed for the reduced geometry without cell normals or splitting,
    // and Update makes GetOutput return the filtered triangles at once.
    object.Normals->ComputePointNormalsOn();
    object.Normals->ComputeCellNormalsOff();
    object.Normals->SplittingOff();
    object.Normals->Update();
  }
  ModelFree(selected);
  return count;
}

void FilterSceneObjects(float co, float cc, int32_t m) {
  // When the first object has no triangles, neither the objects nor the model are touched.
  if (!SceneObjectsHaveTriangles()) return;
  PickedTriangleCount = 0;
  int32_t total = 0;
  // Bounded by SceneObjectSlots as well as SceneObjectCount.
  const int32_t n = std::min(SceneObjectCount, SceneObjectSlots);
  for (int32_t i = 0; i < n; ++i) {
    SceneObject& object = SceneObjectList[i];
    if (!object.Normals || !object.Normals->GetOutput()) continue;
    const int32_t removed = FilterSceneObject(object, co, cc, m);
    // After an allocation failure the objects already filtered keep their new geometry, but the
    // model is not rebuilt and PickedTriangleCount stays 0.
    if (removed < 0) return;
    total += removed;
  }
  vtkSmartPointer<vtkPolyData> joined = AppendSceneObjects(SceneObjectCount);
  // A join with fewer than 2 points or no polygons leaves the model as it was, although the
  // objects have changed.
  if (!joined || joined->GetNumberOfPoints() < 2 || joined->GetNumberOfPolys() < 1) return;
  MeshRecordState& model = MeshRecord;
  const int32_t nv = int32_t(joined->GetNumberOfPoints());
  const int32_t nt = int32_t(joined->GetNumberOfPolys());
  // The model arrays take the join's size, whatever the model held.
  ResizeMeshVertexArrays(model.VertexCount, nv);
  ResizeMeshTriangleArrays(model.TriangleCount, nt);
  // When a resize left either array null, the counts are left unchanged.
  if (!model.Positions || !model.Triangles) return;
  model.VertexCount = nv;
  model.TriangleCount = nt;
  // The base counts are reset to the join's size, so the filtered join becomes the model's
  // starting state.
  model.BaseVertexCount = nv;
  model.BaseTriangleCount = nt;
  const int32_t copied = MeshFromPolyData(joined, model.Colors, model.Positions, model.Triangles);
  // A negative result keeps nt, the join's polygon count.
  if (copied >= 0) model.TriangleCount = copied;
  // Counts triangles removed across all objects, not per object.
  PickedTriangleCount = total;
  RefreshAfterModelDeletion();
}

// Clears the busy flag on every way out.
struct FilteringScope {
  FilteringScope() { BusyFlags.Filtering = 1; }
  ~FilteringScope() { BusyFlags.Filtering = 0; }
};

}  // namespace

int32_t* SelectTrianglesByRule(TriangleRule rule, float value, int32_t vertex_count,
                               const Vec3f* positions, const Triangle* triangles,
                               const Vec3f* face_normals, int32_t triangle_count,
                               int32_t* selected_count) {
  *selected_count = 0;
  if (!positions || !triangles || triangle_count < 1) return nullptr;
  if (rule == TriangleRule::FaceOrientation && !face_normals) return nullptr;
  // Room for every triangle; only the first count entries are written.
  int32_t* selected = ModelAllocateUninitialized<int32_t>(triangle_count);
  if (!selected) {
    ShowOutOfMemoryBox(6);
    return nullptr;
  }
  const float cosine = CosineAtLeastZero(value);
  // A negative vertex count becomes 0, which makes every triangle fail the index check below.
  const uint32_t nv = uint32_t(std::max(vertex_count, 0));
  int32_t count = 0;
  for (int32_t t = 0; t < triangle_count; ++t) {
    const Triangle& tri = triangles[t];
    // The unsigned cast also rejects negative indices: -1 becomes 4294967295, which is never below
    // nv.
    if (uint32_t(tri[0]) >= nv || uint32_t(tri[1]) >= nv || uint32_t(tri[2]) >= nv) continue;
    const Vec3f &a = positions[tri[0]], &b = positions[tri[1]], &c = positions[tri[2]];
    bool take = false;
    switch (rule) {
      case TriangleRule::Area:
        // Half the cross-product length is the area. For example, a right triangle with legs 3 and
        // 4 has area 6 and is taken at the default 5.0.
        take = 0.5f * Length(Cross(c - a, b - a)) >= value;
        break;
      case TriangleRule::EdgeLength:
        // One edge at or above the value is enough.
        take = Length(b - a) >= value || Length(c - b) >= value || Length(a - c) >= value;
        break;
      case TriangleRule::FaceOrientation:
        // For a unit normal, |z| is the cosine of its angle to the Z axis. At 85 degrees (cosine ≈
        // 0.087) triangles tilted further are taken, and fabs makes faces pointing toward -Z count
        // the same as faces toward +Z.
        take = ClampFilterTerm(std::fabs(face_normals[t].z)) <= cosine;
        break;
      case TriangleRule::EdgeAngle:
        take = HasSharpCorner(a, b, c, cosine);
        break;
    }
    if (take) selected[count++] = t;
  }
  *selected_count = count;
  return selected;
}

void RemoveTrianglesByFaceOrientationCallback() {
  RunRule(TriangleRule::FaceOrientation,
          "Specify the triangle/face angle! this angle will be compared with the eye (0,0,1) "
          "(z-axis).\nAll triangles having more than this value will be removed.",
          "85.0");
}

void RemoveTrianglesByAreaCallback() {
  RunRule(TriangleRule::Area,
          "Specify the triangle/face area!\nAll triangles having more than this value will be "
          "removed.",
          "5.0");
}

void RemoveTrianglesByEdgeLengthCallback() {
  RunRule(TriangleRule::EdgeLength,
          "Specify the triangle/face edge length!\nAll triangles having more than this value "
          "will be removed.",
          "5.0");
}

void RemoveTrianglesByEdgeAngleCallback() {
  RunRule(TriangleRule::EdgeAngle,
          "Specify the angle between two edges!\nIf one of the three angles of a triangle in "
          "less than this value,\n then that triangle will be removed.",
          "10.0");
}

void RemoveTriangleByIndexCallback() {
  // The prompt's default is "-1".
  const std::optional<std::string> typed =
      AskRuleValue("Specify the triangle id number you want to remove.", "-1");
  if (!typed) return;
  // Digits and points only: the value is not negative; far too large ones
  // are out of range like any index at or above the count.
  const double id = std::atof(typed->c_str());
  // Written as a negation so that a NaN also returns. For example, with 100 triangles, "100" or
  // "1e12" removes nothing.
  if (!(id < double(MeshRecord.TriangleCount))) return;
  PickedTriangleCount = 0;
  // A heap array so that DeleteSelection can free it like a rule's selection.
  int32_t* selected = ModelAllocateUninitialized<int32_t>(1);
  if (!selected) {
    ShowOutOfMemoryBox(6);
    return;
  }
  // Fractions are truncated: "3.7" removes triangle 3.
  selected[0] = int32_t(id);
  DeleteSelection(selected, 1);
}

void MeshFilterApply() {
  if (ScanningActive) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kStopScanningFirstText);
    return;
  }
  FilteringScope busy;
  // Pending events are processed before the filter blocks the thread.
  HookProcessEvents();
  const float co = CosineAtLeastZero(MeshFilterAlpha);
  const float cc = CosineAtLeastZero(MeshFilterEdgeAngle);
  const int32_t m = MeshFilterMinNeighbors;
  // Any scene object sends the filter to the objects; the model path below is then skipped.
  if (SceneObjectCount >= 1) {
    FilterSceneObjects(co, cc, m);
    return;
  }
  MeshRecordState& model = MeshRecord;
  // At least two vertices and one triangle are needed.
  if (!model.Positions || !model.Triangles || model.VertexCount <= 1 || model.TriangleCount == 0)
    return;
  PickedTriangleCount = 0;
  int32_t count = 0;
  int32_t* selected = SelectTrianglesByFilter(model.VertexCount, model.Positions, model.Triangles,
                                              model.FaceNormals, model.TriangleCount, co, cc, m,
                                              &count);
  DeleteSelection(selected, count);
}

// Each command is registered under its function's own name.
void RegisterTriangleRuleCommands() {
  RegisterCommand("RemoveTrianglesByFaceOrientationCallback",
                  RemoveTrianglesByFaceOrientationCallback);
  RegisterCommand("RemoveTrianglesByAreaCallback", RemoveTrianglesByAreaCallback);
  RegisterCommand("RemoveTrianglesByEdgeLengthCallback", RemoveTrianglesByEdgeLengthCallback);
  RegisterCommand("RemoveTrianglesByEdgeAngleCallback", RemoveTrianglesByEdgeAngleCallback);
  RegisterCommand("RemoveTriangleByIndexCallback", RemoveTriangleByIndexCallback);
}
