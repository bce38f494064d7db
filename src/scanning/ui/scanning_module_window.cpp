/*
 * Builds the structured-light scanning module window in three areas, offline scanning without
 * reference images, offline scanning with them, and real-time scanning, with every choice menu
 * filled from a static ChoiceRow table. Widget callbacks write the scanner's shared globals, among
 * them ResidueThreshold, UnwrapAlgorithm, ConversionModel, ScanPointUpdate and MeshFilterOn, while
 * ShowScannerState goes the other way and copies those globals back into this window and the
 * virtual scanner window. The global ScanModuleWindow is set when the window opens and cleared
 * before it is deleted; every callback that needs the widgets checks it first.
 * RegisterScanningModuleCommands must run before any window is built, since it registers the
 * commands the widgets run and installs the hooks, reset, idle and display steps the scanner
 * calls.
 */
#include "scanning/ui/scanning_module_window.h"

#include "scanning/offline_processing.h"
#include "scanning/phase_images.h"
#include "scanning/ui/fringe_pattern_dialog.h"
#include "scanning/ui/phase_image_windows.h"
#include "scanning/ui/scan_widgets.h"
#include "scanning/ui/virtual_scanner_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Menu_Item.H>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "app/view/gl_includes.h"
#include "app/view/scene_drawing.h"
#include "app/view/view_hooks.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "scanning/live_scan.h"
#include "scanning/ui/pattern_window.h"
#include "scanning/ui/rts_mode_switches.h"
#include "scanning/ui/scan_patch_switches.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/scan_export.h"
#include "scanning/scan_takeover.h"
#include "scanning/state.h"
#include "imaging/ui/quorvel_window_hints.h"

// Null while no module window is open; callbacks in this and other files return early on null.
ScanningModuleWindow* ScanModuleWindow = nullptr;

using namespace scan_ui;

namespace {

// ---- texts ----------------------------------------------------------------

const char* const kGnTip =
    "Specify the value of N (NxN matrix) of the Gaussian smooth filter for reducing the noise "
    "in the fringe pattern images. N should be odd number. N=0 means you don't want to apply "
    "the filter.\n\nNote: While real-time 3D scanning, this parameter will not work, you can "
    "apply various Smoothing filters from the camera module.";
// Indexed like kStepLabels and kStepCommands: entry i is the tooltip of step button i.
const char* const kStepTips[4] = {
    "Wrap and Unwrapped phases using 3-step phase shifted patterns. It will import 3 "
    "phase-shifted images + 1 image without fringe patterns for texturing.\nNote: patterns "
    "should shift/switch from right to left.\n\nImage name must end with a digit, like "
    "1_1000000.jpg, 1_1000001.jpg, 1_1000002.jpg, 1_1000003.jpg...",
    "Wrap and Unwrapped phases using 4-step phase shifted patterns. It will import 4 "
    "phase-shifted images + 1 image without fringe patterns for texturing.\nNote: patterns "
    "should shift/switch from right to left.\n\nImage name must end with a digit, like "
    "1_1000000.jpg, 1_1000001.jpg, 1_1000002.jpg, 1_1000003.jpg, 1_1000004.jpg...",
    "Wrap and Unwrapped phases using 5-step phase shifted patterns. It will import 5 "
    "phase-shifted images + 1 image without fringe patterns for texturing.\nNote: patterns "
    "should shift/switch from right to left.\n\nImage name must end with a digit, like "
    "1_1000000.jpg, 1_1000001.jpg, 1_1000002.jpg, 1_1000003.jpg, 1_1000004.jpg, "
    "1_1000005.jpg...",
    "Wrap and Unwrapped phases using 7-step phase shifted patterns. It will import 7 "
    "phase-shifted images + 1 image without fringe patterns for texturing.\nNote: patterns "
    "should shift/switch from right to left.\n\nImage name must end with a digit, like "
    "1_1000000.jpg, 1_1000001.jpg, 1_1000002.jpg, 1_1000003.jpg, 1_1000004.jpg, "
    "1_1000005.jpg, 1_1000006.jpg, 1_1000007.jpg...",
};
// Indexed like kUnwrapLabels: entry i is the tooltip of unwrap radio i.
const char* const kUnwrapTips[4] = {
    "The most efficient Quality guided phase unwrapping algorithm. (It is set as default.)",
    "Flood-fill phase unwrapping algorithm. It is faster than Quality-G and gives approx "
    "similar results.\nNote: If you see any discontinuities in the scanned mesh/pointcloud, "
    "then decrease the value of 'Residue' parameter.",
    "Multi-level Quality Guided phase unwrapping algorithm. It is faster than all other "
    "algorithms and gives nice results, verified by Virtual 3D Scanner.",
    "Simple linear phase unwrapping algorithm.",
};
const char* const kPhaseDisplayTip = "Show or Save the wrapped and unwrapped Phases.";
const char* const kPlaneSizeNote =
    " (pixels into millimeters factor). \n\nNote: If you try to scan wide-screen images, for "
    "example, 640x480 then set Width and Height parameters as Width=640 and Height=480. These "
    "parameters are the conversion factors from pixel to millimeter, therefore, in this case "
    "ratio will be (1.33 : 1).\n If you want to get the original dimensions of the object, "
    "then you will need to know that how many millimeters your camera screen is covering near "
    "the scanable object. If you put a white board just behind the object, then you can "
    "measure it. Specify the millimeters in width-wise and height-wise into these two "
    "parameters, you will get the actual dimensions after that.";
// Built at program start from the shared note; the width spinner and the "W: " spinner both use
// it.
const std::string kWidthTip =
    std::string("Width of the reference plane in millimeters.") + kPlaneSizeNote;
const std::string kHeightTip =
    std::string("Height of the reference plane in millimeters.") + kPlaneSizeNote;
const char* const kStartTip = "Press to start the Point Cloud rendering.";
const char* const kSkewTip =
    "Skew factor helps to compute the reference plane from the unwrapped phase map.\n\nNote: "
    "You can also use keyboard left and right arrow keys in order to move the slider.";
const char* const kScaleTip =
    "Scale factor helps to compute the depth of the scanned object.\n\nNote: You can also use "
    "keyboard left and right arrow keys in order to move the slider.";
std::string RotationTip(const char* axis) {
  return std::string(
             "Once the point cloud or surface is extracted from the images, it might be noticed "
             "that the scanned object is little bit tilted along Y-axis or X or Z. If you want "
             "to set the tilted shape then specify the rotation angle along ") +
         axis + " in degrees otherwise leave it zero.";
}
const std::string kXRotTip = RotationTip("X-axis");
const std::string kYRotTip = RotationTip("Y-axis");
const std::string kZRotTip = RotationTip("Z-axis");
const char* const kReferenceStepsTip =
    "Wrap and Unwrapped phases using 3, 4, 5, or 7-step phase shifted patterns.\n3-step will "
    "try to import 7 phase-shifted images (3 with object, 3 without object, and 1 image "
    "without fringe patterns for texturing).\n4-step will try to import 9 phase-shifted "
    "images (4 with object, 4 without object, and 1 image without fringe patterns for "
    "texturing).\n5-step will try to import 11 phase-shifted images (5 with object, 5 without "
    "object, and 1 image without fringe patterns for texturing).\n7-step will try to import "
    "15 phase-shifted images (7 with object, 7 without object, and 1 image without fringe "
    "patterns for texturing).\n\nImage name must end with a digit, like 1_1000000.jpg, "
    "1_1000001.jpg, 1_1000002.jpg, 1_1000003.jpg, 1_1000004.jpg, 1_1000005.jpg, "
    "1_1000006.jpg, 1_1000007.jpg...";
const char* const kUnwrappingTip =
    "Select any phase unwrapping algorithm. (default is Quality-G.).\nLinear is less efficient "
    "than Flood-Fill is less efficient than MultiLevel is less efficient than "
    "Quality-G.\nNote: If you see any discontinuities in the scanned mesh/pointcloud, then "
    "change the value of 'Residue' parameter.";
const char* const kConversionTip =
    "Phase-to-coordinate conversion algorithms based on perspective and collimating "
    "projections. For 1st and 2nd algorithm, x-axis of the camera and x-axis of the reference "
    "plane should be parallel to each other. In other words, the z-axis of the camera should "
    "be aligned to the z-axis of the reference plane. For 3rd algorithm, x-axis of the "
    "projector and x-axis of the reference plane should be parallel to each other. In other "
    "words, the z-axis of the projector should be aligned to the z-axis of the reference "
    "plane. Mostly used algorithm is 3rd one because its easy to place a projector in front "
    "of a human face. (Ref. dissertation: Analysis of 3D Shape Measurement for Fringe "
    "Projection Profilometry based Intraoral Scanner)";
const char* const kMultiPatchesTip =
    "If it is checked, real-time scanning will be stopped and manual scanning will be enabled "
    "(means that more than one scans can be acquired at a time). The current scanned patch (a "
    "patch means a scanned triangular surface element, it can be called a view or a image) "
    "will be considered as the first patch. Then second patch of the object can be acquired, "
    "auto-aligned, and appended by pressing 'Run Scan' button. The process will continue "
    "until all views of the object are obtained. After that, manual align/register and "
    "merging may be performed and constructed a complete shape of the object. If it is "
    "unchecked, a normal real-time scanning of only one patch at a time will be continued.";
const char* const kGenPatternsTip =
    "Open the Fringe Patterns Generation module. Generate phase-shifted fringe patterns and "
    "save to the disk. (4-step method is recommended.)\n\nNote: If patterns are already "
    "generated and saved to the disk, then you do not need to generate them again. You can "
    "skip this step.";

// ---- choice menus ---------------------------------------------------------

const ChoiceRow kPhaseDisplayRows[] = {
    {"Display and Save Phases", {nullptr, 0}, 0},
    {" Object Color Map", {"ShowColorMapCallback", 1}, FL_MENU_RADIO},
    {" Show Wrapped Phase", {"ShowWrappedObjectPhaseCallback", 2}, FL_MENU_RADIO},
    {" Show Unwrapped Phase", {"ShowUnwrappedObjectPhaseCallback", 3}, FL_MENU_RADIO},
    {" Save All", {"SavePhaseImages", 4}, FL_MENU_RADIO},
};
// Every row with a command runs it when picked, so the numbers 1 to 7 are not used as user data.
const ChoiceRow kReferencePhaseDisplayRows[] = {
    {"Display and Save Phases", {nullptr, 0}, 0},
    {" Object Color Map", {"ShowColorMapCallback", 1}, FL_MENU_RADIO},
    {" Wrapped Object Phase", {"ShowWrappedObjectPhaseCallback", 2}, FL_MENU_RADIO},
    {" Wrapped Reference Phase", {"ShowWrappedReferencePhaseCallback", 3}, FL_MENU_RADIO},
    {" Unwrapped Object Phase", {"ShowUnwrappedObjectPhaseCallback", 4}, FL_MENU_RADIO},
    {" Unwrapped Reference Phase", {"ShowUnwrappedReferencePhaseCallback", 5}, FL_MENU_RADIO},
    {" Depth Map = (Obj - Ref)", {"ShowPhaseDepthCallback", 6}, FL_MENU_RADIO},
    {" Save All", {"SavePhaseImages", 7}, FL_MENU_RADIO},
};
// Each step runs its own with-reference processing command; a command not registered leaves its
// row inactive.
const ChoiceRow kReferenceStepRows[] = {
    {"Phase-Shifting Algorithms", {nullptr, 0}, 0},
    {"   3-Step", {"ProcessPhaseFilesWithReference3StepCallback", 1}, FL_MENU_RADIO},
    {"   4-Step", {"ProcessPhaseFilesWithReference4StepCallback", 2}, FL_MENU_RADIO},
    {"   5-Step", {"ProcessPhaseFilesWithReference5StepCallback", 3}, FL_MENU_RADIO},
    {"   7-Step", {"ProcessPhaseFilesWithReference7StepCallback", 4}, FL_MENU_RADIO},
};
// No row has a command, so each row's number becomes user data and picking runs the choice's own
// callback, which goes by the label; the labels must equal kUnwrapLabels.
const ChoiceRow kUnwrappingRows[] = {
    {"Phase Unwrapping Algorithm", {nullptr, 0}, 0}, {"Quality-G", {nullptr, 1}, FL_MENU_RADIO},
    {"Flood-Fill", {nullptr, 2}, FL_MENU_RADIO},     {"MultiLevel", {nullptr, 3}, FL_MENU_RADIO},
    {"Linear", {nullptr, 4}, FL_MENU_RADIO},
};
// ConversionModelChoiceCallback finds the model number by comparing the picked label against these
// rows. Row 2 carries the radio mark, yet the choice still shows its title, and ShowScannerState
// leaves it so while model 2 is in force.
const ChoiceRow kConversionRows[] = {
    {"Phase-to-Coordinates Conv. Algorithms", {nullptr, 0}, 0},
    {"   1 - Aligned Camera (Perspective)", {nullptr, 1}, FL_MENU_RADIO},
    {"   2 - Aligned Camera (Perspective)", {nullptr, 2}, FL_MENU_RADIO | FL_MENU_VALUE},
    {"   3 - Aligned Projector (Perspective)", {nullptr, 3}, FL_MENU_RADIO},
    {"   4 - Aligned Camera (Collimating)", {nullptr, 4}, FL_MENU_RADIO},
    {"   5 - Aligned Laser (Collimating)", {nullptr, 5}, FL_MENU_RADIO},
};
// These labels, with their three leading spaces, are the ones RtsStepChoiceCallback compares
// against; editing one here without editing it there stops that step from loading.
const ChoiceRow kRtsStepRows[] = {
    {"Phase-Shifting Algorithms", {nullptr, 0}, 0}, {"   3-Step", {nullptr, 1}, FL_MENU_RADIO},
    {"   4-Step", {nullptr, 2}, FL_MENU_RADIO},     {"   5-Step", {nullptr, 3}, FL_MENU_RADIO},
    {"   7-Step", {nullptr, 4}, FL_MENU_RADIO},
};
// The export items run the module's own commands, under these names.
const ChoiceRow kExportRows[] = {
    {"Export", {nullptr, 0}, 0},
    {" - Point Cloud", {"ExportScanPcloudCallback", 0}, 0},
    {" - CW Triangles (*.ply)", {"ExportScanPlyCallback", 0}, 0},
    {" - CCW Triangles (*.ply)", {"ExportScanColoredPlyCallback", 0}, 0},
    {"Export Scanned Patches", {nullptr, 0}, 0},
    {" - All Scanned Patches", {"BatchExportMeshesCallback", 0}, 0},
};



// ---- the window's parts ------------------------------------------------------

const char* const kStepLabels[4] = {"3-Step", "4-Step", "5-Step", "7-Step"};
// Step button i runs command i, for example the "5-Step" button runs
// "ProcessPhaseFiles5StepCallback".
const char* const kStepCommands[4] = {
    "ProcessPhaseFiles3StepCallback", "ProcessPhaseFiles4StepCallback",
    "ProcessPhaseFiles5StepCallback", "ProcessPhaseFiles7StepCallback"};
// The radios, the unwrapping choice and SelectUnwrapAlgorithm all go by these texts, so a label
// changed in one place must change in all of them.
const char* const kUnwrapLabels[4] = {"Quality-G", "Flood-Fill", "MultiLevel", "Linear"};

// Sets the UnwrapAlgorithm flag named by the label; any other label changes
// nothing.
void SelectUnwrapAlgorithm(const char* label) {
  // A widget without a label gives a null pointer here; the flags then stay as they are.
  if (!label) return;
  int chosen = -1;
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(label, kUnwrapLabels[i]) == 0) chosen = i;
  if (chosen < 0) return;
  // Exactly one flag ends up set; "Flood-Fill", for example, gives chosen 1, so FloodFill is true
  // and the other three are false.
  UnwrapAlgorithm.QualityG = chosen == 0;
  UnwrapAlgorithm.FloodFill = chosen == 1;
  UnwrapAlgorithm.MultiLevel = chosen == 2;
  UnwrapAlgorithm.Linear = chosen == 3;
}

}  // namespace

// Widgets made between the window's construction and end() become its children, so everything
// below belongs to this window.
ScanningModuleWindow::ScanningModuleWindow()
    : Fl_Double_Window(721, 440, "Structured Light 3D Scanning Module") {
  color(fl_rgb_color(240, 240, 240));

  // Offline - Without Ref. Images.
  Frame(FL_FLAT_BOX, 10, 10, 180, 350, "Offline - Without Ref. Images");
  // N of the Gaussian filter, allowed from 0 (no filter) to 99.
  gn = new Fl_Value_Input(155, 50, 25, 24, "GN");
  gn->range(0, 99);
  gn->value(0);
  gn->align(FL_ALIGN_TOP);
  gn->labelsize(10);
  gn->textsize(10);
  gn->tooltip(kGnTip);
  residue = Spinner(20, 50, 60, 24, "Residue", 0.1, 0, 1, 0.001, kResidueTip);
  // reference_residue has the same callback, so ResidueThreshold holds whichever of the two
  // residue spinners was changed last.
  residue->callback(ResidueValueCallback);
  // No callback: its value is read when needed, through ReadSetup.
  range = Spinner(85, 50, 60, 24, "Range", 0.02, 0.00001, 1, 0.001, kRangeTip);
  for (int i = 0; i < 4; ++i) {
    step_buttons[i] = Button(20, 80 + 22 * i, 75, 20, kStepLabels[i], kStepTips[i]);
    // Buttons whose command is not registered yet are greyed for the life of this window.
    RunsCommand(step_buttons[i], kStepCommands[i]);
  }
  for (int i = 0; i < 4; ++i) {
    unwrap_radios[i] = new Fl_Round_Button(105, 74 + 24 * i, 75, 23, kUnwrapLabels[i]);
    // As radio buttons of the same parent, FLTK switches the others off when one is picked.
    unwrap_radios[i]->type(FL_RADIO_BUTTON);
    unwrap_radios[i]->labelsize(11);
    // All start off; ShowScannerState marks one only when the method in force is not the untouched
    // default.
    unwrap_radios[i]->value(0);
    unwrap_radios[i]->tooltip(kUnwrapTips[i]);
    unwrap_radios[i]->callback(UnwrapRadioCallback);
  }
  phase_display = Choice(20, 170, 160, 24, nullptr, kPhaseDisplayTip);
  FillChoice(phase_display, kPhaseDisplayRows);
  // Both conversion factors start at 140, and their tooltip is the one shared with the reference
  // group's "W: " and "H: ".
  width = Spinner(20, 210, 75, 24, "Width", 140, 0, 10000000, 0.1, kWidthTip.c_str());
  height = Spinner(105, 210, 75, 24, "Height", 140, 0, 10000000, 0.1, kHeightTip.c_str());
  start_rendering = Button(20, 238, 160, 24, "Start Point Cloud Rendering", kStartTip);
  RunsCommand(start_rendering, "StartRenderingCallback");
  // Slider range [-100, 100] with steps of 0.1 comes from FloatSlider, so 14.67 is stored as the
  // closest value the slider allows.
  skew = FloatSlider(274, "Skew", 14.67, kSkewTip);
  scale = FloatSlider(306, "Scale", 30.48, kScaleTip);
  x_rotation = Spinner(20, 338, 50, 18, "xRot", 0, -360, 360, 0.1, kXRotTip.c_str());
  y_rotation = Spinner(75, 338, 50, 18, "yRot", 0, -360, 360, 0.1, kYRotTip.c_str());
  z_rotation = Spinner(130, 338, 50, 18, "zRot", 0, -360, 360, 0.1, kZRotTip.c_str());

  // Offline - With Ref. Images. 330 wide, not 190, and the real-time group
  // 140 pixels further right and 171 wide, not 120 (the window so 721 wide,
  // not 530), so that every choice shows its longest item: the two top
  // choices side by side at their items' widths, the block below centred
  // (70 pixels right of the places it had), the conversion choice 209 wide.
  Frame(FL_FLAT_BOX, 200, 10, 330, 350, "Offline - With Ref. Images");
  Frame(FL_ENGRAVED_BOX, 285, 52, 170, 223, "Setup Parameters (mm)");
  // Its items each run their own command, so the choice needs no callback of its own.
  reference_steps = Choice(210, 30, 146, 20, nullptr, kReferenceStepsTip);
  FillChoice(reference_steps, kReferenceStepRows);
  unwrapping = Choice(361, 30, 161, 20, nullptr, kUnwrappingTip);
  FillChoice(unwrapping, kUnwrappingRows);
  // Set after FillChoice; since no row of this menu has a command, FLTK runs this widget callback
  // for every pick.
  unwrapping->callback(UnwrapChoiceCallback);
  reference_residue = Spinner(310, 90, 55, 24, "Residue", 0.1, 0, 1, 0.001, kResidueTip);
  reference_residue->callback(ResidueValueCallback);
  reference_range = Spinner(390, 90, 55, 24, "Range", 0.02, 0.00001, 1, 0.001, kRangeTip);
  // The trailing true places the label to the left, as for every spinner of this grid.
  pitch = Spinner(310, 120, 55, 24, "P: ", 32, -360, 360, 0.1,
                  "P (Pitch) is the spatial period of the fringe pattern projected on the "
                  "reference plane.",
                  true);
  distance = Spinner(390, 120, 55, 24, "L: ", 200, -10000000, 10000000, 0.1,
                     kDistanceTip,
                     true);
  baseline = Spinner(310, 150, 55, 24, "D: ", 60, -10000000, 10000000, 0.1,
                     kBaselineTip,
                     true);
  offset = Spinner(390, 150, 55, 24, "Do: ", 0, -10000000, 10000000, 0.1,
                   "Do is the distance between the optical axes of camera and projector on the "
                   "reference plane. It should be zero.",
                   true);
  focal = Spinner(310, 180, 55, 24, "f: ", 30, -10000000, 10000000, 0.1,
                  kFocalTip, true);
  plane_width = Spinner(390, 180, 55, 24, "W: ", 140, 0, 10000000, 0.1, kWidthTip.c_str(), true);
  plane_height = Spinner(390, 210, 55, 24, "H: ", 140, 0, 10000000, 0.1, kHeightTip.c_str(), true);
  x_factor = Spinner(310, 210, 55, 24, "X: ", 1, -1000, 1000, 0.001, kXFactorTip.c_str(), true);
  y_factor = Spinner(310, 240, 55, 24, "Y: ", 1, -1000, 1000, 0.001, kYFactorTip.c_str(), true);
  z_factor = Spinner(390, 240, 55, 24, "Z: ", 1, -1000, 1000, 0.001, kZFactorTip.c_str(), true);
  conversion_model = Choice(266, 280, 209, 20, nullptr, kConversionTip);
  FillChoice(conversion_model, kConversionRows);
  // The rows carry no commands, so each pick reaches ConversionModelChoiceCallback.
  conversion_model->callback(ConversionModelChoiceCallback);
  start_rendering_reference = Button(285, 305, 170, 25, "Start Point Cloud Rendering", kStartTip);
  RunsCommand(start_rendering_reference, "StartRenderingWithReferenceCallback");
  reference_phase_display = Choice(285, 335, 170, 20, nullptr, kPhaseDisplayTip);
  FillChoice(reference_phase_display, kReferencePhaseDisplayRows);

  // Bottom row. "Export" 148 wide, not 100, for "Export Scanned Patches"; the
  // check boxes beside it at x 163, not 115.
  render = new Fl_Value_Slider(10, 375, 100, 20, "Render");
  render->type(FL_HOR_SLIDER);
  // ReadSetup reads this as the integer step through the point data, 1 to 40, starting at 3.
  render->bounds(1, 40);
  render->step(1);
  render->value(3);
  render->labelsize(11);
  render->align(FL_ALIGN_TOP);  // below it would run into the "Export" label
  render->color(fl_rgb_color(240, 240, 240));
  render->tooltip(kRenderTip);
  stop_start = Check(163, 372, 80, 16, "Stop/Start", 0,
                     "If it is checked, real-time rendering of pointcloud/mesh will be stopped.");
  // Checked stops the live update of the point cloud; see StopStartRenderingCallback.
  stop_start->callback(StopStartRenderingCallback);
  // The only check that starts checked.
  barycenter = Check(163, 387, 80, 16, "Barycenter", 1,
                     "If it is checked the centroid of the scanned model will be computed.");
  remove_ref = Check(163, 402, 90, 16, "Remove Ref.", 0,
                     "If it is checked, points with Z=0.0 (Reference Plane) will be removed.");
  mesh_filter = Check(163, 417, 75, 16, "Mesh Filter", 0, kMeshFilterTip);
  mesh_filter->callback(MeshFilterCallback);
  triangulation_on = Button(253, 365, 72, 29, "ON\nTriangulation", kTriangulationTip);
  triangulation_on->color(fl_rgb_color(240, 245, 240));
  triangulation_on->labelsize(10);
  // Greyed if "TriangulationOnCallback" is not registered when the window is built.
  RunsCommand(triangulation_on, "TriangulationOnCallback");
  scanning_off = Button(253, 400, 72, 29, "OFF\nScanning", kOffScanningTip);
  scanning_off->color(fl_rgb_color(240, 240, 245));
  scanning_off->labelsize(10);
  RunsCommand(scanning_off, "OffScanningCallback");
  // Filled by UpdateScanSizeLabel on opening and later through the show_size_text hook.
  scanned = new Fl_Multiline_Output(330, 375, 60, 55, "Scanned");
  scanned->align(FL_ALIGN_TOP);
  scanned->labelsize(11);
  scanned->textsize(10);
  scanned->tooltip(kScannedTip);
  export_choice =
      Choice(10, 413, 148, 19, "Export", kExportTip);
  export_choice->labelsize(11);
  export_choice->textsize(11);
  // Its items run export commands and repeat each time they are picked, as FillChoice sets.
  FillChoice(export_choice, kExportRows);

  // Real-time Scanning: all but "Enable RTS" start inactive.
  Frame(FL_ENGRAVED_BOX, 540, 10, 171, 420, "Real-time Scanning");
  Fl_Box* patches_frame = Frame(FL_ENGRAVED_BOX, 575, 240, 100, 185, "360 Scanning");
  patches_frame->labelsize(10);
  patches_frame->color(fl_rgb_color(225, 225, 225));
  // The only real-time control left active at first.
  enable_rts = Light(575, 30, 100, 30, "Enable RTS", "Enable the Real-time Scanning module.");
  enable_rts->selection_color(fl_rgb_color(0, 255, 0));
  RunsCommand(enable_rts, "EnableRtsCallback");
  without_ref = Light(575, 65, 100, 30, "Without Ref",
                      "Enable the real-time scanning parameters (Without any reference plane "
                      "phase).");
  // Tied to RunCommandCallback directly, so an unregistered command does not grey it; it starts
  // greyed below anyway.
  without_ref->callback(RunCommandCallback, const_cast<char*>("RtsWithoutReferenceCallback"));
  with_ref = Light(575, 100, 100, 30, "With Ref",
                   "Enable the real-time scanning parameters (With reference plane phase). The "
                   "reference image resolution should be same as the selected real-time camera "
                   "image resolution.");
  with_ref->callback(RunCommandCallback, const_cast<char*>("RtsWithReferenceCallback"));
  rts_steps = Choice(550, 135, 151, 30, nullptr,
                     "Select a phase-shifting method for wrapping and unwrapped the reference "
                     "phase shifted patterns.");
  rts_steps->labelsize(11);
  rts_steps->textsize(11);
  FillChoice(rts_steps, kRtsStepRows);
  // The step rows have no commands, so this widget callback runs "RtsStepChoiceCallback" for every
  // pick, the title included.
  rts_steps->callback(RunCommandCallback, const_cast<char*>("RtsStepChoiceCallback"));
  gen_patterns = Button(575, 170, 100, 30, "Gen Patterns", kGenPatternsTip);
  gen_patterns->color(fl_rgb_color(240, 240, 245));
  gen_patterns->callback(RunCommandCallback, const_cast<char*>("ShowFringePatternDialog"));
  live_scan = Light(575, 205, 100, 30, "Live Scan",
                    "Open the Camera Module for switching and capturing the phase-shifted "
                    "fringe patterns.");
  // Not a registry command: the callback runs the show or hide camera-panel command by the
  // button's state.
  live_scan->callback(LiveScanCallback);
  multi_patches = Light(580, 260, 90, 25, "Multi-Patches", kMultiPatchesTip);
  multi_patches->callback(RunCommandCallback, const_cast<char*>("ToggleScanPatchesCallback"));
  align_patches = Light(580, 290, 90, 25, "Align Patches",
                        "If it is checked, alignment of scanned patches will be performed "
                        "automatically. If it is unchecked, scanned patches will be appended "
                        "according to camera coordinate system, there will be no processing on "
                        "the scanned patches in this case.");
  align_patches->labelsize(10);
  align_patches->callback(RunCommandCallback, const_cast<char*>("AlignPatchesCallback"));
  optimized_align = Light(580, 315, 90, 20, "Optimized Align",
                          "If it is checked, optimized and improved alignment will be performed. "
                          "(Take it as optional feature.)");
  optimized_align->labelsize(9);
  // Starts lit; the OptimizedAlign global changes only when its callback runs.
  optimized_align->value(1);
  optimized_align->callback(RunCommandCallback, const_cast<char*>("OptimizedAlignCallback"));
  patch_radius = Spinner(580, 340, 40, 20, nullptr, 5, 0, 100000, 0.1,
                         "Specify the radius around a point for optimization. If the minimum "
                         "distance between two patches is more than this value, then alignment "
                         "may not occur. This value must be bigger than the minimum distance "
                         "between two patches.",
                         true);
  patch_radius->labelsize(8);
  patch_radius->textsize(8);
  patch_radius->callback(RunCommandCallback, const_cast<char*>("PatchRadiusCallback"));
  patch_iterations = Spinner(630, 340, 40, 20, nullptr, 100, 0, 10000, 1,
                             "Specify the number of iterations you want to run for "
                             "alignment/registration process. Higher the number higher the "
                             "accuracy but will take more time and vice versa.",
                             true);
  // Integer input with no decimals, so the count shows as a whole number.
  patch_iterations->type(FL_INT_INPUT);
  patch_iterations->format("%.0f");
  patch_iterations->labelsize(8);
  patch_iterations->textsize(8);
  patch_iterations->callback(RunCommandCallback, const_cast<char*>("PatchIterationsCallback"));
  run_scan = Button(580, 365, 90, 25, "Run Scan", "Press to start one scan at a time.");
  run_scan->color(fl_rgb_color(220, 220, 220));
  run_scan->callback(RunCommandCallback, const_cast<char*>("RunScanCallback"));
  remove_last_patch =
      Button(580, 395, 90, 25, "Rmv Last Patch", "Press to remove the last scanned patch.");
  remove_last_patch->labelsize(10);
  remove_last_patch->callback(RunCommandCallback, const_cast<char*>("RemoveLastPatchCallback"));
  // Greys every real-time control listed by RealTimeControls; "Enable RTS" is not in that list.
  for (Fl_Widget* w : RealTimeControls()) w->deactivate();

  end();
  resizable(this);
  // Closing the window runs CloseScanModuleCallback, which also deletes it.
  callback(CloseScanModuleCallback);
}

// The twelve controls that depend on "Enable RTS"; used at construction and by ResetRtsControls to
// grey them all.
std::vector<Fl_Widget*> ScanningModuleWindow::RealTimeControls() const {
  return {without_ref,   with_ref,      live_scan,       gen_patterns, rts_steps,
          multi_patches, align_patches, optimized_align, patch_radius, patch_iterations,
          run_scan,      remove_last_patch};
}

// ---- callbacks --------------------------------------------------------------

void RunCommandCallback(Fl_Widget*, void* data) {
  // The user data is the command name; a widget without one does nothing.
  if (data) RunCommand(static_cast<const char*>(data));
}

void ResidueValueCallback(Fl_Widget* widget, void*) {
  // The widget must be an Fl_Spinner; both residue spinners use this callback.
  ResidueThreshold = static_cast<float>(static_cast<Fl_Spinner*>(widget)->value());
}

void UnwrapRadioCallback(Fl_Widget* widget, void*) {
  // The radio's label names the method; ShowScannerState then marks the matching item in this
  // window's choice and in the virtual scanner's.
  SelectUnwrapAlgorithm(widget->label());
  ShowScannerState();
}

void UnwrapChoiceCallback(Fl_Widget* widget, void*) {
  const Fl_Menu_Item* item = static_cast<Fl_Choice*>(widget)->mvalue();
  // mvalue() returns null when nothing is picked; a marker is printed and nothing changes.
  if (!item) {
    std::printf("NULL\n");
    std::fflush(stdout);
    return;
  }
  // The title row's label matches no method, so picking it changes nothing.
  SelectUnwrapAlgorithm(item->label());
  ShowScannerState();
}

void ConversionModelChoiceCallback(Fl_Widget* widget, void*) {
  const Fl_Menu_Item* item = static_cast<Fl_Choice*>(widget)->mvalue();
  if (!item) {
    std::printf("NULL\n");
    std::fflush(stdout);
    return;
  }
  const char* label = item->label();
  int model = 0;
  // Only rows numbered above 0 take part, so the title never matches; for example the label "   3
  // - Aligned Projector (Perspective)" gives model 3.
  for (const ChoiceRow& row : kConversionRows)
    if (row.item.value > 0 && label && std::strcmp(label, row.label) == 0)
      model = int(row.item.value);
  // No match leaves every conversion flag as it was.
  if (model == 0) return;
  ConversionModel.Model1 = model == 1;
  ConversionModel.Model2 = model == 2;
  ConversionModel.Model3 = model == 3;
  ConversionModel.Model4 = model == 4;
  ConversionModel.Model5 = model == 5;
  // Exactly one model flag is set; Collimating is set for models 4 and 5 and cleared for 1 to 3.
  ConversionModel.Collimating = model >= 4;
}

void StopStartRenderingCallback(Fl_Widget* widget, void*) {
  // Checked means stopped, so ScanPointUpdate takes the opposite of the check: 0 when checked, 1
  // when clear.
  ScanPointUpdate = static_cast<Fl_Check_Button*>(widget)->value() ? 0 : 1;
}

void MeshFilterCallback(Fl_Widget* widget, void*) {
  MeshFilterOn = static_cast<Fl_Check_Button*>(widget)->value() ? 1 : 0;
  ShowScannerState();  // the other window's box too
}

void LiveScanCallback(Fl_Widget* widget, void*) {
  // Lit shows the camera panel, unlit hides it, both through registry commands.
  RunCommand(static_cast<Fl_Light_Button*>(widget)->value() ? "ShowCameraPanel"
                                                            : "HideCameraPanel");
}

void UpdateScanSizeLabel(Vec3f& size, Fl_Multiline_Output* output) {
  // The text is formatted even when there is no output widget; only the write is skipped.
  const std::string text = FormatScanSizeText(size);
  if (output) output->value(text.c_str());
}

void ResetRtsControls() {
  ScanningModuleWindow* w = ScanModuleWindow;
  if (!w) return;
  // Restores the button's label and unlit state, then greys the twelve real-time controls; offline
  // controls keep their state.
  w->enable_rts->label("Enable RTS");
  w->enable_rts->value(0);
  for (Fl_Widget* c : w->RealTimeControls()) c->deactivate();
}

void ShowScanningModuleDialog() {
  // When a module window is already open, it is brought forward and no second one is made.
  if (Quorvel::ActivateIfOpen(ScanModuleWindow)) return;
  auto* w = new ScanningModuleWindow();
  // Set before ShowScannerState, which finds the window only through this global.
  ScanModuleWindow = w;
  ShowScannerState();  // a method chosen before a close is still in force
  // The size box starts with the extent of the mesh on record.
  UpdateScanSizeLabel(MeshRecord.Extent, w->scanned);
  // Falls back to the first open window when there is no main window; with no window at all the
  // position is left as built.
  const Fl_Window* anchor = MainWindow ? static_cast<Fl_Window*>(MainWindow) : Fl::first_window();
  // Offset 10 right and 60 down from the anchor, so the title bars do not overlap exactly.
  if (anchor && anchor != w) w->position(anchor->x() + 10, anchor->y() + 60);
  w->set_non_modal();
  w->show();
}

void CloseScanModuleCallback(Fl_Widget*, void*) {
  try {
    ScanningModuleWindow* w = ScanModuleWindow;
    if (w) {
      // Hidden and unlinked before Fl::delete_widget, which deletes later, so code running
      // meanwhile finds no window through the global.
      w->hide();
      ScanModuleWindow = nullptr;
      Fl::delete_widget(w);
    }
    // Runs even when no window was open, so closing the module always closes the scanning side
    // too.
    CloseScanModule();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
  }
}

namespace {

bool ReadSetup(ScanSetupValues& v) {
  const ScanningModuleWindow* w = ScanModuleWindow;
  // Without a window there is nothing to read, and the caller gets false with v unchanged.
  if (!w) return false;
  // The render slider's value becomes the integer point step, for example 3.
  v.step = static_cast<int>(w->render->value());
  v.P = float(w->pitch->value());
  v.D = float(w->baseline->value());
  v.Do = float(w->offset->value());
  v.L = float(w->distance->value());
  v.W = float(w->plane_width->value());
  v.H = float(w->plane_height->value());
  v.X = float(w->x_factor->value());
  v.Y = float(w->y_factor->value());
  v.Z = float(w->z_factor->value());
  v.remove_ref = w->remove_ref->value() ? 1 : 0;
  v.Width = float(w->width->value());
  v.Height = float(w->height->value());
  // Skew and Scale are read from the inner slider, not the text field beside it.
  v.Skew = float(w->skew->slider->value());
  v.Scale = float(w->scale->slider->value());
  v.barycenter = w->barycenter->value() ? 1 : 0;
  v.x_rotation = float(w->x_rotation->value());
  v.y_rotation = float(w->y_rotation->value());
  v.z_rotation = float(w->z_rotation->value());
  v.gn = w->gn->value();
  v.range = float(w->range->value());
  v.reference_range = float(w->reference_range->value());
  return true;
}

// The live scan's points over the mesh while the scan is shown as points.
void DrawLiveScanPoints() {
  const MeshRecordState& m = MeshRecord;
  // Draws only while rendering is on, the scan is shown as points, and there are vertices to draw.
  if (!ScanRenderingOn || !ScanPointDisplay || !m.Positions || m.VertexCount <= 0) return;
  // All GL attributes are saved and restored around the overlay, so the point size and states set
  // here do not leak into later drawing.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  SetOverlayState();
  glPointSize(1.5f);
  DrawPointArray(m.Colors, m.Positions, m.VertexCount);
  SetSolidState();
  glPopAttrib();
}

// Item k of the choice shown, with its radio mark (a choice acts only when
// a pick changes the mark).
void ShowItem(Fl_Choice* choice, int k) {
  // k 0 is the title row and is refused, as are items past the menu's size.
  if (!choice || k <= 0 || k >= choice->size()) return;
  choice->value(k);
  // The radio mark moves to item k too, so picking that same item later counts as no change.
  choice->setonly(const_cast<Fl_Menu_Item*>(choice->menu() + k));
}

// The unwrapping method in force: 0 Quality-G .. 3 Linear, -1 none.
int UnwrapIndex() {
  const UnwrapAlgorithmFlags& a = UnwrapAlgorithm;
  // Flags are checked in this order and the first set one wins; none set gives -1.
  return a.QualityG ? 0 : a.FloodFill ? 1 : a.MultiLevel ? 2 : a.Linear ? 3 : -1;
}

}  // namespace

void ShowScannerState() {
  const ConversionModelFlags& m = ConversionModel;
  // The first set flag from Model1 to Model5 decides; none set gives 0, which ShowItem then
  // refuses.
  const int model = m.Model1 ? 1 : m.Model2 ? 2 : m.Model3 ? 3 : m.Model4 ? 4 : m.Model5 ? 5 : 0;
  const int method = UnwrapIndex();
  // A choice on its title and radios all off name nothing: that first look
  // stays while the default is in force.
  if (ScanningModuleWindow* w = ScanModuleWindow) {
    // For example, a fresh window with Quality-G in force (method 0) has its choice on the title
    // and all radios off, so nothing is marked; with MultiLevel (method 2) item 3 is shown and
    // radio 2 marked.
    bool named = w->unwrapping->value() > 0;
    for (Fl_Round_Button* r : w->unwrap_radios) named = named || r->value() != 0;
    if (method >= 0 && (named || method != 0)) {
      ShowItem(w->unwrapping, method + 1);
      w->unwrap_radios[method]->setonly();
    }
    // Model 2 is the table's default, so a choice still on its title stays there while model 2
    // holds; any other model, or a choice already moved, shows that model's item.
    if (w->conversion_model->value() > 0 || model != 2) ShowItem(w->conversion_model, model);
    w->mesh_filter->value(MeshFilterOn ? 1 : 0);
    // Only clears the check when updating is on; a stopped update leaves the check as the user set
    // it.
    if (ScanPointUpdate) w->stop_start->value(0);
  }
  if (VirtualScannerDialog* d = VirtualScannerWindow) {
    // The virtual scanner's unwrapping choice is shown by the same rule, item method + 1, without
    // radios.
    if (method >= 0 && (d->unwrapping->value() > 0 || method != 0))
      ShowItem(d->unwrapping, method + 1);
    d->mesh_filter->value(MeshFilterOn ? 1 : 0);
  }
}

// The registrations come first, so widgets built later find their commands and are not greyed.
void RegisterScanningModuleCommands() {
  RegisterOfflineProcessingCommands();
  RegisterPhaseImageCommands();
  RegisterFringePatternDialogCommands();
  RegisterVirtualScannerCommands();
  RegisterPatternWindowCommands();
  RegisterRtsModeCommands();
  RegisterScanPatchCommands();
  InstallPhaseImageWindows();
  RegisterCommand("ShowScanningModuleDialog", ShowScanningModuleDialog);
  RegisterCommand("ResetRtsControls", ResetRtsControls);
  RegisterCommand("TakeOverRunningScan", TakeOverRunningScan);
  RegisterCommand("StartRenderingCallback", StartRenderingCallback);
  RegisterCommand("StartRenderingWithReferenceCallback", StartRenderingWithReferenceCallback);
  RegisterCommand("TriangulationOnCallback", TriangulationOnCallback);
  RegisterCommand("OffScanningCallback", OffScanningCallback);
  RegisterCommand("ExportScanPcloudCallback", ExportScanPcloudCallback);
  RegisterCommand("ExportScanPlyCallback", ExportScanPlyCallback);
  RegisterCommand("ExportScanColoredPlyCallback", ExportScanColoredPlyCallback);
  RegisterNewProjectStep("scanning module", [] {
    // A new project closes an open module window the same way the window's close box does.
    if (ScanModuleWindow) CloseScanModuleCallback(ScanModuleWindow, nullptr);
  });
  // The scanner reads the setup values through this hook, which gives false while no window is
  // open.
  ScanModuleHooks().read_setup = ReadSetup;
  ScanModuleHooks().show_scanner_state = ShowScannerState;
  // The reset puts the method and the model back: the widgets say so.
  RegisterResetStep(ResetSlot::Finish, "scanning module: shown state",
                    [](bool) { ShowScannerState(); });
  ScanModuleHooks().show_size_text = [](const std::string& text) {
    // Size text sent while no window is open is dropped.
    if (ScanModuleWindow) ScanModuleWindow->scanned->value(text.c_str());
  };
  RegisterIdleStep(IdleSlot::RealTimeScanner, "scanning.real_time",
                   [](float) { return RealTimeScannerIdleStep(); });
  // The live points are drawn in the display pass under the scan-points slot, through
  // DrawLiveScanPoints.
  RegisterDisplayStep(DisplaySlot::ScanPoints, "scanning.live_points", DrawLiveScanPoints);
}
