#pragma once
// Putting a geometry-library result in place of the current model: the reset
// without view reset, exactly-sized arrays, the result's points and
// triangles, bounds, centre and extent, normals, fresh buffer objects and the
// set-up of a new model (not moved to its barycentre), drawn as a surface.
#include <cstdint>

#include "model/types.h"

class vtkPolyData;

struct ModelReplacement {
  // The scene-object count survives the reset.
  bool keep_scene_objects = false;
  // Vertex colours, shown: one per result point, or the result's "Colors"
  // array when it has one (alpha 1); otherwise the new model has none.
  const ColorRGBA* colors = nullptr;
  bool colors_from_result = false;
  // Every triangle's first and last index swapped before the normals.
  bool flip_triangles = false;
  // The view is reset too.
  bool reset_view = false;
  // The result's points and triangles become the model's arrays without a
  // copy where their layout allows (TakeMeshFromPolyData): the result is
  // left without them. For results the caller drops right after.
  bool take_result_arrays = false;
};

// Replaces the model by the poly data's points and 3-point polygons. Returns
// false, with the model untouched, when the result has fewer than 2 points or
// no polygon. The flags are those of ModelReplacement.
bool ReplaceModelWithPolyData(vtkPolyData* result, bool keep_scene_objects = false,
                              bool with_colors = false, bool reset_view = false);
bool ReplaceModelWithPolyData(vtkPolyData* result, const ModelReplacement& how);

// The model replaced by all scene objects' shown geometry appended (the
// objects kept, colours from their "Colors" arrays, the view's coordinates
// kept); false, model untouched, as above.
bool ReplaceModelWithSceneObjects();
