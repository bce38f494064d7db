/*
 * Builds one process-wide table of object colours, hands out a colour per object index, and paints
 * the model's per-vertex colour array object by object. Until InitObjectPalette has run,
 * PaletteOrRandomColor gives random colours for every index, so the palette should be built before
 * objects are coloured. ColorSceneObjects assumes the model's vertices are the scene objects'
 * points laid end to end in list order, and walks them with one running index.
 */
#include "model/object_palette.h"

#include <algorithm>

#include <vtkPolyData.h>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/out_of_memory.h"
#include "model/scene_objects.h"

// Set only after every entry has been written.
ColorRGBA* ObjectPalette = nullptr;

namespace {

// Red, green and blue with at most four decimals; entries 10 to 99 are spread
// out over hue, saturation and value so that neighbouring objects differ.
// clang-format off
const float kPalette[kObjectPaletteSize][4] = {
    {0.6, 0.6, 0.6, 1},
    {0.65, 0.9169, 0.5724, 1},
    {0.5478, 0.4358, 0.6962, 1},
    {0.4464, 0.5705, 0.8145, 1},
    {0.3281, 0.6827, 0.9961, 1},
    {0.0041, 0.8467, 0.6334, 1},
    {0.4827, 0.5436, 0.2391, 1},
    {0.4604, 0.3902, 0.0153, 1},
    {0.0292, 0.2382, 0.7421, 1},
    {0.8716, 0.9718, 0.9895, 1},
    {0.95, 0.0475, 0.3483, 1},
    {0.95, 0.95, 0.0475, 1},
    {0.95, 0.0475, 0.95, 1},
    {0.0475, 0.95, 0.0475, 1},
    {0.0275, 0.55, 0.2888, 1},
    {0.95, 0.4987, 0.0475, 1},
    {0.4987, 0.0475, 0.95, 1},
    {0.4987, 0.95, 0.0475, 1},
    {0.3758, 0.0275, 0.55, 1},
    {0.95, 0.4275, 0.7758, 1},
    {0.95, 0.6887, 0.4275, 1},
    {0.55, 0.0275, 0.2017, 1},
    {0.2375, 0.95, 0.3562, 1},
    {0.75, 0.3375, 0.4063, 1},
    {0.75, 0.0375, 0.6312, 1},
    {0.2475, 0.4996, 0.55, 1},
    {0.0475, 0.95, 0.95, 1},
    {0.0475, 0.4987, 0.95, 1},
    {0.7283, 0.6175, 0.95, 1},
    {0.75, 0.75, 0.1875, 1},
    {0.4275, 0.95, 0.8629, 1},
    {0.95, 0.95, 0.6175, 1},
    {0.2017, 0.55, 0.0275, 1},
    {0.95, 0.0475, 0.0475, 1},
    {0.1979, 0.0475, 0.95, 1},
    {0.75, 0.275, 0.0375, 1},
    {0.7125, 0.2375, 0.95, 1},
    {0.0275, 0.0275, 0.55, 1},
    {0.3375, 0.75, 0.6125, 1},
    {0.2812, 0.75, 0.1875, 1},
    {0.95, 0.2375, 0.5938, 1},
    {0.2812, 0.1875, 0.75, 1},
    {0.55, 0.2979, 0.2475, 1},
    {0.5625, 0.1875, 0.75, 1},
    {0.75, 0.4688, 0.1875, 1},
    {0.2375, 0.95, 0.7125, 1},
    {0.0375, 0.6312, 0.75, 1},
    {0.55, 0.2475, 0.4996, 1},
    {0.2375, 0.3563, 0.95, 1},
    {0.5437, 0.75, 0.3375, 1},
    {0.6175, 0.8392, 0.95, 1},
    {0.0275, 0.3758, 0.55, 1},
    {0.95, 0.3562, 0.2375, 1},
    {0.4275, 0.95, 0.5146, 1},
    {0.0375, 0.75, 0.1562, 1},
    {0.0375, 0.75, 0.3938, 1},
    {0.75, 0.3375, 0.6812, 1},
    {0.95, 0.6175, 0.8946, 1},
    {0.95, 0.8312, 0.2375, 1},
    {0.2475, 0.55, 0.2979, 1},
    {0.6017, 0.4275, 0.95, 1},
    {0.95, 0.6175, 0.6729, 1},
    {0.75, 0.0375, 0.275, 1},
    {0.0475, 0.1979, 0.95, 1},
    {0.5938, 0.95, 0.2375, 1},
    {0.95, 0.5938, 0.2375, 1},
    {0.75, 0.75, 0.4875, 1},
    {0.2475, 0.2475, 0.55, 1},
    {0.1875, 0.4688, 0.75, 1},
    {0.55, 0.2017, 0.0275, 1},
    {0.8629, 0.95, 0.4275, 1},
    {0.3375, 0.75, 0.4062, 1},
    {0.95, 0.4275, 0.5146, 1},
    {0.75, 0.6125, 0.3375, 1},
    {0.5125, 0.75, 0.0375, 1},
    {0.75, 0.0375, 0.0375, 1},
    {0.0375, 0.0375, 0.75, 1},
    {0.6175, 0.95, 0.7837, 1},
    {0.95, 0.2375, 0.8312, 1},
    {0.95, 0.0475, 0.6492, 1},
    {0.75, 0.4875, 0.5313, 1},
    {0.4875, 0.75, 0.75, 1},
    {0.55, 0.0275, 0.4629, 1},
    {0.8629, 0.4275, 0.95, 1},
    {0.475, 0.2375, 0.95, 1},
    {0.75, 0.6312, 0.0375, 1},
    {0.1875, 0.75, 0.75, 1},
    {0.0475, 0.95, 0.3483, 1},
    {0.2375, 0.95, 0.95, 1},
    {0.3938, 0.0375, 0.75, 1},
    {0.55, 0.55, 0.0275, 1},
    {0.4062, 0.3375, 0.75, 1},
    {0.3896, 0.3575, 0.55, 1},
    {0.0275, 0.55, 0.1146, 1},
    {0.0275, 0.55, 0.55, 1},
    {0.4275, 0.4275, 0.95, 1},
    {0.55, 0.0275, 0.0275, 1},
    {0.3758, 0.55, 0.0275, 1},
    {0.4275, 0.95, 0.6887, 1},
    {0.0275, 0.2017, 0.55, 1},
};
// clang-format on

}  // namespace

void InitObjectPalette() {
  // A second call returns at once, so the table is allocated only once.
  if (ObjectPalette) return;
  // Prefilled with opaque black, then fully overwritten below; on a null result
  // CheckAllocationOrExit2 ends the program, so the loop never sees a null pointer.
  ColorRGBA* palette = ModelAllocateFilled<ColorRGBA>(kObjectPaletteSize, ColorRGBA(0, 0, 0, 1));
  CheckAllocationOrExit2(palette);
  // The table's fourth column is not read: alpha is always set to 1 here.
  for (int i = 0; i < kObjectPaletteSize; ++i)
    palette[i] = ColorRGBA(kPalette[i][0], kPalette[i][1], kPalette[i][2], 1.0f);
  ObjectPalette = palette;
}

ColorRGBA PaletteOrRandomColor(int32_t i) {
  // A negative index, an index of 100 or more, or a palette not yet built all fall through to a
  // random colour; for example, i = 100 gives a random colour.
  if (i >= 0 && i < kObjectPaletteSize && ObjectPalette) return ObjectPalette[i];
  // Each declarator is initialised in turn, so red is drawn first, then green, then blue.
  const float red = RandomUnitFloat(), green = RandomUnitFloat(), blue = RandomUnitFloat();
  return ColorRGBA(red, green, blue, 1.0f);
}

void ColorSceneObjects() {
  // Without a colour array or scene object list, or with only one object, the colours are left as
  // they are.
  if (!MeshRecord.Colors || !SceneObjectList || SceneObjectCount <= 1) return;
  // A negative vertex count is treated as 0, so nothing is written.
  const int64_t nv = std::max<int64_t>(MeshRecord.VertexCount, 0);
  int64_t k = 0;
  for (int32_t i = 0; i < SceneObjectCount; ++i) {
    const ColorRGBA c = PaletteOrRandomColor(i);
    vtkPolyData* data = SceneObjectList[i].PolyData;
    // An object without geometry takes no vertices but still uses up its index, so later objects
    // keep colour i.
    const int64_t n = data ? int64_t(data->GetNumberOfPoints()) : 0;
    // Example: with nv = 10 and objects of 6 and 7 points, vertices 0 to 5 take colour 0 and 6 to
    // 9 take colour 1. The last 3 points get no colour, and any later object writes nothing.
    const int64_t end = std::min(k + n, nv);
    for (; k < end; ++k) MeshRecord.Colors[k] = ColorRGBA(c.r, c.g, c.b, 1.0f);
  }
}
