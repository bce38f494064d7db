/*
 * Replaces the current model by a vtkPolyData result. The boolean overload packs its flags into a
 * ModelReplacement, and the main overload does the work: it checks the counts, resets the system
 * (optionally keeping the scene-object count) and fills the mesh arrays, either by copying or by
 * taking the result's arrays. It then runs the bounds, normals, buffer and import set-up steps.
 * ModelLoaded is 0 from the reset until a successful replacement ends.
 * ReplaceModelWithSceneObjects feeds it the appended scene objects.
 */
#include "model/model_replacement.h"

#include <algorithm>

#include <vtkPolyData.h>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "model/vertex_attributes.h"

bool ReplaceModelWithPolyData(vtkPolyData* result, bool keep_scene_objects, bool with_colors,
                              bool reset_view) {
  ModelReplacement how;
  how.keep_scene_objects = keep_scene_objects;
  how.colors_from_result = with_colors;
  how.reset_view = reset_view;
  return ReplaceModelWithPolyData(result, how);
}

bool ReplaceModelWithPolyData(vtkPolyData* result, const ModelReplacement& how) {
  if (!result) return false;
  const vtkIdType points = result->GetNumberOfPoints();
  const vtkIdType polygons = result->GetNumberOfPolys();
  // Both counts must fit the record's 32-bit fields. A result with 1 point or 0 polygons returns
  // false before anything is reset, so the old model stays in place.
  if (points < 2 || polygons < 1 || points > INT32_MAX || polygons > INT32_MAX) return false;

  // The count is saved before the reset so that it can be written back after it when
  // keep_scene_objects is set.
  const int32_t scene_objects = SceneObjectCount;
  ModelLoaded = 0;
  ResetColors();
  ResetSystem(how.reset_view);
  if (how.keep_scene_objects) SceneObjectCount = scene_objects;

  MeshRecord.VertexCount = static_cast<int32_t>(points);
  MeshRecord.TriangleCount = static_cast<int32_t>(polygons);
  // Explicit colours take precedence: when how.colors is set, the result's "Colors" array is never
  // read.
  const bool from_result = !how.colors && how.colors_from_result && HasColorArray(result);
  const bool coloured = how.colors || from_result;
  int32_t written = 0;
  if (how.take_result_arrays) {
    // The colours first: taking the points empties the result.
    if (coloured) AllocateVertexColors();
    if (how.colors)
      std::copy(how.colors, how.colors + MeshRecord.VertexCount, MeshRecord.Colors);
    if (from_result) MeshFromPolyData(result, MeshRecord.Colors, nullptr, nullptr);
    // Only positions and triangles are taken, so both normal arrays need their own blocks. With no
    // triangles (written 0), ComputeFaceAndVertexNormals is skipped below, which is why the vertex
    // normals then come zeroed.
    if (TakeMeshFromPolyData(result, MeshRecord.Positions, MeshRecord.Triangles, written)) {
      // Both normal arrays are written in full below when there are
      // triangles.
      MeshRecord.FaceNormals = ModelAllocateUninitialized<Vec3f>(written);
      CheckAllocationOrExit0(MeshRecord.FaceNormals);
      MeshRecord.VertexNormals = written > 0
                                     ? ModelAllocateUninitialized<Vec3f>(MeshRecord.VertexCount)
                                     : ModelAllocateZeroed<Vec3f>(MeshRecord.VertexCount);
      CheckAllocationOrExit0(MeshRecord.VertexNormals);
    } else {
      AllocateMeshArrays();
      // Colours were already written above, so this copy passes no colour array.
      written = MeshFromPolyData(result, nullptr, MeshRecord.Positions, MeshRecord.Triangles);
    }
  } else {
    AllocateMeshArrays();
    if (coloured) AllocateVertexColors();
    if (how.colors)
      std::copy(how.colors, how.colors + MeshRecord.VertexCount, MeshRecord.Colors);
    // Polygons that are not triangles are skipped, so the count is what was
    // written, not what the result held.
    written = MeshFromPolyData(result, from_result ? MeshRecord.Colors : nullptr,
                               MeshRecord.Positions, MeshRecord.Triangles);
  }
  // A negative count from the copy is clamped to 0. The base counts then record the new model's
  // size.
  MeshRecord.TriangleCount = written > 0 ? written : 0;
  MeshRecord.BaseVertexCount = MeshRecord.VertexCount;
  MeshRecord.BaseTriangleCount = MeshRecord.TriangleCount;

  if (how.flip_triangles) FlipTriangles();

  RefreshBoundsCenterExtent();
  if (MeshRecord.TriangleCount > 0) ComputeFaceAndVertexNormals();
  // Old buffer objects go before the new arrays are uploaded. The colour buffer is uploaded only
  // when the model has colours.
  HookDeleteMeshBuffers();
  HookUploadBuffers(coloured ? kBufferMesh | kBufferColors : kBufferMesh);
  if (coloured) ShowVertexColors();
  // false: the new model is not moved to its barycentre.
  SetupViewAfterImport(false);
  HookSetToggle(kTogglePoints, false);
  ModelLoaded = 1;
  return true;
}

bool ReplaceModelWithSceneObjects() {
  // A null result means there was nothing to join, and the model is left as it is.
  vtkSmartPointer<vtkPolyData> joined = AppendSceneObjects(SceneObjectCount);
  if (!joined) return false;
  ModelReplacement how;
  how.keep_scene_objects = true;
  how.colors_from_result = true;
  return ReplaceModelWithPolyData(joined, how);
}
