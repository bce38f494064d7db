/*
 * Runs the toolkit's event loop against a deadline and reads back what the X server holds for a
 * toolkit window: its pixels, its position on the root window and its 32-bit properties. It also
 * finds shown windows by their title. Every X call goes through the toolkit's display connection
 * and the window's X id, so the window must already have one. ReadWindow pumps, flushes and syncs
 * before it captures, so that pending drawing has reached the server.
 */
#include "quorvel_gui_support.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <chrono>

namespace quorvel_gui {

bool PumpUntil(const std::function<bool()>& done, double seconds) {
  // The deadline uses the steady clock, so changes to the wall clock neither shorten nor extend
  // the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // Each pass waits at most 10 ms, so done() is checked often even when no events arrive.
    Fl::wait(0.01);
    if (done()) return true;
  }
  // One last check after the time-out, so a condition met right at the deadline still counts as
  // success.
  return done();
}

void Pump(double seconds) {
  // The predicate is never true, so the loop simply runs for the whole time.
  PumpUntil([] { return false; }, seconds);
}

cv::Mat ReadWindow(Fl_Window* window) {
  Pump(0.05);
  Fl::flush();
  XSync(fl_display, False);
  XImage* image = XGetImage(fl_display, fl_xid(window), 0, 0, window->w(), window->h(), AllPlanes,
                            ZPixmap);
  cv::Mat out(window->h(), window->w(), CV_8UC3);
  if (!image) return cv::Mat();
  // XGetPixel decodes each pixel according to the captured image's own format and byte order.
  for (int y = 0; y < window->h(); ++y)
    for (int x = 0; x < window->w(); ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      out.at<cv::Vec3b>(y, x) =
          cv::Vec3b((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);  // 24-bit TrueColor
    }
  XDestroyImage(image);
  return out;
}

void ScreenPosition(Fl_Window* window, int& x, int& y) {
  Window child = 0;
  // Maps the window's origin (0, 0) to root coordinates; child receives the child window at that
  // point and is not used.
  XTranslateCoordinates(fl_display, fl_xid(window), RootWindow(fl_display, fl_screen), 0, 0, &x,
                        &y, &child);
}

std::vector<long> WindowProperty(Fl_Window* window, const char* name) {
  std::vector<long> items;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(fl_display, name, False);
  // The length is counted in 32-bit units, so at most 64 items are read. For format 32, Xlib hands
  // each item back as a long, which is why the data is cast to long.
  if (XGetWindowProperty(fl_display, fl_xid(window), property, 0, 64, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) == Success &&
      format == 32 && data) {
    const long* list = reinterpret_cast<const long*>(data);
    items.assign(list, list + count);
  }
  // The buffer is freed even when the format did not match and nothing was copied.
  if (data) XFree(data);
  return items;
}

std::vector<Fl_Window*> WindowsTitled(const std::string& title) {
  std::vector<Fl_Window*> found;
  // Windows without a label are skipped rather than compared.
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && title == w->label()) found.push_back(w);
  return found;
}

}  // namespace quorvel_gui
