#pragma once
// The dialogs of menu Create: "Create a Cylinder", "Create a Sphere",
// "Create a Rectangle" and "Create a Torus". Each Apply builds its primitive
// as the new model from the dialog's values.
#include "processing/ui/tool_dialog.h"

extern ToolDialog CylinderWindow;
extern ToolDialog SphereWindow;
extern ToolDialog RectangleWindow;
extern ToolDialog TorusWindow;

void ShowCreateCylinderDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowCreateSphereDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowCreateRectangleDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowCreateTorusDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseCylinderDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseSphereDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseBoxDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseTorusDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CreateCylinderApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CreateSphereApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CreateBoxApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CreateTorusApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

void RegisterPrimitiveDialogs();
