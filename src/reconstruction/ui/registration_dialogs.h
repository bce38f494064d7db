#pragma once
// Rendering > Batch Process "Register Meshes" (the curvature-guided scheme)
// and "Fast Register Meshes" ("Mesh Registration", the library's closest-point
// transform).
#include "processing/ui/tool_dialog.h"

extern ToolDialog RegisterMeshesWindow;
extern ToolDialog FastRegistrationWindow;

// Menu callbacks (arguments ignored). "Register Meshes" refuses while
// scanning; "Mesh Registration" opens, and its Apply refuses.
void ShowRegisterMeshesDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowFastRegistrationDialog(Fl_Widget* widget = nullptr, void* data = nullptr);

void RegisterMeshesApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void FastRegistrationApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseRegisterMeshesDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseFastRegistrationDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Registers the two menu commands.
void RegisterRegistrationDialogs();
