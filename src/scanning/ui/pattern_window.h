#pragma once
// The projector's pattern window and the camera side panel's real-time group:
// the pattern import, the window the projector shows, its teardown, and the
// glue through which the capture thread switches patterns (only through the
// wake-up queue) and hands completed sets to the GUI thread.
class Fl_Box;
class Fl_Double_Window;
class Fl_Shared_Image;

// "Switching PS Patterns - KvqScanner Image Viewer", null while none is open.
extern Fl_Double_Window* PatternWindow;
extern Fl_Box* PatternBox;
// Slots 0..N-1 hold the loaded patterns.
extern Fl_Shared_Image* ProjectorPatternImages[7];

extern const char* const kPatternWindowTitle;

// The phase-shifting method choice's items: the N-step patterns loaded and
// shown in the pattern window, RtScanning set.
void ImportPatternImages(int steps);
// Creates the window (width + 10 by height + 10) unless one exists.
void ShowPatternWindow(int width, int height);
// The window's close and "Destroy Patterns" (also the camera's stop): acts
// only while the window is open with a step count set.
void StopPatternSwitching();
void ReleasePatternWindowImages();
// "Enable RT Scanning (Switch Patterns)".
void EnableRtScanningCallback();

// Registers the group's commands and installs the capture thread's hooks.
void RegisterPatternWindowCommands();
