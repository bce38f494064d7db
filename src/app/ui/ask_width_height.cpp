/*
 * Shows a modal width-and-height box centred on the pointer and polls FLTK's widget queue until
 * OK, Cancel or the close box ends it. The char-buffer overload wraps the string version and
 * copies the results back, cut to fit.
 */
#include "app/ui/ask_width_height.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>

#include <cstring>

bool AskWidthAndHeight(std::string& width, std::string& height) {
  // The box is built outside any group under construction, so it does not become that group's
  // child. The previous current group is restored afterwards.
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  Fl_Double_Window window(294, 115, "Specify width and height!");
  Fl_Input width_input(34, 10, 250, 25, "W: ");
  width_input.value(width.c_str());
  Fl_Input height_input(34, 45, 250, 25, "H: ");
  height_input.value(height.c_str());
  Fl_Button cancel(60, 80, 80, 25, "Cancel");
  Fl_Return_Button ok(150, 80, 80, 25, "OK");
  window.end();
  Fl_Group::current(building);

  // The OK button under the pointer.
  int mx = 0, my = 0;
  Fl::get_mouse(mx, my);
  // Places the window so that the OK button's centre lands on the pointer.
  window.position(mx - (ok.x() + ok.w() / 2), my - (ok.y() + ok.h() / 2));
  window.set_modal();
  window.show();

  while (window.shown()) {
    Fl_Widget* activated = Fl::readqueue();
    if (!activated) {
      // Short waits: a button may be queued by events that a nested event
      // loop (a timer's work) handled, and nothing else would wake us then.
      Fl::wait(0.1);
      continue;
    }
    if (activated == &ok) {
      width = width_input.value();
      height = height_input.value();
      return true;
    }
    // The window itself in the queue means its close box was used.
    if (activated == &cancel || activated == &window) return false;
  }
  return false;
}

bool AskWidthAndHeight(char* width, char* height, std::size_t capacity) {
  if (!width || !height || capacity == 0) return false;
  std::string w = width, h = height;
  if (!AskWidthAndHeight(w, h)) return false;
  auto copy = [capacity](char* to, const std::string& from) {
    // With capacity 4, a typed 1920 is stored as 192 plus a terminating zero.
    const std::size_t n = from.size() < capacity ? from.size() : capacity - 1;
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
  };
  copy(width, w);
  copy(height, h);
  return true;
}
