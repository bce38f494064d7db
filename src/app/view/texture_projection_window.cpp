/*
 * Builds a window with one vertical slider that writes ViewState.ProjectorZoom and redraws the
 * view on every change. ShowTextureProjectionWindow makes a new window on each call and keeps no
 * pointer to it. Each window deletes itself through the toolkit when closed.
 */
#include "app/view/texture_projection_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>

#include <algorithm>

#include "app/view/view_hooks.h"
#include "app/view/view_state.h"

TextureProjectionWindow::TextureProjectionWindow()
    : Fl_Double_Window(85, 320, "Translate Projector/Light Source") {
  color(fl_rgb_color(240, 240, 240));
  auto* frame = new Fl_Box(FL_ENGRAVED_BOX, 10, 10, 85, 300, "Zooming");
  frame->color(fl_rgb_color(235, 235, 235));
  frame->labelfont(FL_BOLD);
  frame->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  slider = new Fl_Value_Slider(30, 40, 40, 260, "Near/Far");
  slider->type(FL_VERT_SLIDER);
  slider->bounds(-1000, 1000);
  slider->box(FL_FLAT_BOX);
  slider->color(fl_rgb_color(235, 235, 235));
  slider->selection_color(FL_RED);
  slider->labelsize(10);
  slider->align(FL_ALIGN_TOP);
  slider->tooltip(
      "Move the slider Up and Down in order to translate the projector/light source. It means "
      "you are translating the projector pupil from where the current texture is projecting to "
      "the model.");
  // Starts where the projector is, so the first move does not jump.
  slider->value(std::clamp(double(ViewState.ProjectorZoom), -1000.0, 1000.0));
  slider->callback([](Fl_Widget* w, void*) {
    // The slider's double value is narrowed to the float that ProjectorZoom holds.
    ViewState.ProjectorZoom = static_cast<float>(static_cast<Fl_Value_Slider*>(w)->value());
    RequestViewRedraw();
  });
  end();
  // Hiding, then deferred deletion through the toolkit, frees each window from inside its own
  // callback.
  callback([](Fl_Widget* w, void*) {
    w->hide();
    Fl::delete_widget(w);
  });
}

TextureProjectionWindow* ShowTextureProjectionWindow() {
  auto* window = new TextureProjectionWindow();
  window->show();
  return window;
}
