/*
 * Builds and runs the camera controls window: a vertical zoom slider, two pan sliders and three
 * rotation dials, each writing one field of ViewState and asking the view to redraw. The widget
 * pointers live in one file-level ControlsWindowWidgets that ShowControlsWindow fills and
 * CloseControlsWindow empties again. Slider ranges are fixed from CurrentModelSize when the window
 * is built. Nothing copies camera state back into the widgets, so they only report what the user
 * last dragged.
 */
#include "app/view/controls_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Dial.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Value_Slider.H>

#include "app/view/camera.h"
#include "app/view/view_hooks.h"
#include "app/view/view_state.h"
#include "app/view/view_windows.h"
#include "imaging/ui/quorvel_window_hints.h"

namespace {

// Holds the open window's widgets; a null window means none is open, which is what
// ShowControlsWindow checks before building.
ControlsWindowWidgets controls;

const Fl_Color kPanel = fl_rgb_color(235, 235, 235);

void Changed() { RequestViewRedraw(); }

// Sliders and dials both derive from Fl_Valuator, so one cast serves every callback here.
double ValueOf(Fl_Widget* w) { return static_cast<Fl_Valuator*>(w)->value(); }

// The camera keeps in front of its target whatever the slider says.
void ZoomSliderCallback(Fl_Widget* w, void*) {
  // The slider's value goes through ClampZoomInFront before it is stored, so ViewState.Zoom can
  // differ from the slider's position.
  ViewState.Zoom = ClampZoomInFront(static_cast<float>(ValueOf(w)), CurrentModelSize());
  Changed();
}
void PanXSliderCallback(Fl_Widget* w, void*) {
  ViewState.PanX = static_cast<float>(ValueOf(w));
  Changed();
}
void PanYSliderCallback(Fl_Widget* w, void*) {
  ViewState.PanY = static_cast<float>(ValueOf(w));
  Changed();
}
// Each dial sets its rotation and clears the other two.
void RotXDialCallback(Fl_Widget* w, void*) {
  // The widgets of the other two dials keep their old positions even though their angles are now
  // zero.
  ViewState.RotY = 0.0f;
  ViewState.RotZ = 0.0f;
  ViewState.RotX = static_cast<float>(ValueOf(w));
  Changed();
}
void RotYDialCallback(Fl_Widget* w, void*) {
  ViewState.RotX = 0.0f;
  ViewState.RotZ = 0.0f;
  ViewState.RotY = static_cast<float>(ValueOf(w));
  Changed();
}
void RotZDialCallback(Fl_Widget* w, void*) {
  ViewState.RotY = 0.0f;
  ViewState.RotX = 0.0f;
  ViewState.RotZ = static_cast<float>(ValueOf(w));
  Changed();
}
// The camera, not the widgets.
void ControlsResetCallback(Fl_Widget*, void*) {
  ResetViewTransform();
  Changed();
}
void ControlsCloseCallback(Fl_Widget*, void*) { CloseControlsWindow(); }

// A labelled engraved box that groups widgets; it is created before them, so the widgets made
// after it are drawn over it.
void Panel(int x, int y, int w, int h, const char* label) {
  auto* box = new Fl_Box(FL_ENGRAVED_BOX, x, y, w, h, label);
  box->labelfont(FL_BOLD);
  box->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  box->color(kPanel);
}

// Makes a slider symmetric about zero: with a model size of 10, a range of 10 gives bounds -10 to
// 10, starting at 0.
Fl_Value_Slider* Slider(int x, int y, int w, int h, const char* label, unsigned char type,
                        double range, Fl_Callback* callback) {
  auto* s = new Fl_Value_Slider(x, y, w, h, label);
  s->type(type);
  s->box(FL_FLAT_BOX);
  s->color(kPanel);
  s->labelsize(10);
  s->bounds(-range, range);
  s->value(0);
  s->callback(callback);
  return s;
}

// All dials share one row at y 295; a full turn of the knob covers -90 to 90 degrees.
Fl_Dial* Dial(int x, const char* label, Fl_Callback* callback) {
  auto* d = new Fl_Dial(x, 295, 65, 65, label);
  d->tooltip("Standard Dial");
  d->bounds(-90, 90);
  d->angles(0, 360);
  d->labelsize(10);
  d->value(0);
  d->callback(callback);
  return d;
}

}  // namespace

const ControlsWindowWidgets& ControlsWindow() { return controls; }

void ShowControlsWindow() {
  // A second request while the window is open reuses the existing window and builds nothing.
  if (Quorvel::ActivateIfOpen(controls.window)) return;
  const double s = CurrentModelSize();
  TopLevelBuild top_level;
  auto* w = new Fl_Double_Window(300, 450, "Controls");
  w->color(fl_rgb_color(240, 240, 240));
  Panel(10, 10, 280, 210, "Translation");
  // Zoom reaches three model sizes either way, the pans one: with s = 4, zoom spans -12 to 12 and
  // each pan -4 to 4.
  controls.zoom = Slider(15, 40, 40, 170, "Zoom", FL_VERT_NICE_SLIDER, 3.0 * s, ZoomSliderCallback);
  controls.zoom->align(FL_ALIGN_TOP);
  controls.pan_x = Slider(60, 110, 180, 20, "X Pan", FL_HOR_NICE_SLIDER, s, PanXSliderCallback);
  controls.pan_y = Slider(60, 150, 180, 20, "Y Pan", FL_HOR_NICE_SLIDER, s, PanYSliderCallback);
  Panel(10, 240, 280, 200, "Rotation");
  controls.rot_x = Dial(30, "Rot in X", RotXDialCallback);
  controls.rot_y = Dial(110, "Rot in Y", RotYDialCallback);
  controls.rot_z = Dial(190, "Rot in Z", RotZDialCallback);
  controls.reset = new Fl_Button(110, 410, 80, 25, "Reset");
  controls.reset->color(fl_rgb_color(230, 230, 230));
  controls.reset->callback(ControlsResetCallback);
  // The window pointer is stored only after every widget is built.
  controls.window = w;
  ShowToolWindow(w, ControlsCloseCallback);
}

void CloseControlsWindow() {
  DestroyToolWindow(controls.window);
  // Resetting the struct nulls every widget pointer along with the window, so the next Show builds
  // afresh.
  controls = ControlsWindowWidgets();
}
