#pragma once
// The "Triangle Winding Correction" dialog (Rendering > Normals > "Fix
// Triangle Winding and Normals"): four buttons over a sunken frame, one per
// winding repair (both "Fix Triangle Edges Winding in 3D" buttons run the
// same fix).
#include <FL/Fl_Widget.H>

class Fl_Double_Window;

// The open dialog, or null.
extern Fl_Double_Window* TriangleWindingWindow;

// Menu callback: the "Warning" box while scanning; while the dialog is open,
// brings it to the front with the focus; otherwise builds and shows it.
void ShowTriangleWindingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
// Window close: hides it and forgets it.
void CloseTriangleWindingDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Registers ShowTriangleWindingDialog.
void RegisterTriangleWindingDialog();
