/*
 * Defines six smoothing dialogs as ToolDialog specs built once at static initialisation, and shows
 * and closes them through ShowToolDialog and CloseToolDialog. Each Apply returns early unless its
 * dialog is open, then reads the control values by index and passes them to the matching smoothing
 * routine. Because those indices follow the order of controls in the dialog's spec, reordering a
 * spec means changing its Apply to match. The Susan dialog also has a check box that turns its two
 * optimization controls on and off. RegisterFeatureSmoothingDialogs adds the six Show functions to
 * the command registry.
 */
#include "processing/ui/feature_smoothing_dialogs.h"

#include <FL/Fl_Check_Button.H>

#include "model/command_registry.h"
#include "processing/average_smoothing.h"
#include "processing/belyaev_smoothing.h"
#include "processing/face_normal_filters.h"
#include "processing/susan_smoothing.h"

ToolDialog FaceNormalSmoothingDialog;
ToolDialog MeanFilterDialog;
ToolDialog MedianFilterDialog;
ToolDialog BelyaevSmoothingDialog;
ToolDialog SurfaceOptimizationDialog;
ToolDialog SusanSmoothingDialog;

namespace {

// The upper bound for every iteration-count control below.
constexpr double kMaxIterations = 100000;
constexpr const char* kNotBordersTip =
    "If it is checked, borders will not be considered for smoothing.";

// Fills the fields in the order type, label, x, y, value, minimum, maximum, tooltip. All other
// fields keep their defaults.
ToolControl Whole(const char* label, int x, int y, double value, double minimum, double maximum,
                  const char* tooltip) {
  return {ToolControl::Whole, label, x, y, value, minimum, maximum, tooltip};
}
// Like Whole, but also sets the spinner's step.
ToolControl Real(const char* label, int x, int y, double value, double minimum, double maximum,
                 double step, const char* tooltip) {
  ToolControl c{ToolControl::Real, label, x, y, value, minimum, maximum, tooltip};
  c.step = step;
  return c;
}
// A check box starts at value 1 or 0. Its minimum and maximum are unused and left at 0, and w sets
// its width.
ToolControl Box(const char* label, int x, int y, int w, bool checked, const char* tooltip) {
  ToolControl c{ToolControl::Check, label, x, y, checked ? 1.0 : 0.0, 0, 0, tooltip};
  c.w = w;
  return c;
}
// The control is built greyed out.
ToolControl Inactive(ToolControl c) {
  c.active = false;
  return c;
}

// The mean and median dialogs differ in their title, default and text.
ToolDialogSpec FilterSpec(const char* title, double iterations, const char* iterations_tip,
                          Fl_Callback* apply, Fl_Callback* close) {
  return {title,
          {Whole("Iterations", 100, 40, iterations, 1, kMaxIterations, iterations_tip),
           Inactive(Real("Delta", 100, 65, 1.0, 0, 1, 0.1,
                         "Delta should be one for this algorithm. It could be less than one.")),
           Box("Exclude Border", 100, 90, 100, false, kNotBordersTip)},
          apply,
          close};
}

// Control order 0 to 3: iterations, enhance check, weight A, weight B.
// FaceNormalSmoothApplyCallback reads them in that order.
const ToolDialogSpec kFaceNormalSpec{
    "Face Normals Smoothing",
    {Whole("Iterations", 100, 40, 3, 1, kMaxIterations,
           "Specify how many times do you want to run the smoothing loop? This is the number of "
           "total iterations for Face Normals Smoothing."),
     // At x 99, not 100: its label would cross the frame's right line.
     Box("Enhance Feature?", 99, 65, 70, false,
         "If it is checked, sharp features of the model will be enhanced. Increase smoothing "
         "iterations for better result i.e. 50"),
     Real("Weight A", 100, 90, 0.3, 0.00001, 100000, 0.1,
          "Specify the weight for enhancing features."),
     Real("Weight B", 100, 115, 5.0, 0.00001, 100000, 0.1,
          "Specify the weight for original normals.")},
    FaceNormalSmoothApplyCallback,
    CloseFaceNormalDialogCallback};

const ToolDialogSpec kMeanFilterSpec = FilterSpec(
    "Mean Smoothing", 3,
    "Specify how many times do you want to run the smoothing loop? This is the number of total "
    "iterations for Mesh Mean Smoothing.",
    MeanFilterApplyCallback, CloseMeanFilterDialogCallback);

const ToolDialogSpec kMedianFilterSpec = FilterSpec(
    "Median Smoothing", 10,
    "Specify how many times do you want to run the smoothing loop? This is the number of total "
    "iterations for Mesh Median Smoothing.",
    MedianFilterApplyCallback, CloseMedianFilterDialogCallback);

// Control order 0 to 4: three iteration counts, the Delta angle from 0 to 90, then Exclude Border.
const ToolDialogSpec kBelyaevSpec{
    "Belyaev Smoothing",
    {Whole("Iterations", 100, 20, 3, 1, kMaxIterations,
           "Specify how many times do you want to run the smoothing loop? This is the number of "
           "total iterations for Feature Preserved based Belyaev Smoothing."),
     Whole("Normals Iter", 100, 45, 20, 1, kMaxIterations,
           "Specify how many times do you want to run the Averaging Face Normals loop? This is "
           "the number of total iterations for Weighted Angle based Averaging Face Normals."),
     Whole("MeshFitting Iter", 100, 70, 3, 1, kMaxIterations,
           "Specify how many times do you want to run the Mesh Fitting loop? This is the number "
           "of total iterations for Fitting Mesh to Modified Normals."),
     Real("Delta", 100, 95, 10, 0, 90, 0.1,
          "Specify the angle threshold. It will preserve the sharp edges and it could be from 0 "
          "to 90 degree."),
     Box("Exclude Border", 100, 120, 100, false, kNotBordersTip)},
    BelyaevSmoothApplyCallback,
    CloseBelyaevDialogCallback};

// Control order 0 to 3: iterations, closest points, weight, Exclude Border.
const ToolDialogSpec kSurfaceOptimizationSpec{
    "Surface Optimization",
    {Whole("N Iterations", 100, 40, 5, 1, kMaxIterations,
           "Specify how many times do you want to run the optimization loop?"),
     Whole("Closest Points", 100, 65, 6, 0, 1000,
           "How many closest points you want to include for optimization? A higher value will "
           "increase the smoothness."),
     Real("Weight", 100, 90, 0.5, 0, 5, 0.1, "Specify the weight value for each vertex."),
     Box("Exclude Border", 100, 115, 100, false, kNotBordersTip)},
    SurfaceOptimizationApplyCallback,
    CloseSurfaceOptimizationDialogCallback};

// Indices of the Susan dialog's controls.
enum SusanControl { kSusanIterations, kSusanSmoothingIter, kSigmaC, kSigmaS, kOptimization,
                    kClosestPoints, kSusanWeight, kSusanExcludeBorder };

// Built in a function because the sigma controls need their width, and the optimization box its
// callback, set after construction. Closest Points and Weight start inactive, matching the
// unchecked Optimization box. Exclude Border starts checked here, unlike the other dialogs.
ToolDialogSpec SusanSpec() {
  ToolControl sigma_c = Real("Sigma C", 50, 58, 10, 1.5, 100000, 0.1,
                             "Specify the value of Sigma C constant. It is the coefficient of "
                             "average edge length. A higher value will increase the smoothness.");
  ToolControl sigma_s =
      Real("Sigma S", 150, 58, 10, 1.5, 100000, 0.1,
           "Specify the value of Sigma S constant. It is the coefficient of average angle "
           "between the vertex normals. A higher value will increase the smoothness.");
  // Sigma C at x 50 and Sigma S at x 150 share one row, so both are narrowed to 45 pixels.
  sigma_c.w = sigma_s.w = 45;
  ToolControl optimization =
      Box("Optimization?", 10, 78, 95, false,
          "If it is checked, optimization will be performed after each N iteration using the "
          "following two parameters.");
  // Toggling this box enables or greys out Closest Points and Weight.
  optimization.callback = SusanOptimizationToggleCallback;
  return {"Susan Smoothing",
          {Whole("N Iterations", 100, 10, 3, 1, kMaxIterations,
                 "Specify how many times do you want to run the smoothing iterations?"),
           Whole("Smoothing Iter", 100, 35, 2, 0, kMaxIterations,
                 "Specify how many times do you want to run the Susan smoothing loop? Smoothing "
                 "loop will be performed (N Iterations x Smoothing Iterations) times."),
           sigma_c, sigma_s, optimization,
           Inactive(Whole("Closest Points", 100, 98, 10, 0, 1000,
                          "How many closest points you want to include for optimization. A "
                          "higher value will increase the smoothness.")),
           Inactive(Real("Weight", 100, 123, 0.3, 0, 5, 0.1,
                         "Specify the weight value for each vertex.  A higher value will "
                         "increase the speed of vertex to the averaged one.")),
           Box("Exclude Border", 10, 155, 100, true, kNotBordersTip)},
          SusanSmoothApplyCallback,
          CloseSusanDialogCallback};
}

const ToolDialogSpec kSusanSpec = SusanSpec();

}  // namespace

void ShowFaceNormalSmoothingDialog(Fl_Widget*, void*) {
  ShowToolDialog(FaceNormalSmoothingDialog, kFaceNormalSpec);
}
void ShowMeanFilterDialog(Fl_Widget*, void*) { ShowToolDialog(MeanFilterDialog, kMeanFilterSpec); }
void ShowMedianFilterDialog(Fl_Widget*, void*) {
  ShowToolDialog(MedianFilterDialog, kMedianFilterSpec);
}
void ShowBelyaevSmoothingDialog(Fl_Widget*, void*) {
  ShowToolDialog(BelyaevSmoothingDialog, kBelyaevSpec);
}
void ShowSurfaceOptimizationDialog(Fl_Widget*, void*) {
  ShowToolDialog(SurfaceOptimizationDialog, kSurfaceOptimizationSpec);
}
void ShowSusanSmoothingDialog(Fl_Widget*, void*) { ShowToolDialog(SusanSmoothingDialog, kSusanSpec); }

void CloseFaceNormalDialogCallback(Fl_Widget*, void*) { CloseToolDialog(FaceNormalSmoothingDialog); }
void CloseMeanFilterDialogCallback(Fl_Widget*, void*) { CloseToolDialog(MeanFilterDialog); }
void CloseMedianFilterDialogCallback(Fl_Widget*, void*) { CloseToolDialog(MedianFilterDialog); }
void CloseBelyaevDialogCallback(Fl_Widget*, void*) { CloseToolDialog(BelyaevSmoothingDialog); }
void CloseSurfaceOptimizationDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(SurfaceOptimizationDialog);
}
void CloseSusanDialogCallback(Fl_Widget*, void*) { CloseToolDialog(SusanSmoothingDialog); }

void FaceNormalSmoothApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = FaceNormalSmoothingDialog;
  // The values come from the dialog's controls, so Apply does nothing while the dialog is not
  // open.
  if (!d.open()) return;
  SmoothFaceNormalsApply(d.Whole(0), d.Checked(1), d.Real(2), d.Real(3));
}

void MeanFilterApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = MeanFilterDialog;
  if (!d.open()) return;
  MeanFilterApply(d.Whole(0), d.Checked(2));
}

void MedianFilterApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = MedianFilterDialog;
  if (!d.open()) return;
  MedianFilterApply(d.Whole(0), d.Checked(2));
}

void BelyaevSmoothApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = BelyaevSmoothingDialog;
  if (!d.open()) return;
  BelyaevSmoothApply(d.Whole(0), d.Whole(1), d.Whole(2), d.Real(3), d.Checked(4));
}

void SurfaceOptimizationApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = SurfaceOptimizationDialog;
  if (!d.open()) return;
  // Closest Points is entered as a whole number but passed as a float.
  SurfaceOptimizationApply(d.Whole(0), float(d.Whole(1)), d.Real(2), d.Checked(3));
}

void SusanSmoothApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = SusanSmoothingDialog;
  if (!d.open()) return;
  // Each field is read through the SusanControl indices, so the enum must keep the same order as
  // SusanSpec's control list.
  SusanParameters s;
  s.iterations = d.Whole(kSusanIterations);
  s.smoothing_iterations = d.Whole(kSusanSmoothingIter);
  s.sigma_c = d.Real(kSigmaC);
  s.sigma_s = d.Real(kSigmaS);
  s.optimization = d.Checked(kOptimization);
  // As in Surface Optimization, the whole-number count is passed as a float.
  s.closest_points = float(d.Whole(kClosestPoints));
  s.weight = d.Real(kSusanWeight);
  s.exclude_border = d.Checked(kSusanExcludeBorder);
  SusanSmoothApply(s);
}

void SusanOptimizationToggleCallback(Fl_Widget* widget, void*) {
  const ToolDialog& d = SusanSmoothingDialog;
  // Returns early when the dialog is closed, since the controls it would change belong to the open
  // window.
  if (!d.open() || !widget) return;
  const bool on = static_cast<Fl_Check_Button*>(widget)->value() != 0;
  // Indices 5 and 6 are Closest Points and Weight, which are active exactly while the Optimization
  // box is checked.
  for (const int i : {kClosestPoints, kSusanWeight}) {
    if (on)
      d.controls[size_t(i)]->activate();
    else
      d.controls[size_t(i)]->deactivate();
  }
}

void RegisterFeatureSmoothingDialogs() {
  RegisterCommand("ShowFaceNormalSmoothingDialog", [] { ShowFaceNormalSmoothingDialog(); });
  RegisterCommand("ShowMeanFilterDialog", [] { ShowMeanFilterDialog(); });
  RegisterCommand("ShowMedianFilterDialog", [] { ShowMedianFilterDialog(); });
  RegisterCommand("ShowBelyaevSmoothingDialog", [] { ShowBelyaevSmoothingDialog(); });
  RegisterCommand("ShowSurfaceOptimizationDialog", [] { ShowSurfaceOptimizationDialog(); });
  RegisterCommand("ShowSusanSmoothingDialog", [] { ShowSusanSmoothingDialog(); });
}
