#pragma once
// Rendering > Triangulate: "Unorganized Points" and "PowerCrust Mesh" (a
// prompt each), "Gaussian Splat" and "3D - Slow" (a parameter dialog each,
// whose "Apply" runs the reconstruction on the model's points).
#include "processing/ui/tool_dialog.h"

extern ToolDialog GaussianSplatterDialog;
extern ToolDialog Delaunay3DDialog;

// Menu callbacks (arguments ignored).
void TriangulateUnorganizedPointsCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void PowerCrustMeshCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowGaussianSplatterDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowDelaunay3DDialog(Fl_Widget* widget = nullptr, void* data = nullptr);

void GaussianSplatterApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void Delaunay3DApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseGaussianSplatterDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseDelaunay3DDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Registers the three menu commands of the main menu table ("PowerCrust
// Mesh" is registered with the power-crust menu item).
void RegisterSurfaceDialogs();
