#pragma once
// The tool dialogs of the editing tools (Rendering > Smoothing, subdivision,
// transforms, ...): a small non-modal window of spinners and check boxes
// over a sunken frame, with "Reset" (back to the internal backup) and
// "Apply". A tool describes its dialog once as data, keeps one ToolDialog
// for it, and its menu callback and close callback are one line each:
//
//   ToolDialog MyToolDialog;
//   const ToolDialogSpec kMyTool = {"My Tool", {{ToolControl::Whole, "Iterations", 100, 40,
//       5, 1, 1000, "Tooltip."}}, MyToolApplyCallback, CloseMyToolDialogCallback};
//   void ShowMyToolDialog(Fl_Widget*, void*) { ShowToolDialog(MyToolDialog, kMyTool); }
//   void CloseMyToolDialogCallback(Fl_Widget*, void*) { CloseToolDialog(MyToolDialog); }
//
// Its Apply callback reads MyToolDialog.Whole(0), .Real(i), .Checked(i) (in
// the order of the ToolDialogSpec's controls) and runs the tool's Apply.
#include <cstddef>
#include <vector>

#include <FL/Enumerations.H>
#include <FL/Fl_Widget.H>

class Fl_Button;
class Fl_Double_Window;

struct ToolControl {
  enum Kind { Whole, Real, Check };
  Kind kind;
  const char* label;
  int x, y;
  // The value the dialog opens with (a check box: 0 or 1).
  double value;
  // Spinners only.
  double minimum = 0, maximum = 0;
  const char* tooltip = nullptr;
  // Spinners are 70 x 20; check boxes say their width (100 or 70).
  int w = 70;
  // Real spinners step by 0.0001 unless stated (whole ones by 1).
  double step = 0.0001;
  // Created greyed out (a value no Apply reads, or one a check box unlocks).
  bool active = true;
  // Called when the control changes (a check box that unlocks others).
  Fl_Callback* callback = nullptr;
};

struct ToolDialogSpec {
  const char* title;
  std::vector<ToolControl> controls;
  Fl_Callback* apply;
  Fl_Callback* close;
  int width = 210, height = 205;
  // The transform and primitive dialogs have no "Reset" button.
  bool reset = true;
  Fl_Boxtype frame = FL_THIN_DOWN_BOX;
  // The check boxes' mark colour (0: the toolkit's own).
  Fl_Color check_colour = 0;
};

// One tool's dialog: its window while it is open, null while it is closed,
// and its controls in the order its ToolDialogSpec lists them.
struct ToolDialog {
  Fl_Double_Window* window = nullptr;
  std::vector<Fl_Widget*> controls;

  bool open() const { return window != nullptr; }
  // A spinner's value truncated to an integer, in single precision, or a
  // check box's state. The index must name a control of that kind.
  int Whole(std::size_t index) const;
  float Real(std::size_t index) const;
  // A real spinner's value as it stands, in double precision.
  double Value(std::size_t index) const;
  bool Checked(std::size_t index) const;
};

// A spin value in the dialogs' common column (x 100): a real one with its
// step, or a whole one.
inline ToolControl RealControl(const char* label, int y, double value, double minimum,
                               double maximum, double step, const char* tooltip,
                               Fl_Callback* callback = nullptr) {
  ToolControl c{ToolControl::Real, label, 100, y, value, minimum, maximum, tooltip};
  c.step = step;
  c.callback = callback;
  return c;
}
inline ToolControl WholeControl(const char* label, int y, double value, double minimum,
                                double maximum, const char* tooltip) {
  return {ToolControl::Whole, label, 100, y, value, minimum, maximum, tooltip};
}

// The control moved to another x (a label wider than the room left of the
// common column).
inline ToolControl AtX(int x, ToolControl c) {
  c.x = x;
  return c;
}

// A check box (its label to the right) of the given width.
inline ToolControl CheckControl(const char* label, int x, int y, int w, const char* tooltip,
                                Fl_Callback* callback = nullptr) {
  ToolControl c{ToolControl::Check, label, x, y, 0, 0, 0, tooltip};
  c.w = w;
  c.callback = callback;
  return c;
}

// The menu callback's work: while the dialog is open, brings it to the front
// with the focus (where it is, with the values it has); otherwise builds it
// with the default values, places it at the main window's x + 10, y + 60,
// makes it non-modal and shows it.
void ShowToolDialog(ToolDialog& dialog, const ToolDialogSpec& spec);
// ShowToolDialog, but while a scan runs only the box asking to stop it.
void ShowToolDialogUnlessScanning(ToolDialog& dialog, const ToolDialogSpec& spec);
// The close callback's work: hides the window and forgets it, so that the
// next opening shows the defaults again.
void CloseToolDialog(ToolDialog& dialog);

// The "Reset" button's callback (ResetModelFromToolDialog).
void ResetToolModelCallback(Fl_Widget* widget, void* data);

// The pieces of the look, for dialogs that are not a list of controls: the
// window with its background and sunken frame (its widgets follow, built
// outside any open group), a 70 x 20 button in label size 11, and the end:
// placed at the main window's x + 10, y + 60, non-modal, shown.
Fl_Double_Window* BeginToolWindow(const char* title, int width = 210, int height = 205,
                                  Fl_Boxtype frame = FL_THIN_DOWN_BOX);
Fl_Button* MakeToolButton(int x, int y, const char* label, Fl_Color colour, Fl_Callback* callback);
void ShowToolDialogWindow(Fl_Double_Window* window, Fl_Callback* close);
