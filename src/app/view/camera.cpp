/*
 * Camera arithmetic on floats and doubles. It reads MeshRecord.Extent and writes ViewState only
 * for the presets. ComputeCameraFrustum turns a distance into projection planes. ComputeZoomScale
 * measures the eye distance in decades; the wheel and drag steps scale by it, and drag results
 * pass through ClampZoomInFront.
 */
#include "app/view/camera.h"

#include <cmath>

#include "model/mesh_record.h"
#include "app/view/view_state.h"

namespace {
// The eye keeps at least this fraction of the model size from its target.
constexpr double kMinimumDistanceFraction = 0.01;
// Camera distance of an empty view.
constexpr float kEmptyViewDistance = 250.0f;
}  // namespace

double ModelSize(const Vec3f& extent) {
  // A sum, not a diagonal: extent (10, 20, 30) gives 60.
  return double(extent.x) + double(extent.y) + double(extent.z);
}

double CurrentModelSize() { return ModelSize(MeshRecord.Extent); }

CameraFrustum ComputeCameraFrustum(float distance, const Vec3f& extent, int width, int height,
                                   bool parallel) {
  CameraFrustum f;
  f.parallel = parallel;
  const double s = ModelSize(extent);
  double d = distance;
  if (d == 0.0 || !std::isfinite(d)) d = kEmptyViewDistance;
  if (s > 0.0 && std::isfinite(s)) {
    // With S = 60, a distance of 0.2 becomes 0.6.
    if (d < kMinimumDistanceFraction * s) d = kMinimumDistanceFraction * s;
  } else if (d < 0.0) {
    d = kEmptyViewDistance;
  }
  f.distance = d;

  float len = std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);
  if (!(len > 0.0f) || !std::isfinite(len)) len = 1.0f;
  // Extent (3, 4, 0) has length 5, so at d = 100 the near plane is 20 and the far plane is 2 * 5 +
  // 100 + 20 = 130.
  f.near_plane = std::fabs(d) / len;
  f.far_plane = 2.0 * len + d + f.near_plane;

  if (width < 1) width = 1;
  if (height < 1) height = 1;
  f.aspect = double(width) / double(height);
  // The parallel box spans 0.001 * d per pixel: 1000 pixels wide at d = 250 gives -125 to 125.
  const double unit = double(0.001f) * d;
  f.left = -0.5 * width * unit;
  f.right = 0.5 * width * unit;
  f.bottom = -0.5 * height * unit;
  f.top = 0.5 * height * unit;
  return f;
}

ZoomScale ComputeZoomScale(float zoom, double model_size) {
  ZoomScale z;
  float d = std::fabs(static_cast<float>(zoom + model_size));
  if (!(d > 0.0f) || !std::isfinite(d)) d = kEmptyViewDistance;
  float s = 2.0f / d;
  if (!std::isfinite(s)) {  // a distance too small to invert
    d = kEmptyViewDistance;
    s = 2.0f / d;
  }
  // m is the power of ten at or below s. For D = 250: s = 0.008, m = 0.001, h = 0.0005, and r =
  // 16.
  const float m = std::pow(10.0f, std::floor(std::log10(s)));
  const float h = m * 0.5f;
  float r = s / h;
  if (r < 1.0f) r = 1.0f;
  z.distance = d;
  z.half_decade = h;
  z.steps = std::floor(r);
  return z;
}

float WheelZoomStep(float zoom, double model_size) {
  const ZoomScale z = ComputeZoomScale(zoom, model_size);
  // With 16 steps and h = 0.0005, one notch is 1 / 0.064 = 15.6, which is D / 16 for D = 250.
  return 1.0f / (z.steps * z.half_decade * 8.0f);
}

float DragZoom(float zoom, double model_size, int dy, float zoom_speed) {
  const ZoomScale z = ComputeZoomScale(zoom, model_size);
  const float change = float(dy) / ((1.0f / zoom_speed) * z.steps * z.half_decade);
  // A non-finite change, such as one from a NaN speed, leaves the zoom as it was.
  if (!std::isfinite(change)) return zoom;
  return ClampZoomInFront(zoom + change, model_size);
}

float ClampZoomInFront(float zoom, double model_size) {
  const double s = std::fabs(model_size);
  // With S = 60 the least zoom is 0.6 - 60 = -59.4, which puts the eye 0.6 from the target.
  const double least = kMinimumDistanceFraction * s - model_size;
  if (double(zoom) < least) return static_cast<float>(least);
  return zoom;
}

void SelectViewPreset(ViewPreset preset) {
  auto& flags = ViewState.PresetFlags;
  if (preset == ViewPreset::ResetView) {
    ViewState.Zoom = 0.0f;
    ViewState.PanX = 0.0f;
    ViewState.PanY = 0.0f;
    ViewState.RotY = 15.0f;
    ViewState.RotX = 0.0f;
    for (auto& f : flags) f = 0;
    return;
  }
  // Every preset other than ResetView clears the rotation and sets the top flag, then adds its own
  // flag; Top sets only the top flag.
  ViewState.RotY = 0.0f;
  ViewState.RotX = 0.0f;
  for (auto& f : flags) f = 0;
  flags[kPresetTop] = 1;
  switch (preset) {
    case ViewPreset::Bottom: flags[kPresetBottom] = 1; break;
    case ViewPreset::Front: flags[kPresetFront] = 1; break;
    case ViewPreset::Back: flags[kPresetBack] = 1; break;
    case ViewPreset::Right: flags[kPresetRight] = 1; break;
    case ViewPreset::Left: flags[kPresetLeft] = 1; break;
    default: break;
  }
}
