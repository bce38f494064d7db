#pragma once
// The batch and volume tool dialogs: Rendering > Batch Process > "Optimized
// Smooth PointClouds" ("Smooth Point Clouds") and Triangulate > "2D"
// ("Delaunay2D Triangulation"); Rendering > Tools > "Merge Meshes" and
// "Voxelize Mesh" ("Voxelization").
#include "processing/ui/tool_dialog.h"

extern ToolDialog SmoothPointCloudsDialog;
extern ToolDialog Delaunay2DDialog;
extern ToolDialog MergeMeshesDialog;
extern ToolDialog VoxelizationDialog;

// Menu callbacks (arguments ignored). All but the smoothing refuse while
// scanning.
void ShowSmoothPointCloudsDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowBatchDelaunay2DDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowMergeMeshesDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowVoxelizationDialog(Fl_Widget* widget = nullptr, void* data = nullptr);

void SmoothPointCloudsApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void BatchDelaunay2DApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void MergeMeshesApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void VoxelizeApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Registers the four dialogs, the two registration dialogs and the four batch
// import and export commands.
void RegisterBatchDialogs();
