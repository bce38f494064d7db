/*
 * Builds tool dialogs from ToolDialogSpec data and reads their values back by index.
 * BeginToolWindow creates the window; FLTK makes a new window the current group, so the frame box,
 * the controls from MakeControl and the buttons made next become its children.
 * ShowToolDialogWindow ends the group and shows it. ToolDialog's accessors cast the stored widget
 * to the type its kind implies. CloseToolDialog hides the window, defers its deletion and empties
 * the ToolDialog, which is what open() and the early returns in Apply test.
 */
#include "processing/ui/tool_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "imaging/ui/quorvel_window_hints.h"
#include "model/model_lifecycle.h"
#include "platform/dialogs.h"
#include "processing/tool_apply.h"

namespace {

constexpr int kFontSize = 11;

// Every control is 20 high. A check_colour of 0 leaves the check mark in FLTK's default colour.
Fl_Widget* MakeControl(const ToolControl& c, Fl_Color check_colour) {
  if (c.kind == ToolControl::Check) {
    auto* box = new Fl_Check_Button(c.x, c.y, c.w, 20, c.label);
    if (check_colour) box->selection_color(check_colour);
    box->labelsize(kFontSize);
    box->labelfont(FL_HELVETICA);
    box->value(c.value != 0 ? 1 : 0);
    if (c.tooltip) box->tooltip(c.tooltip);
    if (c.callback) box->callback(c.callback);
    if (!c.active) box->deactivate();
    return box;
  }
  auto* spinner = new Fl_Spinner(c.x, c.y, c.w, 20, c.label);
  spinner->labelsize(kFontSize);
  spinner->textsize(kFontSize);
  const bool whole = c.kind == ToolControl::Whole;
  spinner->type(whole ? FL_INT_INPUT : FL_FLOAT_INPUT);
  // "%.*f" shows as many decimals as the step has.
  spinner->format(whole ? "%.0f" : "%.*f");
  spinner->range(c.minimum, c.maximum);
  // Whole spinners ignore c.step and always move by 1.
  spinner->step(whole ? 1.0 : c.step);
  spinner->value(c.value);
  if (c.tooltip) spinner->tooltip(c.tooltip);
  if (c.callback) spinner->callback(c.callback);
  if (!c.active) spinner->deactivate();
  return spinner;
}

}  // namespace

Fl_Button* MakeToolButton(int x, int y, const char* label, Fl_Color colour,
                          Fl_Callback* callback) {
  auto* b = new Fl_Button(x, y, 70, 20, label);
  b->labelsize(kFontSize);
  b->color(colour);
  b->callback(callback);
  return b;
}

Fl_Double_Window* BeginToolWindow(const char* title, int width, int height, Fl_Boxtype frame_box) {
  // Detaches from any group that is open, so the new window is top-level instead of a child of
  // that group.
  Fl_Group::current(nullptr);
  auto* w = new Fl_Double_Window(width, height, title);
  w->color(fl_rgb_color(240, 240, 240));
  // Created first, inset 5 px on each side, so it sits beneath the controls added after it.
  auto* frame = new Fl_Box(frame_box, 5, 5, width - 10, height - 10, nullptr);
  frame->color(fl_rgb_color(235, 235, 235));
  return w;
}

int ToolDialog::Whole(std::size_t index) const {
  // Throws std::out_of_range for an index past the end. static_cast<int> truncates toward zero, so
  // 2.9 becomes 2.
  return static_cast<int>(static_cast<Fl_Spinner*>(controls.at(index))->value());
}

float ToolDialog::Real(std::size_t index) const {
  return static_cast<float>(static_cast<Fl_Spinner*>(controls.at(index))->value());
}

double ToolDialog::Value(std::size_t index) const {
  return static_cast<Fl_Spinner*>(controls.at(index))->value();
}

bool ToolDialog::Checked(std::size_t index) const {
  // Any nonzero button value counts as checked.
  return static_cast<Fl_Check_Button*>(controls.at(index))->value() != 0;
}

void ShowToolDialog(ToolDialog& dialog, const ToolDialogSpec& spec) {
  // When ActivateIfOpen returns true, the open window and its current values are kept and nothing
  // is rebuilt.
  if (Quorvel::ActivateIfOpen(dialog.window)) return;
  // Not a child of whatever group is being built.
  Fl_Group* building = Fl_Group::current();
  Fl_Double_Window* w = BeginToolWindow(spec.title, spec.width, spec.height, spec.frame);
  // Drops pointers left from any earlier build before the new controls are appended in spec order.
  dialog.controls.clear();
  for (const ToolControl& c : spec.controls) dialog.controls.push_back(MakeControl(c, spec.check_colour));
  // The buttons keep to the lower right corner: (130, 150) and (130, 175) in
  // the usual 210 x 205.
  const int x = spec.width - 80, y = spec.height - 55;
  if (spec.reset)
    MakeToolButton(x, y, "Reset", fl_rgb_color(235, 235, 235), ResetToolModelCallback)
        ->tooltip("Reset model to its original shape.");
  MakeToolButton(x, y + 25, "Apply", fl_rgb_color(230, 230, 230), spec.apply);
  // Stored before the window is shown, so open() is already true when an Apply runs.
  dialog.window = w;
  ShowToolDialogWindow(w, spec.close);
  // ShowToolDialogWindow has ended the window's group, so this hands back the group that was being
  // built when the call began.
  Fl_Group::current(building);
}

void ShowToolDialogWindow(Fl_Double_Window* w, Fl_Callback* close) {
  w->end();
  w->resizable(w);
  w->callback(close);
  // With no main window the position is left as FLTK chooses it.
  if (MainWindow) w->position(MainWindow->x() + 10, MainWindow->y() + 60);
  w->set_non_modal();
  w->show();
}

void CloseToolDialog(ToolDialog& dialog) {
  if (!dialog.window) return;
  dialog.window->hide();
  // The close may come from one of its own widgets' callbacks: deleted later.
  Fl::delete_widget(dialog.window);
  // Clearing both fields makes open() false, so later Apply calls return before touching the
  // deleted widgets.
  dialog.window = nullptr;
  dialog.controls.clear();
}

void ResetToolModelCallback(Fl_Widget*, void*) { ResetModelFromToolDialog(); }

void ShowToolDialogUnlessScanning(ToolDialog& dialog, const ToolDialogSpec& spec) {
  // While a scan is active only the warning appears and the dialog is not built.
  if (ScanningActive) {
    platform::ShowInformation("Warning", kStopScanningFirstText);
    return;
  }
  ShowToolDialog(dialog, spec);
}
