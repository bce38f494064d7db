#pragma once
// Camera arithmetic of the 3D view, without OpenGL: the model size, the
// projection the frame sets up, the zoom steps of wheel, drag and keys, and
// the view presets. The camera looks at the origin from (0, 0, distance).
#include "model/types.h"

// S: Extent.x + Extent.y + Extent.z, in double precision.
double ModelSize(const Vec3f& extent);
// S of the current model.
double CurrentModelSize();

// The projection for a camera distance d (before the look-at).
struct CameraFrustum {
  bool parallel = false;
  double distance = 0.0;  // the eye's z after the guards below
  double near_plane = 0.0, far_plane = 0.0;
  double fovy = 45.0, aspect = 1.0;                  // perspective
  double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;  // parallel (near plane is -near)
};
// d = 0 gives 250. The eye never reaches or passes the target: below 1% of S
// (or, for an empty model, at or behind it) the distance is held there. A zero
// extent (empty view) is taken as length 1 for the near and far planes.
CameraFrustum ComputeCameraFrustum(float distance, const Vec3f& extent, int width, int height,
                                   bool parallel);

// The decade-based scale of zoom steps at camera distance |zoom + S|. An empty
// view (distance 0) is measured at 250, the distance the projection uses.
struct ZoomScale {
  float distance = 0.0f;  // D
  float half_decade = 0.0f;  // h
  float steps = 0.0f;  // floor(r), 2 to 19
};
ZoomScale ComputeZoomScale(float zoom, double model_size);
// One wheel notch: about D / 16.
float WheelZoomStep(float zoom, double model_size);
// Zoom after a vertical drag of dy pixels with the given speed setting.
float DragZoom(float zoom, double model_size, int dy, float zoom_speed);
// Keeps the eye in front of the target: zoom + S >= 1% of |S|.
float ClampZoomInFront(float zoom, double model_size);

enum class ViewPreset { ResetView = 0, Top, Bottom, Front, Back, Right, Left };
// The "View" presets (keys 0 to 6): they write ViewState only.
void SelectViewPreset(ViewPreset preset);
