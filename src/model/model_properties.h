#pragma once
// What the Model Properties window shows, computed from the model store at
// the moment it is asked (counts, surface area, enclosed volume, centre of
// mass and the bounding box of the last refresh), and the texts the fields
// show. Kept apart from the window so that it can be checked headless.
#include <array>
#include <cstdint>
#include <string>

#include "model/types.h"

struct ModelPropertyValues {
  int32_t vertex_count = 0;
  int32_t triangle_count = 0;
  float area = 0.0f;
  float volume = 0.0f;  // signed: negative for inward-facing triangles
  Vec3f centre;
  float box_volume = 0.0f;
  float width = 0.0f, height = 0.0f, depth = 0.0f;
  Vec3f box_min, box_max;
};

// Area, volume and centre are 0 without positions or triangles (a point
// cloud); a flat model gets the area-weighted centre of its triangles.
ModelPropertyValues ComputeModelProperties();

// The fifteen fields in window order: label, y, tooltip (null for none).
struct ModelPropertyField {
  const char* label;
  int y;
  const char* tooltip;
};
constexpr int kModelPropertyFieldCount = 15;
constexpr int kCentreOfMassField = 4;  // the one text field
extern const std::array<ModelPropertyField, kModelPropertyFieldCount> kModelPropertyFields;

// The numbers of the fourteen numeric fields in window order (the centre's
// slot holds 0), as shown: counts as whole numbers, the rest as computed.
std::array<double, kModelPropertyFieldCount> ModelPropertyNumbers(const ModelPropertyValues& v);
// "(%.3f, %.3f, %.3f)".
std::string FormatCentreOfMass(const Vec3f& centre);
// The texts the fifteen fields show: counts as whole numbers, the other
// numbers with six significant digits ("%g"), the centre as above.
std::array<std::string, kModelPropertyFieldCount> ModelPropertyTexts(const ModelPropertyValues& v);
