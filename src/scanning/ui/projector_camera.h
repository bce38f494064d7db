#pragma once
// A camera stand-in that sees the projector, so that real-time scanning runs
// without hardware: each frame it reads the pattern window's pixels from the
// X server and renders them, cast by a projector, onto a known scene in the
// virtual scanner's rig (camera on the axis at z 200, projector 60 to the
// left at the same height, both just covering the 12-unit-high plane at
// z 0). Named for camera N by SORVANE_CAMERA<N>=projector:<W>x<H>,<scene
// file>: the file holds "sphere" (a sphere of radius 3 centred on the plane's
// origin) or anything else (the bare plane), read afresh every frame. Like a
// camera it lags by one frame: a grab returns what the window showed at the
// grab before.
#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>

// The camera's BGR frame (width x height) of the scene lit by the grey
// pattern (what the pattern window shows, row 0 at its top).
cv::Mat RenderProjectedScene(const cv::Mat& pattern, bool sphere, int width, int height);

// The same frames in two parts: where each camera pixel meets a pattern of
// cols x rows (the upper-left pattern pixel of its bilinear sample and the
// weights; u0 -1 where the pixel is unlit), and the sampling of a pattern.
struct ProjectedSceneMap {
  bool sphere = false;
  int width = 0, height = 0, cols = 0, rows = 0;
  std::vector<int32_t> u0, v0;
  std::vector<double> fu, fv;
  void Build(bool sphere_scene, int frame_width, int frame_height, int pattern_cols,
             int pattern_rows);
  bool Fits(bool sphere_scene, int frame_width, int frame_height, const cv::Mat& pattern) const;
  // Dark (8) everywhere for a pattern of another size.
  cv::Mat Render(const cv::Mat& pattern) const;
  // The same into `frame`, whose memory is kept when it already has the size
  // and no one else holds it.
  void RenderInto(const cv::Mat& pattern, cv::Mat& frame) const;
};

inline constexpr float kProjectorSceneSphereRadius = 3.0f;

// Registers the "projector" stand-in kind.
void RegisterProjectorCameraStandIn();
