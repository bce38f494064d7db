/*
 * Converts the phase maps into the scan's points each frame. UpdateScanCloud reads the window's
 * set-up through ScanModuleHooks and converts by reference phase difference or without a
 * reference. It then optionally centres the points and rotates them about X, Y and Z in that
 * order. Last, it refreshes MeshRecord's bounds, centre and extent and sends the size text back
 * through the same hook record. The record is a function-local static, so the window code can
 * install its callbacks before the first update runs.
 */
#include "scanning/scan_cloud_update.h"

#include <cmath>
#include <cstdio>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "scanning/phase_to_points.h"
#include "scanning/scan_grid.h"
#include "scanning/state.h"

namespace {

// The angle in radians as the update keeps it: single precision.
inline float Radians(float degrees) { return static_cast<float>(degrees / 57.29577951308232); }

// Each turns the points by -a about its axis (right-handed).
void RotateAboutX(Vec3f* p, int n, float degrees) {
  const float a = Radians(degrees), c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < n; ++i) {
    // Both old components are read before either is written. With 90 degrees (c = 0, s = 1), the
    // point (0, 1, 0) becomes y = 0, z = -1.
    const float y = p[i].y, z = p[i].z;
    p[i].y = y * c + z * s;
    p[i].z = z * c - y * s;
  }
}

void RotateAboutY(Vec3f* p, int n, float degrees) {
  const float a = Radians(degrees), c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < n; ++i) {
    const float x = p[i].x, z = p[i].z;
    p[i].x = x * c - z * s;
    p[i].z = z * c + x * s;
  }
}

void RotateAboutZ(Vec3f* p, int n, float degrees) {
  const float a = Radians(degrees), c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < n; ++i) {
    const float x = p[i].x, y = p[i].y;
    p[i].x = x * c + y * s;
    p[i].y = y * c - x * s;
  }
}

}  // namespace

ScanModuleHooksRecord& ScanModuleHooks() {
  static ScanModuleHooksRecord hooks;
  return hooks;
}

// Out-of-range components are zeroed in the caller's vector, not a copy. For example, (1e9, 20,
// 30) prints as "W=0.00 \nH=20.00 \nD=30.00".
std::string FormatScanSizeText(Vec3f& size) {
  auto fix = [](float& v) {
    if (v < -1e8f || v > 1e8f) v = 0.0f;
  };
  fix(size.x);
  fix(size.y);
  fix(size.z);
  char text[400];
  std::snprintf(text, sizeof(text), "W=%.2f \nH=%.2f \nD=%.2f", size.x, size.y, size.z);
  return text;
}

int UpdateScanCloud() {
  // Returning here leaves MeshRecord and RenderStep as the last update set them.
  if (!ScanPointUpdate || !ScanRenderingOn) return 0;
  ScanSetupValues v;
  if (!ScanModuleHooks().read_setup || !ScanModuleHooks().read_setup(v)) return 0;
  Vec3f* points = ScanCloud.ScanPoints;
  int count = 0;
  if (ReferenceMode) {
    // The reference conversion runs only when both phase maps exist at the same size.
    if (points && !PhaseMapSet.ObjectPhase.empty() &&
        PhaseMapSet.ReferencePhase.size() == PhaseMapSet.ObjectPhase.size())
      count =
          PhaseDifferenceToPoints(points, ScanCloud.ScanColors, PhaseMapSet.ReferencePhase, v.P,
                                  v.D, v.Do, v.L, v.W, v.H, v.X, v.Y, v.Z, v.step, v.remove_ref);
  } else if (ReferenceFreeMode) {
    if (points && !PhaseMapSet.ObjectPhase.empty())
      count =
          PhaseToPoints(v.Width, points, ScanCloud.ScanColors, v.Height, v.Skew, v.Scale, v.step);
  } else {
    return 0;
  }

  if (count > 0) {
    // Centring comes before the rotations, so with barycenter on they turn about the points'
    // centre rather than the origin.
    if (v.barycenter) CenterPoints(count, points, points);
    if (v.x_rotation != 0.0f) RotateAboutX(points, count, v.x_rotation);
    if (v.y_rotation != 0.0f) RotateAboutY(points, count, v.y_rotation);
    if (v.z_rotation != 0.0f) RotateAboutZ(points, count, v.z_rotation);
    ComputeBoundingBox(MeshRecord.BoundsMax, MeshRecord.BoundsMin, points, count);
    MeshRecord.Center = (MeshRecord.BoundsMin + MeshRecord.BoundsMax) * 0.5f;
    // Each component is |min| + |max|, not max - min. Bounds of -10..30 give 40, the same as the
    // span, but bounds of 10..30 also give 40, not 20.
    MeshRecord.Extent = AbsVector(MeshRecord.BoundsMin) + AbsVector(MeshRecord.BoundsMax);
  } else {
    // Nothing converted: no bounds to keep from an earlier scan.
    MeshRecord.BoundsMax = MeshRecord.BoundsMin = MeshRecord.Center = MeshRecord.Extent = Vec3f();
  }
  // RenderStep is stored even when nothing was converted, and the triangulation and export read it
  // through LiveScanGrid.
  RenderStep = v.step;
  // MeshRecord.Extent goes in by reference, so out-of-range components are zeroed in the model's
  // extent itself.
  const std::string text = FormatScanSizeText(MeshRecord.Extent);
  if (ScanModuleHooks().show_size_text) ScanModuleHooks().show_size_text(text);
  return count;
}
