#pragma once
// Window-manager hints for top-level windows, in place of the Win32 calls
// that change a window's z-order.

namespace platform {

// Asks the window manager to keep the window above the others (the EWMH
// _NET_WM_STATE_ABOVE state) or to stop doing so. x_display is the X
// connection (Display*), x_window the top-level window. False when either is
// missing.
bool SetWindowKeptAbove(void* x_display, unsigned long x_window, bool above);

}  // namespace platform
