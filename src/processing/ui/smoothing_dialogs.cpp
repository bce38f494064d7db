/*
 * Builds the six dialogs of the umbrella and edge-length smoothing passes. Every spec lists an
 * Iterations spinner first, then zero to two real spinners, then one check box. Each Apply returns
 * early when its dialog is closed, copies the remaining values into a lambda and hands
 * ApplySmoothing the iteration count read from index 0 together with that lambda. The lambda is
 * later called with a SmoothingMesh and a SmoothingScratch. RegisterSmoothingDialogs also
 * registers the feature-smoothing dialogs.
 */
#include "processing/ui/smoothing_dialogs.h"

#include "model/command_registry.h"
#include "processing/fujiwara_smoothing.h"
#include "processing/laplacian_smoothing.h"
#include "processing/smoothing.h"
#include "processing/ui/feature_smoothing_dialogs.h"

ToolDialog LaplacianSmoothingDialog;
ToolDialog WeightedAngleSmoothingDialog;
ToolDialog LaplacianHCSmoothingDialog;
ToolDialog TaubinSmoothingDialog;
ToolDialog FujiwaraSmoothingDialog;
ToolDialog BorderSmoothingDialog;

namespace {

// Every real spinner here spans -100000 to 100000. That range admits the negative Mu that Taubin
// starts with.
constexpr double kRealRange = 100000;
constexpr const char* kNotBordersTip =
    "If it is checked, borders will not be considered for smoothing.";

// Always at (100, 40) with a minimum of 1. It is the first control in each spec, so each Apply
// reads it as Whole(0).
ToolControl Iterations(double value, double maximum, const char* tooltip) {
  return {ToolControl::Whole, "Iterations", 100, 40, value, 1, maximum, tooltip};
}
// Leaves step unset, so these spinners move by the default of 0.0001.
ToolControl Real(const char* label, int y, double value, const char* tooltip) {
  return {ToolControl::Real, label, 100, y, value, -kRealRange, kRealRange, tooltip};
}
// Opens unchecked (value 0). The label is "Exclude Border" in all six dialogs, so only the tooltip
// and the step function that receives the flag tell what checking it does. The width is 100, or 70
// in the dialogs with two real spinners.
ToolControl Box(int y, int w, const char* tooltip) {
  ToolControl c{ToolControl::Check, "Exclude Border", 100, y, 0, 0, 0, tooltip};
  c.w = w;
  return c;
}

// Index 0 is the iteration count, from 1 to 1000, and index 1 is the border check box.
const ToolDialogSpec kLaplacianSpec{
      "LapLacian Smoothing",
      {Iterations(2, 1000,
                  "Specify how many times do you want to run the smoothing loop? This is the "
                  "number of total iterations for LapLacian Smoothing."),
       Box(65, 100, kNotBordersTip)},
      LaplacianSmoothApplyCallback,
      CloseLaplacianDialogCallback};

// Index 0 is the iteration count, 1 is Delta and 2 is the check box.
const ToolDialogSpec kWeightedAngleSpec{
      "Weighted Angle Smoothing",
      {Iterations(5, 100000,
                  "Specify how many times do you want to run the smoothing loop? This is the "
                  "number of total iterations for LapLacian Weighted Angle Smoothing."),
       Real("Delta", 65, 0.9, "Enter the value of Delta."), Box(90, 100, kNotBordersTip)},
      WeightedAngleSmoothApplyCallback,
      CloseWeightedAngleDialogCallback};

// Index 0 is the iteration count, 1 is Alpha, 2 is Beta and 3 is the check box.
const ToolDialogSpec kLaplacianHCSpec{
      "Laplacian-HC Smoothing",
      {Iterations(5, 100000,
                  "Specify how many times do you want to run the smoothing loop? This is the "
                  "number of total iterations for Laplacian-HC Smoothing."),
       Real("Alpha", 65, 1.0, "Enter the value of Alpha."),
       Real("Beta", 90, 0.5, "Enter the value of Beta."), Box(115, 70, kNotBordersTip)},
      LaplacianHCSmoothApplyCallback,
      CloseLaplacianHCDialogCallback};

// Index 0 is the iteration count, 1 is Lambda, 2 is Mu and 3 is the check box. Mu starts at -0.53,
// below zero, which kRealRange allows.
const ToolDialogSpec kTaubinSpec{
      "Taubin Smoothing",
      {Iterations(30, 100000,
                  "Specify how many times do you want to run the smoothing loop? This is the "
                  "number of total iterations for Taubin Smoothing."),
       Real("Lambda", 65, 0.5, "Enter the value of lambda."),
       Real("Mu", 90, -0.53, "Enter the value of mu."), Box(115, 70, kNotBordersTip)},
      TaubinSmoothApplyCallback,
      CloseTaubinDialogCallback};

// Both edge-length dialogs name Fujiwara in their Iterations tooltip.
constexpr const char* kFujiwaraIterationsTip =
    "Specify how many times do you want to run the smoothing loop? This is the number of total "
    "iterations for Fujiwara Smoothing.";

// The spinner is labelled "Delta", but FujiwaraSmoothApplyCallback reads index 1 as lambda.
const ToolDialogSpec kFujiwaraSpec{
      "Fujiwara Smoothing",
      {Iterations(3, 100000, kFujiwaraIterationsTip),
       Real("Delta", 65, 0.8, "Enter the value of lambda."),
       Box(90, 100, "If it is checked, borders will be considered for smoothing.")},
      FujiwaraSmoothApplyCallback,
      CloseFujiwaraDialogCallback};

// Has the same layout as kFujiwaraSpec. Only the defaults (6 iterations, 0.7) and the check box
// tooltip differ.
const ToolDialogSpec kBorderSpec{
      "Borders Smoothing",
      {Iterations(6, 100000, kFujiwaraIterationsTip),
       Real("Delta", 65, 0.7, "Enter the value of lambda."),
       Box(90, 100, "If it is checked, only borders will be smoothed.")},
      BorderSmoothApplyCallback,
      CloseBorderSmoothingDialogCallback};

}  // namespace

void ShowLaplacianSmoothingDialog(Fl_Widget*, void*) {
  ShowToolDialog(LaplacianSmoothingDialog, kLaplacianSpec);
}
void ShowWeightedAngleSmoothingDialog(Fl_Widget*, void*) {
  ShowToolDialog(WeightedAngleSmoothingDialog, kWeightedAngleSpec);
}
void ShowLaplacianHCSmoothingDialog(Fl_Widget*, void*) {
  ShowToolDialog(LaplacianHCSmoothingDialog, kLaplacianHCSpec);
}
void ShowTaubinSmoothingDialog(Fl_Widget*, void*) {
  ShowToolDialog(TaubinSmoothingDialog, kTaubinSpec);
}
void ShowFujiwaraSmoothingDialog(Fl_Widget*, void*) {
  ShowToolDialog(FujiwaraSmoothingDialog, kFujiwaraSpec);
}
void ShowBorderSmoothingDialog(Fl_Widget*, void*) {
  ShowToolDialog(BorderSmoothingDialog, kBorderSpec);
}

void CloseLaplacianDialogCallback(Fl_Widget*, void*) { CloseToolDialog(LaplacianSmoothingDialog); }
void CloseWeightedAngleDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(WeightedAngleSmoothingDialog);
}
void CloseLaplacianHCDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(LaplacianHCSmoothingDialog);
}
void CloseTaubinDialogCallback(Fl_Widget*, void*) { CloseToolDialog(TaubinSmoothingDialog); }
void CloseFujiwaraDialogCallback(Fl_Widget*, void*) { CloseToolDialog(FujiwaraSmoothingDialog); }
void CloseBorderSmoothingDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(BorderSmoothingDialog);
}

void LaplacianSmoothApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = LaplacianSmoothingDialog;
  // A closed dialog has no controls to read, so the callback returns early.
  if (!d.open()) return;
  const bool exclude = d.Checked(1);
  // [=] copies exclude into the lambda, so each step sees the value as it stood when Apply was
  // pressed, whatever happens to the dialog later.
  ApplySmoothing(d.Whole(0), [=](const SmoothingMesh& m, SmoothingScratch& s) {
    LaplacianSmoothStep(m, exclude, s);
  });
}

void WeightedAngleSmoothApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = WeightedAngleSmoothingDialog;
  if (!d.open()) return;
  // Real narrows the spinner's double to float, which is the type the step takes.
  const float delta = d.Real(1);
  const bool exclude = d.Checked(2);
  ApplySmoothing(d.Whole(0), [=](const SmoothingMesh& m, SmoothingScratch& s) {
    WeightedAngleSmoothStep(m, delta, exclude, s);
  });
}

void LaplacianHCSmoothApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = LaplacianHCSmoothingDialog;
  if (!d.open()) return;
  // Both values are read before ApplySmoothing starts, following the spec order: index 1 is alpha,
  // index 2 is beta.
  const float alpha = d.Real(1), beta = d.Real(2);
  const bool exclude = d.Checked(3);
  ApplySmoothing(d.Whole(0), [=](const SmoothingMesh& m, SmoothingScratch& s) {
    LaplacianHCSmoothStep(m, alpha, beta, exclude, s);
  });
}

void TaubinSmoothApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = TaubinSmoothingDialog;
  if (!d.open()) return;
  // Index 1 is lambda and index 2 is mu. Mu keeps its sign, for example the default -0.53.
  const float lambda = d.Real(1), mu = d.Real(2);
  const bool exclude = d.Checked(3);
  ApplySmoothing(d.Whole(0), [=](const SmoothingMesh& m, SmoothingScratch& s) {
    TaubinSmoothStep(m, lambda, mu, exclude, s);
  });
}

void FujiwaraSmoothApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = FujiwaraSmoothingDialog;
  if (!d.open()) return;
  const float lambda = d.Real(1);
  // The same check box slot as the other dialogs (index 2). Here a checked box arrives at
  // FujiwaraSmoothStep as smooth_borders = true.
  const bool smooth_borders = d.Checked(2);
  ApplySmoothing(d.Whole(0), [=](const SmoothingMesh& m, SmoothingScratch& s) {
    FujiwaraSmoothStep(m, lambda, smooth_borders, s);
  });
}

void BorderSmoothApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = BorderSmoothingDialog;
  if (!d.open()) return;
  const float lambda = d.Real(1);
  // The check box at index 2 is passed as only_borders, matching its tooltip "only borders will be
  // smoothed".
  const bool only_borders = d.Checked(2);
  ApplySmoothing(d.Whole(0), [=](const SmoothingMesh& m, SmoothingScratch& s) {
    BorderSmoothStep(m, lambda, only_borders, s);
  });
}

// The final call also registers the six feature-smoothing dialogs, so this one function covers all
// twelve.
void RegisterSmoothingDialogs() {
  RegisterCommand("ShowLaplacianSmoothingDialog", [] { ShowLaplacianSmoothingDialog(); });
  RegisterCommand("ShowWeightedAngleSmoothingDialog", [] { ShowWeightedAngleSmoothingDialog(); });
  RegisterCommand("ShowLaplacianHCSmoothingDialog", [] { ShowLaplacianHCSmoothingDialog(); });
  RegisterCommand("ShowTaubinSmoothingDialog", [] { ShowTaubinSmoothingDialog(); });
  RegisterCommand("ShowFujiwaraSmoothingDialog", [] { ShowFujiwaraSmoothingDialog(); });
  RegisterCommand("ShowBorderSmoothingDialog", [] { ShowBorderSmoothingDialog(); });
  RegisterFeatureSmoothingDialogs();
}
