/*
 * Implements the detail slider and its floating tip. The slider's handle shows and places the tip
 * on press and hides it on release, leave and hide. Its callback updates the text and position as
 * the value changes. TipWin resizes itself to the measured text on each update.
 */
#include "app/ui/value_slider.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <cstring>

TipWin::TipWin() : Fl_Menu_Window(1, 1) {
  // Placeholder text until the first SetValue.
  std::strcpy(tip_, "X.XX");
  set_override();  // no frame, not managed by the window manager
  end();
}

void TipWin::draw() {
  draw_box(FL_BORDER_BOX, 0, 0, w(), h(), fl_rgb_color(231, 231, 242));
  fl_color(FL_BLACK);
  fl_font(labelfont(), labelsize());
  fl_draw(tip_, 3, 3, w() - 6, h() - 6, static_cast<Fl_Align>(FL_ALIGN_LEFT | FL_ALIGN_WRAP));
}

void TipWin::SetValue(float value) {
  std::snprintf(tip_, sizeof tip_, "%.2f", static_cast<double>(value));
  fl_font(labelfont(), labelsize());
  // fl_measure writes the text's extent into width and height; 8 pixels are added to the width for
  // the 3-pixel inset that draw uses on both sides.
  int width = w(), height = h();
  fl_measure(tip_, width, height, 0);
  size(width + 8, height);
  redraw();
}

MyValueSlider::MyValueSlider(int x, int y) : Fl_Slider(x, y, 70, 20) {
  type(FL_HOR_SLIDER);
  callback(MyValueSliderCallback, this);
  // The tip is a window of its own, not a child of the window being built.
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  tip_ = new TipWin();
  tip_->hide();
  // Restores the group, so widgets made after the slider still land in the window being built.
  Fl_Group::current(building);
}

MyValueSlider::~MyValueSlider() { delete tip_; }

int MyValueSlider::handle(int event) {
  switch (event) {
    case FL_PUSH:
      tip_->position(Fl::event_x_root(), Fl::event_y_root() + 20);
      tip_->SetValue(static_cast<float>(value()));
      tip_->show();
      break;
    case FL_RELEASE:
    case FL_LEAVE:
    case FL_HIDE:
      tip_->hide();
      break;
    default:
      break;
  }
  return Fl_Slider::handle(event);
}

void MyValueSliderCallback(Fl_Widget*, void* data) {
  auto* slider = static_cast<MyValueSlider*>(data);
  slider->Tip()->SetValue(static_cast<float>(slider->value()));
  slider->Tip()->position(Fl::event_x_root(), Fl::event_y_root() + 20);
}
