#pragma once
// Putting a geometry-library result in place of the current model: the reset
// without view reset, exactly-sized arrays, the result's points and
// triangles, bounds, centre and extent, normals, fresh buffer objects and the
// set-up of a new model (not moved to its barycentre), drawn as a surface.
#include <cstdint>

class vtkPolyData;

// Replaces the model by the poly data's points and 3-point polygons. Returns
// false, with the model untouched, when the result has fewer than 2 points or
// no polygon. With keep_scene_objects the scene-object count survives the
// reset. With with_colors, a result that has "Colors" gives the model its
// colours (alpha 1), shown; otherwise the new model has none. reset_view
// also resets the view.
bool ReplaceModelWithPolyData(vtkPolyData* result, bool keep_scene_objects = false,
                              bool with_colors = false, bool reset_view = false);
