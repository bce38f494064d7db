/*
 * Gives each object of a joined model one colour and paints the object's consecutive run of
 * vertices with it. The runs come from the model's object list, or from a temporary list sized by
 * each scene object's point count. Both paths end in ApplyObjectColorsOf, which rebuilds
 * MeshRecord.Colors, uploads it and turns colour display on.
 */
#include "meshio/object_colors.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include "model/command_registry.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_store.h"
#include "model/object_palette.h"
#include "model/out_of_memory.h"
#include "model/scene_objects.h"
#include "meshio/state.h"

namespace {

// A colour counts as unset only when all three channels are negative; alpha is not looked at.
bool Unset(const ColorRGBA& c) { return c.r < 0.0f && c.g < 0.0f && c.b < 0.0f; }

// The object list and the scene objects describe the model only while no
// vertex or triangle was added or removed since they were made.
bool ModelUnchangedSinceLoad() {
  return MeshRecord.TriangleCount == MeshRecord.BaseTriangleCount &&
         MeshRecord.VertexCount == MeshRecord.BaseVertexCount;
}

// Prefers the normals filter's output, which is what is drawn. Falls back to the source geometry
// when that output is missing or empty, and gives 0 without either.
int64_t ShownPointCount(const SceneObject& object) {
  if (object.Normals) {
    vtkPolyData* shown = object.Normals->GetOutput();
    if (shown && shown->GetNumberOfPoints() > 0) return shown->GetNumberOfPoints();
  }
  return object.PolyData ? int64_t(object.PolyData->GetNumberOfPoints()) : 0;
}

}  // namespace

void ApplyObjectColorsOf(MeshObject* list, int32_t list_size, int use_palette,
                         int32_t object_count) {
  if (!MeshRecord.Positions || MeshRecord.VertexCount < 1 || object_count < 2) return;
  ColorsShown = 0;
  HookSetMenuCheck(kColorsMenuPath, false);
  FreeColors();
  // Vertices that no run reaches keep this opaque black.
  MeshRecord.Colors = ModelAllocateFilled<ColorRGBA>(MeshRecord.VertexCount, ColorRGBA(0, 0, 0, 1));
  CheckAllocationOrExit2(MeshRecord.Colors);

  // A null list colours nothing, yet the black array is still uploaded and shown.
  const int32_t n = list ? std::min(object_count, list_size) : 0;
  const int64_t nv = MeshRecord.VertexCount;
  int64_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    MeshObject& o = list[i];
    if (Unset(o.Color)) {
      if (use_palette && i < kObjectPaletteSize && ObjectPalette) {
        const ColorRGBA& p = ObjectPalette[i];
        o.Color = ColorRGBA(p.r, p.g, p.b, 1.0f);
      } else {
        const float red = RandomUnitFloat(), green = RandomUnitFloat(), blue = RandomUnitFloat();
        o.Color = ColorRGBA(red, green, blue, 1.0f);
      }
    }
    const ColorRGBA c(o.Color.r, o.Color.g, o.Color.b, 1.0f);
    // Runs are consecutive from vertex 0; a negative count is taken as 0 and the last run is cut
    // at the model's vertex count. Example: with 10 vertices, runs of 4 and 8 colour vertices 0..3
    // and 4..9.
    const int64_t end = std::min(k + std::max<int64_t>(o.VertexCount, 0), nv);
    for (; k < end; ++k) MeshRecord.Colors[k] = c;
  }

  HookUploadBuffers(kBufferColors);
  ColorsShown = 1;
  HookSetMenuCheck(kColorsMenuPath, true);
}

void ApplyObjectColors(int use_palette, int32_t object_count) {
  ApplyObjectColorsOf(MeshObjectList, MeshObjectListSize, use_palette, object_count);
}

void ApplyRandomMaterials() {
  if (MeshObjectCount > 1 && MeshObjectList && ModelUnchangedSinceLoad()) {
    const int32_t n = std::min(MeshObjectCount, MeshObjectListSize);
    // Marking every record unset and passing no palette makes each object draw a new random
    // colour.
    for (int32_t i = 0; i < n; ++i) MeshObjectList[i].Color = ColorRGBA(-1, -1, -1, 1);
    ApplyObjectColors(0, MeshObjectCount);
  } else if (SceneObjectCount > 1 && SceneObjectList && ModelUnchangedSinceLoad()) {
    ColorModelBySceneObjects();
  }
  HookRedraw();
}

void ColorModelBySceneObjects() {
  if (!SceneObjectList || SceneObjectCount < 1) return;
  // A list of the caller's: the model's own object list (the writers' shapes)
  // stays as it was.
  std::vector<MeshObject> runs(static_cast<size_t>(SceneObjectCount));
  // A count above INT32_MAX is clamped to fit the record's 32-bit field.
  for (int32_t i = 0; i < SceneObjectCount; ++i)
    runs[size_t(i)].VertexCount =
        int32_t(std::min<int64_t>(ShownPointCount(SceneObjectList[i]), INT32_MAX));
  // A single scene object passes the check above, but ApplyObjectColorsOf does nothing for fewer
  // than two objects.
  ApplyObjectColorsOf(runs.data(), SceneObjectCount, 0, SceneObjectCount);
}

void RegisterObjectColorCommands() {
  RegisterCommand("InitObjectPalette", [] { InitObjectPalette(); });
  RegisterCommand("ApplyRandomMaterials", [] { ApplyRandomMaterials(); });
}
