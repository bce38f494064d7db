/*
 * Draws one frame of the 3D view. DisplayScene clears the buffers, paints the background, applies
 * the render toggles and lights, and sets either the plain or the projective-texture camera. It
 * then draws the model in points or mesh mode under the scene transform and adds the axes and
 * overlay texts. Other subsystems draw through RunDisplaySteps at fixed slots, so the order of
 * those calls is the order their drawings stack. Each drawing helper brackets its GL changes with
 * attribute and matrix pushes so that later steps see the state as it was before.
 */
#include "app/view/display.h"

#include <cmath>

#include "model/mesh_record.h"
#include "settings/state.h"
#include "app/view/camera.h"
#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/normal_lines.h"
#include "app/view/render_state.h"
#include "app/view/scene_drawing.h"
#include "app/view/view_hooks.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
#include "platform/clock.h"

namespace {

// False only when all six bounds coordinates are zero (or a NaN makes the sum fail the test),
// which keeps the grid from being drawn around a box with no size.
bool GridHasExtent() {
  const Vec3f& lo = MeshRecord.BoundsMin;
  const Vec3f& hi = MeshRecord.BoundsMax;
  const float x = std::fabs(lo.x) + std::fabs(hi.x);
  const float y = std::fabs(lo.y) + std::fabs(hi.y);
  const float z = std::fabs(lo.z) + std::fabs(hi.z);
  return x * x + y * y + z * z > 0.0f;
}

// Each dot is drawn twice: black at DotSize, then a smaller light dot at DotSize - 1.5 on top,
// leaving a dark ring. With DotSize 6 the ring is 1.5 pixels wide across the diameter. A depth_far
// below 1 squeezes the dots into the front of the depth range so they win against the surface they
// sit on.
void DrawDots(float depth_far, bool with_hints) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_POINT_SMOOTH);
  if (with_hints) {
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LEQUAL);
  // At 1.0 the current depth range is left as it is.
  if (depth_far < 1.0f) glDepthRange(0.0, depth_far);
  glPointSize(Settings.DotSize);
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  DrawPointArray(nullptr, MeshRecord.Positions, MeshRecord.VertexCount);
  glPointSize(Settings.DotSize - 1.5f);
  if (with_hints)
    glColor4f(0.8f, 0.8f, 0.8f, 1.0f);
  else
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  DrawPointArray(nullptr, MeshRecord.Positions, MeshRecord.VertexCount);
  glPopAttrib();
}

void DrawPointsMode() {
  const MeshRecordState& m = MeshRecord;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushMatrix();
  glDisable(GL_LIGHTING);
  glDepthFunc(GL_LEQUAL);
  // Points are pushed just short of the far end of the depth range; the whole attribute push is
  // undone after the points are drawn.
  glDepthRange(0.0, 0.9999);
  glColor3ub(230, 230, 230);
  glEnable(GL_POINT_SMOOTH);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPointSize(Settings.PointSize);
  if (m.VertexCount > 0) DrawPoints(m.VertexCount, PointDetailStep);
  glPopMatrix();
  glPopAttrib();

  glPushMatrix();
  // Dots are drawn with depth_far 1.0 here, so they keep whatever depth range is current.
  if (RenderToggle(kToggleDots) && m.Positions && m.VertexCount > 0) DrawDots(1.0f, false);
  if (RenderState.BoxShown && m.VertexCount > 0) {
    DrawBoundingBoxLabels(m.BoundsMin, m.BoundsMax);
    DrawWireBox(m.BoundsMin, m.BoundsMax, 0.2f, 0.5f, 0.3f, 0.2f);
  }
  if (RenderToggle(kToggleGrids) && GridHasExtent() && m.VertexCount > 0) DrawGrid();
  RunDisplaySteps(DisplaySlot::PointsOverlays);
  glPopMatrix();
}

void DrawMeshMode() {
  const MeshRecordState& m = MeshRecord;
  // A mesh is only drawn with face normals, triangles and at least one triangle; otherwise only
  // the overlays below can appear.
  const bool has_faces = m.FaceNormals && m.Triangles && m.TriangleCount > 0;
  glPushMatrix();
  if (has_faces) {
    glPushMatrix();
    RunDisplaySteps(DisplaySlot::MeshBegin);
    // Silhouette takes precedence over wireframe, and wireframe over the shaded mesh.
    if (SilhouetteShown)
      DrawSilhouette();
    else if (RenderToggle(kToggleWireframe))
      DrawWireframe();
    else
      DrawMesh();
    RunDisplaySteps(DisplaySlot::MeshEnd);
    glDisable(GL_TEXTURE_2D);
    // With projective texturing, SetProjectiveTextureView turned on texture generation for this
    // frame; turning it off here keeps the dots, lines and boxes below from being textured.
    if (!ViewState.PlainProjection) {
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glDisable(GL_TEXTURE_GEN_R);
      glDisable(GL_TEXTURE_GEN_Q);
      glDisable(GL_ALPHA_TEST);
    }
    glPopMatrix();
  }
  // 0.9985 keeps the dots in front of coincident surface pixels.
  if (RenderToggle(kToggleDots) && m.Positions && m.VertexCount > 0) DrawDots(0.9985f, true);
  RunDisplaySteps(DisplaySlot::ScanPoints);
  RunDisplaySteps(DisplaySlot::OffsetSurface);
  if (RenderState.MeshEdgesShown && has_faces) {
    if (BuffersEnabled) DrawMeshEdges();
    RunDisplaySteps(DisplaySlot::AfterMeshEdges);
  }
  // Normal line buffers are rebuilt, if needed, before either kind of normal line is drawn.
  RefreshNormalLines();
  if (RenderState.FaceNormalsShown && m.FaceNormals && m.FaceNormalLines && m.TriangleCount > 0)
    DrawFaceNormalLines(2 * m.TriangleCount);
  if (RenderState.VertexNormalsShown && m.VertexNormalLines && m.Positions && m.VertexCount > 1)
    DrawVertexNormalLines(2 * m.VertexCount);
  if (RenderState.BorderEdgesShown && m.BorderEdgeSegments && m.Positions && m.TriangleCount > 0)
    DrawBorderEdges(2 * m.BorderEdgeCount);
  if (RenderState.BoxShown) {
    DrawBoundingBoxLabels(m.BoundsMin, m.BoundsMax);
    DrawWireBox(m.BoundsMin, m.BoundsMax, 0.0f, 0.9f, 0.9f, 1.0f);
  }
  if (TriangleIdsShown) DrawTriangleIds();
  if (RenderToggle(kToggleGrids) && m.Positions && GridHasExtent() && m.VertexCount > 0) DrawGrid();
  RunDisplaySteps(DisplaySlot::MeshOverlays);
  glPopMatrix();
}

}  // namespace

// Wireframe mode leaves the fill, depth, blend and lighting state as it is; only the solid modes
// restore it. Culling is set on every frame either way.
void ApplyRenderToggles() {
  const RenderToggleResult r = UpdateRenderStateFromToggles();
  if (!r.wireframe) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
  }
  if (r.cull_back_faces)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
}

void DrawFps() {
  // The counter gets the current monotonic time and whether the view is in motion.
  AdvanceFpsCounter(static_cast<float>(platform::MonotonicSeconds()), ViewInMotion());
  DrawOverlayText(FpsCounter.Text, 0.9f, 0.9f, 0.9f, 20.0f);
}

void DisplayScene() {
  const float* top = Settings.BackgroundTop;
  const float* bottom = Settings.BackgroundBottom;
  glClearColor(top[0], top[1], top[2], 1.0f);
  // The stencil buffer is cleared only for the silhouette mode, which is the mode that needs it.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (SilhouetteShown ? GL_STENCIL_BUFFER_BIT : 0));
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushMatrix();
  DrawBackground(top[0], top[1], top[2], bottom[0], bottom[1], bottom[2]);
  glPopMatrix();
  glPopAttrib();

  ApplyRenderToggles();
  if (ModelTexture || MeshRecord.GeneratedTexCoords) glEnable(GL_TEXTURE_2D);
  // Five lights, GL_LIGHT0 to GL_LIGHT0 + 4, follow the LightEnabled flags each frame.
  for (int i = 0; i < 5; ++i) {
    if (LightEnabled[i])
      glEnable(GL_LIGHT0 + i);
    else
      glDisable(GL_LIGHT0 + i);
  }

  // The model size is added to the zoom to give the camera distance: with s = 5 and Zoom 2 the eye
  // sits 7 units out.
  const double s = CurrentModelSize();
  if (ViewState.PlainProjection)
    SetViewProjection(0.0f, 0.0f, static_cast<float>(ViewState.Zoom + s));
  else
    SetProjectiveTextureView(0.0f, 0.0f, static_cast<float>(ViewState.ProjectorZoom + s), 0.0f,
                             0.0f, static_cast<float>(ViewState.Zoom + s));

  glMatrixMode(GL_MODELVIEW);
  // Everything drawn in model space sits inside this push, so the info cube and overlay texts
  // below start from the matrix SetViewProjection left.
  glPushMatrix();
  ApplySceneTransform();

  const bool points_mode = RenderToggle(kTogglePoints);
  if (ModelLoaded) {
    if (points_mode)
      DrawPointsMode();
    else
      DrawMeshMode();
  }
  // Cutting tools are skipped only when a loaded model is shown as points.
  if (!(points_mode && ModelLoaded)) RunDisplaySteps(DisplaySlot::CuttingTools);
  RunDisplaySteps(DisplaySlot::ScenePlanes);
  if (s > 0.0 && Settings.AxisSize > 0.0f)
    DrawOriginAxes(static_cast<float>(s / 30.0 * Settings.AxisSize));
  if (RenderToggle(kToggle3DAxis)) DrawCornerAxes(15.0f, 2.0f, 35.0f, 65.0f);
  glPopMatrix();

  DrawInfoCube();
  if (RenderState.InfoShown) {
    for (const OverlayLine& line : InfoOverlayLines())
      DrawOverlayText(line.text, 0.9f, 0.9f, 0.9f, float(line.y));
    DrawFps();
  }
  RunDisplaySteps(DisplaySlot::FrameEnd);
}
