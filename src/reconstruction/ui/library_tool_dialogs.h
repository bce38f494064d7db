#pragma once
// The dialogs of the geometry library's mesh tools: "Mesh Decimation"
// (Rendering > Data Reduction), "Hole Filling" (Rendering > Tools > Fill
// Holes), and "Laplacian Smoothing" and "Taubin Smoothing" (Rendering >
// Smoothing's "(Advanced)" items). Each refuses while scanning.
#include "processing/ui/tool_dialog.h"

class Fl_Choice;

extern ToolDialog DecimationDialog;
extern ToolDialog HoleFillingDialog;
extern ToolDialog AdvancedLaplacianSmoothingDialog;
extern ToolDialog AdvancedTaubinSmoothingDialog;
// The decimation dialog's "Method" (null while the dialog is closed).
extern Fl_Choice* DecimationMethodChoice;

// The decimation dialog's controls, in DecimationDialog.controls.
enum DecimationControl : int {
  kDecimationReduction = 0,
  kDecimationFeatureAngle = 1,
  kDecimationXDivisions = 2,
  kDecimationYDivisions = 3,
  kDecimationZDivisions = 4,
};

// Menu callbacks (arguments ignored).
void ShowDecimationDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowHoleFillingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowAdvancedLaplacianSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowAdvancedTaubinSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);

// "Method": sets the method flags by the picked item's text and greys the
// values that method does not read; other items change nothing.
void DecimationMethodCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// "Apply" callbacks.
void DecimationApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void FillMeshHolesCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void AdvancedLaplacianApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void AdvancedTaubinApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Window close callbacks: hide and forget.
void CloseDecimationDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseHoleFillingDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseAdvancedLaplacianDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseAdvancedTaubinDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Registers the four Show... commands and the subdivision and unused-point
// commands under their menu callback names.
void RegisterLibraryToolDialogs();
