/*
 * Turns the model store into the Model Properties window's numbers and texts.
 * ComputeModelProperties reads the counts, geometry and bounds, ModelPropertyNumbers lays them out
 * in the order of kModelPropertyFields, and ModelPropertyTexts formats each one and replaces the
 * centre's placeholder with FormatCentreOfMass.
 */
#include "model/model_properties.h"

#include <cstdio>

#include "model/geometry.h"
#include "model/mesh_record.h"

// The order here must match the arrays of ModelPropertyNumbers and ModelPropertyTexts. Index 4 is
// the centre's text field, and the two counts have no tooltip.
const std::array<ModelPropertyField, kModelPropertyFieldCount> kModelPropertyFields = {{
    {"Total No. of Vertices: ", 15, nullptr},
    {"Total No. of Triangles: ", 40, nullptr},
    {"Surface Area: ", 85, "Surface area of the current model."},
    {"Surface Volume: ", 110, "Surface volume of the current model."},
    {"Center of Mass: ", 135, "Center of mass of the current model."},
    {"Bbox Volume: ", 160, "Volume of the bounding box"},
    {"Width: ", 205, "Mounding box width of the current model."},
    {"Height: ", 230, "Mounding box height of the current model."},
    {"Depth: ", 255, "Mounding box depth of the current model."},
    {"Min X: ", 300, "Minimum X of the bounding box."},
    {"Min Y: ", 325, "Minimum Y of the bounding box."},
    {"Min Z: ", 350, "Minimum Z of the bounding box."},
    {"Max X: ", 395, "Maximum X of the bounding box."},
    {"Max Y: ", 420, "Maximum Y of the bounding box."},
    {"Max Z: ", 445, "Maximum Z of the bounding box."},
}};

ModelPropertyValues ComputeModelProperties() {
  ModelPropertyValues v;
  v.vertex_count = MeshRecord.VertexCount;
  v.triangle_count = MeshRecord.TriangleCount;
  // Without triangles, the area, volume and centre keep their zero defaults.
  if (MeshRecord.Positions && MeshRecord.Triangles && MeshRecord.TriangleCount > 0)
    ComputeVolumeAreaCentroid(v.volume, v.area, v.centre);
  // The bounds are those of the last RefreshBoundsCenterExtent and are not recomputed here. For
  // example, min (-2, 0, 1) and max (3, 4, 3) give 5 by 4 by 2, a box volume of 40.
  v.box_min = MeshRecord.BoundsMin;
  v.box_max = MeshRecord.BoundsMax;
  v.width = v.box_max.x - v.box_min.x;
  v.height = v.box_max.y - v.box_min.y;
  v.depth = v.box_max.z - v.box_min.z;
  v.box_volume = v.width * v.height * v.depth;
  return v;
}

std::array<double, kModelPropertyFieldCount> ModelPropertyNumbers(const ModelPropertyValues& v) {
  // The 0.0 in slot 4 is the centre's placeholder, which ModelPropertyTexts overwrites.
  return {{double(v.vertex_count), double(v.triangle_count), v.area, v.volume, 0.0, v.box_volume,
           v.width, v.height, v.depth, v.box_min.x, v.box_min.y, v.box_min.z, v.box_max.x,
           v.box_max.y, v.box_max.z}};
}

std::string FormatCentreOfMass(const Vec3f& c) {
  char text[128];
  std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", c.x, c.y, c.z);
  return text;
}

std::array<std::string, kModelPropertyFieldCount> ModelPropertyTexts(const ModelPropertyValues& v) {
  std::array<std::string, kModelPropertyFieldCount> texts;
  const auto numbers = ModelPropertyNumbers(v);
  for (int i = 0; i < kModelPropertyFieldCount; ++i) {
    char text[64];
    // The counts use "%.0f", so 1234 shows as "1234". The rest use "%g": 1234567 shows as
    // "1.23457e+06" and 0.000012345 as "1.2345e-05".
    if (i < 2)
      std::snprintf(text, sizeof text, "%.0f", numbers[size_t(i)]);
    else
      std::snprintf(text, sizeof text, "%g", numbers[size_t(i)]);
    texts[size_t(i)] = text;
  }
  texts[kCentreOfMassField] = FormatCentreOfMass(v.centre);
  return texts;
}
