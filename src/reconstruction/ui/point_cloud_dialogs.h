#pragma once
// The point-cloud library's dialogs: "2D Triangulation", "Greedy Projection
// Triangulation" (both its menu items), "Generate Mesh" (Poisson), "Surfel
// Smoothing", and the "Marching Cube" prompt command.
#include "processing/ui/tool_dialog.h"

extern ToolDialog Triangulation2DWindow;
extern ToolDialog GreedyTriangulationWindow;
extern ToolDialog PoissonWindow;
extern ToolDialog SurfelSmoothingWindow;

// Menu callbacks (arguments ignored).
void ShowTriangulation2DDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowGreedyTriangulationDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowPoissonDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowSurfelSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void MarchingCubesCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Registers the five menu commands of the main menu table.
void RegisterPointCloudDialogs();
