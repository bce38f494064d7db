#pragma once
// Window-manager requests for one toolkit window on X11: the maximise,
// minimise and close buttons through the Motif hints, and always-on-top
// through the EWMH state. Each acts on the window it is given, never on
// whichever window happens to be in front.
class Fl_Window;

namespace Quorvel {

struct WindowButtons {
  bool maximize = true;
  bool minimize = true;
  bool close = true;
  bool operator==(const WindowButtons& o) const {
    return maximize == o.maximize && minimize == o.minimize && close == o.close;
  }
};

// Sets the Motif functions and decorations of a shown window. Hidden windows
// are left alone: the toolkit makes a new X window at every show, so callers
// apply the buttons again after showing.
void ApplyWindowButtons(Fl_Window* window, const WindowButtons& buttons);

// Asks the window manager to keep a shown window above the others (or not);
// on is also a raise. Without a window manager the state property is written
// directly, which is what a manager started later reads.
void ApplyAlwaysOnTop(Fl_Window* window, bool on);

// True while the window's EWMH state lists "keep above".
bool IsMarkedAlwaysOnTop(Fl_Window* window);

// Brings a shown window to the front (de-iconified) and gives it the
// keyboard focus: the window manager is asked to activate it; without one it
// is raised and given the input focus itself. Within the program the keys go
// to its first input field (else to the first widget that takes them).
void ActivateWindow(Fl_Window* window);

// The "already open" path of the windows the menu opens: a window that is
// there (not null) is brought to the front with the focus, and true tells
// the caller to build nothing.
bool ActivateIfOpen(Fl_Window* window);

}  // namespace Quorvel
