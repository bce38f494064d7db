/*
 * Implements the window-list procedures over the toolkit's own list of shown windows.
 * EnumerateTopLevelWindows walks that list and stops at the first procedure that returns false.
 * The named-window helpers instead find a window by its exact label and call one procedure on it
 * directly, passing this process's id. Each procedure returns true (keep walking) for a null
 * window or another process's id.
 */
#include "imaging/ui/window_procs.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <unistd.h>

#include <cstring>

#include "imaging/ui/quorvel_icons.h"
#include "imaging/ui/quorvel_window_hints.h"

namespace Quorvel {

void EnumerateTopLevelWindows(WindowProc proc) {
  const int pid = static_cast<int>(getpid());
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (!proc(w, pid)) return;
}

bool ClearTopmostProc(Fl_Window* window, int process_id) {
  if (!window || process_id != static_cast<int>(getpid())) return true;
  // show() comes first so the window has an X id, since ApplyAlwaysOnTop does nothing for a hidden
  // window.
  window->show();
  ApplyAlwaysOnTop(window, false);
  return false;
}

bool SetWindowIconProc(Fl_Window* window, int process_id) {
  if (!window || process_id != static_cast<int>(getpid())) return true;
  ApplyIconResource(window, kApplicationIconId);
  return false;
}

bool DisableCloseProc(Fl_Window* window, int process_id) {
  if (!window || process_id != static_cast<int>(getpid())) return true;
  // WindowButtons defaults leave minimize true, so the minimise button stays.
  WindowButtons buttons;
  buttons.close = false;
  buttons.maximize = false;
  ApplyWindowButtons(window, buttons);
  return false;
}

Fl_Window* FindTopLevelWindow(const char* name) {
  if (!name) return nullptr;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && std::strcmp(w->label(), name) == 0) return w;
  return nullptr;
}

// The named window itself gets the change, not whichever window of the
// program comes first in the list.
bool SetImageWindowIcon(const char* name) {
  Fl_Window* window = FindTopLevelWindow(name);
  if (!window) return false;
  SetWindowIconProc(window, static_cast<int>(getpid()));
  return true;
}

bool DisableCameraViewerClose() {
  Fl_Window* window = FindTopLevelWindow("Camera Viewer - Live Video");
  if (!window) return false;
  DisableCloseProc(window, static_cast<int>(getpid()));
  return true;
}

}  // namespace Quorvel
