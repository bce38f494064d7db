/*
 * Draws the cutters each frame and, while simulating, runs the cutting step from the same pose.
 * DrawCutterSection runs three stages in order: bounding boxes, the tools built from GLU quadrics,
 * then the loaded cutter meshes. DrawCuttingTools builds the CutterFrame used both for drawing and
 * for CutSingleTool or CutTwoTools. It zeroes CutterAngle for every kind except the rotated bit,
 * and DrawLoadedCuttingTools then reads that angle for its rotation.
 */
#include "cnc/ui/cutter_drawing.h"

#include <cmath>

#include "app/view/gl_includes.h"
#include "app/view/scene_drawing.h"
#include "app/view/scene_shapes.h"
#include "app/view/view_input.h"
#include "cnc/cutting.h"
#include "cnc/state.h"
#include "cnc/ui/cutting_tools.h"
#include "model/model_hooks.h"

namespace {

// Slices and stacks of every quadric, and the vertex count of the filled disc, whose step of pi /
// 10 closes the circle in exactly 20 steps.
constexpr int kSides = 20;

void Diffuse(float r, float g, float b) {
  const float colour[4] = {r, g, b, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
}

// A cylinder along local +z from the base, closed by a disc at the base.
void CylinderWithDisc(GLUquadric* q, float radius) {
  gluCylinder(q, radius, radius, kCutterLength, kSides, kSides);
  DrawFilledCircle(0.0f, 0.0f, radius);
}

// The ball end: a sphere round the cutter point and the shank once more.
void BallEnd(GLUquadric* q, float radius) {
  gluSphere(q, radius, kSides, kSides);
  gluCylinder(q, radius, radius, kCutterLength, kSides, kSides);
}

// frame.m is multiplied onto the current matrix, so local +z runs along the cutter axis; the push
// and pop keep the transform local.
void UnderFrame(const CutterFrame& frame, GLUquadric* q, float radius, bool ball) {
  glPushMatrix();
  glMultMatrixf(frame.m);
  CylinderWithDisc(q, radius);
  if (ball) BallEnd(q, radius);
  glPopMatrix();
}

void UnderTranslation(float x, float y, float z, GLUquadric* q, float radius) {
  glPushMatrix();
  glTranslatef(x, y, z);
  CylinderWithDisc(q, radius);
  glPopMatrix();
}

void DrawMesh(const CuttingToolMesh& t) {
  DrawTriangleList(t.TriangleCount, t.Positions, t.FaceNormals, t.Triangles, t.VertexCount);
}

}  // namespace

void DrawFilledCircle(float cx, float cy, float radius) {
  // The offset (r, 0) turned by pi / 10 from one vertex to the next.
  const float t = float(M_PI / 10.0);
  const float c = std::cos(t), s = std::sin(t);
  // Repeated rotation avoids a sine and cosine per vertex: with radius 5 the first offsets are (5,
  // 0) and about (4.76, 1.55), each added to the centre.
  float x = radius, y = 0.0f;
  glBegin(GL_POLYGON);
  for (int k = 0; k < kSides; ++k) {
    glVertex2f(cx + x, cy + y);
    const float nx = c * x - s * y;
    y = s * x + c * y;
    x = nx;
  }
  glEnd();
}

// Draws only with the bounding-box toggle, and only for the ball mill and the rotated bit. The
// ball-mill box is a cube of side 2r around the cutter point: r = 5 at (-10, 23, 0) gives (-15,
// 18, -5) to (-5, 28, 5). The rotated-bit boxes are drawn before DrawCuttingTools calls
// ComputeToolBounds for this frame.
void DrawToolBounds() {
  if (!RenderToggle(kToggleBBox)) return;
  const float r = CncParameters.Cutter1Radius;
  if (CncState.Kind == CutterKind::BallMill) {
    const Vec3f p(CncParameters.Cutter1X, CncState.Cutter1Y, CncParameters.Cutter1Z);
    DrawWireBox(Vec3f(p.x - r, p.y - r, p.z - r), Vec3f(p.x + r, p.y + r, p.z + r), 0.2f, 0.9f,
                0.6f, 0.2f);
  } else if (CncState.Kind == CutterKind::RotatedBit) {
    DrawTranslucentBox(CutterBox, 0.7f, 0.4f, 0.0f, 0.8f);
    DrawWireBox(CutterBoxMin, CutterBoxMax, 0.0f, 0.5f, 0.4f, 0.3f);
  }
}

void DrawCuttingTools() {
  const CutterKind kind = CncState.Kind;
  if (kind == CutterKind::None) return;
  // A quadric is made each frame and deleted at the end; smooth normals suit the lit shading.
  GLUquadric* q = gluNewQuadric();
  gluQuadricNormals(q, GLU_SMOOTH);
  // Matrix and attributes are popped before the cutting calls, so those run with the caller's GL
  // state.
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
  glPushMatrix();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glEnable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  Diffuse(0.5f, 0.5f, 0.5f);

  const float r1 = CncParameters.Cutter1Radius, r2 = CncParameters.Cutter2Radius;
  const Vec3f point(CncParameters.Cutter1X, CncState.Cutter1Y, CncParameters.Cutter1Z);
  CutterFrame frame;  // the frame the cutting step works in
  switch (kind) {
    case CutterKind::RotatedBit:
      frame = RotatedBitFrame(point, CncParameters.CutterAngle);
      ComputeToolBounds(frame, r1);
      UnderFrame(frame, q, r1, false);
      break;
    case CutterKind::EndMill:
    case CutterKind::BallMill:
      frame = VerticalCutterFrame(point);
      // Zeroing the angle makes DrawLoadedCuttingTools draw these kinds unturned, whatever the
      // spinner held.
      CncParameters.CutterAngle = 0.0f;
      ComputeToolBounds(frame, r1);
      UnderFrame(frame, q, r1, kind == CutterKind::BallMill);
      break;
    case CutterKind::AlignedBit:
      CncParameters.CutterAngle = 0.0f;
      UnderTranslation(point.x, point.y, point.z, q, r1);
      break;
    default:  // the two-cutter kinds
      CncParameters.CutterAngle = 0.0f;
      // The two-tool bit is placed by translation alone, with radius r1; the frame kept for
      // cutting is the second cutter's, with radius r2.
      UnderTranslation(CncParameters.TwoToolX, CncState.TwoToolY, CncState.TwoToolZ, q, r1);
      Diffuse(0.2f, 0.2f, 0.2f);
      frame = VerticalCutterFrame(Vec3f(CncState.Cutter2X, CncState.Cutter2Y, CncState.Cutter2Z));
      ComputeToolBounds(frame, r2);
      UnderFrame(frame, q, r2, kind == CutterKind::TwoToolsBallMill);
      break;
  }
  glPopMatrix();
  glPopAttrib();

  // Cutting runs only while simulating and after the tools are drawn; the two-tool kinds cut with
  // the mill frame and then run the second tool's step.
  if (CncState.SimulationOn) {
    if (IsSingleCutterKind(kind)) {
      CutSingleTool(frame);
    } else {
      CutTwoTools(frame);
      CutSecondTool();
    }
  }
  gluDeleteQuadric(q);
}

// Mesh 0 is drawn for BitSelected and mesh 1 for MillSelected, each turned by minus CutterAngle
// about y. For one cutter, the bit is pushed 15 along the turned z and the mill shifted back by
// the same 15, so the mill sits at the cutter point. With two cutters, the bit gets the 15 shift
// at the TwoTool position, and the mill stands unshifted at cutter 2.
void DrawLoadedCuttingTools() {
  const CutterKind kind = CncState.Kind;
  const float angle = -CncParameters.CutterAngle;
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
  Diffuse(0.391f, 0.588f, 0.604f);
  if (IsSingleCutterKind(kind)) {
    glPushMatrix();
    glTranslatef(CncParameters.Cutter1X, CncState.Cutter1Y, CncParameters.Cutter1Z);
    glRotatef(angle, 0.0f, 1.0f, 0.0f);
    glTranslatef(0.0f, 0.0f, 15.0f);
    if (CncState.BitSelected) DrawMesh(CuttingToolMeshes[0]);
    if (CncState.MillSelected) {
      Diffuse(0.0f, 0.7f, 0.7f);
      glTranslatef(0.0f, 0.0f, -15.0f);
      DrawMesh(CuttingToolMeshes[1]);
    }
    glPopMatrix();
  } else if (IsTwoCutterKind(kind)) {
    if (CncState.BitSelected) {
      glPushMatrix();
      glTranslatef(CncParameters.TwoToolX, CncState.TwoToolY, CncState.TwoToolZ);
      glRotatef(angle, 0.0f, 1.0f, 0.0f);
      glTranslatef(0.0f, 0.0f, 15.0f);
      DrawMesh(CuttingToolMeshes[0]);
      glPopMatrix();
    }
    if (CncState.MillSelected) {
      glPushMatrix();
      Diffuse(0.0f, 0.7f, 0.7f);
      glTranslatef(CncState.Cutter2X, CncState.Cutter2Y, CncState.Cutter2Z);
      glRotatef(angle, 0.0f, 1.0f, 0.0f);
      DrawMesh(CuttingToolMeshes[1]);
      glPopMatrix();
    }
  }
  glPopAttrib();
}

// Nothing is drawn while cutters are hidden or no kind is chosen. The order matters:
// DrawCuttingTools sets the angle the meshes are drawn with.
void DrawCutterSection() {
  if (!CncState.ShowCutters || CncState.Kind == CutterKind::None) return;
  DrawToolBounds();
  DrawCuttingTools();
  DrawLoadedCuttingTools();
}
