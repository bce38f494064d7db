// Camera arithmetic: the projection of a frame, the zoom steps, the presets.
#include "app/view/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/view/view_state.h"

namespace {

TEST(CameraFrustum, PerspectiveAndParallelPlanesFollowTheModelSize) {
  const Vec3f extent{2, 2, 2};  // S = 6, |extent| = sqrt(12)
  const float len = std::sqrt(12.0f);
  for (bool parallel : {false, true}) {
    const CameraFrustum f = ComputeCameraFrustum(6.0f, extent, 400, 300, parallel);
    EXPECT_EQ(f.parallel, parallel);
    EXPECT_DOUBLE_EQ(f.distance, 6.0);
    EXPECT_NEAR(f.near_plane, 6.0 / len, 1e-6);
    EXPECT_NEAR(f.far_plane, 2.0 * len + 6.0 + 6.0 / len, 1e-5);
    EXPECT_DOUBLE_EQ(f.aspect, 400.0 / 300.0);
    EXPECT_NEAR(f.left, -0.5 * 400 * 0.001 * 6, 1e-6);
    EXPECT_NEAR(f.top, 0.5 * 300 * 0.001 * 6, 1e-6);
  }
}

TEST(CameraFrustum, EmptyViewUsesDistance250AndStaysFinite) {
  // Zero size falls back to distance 250. A zero height is treated as 1, so the aspect is 640.
  const CameraFrustum f = ComputeCameraFrustum(0.0f, Vec3f{0, 0, 0}, 640, 0, false);
  EXPECT_DOUBLE_EQ(f.distance, 250.0);
  EXPECT_TRUE(std::isfinite(f.near_plane));
  EXPECT_TRUE(std::isfinite(f.far_plane));
  EXPECT_GT(f.near_plane, 0.0);
  EXPECT_GT(f.far_plane, f.near_plane);
  EXPECT_DOUBLE_EQ(f.aspect, 640.0);  // a zero height counts as 1
}

TEST(CameraFrustum, EyeNeverReachesOrPassesItsTarget) {
  const Vec3f extent{1, 2, 3};  // S = 6
  // Each pulled-in distance is held at 1% of S = 6, i.e. 0.06, or more, keeping the planes
  // positive and ordered.
  for (float d : {0.001f, -0.5f, -6.0f, -100.0f}) {
    const CameraFrustum f = ComputeCameraFrustum(d, extent, 100, 100, false);
    EXPECT_GE(f.distance, 0.06 - 1e-9) << d;
    EXPECT_GT(f.near_plane, 0.0);
    EXPECT_GT(f.far_plane, f.near_plane);
  }
  // With a zero extent, distance stays 250 whatever the zoom.
  EXPECT_DOUBLE_EQ(ComputeCameraFrustum(-3.0f, Vec3f{}, 10, 10, false).distance, 250.0);
}

TEST(ZoomSteps, WheelStepFollowsTheDecadeGrid) {
  struct Case {
    float zoom;
    double size;
    float step;
  } cases[] = {
      {0.0f, 3.0, 1.0f / (13 * 0.05f * 8)},     // D 3: s 0.667, h 0.05, r 13.3
      {0.0f, 100.0, 1.0f / (4 * 0.005f * 8)},   // D 100: r 4, step D / 16
      {150.0f, 100.0, 1.0f / (16 * 0.0005f * 8)},  // D 250
      {-10.0f, 0.0, 1.0f / (4 * 0.05f * 8)},    // D 10 from a negative zoom
  };
  // The tolerance is relative, one part in ten thousand of each step.
  for (const Case& c : cases) EXPECT_NEAR(WheelZoomStep(c.zoom, c.size), c.step, 1e-4 * c.step);
}

TEST(ZoomSteps, EmptyViewZoomIsFinite) {
  const float step = WheelZoomStep(0.0f, 0.0);
  EXPECT_TRUE(std::isfinite(step));
  // An empty view gives the same step at zoom 0 as at zoom 250, which is its fallback distance.
  EXPECT_NEAR(step, WheelZoomStep(250.0f, 0.0), 1e-6);
  const float tiny = WheelZoomStep(1e-38f, 0.0);
  EXPECT_TRUE(std::isfinite(tiny));
  const float dragged = DragZoom(0.0f, 0.0, 25, 0.006f);
  EXPECT_TRUE(std::isfinite(dragged));
  EXPECT_GE(DragZoom(0.0f, 0.0, -25, 0.006f), 0.0f);
}

TEST(ZoomSteps, DragZoomsByPixelsAndStopsInFrontOfTheTarget) {
  // D 100: h 0.005, floor(r) 4; 10 pixels at speed 0.006 = 3 units.
  EXPECT_NEAR(DragZoom(0.0f, 100.0, 10, 0.006f), 3.0f, 1e-4);
  EXPECT_NEAR(DragZoom(0.0f, 100.0, -10, 0.006f), -3.0f, 1e-4);
  float zoom = 0.0f;
  // Two hundred large inward drags cannot carry the eye past the target.
  for (int i = 0; i < 200; ++i) zoom = DragZoom(zoom, 100.0, -400, 0.006f);
  EXPECT_FLOAT_EQ(zoom, -99.0f);  // distance 1% of S
  EXPECT_FLOAT_EQ(ClampZoomInFront(-150.0f, 100.0), -99.0f);
  // A positive zoom (moving away) is left unclamped.
  EXPECT_FLOAT_EQ(ClampZoomInFront(5.0f, 100.0), 5.0f);
}

TEST(ViewPresets, SetRotationsAndFlags) {
  struct Case {
    ViewPreset preset;
    int flag;  // besides Top; -1 none
  } cases[] = {{ViewPreset::Top, -1},          {ViewPreset::Bottom, kPresetBottom},
               {ViewPreset::Front, kPresetFront}, {ViewPreset::Back, kPresetBack},
               {ViewPreset::Right, kPresetRight}, {ViewPreset::Left, kPresetLeft}};
  for (const Case& c : cases) {
    ViewState = ViewStateRecord();
    ViewState.Zoom = 7;
    ViewState.PanX = 2;
    ViewState.RotX = 30;
    ViewState.RotZ = 12;
    // Selecting Back first shows that a new preset clears the earlier flags.
    SelectViewPreset(ViewPreset::Back);  // earlier flags are cleared
    SelectViewPreset(c.preset);
    // Every preset zeroes RotX and RotY, keeps RotZ, zoom and pan, and sets the Top flag together
    // with its own flag.
    EXPECT_EQ(ViewState.RotX, 0.0f);
    EXPECT_EQ(ViewState.RotY, 0.0f);
    EXPECT_EQ(ViewState.RotZ, 12.0f);
    EXPECT_EQ(ViewState.Zoom, 7.0f);
    EXPECT_EQ(ViewState.PanX, 2.0f);
    for (int f = 0; f < kPresetFlagCount; ++f)
      EXPECT_EQ(ViewState.PresetFlags[f], (f == kPresetTop || f == c.flag) ? 1 : 0);
  }
  // Reset View zeroes zoom and pan, sets RotY to 15, keeps RotZ and clears every flag.
  SelectViewPreset(ViewPreset::ResetView);
  EXPECT_EQ(ViewState.Zoom, 0.0f);
  EXPECT_EQ(ViewState.PanX, 0.0f);
  EXPECT_EQ(ViewState.RotY, 15.0f);
  EXPECT_EQ(ViewState.RotZ, 12.0f);  // kept
  for (int f = 0; f < kPresetFlagCount; ++f) EXPECT_EQ(ViewState.PresetFlags[f], 0);
}

}  // namespace
