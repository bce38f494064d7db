#pragma once
// What the GUI tests of the settings, the Options dialog and the own widgets
// share: pumping the toolkit's events, real pointer and key input through
// xdotool, and a tiny stand-in for the 3D view that draws with the settings
// the real view reads (the Dots overlay's point size) and counts what it drew.
#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "settings/state.h"

namespace gui_harness {

// Lets the toolkit handle events for the given time.
inline void Pump(double seconds = 0.2) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) Fl::wait(0.01);
}

// Pumps events until the condition holds; false on time-out.
inline bool WaitUntil(const std::function<bool()>& condition, double seconds = 5.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Fl::wait(0.01);
  }
  return true;
}

// Runs xdotool with the arguments, then lets the toolkit take the input.
inline void Xdo(const std::string& arguments) {
  Fl::flush();
  const std::string command = "xdotool " + arguments;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Pump(0.15);
}

// The widget's centre on the screen.
inline void ScreenCentre(const Fl_Widget* w, int& x, int& y) {
  const Fl_Window* top = w->top_window();
  int ox = 0, oy = 0;
  w->top_window_offset(ox, oy);
  x = top->x_root() + ox + w->w() / 2;
  y = top->y_root() + oy + w->h() / 2;
}

inline void Click(const Fl_Widget* w) {
  int x = 0, y = 0;
  ScreenCentre(w, x, y);
  Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// Clicks into a text field, selects all of it and types the text over it.
inline void TypeInto(const Fl_Widget* field, const std::string& text) {
  Click(field);
  Xdo("key ctrl+a");
  Xdo("type --delay 30 '" + text + "'");
}

// Shows a window and waits until the server has mapped it.
inline void ShowAndWait(Fl_Window* window) {
  window->show();
  ASSERT_TRUE(WaitUntil([&] { return window->shown() && window->visible(); }));
  Pump(0.3);
}

// Draws one white dot at the centre with the Dots overlay's point size and
// counts the lit pixels of the frame before it is shown.
class DotView : public Fl_Gl_Window {
 public:
  DotView(int x, int y, int w, int h) : Fl_Gl_Window(x, y, w, h) {
    mode(FL_RGB | FL_DOUBLE | FL_DEPTH);
  }
  void draw() override {
    const int pw = pixel_w(), ph = pixel_h();
    glViewport(0, 0, pw, ph);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_POINT_SMOOTH);
    glPointSize(Settings.DotSize);
    glColor3f(1, 1, 1);
    glBegin(GL_POINTS);
    glVertex2f(0, 0);
    glEnd();
    std::vector<unsigned char> pixels(static_cast<size_t>(pw) * ph * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pw, ph, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    int count = 0;
    for (size_t i = 0; i < pixels.size(); i += 3) count += pixels[i] > 128;
    lit = count;
    ++frames;
  }
  // Asks for a frame and waits for it; the lit pixel count of that frame.
  int DrawFrame() {
    const int before = frames;
    redraw();
    EXPECT_TRUE(WaitUntil([&] { return frames > before; }));
    return lit;
  }

  int lit = -1;
  int frames = 0;
};

}  // namespace gui_harness
