#pragma once
// The window-list procedures other windows call on this program's top-level
// windows, in place of the Win32 window enumeration: each gets a window and
// the process id it is meant for, skips windows of any other process, acts on
// the window and ends the walk (returns false). They act through the
// window-manager hints (always-on-top, the Motif buttons) and the icon
// resources of the framework (101 is the program's icon).
class Fl_Window;

namespace Quorvel {

using WindowProc = bool (*)(Fl_Window* window, int process_id);

// Calls proc for each shown top-level window of this program, most recently
// shown first, until it returns false. The process id handed on is this
// process's.
void EnumerateTopLevelWindows(WindowProc proc);

// No longer kept above the others; shown, neither moved nor resized.
bool ClearTopmostProc(Fl_Window* window, int process_id);
// The program's icon (resource 101).
bool SetWindowIconProc(Fl_Window* window, int process_id);
// No close button and no maximise button.
bool DisableCloseProc(Fl_Window* window, int process_id);

// The shown top-level window titled name; null when there is none.
Fl_Window* FindTopLevelWindow(const char* name);
// Gives the image window of that title the program's icon; false when no
// such window is shown.
bool SetImageWindowIcon(const char* name);
// The camera viewer ("Camera Viewer - Live Video") loses its close and
// maximise buttons; false when it is not shown.
bool DisableCameraViewerClose();

}  // namespace Quorvel
