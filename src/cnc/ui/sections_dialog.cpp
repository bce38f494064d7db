/*
 * Builds the "View Cross-sections" dialog and writes its controls into the shared SectionPlanes
 * state, which the display steps read every frame. Sliders set each plane's offset and dials set
 * its angle. Check buttons switch planes or options through ToggleSectionPlane, keyed by their
 * label. Every change requests a redraw. At MeshBegin the enabled planes become OpenGL clip planes
 * under their tilt, and at MeshEnd they are switched off. At ScenePlanes they are drawn as
 * translucent rectangles across the mesh bounds. Widget pointers live in Sections and are reset
 * when the dialog closes.
 */
#include "cnc/ui/sections_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Dial.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Value_Slider.H>

#include <cstring>

#include "app/view/gl_includes.h"
#include "app/view/view_hooks.h"
#include "cnc/section_planes.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "processing/ui/tool_dialog.h"
#include "imaging/ui/quorvel_window_hints.h"

namespace {

struct SectionsDialogWidgets {
  Fl_Double_Window* Window = nullptr;
  Fl_Value_Slider* Sliders[3] = {};
  Fl_Dial* Dials[3] = {};
};
SectionsDialogWidgets Sections;

// Indexed by axis: the YZ plane (axis 0) clips through GL_CLIP_PLANE0, and so on.
const GLenum kClipPlanes[3] = {GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2};

float ExtentOf(int axis) {
  const Vec3f& e = MeshRecord.Extent;
  return axis == 0 ? e.x : axis == 1 ? e.y : e.z;
}

// Each move also re-bounds the slider to that axis's extent plus 1, replacing the sum-of-extents
// range set at construction. An extent of 40 gives -41..41.
void MoveSection(Fl_Widget* w, int axis) {
  auto* slider = static_cast<Fl_Value_Slider*>(w);
  SectionPlanes.Offset[axis] = slider->value();
  const double reach = double(ExtentOf(axis)) + 1.0;
  slider->bounds(-reach, reach);
  RequestViewRedraw();
}
void MoveXSectionCallback(Fl_Widget* w, void*) { MoveSection(w, 0); }
void MoveYSectionCallback(Fl_Widget* w, void*) { MoveSection(w, 1); }
void MoveZSectionCallback(Fl_Widget* w, void*) { MoveSection(w, 2); }

void RotateSection(Fl_Widget* w, int axis) {
  SectionPlanes.Angle[axis] = float(static_cast<Fl_Dial*>(w)->value());
  RequestViewRedraw();
}
void RotateXSectionCallback(Fl_Widget* w, void*) { RotateSection(w, 0); }
void RotateYSectionCallback(Fl_Widget* w, void*) { RotateSection(w, 1); }
void RotateZSectionCallback(Fl_Widget* w, void*) { RotateSection(w, 2); }

void SectionPlaneToggleCallback(Fl_Widget* w, void*) {
  // The label is the key naming the plane or option that is switched, and the button's state is
  // the new value.
  ToggleSectionPlane(w->label(), static_cast<Fl_Button*>(w)->value());
  RequestViewRedraw();
}

void ResetSectionPlanesCallback(Fl_Widget*, void*) {
  // Resets the shared state before the controls are updated, so the loop copies the reset values
  // into them.
  ResetSectionPlanes();
  // The controls follow, so what they show is what clips.
  for (int i = 0; i < 3; ++i) {
    if (Sections.Sliders[i]) Sections.Sliders[i]->value(SectionPlanes.Offset[i]);
    if (Sections.Dials[i]) Sections.Dials[i]->value(SectionPlanes.Angle[i]);
  }
  RequestViewRedraw();
}

// Rotates the current matrix by the axis's dial angle about the axis SectionPlaneTiltAxis returns.
// Callers push the matrix around it.
void TiltPlane(int axis) {
  float a[3];
  SectionPlaneTiltAxis(axis, a);
  glRotatef(SectionPlanes.Angle[axis], a[0], a[1], a[2]);
}

// Every slider stands at y = 40, is 26 by 170 pixels, steps by 0.01 and starts at 0. Only x,
// label, range, callback and tip differ.
Fl_Value_Slider* MakeSlider(int x, const char* label, double reach, Fl_Callback* cb,
                            const char* tip) {
  auto* s = new Fl_Value_Slider(x, 40, 26, 170, label);
  s->type(FL_VERT_NICE_SLIDER);
  s->box(FL_FLAT_BOX);
  s->color(fl_rgb_color(235, 235, 235));
  s->selection_color(FL_RED);
  s->labelsize(11);
  s->align(FL_ALIGN_TOP);
  s->bounds(-reach, reach);
  s->step(0.01);
  s->value(0);
  s->callback(cb);
  s->tooltip(tip);
  return s;
}

// Toggles sit at x = 200 and share one callback. on sets the initial state, and a null tip leaves
// the tooltip unset.
Fl_Check_Button* MakeToggle(int y, int w, const char* label, int on, const char* tip) {
  auto* b = new Fl_Check_Button(200, y, w, 20, label);
  b->labelsize(11);
  b->value(on);
  b->callback(SectionPlaneToggleCallback);
  if (tip) b->tooltip(tip);
  return b;
}

// The -90..90 range is spread over the dial's full circle, so 0 sits halfway round.
Fl_Dial* MakeDial(int x, const char* label, Fl_Callback* cb, const char* tip) {
  auto* d = new Fl_Dial(x, 295, 65, 65, label);
  d->selection_color(FL_RED);
  d->labelsize(10);
  d->bounds(-90, 90);
  d->value(0);
  d->angles(0, 360);
  d->callback(cb);
  d->tooltip(tip);
  return d;
}

}  // namespace

Fl_Double_Window* CrossSectionsDialogWindow() { return Sections.Window; }

// Only direct children are scanned, and labels are compared exactly. A dial and a check button
// share each plane label, so dial chooses between them: true returns the Fl_Dial, false returns
// the first match that is not a dial.
Fl_Widget* FindCrossSectionsWidget(const char* label, bool dial) {
  Fl_Double_Window* w = Sections.Window;
  if (!w) return nullptr;
  for (int i = 0; i < w->children(); ++i) {
    Fl_Widget* c = w->child(i);
    if (!c->label() || std::strcmp(c->label(), label) != 0) continue;
    if ((dynamic_cast<Fl_Dial*>(c) != nullptr) == dial) return c;
  }
  return nullptr;
}

void CloseCrossSectionsDialogCallback(Fl_Widget*, void*) {
  if (!Sections.Window) return;
  Sections.Window->hide();
  Fl::delete_widget(Sections.Window);
  Sections = SectionsDialogWidgets();
}

void ShowCrossSectionsDialog(Fl_Widget*, void*) {
  if (Quorvel::ActivateIfOpen(Sections.Window)) return;
  const Vec3f& e = MeshRecord.Extent;
  // The initial slider range is the sum of the three extents: 10, 20 and 30 give -60..60. The
  // first move narrows it to that axis alone.
  const double reach = double(e.x) + double(e.y) + double(e.z);
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  auto* w = new Fl_Double_Window(300, 450, "View Cross-sections");
  w->color(fl_rgb_color(240, 240, 240));
  auto* top = new Fl_Box(FL_ENGRAVED_BOX, 10, 10, 280, 210, nullptr);
  top->color(fl_rgb_color(235, 235, 235));
  top->labelfont(FL_BOLD);
  Sections.Sliders[0] = MakeSlider(30, "YZ", reach, MoveXSectionCallback, "Move X-plane.");
  Sections.Sliders[1] = MakeSlider(60, "XZ", reach, MoveYSectionCallback, "Move Y-plane.");
  Sections.Sliders[2] = MakeSlider(90, "XY", reach, MoveZSectionCallback, "Move Z-plane.");
  MakeToggle(50, 80, "YZ-Plane", 0, "Enable cross-section plane along X-direction.");
  MakeToggle(80, 80, "XZ-Plane", 0, "Enable cross-section plane along Y-direction.");
  MakeToggle(110, 80, "XY-Plane", 0, "Enable cross-section plane along Z-direction.");
  MakeToggle(160, 90, "Show Planes", 1, "Show/Hide planes.");
  MakeToggle(180, 80, "Reverse", 0, nullptr);
  auto* rotation = new Fl_Box(FL_ENGRAVED_BOX, 10, 240, 280, 200, "Rotation");
  rotation->color(fl_rgb_color(235, 235, 235));
  rotation->labelfont(FL_BOLD);
  rotation->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  Sections.Dials[0] = MakeDial(30, "YZ-Plane", RotateXSectionCallback, "Rotate YZ-Plane.");
  Sections.Dials[1] = MakeDial(110, "XZ-Plane", RotateYSectionCallback, "Rotate XZ-Plane.");
  Sections.Dials[2] = MakeDial(190, "XY-Plane", RotateZSectionCallback, "Rotate XY-Plane.");
  MakeToolButton(110, 410, "Reset", fl_rgb_color(230, 230, 230), ResetSectionPlanesCallback)
      ->size(80, 25);
  Sections.Window = w;
  ShowToolDialogWindow(w, CloseCrossSectionsDialogCallback);
  Fl_Group::current(building);
}

// OpenGL fixes a clip plane's equation in the modelview current at glClipPlane. The tilt is
// therefore pushed only around that call. The plane then stays in force for the mesh drawing until
// DisableSectionClipPlanes runs.
void ApplySectionClipPlanes() {
  if (!AnySectionPlaneEnabled()) return;
  for (int axis = 0; axis < 3; ++axis) {
    if (!SectionPlanes.Enabled[axis]) continue;
    double equation[4];
    SectionPlaneEquation(axis, equation);
    glPushMatrix();
    TiltPlane(axis);
    glClipPlane(kClipPlanes[axis], equation);
    glPopMatrix();
    glEnable(kClipPlanes[axis]);
  }
}

// Uses the same Enabled flags as the apply step to choose which planes to switch off.
void DisableSectionClipPlanes() {
  for (int axis = 0; axis < 3; ++axis)
    if (SectionPlanes.Enabled[axis]) glDisable(kClipPlanes[axis]);
}

void DrawSectionPlanes() {
  const SectionPlanesRecord& s = SectionPlanes;
  if (!AnySectionPlaneEnabled() || !s.ShowPlanes) return;
  const Vec3f& lo = MeshRecord.BoundsMin;
  const Vec3f& hi = MeshRecord.BoundsMax;
  // Saving all attributes and the matrix returns lighting, texturing, depth test and blending to
  // their earlier state afterwards. With the depth test off the rectangles show through the mesh,
  // and GL_ONE blending adds their colour to what is behind.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushMatrix();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  for (int axis = 0; axis < 3; ++axis) {
    if (!s.Enabled[axis]) continue;
    glPushMatrix();
    TiltPlane(axis);
    glBegin(GL_POLYGON);
    if (axis == 0) {
      // On the clip plane: sign x + offset = 0.
      const float x = float(-(s.Sign[0] * s.Offset[0]));
      glColor4f(0.2f, 0.5f, 0.0f, 0.2f);
      glVertex3f(x, hi.y, lo.z);
      glVertex3f(x, lo.y, lo.z);
      glVertex3f(x, lo.y, hi.z);
      glVertex3f(x, hi.y, hi.z);
    } else if (axis == 1) {
      const float y = float(-(s.Sign[1] * s.Offset[1]));
      glColor4f(0.5f, 0.2f, 0.0f, 0.2f);
      glVertex3f(hi.x, y, lo.z);
      glVertex3f(lo.x, y, lo.z);
      glVertex3f(lo.x, y, hi.z);
      glVertex3f(hi.x, y, hi.z);
    } else {
      // Unlike the other two rectangles, the XY one is placed at plus sign times offset, without
      // negation.
      const float z = float(s.Sign[2] * s.Offset[2]);
      glColor4f(0.0f, 0.1f, 0.3f, 0.2f);
      glVertex3f(hi.x, lo.y, z);
      glVertex3f(lo.x, lo.y, z);
      glVertex3f(lo.x, hi.y, z);
      glVertex3f(hi.x, hi.y, z);
    }
    glEnd();
    glPopMatrix();
  }
  glPopMatrix();
  glPopAttrib();
}

// Registers the command and the three display steps that apply, remove and draw the planes.
void RegisterCrossSectionsDialog() {
  RegisterCommand("ShowCrossSectionsDialog", [] { ShowCrossSectionsDialog(); });
  RegisterDisplayStep(DisplaySlot::MeshBegin, "cnc: section clip planes on", ApplySectionClipPlanes);
  RegisterDisplayStep(DisplaySlot::MeshEnd, "cnc: section clip planes off",
                      DisableSectionClipPlanes);
  RegisterDisplayStep(DisplaySlot::ScenePlanes, "cnc: section planes", DrawSectionPlanes);
}
