// The scanning module window built for real under Xvfb: every widget with
// its label, geometry, value, range, step, tooltip, activity and callback as
// the module's tables give them, the choices' items, and what the controls
// and the close do.
#include "scanning/ui/scanning_module_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "scanning/live_scan.h"
#include "scanning/phase_maps.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/scan_grid.h"
#include "scanning/state.h"
#include "scanning/rt_capture.h"
#include "scanning/ui/pattern_window.h"
#include "scanning/ui/rts_mode_switches.h"
#include "imaging/camera_capture.h"
#include "imaging/ui/camera_panel.h"
#include "support/scripted_dialogs.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Shared_Image.H>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <opencv2/imgcodecs.hpp>

namespace {

// Formats with "%g", so up to six significant digits, no trailing zeros, and an exponent for very
// large or very small values: 0.00001 becomes "1e-05", 10000000 becomes "1e+07", and 14.67 stays
// "14.67". The widget table's ranges are written in this form.
std::string Number(double v) {
  char text[32];
  // "%g" output for any double is far shorter than 32 characters, so the text is never cut.
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Joins position and size as "x,y,w,h" with no spaces. A widget at 10,10 sized 180 by 350 gives
// "10,10,180,350", as the table's first box shows.
std::string Geometry(const Fl_Widget* w) {
  return Number(w->x()) + "," + Number(w->y()) + "," + Number(w->w()) + "," + Number(w->h());
}

// Names what a widget runs. A widget wired to the shared command runner gets "run:" plus its user
// data read as a C string naming the command. A widget wired to one of the module's own callbacks
// gets that callback's name. Any other callback gives "none".
std::string CallbackName(Fl_Widget* w) {
  // The callback is a plain function pointer, so finding it in the map below is an address
  // comparison.
  const Fl_Callback* cb = w->callback();
  // Only widgets on the command runner reach this cast, and their user data must point at a
  // NUL-terminated command name.
  if (cb == RunCommandCallback)
    return "run:" + std::string(static_cast<const char*>(w->user_data()));
  // Keyed by function address. The map is rebuilt on every call, which costs little for one
  // window's worth of widgets.
  const std::map<const Fl_Callback*, std::string> own = {
      {ResidueValueCallback, "ResidueValueCallback"},
      {UnwrapRadioCallback, "UnwrapRadioCallback"},
      {UnwrapChoiceCallback, "UnwrapChoiceCallback"},
      {ConversionModelChoiceCallback, "ConversionModelChoiceCallback"},
      {StopStartRenderingCallback, "StopStartRenderingCallback"},
      {MeshFilterCallback, "MeshFilterCallback"},
      {LiveScanCallback, "LiveScanCallback"},
      {CloseScanModuleCallback, "CloseScanModuleCallback"}};
  auto it = own.find(cb);
  // "none" also covers a widget whose callback is still the library default, so the table can tell
  // "not wired" apart from a wrong callback.
  return it == own.end() ? "none" : it->second;
}

// Goes into the line as a word rather than a flag, so a mismatch in the table reads clearly.
std::string Activity(const Fl_Widget* w) { return w->active() ? "active" : "inactive"; }
// A widget with no label gives an empty string. Building a std::string from a null pointer is
// undefined behaviour.
std::string Label(const Fl_Widget* w) { return w->label() ? w->label() : ""; }

// One line per widget: kind, label, geometry, then what the kind has.
std::string Describe(Fl_Widget* w) {
  // Every kind except Box starts with this "label|geometry|" prefix. Box lines leave off the
  // trailing field separator.
  const std::string head = Label(w) + "|" + Geometry(w) + "|";
  // The casts go from the most derived class to its bases. In FLTK a check button and a round
  // button are both light buttons, and a light button is a button. Testing the base first would
  // report a check box as "Light" or "Button". A spinner line holds value, range, step, format,
  // whether the label sits on top or to the left, activity and callback.
  if (auto* s = dynamic_cast<Fl_Spinner*>(w))
    return "Spinner|" + head + Number(s->value()) + "|" + Number(s->minimum()) + ".." +
           Number(s->maximum()) + "|" + Number(s->step()) + "|" + s->format() + "|" +
           ((s->align() & FL_ALIGN_TOP) ? "top" : "left") + "|" + Activity(w) + "|" +
           CallbackName(w);
  // Value inputs and value sliders record no callback, so their lines end at the activity word.
  if (auto* v = dynamic_cast<Fl_Value_Input*>(w))
    return "ValueInput|" + head + Number(v->value()) + "|" + Number(v->minimum()) + ".." +
           Number(v->maximum()) + "|" + Activity(w);
  if (auto* v = dynamic_cast<Fl_Value_Slider*>(w))
    return "ValueSlider|" + head + Number(v->value()) + "|" + Number(v->minimum()) + ".." +
           Number(v->maximum()) + "|" + Number(v->step()) + "|" + Activity(w);
  // The value is written twice: once from the slider as a number and once as the input's raw text.
  // This catches an input that is out of step with its slider, as in "14.67|-100..100|0.1|14.67".
  if (auto* f = dynamic_cast<FL_SliderInputFloat*>(w))
    return "FloatSlider|" + head + Number(f->slider->value()) + "|" + Number(f->slider->minimum()) +
           ".." + Number(f->slider->maximum()) + "|" + Number(f->slider->step()) + "|" +
           f->input->value();
  // A choice that starts on its title reports the title as its text. A null text, when no item is
  // chosen, becomes empty.
  if (auto* c = dynamic_cast<Fl_Choice*>(w))
    return "Choice|" + head + (c->text() ? c->text() : "") + "|" + Activity(w) + "|" +
           CallbackName(w);
  // The output's text goes in as it is, embedded newlines included. The "Scanned" row therefore
  // holds "\n" inside a single table entry.
  if (auto* o = dynamic_cast<Fl_Multiline_Output*>(w)) return "Output|" + head + o->value();
  if (auto* b = dynamic_cast<Fl_Check_Button*>(w))
    return "Check|" + head + Number(b->value()) + "|" + Activity(w) + "|" + CallbackName(w);
  // Round buttons are split by type, so radio buttons show as "Radio" and any other round button
  // as "Round".
  if (auto* b = dynamic_cast<Fl_Round_Button*>(w))
    return std::string(b->type() == FL_RADIO_BUTTON ? "Radio|" : "Round|") + head +
           Number(b->value()) + "|" + Activity(w) + "|" + CallbackName(w);
  if (auto* b = dynamic_cast<Fl_Light_Button*>(w))
    return "Light|" + head + Number(b->value()) + "|" + Activity(w) + "|" + CallbackName(w);
  // Plain buttons hold no value, so the line has only activity and callback.
  if (dynamic_cast<Fl_Button*>(w)) return "Button|" + head + Activity(w) + "|" + CallbackName(w);
  // Boxes hold only label and geometry, with no activity and no callback.
  if (dynamic_cast<Fl_Box*>(w)) return "Box|" + Label(w) + "|" + Geometry(w);
  // A widget of any other kind still yields a line, and it then fails against the table instead of
  // being skipped.
  return "?|" + head;
}

// The window's widgets in the order of the module's tables.
const std::vector<std::string> kWidgets = {
    "Box|Offline - Without Ref. Images|10,10,180,350",
    "ValueInput|GN|155,50,25,24|0|0..99|active",
    "Spinner|Residue|20,50,60,24|0.1|0..1|0.001|%.*f|top|active|ResidueValueCallback",
    "Spinner|Range|85,50,60,24|0.02|1e-05..1|0.001|%.*f|top|active|none",
    "Button|3-Step|20,80,75,20|active|run:ProcessPhaseFiles3StepCallback",
    "Button|4-Step|20,102,75,20|active|run:ProcessPhaseFiles4StepCallback",
    "Button|5-Step|20,124,75,20|active|run:ProcessPhaseFiles5StepCallback",
    "Button|7-Step|20,146,75,20|active|run:ProcessPhaseFiles7StepCallback",
    "Radio|Quality-G|105,74,75,23|0|active|UnwrapRadioCallback",
    "Radio|Flood-Fill|105,98,75,23|0|active|UnwrapRadioCallback",
    "Radio|MultiLevel|105,122,75,23|0|active|UnwrapRadioCallback",
    "Radio|Linear|105,146,75,23|0|active|UnwrapRadioCallback",
    "Choice||20,170,160,24|Display and Save Phases|active|none",
    "Spinner|Width|20,210,75,24|140|0..1e+07|0.1|%.*f|top|active|none",
    "Spinner|Height|105,210,75,24|140|0..1e+07|0.1|%.*f|top|active|none",
    "Button|Start Point Cloud Rendering|20,238,160,24|active|run:StartRenderingCallback",
    "FloatSlider|Skew|20,274,160,20|14.67|-100..100|0.1|14.67",
    "FloatSlider|Scale|20,306,160,20|30.48|-100..100|0.1|30.48",
    "Spinner|xRot|20,338,50,18|0|-360..360|0.1|%.*f|top|active|none",
    "Spinner|yRot|75,338,50,18|0|-360..360|0.1|%.*f|top|active|none",
    "Spinner|zRot|130,338,50,18|0|-360..360|0.1|%.*f|top|active|none",
    "Box|Offline - With Ref. Images|200,10,330,350",
    "Box|Setup Parameters (mm)|285,52,170,223",
    "Choice||210,30,146,20|Phase-Shifting Algorithms|active|none",
    "Choice||361,30,161,20|Phase Unwrapping Algorithm|active|UnwrapChoiceCallback",
    "Spinner|Residue|310,90,55,24|0.1|0..1|0.001|%.*f|top|active|ResidueValueCallback",
    "Spinner|Range|390,90,55,24|0.02|1e-05..1|0.001|%.*f|top|active|none",
    "Spinner|P: |310,120,55,24|32|-360..360|0.1|%.*f|left|active|none",
    "Spinner|L: |390,120,55,24|200|-1e+07..1e+07|0.1|%.*f|left|active|none",
    "Spinner|D: |310,150,55,24|60|-1e+07..1e+07|0.1|%.*f|left|active|none",
    "Spinner|Do: |390,150,55,24|0|-1e+07..1e+07|0.1|%.*f|left|active|none",
    "Spinner|f: |310,180,55,24|30|-1e+07..1e+07|0.1|%.*f|left|active|none",
    "Spinner|W: |390,180,55,24|140|0..1e+07|0.1|%.*f|left|active|none",
    "Spinner|H: |390,210,55,24|140|0..1e+07|0.1|%.*f|left|active|none",
    "Spinner|X: |310,210,55,24|1|-1000..1000|0.001|%.*f|left|active|none",
    "Spinner|Y: |310,240,55,24|1|-1000..1000|0.001|%.*f|left|active|none",
    "Spinner|Z: |390,240,55,24|1|-1000..1000|0.001|%.*f|left|active|none",
    "Choice||266,280,209,20|Phase-to-Coordinates Conv. Algorithms|active|"
    "ConversionModelChoiceCallback",
    "Button|Start Point Cloud Rendering|285,305,170,25|active|"
    "run:StartRenderingWithReferenceCallback",
    "Choice||285,335,170,20|Display and Save Phases|active|none",
    "ValueSlider|Render|10,375,100,20|3|1..40|1|active",
    "Check|Stop/Start|163,372,80,16|0|active|StopStartRenderingCallback",
    "Check|Barycenter|163,387,80,16|1|active|none",
    "Check|Remove Ref.|163,402,90,16|0|active|none",
    "Check|Mesh Filter|163,417,75,16|0|active|MeshFilterCallback",
    "Button|ON\nTriangulation|253,365,72,29|active|run:TriangulationOnCallback",
    "Button|OFF\nScanning|253,400,72,29|active|run:OffScanningCallback",
    "Output|Scanned|330,375,60,55|W=12.50 \nH=0.00 \nD=0.00",
    "Choice|Export|10,413,148,19|Export|active|none",
    "Box|Real-time Scanning|540,10,171,420",
    "Box|360 Scanning|575,240,100,185",
    "Light|Enable RTS|575,30,100,30|0|active|run:EnableRtsCallback",
    "Light|Without Ref|575,65,100,30|0|inactive|run:RtsWithoutReferenceCallback",
    "Light|With Ref|575,100,100,30|0|inactive|run:RtsWithReferenceCallback",
    "Choice||550,135,151,30|Phase-Shifting Algorithms|inactive|run:RtsStepChoiceCallback",
    "Button|Gen Patterns|575,170,100,30|inactive|run:ShowFringePatternDialog",
    "Light|Live Scan|575,205,100,30|0|inactive|LiveScanCallback",
    "Light|Multi-Patches|580,260,90,25|0|inactive|run:ToggleScanPatchesCallback",
    "Light|Align Patches|580,290,90,25|0|inactive|run:AlignPatchesCallback",
    "Light|Optimized Align|580,315,90,20|1|inactive|run:OptimizedAlignCallback",
    "Spinner||580,340,40,20|5|0..100000|0.1|%.*f|left|inactive|run:PatchRadiusCallback",
    "Spinner||630,340,40,20|100|0..10000|1|%.0f|left|inactive|run:PatchIterationsCallback",
    "Button|Run Scan|580,365,90,25|inactive|run:RunScanCallback",
    "Button|Rmv Last Patch|580,395,90,25|inactive|run:RemoveLastPatchCallback",
};

// Tooltips as the module's list gives them; the shared and derived ones are
// made below the way the list says.
const std::map<std::string, std::string> kTooltips = {
    {"gn",
     "Specify the value of N (NxN matrix) of the Gaussian smooth filter for "
     "reducing the noise in the fringe pattern images. N should be odd number. "
     "N=0 means you don't want to apply the filter.\n\nNote: While real-time 3D "
     "scanning, this parameter will not work, you can apply various Smoothing "
     "filters from the camera module."},
    {"residue",
     "It is a residues removal threshold value. If you see any discontinuities "
     "in the scanned mesh/pointcloud then adjust this value, all those pixel "
     "that create problems in unwrapping will be discarded. Most effective "
     "values are from 0.04 to 0.20. Try with 0.04 and see the result."},
    {"range",
     "Range threshold removes the background noise and it is very important "
     "parameter for scanning. Test with 0.001 value and see the result. (Higher "
     "the value higher the removal rate and vice versa.)"},
    {"step_buttons[0]",
     "Wrap and Unwrapped phases using 3-step phase shifted patterns. It will "
     "import 3 phase-shifted images + 1 image without fringe patterns for "
     "texturing.\nNote: patterns should shift/switch from right to "
     "left.\n\nImage name must end with a digit, like 1_1000000.jpg, "
     "1_1000001.jpg, 1_1000002.jpg, 1_1000003.jpg..."},
    {"unwrap_radios[0]",
     "The most efficient Quality guided phase unwrapping algorithm. (It is set "
     "as default.)"},
    {"unwrap_radios[1]",
     "Flood-fill phase unwrapping algorithm. It is faster than Quality-G and "
     "gives approx similar results.\nNote: If you see any discontinuities in "
     "the scanned mesh/pointcloud, then decrease the value of 'Residue' "
     "parameter."},
    {"unwrap_radios[2]",
     "Multi-level Quality Guided phase unwrapping algorithm. It is faster than "
     "all other algorithms and gives nice results, verified by Virtual 3D "
     "Scanner."},
    {"unwrap_radios[3]", "Simple linear phase unwrapping algorithm."},
    {"phase_display", "Show or Save the wrapped and unwrapped Phases."},
    {"width",
     "Width of the reference plane in millimeters. (pixels into millimeters "
     "factor). \n\nNote: If you try to scan wide-screen images, for example, "
     "640x480 then set Width and Height parameters as Width=640 and Height=480. "
     "These parameters are the conversion factors from pixel to millimeter, "
     "therefore, in this case ratio will be (1.33 : 1).\n If you want to get "
     "the original dimensions of the object, then you will need to know that "
     "how many millimeters your camera screen is covering near the scanable "
     "object. If you put a white board just behind the object, then you can "
     "measure it. Specify the millimeters in width-wise and height-wise into "
     "these two parameters, you will get the actual dimensions after that."},
    {"start_rendering", "Press to start the Point Cloud rendering."},
    {"skew",
     "Skew factor helps to compute the reference plane from the unwrapped phase "
     "map.\n\nNote: You can also use keyboard left and right arrow keys in "
     "order to move the slider."},
    {"scale",
     "Scale factor helps to compute the depth of the scanned object.\n\nNote: "
     "You can also use keyboard left and right arrow keys in order to move the "
     "slider."},
    {"x_rotation",
     "Once the point cloud or surface is extracted from the images, it might be "
     "noticed that the scanned object is little bit tilted along Y-axis or X or "
     "Z. If you want to set the tilted shape then specify the rotation angle "
     "along X-axis in degrees otherwise leave it zero."},
    {"reference_steps",
     "Wrap and Unwrapped phases using 3, 4, 5, or 7-step phase shifted "
     "patterns.\n3-step will try to import 7 phase-shifted images (3 with "
     "object, 3 without object, and 1 image without fringe patterns for "
     "texturing).\n4-step will try to import 9 phase-shifted images (4 with "
     "object, 4 without object, and 1 image without fringe patterns for "
     "texturing).\n5-step will try to import 11 phase-shifted images (5 with "
     "object, 5 without object, and 1 image without fringe patterns for "
     "texturing).\n7-step will try to import 15 phase-shifted images (7 with "
     "object, 7 without object, and 1 image without fringe patterns for "
     "texturing).\n\nImage name must end with a digit, like 1_1000000.jpg, "
     "1_1000001.jpg, 1_1000002.jpg, 1_1000003.jpg, 1_1000004.jpg, "
     "1_1000005.jpg, 1_1000006.jpg, 1_1000007.jpg..."},
    {"unwrapping",
     "Select any phase unwrapping algorithm. (default is Quality-G.).\nLinear "
     "is less efficient than Flood-Fill is less efficient than MultiLevel is "
     "less efficient than Quality-G.\nNote: If you see any discontinuities in "
     "the scanned mesh/pointcloud, then change the value of 'Residue' parameter."},
    {"pitch",
     "P (Pitch) is the spatial period of the fringe pattern projected on the "
     "reference plane."},
    {"distance",
     "L is the working distance between the reference plane and the entrance "
     "pupil of camera and projector."},
    {"baseline",
     "D represents the distance between the entrance pupil of the camera and "
     "the exit pupil of the projector."},
    {"offset",
     "Do is the distance between the optical axes of camera and projector on "
     "the reference plane. It should be zero."},
    {"focal", "f is the focal length of the camera lens."},
    {"x_factor",
     "This is the tolerance value of the scanned point cloud's X-coordinate. "
     "Sometime we need to adjust the scanned model in X-axis for the exact "
     "measurement. In order to do so, this value will be multiplied with the X "
     "coordinate of each vertex of the scanned point cloud. If you don't want "
     "to adjust the scanned point cloud in X-axis, just leave it to 1."},
    {"conversion_model",
     "Phase-to-coordinate conversion algorithms based on perspective and "
     "collimating projections. For 1st and 2nd algorithm, x-axis of the camera "
     "and x-axis of the reference plane should be parallel to each other. In "
     "other words, the z-axis of the camera should be aligned to the z-axis of "
     "the reference plane. For 3rd algorithm, x-axis of the projector and "
     "x-axis of the reference plane should be parallel to each other. In other "
     "words, the z-axis of the projector should be aligned to the z-axis of the "
     "reference plane. Mostly used algorithm is 3rd one because its easy to "
     "place a projector in front of a human face. (Ref. dissertation: Analysis "
     "of 3D Shape Measurement for Fringe Projection Profilometry based "
     "Intraoral Scanner)"},
    {"scanned", "W=Width, H=Height, D=Depth, of the scanned point cloud."},
    {"render",
     "Adjust the value of rendering details. It is the increment value of the "
     "point data array. For example, if the value is 5, it means 4 points are "
     "skipped for rendering, only the 5th point is considered for the rendering "
     "on the screen."},
    {"stop_start", "If it is checked, real-time rendering of pointcloud/mesh will be stopped."},
    {"barycenter", "If it is checked the centroid of the scanned model will be computed."},
    {"remove_ref", "If it is checked, points with Z=0.0 (Reference Plane) will be removed."},
    {"mesh_filter",
     "If it is checked, a fast mesh filter (can also be accessed from "
     "'Menu->Rendering->Data Reduction->Fast Mesh Filter' for post-processing) "
     "will be applied to the scanned mesh that will remove the un-necessary "
     "triangles, it may little reduce the speed of real-time scanning."},
    {"triangulation_on",
     "Press to start triangular mesh rendering of the scanned point cloud. By "
     "pressing this button, scanned point cloud will be converted into "
     "triangular mesh and updated at every single frame. If you are done, press "
     "the 'OFF Scanning' button."},
    {"scanning_off",
     "By pressing this button, scanned point cloud will be converted into "
     "triangular mesh and real-time scanning will be stopped."},
    {"export_choice", "Export the scanned mesh in *.ply file format."},
    {"enable_rts", "Enable the Real-time Scanning module."},
    {"without_ref",
     "Enable the real-time scanning parameters (Without any reference plane "
     "phase)."},
    {"with_ref",
     "Enable the real-time scanning parameters (With reference plane phase). "
     "The reference image resolution should be same as the selected real-time "
     "camera image resolution."},
    {"rts_steps",
     "Select a phase-shifting method for wrapping and unwrapped the reference "
     "phase shifted patterns."},
    {"gen_patterns",
     "Open the Fringe Patterns Generation module. Generate phase-shifted fringe "
     "patterns and save to the disk. (4-step method is recommended.)\n\nNote: "
     "If patterns are already generated and saved to the disk, then you do not "
     "need to generate them again. You can skip this step."},
    {"live_scan",
     "Open the Camera Module for switching and capturing the phase-shifted "
     "fringe patterns."},
    {"multi_patches",
     "If it is checked, real-time scanning will be stopped and manual scanning "
     "will be enabled (means that more than one scans can be acquired at a "
     "time). The current scanned patch (a patch means a scanned triangular "
     "surface element, it can be called a view or a image) will be considered "
     "as the first patch. Then second patch of the object can be acquired, "
     "auto-aligned, and appended by pressing 'Run Scan' button. The process "
     "will continue until all views of the object are obtained. After that, "
     "manual align/register and merging may be performed and constructed a "
     "complete shape of the object. If it is unchecked, a normal real-time "
     "scanning of only one patch at a time will be continued."},
    {"align_patches",
     "If it is checked, alignment of scanned patches will be performed "
     "automatically. If it is unchecked, scanned patches will be appended "
     "according to camera coordinate system, there will be no processing on the "
     "scanned patches in this case."},
    {"optimized_align",
     "If it is checked, optimized and improved alignment will be performed. "
     "(Take it as optional feature.)"},
    {"patch_radius",
     "Specify the radius around a point for optimization. If the minimum "
     "distance between two patches is more than this value, then alignment may "
     "not occur. This value must be bigger than the minimum distance between "
     "two patches."},
    {"patch_iterations",
     "Specify the number of iterations you want to run for "
     "alignment/registration process. Higher the number higher the accuracy but "
     "will take more time and vice versa."},
    {"run_scan", "Press to start one scan at a time."},
    {"remove_last_patch", "Press to remove the last scanned patch."},
};

// Replaces every occurrence, left to right. Each search resumes just past the inserted text, so
// text that `to` brings in is never matched again. Replacing "3-step" with "4-step" in "a 3-step,
// b 3-step" gives "a 4-step, b 4-step".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Maps each tooltip key to the widget it belongs to, using the same names as kTooltips and
// AllTooltips. The test compares the two key sets by size and by looking up each name.
std::map<std::string, Fl_Widget*> Members(ScanningModuleWindow* w) {
  std::map<std::string, Fl_Widget*> m = {
      {"gn", w->gn},
      {"residue", w->residue},
      {"range", w->range},
      {"phase_display", w->phase_display},
      {"width", w->width},
      {"height", w->height},
      {"start_rendering", w->start_rendering},
      {"skew", w->skew},
      {"scale", w->scale},
      {"x_rotation", w->x_rotation},
      {"y_rotation", w->y_rotation},
      {"z_rotation", w->z_rotation},
      {"reference_steps", w->reference_steps},
      {"unwrapping", w->unwrapping},
      {"reference_residue", w->reference_residue},
      {"reference_range", w->reference_range},
      {"pitch", w->pitch},
      {"distance", w->distance},
      {"baseline", w->baseline},
      {"offset", w->offset},
      {"focal", w->focal},
      {"plane_width", w->plane_width},
      {"plane_height", w->plane_height},
      {"x_factor", w->x_factor},
      {"y_factor", w->y_factor},
      {"z_factor", w->z_factor},
      {"conversion_model", w->conversion_model},
      {"start_rendering_reference", w->start_rendering_reference},
      {"reference_phase_display", w->reference_phase_display},
      {"render", w->render},
      {"stop_start", w->stop_start},
      {"barycenter", w->barycenter},
      {"remove_ref", w->remove_ref},
      {"mesh_filter", w->mesh_filter},
      {"triangulation_on", w->triangulation_on},
      {"scanning_off", w->scanning_off},
      {"scanned", w->scanned},
      {"export_choice", w->export_choice},
      {"enable_rts", w->enable_rts},
      {"without_ref", w->without_ref},
      {"with_ref", w->with_ref},
      {"rts_steps", w->rts_steps},
      {"gen_patterns", w->gen_patterns},
      {"live_scan", w->live_scan},
      {"multi_patches", w->multi_patches},
      {"align_patches", w->align_patches},
      {"optimized_align", w->optimized_align},
      {"patch_radius", w->patch_radius},
      {"patch_iterations", w->patch_iterations},
      {"run_scan", w->run_scan},
      {"remove_last_patch", w->remove_last_patch}};
  // The indexed names, such as "step_buttons[0]" and "unwrap_radios[3]", are spelled exactly like
  // the tooltip keys so that tips.at() finds them.
  for (int i = 0; i < 4; ++i) {
    m["step_buttons[" + std::to_string(i) + "]"] = w->step_buttons[i];
    m["unwrap_radios[" + std::to_string(i) + "]"] = w->unwrap_radios[i];
  }
  return m;
}

// Completes kTooltips with the keys whose text is shared or derived: the with-reference copies,
// the 4-, 5- and 7-step buttons, the height fields, and the Y and Z rotation and factor fields.
// The result must hold exactly the keys that Members returns.
std::map<std::string, std::string> AllTooltips() {
  std::map<std::string, std::string> t = kTooltips;
  // The with-reference group's twins.
  t["reference_residue"] = t.at("residue");
  // at() throws if a source key is missing from kTooltips, so a renamed key fails loudly instead
  // of giving an empty tooltip.
  t["reference_range"] = t.at("range");
  t["reference_phase_display"] = t.at("phase_display");
  t["plane_width"] = t.at("width");
  t["start_rendering_reference"] = t.at("start_rendering");
  // 4-, 5- and 7-step: the 3-step text with their number and the example list
  // continued to the texture image.
  const std::string three = t.at("step_buttons[0]");
  // Declared outside the loop, so the list grows as the loop runs. For 4-step it becomes
  // "1_1000003.jpg, 1_1000004.jpg". For 5-step 1_1000005 is added. For 7-step 1_1000006 and
  // 1_1000007 follow. The last name is always 1_100000N, the texture image after N pattern images
  // numbered from 0.
  std::string list = "1_1000003.jpg";
  // Pairs each step button index with its step count. Index 0, the 3-step button, is the source
  // text and is not rewritten.
  const struct { int button, steps; } steps[] = {{1, 4}, {2, 5}, {3, 7}};
  for (const auto& k : steps) {
    // The find check skips numbers already added for an earlier button. Without it, the 5-step
    // list would repeat 1_1000004.
    for (int n = 4; n <= k.steps; ++n)
      if (list.find(std::to_string(1000000 + n)) == std::string::npos)
        list += ", 1_" + std::to_string(1000000 + n) + ".jpg";
    const std::string n = std::to_string(k.steps);
    // Makes three substitutions: "3-step" becomes N-step, "import 3" becomes "import N", and the
    // list ending "1_1000003.jpg..." becomes the longer list. The trailing dots tie the last match
    // to the end of the example, not to the earlier mention of 1_1000003.jpg.
    t["step_buttons[" + std::to_string(k.button) + "]"] =
        Replace(Replace(Replace(three, "3-step", n + "-step"), "import 3", "import " + n),
                "1_1000003.jpg...", list + "...");
  }
  // The height fields reuse the width text with only the opening phrase changed. The "Width=640
  // and Height=480" example further on stays the same in both.
  t["height"] = t["plane_height"] =
      Replace(t.at("width"), "Width of the reference plane", "Height of the reference plane");
  // Builds the Y and Z versions of the rotation and factor tooltips from the X text.
  for (const char* axis : {"Y", "Z"}) {
    const std::string a = axis;
    // Only "X-axis in degrees" is swapped. The earlier "tilted along Y-axis or X or Z" sentence
    // stays the same in all three rotation tooltips.
    t[std::string(a == "Y" ? "y" : "z") + "_rotation"] =
        Replace(t.at("x_rotation"), "X-axis in degrees", a + "-axis in degrees");
    // The X text names its axis in three forms: "X-coordinate", "X-axis" and "the X coordinate".
    // Each needs its own substitution. Replacing a bare "X" would also change unrelated letters.
    t[std::string(a == "Y" ? "y" : "z") + "_factor"] =
        Replace(Replace(Replace(t.at("x_factor"), "X-coordinate", a + "-coordinate"), "X-axis",
                        a + "-axis"),
                "the X coordinate", "the " + a + " coordinate");
  }
  return t;
}

// The items of a choice: label, radio, set, inactive, then what it runs.
std::vector<std::string> Items(Fl_Choice* c) {
  std::vector<std::string> out;
  for (int i = 0; i < c->size() - 1; ++i) {
    const Fl_Menu_Item& m = c->menu()[i];
    // Gives label, "radio" or "-", then "|set" if the item is on, "|inactive" if it is greyed, and
    // a closing separator. This is why "|set" and "|inactive" show up only in some table rows.
    std::string line = std::string(m.label() ? m.label() : "") + "|" + (m.radio() ? "radio" : "-") +
                       (m.value() ? "|set" : "") + (m.active() ? "" : "|inactive") + "|";
    // Items with a callback carry a ScanChoiceItem and are shown as "command value". Other items
    // show their integer argument. The title rows show 0 this way, and the unwrapping items show 1
    // to 4.
    if (m.callback()) {
      // Assumes that every item with a callback in these choices has a ScanChoiceItem as its user
      // data.
      const auto* item = static_cast<const ScanChoiceItem*>(m.user_data());
      line += std::string(item->command) + " " + std::to_string(item->value);
    } else {
      line += std::to_string(m.argument());
    }
    out.push_back(line);
  }
  return out;
}

// Runs the event loop a fixed number of 10 ms waits, 20 for the default 0.2 s. Pending show, hide
// and redraw work is handled in that time. Each wait can return early once it handles an event, so
// the count is fixed but the time spent is not.
void Pump(double seconds = 0.2) {
  const double end = seconds;
  for (double t = 0; t < end; t += 0.01) Fl::wait(0.01);
}

// Each test gets a shown main window and global scanner state reset to its defaults at the end.
class ScanningModule : public testing::Test {
 protected:
  // Registers the module's commands once for the whole suite, before any test opens the window
  // through RunCommand.
  static void SetUpTestSuite() { RegisterScanningModuleCommands(); }
  // The main window is shown first so the module window has a parent to be placed against. The
  // first test expects the module at the main window's x + 10 and y + 60.
  void SetUp() override {
    main_ = std::make_unique<Fl_Window>(150, 120, 300, 200, "Main");
    main_->end();
    main_->show();
    Pump();
    // The huge height is there to be rejected. The window's size text shows "W=12.50 \nH=0.00
    // \nD=0.00", and the first test checks that the height was written back as 0.
    MeshRecord.Extent = Vec3f(12.5f, 2e8f, 0);
  }
  // Closes the window through its own close callback when a test left it open, so the same cleanup
  // runs as for a user's close. It then restores every global the tests change. A ResidueThreshold
  // of 0.1 matches the spinners' starting value in the table.
  void TearDown() override {
    if (ScanModuleWindow) CloseScanModuleCallback(ScanModuleWindow, nullptr);
    Pump(0.05);
    main_.reset();
    MeshRecord.Extent = Vec3f();
    UnwrapAlgorithm = UnwrapAlgorithmFlags{};
    ConversionModel = ConversionModelFlags{};
    ResidueThreshold = 0.1f;
    ScanPointUpdate = 0;
  }
  // Opens the module the way the menu does. It returns the global window pointer, which stays null
  // if the command made no window, so callers assert on it before use.
  ScanningModuleWindow* Open() {
    EXPECT_TRUE(RunCommand("ShowScanningModuleDialog"));
    Pump();
    return ScanModuleWindow;
  }
  std::unique_ptr<Fl_Window> main_;
};

// Compares each direct child, in creation order, with its table line, and each named widget's
// tooltip with the built text.
TEST_F(ScanningModule, EveryWidgetAsTheTablesGiveIt) {
  ScanningModuleWindow* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->label(), "Structured Light 3D Scanning Module");
  EXPECT_EQ(w->w(), 721);
  EXPECT_EQ(w->h(), 440);
  // Placement is checked relative to the main window, so the test holds wherever the window
  // manager puts that window.
  EXPECT_EQ(w->x(), main_->x() + 10);
  EXPECT_EQ(w->y(), main_->y() + 60);
  EXPECT_TRUE(w->non_modal());
  // The window's own callback is the module's close. Closing from the title bar therefore runs the
  // same release as CloseScanModuleCallback.
  EXPECT_EQ(CallbackName(w), "CloseScanModuleCallback");
  std::vector<std::string> seen;
  // Only direct children are listed. The titled boxes are siblings drawn under the controls, not
  // groups holding them.
  for (int i = 0; i < w->children(); ++i) seen.push_back(Describe(w->child(i)));
  // The counts are asserted first so the index loop never reads past either vector. A widget added
  // or removed shows up here before any line mismatch.
  ASSERT_EQ(seen.size(), kWidgets.size());
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], kWidgets[i]) << "widget " << i;
  // The size text is stored back with the out-of-range component zeroed.
  EXPECT_EQ(MeshRecord.Extent, Vec3f(12.5f, 0, 0));

  const auto tips = AllTooltips();
  const auto members = Members(w);
  // Equal sizes, together with every member's name being found by at() below, means the two key
  // sets are the same.
  ASSERT_EQ(members.size(), tips.size());
  for (const auto& [name, widget] : members) {
    // Asserted first because comparing a null const char* with a std::string is undefined
    // behaviour.
    ASSERT_TRUE(widget->tooltip()) << name;
    EXPECT_EQ(widget->tooltip(), tips.at(name)) << name;
  }
  // A few styles the tables give.
  EXPECT_EQ(w->triangulation_on->labelsize(), 10);
  EXPECT_EQ(w->optimized_align->labelsize(), 9);
  EXPECT_EQ(w->patch_iterations->textsize(), 8);
  // The light on "Enable RTS" is pure green when switched on.
  EXPECT_EQ(w->enable_rts->selection_color(), fl_rgb_color(0, 255, 0));
  EXPECT_EQ(w->skew->input->textsize(), 9);
}

// Each choice's menu, title item included, with the radio, set and inactive flags and what each
// item runs.
TEST_F(ScanningModule, EveryChoiceStartsOnItsTitleWithItsItems) {
  ScanningModuleWindow* w = Open();
  ASSERT_NE(w, nullptr);
  // Each display item carries its own command and a value equal to its position below the title.
  EXPECT_EQ(Items(w->phase_display),
            (std::vector<std::string>{"Display and Save Phases|-|0",
                                      " Object Color Map|radio|ShowColorMapCallback 1",
                                      " Show Wrapped Phase|radio|"
                                      "ShowWrappedObjectPhaseCallback 2",
                                      " Show Unwrapped Phase|radio|"
                                      "ShowUnwrappedObjectPhaseCallback 3",
                                      " Save All|radio|SavePhaseImages 4"}));
  EXPECT_EQ(
      Items(w->reference_phase_display),
      (std::vector<std::string>{
          "Display and Save Phases|-|0", " Object Color Map|radio|ShowColorMapCallback 1",
          " Wrapped Object Phase|radio|ShowWrappedObjectPhaseCallback 2",
          " Wrapped Reference Phase|radio|ShowWrappedReferencePhaseCallback 3",
          " Unwrapped Object Phase|radio|ShowUnwrappedObjectPhaseCallback 4",
          " Unwrapped Reference Phase|radio|ShowUnwrappedReferencePhaseCallback 5",
          " Depth Map = (Obj - Ref)|radio|ShowPhaseDepthCallback 6",
          " Save All|radio|SavePhaseImages 7"}));
  EXPECT_EQ(Items(w->reference_steps),
            (std::vector<std::string>{
                "Phase-Shifting Algorithms|-|0",
                "   3-Step|radio|ProcessPhaseFilesWithReference3StepCallback 1",
                "   4-Step|radio|ProcessPhaseFilesWithReference4StepCallback 2",
                "   5-Step|radio|ProcessPhaseFilesWithReference5StepCallback 3",
                "   7-Step|radio|ProcessPhaseFilesWithReference7StepCallback 4"}));
  // The unwrapping items have no per-item callback. The choice's UnwrapChoiceCallback reads them
  // through their argument, 1 to 4, matching their positions.
  EXPECT_EQ(
      Items(w->unwrapping),
      (std::vector<std::string>{"Phase Unwrapping Algorithm|-|0", "Quality-G|radio|1",
                                "Flood-Fill|radio|2", "MultiLevel|radio|3", "Linear|radio|4"}));
  // Model 2 is the only item that starts set, although the choice still shows its title.
  EXPECT_EQ(Items(w->conversion_model),
            (std::vector<std::string>{"Phase-to-Coordinates Conv. Algorithms|-|0",
                                      "   1 - Aligned Camera (Perspective)|radio|1",
                                      "   2 - Aligned Camera (Perspective)|radio|set|2",
                                      "   3 - Aligned Projector (Perspective)|radio|3",
                                      "   4 - Aligned Camera (Collimating)|radio|4",
                                      "   5 - Aligned Laser (Collimating)|radio|5"}));
  EXPECT_EQ(
      Items(w->rts_steps),
      (std::vector<std::string>{"Phase-Shifting Algorithms|-|0", "   3-Step|radio|1",
                                "   4-Step|radio|2", "   5-Step|radio|3", "   7-Step|radio|4"}));
  // The export items are plain items, not radios. "Export Scanned Patches" acts as a second
  // heading with argument 0, and the batch export under it starts greyed.
  EXPECT_EQ(Items(w->export_choice),
            (std::vector<std::string>{"Export|-|0", " - Point Cloud|-|ExportScanPcloudCallback 0",
                                      " - CW Triangles (*.ply)|-|ExportScanPlyCallback 0",
                                      " - CCW Triangles (*.ply)|-|ExportScanColoredPlyCallback 0",
                                      "Export Scanned Patches|-|0",
                                      " - All Scanned Patches|-|inactive|"
                                      "BatchExportMeshesCallback 0"}));
}

// A second open gives back the same window with its edits kept. A close clears the global pointer,
// and the next open builds a new window with the table defaults.
TEST_F(ScanningModule, OpeningTwiceKeepsOneWindowAndAReopenedOneStartsFresh) {
  ScanningModuleWindow* w = Open();
  ASSERT_NE(w, nullptr);
  // 333 differs from the table's starting width of 140, so the checks can tell a kept window from
  // a rebuilt one.
  w->width->value(333);
  EXPECT_EQ(Open(), w);
  EXPECT_EQ(w->width->value(), 333);
  CloseScanModuleCallback(w, nullptr);
  EXPECT_EQ(ScanModuleWindow, nullptr);
  // Runs pending events before reopening so the closed window's hide is processed first.
  Pump(0.1);
  ScanningModuleWindow* again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->width->value(), 140);
}

// Drives the controls as a user would, setting a value and then firing the callback, and reads the
// globals they write.
TEST_F(ScanningModule, ChoicesAndTogglesSetTheScannerState) {
  ScanningModuleWindow* w = Open();
  ASSERT_NE(w, nullptr);
  // Radio buttons and the unwrapping choice pick the algorithm by label.
  w->unwrap_radios[2]->setonly();
  w->unwrap_radios[2]->do_callback();
  // The sum shows that picking MultiLevel also cleared the default QualityG flag.
  EXPECT_EQ(UnwrapAlgorithm.MultiLevel + UnwrapAlgorithm.QualityG, 1);
  EXPECT_EQ(UnwrapAlgorithm.MultiLevel, 1);
  // Index 4 is "Linear", since the title takes index 0.
  w->unwrapping->value(4);
  w->unwrapping->do_callback();
  EXPECT_EQ(UnwrapAlgorithm.Linear, 1);
  EXPECT_EQ(UnwrapAlgorithm.MultiLevel, 0);
  w->unwrapping->value(0);  // the title item changes nothing
  w->unwrapping->do_callback();
  EXPECT_EQ(UnwrapAlgorithm.Linear, 1);

  // Model 4 is collimating; the close puts model 2 back.
  w->conversion_model->value(4);
  // Model 4 sets both its own flag and the collimating flag, and clears model 2.
  w->conversion_model->do_callback();
  EXPECT_EQ(ConversionModel.Model4, 1);
  EXPECT_EQ(ConversionModel.Model2, 0);
  EXPECT_EQ(ConversionModel.Collimating, 1);
  w->conversion_model->value(0);
  w->conversion_model->do_callback();
  EXPECT_EQ(ConversionModel.Model4, 1);

  // Each "Residue" sets the threshold; the other keeps showing its own value.
  w->reference_residue->value(0.04);
  w->reference_residue->do_callback();
  EXPECT_FLOAT_EQ(ResidueThreshold, 0.04f);
  EXPECT_EQ(w->residue->value(), 0.1);

  // The check box works the other way round: checked stops the per-frame update (0), unchecked
  // turns it back on (1).
  w->stop_start->value(1);
  w->stop_start->do_callback();
  EXPECT_EQ(ScanPointUpdate, 0);
  w->stop_start->value(0);
  w->stop_start->do_callback();
  EXPECT_EQ(ScanPointUpdate, 1);
  w->mesh_filter->value(1);
  w->mesh_filter->do_callback();
  EXPECT_EQ(MeshFilterOn, 1);

  // "Live Scan" shows and hides the camera panel.
  std::vector<std::string> camera;
  // These registrations replace the panel commands with recorders. "Live Scan" is only seen
  // through the commands it runs, and no camera is opened.
  RegisterCommand("ShowCameraPanel", [&] { camera.push_back("show"); });
  RegisterCommand("HideCameraPanel", [&] { camera.push_back("hide"); });
  w->live_scan->value(1);
  w->live_scan->do_callback();
  w->live_scan->value(0);
  w->live_scan->do_callback();
  EXPECT_EQ(camera, (std::vector<std::string>{"show", "hide"}));

  // The close resets the conversion flags to model 2 and turns the mesh filter off.
  CloseScanModuleCallback(w, nullptr);
  EXPECT_EQ(ConversionModel.Model2, 1);
  EXPECT_EQ(ConversionModel.Model4 + ConversionModel.Collimating, 0);
  EXPECT_EQ(MeshFilterOn, 0);
}

// The with-reference start resets the system, which puts model 2 back; the
// scan still converts with the model the choice shows, and a later reset
// shows model 2 in the choice again.
TEST_F(ScanningModule, TheChoiceAlwaysShowsTheModelTheScanConvertsWith) {
  // The reset steps must be registered, or ResetSystem would not touch the module. Both the start
  // below and the direct reset rely on them.
  RegisterScanningResetSteps();
  ScanningModuleWindow* w = Open();
  ASSERT_NE(w, nullptr);
  ReleasePhaseMaps();
  // Both map sets are allocated with the size that Width 5 and Height 4 state, so the start has
  // maps to work on.
  AllocatePhaseMaps(4, 5);
  AllocateReferencePhaseMaps(4, 5);
  PhaseMapSet.Width = 5;
  PhaseMapSet.Height = 4;
  w->conversion_model->value(3);
  w->conversion_model->do_callback();
  ASSERT_EQ(ConversionModel.Model3, 1);
  // This start runs a reset internally. Model 3 is still set afterwards, so the model chosen
  // before the start is what the scan uses.
  StartRenderingWithReferenceCallback();
  EXPECT_EQ(ReferenceMode, 1);
  EXPECT_EQ(ConversionModel.Model3, 1);
  EXPECT_EQ(ConversionModel.Model2, 0);
  EXPECT_EQ(w->conversion_model->value(), 3);

  // A plain reset puts model 2 back and moves the choice off model 3, so the flags and the
  // displayed item agree again.
  ResetSystem(true);
  EXPECT_EQ(ConversionModel.Model2, 1);
  EXPECT_EQ(ConversionModel.Model3, 0);
  EXPECT_EQ(w->conversion_model->value(), 2);
  // The item text includes its three leading spaces, as in the menu table.
  EXPECT_STREQ(w->conversion_model->text(), "   2 - Aligned Camera (Perspective)");
  // TearDown resets neither the idle update nor the phase maps, so this test clears what it set.
  IdleScanUpdate = 0;
  ReleasePhaseMaps();
  ReleaseReferencePhaseMaps();
}

// The read_setup hook copies widget values into ScanSetupValues each frame: "Render" into step,
// the plane height into H, skew, the check boxes and the rotations. The size hook writes the
// "Scanned" output.
TEST_F(ScanningModule, ThePerFrameUpdateReadsTheWidgetsAndWritesTheSize) {
  ScanningModuleWindow* w = Open();
  ASSERT_NE(w, nullptr);
  w->render->value(7);
  w->width->value(640);
  w->plane_height->value(480);
  // Goes through SetValue, so the slider and its input text both change before the hook reads
  // them.
  w->skew->SetValue(-3.5);
  w->remove_ref->value(1);
  w->barycenter->value(0);
  w->z_rotation->value(90);
  ScanSetupValues v;
  // Asserted because every later check reads v. A false return would leave v unfilled.
  ASSERT_TRUE(ScanModuleHooks().read_setup(v));
  EXPECT_EQ(v.step, 7);
  EXPECT_EQ(v.Width, 640.0f);
  EXPECT_EQ(v.H, 480.0f);
  EXPECT_EQ(v.Skew, -3.5f);
  EXPECT_EQ(v.remove_ref, 1);
  EXPECT_EQ(v.barycenter, 0);
  EXPECT_EQ(v.z_rotation, 90.0f);
  // Pitch is not touched here, so it is read at its table value of 32.
  EXPECT_EQ(v.P, 32.0f);
  ScanModuleHooks().show_size_text("W=1.00 \nH=2.00 \nD=3.00");
  EXPECT_STREQ(w->scanned->value(), "W=1.00 \nH=2.00 \nD=3.00");
  CloseScanModuleCallback(w, nullptr);
  // With the window gone, the hook reports that it has nothing to read, and the caller keeps its
  // own values.
  EXPECT_FALSE(ScanModuleHooks().read_setup(v)) << "nothing to read once closed";
}

// The reset command restores the "Enable RTS" label and value and greys the whole real-time group,
// whatever state it was in.
TEST_F(ScanningModule, ResetRtsControlsPutsTheRealTimeGroupBack) {
  ScanningModuleWindow* w = Open();
  ASSERT_NE(w, nullptr);
  w->enable_rts->label("Disable RTS");
  w->enable_rts->value(1);
  // Every child is activated first, so each greyed widget afterwards must have been greyed by the
  // command.
  for (int i = 0; i < w->children(); ++i) w->child(i)->activate();
  EXPECT_TRUE(RunCommand("ResetRtsControls"));
  EXPECT_STREQ(w->enable_rts->label(), "Enable RTS");
  EXPECT_EQ(w->enable_rts->value(), 0);
  for (Fl_Widget* c :
       {static_cast<Fl_Widget*>(w->without_ref), static_cast<Fl_Widget*>(w->with_ref),
        static_cast<Fl_Widget*>(w->live_scan), static_cast<Fl_Widget*>(w->gen_patterns),
        static_cast<Fl_Widget*>(w->rts_steps), static_cast<Fl_Widget*>(w->multi_patches),
        static_cast<Fl_Widget*>(w->align_patches), static_cast<Fl_Widget*>(w->optimized_align),
        static_cast<Fl_Widget*>(w->patch_radius), static_cast<Fl_Widget*>(w->patch_iterations),
        static_cast<Fl_Widget*>(w->run_scan), static_cast<Fl_Widget*>(w->remove_last_patch)})
    EXPECT_FALSE(c->active()) << Label(c);
  // The offline groups stay as they are.
  EXPECT_TRUE(w->step_buttons[0]->active());
}

// Buttons and menu items that run commands look them up by name when clicked. Registering test
// bodies before Open is enough to catch them.
TEST_F(ScanningModule, ControlsOfLaterCommandsComeAliveWithThemAndNewProjectCloses) {
  int runs = 0;
  RegisterCommand("ProcessPhaseFiles5StepCallback", [&] { ++runs; });
  RegisterCommand("SavePhaseImages", [&] { runs += 10; });
  ScanningModuleWindow* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->step_buttons[2]->active());
  // 5-step is step_buttons[2], counting 3, 4, 5, 7.
  w->step_buttons[2]->do_callback();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(w->phase_display->menu()[4].active());
  // picked() runs the item's callback as a menu click does. The +10 tells this run apart from the
  // button's +1, so 11 means each ran exactly once.
  w->phase_display->picked(&w->phase_display->menu()[4]);
  EXPECT_EQ(runs, 11);

  // New Project closes the window through its close, which releases the maps.
  AllocatePhaseMaps(4, 4);
  // New Project goes through the window's close, which also releases the object phase map
  // allocated just above.
  NewProject();
  EXPECT_EQ(ScanModuleWindow, nullptr);
  EXPECT_TRUE(PhaseMapSet.ObjectPhase.empty());
}

}  // namespace

namespace rts_checks {

// Returns the labels of the greyed widgets, so an empty result means the whole set is active.
// Unlabelled widgets come back as "".
std::vector<std::string> Inactive(const std::vector<Fl_Widget*>& widgets) {
  std::vector<std::string> out;
  for (Fl_Widget* w : widgets)
    if (!w->active()) out.push_back(Label(w));
  return out;
}
// The counterpart of Inactive: an empty result means the whole set is greyed.
std::vector<std::string> Active(const std::vector<Fl_Widget*>& widgets) {
  std::vector<std::string> out;
  for (Fl_Widget* w : widgets)
    if (w->active()) out.push_back(Label(w));
  return out;
}
// Sets the value before firing the callback, as a click does, because the switch callbacks read
// the button's new value.
void Toggle(Fl_Light_Button* b, int on) {
  b->value(on);
  b->do_callback();
}

}  // namespace rts_checks

// Every transition of the real-time switches leaves the module's controls as
// the switch's sets say.
TEST_F(ScanningModule, TheRealTimeSwitchesActivateTheirSets) {
  using namespace rts_checks;
  // Scoped so the file chooser that a step item opens is recorded instead of shown, and is undone
  // when the test ends.
  testing_support::ScopedScriptedDialogs dialogs;
  ScanningModuleWindow* w = Open();
  ASSERT_NE(w, nullptr);
  const auto setup = rts_sets::Setup(*w), free = rts_sets::ReferenceFree(*w),
             reference = rts_sets::Reference(*w), offline = rts_sets::Offline(*w),
             entry = rts_sets::RtsEntry(*w);
  // Pins the size of each set, so a widget moved between sets shows up here as well as in the
  // transitions.
  EXPECT_EQ(setup.size(), 10u);
  EXPECT_EQ(free.size(), 15u);
  EXPECT_EQ(reference.size(), 5u);
  // Counted as a set, so a widget listed more than once counts only once.
  EXPECT_EQ(std::set<Fl_Widget*>(offline.begin(), offline.end()).size(), 37u);
  EXPECT_EQ(entry.size(), 5u);
  const std::vector<std::string> none;
  // Just opened: offline, no real-time entry.
  EXPECT_EQ(Inactive(offline), none);
  EXPECT_EQ(Active(entry), none);

  // Switching on relabels the button, makes the entry set usable and greys every offline control.
  Toggle(w->enable_rts, 1);
  EXPECT_STREQ(w->enable_rts->label(), "Disable RTS");
  EXPECT_EQ(Inactive(entry), none);
  EXPECT_EQ(Active(offline), none);
  Toggle(w->enable_rts, 0);
  EXPECT_STREQ(w->enable_rts->label(), "Enable RTS");
  EXPECT_EQ(Inactive(offline), none);
  EXPECT_EQ(Active(entry), none);
  // Checked apart from the entry set because the step choice belongs to the with-reference path.
  EXPECT_FALSE(w->rts_steps->active());

  Toggle(w->enable_rts, 1);
  // The two modes exclude each other: turning one on greys the other.
  Toggle(w->without_ref, 1);
  EXPECT_FALSE(w->with_ref->active());
  EXPECT_EQ(Inactive(free), none);
  EXPECT_EQ(Active(setup), none);
  EXPECT_EQ(Active(reference), none);
  Toggle(w->without_ref, 0);
  EXPECT_TRUE(w->with_ref->active());
  // Turning a mode off gives the other mode back but leaves the offline controls greyed.
  EXPECT_EQ(Active(offline), none);  // until "Enable RTS" goes off

  Toggle(w->with_ref, 1);
  EXPECT_FALSE(w->without_ref->active());
  // The with-reference mode frees the reference "Range" and "Residue" spinners and the unlabelled
  // unwrapping choice, and no other offline control.
  EXPECT_EQ(Active(offline), (std::vector<std::string>{"Range", "Residue", ""}));  // and the unwrapping choice
  EXPECT_TRUE(w->rts_steps->active() && w->unwrapping->active() && w->reference_range->active());
  // The title item opens the set-up and loads nothing.
  w->rts_steps->value(0);
  w->rts_steps->do_callback();
  // Choosing the title item opens the set-up spinners and the reference set, while the offline
  // width, height and start stay greyed.
  EXPECT_EQ(Inactive(setup), none);
  EXPECT_EQ(Inactive(reference), none);
  EXPECT_FALSE(w->width->active() || w->height->active() || w->start_rendering->active());
  EXPECT_TRUE(dialogs->boxes.empty());
  // A step item asks for the set (cancelled here).
  w->rts_steps->value(2);
  // Index 2 is "4-Step". A step item asks for the reference files, and with no scripted answer the
  // chooser is cancelled.
  w->rts_steps->do_callback();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].kind, testing_support::RecordedBox::FileChooser);
  Toggle(w->with_ref, 0);
  EXPECT_TRUE(w->without_ref->active());
  EXPECT_FALSE(w->rts_steps->active());
  EXPECT_EQ(Active(offline), none);

  // "Align Patches" greys its options, whose values stay.
  w->align_patches->activate();
  w->patch_radius->value(7);
  Toggle(w->align_patches, 1);
  EXPECT_EQ(AlignPatchesOn, 1);
  EXPECT_TRUE(w->optimized_align->active() && w->patch_radius->active());
  Toggle(w->align_patches, 0);
  EXPECT_EQ(AlignPatchesOn, 0);
  // Turning alignment off greys all three of its options.
  EXPECT_FALSE(w->optimized_align->active() || w->patch_radius->active() ||
               w->patch_iterations->active());
  // Greying keeps the radius the user set, so it comes back when alignment is turned on again.
  EXPECT_EQ(w->patch_radius->value(), 7);
  // "Run Scan" asks for one more real-time capture. The flag is cleared by hand because TearDown
  // does not reset it.
  EXPECT_TRUE(RunCommand("RunScanCallback"));
  EXPECT_EQ(CaptureImageSet.RtScanning, 1);
  CaptureImageSet.RtScanning = 0;
}

// The camera panel's real-time group against the pattern window: the import
// from any file of a set, its refusals, the teardown acting once.
TEST_F(ScanningModule, PatternImportOpensTheWindowAndDestroyActsOnce) {
  testing_support::ScopedScriptedDialogs dialogs;
  // Set to 0 for this test and put back to 1 at the end.
  CameraTimings.pause_scale = 0;
  // The window's constructor starts a group, so the widgets created next become its children and
  // are deleted with it. The globals the camera panel's commands use point at them only until the
  // end of the test.
  Fl_Window panel(10, 10, 240, 120);
  EnableRtScanningButton = new Fl_Light_Button(5, 5, 200, 25, "Enable RT Scanning (Switch Patterns)");
  PhaseShiftingChoice = new Fl_Choice(5, 35, 100, 25);
  PatternDelaySpinner = new Fl_Spinner(120, 35, 60, 25);
  SavePsImagesButton = new Fl_Button(5, 65, 100, 25, "Save PS Images");
  DestroyPatternsButton = new Fl_Button(110, 65, 100, 25, "Destroy Patterns");
  panel.end();
  // A per-process folder keeps runs that overlap apart.
  const std::string folder = testing::TempDir() + "patterns_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(folder);
  // Writes four flat 80 by 60 images with grey levels 10, 50, 90 and 130, named the way the
  // capture saves a 4-step set.
  for (int k = 0; k < 4; ++k) {
    cv::Mat pattern(60, 80, CV_8UC1, cv::Scalar(40 * k + 10));
    ASSERT_TRUE(cv::imwrite(folder + "step4_100000" + std::to_string(k) + ".bmp", pattern));
  }
  // "Enable RT Scanning" turns the group on and off.
  EnableRtScanningButton->value(1);
  EXPECT_TRUE(RunCommand("EnableRtScanningCallback"));
  EXPECT_TRUE(PhaseShiftingChoice->active() && DestroyPatternsButton->active());
  // Turning the group on also turns on the camera's in-window preview.
  EXPECT_EQ(CameraState.InWindowPreview, 1);

  // Any member of the set, BMP entry: the four files load.
  dialogs->file_answers.push_back({folder + "step4_1000002.bmp"});
  dialogs->filter_answers.push_back(0);
  // Set to 1 so the check below shows that the import turns the idle scan update off.
  IdleScanUpdate = 1;
  EXPECT_TRUE(RunCommand("ImportPatternImages4"));
  ASSERT_NE(PatternWindow, nullptr);
  EXPECT_STREQ(PatternWindow->label(), kPatternWindowTitle);
  // The pattern window has a fixed width of 90, not the width of the 80-pixel patterns.
  EXPECT_EQ(PatternWindow->w(), 90);
  EXPECT_EQ(CaptureStepCount(), 4);
  EXPECT_EQ(CaptureImageSet.RtScanning, 1);
  EXPECT_EQ(IdleScanUpdate, 0);
  for (int k = 0; k < 4; ++k) ASSERT_NE(ProjectorPatternImages[k], nullptr) << k;
  // The window first shows pattern 0, whichever file was picked.
  EXPECT_EQ(PatternBox->image(), ProjectorPatternImages[0]);
  // While the window is open: a second import refuses, the switch stays on.
  EXPECT_TRUE(RunCommand("ImportPatternImages3"));
  EXPECT_EQ(dialogs->MessageLog().back(),
            "Information|Patterns are already in running mode. First destroy the pattern's "
            "window then try again.");
  // Turning the switch off while the pattern window is open is refused, and the button is set back
  // to on.
  EnableRtScanningButton->value(0);
  RunCommand("EnableRtScanningCallback");
  EXPECT_EQ(EnableRtScanningButton->value(), 1);
  // The running camera refuses both.
  CameraState.Running = 1;
  dialogs->Clear();
  RunCommand("ImportPatternImages4");
  RunCommand("EnableRtScanningCallback");
  EXPECT_EQ(dialogs->MessageLog(),
            (std::vector<std::string>{
                "Information|Camera is in running mode, first stop the camera, then import the "
                "pattern images.",
                "Information|Live Cam is already in running mode. First stop it then try again."}));
  CameraState.Running = 0;

  // Destroy twice (window close, then camera stop): the second does nothing.
  EXPECT_TRUE(RunCommand("StopPatternSwitching"));
  EXPECT_EQ(PatternWindow, nullptr);
  EXPECT_EQ(CaptureStepCount(), 0);
  EXPECT_EQ(CaptureImageSet.RtScanning, 0);
  EXPECT_EQ(ProjectorPatternImages[0], nullptr);
  EXPECT_FALSE(PhaseShiftingChoice->active() || DestroyPatternsButton->active());
  EXPECT_EQ(EnableRtScanningButton->value(), 0);
  // Activated by hand so the check below can see that a second destroy, with nothing left to tear
  // down, leaves the panel as it is.
  PhaseShiftingChoice->activate();
  StopPatternSwitching();
  EXPECT_TRUE(PhaseShiftingChoice->active());

  // A 7-step set with a pattern missing: the warning, no window.
  dialogs->Clear();
  // Only four files exist, so a 7-step import from that folder misses patterns and stops with the
  // warning before opening a window.
  dialogs->file_answers.push_back({folder + "step4_1000000.bmp"});
  RunCommand("ImportPatternImages7");
  EXPECT_EQ(dialogs->MessageLog(),
            (std::vector<std::string>{
                "Warning|One of the seven patterns is missing!\n\nNote: The image name must end "
                "with a digit like 0.bmp, 1.bmp, 2.bmp, 3.bmp..."}));
  EXPECT_EQ(PatternWindow, nullptr);
  EXPECT_EQ(CaptureStepCount(), 0);
  // Releases any pattern image the failed import left loaded and nulls its slot, so later tests
  // find the array empty.
  for (Fl_Shared_Image*& image : ProjectorPatternImages)
    if (image) image->release(), image = nullptr;
  // The panel's destructor deletes these widgets when the test returns, so the globals are cleared
  // first and nothing refers to them afterwards.
  EnableRtScanningButton = nullptr;
  PhaseShiftingChoice = nullptr;
  PatternDelaySpinner = nullptr;
  SavePsImagesButton = nullptr;
  DestroyPatternsButton = nullptr;
  CameraState.InWindowPreview = 0;
  CameraTimings.pause_scale = 1;
  std::filesystem::remove_all(folder);
}
