#pragma once
// The dialogs of Rendering > Smoothing for the face-normal, Belyaev,
// closest-point and Susan tools: "Smooth Face Normals", "Mesh Mean Filter",
// "Mesh Median Filter", "Feature Preserving Belyaev Smooth", "Average Smooth
// (pointclouds or meshes)" and "Susan Smooth". Each Apply reads its own
// dialog and runs the tool's Apply on the current model.
#include "processing/ui/tool_dialog.h"

extern ToolDialog FaceNormalSmoothingDialog;
extern ToolDialog MeanFilterDialog;
extern ToolDialog MedianFilterDialog;
extern ToolDialog BelyaevSmoothingDialog;
extern ToolDialog SurfaceOptimizationDialog;
extern ToolDialog SusanSmoothingDialog;

// Menu callbacks (arguments ignored).
void ShowFaceNormalSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowMeanFilterDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowMedianFilterDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowBelyaevSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowSurfaceOptimizationDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowSusanSmoothingDialog(Fl_Widget* widget = nullptr, void* data = nullptr);

// Window close callbacks: hide and forget.
void CloseFaceNormalDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseMeanFilterDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseMedianFilterDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseBelyaevDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseSurfaceOptimizationDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseSusanDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// "Apply" callbacks.
void FaceNormalSmoothApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void MeanFilterApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void MedianFilterApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void BelyaevSmoothApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void SurfaceOptimizationApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void SusanSmoothApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// "Optimization?" of the Susan dialog: "Closest Points" and "Weight" are
// active while it is checked.
void SusanOptimizationToggleCallback(Fl_Widget* widget, void* data = nullptr);

// Registers the six Show... commands under their menu callback names.
void RegisterFeatureSmoothingDialogs();
