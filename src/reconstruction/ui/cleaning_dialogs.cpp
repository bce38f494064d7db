/*
 * Builds the mesh and point-cloud filters window by hand, and two overlap dialogs from
 * ToolDialogSpec descriptions. The filters window has six light buttons that behave as one radio
 * group, and each button unlocks its own spinners. CleaningFiltersDialogSettings reads every
 * control into a CleaningFilterSettings, which the apply button hands to ApplyCleaningFilter. The
 * widget pointers in CleaningFilters are valid only while CleaningFiltersWindow is non-null, and
 * closing resets both. The overlap dialogs share one layout from OverlapSpec, with a radius at
 * position 0 and a check box at position 1, read by their apply callbacks.
 */
#include "reconstruction/ui/cleaning_dialogs.h"

#include <cstdio>
#include <exception>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Spinner.H>

#include "imaging/ui/quorvel_window_hints.h"
#include "model/command_registry.h"
#include "model/out_of_memory.h"
#include "model/scene_objects.h"
#include "reconstruction/overlap_merge.h"

Fl_Double_Window* CleaningFiltersWindow = nullptr;
CleaningFiltersControls CleaningFilters;
ToolDialog OverlapRemovalDialog;
ToolDialog MergePointCloudsDialog;

namespace {

struct MethodRow {
  const char* label;
  const char* tooltip;
};
// Row order is the method index. It places each button, selects its controls in MethodControls and
// picks the settings flag in CleaningFiltersDialogSettings.
const MethodRow kMethods[6] = {
    {"PassThrough Filter",
     "(PassThrough filter discards the out of range points from the point cloud. The range can be "
     "defined in any axis using minimum and maximum values. This filter is applicable on both Mesh "
     "and Point Cloud. In case of a mesh, all shared triangles will also be removed along with the "
     "filtered points."},
    {"Statistical Removal Filter",
     "Statistical Removal Filter filters points based on spherical density criterion. This filter "
     "is applicable on both Mesh and Point Cloud. In case of a mesh, all shared triangles will also "
     "be removed along with the filtered points."},
    {"RadiusOutlier Removal Filter",
     "RadiusOutlier Removal Filter filters points based on the number of neighbors they have. The "
     "point will be discarded if it has less than the defined neighbors. This filter is applicable "
     "on both Mesh and Point Cloud. In case of a mesh, all shared triangles will also be removed "
     "along with the filtered points."},
    {"Downsampling Filter",
     "Downsampling Filter downsamples the data using average method. This filter is applicable "
     "only on Point Clouds."},
    {"Outlier Removal Filter",
     "Outlier Removal Filter removes outliers from a pointset. This filter is applicable only on "
     "Point Clouds."},
    {"Voxel Grid Filter",
     "Voxel Grid Filter creates a local 3D grid over a given PointCloud, and downsamples + filters "
     "the data. This filter is applicable only on Point Clouds."},
};

// The controls each method unlocks.
std::vector<Fl_Widget*> MethodControls(int method) {
  // Index 0, PassThrough, gets the range and the axis toggles; 1 and 2 get their neighbour
  // spinners, 3 the tolerance and 4 the fraction. Index 5 and any other index fall to the leaf
  // size.
  CleaningFiltersControls& c = CleaningFilters;
  switch (method) {
    case 0: return {c.minimum, c.maximum, c.axes[0], c.axes[1], c.axes[2]};
    case 1: return {c.n_points, c.threshold};
    case 2: return {c.radius, c.min_neighbors};
    case 3: return {c.tolerance};
    case 4: return {c.fraction};
    default: return {c.leaf_size};
  }
}

// The six method buttons act as one radio group.
void MethodCallback(Fl_Widget*, void* data) {
  // The button's index travels as the callback data, cast to a pointer when the callback is set.
  const int chosen = int(reinterpret_cast<intptr_t>(data));
  for (int m = 0; m < 6; ++m) {
    // The clicked button is forced on, so clicking the lit one leaves it lit; every other method
    // is switched off.
    CleaningFilters.methods[m]->value(m == chosen ? 1 : 0);
    // Controls of the chosen method are activated and those of all other methods deactivated, so
    // only one method's inputs are editable after a click.
    for (Fl_Widget* w : MethodControls(m)) {
      if (m == chosen)
        w->activate();
      else
        w->deactivate();
    }
  }
}

Fl_Light_Button* MakeLight(int x, int y, int w, const char* label, const char* tooltip, int on) {
  // Height is fixed at 20 pixels; only the width differs between method rows and axis toggles.
  auto* b = new Fl_Light_Button(x, y, w, 20, label);
  b->box(FL_DOWN_BOX);
  b->labelfont(0);
  b->labelsize(10);
  b->value(on);
  b->tooltip(tooltip);
  return b;
}

Fl_Spinner* MakeSpinner(int x, int y, const char* label, bool whole, double value, double minimum,
                        double maximum, double step, const char* tooltip) {
  auto* s = new Fl_Spinner(x, y, 90, 20, label);
  s->align(FL_ALIGN_TOP_LEFT);
  s->labelsize(9);
  s->textsize(9);
  s->type(whole ? FL_INT_INPUT : FL_FLOAT_INPUT);
  // Whole values are shown without decimals.
  s->format(whole ? "%.0f" : "%.*f");
  s->range(minimum, maximum);
  s->step(step);
  s->value(value);
  s->tooltip(tooltip);
  // Every spinner starts inactive; the caller activates those that should be editable.
  s->deactivate();
  return s;
}

void CloseOverlapRemovalDialogCallback(Fl_Widget*, void*) { CloseToolDialog(OverlapRemovalDialog); }
void CloseMergePointCloudsDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(MergePointCloudsDialog);
}

ToolDialogSpec OverlapSpec(const char* title, double maximum, const char* radius_tip,
                           const char* check, int check_w, const char* check_tip,
                           Fl_Callback* apply, Fl_Callback* close) {
  // The check box is the second control, read as Checked(1) by the apply callbacks. Its width
  // comes from check_w: 110 for overlap removal and 70 for merging.
  ToolControl tick{ToolControl::Check, check, 100, 65, 1, 0, 0, check_tip};
  tick.w = check_w;
  ToolDialogSpec spec{title,
                      {RealControl("Radius", 40, 1, 0, maximum, 0.1, radius_tip), tick},
                      apply,
                      close};
  spec.reset = false;
  spec.check_colour = FL_GREEN;
  return spec;
}

}  // namespace

void ShowCleaningFiltersDialog(Fl_Widget*, void*) {
  if (Quorvel::ActivateIfOpen(CleaningFiltersWindow)) return;
  // The group being built is saved and restored at the end, so constructing this window does not
  // change where the caller's widgets go.
  Fl_Group* building = Fl_Group::current();
  Fl_Double_Window* w = BeginToolWindow("Mesh/PointCloud Filters", 230, 370);
  CleaningFiltersControls& c = CleaningFilters;
  for (int m = 0; m < 6; ++m) {
    // Method buttons stack 20 pixels apart from y 20, the last at y 120, and all start off.
    c.methods[m] = MakeLight(20, 20 + 20 * m, 190, kMethods[m].label, kMethods[m].tooltip, 0);
    c.methods[m]->callback(MethodCallback, reinterpret_cast<void*>(intptr_t(m)));
  }
  c.minimum = MakeSpinner(20, 152, "Minimum", false, 0, -100000, 100000, 0.01,
                          "Specify the minimum value.");
  c.maximum = MakeSpinner(118, 152, "Maximum", false, 100, -100000, 100000, 0.01,
                          "Specify the maximum value.");
  const char* axis_labels[3] = {"X-axis", "Y-axis", "Z-axis"};
  const char* axis_tips[3] = {
      "If it is checked, X-axis will be considered for the filtering.",
      "If it is checked, Y-axis will be considered for the filtering.",
      "If it is checked, Z-axis will be considered for the filtering."};
  for (int k = 0; k < 3; ++k) {
    // Axis toggles sit 65 pixels apart. Only X starts lit, and all three stay inactive until
    // PassThrough is chosen.
    c.axes[k] = MakeLight(20 + 65 * k, 175, 60, axis_labels[k], axis_tips[k], k == 0 ? 1 : 0);
    c.axes[k]->deactivate();
  }
  c.n_points = MakeSpinner(20, 207, "N Points", true, 10, 0, 100000, 1,
                           "How many closest points you want to include for filtering?");
  c.threshold = MakeSpinner(118, 207, "Threshold", false, 0.9, 0, 10000, 0.1,
                            "Specify the Threshold value.");
  // The statistical spinners start active, while every other method's controls start inactive.
  c.n_points->activate();
  c.threshold->activate();
  c.radius = MakeSpinner(20, 239, "Radius", false, 1, 0, 100000, 0.1,
                         "Specify the radius around the point for filtering.");
  c.min_neighbors = MakeSpinner(118, 239, "Min Neighbors", true, 6, 0, 10000, 1,
                                "How many closest points you want to include for filtering?");
  c.tolerance = MakeSpinner(20, 271, "Tolerance", false, 0.001, 0, 1, 0.001,
                            "Specify the Tolerance value. The minimum distance between two points.");
  c.fraction = MakeSpinner(118, 271, "% To Remove", false, 0.1, 0, 1, 0.1,
                           "Specify the percentage value for filtering.");
  c.leaf_size = MakeSpinner(20, 304, "Voxel Lead Size", false, 0.3, 0, 10000, 0.01,
                            "Specify the voxel grid leaf size. The value will be considered in X, Y, "
                            "and Z direction.");
  auto* apply = new Fl_Button(20, 340, 190, 20, "Apply");
  apply->labelsize(9);
  apply->color(fl_rgb_color(230, 230, 230));
  apply->callback(CleaningFiltersApplyCallback);
  // Stored before showing, so a later show request finds the window open and only activates it,
  // and apply and settings reads see it as open.
  CleaningFiltersWindow = w;
  ShowToolDialogWindow(w, CloseCleaningFiltersDialogCallback);
  Fl_Group::current(building);
}

void CloseCleaningFiltersDialogCallback(Fl_Widget*, void*) {
  if (!CleaningFiltersWindow) return;
  CleaningFiltersWindow->hide();
  // Deletion is deferred to the event loop, so closing from a callback of a widget inside the
  // window does not destroy that widget while its callback runs.
  Fl::delete_widget(CleaningFiltersWindow);
  CleaningFiltersWindow = nullptr;
  // All control pointers go back to null, so no later read touches deleted widgets.
  CleaningFilters = CleaningFiltersControls();
}

CleaningFilterSettings CleaningFiltersDialogSettings() {
  CleaningFilterSettings s;
  const CleaningFiltersControls& c = CleaningFilters;
  // With the window closed, the settings come back default-constructed.
  if (!CleaningFiltersWindow) return s;
  s.pass_through = c.methods[0]->value() != 0;
  s.statistical = c.methods[1]->value() != 0;
  s.radius_outlier = c.methods[2]->value() != 0;
  s.downsampling = c.methods[3]->value() != 0;
  s.outlier_removal = c.methods[4]->value() != 0;
  s.voxel_grid = c.methods[5]->value() != 0;
  s.minimum = c.minimum->value();
  s.maximum = c.maximum->value();
  // The three axis toggles are combined into one axis name by CleaningAxisName.
  s.axis = CleaningAxisName(c.axes[0]->value() != 0, c.axes[1]->value() != 0,
                            c.axes[2]->value() != 0);
  // Whole-number spinners are truncated to int32_t.
  s.n_points = int32_t(c.n_points->value());
  s.threshold = c.threshold->value();
  s.radius = c.radius->value();
  s.min_neighbors = int32_t(c.min_neighbors->value());
  s.tolerance = c.tolerance->value();
  s.fraction = c.fraction->value();
  s.leaf_size = c.leaf_size->value();
  return s;
}

void CleaningFiltersApplyCallback(Fl_Widget*, void*) {
  if (!CleaningFiltersWindow) return;
  // The settings are read at the moment of the click, so whichever method is lit then is applied.
  ApplyCleaningFilter(CleaningFiltersDialogSettings());
}

void ShowOverlapRemovalDialog(Fl_Widget*, void*) {
  // Built once, on the first opening, with a radius up to 10000 and an average-method check box
  // 110 pixels wide.
  static const ToolDialogSpec spec =
      OverlapSpec("Overlap Removal", 10000, "Specify radius value for closest points.",
                  "Average Method", 110,
                  "If it is checked, points will be merged using average of the overlapped points.",
                  OverlapRemovalApplyCallback, CloseOverlapRemovalDialogCallback);
  ShowToolDialogUnlessScanning(OverlapRemovalDialog, spec);
}

void ShowMergePointCloudsDialog(Fl_Widget*, void*) {
  // Same layout, with a radius up to 1000000 and a narrower, 70-pixel merging check box.
  static const ToolDialogSpec spec = OverlapSpec(
      "Overlap Points Removal/Merging", 1000000,
      "Specify radius value for closest point. Imagine a sphere around a point, so what should be "
      "the size of that sphere?",
      "Merging Method", 70,
      "If it is checked, points will be merged using average of the overlapped points, For "
      "example: If two points are detected in 1mm radius then both points will be removed and a "
      "new point will be created at the average position of both points. If it is unchecked, "
      "points will be merged using closest points criteria. For example: If two points are "
      "detected in 1mm radius then one point will be removed and other will be remained the same.",
      MergePointCloudsApplyCallback, CloseMergePointCloudsDialogCallback);
  ShowToolDialogUnlessScanning(MergePointCloudsDialog, spec);
}

void OverlapRemovalApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = OverlapRemovalDialog;
  if (!d.open()) return;
  try {
    // The radius comes from position 0 and the average-method flag from position 1. A
    // std::exception is printed and reported instead of leaving the callback.
    RemoveOverlapPoints(d.Value(0), d.Checked(1));
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
  }
}

void MergePointCloudsApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = MergePointCloudsDialog;
  // Merging needs at least two scene objects; with fewer, the click does nothing and shows
  // nothing.
  if (!d.open() || SceneObjectCount < 2) return;
  // The flag comes first and the radius second here, the reverse of RemoveOverlapPoints's argument
  // order.
  MergePointCloudObjects(d.Checked(1), d.Value(0));
}

void RegisterCleaningDialogs() {
  // Only the three show commands are registered; the apply and close callbacks are attached when
  // the dialogs are built.
  RegisterCommand("ShowCleaningFiltersDialog", [] { ShowCleaningFiltersDialog(); });
  RegisterCommand("ShowOverlapRemovalDialog", [] { ShowOverlapRemovalDialog(); });
  RegisterCommand("ShowMergePointCloudsDialog", [] { ShowMergePointCloudsDialog(); });
}
