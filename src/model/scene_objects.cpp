/*
 * Keeps a process-wide array of scene objects, each a geometry poly data plus a normals filter
 * whose output is what the object shows. Allocation and freeing cover every slot, while removal,
 * moving and refilling work on the first SceneObjectCount entries and rearrange whole entries.
 * TransformSceneObjects moves each geometry, carries the shown mesh along and then calls
 * RefillModelFromSceneObjects. That call writes into MeshRecord either the shown meshes joined by
 * AppendSceneObjects or the geometries joined by an append filter. Exceptions from the library are
 * caught, printed and reported through ReportProcessingFailure(0).
 */
#include "model/scene_objects.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include <vtkAppendFilter.h>
#include <vtkAppendPolyData.h>
#include <vtkCurvatures.h>
#include <vtkNew.h>
#include <vtkUnstructuredGrid.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"

SceneObject* SceneObjectList = nullptr;
int32_t SceneObjectCount = 0;
int32_t SceneObjectSlots = 0;

SceneObject::SceneObject() {
  Normals = vtkSmartPointer<vtkPolyDataNormals>::New();
  PolyData = vtkSmartPointer<vtkPolyData>::New();
  MaxCurvature = vtkSmartPointer<vtkCurvatures>::New();
  MinCurvature = vtkSmartPointer<vtkCurvatures>::New();
  Transform = vtkSmartPointer<vtkTransform>::New();
}

// The assignment drops the old filter's reference. Update runs at once, so the output already
// holds the mesh with point normals when ListShowsMeshes or AppendSceneObjects looks at its
// polygons.
void ShowSceneObjectMesh(SceneObject& object, vtkPolyData* mesh) {
  object.Normals = vtkSmartPointer<vtkPolyDataNormals>::New();
  object.Normals->SetInputData(mesh);
  object.Normals->ComputePointNormalsOn();
  object.Normals->ComputeCellNormalsOff();
  object.Normals->SplittingOff();
  object.Normals->Update();
}

void DestroySceneObject(SceneObject& object) {
  object.Transform = nullptr;
  object.MinCurvature = nullptr;
  object.MaxCurvature = nullptr;
  object.Normals = nullptr;
  object.PolyData = nullptr;
}

void ReleaseSceneObjectData(SceneObject* objects, int32_t count) {
  if (!objects) return;
  for (int32_t i = 0; i < count; ++i) {
    SceneObject& o = objects[i];
    if (o.PolyData && o.PolyData->GetNumberOfPoints() > 0) o.PolyData->ReleaseData();
    if (o.Normals) {
      vtkPolyData* shown = o.Normals->GetOutput();
      if (shown && shown->GetNumberOfPoints() > 0) shown->ReleaseData();
    }
  }
}

void FreeSceneObjectList() {
  if (!SceneObjectList) return;
  // This uses the slots rather than the count, so entries moved past the count by
  // RemoveSmallSceneObjects or RemoveSceneObject are emptied and released too.
  ReleaseSceneObjectData(SceneObjectList, SceneObjectSlots);
  for (int32_t i = 0; i < SceneObjectSlots; ++i) DestroySceneObject(SceneObjectList[i]);
  delete[] SceneObjectList;
  SceneObjectList = nullptr;
  SceneObjectSlots = 0;
}

SceneObject* NewSceneObjectList(int32_t slots) {
  FreeSceneObjectList();
  if (slots <= 0) return nullptr;
  SceneObjectList = new SceneObject[size_t(slots)];
  SceneObjectSlots = slots;
  return SceneObjectList;
}

void RemoveSmallSceneObjects() {
  if (!SceneObjectList || SceneObjectCount <= 0) return;
  const int32_t n = std::min(SceneObjectCount, SceneObjectSlots);
  // Example: four entries with 5, 100, 11 and 10 points keep the 100- and 11-point ones, in that
  // order, and the count becomes 2. The other two entries stay allocated after them.
  SceneObject* end = std::stable_partition(
      SceneObjectList, SceneObjectList + n, [](const SceneObject& o) {
        return o.PolyData && o.PolyData->GetNumberOfPoints() > 10;
      });
  SceneObjectCount = int32_t(end - SceneObjectList);
}

int32_t RemoveSceneObject(int32_t index) {
  const int32_t n = std::min(SceneObjectCount, SceneObjectSlots);
  if (!SceneObjectList || n <= 0) return 0;
  if (index < 0) return SceneObjectCount;
  // Rotation carries the removed entry to slot n - 1. With n = 4 and index 1, entries 2 and 3 move
  // to slots 1 and 2, old entry 1 goes to slot 3, and 3 is returned. Removing the last entry moves
  // nothing.
  if (index < n - 1)
    std::rotate(SceneObjectList + index, SceneObjectList + index + 1, SceneObjectList + n);
  return SceneObjectCount - 1;
}

namespace {

// Moves the points of `data` (cells and point data stay).
void MovePoints(vtkPolyData* data, vtkTransform* move) {
  vtkNew<vtkTransformPolyDataFilter> mapper;
  mapper->SetTransform(move);
  mapper->SetInputData(data);
  mapper->Update();
  // The geometry takes the filter's output points, and its reference keeps them alive after the
  // filter is destroyed at return.
  data->SetPoints(mapper->GetOutput()->GetPoints());
}

// True when any object shows a mesh: the model was then built from the
// shown meshes, not from the geometry.
bool ListShowsMeshes() {
  // Only the first SceneObjectCount entries are checked. Point-cloud objects, whose filter output
  // has no polygons, do not count.
  for (int32_t i = 0; i < SceneObjectCount; ++i) {
    vtkPolyDataNormals* normals = SceneObjectList[i].Normals;
    if (normals && normals->GetOutput() && normals->GetOutput()->GetNumberOfPolys() > 0)
      return true;
  }
  return false;
}

// Every vertex array of the model at n entries; the counts and base counts
// follow.
void SizeModelVertices(int32_t n) {
  if (n != MeshRecord.VertexCount) ResizeMeshVertexArrays(MeshRecord.VertexCount, n);
  MeshRecord.VertexCount = n;
  MeshRecord.BaseVertexCount = n;
}

}  // namespace

vtkPolyData* ShownMeshSource(SceneObject& object) {
  vtkPolyData* shown = object.Normals ? object.Normals->GetOutput() : nullptr;
  if (!shown || shown->GetNumberOfPolys() < 1) return nullptr;
  // Without an input connection there is no mesh to read. SafeDownCast gives null when the input
  // is not poly data.
  if (object.Normals->GetNumberOfInputConnections(0) < 1) return nullptr;
  return vtkPolyData::SafeDownCast(object.Normals->GetInputDataObject(0, 0));
}

void UpdateShownMesh(SceneObject& object) {
  object.Normals->ComputePointNormalsOn();
  object.Normals->ComputeCellNormalsOff();
  object.Normals->SplittingOff();
  // Modified makes Update re-execute even when the pipeline sees no change, so the normals are
  // recomputed from the points as they are now.
  object.Normals->Modified();
  object.Normals->Update();
}

void SetShownMeshPoints(SceneObject& object, vtkPoints* points) {
  vtkPolyData* mesh = ShownMeshSource(object);
  if (!mesh || !points) return;
  // A fresh input of the filter: the mesh it read may be another filter's
  // output, whose next update would bring the old points back.
  auto moved = vtkSmartPointer<vtkPolyData>::New();
  // ShallowCopy shares the mesh's cells and point data; only the points are replaced.
  moved->ShallowCopy(mesh);
  moved->SetPoints(points);
  object.Normals->SetInputData(moved);
  UpdateShownMesh(object);
}

void MoveShownMesh(SceneObject& object, vtkTransform* move) {
  vtkPolyData* mesh = ShownMeshSource(object);
  if (!mesh) return;
  // TransformSceneObjects has already moved the geometry with MovePoints, so re-running the filter
  // is enough.
  if (mesh == object.PolyData) {
    UpdateShownMesh(object);
    return;
  }
  // Ply and fcs objects show a cleaned mesh of their own: it moves too.
  vtkNew<vtkTransformPolyDataFilter> mapper;
  mapper->SetTransform(move);
  mapper->SetInputData(mesh);
  mapper->Update();
  SetShownMeshPoints(object, mapper->GetOutput()->GetPoints());
}

void TransformSceneObjects(bool rotate, double x, double y, double z, double angle) {
  if (!SceneObjectList || SceneObjectCount <= 0) return;
  try {
    for (int32_t i = 0; i < SceneObjectCount; ++i) {
      SceneObject& o = SceneObjectList[i];
      if (!o.PolyData || o.PolyData->GetNumberOfPoints() <= 1) continue;
      // A fresh transform is made for each object, so every object moves by the same amount.
      // Example: rotate with axis (0, 0, 1) and angle 90 turns (1, 0, 0) into (0, 1, 0).
      vtkNew<vtkTransform> move;
      if (rotate)
        move->RotateWXYZ(angle, x, y, z);
      else
        move->Translate(x, y, z);
      move->Update();
      MovePoints(o.PolyData, move);
      MoveShownMesh(o, move);
    }
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    ReportProcessingFailure(0);
    return;
  }
  RefillModelFromSceneObjects();
}

int RefillModelFromSceneObjects() {
  if (!SceneObjectList || SceneObjectCount <= 0) return 0;
  try {
    if (MeshRecord.TriangleCount > 0 && ListShowsMeshes()) {
      // A mesh list: the model is the joined shown meshes.
      vtkSmartPointer<vtkPolyData> joined = AppendSceneObjects(SceneObjectCount);
      if (!joined) return 0;
      const vtkIdType n = joined->GetNumberOfPoints(), t = joined->GetNumberOfPolys();
      // Fewer than three points, no polygon, or counts beyond int32 leave the model as it was.
      if (n <= 2 || t < 1 || n > INT32_MAX || t > INT32_MAX) return 0;
      // Equal counts are taken as the same mesh: only the positions are rewritten, and the
      // triangles and colours stay.
      const bool same = n == MeshRecord.VertexCount && t == MeshRecord.TriangleCount;
      SizeModelVertices(int32_t(n));
      if (!same) {
        ResizeMeshTriangleArrays(MeshRecord.TriangleCount, int32_t(t));
        MeshRecord.TriangleCount = int32_t(t);
        // The count is set before copying. MeshFromPolyData takes only three-point polygons, so
        // written can be smaller than t (one triangle and one quad give written 1). A return of -1
        // after a failure becomes 0.
        const int32_t written = MeshFromPolyData(joined, MeshRecord.Colors, MeshRecord.Positions,
                                                 MeshRecord.Triangles);
        MeshRecord.TriangleCount = written > 0 ? written : 0;
        MeshRecord.BaseTriangleCount = MeshRecord.TriangleCount;
        MeshRecord.VertexAdjacencyStale = 1;
        MeshRecord.TriangleAdjacencyStale = 1;
      } else {
        MeshFromPolyData(joined, nullptr, MeshRecord.Positions, nullptr);
      }
      // Moved (turned) triangles need their normals again.
      ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                         MeshRecord.Triangles);
      UpdateVertexNormals();
      RefreshBoundsCenterExtent();
      // For the same mesh only positions and vertex normals are uploaded; otherwise the whole mesh
      // and the colours are.
      HookUploadBuffers(same ? kBufferPositions | kBufferVertexNormals
                             : kBufferMesh | kBufferColors);
      return 1;
    }
    vtkNew<vtkAppendFilter> append;
    for (int32_t i = 0; i < SceneObjectCount; ++i) {
      SceneObject& o = SceneObjectList[i];
      if (!o.PolyData || o.PolyData->GetNumberOfPoints() <= 2) continue;
      append->AddInputData(o.PolyData);
      append->Update();
    }
    vtkUnstructuredGrid* joined = append->GetOutput();
    const vtkIdType n = joined ? joined->GetNumberOfPoints() : 0;
    if (n <= 2 || n > INT32_MAX || !MeshRecord.Positions) return 0;
    // Triangles of the model would index points that are not there any more.
    if (n != MeshRecord.VertexCount && MeshRecord.TriangleCount > 0) return 0;
    SizeModelVertices(int32_t(n));
    if (!MeshFromAppendedGrid(append)) return 0;
    RefreshBoundsCenterExtent();
    HookUploadBuffers(MeshRecord.Colors ? kBufferPositions | kBufferColors : kBufferPositions);
    return 1;
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    ReportProcessingFailure(0);
    return 0;
  }
}

vtkSmartPointer<vtkPolyData> AppendSceneObjects(int32_t count) {
  // A count below 1 is taken as 1, and the result is capped at the slots rather than the count in
  // use. Count 0 with 5 slots gives 1; count 8 with 5 slots gives 5.
  const int32_t n = std::min(count < 1 ? 1 : count, SceneObjectSlots);
  if (!SceneObjectList || n < 1) return nullptr;
  try {
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (int32_t i = 0; i < n; ++i) {
      vtkPolyDataNormals* normals = SceneObjectList[i].Normals;
      if (!normals) continue;
      // A point-cloud object's filter has no input: its empty output joins.
      if (normals->GetNumberOfInputConnections(0) > 0) normals->Update();
      append->AddInputData(normals->GetOutput());
    }
    if (append->GetNumberOfInputConnections(0) < 1) return nullptr;
    append->Update();
    // The returned smart pointer keeps the output alive after the append filter is released at
    // return.
    vtkSmartPointer<vtkPolyData> joined = append->GetOutput();
    return joined;
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
    return nullptr;
  }
}
