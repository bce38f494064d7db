/*
 * Changes a window's keep-above state by sending a _NET_WM_STATE client message to the root window
 * for the window manager to act on, raising the window at once when the state is added.
 */
#include "platform/window_hints.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

bool SetWindowKeptAbove(void* x_display, unsigned long x_window, bool above) {
  Display* display = static_cast<Display*>(x_display);
  if (!display || !x_window) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = x_window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = above ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = 1;  // a normal application asks
  // The two substructure masks deliver the message to the window manager; true means only that it
  // was sent, not that the manager acted on it.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  if (above) XRaiseWindow(display, x_window);
  XFlush(display);
  return true;
}

}  // namespace platform
