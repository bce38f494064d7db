#pragma once
// The dialogs of Rendering > Translate, Rotate, Scale ("Translate",
// "Rotation Parameters", "Scaling") and the fit into the unit box, which also
// returns the view to its start-up transform.
#include "processing/ui/tool_dialog.h"

extern ToolDialog TranslateWindow;
extern ToolDialog RotationWindow;
extern ToolDialog ScalingWindow;

// Menu callbacks (arguments ignored).
void ShowTranslateDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowRotateDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowScaleDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseTranslateDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseRotateDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseScaleDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void TranslateApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void RotateApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void ScaleApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
// The fit, then (also without a model) the view's zoom, pan and turns back to
// their start values (Y turn 15 degrees) and a redraw.
void FitMeshInUnitBoxCallback();

// Registers the dialogs, the fit and the core's transform commands.
void RegisterTransformDialogs();
