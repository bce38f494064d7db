/*
 * Runs a simulated structured-light scanner: a controls dialog whose sliders place the camera,
 * projector and imported model, plus a GL window, added by the start, that renders the scene lit
 * by fringe patterns cast from the projector's view. Each frame, DrawVirtualScanner copies the
 * sliders into the shared VirtualRig, and while a scan runs it asks the schedule which pattern to
 * bind. After the frame is drawn, the frame is read into a capture image, and at the cycle's end
 * the captures are converted. The idle step then reads the set-up spinners through
 * ReadVirtualScanValues and refreshes the scanned size. StartVirtualScanner must leave the
 * patterns pending before the GL window is made, because the window's first frame turns them into
 * textures; closing the dialog hands the scan over to the model and frees the scanner's data.
 */
#include "scanning/ui/virtual_scanner_dialog.h"

#include "app/view/gl_includes.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "app/capture/screen_capture.h"
#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "app/view/gl_view.h"
#include "app/view/scene_shapes.h"
#include "app/view/textures.h"
#include "app/view/view_hooks.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "platform/folders.h"
#include "scanning/fringe_patterns.h"
#include "scanning/live_scan.h"
#include "scanning/rt_capture.h"
#include "scanning/phase_images.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/scan_export.h"
#include "scanning/scan_takeover.h"
#include "scanning/state.h"
#include "scanning/ui/scan_widgets.h"
#include "imaging/ui/quorvel_window_hints.h"

using namespace scan_ui;

// Every command and callback checks this before touching widgets; it is cleared before the
// deferred delete of the dialog.
VirtualScannerDialog* VirtualScannerWindow = nullptr;
// Texture names in the current GL window's context, 0 meaning none; they are zeroed whenever that
// window is replaced or the dialog closes, since the names belong to the old context, and
// InitVirtualScannerGl fills only zero slots.
unsigned PatternTextures[4] = {0, 0, 0, 0};

namespace {

// The dialog's width before a start; the start widens it by its GL window,
// which sits right of the controls.
constexpr int kDialogWidth = 566;

// The patterns of the last start, turned into textures by the GL window's
// first frame (its context exists only then).
cv::Mat pending_patterns[4];
// The pattern texture the cycle bound last (-1: none).
int bound_pattern = -1;

// ---- texts ------------------------------------------------------------------

std::string SliderTip(const char* what, const char* axis) {
  // For example, SliderTip("camera", "X-axis") gives "Translate camera along X-axis." followed by
  // the arrow-key note.
  return std::string("Translate ") + what + " along " + axis +
         ".\n\nNote: You can also use keyboard left and right arrow keys in order to move the "
         "slider.";
}
// One tooltip per slider, in kSliderRows order; they are kept as static strings so the c_str()
// pointers passed to the widgets stay valid, since FLTK's tooltip() keeps the pointer rather than
// a copy.
const std::string kSliderTips[10] = {
    SliderTip("camera", "X-axis"),         SliderTip("camera", "Y-axis"),
    SliderTip("camera", "Z-axis"),         SliderTip("projector", "X-axis"),
    SliderTip("projector", "Y-axis"),      SliderTip("projector", "Z-axis"),
    SliderTip("imported model", "X-axis"), SliderTip("imported model", "Y-axis"),
    SliderTip("imported model", "Z-axis"),
    "Projector's light intensity/lumens.\n\nNote: You can also use keyboard left and right "
    "arrow keys in order to move the slider.",
};
const char* const kStepsTip =
    "Follow these step for performing Real-time Virtual 3D Scanning.\n\nNote: Virtual scanning "
    "will totally based on your graphics card quality. If you have nVidia card then please "
    "follow these steps to change the graphics card settings.\n1. Right click to desktop and "
    "press nVidia Control Pannel\n2. On the left side under 3D settings, press adjust image "
    "settings with preview\n3. Change settings to Use my preference emphasizing: "
    "Quality.\nDone.\n\nIf you have ATI card then do the same on the ATI control pannel.";
const char* const kSetupTip =
    "Phase-to-coordinate conversion algorithms based on perspective and collimating "
    "projections. Four kinds of setups are defined, first one is when the camera is aligned "
    "with the axis of the object and the projector is making some angle with the optical axis "
    "of the camera. second third and so on.";
const char* const kUnwrapTip =
    "Select any phase unwrapping algorithm. (Default is Quality-G.). Linear is less efficient "
    "than Flood-Fill is less efficient than MultiLevel is less efficient than Quality-G.";
const char* const kSaveTip =
    "In order to save the real-time phase shifted images, just press this button and all "
    "images will be saved in \\Documents\\SORVANE SCANNER\\CapturedImages\\";
const char* const kViewWarning =
    "Switch to other views only compatible with point cloud rendering but you are rendering "
    "the reconstructed surface.";

// ---- choice menus -------------------------------------------------------------

const ChoiceRow kStepRows[] = {
    {"Follow these steps for Real-time Virtual 3D Scanning", {nullptr, 0}, 0},
    {" Step-1: Create 4-Step Sin Patterns", {"ShowFringePatternDialog", 1}, 0},
    {" Step-2: Create Scanning Window", {"StartVirtualScanner", 2}, 0},
    {" Step-3: Import 3D Model and Select Start/Stop Scanning", {"ImportVirtualScanModel", 3}, 0},
};
// Row 0 is the title; rows 1 to 6 carry no command, so VirtualModelChoiceCallback hands their
// number to ApplyVirtualSetup.
const ChoiceRow kSetupRows[] = {
    {"Phase-to-Coordinates Conv. Algorithms", {nullptr, 0}, 0},
    {"   1 - Aligned Camera (Perspective)", {nullptr, 1}, 0},
    {"   2 - Aligned Camera (Perspective)", {nullptr, 2}, 0},
    {"   3 - Aligned Projector (Perspective)", {nullptr, 3}, 0},
    {"   4 - Aligned Camera (Collimating)", {nullptr, 4}, 0},
    {"   5 - Aligned Laser (Collimating)", {nullptr, 5}, 0},
    {"   Horizontal Patterns - Aligned Camera (Perspective)", {nullptr, 6}, 0},
};
// Numbers 1 to 4 match the four methods; row 0 is the title, which a choice may keep while the
// default is in force.
const ChoiceRow kUnwrapRows[] = {
    {"Phase Unwrapping Algorithm", {nullptr, 0}, 0}, {"Quality-G", {nullptr, 1}, 0},
    {"Flood-Fill", {nullptr, 2}, 0},                 {"MultiLevel", {nullptr, 3}, 0},
    {"Linear", {nullptr, 4}, 0},
};
// Each row but the title runs the registry command it names; "SaveVirtualPhasesCallback" is
// registered in this file.
const ChoiceRow kPhaseRows[] = {
    {"Display and Save Phases", {nullptr, 0}, 0},
    {" Object Color Map", {"ShowColorMapCallback", 1}, 0},
    {" Wrapped Object Phase", {"ShowWrappedObjectPhaseCallback", 2}, 0},
    {" Wrapped Reference Phase", {"ShowWrappedReferencePhaseCallback", 3}, 0},
    {" Unwrapped Object Phase", {"ShowUnwrappedObjectPhaseCallback", 4}, 0},
    {" Unwrapped Reference Phase", {"ShowUnwrappedReferencePhaseCallback", 5}, 0},
    {" Depth Map = (Obj - Ref)", {"ShowPhaseDepthCallback", 6}, 0},
    {" Save Phases", {"SaveVirtualPhasesCallback", 7}, 0},
};
// The row number is cast straight to VirtualView by VirtualViewChoiceCallback, so row order must
// follow that enum; row 0 is the view StartVirtualScanner puts back.
const ChoiceRow kViewRows[] = {
    {"Camera - 1", {nullptr, 0}, 0},
    {"Camera - 2", {nullptr, 1}, 0},
    {"Camera - 3", {nullptr, 2}, 0},
    {"Camera - 4", {nullptr, 3}, 0},
};
const ChoiceRow kExportRows[] = {
    {" - CCW Triangles (*.ply)", {"ExportScanColoredPlyCallback", 0}, 0},
};

// Position and range of one left-hand slider: its y in the panel, its bounds, its step and its
// initial value.
struct SliderRow {
  int y;
  const char* label;
  double minimum, maximum, step, value;
};
// Indices matter elsewhere: 0 to 2 are the camera, 3 to 5 the projector, 6 to 8 the object offset
// and 9 the light intensity, and index 8 also restores the object depth after each capture cycle.
const SliderRow kSliderRows[10] = {
    {15, "Move Camera Along X", -999, 999, 1, 0},
    {50, "Move Camera Along Y", -999, 999, 1, 0},
    {85, "Move Camera Along Z", 0, 999, 1, 200},
    {120, "Move Projector Along X", -999, 999, 1, -60},
    {155, "Move Projector Along Y", -999, 999, 1, 0},
    {190, "Move Projector Along Z", 0, 999, 1, 200},
    {225, "Move Object Along X", -99, 99, 0.1, 0},
    {260, "Move Object Along Y", -99, 99, 0.1, 0},
    {295, "Move Object Along Z", -4, 99, 0.1, 0},
    // At y 328, not 332: its label below would cross the panel's lower edge
    // and run into the "Render" label.
    {328, "Light Intensity", 0, 1, 0.1, 0.6},
};

// The slider's value as the frame reads it.
float SliderValue(const VirtualScannerDialog* d, int i) {
  // The slider holds a double; the rig stores floats.
  return static_cast<float>(d->sliders[i]->slider->value());
}

// DrawVirtualScanner overwrites the rig from the sliders on every frame, so any change to the
// rig's positions that is not mirrored here would be undone on the next frame.
void SetPositionSliders(VirtualScannerDialog* d) {
  const VirtualRigState& rig = VirtualRig;
  const float values[9] = {rig.CameraPosition.x,    rig.CameraPosition.y,
                           rig.CameraPosition.z,    rig.ProjectorPosition.x,
                           rig.ProjectorPosition.y, rig.ProjectorPosition.z,
                           rig.ObjectOffset.x,      rig.ObjectOffset.y,
                           rig.ObjectOffset.z};
  for (int i = 0; i < 9; ++i) d->sliders[i]->SetValue(values[i]);
}

void ShowOriginalSize() {
  if (!VirtualScannerWindow) return;
  // Taken as a local copy because UpdateScanSizeLabel may zero huge components in place.
  Vec3f size = VirtualModelSize();
  UpdateScanSizeLabel(size, VirtualScannerWindow->original);
}

// ---- drawing helpers ------------------------------------------------------------

void SolidBox(float sx, float sy, float sz) {
  // The push and pop keep the scale from reaching the shapes drawn after it.
  glPushMatrix();
  glScalef(sx, sy, sz);
  glutSolidCube(1.0);
  glPopMatrix();
}

// The small camera of the schematics: a cube with a smaller one on top.
void CameraShape() {
  SolidBox(1, 1, 1);
  glPushMatrix();
  // Half the unit cube's height, which centres the small cube on the top face.
  glTranslatef(0, 0.5f, 0);
  SolidBox(0.3f, 0.3f, 0.3f);
  glPopMatrix();
}
void ProjectorShape() { SolidBox(1.5f, 0.3f, 1.5f); }

// The colour must be set before glRasterPos, because the raster colour is latched from the current
// colour at that call.
void BitmapText(float x, float y, float z, float r, float g, float b, const char* text) {
  glColor3f(r, g, b);
  glRasterPos3f(x, y, z);
  for (const char* c = text; *c; ++c) glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, *c);
}

// Radians times 180/π.
double Degrees(double radians) { return radians * 57.29577951308232; }

// "Camera - 2": the projector and camera as boxes above the plane, with
// stippled rays from the plane's corners.
void DrawSetupOverlay() {
  std::printf("setupCameraEyeFront2\n");
  std::fflush(stdout);
  const VirtualRigState& rig = VirtualRig;
  // Every state change below is undone by the glPopAttrib, so the overlay cannot alter the next
  // frame's scene.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glDisable(GL_LIGHT1);
  const Vec3f p = rig.ProjectorPosition, c = rig.CameraPosition;
  // The devices are drawn at reduced scale: x and y are halved and z is divided by 6; e.g. the
  // default projector (-60, 0, 200) is drawn at (-30, 0, 33.3).
  const Vec3f pp(p.x / 2, p.y / 2, p.z / 6), cp(c.x / 2, c.y / 2, c.z / 6);
  // Turns each device toward the plane; for the projector at (-30, 0, 33.3), atan(33.3 / -30) is
  // about -48°, so it turns about +48° around Y.
  auto place = [](const Vec3f& at) {
    glTranslatef(at.x, at.y, at.z);
    glRotated(-Degrees(std::atan(at.z / at.x)), 0, 1, 0);
    glRotated(Degrees(std::atan(at.z / at.y)), 0, 0, 1);
  };
  glPushMatrix();
  place(pp);
  glRotatef(90, 0, 0, 1);
  ProjectorShape();
  glPopMatrix();
  glPushMatrix();
  place(cp);
  SolidBox(1, 1, 1);
  glPopMatrix();
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(5, 0xAAAA);
  // Corners of the plane at z 0; each corner gets one stippled ray to the projector and one to the
  // camera.
  const float corners[4][2] = {{-6, 6}, {-6, -6}, {6, 6}, {6, -6}};
  for (const auto& k : corners) {
    DrawLine(k[0], k[1], 0, pp.x, pp.y, pp.z, 1, 1, 0);
    DrawLine(k[0], k[1], 0, cp.x, cp.y, cp.z, 0, 1, 1);
  }
  glPopAttrib();
}

// "Camera - 3" and "Camera - 4": which device sits on the plane's axis.
void DrawSchematicOverlay() {
  std::printf("setupCameraEyeFront3\n");
  std::fflush(stdout);
  const ConversionModelFlags& m = ConversionModel;
  // Models 1, 2 and 4 put the camera on the plane's axis at (0, 0, 33); models 3 and 5 put the
  // camera at the off-axis place (-6, 0, 33) instead.
  const bool camera_on_axis = m.Model1 || m.Model2 || m.Model4;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(5, 0xAAAA);
  // Stippled lines from the plane's centre to both device places: straight up the axis and out to
  // x -6.
  DrawLine(0, 0, 0, 0, 0, 33, 1, 0, 0);
  DrawLine(0, 0, 0, -6, 0, 33, 0, 1, 0);
  glDisable(GL_LINE_STIPPLE);
  // Lighting and texturing are off so the labels show in their set colours; lighting comes back
  // before the shapes, and the pop restores the rest.
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  BitmapText(-8.8f, 0, 33, 1, 0.3f, 0.7f, camera_on_axis ? "Projector" : "Camera");
  BitmapText(1, 0, 33, 0, 0.7f, 1, (m.Model3 || m.Model5) ? "Projector" : "Camera");
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glPushMatrix();
  glTranslatef(0, 0, 33);
  if (camera_on_axis) CameraShape(); else ProjectorShape();
  glPopMatrix();
  glPushMatrix();
  glTranslatef(-6, 0, 33);
  // The off-axis device is tilted 10° about Y.
  glRotatef(-10, 0, 1, 0);
  if (m.Model3 || m.Model5) CameraShape(); else ProjectorShape();
  glPopMatrix();
  glPopAttrib();
}

// A failed "Save", said once the frame is drawn: a box inside drawing would
// handle events, and this window's next frame would run the cycle inside it.
void ShowSaveFailure(void* path) {
  // Takes ownership of the string allocated when the timeout was added, so it is freed after the
  // box closes.
  const std::unique_ptr<std::string> failed(static_cast<std::string*>(path));
  platform::ShowError("Error", platform::WriteFailureText(*failed));
}

// Reads the frame into capture image k, or runs the cycle's processing.
void RunCycleStepAfterDrawing(const VirtualFrameStep& step) {
  VirtualRigState& rig = VirtualRig;
  // A read index below 0 means this frame is not captured.
  if (step.read >= 0) GrabFramebuffer(&VirtualCaptureImages[step.read], false);
  // Sends the model far back along Z for the frames that follow; the processing step restores the
  // depth from the sliders.
  if (step.move_away) rig.ObjectDepth = -30000.0f;
  // Non-processing frames only advance the counter that VirtualScheduleAt reads on the next frame.
  if (!step.process) {
    ++rig.FrameCounter;
    return;
  }
  VirtualScannerDialog* d = VirtualScannerWindow;
  // The flag is set by "Save" and cleared here even on failure, so a failed save is reported once
  // and not retried every cycle.
  if (rig.SaveNextCycle) {
    std::string failed;
    if (!SaveVirtualCaptureImages(platform::UserDataFolder() + "CapturedImages/", &failed))
      Fl::add_timeout(0.0, ShowSaveFailure, new std::string(failed));
    rig.SaveNextCycle = 0;
  }
  // A processing error is printed and the cycle goes on; the depth and counter below are reset
  // either way, so the next cycle starts cleanly.
  try {
    // Without a dialog, 0.01 is used, which is the "Range" spinner's initial value.
    ProcessVirtualCapture(d ? float(d->range->value()) : 0.01f);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
  }
  // Slider 8 is the object's Z; without a dialog the rig's own offset is used.
  rig.ObjectDepth = d ? SliderValue(d, 8) : rig.ObjectOffset.z;
  // The delay is read once per cycle, so a change takes effect from the next cycle.
  if (d) rig.Delay = static_cast<int>(d->delay->value());
  rig.FrameCounter = 0;
}

}  // namespace

// ---- the windows --------------------------------------------------------------------

VirtualScannerGlWindow::VirtualScannerGlWindow(int x, int y, int w, int h)
    : Fl_Gl_Window(x, y, w, h, "Real-time Virtual 3D Scanner") {
  // Multisampling is asked for only where the display offers it; otherwise the same mode is used
  // without it: RGB, double buffered and with depth.
  const int wanted = FL_RGB | FL_DOUBLE | FL_DEPTH | FL_MULTISAMPLE;
  mode(can_do(wanted) ? wanted : (wanted & ~FL_MULTISAMPLE));
}

void VirtualScannerGlWindow::draw() {
  // valid() is false on the first draw and whenever the context is remade; initialization runs
  // here because the context is current only during draw, which is why textures are created then.
  if (!valid()) {
    InitVirtualScannerGl();
    VirtualScannerReshape(pixel_w(), pixel_h());
  }
  DrawVirtualScanner();
}

VirtualScannerDialog::VirtualScannerDialog()
    : Fl_Double_Window(kDialogWidth, 440, "Real-time Virtual 3D Scanner") {
  color(fl_rgb_color(240, 240, 240));
  // Background of the slider column; the ten sliders are laid out on it at the y values from
  // kSliderRows.
  Frame(FL_FLAT_BOX, 10, 10, 180, 350, nullptr);
  for (int i = 0; i < 10; ++i) {
    const SliderRow& r = kSliderRows[i];
    sliders[i] = FloatSlider(r.y, r.label, r.value, kSliderTips[i].c_str());
    sliders[i]->align(FL_ALIGN_BOTTOM);
    sliders[i]->slider->bounds(r.minimum, r.maximum);
    sliders[i]->slider->step(r.step);
    sliders[i]->SetValue(r.value);
  }

  // The right panel 356 wide, not 190 (the dialog so 566 wide, not 400), so
  // that every choice shows its longest item: the steps choice 293 wide, the
  // unwrapping choice 161 wide right of the set-up box, the set-up choice 270
  // wide alone in its row, the phase display 167 wide beside the views.
  Frame(FL_ENGRAVED_BOX, 200, 10, 356, 350, nullptr);
  steps = Choice(210, 20, 293, 30, nullptr, kStepsTip);
  FillChoice(steps, kStepRows);
  Frame(FL_ENGRAVED_BOX, 210, 52, 170, 223, "Setup Parameters (mm)");
  // Shares its callback with the scanning module window.
  residue = Spinner(235, 90, 55, 24, "Residue", 0.1, 0, 1, 0.001, kResidueTip);
  residue->callback(ResidueValueCallback);
  range = Spinner(315, 90, 55, 24, "Range", 0.01, 0.000001, 1, 0.001, kRangeTip);
  pitch = Spinner(235, 120, 55, 24, "P: ", 16, 0, 360, 0.1,
                  "P (Pitch) the spatial period of the fringe pattern projected on the "
                  "reference plane.",
                  true);
  distance = Spinner(315, 120, 55, 24, "L: ", 200, 0, 100000, 0.1, kDistanceTip, true);
  baseline = Spinner(235, 150, 55, 24, "D: ", 40, 0, 100000, 0.1, kBaselineTip, true);
  focal = Spinner(315, 150, 55, 24, "f: ", 0, 0, 100, 1, kFocalTip, true);
  // Shown as a whole number, matching its step of 1.
  focal->format("%.0f");
  plane_width = Spinner(235, 180, 55, 24, "W: ", 512, 0, 100000, 0.1,
                        "W is the width of the reference plane in millimeters. (pixels into "
                        "millimeters factor)",
                        true);
  plane_height = Spinner(315, 180, 55, 24, "H: ", 512, 0, 100000, 0.1,
                         "H is the height of the reference plane in millimeters. (pixels into "
                         "millimeters factor)",
                         true);
  x_factor = Spinner(235, 210, 55, 24, "X: ", 1, 0, 1000, 0.001, kXFactorTip.c_str(), true);
  y_factor = Spinner(315, 210, 55, 24, "Y: ", 1, 0, 1000, 0.001, kYFactorTip.c_str(), true);
  z_factor = Spinner(235, 240, 55, 24, "Z: ", 1, 0, 1000, 0.001, kZFactorTip.c_str(), true);
  setup = Choice(210, 280, 270, 25, nullptr, kSetupTip);
  FillChoice(setup, kSetupRows);
  // This choice's rows carry no commands; its callback applies the chosen set-up.
  setup->callback(VirtualModelChoiceCallback);
  unwrapping = Choice(385, 52, 161, 25, nullptr, kUnwrapTip);
  FillChoice(unwrapping, kUnwrapRows);
  unwrapping->callback(UnwrapChoiceCallback);
  phase_display = Choice(210, 310, 167, 20, nullptr, "Show or Save the wrapped and unwrapped phases.");
  FillChoice(phase_display, kPhaseRows);
  view = Choice(379, 310, 84, 20, nullptr, "Views of Virtual Scanner Setup from different angles.");
  FillChoice(view, kViewRows);
  view->callback(VirtualViewChoiceCallback);
  delay = Spinner(240, 335, 54, 20, "Delay", 4, 1, 1000, 1,
                  "Specify the time delay in phase-shifting fringe patterns. (Lower the delay "
                  "value higher the scanning speed, and vice versa.)",
                  true);
  delay->format("%.0f");
  // A capture-less lambda converts to FLTK's plain callback type.
  scale = Button(296, 335, 38, 20, "Scale", "Scale the imported 3D model.");
  scale->callback([](Fl_Widget*, void*) { ShowScalingDialog(); });
  save = Button(342, 335, 38, 20, "Save", kSaveTip);
  save->callback([](Fl_Widget*, void*) { VirtualSaveCallback(); });

  // Range 1 to 50 in whole steps, starting at 2; ReadVirtualScanValues passes it on as the scan's
  // step.
  render = new Fl_Value_Slider(10, 375, 100, 20, "Render");
  render->type(FL_HOR_SLIDER);
  render->bounds(1, 50);
  render->step(1);
  render->value(2);
  render->labelsize(11);
  render->align(FL_ALIGN_TOP);
  render->tooltip(kRenderTip);
  // "Export" 143 wide, not 100, for " - CCW Triangles (*.ply)": the check
  // boxes, buttons and outputs right of it 43 pixels further right.
  original = new Fl_Multiline_Output(308, 375, 60, 55, "Original");
  original->align(FL_ALIGN_TOP);
  original->labelsize(11);
  original->textsize(10);
  original->tooltip("W=Width, H=Height, D=Depth of the Original Imported Model.");
  scanned = new Fl_Multiline_Output(373, 375, 60, 55, "Scanned");
  scanned->align(FL_ALIGN_TOP);
  scanned->labelsize(11);
  scanned->textsize(10);
  scanned->tooltip(kScannedTip);
  triangulation_on = Button(234, 365, 72, 29, "ON\nTriangulation", kTriangulationTip);
  triangulation_on->labelsize(10);
  // The button runs the named registry command.
  RunsCommand(triangulation_on, "VirtualTriangulationOnCallback");
  scanning_off = Button(234, 400, 72, 29, "OFF\nScanning", kOffScanningTip);
  scanning_off->labelsize(10);
  RunsCommand(scanning_off, "OffScanningCallback");
  // Starts unticked; its callback refuses to start without fringe slot 0.
  start_stop = Check(158, 362, 72, 16, "Start/Stop", 0, "Start or Stop the Real-time 3D Scanning.");
  start_stop->callback(VirtualStartStopCallback);
  // Both "On-Off RP" and "Barycenter" start ticked.
  remove_ref = Check(158, 378, 75, 16, "On-Off RP", 1,
                     "If it is checked, the points with Z=0 (Reference Plane) will be removed.");
  barycenter = Check(158, 394, 75, 16, "Barycenter", 1,
                     "If it is checked the centroid of the scanned point cloud will be computed.");
  flat_smooth = Check(158, 410, 75, 16, "Flat/Smooth", 0,
                      "If it is checked, smooth (VBO based) rendering will be enabled (it will "
                      "increase rendering speed), otherwise flat (Face Normal) rendering will be "
                      "running.");
  mesh_filter = Check(158, 426, 75, 16, "Mesh Filter", 0, kMeshFilterTip);
  mesh_filter->callback(MeshFilterCallback);
  export_choice = Choice(10, 413, 143, 19, "Export", kExportTip);
  export_choice->labelsize(11);
  export_choice->textsize(11);
  FillChoice(export_choice, kExportRows);
  // Closes the group; CreateVirtualScannerWindow reopens it with begin() to add the GL window.
  end();
  // The start resizes the dialog around its GL window: nothing may move.
  resizable(nullptr);
  // The close box does more than hide: it hands the scan over and frees the scanner's data.
  callback(CloseVirtualScannerCallback);
}

// ---- commands --------------------------------------------------------------------------

void ShowVirtualScannerDialog() {
  // An open dialog is brought forward instead of a second one being built.
  if (Quorvel::ActivateIfOpen(VirtualScannerWindow)) return;
  auto* d = new VirtualScannerDialog();
  VirtualScannerWindow = d;
  // Brings the new widgets to the state in force before they are first shown.
  ShowScannerState();
  const Fl_Window* anchor = MainWindow ? static_cast<Fl_Window*>(MainWindow) : Fl::first_window();
  // The dialog is placed 10 pixels right of and 60 below the anchor, and not against itself.
  if (anchor && anchor != d) d->position(anchor->x() + 10, anchor->y() + 60);
  d->set_non_modal();
  d->show();
}

void StartVirtualScanner() {
  try {
    cv::Mat patterns[4];
    // False leaves everything as it was.
    if (!BeginVirtualScan(patterns)) return;
    // cv::Mat assignment shares the pixel data by reference count; the data is held until the GL
    // window's first frame uploads it.
    for (int k = 0; k < 4; ++k) pending_patterns[k] = patterns[k];
    // Nothing is bound until the schedule binds a pattern.
    bound_pattern = -1;
    if (VirtualScannerDialog* d = VirtualScannerWindow) {
      const VirtualRigState& rig = VirtualRig;
      // The pitch is truncated to an int, e.g. 16.7 shows as 16.
      d->pitch->value(static_cast<int>(FringePatternSet.Pitch));
      // Keeps the image's aspect with height 12; e.g. a 640 by 480 image gives a width of 16.
      d->plane_width->value(12.0 * rig.ImageWidth / rig.ImageHeight);
      d->plane_height->value(12.0);
      d->delay->value(4);
      // The reset put the view back to "Camera - 1" and stopped the cycle.
      d->view->value(0);
      d->start_stop->value(0);
      if (VirtualModel.VertexCount > 0) ShowOriginalSize();
    }
    // Must come after the patterns are pending, so the new context's first frame finds them.
    CreateVirtualScannerWindow();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
  }
}

void CreateVirtualScannerWindow() {
  VirtualScannerDialog* d = VirtualScannerWindow;
  if (!d) return;
  try {
    const int w = VirtualRig.ImageWidth, h = VirtualRig.ImageHeight;
    // The old GL window is destroyed before a new one is built; its textures die with its context,
    // hence the zeroing below.
    if (d->gl) {
      d->gl->hide();
      d->remove(d->gl);
      delete d->gl;
      d->gl = nullptr;
    }
    for (unsigned& t : PatternTextures) t = 0;  // they went with the old context
    // Controls plus image plus 20 across; height is the image plus 30, but at least 470 when the
    // image is at most 439 high; e.g. 640 by 480 gives 1226 by 510, and 320 by 240 gives 906 by
    // 470.
    d->size(w + kDialogWidth + 20, h > 439 ? h + 30 : 470);
    if (d->frame) {
      d->remove(d->frame);
      delete d->frame;
    }
    // begin() makes the new box and GL window children of the dialog.
    d->begin();
    d->frame = new Fl_Box(FL_DOWN_FRAME, kDialogWidth, 10, w + 10, h + 10, nullptr);
    // Placed by its constructor: a window made at (0, 0) and moved before
    // it is shown ends up a few pixels off under X.
    d->gl = new VirtualScannerGlWindow(kDialogWidth + 5, 15, w, h);
    d->end();
    d->gl->show();
    d->gl->redraw();
    RequestViewRedraw();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
  }
}

void InitVirtualScannerGl() {
  glClearColor(0, 0, 0, 0);
  glClearAccum(0, 0, 0, 0);
  glShadeModel(GL_SMOOTH);
  glClearDepth(1.0);
  // Depth test with LEQUAL, back-face culling and alpha blending set the scene's state for every
  // later frame of this context.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthRange(0.0, 1.0);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_DITHER);
  glEnable(GL_NORMALIZE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glLineWidth(1.0f);
  // The patterns of the start become this context's textures.
  for (int k = 0; k < 4; ++k) {
    // Skips slots that already hold a texture and slots with no pattern.
    if (PatternTextures[k] || pending_patterns[k].empty()) continue;
    const cv::Mat& p = pending_patterns[k];
    // One channel, with the row stride taken from step[0], so padded rows upload correctly.
    ImageView8 view{1, p.cols, p.rows, p.step[0], p.data};
    PatternTextures[k] = CreateGrayTexture(view);
  }
  // The host copies are dropped once uploaded.
  for (cv::Mat& p : pending_patterns) p.release();
  glBindTexture(GL_TEXTURE_2D, 0);
}

void VirtualScannerReshape(int w, int h) { glViewport(0, 0, w, h); }

void DrawReferencePlane(float h, float r, float g, float b) {
  // Width follows height by the image aspect, and max guards against a zero height; e.g. h 12 with
  // 640 by 480 gives w 16, a plane spanning 32 by 24.
  const float w = h * float(VirtualRig.ImageWidth) / float(std::max(VirtualRig.ImageHeight, 1));
  glColor4f(r, g, b, 1.0f);
  // Both triangles wind counter-clockwise as seen from +Z, so they survive the back-face culling
  // set in InitVirtualScannerGl.
  glBegin(GL_TRIANGLES);
  glNormal3f(0, 0, 1);
  glVertex3f(-w, h, 0);
  glVertex3f(-w, -h, 0);
  glVertex3f(w, h, 0);
  glVertex3f(w, h, 0);
  glVertex3f(-w, -h, 0);
  glVertex3f(w, -h, 0);
  glEnd();
}

void DrawVirtualModelArrays(bool smooth) {
  const VirtualModelState& m = VirtualModel;
  // Without positions, triangles or a positive count, nothing is drawn.
  if (!m.Positions || !m.Triangles || m.TriangleCount <= 0) return;
  // Smooth uses vertex arrays with per-vertex normals; flat uses immediate mode with one normal
  // per face.
  if (smooth) {
    // The push and pop restore the enabled client arrays, so the colour array cannot leak into
    // later draws.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m.Positions);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, m.VertexNormals);
    if (m.Colors) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_FLOAT, 0, m.Colors);
    }
    // Three indices per triangle; e.g. 1000 triangles draw 3000 indices.
    glDrawElements(GL_TRIANGLES, 3 * m.TriangleCount, GL_UNSIGNED_INT, m.Triangles);
    glPopClientAttrib();
    return;
  }
  glBegin(GL_TRIANGLES);
  for (int32_t i = 0; i < m.TriangleCount; ++i) {
    const Vec3f& n = m.FaceNormals[i];
    glNormal3f(n.x, n.y, n.z);
    for (int32_t v : m.Triangles[i].v) {
      // The flat path skips indices outside 0 to VertexCount - 1.
      if (v < 0 || v >= m.VertexCount) continue;
      if (m.Colors) glColor4f(m.Colors[v].r, m.Colors[v].g, m.Colors[v].b, m.Colors[v].a);
      glVertex3f(m.Positions[v].x, m.Positions[v].y, m.Positions[v].z);
    }
  }
  glEnd();
}

void DrawVirtualScanner() {
  VirtualRigState& rig = VirtualRig;
  VirtualScannerDialog* d = VirtualScannerWindow;
  if (d) {
    // The sliders are read on every frame, so a move shows on the next redraw, which the idle step
    // asks for.
    rig.CameraPosition = {SliderValue(d, 0), SliderValue(d, 1), SliderValue(d, 2)};
    rig.ProjectorPosition = {SliderValue(d, 3), SliderValue(d, 4), SliderValue(d, 5)};
    rig.ObjectOffset = {SliderValue(d, 6), SliderValue(d, 7), SliderValue(d, 8)};
    rig.LightIntensity = SliderValue(d, 9);
    // These two spinners are outputs: each frame overwrites them from the rig, so typed values
    // last only until the next frame, and ReadVirtualScanValues reads what was written.
    d->baseline->value(VirtualBaseline(rig));
    d->distance->value(rig.CameraPosition.z);
  }
  ComputeVirtualMatrices(rig, ConversionModel.Collimating != 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(rig.CameraProjectionMatrix);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(rig.CameraViewMatrix);
  glViewport(0, 0, rig.ImageWidth, rig.ImageHeight);

  // The light sits at the projector (w 1 makes it positional) with the slider's intensity as its
  // diffuse colour.
  const float I = rig.LightIntensity;
  const GLfloat diffuse[4] = {I, I, I, 1.0f};
  const GLfloat position[4] = {rig.ProjectorPosition.x, rig.ProjectorPosition.y,
                               rig.ProjectorPosition.z, 1.0f};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glEnable(GL_LIGHT0);

  // Texture coordinates from world positions as the projector sees them.
  EnableProjectiveTexGen(rig.ProjectorProjectionMatrix, rig.ProjectorViewMatrix);

  VirtualFrameStep step;
  // Only a running scan moves the schedule; otherwise the last bound pattern stays bound.
  if (VirtualScanRunning) {
    step = VirtualScheduleAt(rig.FrameCounter, rig.Delay);
    // kUnbind clears the pattern, an index of 0 or more selects one, and any other negative keeps
    // the current one.
    if (step.bind == VirtualFrameStep::kUnbind) bound_pattern = -1;
    else if (step.bind >= 0) bound_pattern = step.bind;
  }
  // Texture 0, meaning none, is bound when no pattern is chosen or its texture is not made yet.
  glBindTexture(GL_TEXTURE_2D, bound_pattern >= 0 ? PatternTextures[bound_pattern] : 0);
  // Modulate multiplies the pattern into the lit colour, so the light intensity scales the
  // fringes.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  glEnable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  // White, so the plane shows the pattern unchanged.
  DrawReferencePlane(rig.PlaneHalfSize, 1, 1, 1);
  if (VirtualModel.TriangleCount > 0) {
    glPushMatrix();
    // Depth comes from ObjectDepth, not ObjectOffset.z, so the cycle's move away takes effect.
    glTranslatef(rig.ObjectOffset.x, rig.ObjectOffset.y, rig.ObjectDepth);
    // Smooth only with an open dialog and "Flat/Smooth" ticked.
    DrawVirtualModelArrays(d && d->flat_smooth->value());
    glPopMatrix();
  }
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  // Texture generation is switched off before the overlays, which would otherwise be textured too.
  for (GLenum g : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
    glDisable(g);
  glDisable(GL_ALPHA_TEST);

  // The cycle step runs before the overlays are drawn, so a captured frame holds only the lit
  // scene.
  if (VirtualScanRunning) RunCycleStepAfterDrawing(step);

  switch (rig.View) {
    case VirtualView::Camera2: DrawSetupOverlay(); break;
    case VirtualView::Camera3:
    case VirtualView::Camera4: DrawSchematicOverlay(); break;
    default: break;
  }
  // Marks that a frame was drawn; the idle step runs the conversion only while this is set.
  VirtualScanActive = 1;
}

// ---- model, scaling and close ------------------------------------------------------

void ImportVirtualScanModel() {
  ResetFileDialog();
  FileDialogRecord.Title = "Open 3D Mesh File";
  FileDialogRecord.Filter = FileTypeFilter({{"All Supported Formats ", "*.ply; *.obj;"},
                                            {"Stanford Polygon Format (*.ply)", "*.ply"},
                                            {"Wavefront (*.obj)", "*.obj"}});
  if (!ShowOpenFileDialog()) return;
  // Progress ends on every result, since the switch never returns early.
  ProgressBegin();
  std::string error;
  const VirtualImportResult result = LoadVirtualModel(FileDialogRecord.Path, &error);
  switch (result) {
    case VirtualImportResult::Loaded: ShowOriginalSize(); break;
    case VirtualImportResult::BadFile: platform::ShowError("Error", error); break;
    case VirtualImportResult::OutOfMemory:
      platform::ShowError("Memory Allocation Error - #1", kOutOfMemoryText);
      break;
    // Not a mesh file: nothing is said.
    case VirtualImportResult::NotAMeshFile: break;
  }
  ProgressEnd();
}

namespace {

// The scaling window's inputs, passed as callback data to "Apply" and freed by the window's close.
struct ScalingDialog {
  Fl_Spinner* factor;
  Fl_Spinner* rotations[3];
};

}  // namespace

void ShowScalingDialog() {
  // Each call builds a new window.
  auto* w = new Fl_Double_Window(230, 360, "Scaling");
  auto* s = new ScalingDialog;
  Frame(FL_ENGRAVED_BOX, 10, 10, 210, 300, "Scaling Parameters");
  s->factor = Spinner(60, 70, 110, 24, "Scaling Factor", 1, 0.00001, 1000000, 0.1,
                      "Specify the scaling factor value.");
  const char* labels[3] = {"Rotate in X", "Rotate in Y", "Rotate in Z"};
  for (int i = 0; i < 3; ++i)
    s->rotations[i] =
        Spinner(60, 120 + 50 * i, 110, 24, labels[i], 0, -360, 360, 0.1, "Specify the angle in degrees.");
  Fl_Button* apply = Button(120, 320, 100, 30, "Apply", nullptr);
  apply->callback(RotateVirtualModelCallback, s);
  w->end();
  // The spinners' record goes with the window.
  w->callback([](Fl_Widget* win, void* data) {
    win->hide();
    delete static_cast<ScalingDialog*>(data);
    Fl::delete_widget(win);
  }, s);
  w->set_non_modal();
  w->show();
}

void RotateVirtualModelCallback(Fl_Widget*, void* data) {
  const auto* s = static_cast<const ScalingDialog*>(data);
  if (!s) return;
  // Scale factor, then the three rotations in degrees.
  TransformVirtualModel(float(s->factor->value()), float(s->rotations[0]->value()),
                        float(s->rotations[1]->value()), float(s->rotations[2]->value()));
  ShowOriginalSize();
}

void CloseVirtualScannerCallback(Fl_Widget*, void*) {
  // The cycle stops first, so no frame captures while the rig is reset.
  VirtualScanRunning = 0;
  ResetVirtualSetup(VirtualRig);
  MeshFilterOn = 0;
  VirtualScannerDialog* d = VirtualScannerWindow;
  if (d) {
    // The sliders are set from the reset rig.
    SetPositionSliders(d);
    d->hide();
    VirtualScannerWindow = nullptr;
    // Deletion is deferred, so the pointer is cleared first; nothing reaches the dialog through it
    // after this.
    Fl::delete_widget(d);
  }
  for (unsigned& t : PatternTextures) t = 0;
  // Nothing converts from the maps once the scan is handed over.
  VirtualScanActive = 0;
  try {
    // A failed hand-over is printed, and the close goes on.
    TriangulateScanToModel();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
  }
  ScanRenderingOn = 0;
  ScanPointDisplay = 0;
  FreeVirtualModel();
  // Real-time scanning converts into the same phase maps: they stay while it
  // runs.
  if (!CaptureImageSet.RtScanning) ReleaseVirtualScanImages();
  ShowScannerState();  // "Mesh Filter" off, model 2
  RequestViewRedraw();
}

// ---- callbacks -----------------------------------------------------------------------

void VirtualStartStopCallback(Fl_Widget* widget, void*) {
  auto* check = static_cast<Fl_Check_Button*>(widget);
  // Without fringe slot 0 the box is unticked again and no scan starts.
  if (!FringeSlotPresent(0)) {
    check->value(0);
    return;
  }
  VirtualScanRunning = check->value() ? 1 : 0;
}

// The next processing step saves the capture images and clears the flag.
void VirtualSaveCallback() { VirtualRig.SaveNextCycle = 1; }

void SaveVirtualPhasesCallback() {
  // Saves only when both the object and reference phases exist.
  if (!PhaseMapSet.ObjectPhase.empty() && !PhaseMapSet.ReferencePhase.empty()) SavePhaseImages();
}

void VirtualViewChoiceCallback(Fl_Widget* widget, void*) {
  auto* choice = static_cast<Fl_Choice*>(widget);
  const Fl_Menu_Item* item = choice->mvalue();
  if (!item) {
    std::printf("NULL\n");
    std::fflush(stdout);
    return;
  }
  // While scanning is active the view does not change, and the choice is set back to the view in
  // force.
  if (ScanningActive) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kViewWarning);
    choice->value(static_cast<int>(VirtualRig.View));
    return;
  }
  // The item's user data holds its row number, which is the view.
  VirtualRig.View = static_cast<VirtualView>(reinterpret_cast<long>(item->user_data()));
}

void VirtualModelChoiceCallback(Fl_Widget* widget, void*) {
  const Fl_Menu_Item* item = static_cast<Fl_Choice*>(widget)->mvalue();
  if (!item) {
    std::printf("NULL\n");
    std::fflush(stdout);
    return;
  }
  // A refused set-up leaves the rig and widgets untouched.
  if (!ApplyVirtualSetup(VirtualRig, static_cast<int>(reinterpret_cast<long>(item->user_data()))))
    return;
  ShowScannerState();  // the set-up brings its conversion model
  if (VirtualScannerWindow) {
    // Only the camera and projector sliders: the object stays where it is.
    const VirtualRigState& rig = VirtualRig;
    const float values[6] = {rig.CameraPosition.x,    rig.CameraPosition.y,
                             rig.CameraPosition.z,    rig.ProjectorPosition.x,
                             rig.ProjectorPosition.y, rig.ProjectorPosition.z};
    for (int i = 0; i < 6; ++i) VirtualScannerWindow->sliders[i]->SetValue(values[i]);
  }
}

void VirtualTriangulationOnCallback() {
  // Needs multi-patch mode off, a mesh of at least 3 vertices and an unwrap state map.
  if (MultiPatchMode || !MeshRecord.Positions || MeshRecord.VertexCount <= 2 ||
      PhaseMapSet.UnwrapStateMap.empty())
    return;
  AllocateScanBuffers(VirtualRig.ImageWidth, VirtualRig.ImageHeight);
  CopyScanPointsToModel();
}

VirtualScanValues ReadVirtualScanValues() {
  VirtualScanValues v;
  const VirtualScannerDialog* d = VirtualScannerWindow;
  // With no dialog, the default-constructed values are returned.
  if (!d) return v;
  v.P = float(d->pitch->value());
  v.D = float(d->baseline->value());
  v.L = float(d->distance->value());
  v.W = float(d->plane_width->value());
  v.H = float(d->plane_height->value());
  v.X = float(d->x_factor->value());
  v.Y = float(d->y_factor->value());
  v.Z = float(d->z_factor->value());
  // The render slider's whole-number value, e.g. 2.
  v.step = static_cast<int>(d->render->value());
  v.remove_ref = d->remove_ref->value() ? 1 : 0;
  v.barycenter = d->barycenter->value() ? 1 : 0;
  return v;
}

bool VirtualScannerIdle() {
  if (VirtualScanActive && VirtualScannerWindow) {
    // The conversion runs only after a frame has been drawn, and the scanned size is refreshed
    // from the mesh extent.
    VirtualScannerIdleStep(ReadVirtualScanValues());
    UpdateScanSizeLabel(MeshRecord.Extent, VirtualScannerWindow->scanned);
  }
  // Every pass draws the window again: the pass after an event shows what
  // the event changed (the sliders are read as it draws), and while a scan
  // runs every frame asks for the next, which advances its capture cycle.
  if (VirtualScannerWindow && VirtualScannerWindow->gl) VirtualScannerWindow->gl->redraw();
  // True only while the dialog is open and a scan runs.
  return VirtualScannerWindow != nullptr && VirtualScanRunning != 0;
}

void RegisterVirtualScannerCommands() {
  RegisterCommand("ShowVirtualScannerDialog", ShowVirtualScannerDialog);
  RegisterCommand("StartVirtualScanner", StartVirtualScanner);
  RegisterCommand("ImportVirtualScanModel", ImportVirtualScanModel);
  RegisterCommand("SaveVirtualPhasesCallback", SaveVirtualPhasesCallback);
  RegisterCommand("VirtualTriangulationOnCallback", VirtualTriangulationOnCallback);
  // A new project closes the dialog by the same path as its close box, so the scan is handed over
  // first.
  RegisterNewProjectStep("virtual scanner", [] {
    if (VirtualScannerWindow) CloseVirtualScannerCallback(VirtualScannerWindow, nullptr);
  });
  RegisterIdleStep(IdleSlot::VirtualScanner, "scanning.virtual",
                   [](float) { return VirtualScannerIdle(); });
}
