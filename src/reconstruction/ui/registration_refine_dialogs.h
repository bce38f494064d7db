#pragma once
// "Register Point Clouds" (Rendering > Batch Process > Register PointClouds)
// and "Refine Smoothing" (Rendering > Smoothing > Refine Smooth and Batch
// Process > Refine Smooth PointClouds/Meshes).
#include "processing/ui/tool_dialog.h"

extern ToolDialog RegisterPointCloudsWindow;
extern ToolDialog RefineSmoothingWindow;

// Menu callbacks (arguments ignored). The registration dialog is refused
// while scanning; the refine dialog is not.
void ShowRegisterPointCloudsDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowRefineSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);

// "Apply" of "Register Point Clouds": RegisterPointClouds with what the
// dialog shows.
void RegisterPointCloudsApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Registers the two menu commands of the main menu table.
void RegisterRegistrationRefineDialogs();
