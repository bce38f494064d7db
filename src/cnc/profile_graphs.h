#pragma once
// The cross-section profiles of the "Graphs Module": the top-most surface
// point of the model along a family of parallel lines, one line per sample,
// in six views; written as two-column text files ("%f %f" lines, each float
// with the decimals it needs to read back as itself).
#include <cstdint>
#include <string>

#include "model/types.h"

// The six profiles in the dialog's order.
enum class ProfileKind : int { XZ, YZ, XY, ZY, ZX, YX };
inline constexpr int kProfileKindCount = 6;

struct ProfileView {
  int sweep, depth, fixed;  // axes 0 x, 1 y, 2 z
  const char* row_title;
  const char* offset_label;
  const char* chart_title;
  const char* save_filter;
};
const ProfileView& ProfileViewOf(ProfileKind kind);

// One profile over the box [min, max]: the sweep coordinate steps from min
// by (max - min) / n while it stays <= max; each line at the fixed axis'
// `offset` keeps its hit with the largest depth coordinate (the first in
// triangle order within 0.0001 of it). A line through an edge or a corner of
// the mesh meets the surface there. `out` holds 10 x n points; returns
// how many were written.
int32_t SampleProfile(ProfileKind kind, const Vec3f& min, const Vec3f& max, float offset,
                      int32_t n, Vec3f* out);
int32_t SampleProfileXZ(const Vec3f& min, const Vec3f& max, float offset, int32_t n, Vec3f* out);
int32_t SampleProfileYZ(const Vec3f& min, const Vec3f& max, float offset, int32_t n, Vec3f* out);
int32_t SampleProfileXY(const Vec3f& min, const Vec3f& max, float offset, int32_t n, Vec3f* out);
int32_t SampleProfileZY(const Vec3f& min, const Vec3f& max, float offset, int32_t n, Vec3f* out);
int32_t SampleProfileZX(const Vec3f& min, const Vec3f& max, float offset, int32_t n, Vec3f* out);
int32_t SampleProfileYX(const Vec3f& min, const Vec3f& max, float offset, int32_t n, Vec3f* out);

enum class ProfileFileResult { Written, NoPoints, NotWritten };

// What "Save" says when the profile has no point.
inline constexpr const char* kEmptyProfileText =
    "The cross-section at this offset has no point, so nothing was saved. Choose an offset "
    "that cuts through the model.";

// The model's profile over its bounding box as "%f %f" lines (sweep, then
// depth coordinate; FloatFixedText). NoPoints when no sample line meets the
// model: then no file is written. NotWritten when the file cannot be written
// or the model has no triangles.
ProfileFileResult WriteProfile(ProfileKind kind, const std::string& path, int32_t n,
                               float offset);

// "Save": asks the file and the profile (by the chosen filter) and writes it
// with the dialog's point count and that row's offset.
void SaveProfileGraphs(int32_t n, const float offsets[kProfileKindCount]);
