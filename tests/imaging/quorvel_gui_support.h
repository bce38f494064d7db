#pragma once
// Helpers for the framework's window tests under Xvfb: running the toolkit's
// event loop for a while, reading a window's pixels back from the X server
// and reading its window-manager properties.
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

class Fl_Window;

namespace quorvel_gui {

// Runs the event loop until done() holds or the time is up; false on time-out.
bool PumpUntil(const std::function<bool()>& done, double seconds = 5.0);
void Pump(double seconds);

// What the X server shows of the window, red first (CV_8UC3).
cv::Mat ReadWindow(Fl_Window* window);

// The window's position on the screen as the X server has it.
void ScreenPosition(Fl_Window* window, int& x, int& y);

// The 32-bit items of a window property (empty when it is not set).
std::vector<long> WindowProperty(Fl_Window* window, const char* name);

// Every shown top-level toolkit window with the given title.
std::vector<Fl_Window*> WindowsTitled(const std::string& title);

}  // namespace quorvel_gui
