/*
 * Wraps the OpenGL work of the 3D view: making its context current and drawing a pending frame,
 * the one-time GL setup, the per-frame camera (plain or for projective texturing), the preset and
 * user rotations, the background, and turning a window pixel into a 3D point. SetViewProjection or
 * SetProjectiveTextureView runs first in each frame, then ApplySceneTransform builds the model
 * matrix and saves it in ViewState.SceneMatrix. PickModelPoint later inverts that saved matrix to
 * map a depth-read point back into model coordinates.
 */
#include "app/view/gl_view.h"

#include <FL/Fl_Gl_Window.H>

#include <cmath>

#include "model/mesh_record.h"
#include "app/view/camera.h"
#include "app/view/gl_includes.h"
#include "app/view/material.h"
#include "app/view/matrix4.h"
#include "app/view/view_state.h"

bool MakeViewCurrent() {
  // No window, or one not yet shown, has no context to make current.
  if (!ViewWindow || !ViewWindow->shown()) return false;
  ViewWindow->make_current();
  return true;
}

void DrawOwedFrame() {
  // Does nothing unless the view is shown and has damage waiting.
  if (!ViewWindow || !ViewWindow->shown() || !ViewWindow->damage()) return;
  ViewWindow->flush();
  // Clearing the damage keeps the toolkit from drawing the same frame again.
  ViewWindow->clear_damage();
}

void InitGlState() {
  // This colour is replaced each frame by DisplayScene's clear colour.
  glClearColor(0.0f, 0.28f, 0.49f, 0.0f);
  glClearAccum(0.0f, 0.0f, 0.0f, 0.0f);
  glEnable(GL_DEPTH_TEST);
  glClearDepth(1.0);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POINT_SMOOTH);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_POLYGON_SMOOTH);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glLineWidth(1.0f);
  ApplyMaterial(DiffusedMaterial());
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_NORMALIZE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void SetViewProjection(float eye_x, float eye_y, float distance) {
  const CameraFrustum f =
      ComputeCameraFrustum(distance, MeshRecord.Extent, ViewWidth, ViewHeight, ViewState.Parallel != 0);
  glViewport(0, 0, ViewWidth, ViewHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The near plane is negated so the box also reaches behind the eye.
  if (f.parallel)
    glOrtho(f.left, f.right, f.bottom, f.top, -f.near_plane, f.far_plane);
  else
    gluPerspective(f.fovy, f.aspect, f.near_plane, f.far_plane);
  // The look-at is multiplied into the projection matrix; the modelview is reset to identity for
  // the scene transform.
  gluLookAt(eye_x, eye_y, f.distance, 0, 0, 0, 0, 1, 0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void SetProjectiveTextureView(float px, float py, float pd, float cx, float cy, float cd) {
  // Both frusta are perspective and are used only for their distances; the camera's aspect serves
  // both projections below.
  const CameraFrustum camera = ComputeCameraFrustum(cd, MeshRecord.Extent, ViewWidth, ViewHeight, false);
  const CameraFrustum projector = ComputeCameraFrustum(pd, MeshRecord.Extent, ViewWidth, ViewHeight, false);
  const double aspect = camera.aspect;
  glMatrixMode(GL_MODELVIEW);
  // The modelview stack serves as scratch space to build four matrices with GLU and read each
  // back; the pop restores what was there.
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(45.0, aspect, 0.1, 10000.0);
  glGetFloatv(GL_MODELVIEW_MATRIX, CameraProjectionMatrix);
  glLoadIdentity();
  gluLookAt(cx, cy, camera.distance, 0, 0, 0, 0, 1, 0);
  glGetFloatv(GL_MODELVIEW_MATRIX, CameraViewMatrix);
  glLoadIdentity();
  gluPerspective(45.0, aspect, 0.1, 10000.0);
  glGetFloatv(GL_MODELVIEW_MATRIX, ProjectorProjectionMatrix);
  glLoadIdentity();
  gluLookAt(px, py, projector.distance, 0, 0, 0, 0, 1, 0);
  glGetFloatv(GL_MODELVIEW_MATRIX, ProjectorViewMatrix);
  glPopMatrix();

  glViewport(0, 0, ViewWidth, ViewHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(CameraProjectionMatrix);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(CameraViewMatrix);

  EnableProjectiveTexGen(ProjectorProjectionMatrix, ProjectorViewMatrix);
  glBindTexture(GL_TEXTURE_2D, ModelTexture);
}

void EnableProjectiveTexGen(const float* projection, const float* view) {
  float t[16];
  // t is Bias x projection x view; its rows become the S, T, R and Q planes.
  ProjectiveTextureMatrix4(projection, view, t);
  const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
  const GLenum gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
  for (int i = 0; i < 4; ++i) {
    float plane[4];
    GetMatrix4Row(plane, i, t);
    // Eye-linear mode evaluates each plane in eye coordinates, which makes the coordinates follow
    // the projector's view of world positions.
    glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGenfv(coords[i], GL_EYE_PLANE, plane);
    glEnable(gens[i]);
  }
}

void ApplyViewPreset() {
  struct Step {
    int flag;
    float angle, x, y, z;
  };
  // Tested in this order; the last set flag wins.
  static const Step steps[] = {
      {kPresetTop, 90, 1, 0, 0},    {kPresetBottom, 90, -1, 0, 0}, {kPresetLeft, 90, 0, 1, 0},
      {kPresetRight, 90, 0, -1, 0}, {kPresetFront, 0, 0, 1, 0},    {kPresetBack, 180, 0, 1, 0},
  };
  // Each set flag resets the modelview to identity, discarding any matrix loaded before; with Top
  // and Back both set, the 180-degree turn about y is what remains.
  for (const Step& s : steps)
    if (ViewState.PresetFlags[s.flag]) {
      glLoadIdentity();
      glRotatef(s.angle, s.x, s.y, s.z);
    }
}

void ApplySceneTransform() {
  ApplyViewPreset();
  // GL multiplies each call on the right, so the last rotation (about z) reaches the model first
  // and the pans last.
  glTranslatef(ViewState.PanX, 0.0f, 0.0f);
  glTranslatef(0.0f, ViewState.PanY, 0.0f);
  glRotatef(ViewState.RotX, 1.0f, 0.0f, 0.0f);
  // While animating, AnimationAngle replaces RotY, and SpinAxisSign, as the y component of the
  // axis, picks the turning direction.
  if (ViewState.Animating)
    glRotatef(ViewState.AnimationAngle, 0.0f, ViewState.SpinAxisSign, 0.0f);
  else
    glRotatef(ViewState.RotY, 0.0f, 1.0f, 0.0f);
  glRotatef(ViewState.RotZ, 0.0f, 0.0f, 1.0f);
  // Saved for PickModelPoint, which inverts it.
  glGetFloatv(GL_MODELVIEW_MATRIX, ViewState.SceneMatrix);
}

void DrawBackground(float tr, float tg, float tb, float br, float bg, float bb) {
  // Both matrices are set to identity and an ortho box of -1 to 1 is loaded, so the quad covers
  // the whole viewport whatever the camera.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  // Without depth test and lighting the background never hides the scene drawn later and keeps its
  // exact colours.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (BackgroundTexture != 0) {
    if (BackgroundHasAlpha) {
      glDisable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GREATER, 0.5f);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, BackgroundTexture);
    glColor3f(1, 1, 1);
    glNormal3f(0, 0, 1);
    glBegin(GL_TRIANGLES);
    // t = 1 is at the top edge, so a texture whose first row is the bottom of the picture shows
    // upright.
    glTexCoord2f(0, 1); glVertex2f(-1, 1);
    glTexCoord2f(0, 0); glVertex2f(-1, -1);
    glTexCoord2f(1, 0); glVertex2f(1, -1);
    glTexCoord2f(0, 1); glVertex2f(-1, 1);
    glTexCoord2f(1, 0); glVertex2f(1, -1);
    glTexCoord2f(1, 1); glVertex2f(1, 1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_TRIANGLE_STRIP);
    // The top colour goes to both top corners and the bottom colour to both bottom corners, and GL
    // blends between them.
    glColor3f(tr, tg, tb); glVertex2f(-1, 1);
    glColor3f(br, bg, bb); glVertex2f(-1, -1);
    glColor3f(tr, tg, tb); glVertex2f(1, 1);
    glColor3f(br, bg, bb); glVertex2f(1, -1);
    glEnd();
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

namespace {

// The surface point under the pixel; false on the background or outside.
bool ReadSurface(int x, int y, Vec3f& out) {
  GLint viewport[4];
  GLdouble modelview[16], projection[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  // Window rows count from the top, GL rows from the bottom: row h - 1 - y.
  const int row = viewport[1] + viewport[3] - 1 - y;
  if (x < viewport[0] || x >= viewport[0] + viewport[2] || row < viewport[1] ||
      row >= viewport[1] + viewport[3])
    return false;
  GLfloat depth = 1.0f;
  glReadPixels(x, row, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  // Depths at or near 0 or 1 count as no surface; the far value is what an empty pixel keeps after
  // the clear.
  if (!(depth > 0.0001f && depth < 0.9999f)) return false;
  GLdouble px = 0, py = 0, pz = 0;
  // The depth belongs to the pixel's centre.
  if (gluUnProject(x + 0.5, row + 0.5, depth, modelview, projection, viewport, &px, &py, &pz) !=
      GL_TRUE)
    return false;
  // Values below 1e-7 in size become exactly 0 so tiny rounding noise does not show as
  // coordinates.
  auto snap = [](double v) { return std::fabs(v) < 1e-7 ? 0.0f : static_cast<float>(v); };
  out = {snap(px), snap(py), snap(pz)};
  return true;
}

}  // namespace

Vec3f ReadSurfacePoint(int x, int y) {
  Vec3f p;
  ReadSurface(x, y, p);
  return p;
}

Vec3f PickModelPoint(int x, int y) {
  Vec3f p;
  // The background is (0, 0, 0) whatever the pan.
  if (!ReadSurface(x, y, p)) return {};
  float inverse[16];
  InvertMatrix4(ViewState.SceneMatrix, inverse);
  // The inverse of the saved scene matrix undoes the pans and rotations; ProjectPoint4 divides by
  // w to return to 3D.
  const Point3f q = ProjectPoint4(TransformPoint4(inverse, p.x, p.y, p.z, 1.0f));
  return {q.x, q.y, q.z};
}
