#pragma once
// The dialogs of Rendering > Smoothing for the program's own umbrella and
// edge-length passes: "Laplacian Smooth", "Laplacian using Weighted Angle",
// "Laplacian HC-Smooth", "Taubin Smooth", "Fujiwara Smooth" and "Borders or
// Edges Smoothing". Each Apply reads its own dialog's values and runs
// ApplySmoothing with its pass.
#include "processing/ui/tool_dialog.h"

extern ToolDialog LaplacianSmoothingDialog;
extern ToolDialog WeightedAngleSmoothingDialog;
extern ToolDialog LaplacianHCSmoothingDialog;
extern ToolDialog TaubinSmoothingDialog;
extern ToolDialog FujiwaraSmoothingDialog;
extern ToolDialog BorderSmoothingDialog;

// Menu callbacks (arguments ignored).
void ShowLaplacianSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowWeightedAngleSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowLaplacianHCSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowTaubinSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowFujiwaraSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowBorderSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);

// Window close callbacks: hide and forget.
void CloseLaplacianDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseWeightedAngleDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseLaplacianHCDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseTaubinDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseFujiwaraDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseBorderSmoothingDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// "Apply" callbacks.
void LaplacianSmoothApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void WeightedAngleSmoothApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void LaplacianHCSmoothApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void TaubinSmoothApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void FujiwaraSmoothApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void BorderSmoothApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Registers the Show... commands of all twelve smoothing dialogs under their
// menu callback names.
void RegisterSmoothingDialogs();
