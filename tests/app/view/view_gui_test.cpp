// The 3D view under Xvfb with Mesa: projection, render modes, input by real
// events, picking, buffer objects and textures, checked by reading back what
// was drawn.
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_refresh.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "settings/state.h"
#include "app/view/camera.h"
#include "app/view/display.h"
#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/mesh_buffers.h"
#include "app/view/normal_lines.h"
#include "app/view/scene_drawing.h"
#include "app/view/textures.h"
#include "app/view/view.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
#include "view_harness.h"

namespace {

using namespace view_harness;
using testing_support::Box;
using testing_support::Icosphere;
using testing_support::MeshData;

struct Mat4d {
  double m[16];
};

// Reads whichever GL matrix `which` names (for example GL_PROJECTION_MATRIX) into a Mat4d in GL's
// column-major order. A context must be current, which RenderFrame or MakeViewCurrent provide in
// the tests below.
Mat4d ReadMatrix(GLenum which) {
  Mat4d r;
  glGetDoublev(which, r.m);
  return r;
}

// What GLU builds on an identity projection from the given calls.
template <class Build>
Mat4d GluProjection(Build build) {
  // Pushes and later pops the projection stack, so the view's own projection survives the
  // comparison. It ends in GL_MODELVIEW mode, which is the mode the overlay test expects every
  // frame to leave behind.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  build();
  Mat4d r = ReadMatrix(GL_PROJECTION_MATRIX);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  return r;
}

void ExpectMatrixNear(const Mat4d& expected, const Mat4d& actual, double relative) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(actual.m[i], expected.m[i], relative * (1.0 + std::fabs(expected.m[i]))) << i;
}

TEST(ViewProjection, PerspectiveAndLookAtEqualGlu) {
  ShowModel(Box({-1, -2, -3}, {1, 2, 3}));  // extent (2, 4, 6), S = 12
  ViewState.Zoom = 3.0f;
  RenderFrame();
  const Mat4d actual = ReadMatrix(GL_PROJECTION_MATRIX);
  // The test expects the eye distance to be S plus Zoom: 12 + 3 = 15. len is the extent diagonal,
  // sqrt(56) ≈ 7.48. That gives near ≈ 15 / 7.48 ≈ 2.00 and far ≈ 2 × 7.48 + 15 + 2.00 ≈ 31.97.
  const double d = 15.0, len = std::sqrt(4.0 + 16.0 + 36.0);
  const double near_plane = d / len, far_plane = 2 * len + d + near_plane;
  const Mat4d expected = GluProjection([&] {
    gluPerspective(45.0, double(kWidth) / kHeight, near_plane, far_plane);
    gluLookAt(0, 0, d, 0, 0, 0, 0, 1, 0);
  });
  ExpectMatrixNear(expected, actual, 1e-5);
  // Between frames the modelview is the identity: the look-at lives in the projection.
  const Mat4d modelview = ReadMatrix(GL_MODELVIEW_MATRIX);
  // Indices 0, 5, 10 and 15 are the diagonal of a 4 × 4 column-major matrix; all other entries
  // must be exactly zero.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview.m[i], (i % 5 == 0) ? 1.0 : 0.0);
}

TEST(ViewProjection, ParallelUsesOrthoScaledByTheDistance) {
  ShowModel(Box({-1, -2, -3}, {1, 2, 3}));
  ViewState.Parallel = 1;
  RenderFrame();
  // Zoom keeps its value from ShowModel, so the distance is S = 12, and the near plane is 12 /
  // 7.48 ≈ 1.60.
  const double d = 12.0, len = std::sqrt(56.0), near_plane = d / len;
  // One pixel spans 0.001 × distance model units. The factor goes through float first to match the
  // rounding of a float constant. The half-width of the ortho box is therefore 0.5 × kWidth ×
  // 0.012.
  const double u = double(0.001f) * d;
  const Mat4d expected = GluProjection([&] {
    // The near bound of the ortho box is negated, so the box also reaches in front of the eye.
    glOrtho(-0.5 * kWidth * u, 0.5 * kWidth * u, -0.5 * kHeight * u, 0.5 * kHeight * u, -near_plane,
            2 * len + d + near_plane);
    gluLookAt(0, 0, d, 0, 0, 0, 0, 1, 0);
  });
  ExpectMatrixNear(expected, ReadMatrix(GL_PROJECTION_MATRIX), 1e-5);
}

TEST(ViewProjection, SceneMatrixHoldsPresetPanAndRotations) {
  ShowModel(Box({-1, -1, -1}, {1, 1, 1}));
  SelectViewPreset(ViewPreset::Front);
  ViewState.PanX = 0.5f;
  ViewState.PanY = -0.25f;
  ViewState.RotX = 10.0f;
  ViewState.RotY = 20.0f;
  ViewState.RotZ = 30.0f;
  RenderFrame();
  // Builds the expected scene matrix the same way: translate by the pan, then rotate about X, Y
  // and Z in that order. It has no extra term for the Front preset, and the push and pop keep the
  // view's modelview untouched.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0.5f, -0.25f, 0.0f);
  glRotatef(10.0f, 1, 0, 0);
  glRotatef(20.0f, 0, 1, 0);
  glRotatef(30.0f, 0, 0, 1);
  float expected[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, expected);
  glPopMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(ViewState.SceneMatrix[i], expected[i], 1e-6) << i;
}

TEST(ViewProjection, EmptyViewStaysFinite) {
  OpenView();
  // With the model cleared, the wheel events and the frame run with nothing to size the view by.
  // Every projection entry and the zoom must still stay finite.
  ResetSystem(true);
  for (int i = 0; i < 5; ++i) HandleMouse(kWheelUp, kButtonDown, 10, 10, 0);
  RenderFrame();
  const Mat4d p = ReadMatrix(GL_PROJECTION_MATRIX);
  for (double v : p.m) EXPECT_TRUE(std::isfinite(v));
  EXPECT_TRUE(std::isfinite(ViewState.Zoom));
}

// --- Render modes ------------------------------------------------------------

struct Coverage {
  // Pixel counts for one frame. red and cyan are strongly saturated pixels, and dark_inside counts
  // near-black pixels that lie inside a reference silhouette.
  int lit = 0;
  int red = 0, cyan = 0, dark_inside = 0;
};

// A pixel counts as red when R > 150 and G, B < 60; cyan is the reverse. dark_inside is only
// counted when `filled` is given: a pixel below 40 in every channel where `filled` was lit is a
// hole inside the model's outline.
Coverage Measure(const Frame& f, const Frame* filled = nullptr) {
  Coverage c;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const unsigned char* p = f.At(x, y);
      if (f.Lit(x, y)) ++c.lit;
      if (p[0] > 150 && p[1] < 60 && p[2] < 60) ++c.red;
      if (p[0] < 60 && p[1] > 150 && p[2] > 150) ++c.cyan;
      if (filled && filled->Lit(x, y) && p[0] < 40 && p[1] < 40 && p[2] < 40) ++c.dark_inside;
    }
  return c;
}

TEST(RenderModes, ShadedWireframePointsAndOverlaysDrawWhatTheTogglesSay) {
  ShowModel(Icosphere(1));
  const Frame flat = RenderFrame();
  const int filled = flat.CountLit();
  // Guards the later ratios: they divide `filled` by 3, 5 and 10, so a tiny or empty render would
  // make them meaningless.
  ASSERT_GT(filled, 5000);
  EXPECT_TRUE(flat.Lit(kWidth / 2, kHeight / 2));
  EXPECT_FALSE(flat.Lit(5, 5));

  SetRenderToggle(kToggleShading, true);
  const Frame smooth = RenderFrame();
  EXPECT_EQ(FlatMode, 0);
  EXPECT_NE(MeshBuffers.Position, 0u);
  EXPECT_NE(MeshBuffers.Index, 0u);
  // Smooth shading must cover the same area as flat shading to within 3 %. It also has to leave
  // FlatMode at 0 and the position and index buffers created.
  EXPECT_NEAR(smooth.CountLit(), filled, 0.03 * filled);

  // Smooth shading without buffer objects draws the same, triangle by triangle.
  BuffersEnabled = 0;
  const Frame immediate = RenderFrame();
  // The buffer path is switched back on before the check, so a failure here does not leak the
  // immediate path into later frames.
  BuffersEnabled = 1;
  EXPECT_NEAR(immediate.CountLit(), filled, 0.03 * filled);
  SetRenderToggle(kToggleShading, false);

  SetRenderToggle(kToggleWireframe, true);
  const Frame wire = RenderFrame();
  const Coverage w = Measure(wire, &flat);
  EXPECT_GT(w.lit, filled / 10);
  // A wireframe leaves dark gaps inside the outline that flat shading had filled. At least a fifth
  // of the filled area must be such gaps.
  EXPECT_GT(w.dark_inside, filled / 5);  // holes between the lines
  // With the hidden-line toggle off, the wireframe is expected to light fewer pixels than the
  // frame measured with it on.
  SetRenderToggle(kToggleHLines, false);
  RenderFrame();
  const int hidden_removed = RenderFrame().CountLit();  // culling acts a frame later
  EXPECT_LT(hidden_removed, w.lit);
  SetRenderToggle(kToggleHLines, true);
  SetRenderToggle(kToggleWireframe, false);

  SetRenderToggle(kTogglePoints, true);
  const int points = RenderFrame().CountLit();
  // Icosphere(1) has 42 vertices. Each point should cover at least two pixels, yet all of them
  // together should stay well below the filled area.
  EXPECT_GT(points, 42 * 2);  // 42 vertices of a few pixels each
  EXPECT_LT(points, filled / 5);
  SetPointDetail(10);
  // Point detail 10 is expected to draw under a third of the pixels drawn at detail 1.
  EXPECT_LT(RenderFrame().CountLit(), points / 3);
  SetPointDetail(1);
  SetRenderToggle(kTogglePoints, false);

  SetRenderToggle(kToggleMesh, true);
  const Coverage edges = Measure(RenderFrame(), &flat);
  // Mesh edges drawn over flat shading must darken at least 300 more pixels inside the outline
  // than flat shading alone.
  EXPECT_GT(edges.dark_inside, Measure(flat, &flat).dark_inside + 300);
  SetRenderToggle(kToggleMesh, false);

  // The silhouette draws only a red outline: a small lit area with an unlit centre.
  SilhouetteShown = 1;
  const Frame outline = RenderFrame();
  SilhouetteShown = 0;
  const Coverage s = Measure(outline);
  EXPECT_GT(s.red, 200);
  EXPECT_LT(s.lit, filled / 3);
  EXPECT_FALSE(outline.Lit(kWidth / 2, kHeight / 2));

  SetRenderToggle(kToggleBBox, true);
  EXPECT_GT(Measure(RenderFrame()).cyan, 100);
  SetRenderToggle(kToggleBBox, false);
}

TEST(RenderModes, EveryOverlayLeavesTheStacksAndStateAsItFoundThem) {
  ShowModel(Icosphere(2));
  MakeViewCurrent();
  // The first texts make the GL font's display lists, where Mesa reports
  // running out of memory for the empty glyphs; that frame comes first.
  SetRenderToggle(kToggleInfo, true);
  // This warm-up frame creates the font lists. The loop after it drains every pending GL error, so
  // the per-mode checks below only see errors from their own frame.
  RenderFrame();
  while (glGetError() != GL_NO_ERROR) {
  }
  // Two border segments, normal lines, every toggle of the bottom row.
  MeshRecord.BorderEdgeSegments = ModelAllocateZeroed<Vec3f>(4);
  MeshRecord.BorderEdgeSegments[1] = Vec3f(1, 1, 1);
  MeshRecord.BorderEdgeSegments[3] = Vec3f(-1, 1, 1);
  MeshRecord.BorderEdgeCount = 2;
  // Points, wireframe and animate are left out here: the first two are varied per mode below.
  for (int i = 0; i < kToggleCount; ++i)
    if (i != kTogglePoints && i != kToggleWireframe && i != kToggleAnimate) SetRenderToggle(i, true);
  FaceNormalToggleCallback(true);
  VertexNormalToggleCallback(true);
  Settings.AxisSize = 1.0f;
  TriangleIdsShown = 1;
  // Modes 0 to 3 are plain, points, wireframe and silhouette. After each frame, both attribute
  // stacks must be empty and both matrix stacks must hold only their base entry. Modelview must be
  // the current mode, no buffer may be bound, and stencil test and vertex arrays must be off.
  for (int mode = 0; mode < 4; ++mode) {
    SetRenderToggle(kTogglePoints, mode == 1);
    SetRenderToggle(kToggleWireframe, mode == 2);
    SilhouetteShown = mode == 3;
    const Frame f = RenderFrame();
    EXPECT_GT(f.CountLit(), 1000) << mode;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << mode;
    GLint depth = -1;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 0) << mode;
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 0) << mode;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << mode;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << mode;
    GLint mode_now = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode_now);
    EXPECT_EQ(mode_now, GL_MODELVIEW) << mode;
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << mode;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << mode;
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST)) << mode;
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)) << mode;
  }
  SilhouetteShown = 0;
  TriangleIdsShown = 0;
  // A grid size of 0 from a hand-edited settings file cannot hang the frame.
  Settings.GridSize = 0.0f;
  RenderFrame();
  Settings.GridSize = -3.0f;
  RenderFrame();
}

TEST(RenderModes, BackgroundGradientAndInformationTexts) {
  ShowModel(Icosphere(1));
  ModelLoaded = 0;
  // SettingsRecord() restores the defaults. Axis size 0 keeps the axes from covering the sampled
  // pixels.
  Settings = SettingsRecord();  // black at the top, (0.45, 0.5, 0.9) at the bottom
  Settings.AxisSize = 0.0f;
  const Frame f = RenderFrame();
  const unsigned char* top = f.At(kWidth / 2, 0);
  const unsigned char* bottom = f.At(kWidth / 2, kHeight - 1);
  // The top row must be almost black: its three channels summed stay under 10.
  EXPECT_LT(top[0] + top[1] + top[2], 10);
  // The bottom row must match the default colour to within 3 of 255: 0.45 × 255 ≈ 115, 0.5 × 255 ≈
  // 128 and 0.9 × 255 ≈ 230.
  EXPECT_NEAR(bottom[0], 0.45 * 255, 3);
  EXPECT_NEAR(bottom[1], 0.5 * 255, 3);
  EXPECT_NEAR(bottom[2], 0.9 * 255, 3);
  // The status line and the cube show only while "Info" is on.
  Settings.BackgroundBottom[0] = Settings.BackgroundBottom[1] = Settings.BackgroundBottom[2] = 0;
  // Counts the pixels above 100 in the half-open rectangle [x0, x1) × [y0, y1). Here y counts rows
  // from the top.
  auto lit_in = [](const Frame& fr, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += fr.Lit(x, y, 100);
    return n;
  };
  const Frame quiet = RenderFrame();
  EXPECT_EQ(lit_in(quiet, 0, kHeight - 20, 120, kHeight), 0);
  SetRenderToggle(kToggleInfo, true);
  // The first frame after switching Info on is discarded; only the second is measured.
  RenderFrame();
  const Frame info = RenderFrame();
  EXPECT_GT(lit_in(info, 0, kHeight - 20, 120, kHeight), 20);                 // status line
  EXPECT_GT(lit_in(info, kWidth - 60, kHeight - 70, kWidth, kHeight), 20);   // the cube
  SetRenderToggle(kToggleInfo, false);
  ModelLoaded = 1;
}

// The rightmost lit column of a text drawn at (10, 10) on black.
int TextRightEdge(const char* text) {
  // A pixel-sized ortho projection makes (10, 10) a window position counted from the lower left.
  // Both matrices are pushed here and popped after the read-back.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawText3D(text, 10, 10, 0, 1, 1, 1);
  std::vector<unsigned char> px(size_t(kWidth) * kHeight * 3);
  // The read uses the back buffer with pack alignment 1, so each row is exactly 3 × kWidth bytes
  // with no padding.
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // Only the red channel is tested, since the text is drawn white. A result of −1 means nothing
  // was lit.
  int right = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (px[3 * (size_t(y) * kWidth + x)] > 100) right = std::max(right, x);
  return right;
}

TEST(RenderModes, TextKeepsTheWidthOfItsSpaces) {
  ShowModel(Icosphere(1));
  RenderFrame();  // the view's context is current from here
  const int joined = TextRightEdge("abab");
  const int spaced = TextRightEdge("ab  ab");
  ASSERT_GT(joined, 10);
  // Two spaces must push the end of the text at least 5 pixels further right than the same letters
  // with no spaces.
  EXPECT_GT(spaced, joined + 4) << "the spaces took no room";
}

TEST(RenderModes, ProjectiveTexturingLaysTheTextureFromTheProjector) {
  ShowModel(Icosphere(2));
  MakeViewCurrent();
  std::vector<unsigned char> pixels(4 * 4 * 3);
  // Only byte 2 of each 3-byte pixel is set. In BGR order that makes every pixel pure red.
  for (size_t i = 0; i < pixels.size(); i += 3) pixels[i + 2] = 255;  // red, stored BGR
  // The image fields read as channels, width, height, bytes per row and data, as the padded cases
  // in the texture tests show. Here: 3 channels, 4 × 4 pixels, 12 bytes per row.
  ModelTexture = CreateTextureFromImage({3, 4, 4, 12, pixels.data()});
  ViewState.PlainProjection = 0;
  const Frame f = RenderFrame();
  const unsigned char* centre = f.At(kWidth / 2, kHeight / 2);
  // The sphere's centre must pick up the red texture: R above 60 with G and B nearly zero.
  EXPECT_GT(centre[0], 60);
  EXPECT_LT(centre[1], 10);
  EXPECT_LT(centre[2], 10);
  // Camera and projector: 45 degrees, near 0.1, far 10000, looking at the origin.
  Mat4d expected = GluProjection([] { gluPerspective(45.0, double(kWidth) / kHeight, 0.1, 10000.0); });
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(CameraProjectionMatrix[i], expected.m[i], 1e-4);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(ProjectorProjectionMatrix[i], expected.m[i], 1e-4);
  expected = GluProjection([] { gluLookAt(0, 0, 6.0, 0, 0, 0, 0, 1, 0); });
  // The projector sits at z = 6 on the axis, looking at the origin with +Y up.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(ProjectorViewMatrix[i], expected.m[i], 1e-5);
  // The frame leaves texture generation off again.
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_Q));
  ViewState.PlainProjection = 1;
  DeleteTexture(ModelTexture);
  ModelTexture = 0;
}

TEST(RenderModes, NothingOfTheModelBeforeItIsLoaded) {
  ShowModel(Icosphere(1));
  // The loaded flag is cleared for one frame and restored afterwards, so the next test starts with
  // a loaded model.
  ModelLoaded = 0;
  EXPECT_EQ(RenderFrame().CountLit(), 0);
  ModelLoaded = 1;
}

// --- Input by real events ------------------------------------------------------

TEST(ViewEvents, LeftDragRotatesAsTheTableSays) {
  ShowModel(Box({-1, -0.5f, -0.2f}, {1, 0.5f, 0.2f}));
  const Frame before = RenderFrame();
  // The pointer moves 50 px right and 20 px down in total. The test expects RotY to go from 15 to
  // 15 + 50 × 0.2 = 25 and RotX to 20 × 0.2 = 4. The rotating flag must be cleared on release.
  ASSERT_TRUE(Xdotool("mousemove --window %W 200 150 | mousedown 1 | mousemove --window %W 230 150 "
                      "| mousemove --window %W 250 170 | mouseup 1"));
  EXPECT_FLOAT_EQ(ViewState.RotY, 15.0f + 50 * 0.2f);
  EXPECT_FLOAT_EQ(ViewState.RotX, 20 * 0.2f);
  EXPECT_EQ(DragState.Rotating, 0);
  EXPECT_NE(RenderFrame().rgb, before.rgb);
}

TEST(ViewEvents, MiddleDragPansByTheModelSizeInParallelView) {
  ShowModel(Icosphere(2));
  ViewState.Parallel = 1;  // 1 pixel = 0.001 x distance
  ViewState.Zoom = 6.0f;   // distance 2 S: the sphere fits in the view
  const Frame before = RenderFrame();
  ASSERT_TRUE(Xdotool("mousemove --window %W 100 100 | mousedown 2 | mousemove --window %W 120 110 "
                      "| mousemove --window %W 140 120 | mouseup 2"));
  // Total motion is 40 px right and 20 px down. The pan per pixel is 0.001 × Zoom: 40 × 0.006 =
  // 0.24 in X, and −20 × 0.006 = −0.12 in Y, because window Y grows downward.
  EXPECT_FLOAT_EQ(ViewState.PanX, 40 * 6.0f * 0.001f);
  EXPECT_FLOAT_EQ(ViewState.PanY, -20 * 6.0f * 0.001f);
  const Frame after = RenderFrame();
  // The pan moves the model by dx x S / distance pixels.
  EXPECT_NEAR(after.CentroidX() - before.CentroidX(), 20.0, 1.0);
  EXPECT_NEAR(after.CentroidY() - before.CentroidY(), 10.0, 1.0);
}

TEST(ViewEvents, WheelAndRightDragZoomByTheirSteps) {
  ShowModel(Icosphere(2));
  ViewState.Parallel = 1;
  const int width0 = RenderFrame().LitWidth();
  ASSERT_TRUE(Xdotool("mousemove --window %W 200 150 click 5"));  // wheel down: out
  // Button 5 is wheel down. Starting from zoom 0 with size 6, the zoom becomes exactly
  // WheelZoomStep(0, 6).
  const float step = WheelZoomStep(0.0f, 6.0);
  EXPECT_FLOAT_EQ(ViewState.Zoom, step);
  const int width1 = RenderFrame().LitWidth();
  // In parallel view the width scales with distance: S / (S + Zoom) = 6 / (6 + step), give or take
  // 2 pixels.
  EXPECT_NEAR(double(width1), width0 * 6.0 / (6.0 + step), 2.0);

  ASSERT_TRUE(Xdotool("click 4 click 4"));  // in
  // Two steps in from one step out must leave the zoom below zero, that is, closer than the
  // starting distance.
  EXPECT_LT(ViewState.Zoom, 0.0f);

  const float zoom = ViewState.Zoom;
  ASSERT_TRUE(Xdotool("mousemove --window %W 200 100 | mousedown 3 | mousemove --window %W 200 130 "
                      "| mouseup 3"));
  // A right drag 30 px down must set the zoom to DragZoom(previous zoom, 6, 30, 0.006).
  EXPECT_FLOAT_EQ(ViewState.Zoom, DragZoom(zoom, 6.0, 30, 0.006f));
  const int width2 = RenderFrame().LitWidth();
  EXPECT_NEAR(double(width2), width0 * 6.0 / (6.0 + ViewState.Zoom), 2.0);
}

TEST(ViewEvents, KeysRotatePanAndSwitchToPoints) {
  ShowModel(Icosphere(2));
  ViewState.Parallel = 1;
  // Keys only reach the view once it holds the focus; --sync waits for that.
  ASSERT_TRUE(Xdotool("windowfocus --sync %W"));
  const Frame before = RenderFrame();
  ASSERT_TRUE(Xdotool("key --window %W d"));
  // 'd' adds one degree to the starting RotY of 15.
  EXPECT_FLOAT_EQ(ViewState.RotY, 16.0f);
  ASSERT_TRUE(Xdotool("key --window %W Right"));
  // Right arrow pans by S / 100 = 0.06. At distance 6, one pixel spans 0.006 units, so the model
  // moves 10 px.
  EXPECT_FLOAT_EQ(ViewState.PanX, 0.06f);
  EXPECT_NEAR(RenderFrame().CentroidX() - before.CentroidX(), 10.0, 1.0);  // S / 100 = 10 px
  ASSERT_TRUE(Xdotool("key --window %W Page_Down"));
  EXPECT_FLOAT_EQ(ViewState.PanY, -0.06f);
  ASSERT_TRUE(Xdotool("key --window %W p"));
  EXPECT_TRUE(RenderToggle(kTogglePoints));
  EXPECT_LT(RenderFrame().CountLit(), before.CountLit() / 5);
  // 'p' is pressed again so points mode is off when the test ends.
  ASSERT_TRUE(Xdotool("key --window %W p"));
}

// --- Picking ---------------------------------------------------------------------

// The model point of the surface under a window pixel by casting a ray through
// the pixel centre into the box.
bool RayBoxHit(int x, int y, const Vec3f& lo, const Vec3f& hi, Vec3f& hit) {
  GLint viewport[4];
  GLdouble projection[16], scene[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  for (int i = 0; i < 16; ++i) scene[i] = ViewState.SceneMatrix[i];
  // Window Y counts from the top while GL counts from the bottom, so the row is flipped. The 0.5
  // aims at the pixel's centre.
  const double wx = x + 0.5, wy = viewport[3] - 1 - y + 0.5;
  double a[3], b[3];
  // Unprojecting at window depths 0 and 1 gives the points where the pixel's ray meets the near
  // and far planes, in model space. SceneMatrix serves as the modelview.
  gluUnProject(wx, wy, 0.0, scene, projection, viewport, &a[0], &a[1], &a[2]);
  gluUnProject(wx, wy, 1.0, scene, projection, viewport, &b[0], &b[1], &b[2]);
  const double lo_[3] = {lo.x, lo.y, lo.z}, hi_[3] = {hi.x, hi.y, hi.z};
  double t0 = 0.0, t1 = 1.0;
  // Slab test: t0 and t1 are narrowed to the parameter range inside the box on each axis, starting
  // from the whole segment [0, 1]. If the ray runs parallel to an axis, it misses unless its start
  // already lies within that slab.
  for (int k = 0; k < 3; ++k) {
    const double d = b[k] - a[k];
    if (std::fabs(d) < 1e-12) {
      if (a[k] < lo_[k] || a[k] > hi_[k]) return false;
      continue;
    }
    double ta = (lo_[k] - a[k]) / d, tb = (hi_[k] - a[k]) / d;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  // The hit is the entry point at t0, the first box face the ray crosses from the near plane.
  hit = Vec3f(float(a[0] + t0 * (b[0] - a[0])), float(a[1] + t0 * (b[1] - a[1])),
              float(a[2] + t0 * (b[2] - a[2])));
  return true;
}

// Model units covered by one pixel at distance `depth` from the eye.
double PixelSize(double depth) { return 2.0 * depth * std::tan(22.5 * M_PI / 180.0) / kHeight; }

TEST(Picking, CtrlClickReturnsTheSurfacePointWithinAPixel) {
  const Vec3f lo{-1, -1, -1}, hi{1, 1, 1};
  ShowModel(Box(lo, hi));
  ViewState.RotY = 30.0f;
  ViewState.RotX = 20.0f;
  ViewState.PanX = 0.3f;
  RenderFrame();
  const int x = 220, y = 130;
  Vec3f expected;
  ASSERT_TRUE(RayBoxHit(x, y, lo, hi, expected));
  ASSERT_TRUE(Xdotool("mousemove --window %W 220 130 keydown ctrl click 1 keyup ctrl"));
  // The eye sits at S = 6 from the centre. 1.8 exceeds the box's half-diagonal √3 ≈ 1.73, so this
  // depth bounds every visible surface point.
  const double tolerance = PixelSize(6.0 + 1.8);  // farthest the box reaches
  EXPECT_NEAR(CutPickPoint.x, expected.x, tolerance);
  EXPECT_NEAR(CutPickPoint.y, expected.y, tolerance);
  EXPECT_NEAR(CutPickPoint.z, expected.z, tolerance);
  // On the surface of the box.
  const float on_face = std::max({std::fabs(CutPickPoint.x), std::fabs(CutPickPoint.y),
                                  std::fabs(CutPickPoint.z)});
  EXPECT_NEAR(on_face, 1.0f, tolerance);
}

TEST(Picking, BackgroundGivesTheOriginWhateverThePan) {
  ShowModel(Box({-1, -1, -1}, {1, 1, 1}));
  ViewState.PanX = 1.5f;
  RenderFrame();
  // (9, 9, 9) is preset so that a click that leaves the point unchanged cannot pass as the origin.
  CutPickPoint = Vec3f(9, 9, 9);
  ASSERT_TRUE(Xdotool("mousemove --window %W 5 5 keydown ctrl click 1 keyup ctrl"));
  EXPECT_EQ(CutPickPoint, Vec3f(0, 0, 0));
}

TEST(Picking, ReadsTheRowUnderThePointer) {
  ShowModel(Box({-1, -1, -1}, {1, 1, 1}));
  ViewState.RotY = 0.0f;
  const Frame f = RenderFrame();
  const int x = kWidth / 2;
  int top = -1;
  // Finds the first lit row of the centre column, counting from the top; this is the top edge of
  // the cube's front face.
  for (int y = 0; y < kHeight && top < 0; ++y)
    if (f.Lit(x, y)) top = y;
  ASSERT_GT(top, 0);
  MakeViewCurrent();
  const Vec3f on_edge = PickModelPoint(x, top);
  EXPECT_NE(on_edge, Vec3f(0, 0, 0));
  // With no rotation the front face lies at z = 1, five units from the eye. That sets the pixel
  // tolerance on y.
  EXPECT_NEAR(on_edge.z, 1.0f, 1e-3);
  EXPECT_NEAR(on_edge.y, 1.0f, PixelSize(5.0));
  // One row above the edge hits background, which gives the origin.
  EXPECT_EQ(PickModelPoint(x, top - 1), Vec3f(0, 0, 0));
  // The bottom edge likewise.
  int bottom = -1;
  for (int y = kHeight - 1; y >= 0 && bottom < 0; --y)
    if (f.Lit(x, y)) bottom = y;
  EXPECT_NE(PickModelPoint(x, bottom), Vec3f(0, 0, 0));
  EXPECT_EQ(PickModelPoint(x, bottom + 1), Vec3f(0, 0, 0));
}

// --- Buffer objects ---------------------------------------------------------------

std::vector<unsigned char> BufferContents(GLenum target, unsigned name) {
  // The byte count comes from BufferBytes. The buffer is unbound again afterwards, and an empty
  // buffer is not read at all.
  std::vector<unsigned char> bytes(BufferBytes(name));
  glBindBuffer(target, name);
  if (!bytes.empty()) glGetBufferSubData(target, 0, GLsizeiptr(bytes.size()), bytes.data());
  glBindBuffer(target, 0);
  return bytes;
}

template <class T>
std::vector<unsigned char> Bytes(const T* data, size_t count) {
  // Raw bytes of `count` objects of T, for comparing byte for byte with an uploaded buffer.
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  return std::vector<unsigned char>(p, p + sizeof(T) * count);
}

TEST(MeshBuffers, PointCloudGetsPositionsButNoIndexBuffer) {
  ShowModel(Icosphere(1));
  MakeViewCurrent();
  // Without triangles the model is a point cloud. Rebuilding the buffers must then skip the index
  // buffer while still making the position and normal buffers.
  ModelFree(MeshRecord.Triangles);
  ModelFree(MeshRecord.FaceNormals);
  MeshRecord.TriangleCount = 0;
  ReleaseMeshBuffers();
  CreateMeshBuffers();
  EXPECT_NE(MeshBuffers.Position, 0u);
  EXPECT_NE(MeshBuffers.VertexNormal, 0u);
  EXPECT_EQ(MeshBuffers.Index, 0u);
  // Mesh edges with zero triangles must draw nothing and must not fail. The points still light
  // more than the 42 vertices' worth of pixels.
  SetRenderToggle(kToggleMesh, true);  // edges of nothing: nothing, no crash
  SetRenderToggle(kTogglePoints, true);
  EXPECT_GT(RenderFrame().CountLit(), 42);
  SetRenderToggle(kTogglePoints, false);
  SetRenderToggle(kToggleMesh, false);
}

TEST(MeshBuffers, ReleaseThenCreateWithoutNormalsLeavesTheNormalBufferUnset) {
  ShowModel(Icosphere(1));
  MakeViewCurrent();
  ModelFree(MeshRecord.VertexNormals);
  ReleaseMeshBuffers();
  CreateMeshBuffers();
  EXPECT_NE(MeshBuffers.Position, 0u);
  EXPECT_EQ(MeshBuffers.VertexNormal, 0u);
  // The position buffer must equal the position array byte for byte: VertexCount × 12 bytes.
  EXPECT_EQ(BufferContents(GL_ARRAY_BUFFER, MeshBuffers.Position),
            Bytes(MeshRecord.Positions, size_t(MeshRecord.VertexCount)));
}

// The offset surface keeps its shape through other edits until it is built
// again: the re-upload takes its array as it stands.
TEST(MeshBuffers, UpdateKeepsTheOffsetSurface) {
  ShowModel(Icosphere(1));
  MakeViewCurrent();
  // Every offset point starts at (5, 5, 5) and is uploaded. Only element 0 changes before the
  // update, so the buffer must hold 7s in its first element and 5s everywhere else.
  MeshRecord.OffsetSurface = ModelAllocateFilled<Vec3f>(MeshRecord.VertexCount, Vec3f(5, 5, 5));
  CreateMeshBuffers();
  MeshRecord.OffsetSurface[0] = Vec3f(7, 7, 7);
  UpdateMeshBuffers();
  const size_t n = size_t(MeshRecord.VertexCount);
  EXPECT_EQ(MeshRecord.OffsetSurface[1], Vec3f(5, 5, 5));
  EXPECT_EQ(BufferContents(GL_ARRAY_BUFFER, MeshBuffers.OffsetSurface), Bytes(MeshRecord.OffsetSurface, n));
}

TEST(MeshBuffers, UploadColorBufferReplacesTheBufferAndTicksTheMenu) {
  ShowModel(Icosphere(1));
  MakeViewCurrent();
  std::vector<std::pair<std::string, bool>> checks;
  const ModelHooks saved = Hooks();
  // The menu hook is swapped for one that records each call. It is restored before any check, so a
  // failing check cannot leave the recorder installed for later tests.
  Hooks().set_menu_check = [&](const std::string& path, bool on) { checks.push_back({path, on}); };
  // With no colour array, the upload creates no buffer and ticks no menu.
  UploadColorBuffer(MeshRecord.VertexCount);  // no colours: nothing
  EXPECT_EQ(MeshBuffers.Color, 0u);
  EXPECT_TRUE(checks.empty());
  MeshRecord.Colors = ModelAllocateFilled<ColorRGBA>(MeshRecord.VertexCount, ColorRGBA(1, 0, 0, 1));
  UploadColorBuffer(MeshRecord.VertexCount);
  MeshRecord.Colors[0] = ColorRGBA(0, 1, 0, 1);
  UploadColorBuffer(MeshRecord.VertexCount);
  Hooks() = saved;
  EXPECT_EQ(ColorsShown, 1);
  // Each of the two uploads with colours ticks "Colors" once, giving exactly two entries.
  EXPECT_EQ(checks, (std::vector<std::pair<std::string, bool>>{{"Rendering/Render/Colors", true},
                                                               {"Rendering/Render/Colors", true}}));
  // The buffer holds the latest upload, including the green first vertex.
  EXPECT_EQ(BufferContents(GL_ARRAY_BUFFER, MeshBuffers.Color),
            Bytes(MeshRecord.Colors, size_t(MeshRecord.VertexCount)));
  // Colours shown in smooth mode: red pixels.
  SetRenderToggle(kToggleShading, true);
  const Frame f = RenderFrame();
  const unsigned char* centre = f.At(kWidth / 2, kHeight / 2);
  // Centre pixel red dominates: R more than three times the larger of G and B.
  EXPECT_GT(centre[0], 3 * std::max(centre[1], centre[2]));
  SetRenderToggle(kToggleShading, false);
}

TEST(MeshBuffers, GrownModelIsReuploadedAtItsNewSizeBeforeDrawing) {
  ShowModel(Icosphere(1));
  SetRenderToggle(kToggleShading, true);
  const int one = RenderFrame().CountLit();
  // Append a second sphere to the right without any buffer upload.
  const MeshData second = Icosphere(1);
  const int32_t nv0 = MeshRecord.VertexCount, nt0 = MeshRecord.TriangleCount;
  const int32_t nv = nv0 + int32_t(second.positions.size());
  const int32_t nt = nt0 + int32_t(second.triangles.size());
  // The arrays grow to the new counts but no buffer is uploaded here. The frame itself must notice
  // the new size and upload again.
  GrowMeshArrays(nv0, nt0, nv, nt);
  for (size_t i = 0; i < second.positions.size(); ++i)
    MeshRecord.Positions[nv0 + i] = second.positions[i] + Vec3f(2.2f, 0, 0);
  for (size_t i = 0; i < second.triangles.size(); ++i) {
    const Triangle& t = second.triangles[i];
    MeshRecord.Triangles[nt0 + i] = Triangle(t.v[0] + nv0, t.v[1] + nv0, t.v[2] + nv0);
  }
  MeshRecord.VertexCount = nv;
  MeshRecord.TriangleCount = nt;
  ComputeFaceNormals(MeshRecord.FaceNormals, nt, MeshRecord.Positions, MeshRecord.Triangles);
  UpdateVertexNormals();
  const int two = RenderFrame().CountLit();
  // A vertex takes 12 bytes (three floats) and a triangle 12 bytes (three int32 indices). For
  // example, 42 + 42 vertices give 1008 bytes.
  EXPECT_EQ(BufferBytes(MeshBuffers.Position), size_t(nv) * 12);
  EXPECT_EQ(BufferBytes(MeshBuffers.Index), size_t(nt) * 12);
  EXPECT_GT(two, one + one / 2);  // the appended sphere shows
  SetRenderToggle(kToggleShading, false);
}

TEST(MeshBuffers, TrianglesWithIndicesOutsideTheVerticesAreNeverDrawn) {
  ShowModel(Icosphere(1));
  // Triangle 3 points 1000 past the last vertex and triangle 7 at index −1.
  MeshRecord.Triangles[3] = Triangle(0, 1, MeshRecord.VertexCount + 1000);
  MeshRecord.Triangles[7] = Triangle(-1, 2, 3);
  MakeViewCurrent();
  UpdateMeshBuffers();
  const std::vector<unsigned char> bytes = BufferContents(GL_ELEMENT_ARRAY_BUFFER, MeshBuffers.Index);
  ASSERT_EQ(bytes.size(), size_t(MeshRecord.TriangleCount) * 12);
  const auto* uploaded = reinterpret_cast<const Triangle*>(bytes.data());
  // Both bad triangles must be uploaded as (0, 0, 0), which is degenerate and draws nothing. Good
  // triangles such as 4 pass through unchanged.
  EXPECT_EQ(uploaded[3], Triangle(0, 0, 0));
  EXPECT_EQ(uploaded[7], Triangle(0, 0, 0));
  EXPECT_EQ(uploaded[4], MeshRecord.Triangles[4]);
  SetRenderToggle(kToggleShading, true);
  EXPECT_GT(RenderFrame().CountLit(), 1000);
  SetRenderToggle(kToggleShading, false);
  EXPECT_GT(RenderFrame().CountLit(), 1000);  // flat mode skips them
}

TEST(MeshBuffers, LargeMeshIsDrawnInRunsThatCoverEveryTriangle) {
  // Icosphere(5) has 20 × 4⁵ = 20,480 triangles, which needs more than one run.
  ShowModel(Icosphere(5));  // 20,480 triangles: several runs
  const int flat = RenderFrame().CountLit();
  SetRenderToggle(kToggleShading, true);
  const int smooth = RenderFrame().CountLit();
  SetRenderToggle(kToggleShading, false);
  EXPECT_NEAR(smooth, flat, 0.02 * flat);
  ASSERT_GT(IndexBufferRuns.size(), 1u);
  size_t next = 0;
  for (const IndexRun& run : IndexBufferRuns) {
    // Runs must tile the index buffer with no gap or overlap: each starts where the previous one
    // ended.
    EXPECT_EQ(run.first_index, next);
    uint32_t lo = UINT32_MAX, hi = 0;
    // Reads the triangle array as one flat sequence of int32 indices.
    const int32_t* indices = &MeshRecord.Triangles[0].v[0];
    for (size_t i = run.first_index; i < run.first_index + run.index_count; ++i) {
      lo = std::min(lo, uint32_t(indices[i]));
      hi = std::max(hi, uint32_t(indices[i]));
    }
    // Each run's min and max vertex must equal the actual range of its indices, as a range-limited
    // draw uses them.
    EXPECT_EQ(run.min_vertex, lo);
    EXPECT_EQ(run.max_vertex, hi);
    next = run.first_index + run.index_count;
  }
  // The runs together must end at exactly 3 × TriangleCount indices.
  EXPECT_EQ(next, size_t(MeshRecord.TriangleCount) * 3);
}

TEST(MeshBuffers, ResetDeletesTheMeshBuffers) {
  ShowModel(Icosphere(1));
  RenderFrame();
  ASSERT_NE(MeshBuffers.Position, 0u);
  // A reset must delete the mesh buffers and zero their names, so no stale buffer is drawn later.
  ResetSystem(true);
  EXPECT_EQ(MeshBuffers.Position, 0u);
  EXPECT_EQ(MeshBuffers.Index, 0u);
  EXPECT_EQ(MeshBuffers.VertexNormal, 0u);
}

// --- Textures -----------------------------------------------------------------------

std::vector<unsigned char> TextureLevel0(unsigned name, GLenum format, int bytes_per_pixel) {
  // Level 0's width and height size the output. Pack alignment 1 keeps rows tight, and an image of
  // size zero is not read.
  glBindTexture(GL_TEXTURE_2D, name);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  std::vector<unsigned char> out(size_t(w) * h * bytes_per_pixel);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!out.empty()) glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return out;
}

TEST(Textures, PaddedRowsAreReadAsTheImageLaysThemOut) {
  OpenView();
  MakeViewCurrent();
  // Power-of-two sizes, so the mip-map builder keeps level 0 as uploaded.
  // 4 x 2, one channel, rows padded to 8 bytes with 0xFF.
  const unsigned char grey[16] = {10, 20, 30, 35, 0xFF, 0xFF, 0xFF, 0xFF,
                                  40, 50, 60, 65, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::vector<unsigned char> grey_tight{10, 20, 30, 35, 40, 50, 60, 65};
  unsigned t1 = CreateTextureFromImage({1, 4, 2, 8, grey});
  EXPECT_EQ(TextureLevel0(t1, GL_LUMINANCE, 1), grey_tight);
  // 2 x 2, BGR, rows padded to 8 bytes.
  std::vector<unsigned char> bgr(16, 0xEE);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      // The pixel at row i, column j has k = j + 2i. It is stored as B = 1 + k, G = 100, R = 200 +
      // k, followed by 0xEE padding.
      bgr[i * 8 + j * 3 + 0] = static_cast<unsigned char>(1 + j + 2 * i);
      bgr[i * 8 + j * 3 + 1] = 100;
      bgr[i * 8 + j * 3 + 2] = static_cast<unsigned char>(200 + j + 2 * i);
    }
  unsigned t3 = CreateTextureFromImage({3, 2, 2, 8, bgr.data()});
  const std::vector<unsigned char> rgb = TextureLevel0(t3, GL_RGB, 3);
  ASSERT_EQ(rgb.size(), 12u);
  for (int k = 0; k < 4; ++k) {
    // Read back as RGB, the channels come out swapped: R = 200 + k first and B = 1 + k last.
    EXPECT_EQ(rgb[3 * k + 0], 200 + k);
    EXPECT_EQ(rgb[3 * k + 1], 100);
    EXPECT_EQ(rgb[3 * k + 2], 1 + k);
  }
  // 1 x 2, BGRA, rows padded to 8 bytes.
  const unsigned char bgra[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0};
  unsigned t4 = CreateTextureFromImage({4, 1, 2, 8, bgra});
  // BGRA data is read back in BGRA order, so the bytes must come back unchanged without padding.
  EXPECT_EQ(TextureLevel0(t4, GL_BGRA, 4), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
  // A padded camera frame.
  unsigned live = CreateLiveColorTexture({3, 2, 2, 8, bgr.data()});
  EXPECT_EQ(TextureLevel0(live, GL_RGB, 3), rgb);
  unsigned gray = CreateGrayTexture({1, 4, 2, 8, grey});
  EXPECT_EQ(TextureLevel0(gray, GL_LUMINANCE, 1), grey_tight);
  for (unsigned t : {t1, t3, t4, live, gray}) DeleteTexture(t);
}

TEST(Textures, FiveChannelsGiveANameWithoutAnImage) {
  OpenView();
  MakeViewCurrent();
  const unsigned char data[10] = {};
  // Five channels still return a texture name, but level 0 has zero width and height, so nothing
  // can be read back.
  const unsigned t = CreateTextureFromImage({5, 1, 2, 5, data});
  EXPECT_NE(t, 0u);
  EXPECT_TRUE(TextureLevel0(t, GL_RGBA, 4).empty());
  DeleteTexture(t);
}

}  // namespace
