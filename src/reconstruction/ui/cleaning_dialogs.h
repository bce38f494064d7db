#pragma once
// "Mesh/PointCloud Filters" (Rendering > Data Reduction and Batch Process >
// "Cleaning Filters (pointclouds or meshes)"), "Overlap Removal" (Data
// Reduction > "Overlap Points Removal/Merger") and "Overlap Points
// Removal/Merging" (Batch Process > "Merge PointClouds").
#include <FL/Fl_Widget.H>

#include "processing/ui/tool_dialog.h"
#include "reconstruction/cleaning_filters.h"

class Fl_Double_Window;
class Fl_Light_Button;
class Fl_Spinner;

// The filters dialog while it is open (null when closed) and its controls.
extern Fl_Double_Window* CleaningFiltersWindow;
struct CleaningFiltersControls {
  // PassThrough, Statistical, RadiusOutlier, Downsampling, Outlier, Voxel Grid.
  Fl_Light_Button* methods[6] = {};
  Fl_Spinner *minimum = nullptr, *maximum = nullptr;
  Fl_Light_Button* axes[3] = {};
  Fl_Spinner *n_points = nullptr, *threshold = nullptr, *radius = nullptr,
             *min_neighbors = nullptr, *tolerance = nullptr, *fraction = nullptr,
             *leaf_size = nullptr;
};
extern CleaningFiltersControls CleaningFilters;

// Opens the filters dialog (also while scanning); nothing when it is open.
void ShowCleaningFiltersDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseCleaningFiltersDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
// The dialog's settings as they stand.
CleaningFilterSettings CleaningFiltersDialogSettings();
void CleaningFiltersApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

extern ToolDialog OverlapRemovalDialog;
extern ToolDialog MergePointCloudsDialog;
// Both refuse while scanning.
void ShowOverlapRemovalDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowMergePointCloudsDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void OverlapRemovalApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void MergePointCloudsApplyCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Registers the three dialogs' menu commands.
void RegisterCleaningDialogs();
