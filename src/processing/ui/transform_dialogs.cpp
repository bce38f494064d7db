/*
 * Builds the Translate, Rotation Parameters and Scaling dialogs from fixed specs handed to the
 * shared ToolDialog code, and passes their values to the model transforms. Each spec lists its
 * spinners first and then the Old Mesh and New Mesh check boxes. The apply callbacks read controls
 * by position, so translate and rotate use spinners 0 to 2 and checks 3 and 4, while scale uses
 * spinner 0 and checks 1 and 2. Each dialog's state lives in one global ToolDialog that its show,
 * apply and close callbacks all use.
 */
#include "processing/ui/transform_dialogs.h"

#include <utility>

#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Spinner.H>

#include "app/view/view_state.h"
#include "model/command_registry.h"
#include "model/model_hooks.h"
#include "processing/transforms.h"

// Shared by each dialog's show, apply and close callbacks; the apply callbacks do nothing while
// their dialog is not open.
ToolDialog TranslateWindow;
ToolDialog RotationWindow;
ToolDialog ScalingWindow;

namespace {

constexpr const char* kTranslatePartTip =
    "When a new object is merged into the old one using the Merge feature, then old or new "
    "object can be translated separately.";
constexpr const char* kRotatePartTip =
    "When a new object is merged into the old one using the Merge feature, then old or new "
    "object can be rotated separately.";
constexpr const char* kScalePartTip =
    "When a new object is merged into the old one using the Merge feature, then old or new "
    "object can be scaled separately.";

// A real-valued control at x 100 with a range symmetric about zero; for example, Spin("X", 40, 0,
// 1000000, 0.001, ...) runs from -1000000 to 1000000 in steps of 0.001 and starts at 0.
ToolControl Spin(const char* label, int y, double value, double range, double step,
                 const char* tooltip) {
  ToolControl c{ToolControl::Real, label, 100, y, value, -range, range, tooltip};
  c.step = step;
  return c;
}
// An unticked check box at x 100; its three numeric fields are unused and left at 0.
ToolControl Part(const char* label, int y, const char* tooltip) {
  return {ToolControl::Check, label, 100, y, 0, 0, 0, tooltip};
}

// Every dialog here turns off the spec's reset and draws its ticks in green.
ToolDialogSpec Spec(const char* title, std::vector<ToolControl> controls, Fl_Callback* apply,
                    Fl_Callback* close) {
  ToolDialogSpec spec{title, std::move(controls), apply, close};
  spec.reset = false;
  spec.check_colour = fl_rgb_color(0, 235, 0);
  return spec;
}

// Rows are 25 pixels apart, and TranslateApplyCallback relies on the control order: X, Y and Z are
// indices 0 to 2, Old Mesh is 3 and New Mesh is 4.
const ToolDialogSpec kTranslateSpec = Spec(
    "Translate",
    {Spin("X", 40, 0, 1000000, 0.001, "Translation in X axis."),
     Spin("Y", 65, 0, 1000000, 0.001, "Translation in Y axis."),
     Spin("Z", 90, 0, 1000000, 0.001, "Translation in Z axis."),
     Part("Old Mesh", 115, kTranslatePartTip), Part("New Mesh", 140, kTranslatePartTip)},
    TranslateApplyCallback, CloseTranslateDialogCallback);

// Same layout as Translate, but each angle is limited to -360 to 360 degrees.
const ToolDialogSpec kRotateSpec = Spec(
    "Rotation Parameters",
    {Spin("X (deg)", 40, 0, 360, 0.001, "Rotate in X axis."),
     Spin("Y (deg)", 65, 0, 360, 0.001, "Rotate in Y axis."),
     Spin("Z (deg)", 90, 0, 360, 0.001, "Rotate in Z axis."),
     Part("Old Mesh", 115, kRotatePartTip), Part("New Mesh", 140, kRotatePartTip)},
    RotateApplyCallback, CloseRotateDialogCallback);

// One spinner that starts at 1 and steps by 0.5, so the check boxes move up to indices 1 and 2.
const ToolDialogSpec kScaleSpec = Spec(
    "Scaling",
    {Spin("Scaling Factor", 40, 1, 1000000, 0.5, "Specify the scaling factor value."),
     Part("Old Mesh", 65, kScalePartTip), Part("New Mesh", 90, kScalePartTip)},
    ScaleApplyCallback, CloseScaleDialogCallback);

// A spinner's value as the double it holds (Translate adds doubles).
double Value(const ToolDialog& d, std::size_t index) {
  // at() throws std::out_of_range for an index past the dialog's controls, and the control at that
  // index must be a spinner.
  return static_cast<Fl_Spinner*>(d.controls.at(index))->value();
}

}  // namespace

// Each show opens its global dialog from its own spec; the close callbacks below hand the same
// global to CloseToolDialog.
void ShowTranslateDialog(Fl_Widget*, void*) { ShowToolDialog(TranslateWindow, kTranslateSpec); }
void ShowRotateDialog(Fl_Widget*, void*) { ShowToolDialog(RotationWindow, kRotateSpec); }
void ShowScaleDialog(Fl_Widget*, void*) { ShowToolDialog(ScalingWindow, kScaleSpec); }
void CloseTranslateDialogCallback(Fl_Widget*, void*) { CloseToolDialog(TranslateWindow); }
void CloseRotateDialogCallback(Fl_Widget*, void*) { CloseToolDialog(RotationWindow); }
void CloseScaleDialogCallback(Fl_Widget*, void*) { CloseToolDialog(ScalingWindow); }

void TranslateApplyCallback(Fl_Widget*, void*) {
  ToolDialog& d = TranslateWindow;
  if (!d.open()) return;
  // Both ticks are read before the New Mesh box is cleared, so the transform still sees the user's
  // own choice.
  const bool old_mesh = d.Checked(3), new_mesh = d.Checked(4);
  // With both ticked the old part moves, and the dialog says so.
  if (old_mesh && new_mesh) static_cast<Fl_Check_Button*>(d.controls[4])->value(0);
  // The part comes from the two ticks, and the three spinner values are the offsets along X, Y and
  // Z.
  TranslateModel(PartFromChecks(old_mesh, new_mesh), Value(d, 0), Value(d, 1), Value(d, 2));
}

void RotateApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = RotationWindow;
  if (!d.open()) return;
  // The same control layout as Translate, but both ticks are passed on unchanged and the spinners
  // give the angles in degrees.
  RotateModel(PartFromChecks(d.Checked(3), d.Checked(4)), Value(d, 0), Value(d, 1),
              Value(d, 2));
}

void ScaleApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = ScalingWindow;
  if (!d.open()) return;
  // Scale has only one spinner, so the part ticks are at indices 1 and 2 rather than 3 and 4.
  ScaleModel(PartFromChecks(d.Checked(1), d.Checked(2)), Value(d, 0));
}

void FitMeshInUnitBoxCallback() {
  // When the fit reports failure, the view transform and the redraw are both skipped.
  if (!FitModelInUnitBox()) return;
  // The start-up transform of the "Reset View" preset, without its other
  // display switches.
  ResetViewTransform();
  // Redraws after the view transform is reset, so the fitted model shows in the start-up view.
  HookRedraw();
}

void RegisterTransformDialogs() {
  // The core transform commands are registered first, ahead of the dialog commands.
  RegisterTransformCommands();
  // A lambda is needed here because the show functions take two defaulted arguments, and defaults
  // do not carry over to a function pointer; FitMeshInUnitBoxCallback takes none and is passed
  // directly.
  RegisterCommand("ShowTranslateDialog", [] { ShowTranslateDialog(); });
  RegisterCommand("ShowRotateDialog", [] { ShowRotateDialog(); });
  RegisterCommand("ShowScaleDialog", [] { ShowScaleDialog(); });
  RegisterCommand("FitMeshInUnitBoxCallback", FitMeshInUnitBoxCallback);
}
