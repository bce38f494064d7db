/*
 * Builds the camera module's side panel, a scroll of framed groups of spinners, choices and
 * buttons, inside whatever FLTK group is current, and wires each control to the capture state.
 * Choices and a few buttons write CameraState fields directly (filter, flip, colour mode,
 * requested resolution, ROI size, FPS overlay). Spinners, sliders and the Lines, Record and ON
 * buttons go through SyncCameraPanelValues, which reads them all and passes the whole set to
 * SetCameraPanelValues. The widget pointers below stay null until BuildCameraPanel runs, so the
 * hooks return early before it. RegisterCameraPanel registers the build, show, hide and close
 * commands and installs the reset used after a stop.
 */
#include "imaging/ui/camera_panel.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/ui/ask_width_height.h"
#include "app/ui/main_menu.h"
#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "app/ui/slider_input.h"
#include "imaging/camera_capture.h"
#include "imaging/ui/cam_para_dialog.h"
#include "imaging/ui/camera_gui.h"
#include "model/command_registry.h"
#include "model/model_lifecycle.h"
#include "platform/clock.h"

// Set by BuildCameraPanel and null before it. SyncCameraPanelValues checks only
// CamArgumentSpinner, so it relies on all of these being built in the same call.
Fl_Spinner* CamArgumentSpinner = nullptr;
Fl_Spinner* RoiXSpinner = nullptr;
Fl_Spinner* RoiYSpinner = nullptr;
Fl_Spinner* FilterStrengthSpinner = nullptr;
Fl_Choice* GrayRgbChoice = nullptr;
Fl_Light_Button* RecordVideoButton = nullptr;
Fl_Light_Button* RecordOnButton = nullptr;
Fl_Spinner* RecordFpsSpinner = nullptr;
Fl_Light_Button* LinesButton = nullptr;
FL_SliderInput* BrightnessInput = nullptr;
FL_SliderInput* ContrastInput = nullptr;
Fl_Light_Button* InWindowPreviewButton = nullptr;
Fl_Light_Button* LiveWindowButton = nullptr;
Fl_Light_Button* EnableRtScanningButton = nullptr;
Fl_Choice* PhaseShiftingChoice = nullptr;
Fl_Spinner* PatternDelaySpinner = nullptr;
Fl_Button* SavePsImagesButton = nullptr;
Fl_Button* DestroyPatternsButton = nullptr;

namespace {

// A size read from a "WxH" label by ParseSize.
struct Size {
  int width, height;
};

// The first resolution item; picking it requests a width and height of 0.
const char* const kAuto = "Auto           ";  // the word and eleven spaces
// Each label is also its item's callback data, and ResolutionItemCallback parses that text, so
// entries must keep the "WxH" form. The "2046x2046" item gets a divider before "Custom".
const char* const kResolutions[] = {"320x240",   "352x288",   "640x360",   "640x480",
                                    "800x600",   "832x608",   "1024x768",  "1152x864",
                                    "1280x720",  "1280x800",  "1280x1024", "1400x900",
                                    "1600x900",  "1680x1050", "1920x1080", "2046x2046"};
// Item 0, "400x400", is the initial pick, which is why BuildCameraPanel sets the ROI to 400 by
// 400.
const char* const kRois[] = {"400x400",  "256x256",   "320x240",  "352x288",  "300x300",
                             "440x440",  "512x512",   "640x360",  "640x480",  "800x600",
                             "832x608",  "1024x768",  "1152x864", "1280x720", "1280x800",
                             "1280x1024", "1400x900", "1600x900", "1680x1050", "1920x1080",
                             "2046x2046"};
// CameraFilterCallback turns a label's position here into CameraFilter, so this order must match
// that enum's order, e.g. "GAUSSIAN" at index 2 becomes CameraFilter(2).
const char* const kFilters[] = {"NONE",           "BILATERAL",       "GAUSSIAN",     "MEDIAN",
                                "BLUR",           "EQUALIZE",        "NEGATIVE IMAGE",
                                "LIGHT SHARPNESS", "HARD SHARPNESS", "LIGHT EMBOSS", "HARD EMBOSS",
                                "BOUNDRY EXTRACTION", "ADAPTIVE THRESHOLD"};
// CameraFlipCallback compares these labels by text, so renaming one here also needs a change
// there.
const char* const kFlips[] = {"None", "Vertical", "Horizontal"};
// The position becomes CameraColorMode, e.g. "GRAY" at index 1 becomes CameraColorMode(1).
const char* const kColorModes[] = {"RGB", "GRAY", "RED only", "GREEN only", "BLUE only"};
// Entry 0 is a heading with no callback; entries 1 to 4 are paired with the import commands in
// BuildCameraPanel.
const char* const kMethods[] = {"Phase-shifting Methods", "  3-Step", "  4-Step", "  5-Step",
                                "  7-Step"};

// The brightness and contrast fields tell the snapshot of every change,
// typed or slid.
class PanelSliderInput : public FL_SliderInput {
 public:
  using FL_SliderInput::FL_SliderInput;
  // The base handler runs first so the field and slider already hold the new value. The snapshot
  // is then taken after every event, including events that change nothing.
  int handle(int event) override {
    const int handled = FL_SliderInput::handle(event);
    SyncCameraPanelValues();
    return handled;
  }
};

// A part that fails to parse stays 0, e.g. "1280x720" gives {1280, 720} and "640" gives {640, 0}.
Size ParseSize(const char* label) {
  Size s{0, 0};
  std::sscanf(label, "%dx%d", &s.width, &s.height);
  return s;
}

// The picked item's label, or null (and "NULL" on standard output) when
// none is picked.
const char* PickedLabel(Fl_Widget* widget) {
  // mvalue() is null when no item is picked.
  const Fl_Menu_Item* item = static_cast<Fl_Choice*>(widget)->mvalue();
  if (!item || !item->label()) {
    std::fputs("NULL\n", stdout);
    std::fflush(stdout);
    return nullptr;
  }
  return item->label();
}

// Compares text, not pointers, and returns -1 when the label is absent; callers then leave the
// state unchanged.
template <size_t N>
int IndexOf(const char* const (&table)[N], const char* label) {
  for (size_t i = 0; i < N; ++i)
    if (std::string(table[i]) == label) return int(i);
  return -1;
}

// Labels outside kFilters leave CameraState.Filter as it was.
void CameraFilterCallback(Fl_Widget* widget, void*) {
  const char* label = PickedLabel(widget);
  if (!label) return;
  const int index = IndexOf(kFilters, label);
  if (index >= 0) CameraState.Filter = CameraFilter(index);
}

// "Vertical" clears FlipAboutHorizontalAxis and "Horizontal" sets it; "None" only turns flipping
// off and keeps the last axis. Any other label changes nothing.
void CameraFlipCallback(Fl_Widget* widget, void*) {
  const char* label = PickedLabel(widget);
  if (!label) return;
  const std::string picked = label;
  if (picked == "None") {
    CameraState.FlipOn = 0;
  } else if (picked == "Horizontal") {
    CameraState.FlipOn = 1;
    CameraState.FlipAboutHorizontalAxis = 1;
  } else if (picked == "Vertical") {
    CameraState.FlipOn = 1;
    CameraState.FlipAboutHorizontalAxis = 0;
  }
}

void CameraColorModeCallback(Fl_Widget* widget, void*) {
  const char* label = PickedLabel(widget);
  if (!label) return;
  const int index = IndexOf(kColorModes, label);
  if (index >= 0) CameraState.ColorMode = CameraColorMode(index);
}

// data is the kResolutions label pointer given to AddItem, e.g. "1024x768" requests 1024 by 768.
void ResolutionItemCallback(Fl_Widget*, void* data) {
  const Size s = ParseSize(static_cast<const char*>(data));
  CameraState.RequestedWidth = s.width;
  CameraState.RequestedHeight = s.height;
}

// Auto is stored as a requested size of 0 by 0.
void AutoResolutionCallback(Fl_Widget*, void*) {
  CameraState.RequestedWidth = CameraState.RequestedHeight = 0;
}

// Sets only the ROI size; the ROI's X and Y come from their spinners through the snapshot.
void RoiItemCallback(Fl_Widget*, void* data) {
  const Size s = ParseSize(static_cast<const char*>(data));
  CameraState.RoiWidth = s.width;
  CameraState.RoiHeight = s.height;
}

// Both custom sizes: the prompt preset to 2046; OK takes the leading
// digits of each field (0 when there are none).
bool AskCustomSize(int& width, int& height) {
  // Both buffers are 256 bytes, so the single size passed to the prompt fits either one.
  char w[256] = "2046", h[256] = "2046";
  // On cancel, width and height are left as the caller set them.
  if (!AskWidthAndHeight(w, h, sizeof w)) return false;
  width = std::atoi(w);
  height = std::atoi(h);
  return true;
}

void CustomCameraResolutionCallback(Fl_Widget*, void*) {
  int w = 0, h = 0;
  if (!AskCustomSize(w, h)) return;
  CameraState.RequestedWidth = w;
  CameraState.RequestedHeight = h;
  // Echoes the size to standard output, e.g. 800 by 600 prints "SetCAMWidth = 800SetCAMHeight =
  // 600".
  std::printf("SetCAMWidth = %dSetCAMHeight = %d\n", w, h);
  std::fflush(stdout);
}

void CustomRoiCallback(Fl_Widget*, void*) {
  int w = 0, h = 0;
  if (!AskCustomSize(w, h)) return;
  CameraState.RoiWidth = w;
  CameraState.RoiHeight = h;
  std::printf("CapScrW = %dCapScrH = %d\n", w, h);
  std::fflush(stdout);
}

// Used by controls whose values reach the capture state only through the snapshot.
void SyncCallback(Fl_Widget*, void*) { SyncCameraPanelValues(); }

// Written straight to CameraState; the snapshot has no FPS overlay field.
void FpsOverlayCallback(Fl_Widget* widget, void*) {
  CameraState.FpsOverlay = static_cast<Fl_Light_Button*>(widget)->value() ? 1 : 0;
}

void SaveCameraImageButtonCallback(Fl_Widget*, void*) { SaveCameraImageCallback(); }

// ON and FPS can be used only while Record Video is checked. Unchecking greys them out without
// clearing ON's value. The snapshot is taken last so record_video holds the new state.
void RecordVideoCallback(Fl_Widget* widget, void*) {
  const bool on = static_cast<Fl_Light_Button*>(widget)->value() != 0;
  if (on) {
    RecordOnButton->activate();
    RecordFpsSpinner->activate();
  } else {
    RecordOnButton->deactivate();
    RecordFpsSpinner->deactivate();
  }
  SyncCameraPanelValues();
}

// According to camera_gui.cpp, the call does nothing unless the capture is running, so the button
// can be toggled without effect while the camera is stopped.
void InWindowPreviewCallback(Fl_Widget* widget, void*) {
  SetCameraInWindowPreview(static_cast<Fl_Light_Button*>(widget)->value() != 0);
}

// Does nothing while the capture is stopped. Turning on relies on OpenCameraLiveWindow ignoring a
// window that is already shown. Turning off clears the flag before the pause. The pause is 200 ms
// scaled by pause_scale (0.5 gives 100 ms) and blocks the GUI thread.
void LiveWindowCallback(Fl_Widget* widget, void*) {
  if (!CameraState.Running) return;
  if (static_cast<Fl_Light_Button*>(widget)->value()) {
    OpenCameraLiveWindow();
  } else if (CameraState.LiveWindowShown) {
    CameraState.LiveWindowShown = 0;
    // The thread's last frame for the window is posted before it goes.
    platform::SleepMilliseconds(int(200 * CameraTimings.pause_scale));
    CloseCameraLiveWindow();
  }
}

void CameraSettingsCallback(Fl_Widget*, void*) {
  // The dialog header treats generation 0 as no open capture, and no dialog is opened then.
  if (!OpenCaptureGeneration()) return;
  // 10 right and 60 below the main window's top left corner, or at (10, 60) when there is no main
  // window. The returned dialog is not kept because it deletes itself once hidden.
  const int x = MainWindow ? MainWindow->x() + 10 : 10, y = MainWindow ? MainWindow->y() + 60 : 60;
  ShowCamParaDialog(x, y);
}

void StartCameraButtonCallback(Fl_Widget*, void*) {
  StartCameraCallback();
  // A start shows the in-window preview; the button says so.
  if (CameraState.Running && InWindowPreviewButton) InWindowPreviewButton->value(1);
}

// Adapters from FLTK's callback signature to the capture commands.
void StopCameraButtonCallback(Fl_Widget*, void*) { StopCameraCallback(); }
void StartCameraIn3DButtonCallback(Fl_Widget*, void*) { StartCameraIn3DCallback(); }

// The real-time scanning group calls the scanner's commands, which the
// real-time scanner registers.
void RunScannerCommand(Fl_Widget*, void* name) { RunCommand(static_cast<const char*>(name)); }

// Creates a new Fl_Group, which becomes current, so the widgets made after it land inside it. Each
// caller closes it with Fl_Group::current()->end() before starting the next frame. It is 215 wide
// at x 10 inside the 235-wide scroll.
Fl_Group* Frame(int y, int h, const char* title = nullptr) {
  auto* group = new Fl_Group(10, y, 215, h, title);
  group->box(FL_THIN_DOWN_FRAME);
  if (title) {
    group->labelsize(11);
    group->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  }
  return group;
}

Fl_Spinner* Spinner(int x, int y, int w, const char* label, double lo, double hi, double step,
                    double value, const char* tip) {
  // Every spinner is 25 tall, takes integers only, and calls SyncCallback on each change. A caller
  // that needs another action replaces the callback, as the Delay spinner does.
  auto* s = new Fl_Spinner(x, y, w, 25, label);
  s->type(FL_INT_INPUT);
  s->format("%.0f");
  s->range(lo, hi);
  s->step(step);
  s->value(value);
  s->labelsize(10);
  s->textsize(10);
  s->align(FL_ALIGN_TOP_LEFT);
  s->tooltip(tip);
  s->when(FL_WHEN_CHANGED);
  s->callback(SyncCallback);
  return s;
}

Fl_Choice* Choice(int x, int y, const char* label, const char* tip) {
  // 100 wide by default; callers resize a choice whose labels are longer.
  auto* c = new Fl_Choice(x, y, 100, 25, label);
  c->labelsize(10);
  c->textsize(10);
  c->align(FL_ALIGN_TOP_LEFT);
  c->tooltip(tip);
  return c;
}

// Adds an item by its exact label (no menu-path parsing of '/', '&', '_').
void AddItem(Fl_Choice* choice, const char* label, Fl_Callback* callback = nullptr,
             void* data = nullptr, int flags = 0) {
  // Adds a placeholder "x" so that add() does no path parsing, then points the item at the real
  // label. FLTK's label() keeps the pointer rather than a copy, so the label must outlive the
  // menu; every caller passes literals or static tables.
  const int index = choice->add("x", 0, callback, data, flags);
  const_cast<Fl_Menu_Item*>(&choice->menu()[index])->label(label);
}

template <class Button>
Button* MakeButton(int x, int y, int w, int h, const char* label, const char* tip, Fl_Callback* cb,
                   void* data = nullptr) {
  // The callback is set only when one is given, so a button made without one keeps FLTK's default.
  auto* b = new Button(x, y, w, h, label);
  b->labelsize(10);  // the panel's labels are all size 10
  b->tooltip(tip);
  if (cb) b->callback(cb, data);
  return b;
}

// The slider inputs' label and field text in the panel's size.
void SizeTen(FL_SliderInput* s) {
  // The field is the public input member, sized apart from the label.
  s->labelsize(10);
  s->input->textsize(10);
}

// Runs only once the panel is built. Clears the recording, Lines and RT-scanning toggles, greys
// out the controls that depend on them, then takes a new snapshot so the values no longer report
// lines or recording. It is installed as reset_panel_after_stop.
void ResetPanelAfterStop() {
  if (!RecordVideoButton) return;
  RecordOnButton->value(0);
  LinesButton->value(0);
  RecordVideoButton->value(0);
  RecordOnButton->deactivate();
  RecordFpsSpinner->deactivate();
  EnableRtScanningButton->value(0);
  PhaseShiftingChoice->deactivate();
  PatternDelaySpinner->deactivate();
  SavePsImagesButton->deactivate();
  DestroyPatternsButton->deactivate();
  SyncCameraPanelValues();
}

// Sets CameraPanelShown, then lays out the main window again at its current size: the view
// reshaped, the GL view moved below the menu bar and given the window's size, the window and menu
// bar resized, and everything redrawn.
void ShowOrHide(bool show) {
  CameraPanelShown = show ? 1 : 0;
  if (MainWindow) {
    ReshapeView(MainWindow->w(), MainWindow->h());
    if (GlutView) {
      GlutView->make_current();
      GlutView->position(0, kMenuBarHeight);
      GlutView->size(MainWindow->w(), MainWindow->h());
    }
    MainWindow->SetSize(MainWindow->w(), MainWindow->h());
    if (MenuBar) {
      MenuBar->resize(0, 0, MainWindow->w(), kMenuBarHeight);
      MenuBar->redraw();
    }
    MainWindow->redraw();
  }
  // Only hiding unchecks the menu item; showing leaves its check as it is.
  if (!show) SetMainMenuCheck("3D Scanning/Camera Module", false);
}

}  // namespace

// Returns early before the panel is built. Every call sends all fields together, not only the one
// that changed.
void SyncCameraPanelValues() {
  if (!CamArgumentSpinner) return;
  CameraPanelValues v;
  v.cam_argument = CamArgumentSpinner->value();
  v.roi_x = RoiXSpinner->value();
  v.roi_y = RoiYSpinner->value();
  v.filter_strength = FilterStrengthSpinner->value();
  v.brightness = BrightnessInput->slider->value();
  v.contrast = ContrastInput->slider->value();
  v.lines = LinesButton->value() != 0;
  v.record_video = RecordVideoButton->value() != 0;
  v.record_on = RecordOnButton->value() != 0;
  v.fps = RecordFpsSpinner->value();
  SetCameraPanelValues(v);
}

// Builds into the group that is current at the call and, if there is one, closes it at the end.
void BuildCameraPanel() {
  Fl_Group* window = Fl_Group::current();
  // The frames below run from y 10 to 590, inside the scroll's 595 height.
  auto* scroll = new Fl_Scroll(0, 0, 235, 595);

  Frame(10, 95);
  CamArgumentSpinner = Spinner(15, 30, 100, "Cam Argument", 0, 100, 1, 0,
                               "Take this as a camera port number. Default/First camera is always "
                               "available on '0'. \n\nIt can be 1,2,3,... based on how many devices "
                               "attached to the computer.");
  Fl_Choice* resolution = Choice(120, 30, "Cam Resolution",
                                 "Select the default resolution of the camera. Auto means that "
                                 "system will detect camera resolution automatically.");
  AddItem(resolution, kAuto, AutoResolutionCallback);
  for (const char* label : kResolutions)
    AddItem(resolution, label, ResolutionItemCallback, const_cast<char*>(label),
            std::string(label) == "2046x2046" ? FL_MENU_DIVIDER : 0);
  AddItem(resolution, "Custom", CustomCameraResolutionCallback);
  // Shows Auto without running its callback, so the requested size is not set here.
  resolution->value(0);
  Fl_Choice* roi = Choice(15, 75, "Desired ROI", "Select the desired Region of Interest (ROI).");
  for (const char* label : kRois)
    AddItem(roi, label, RoiItemCallback, const_cast<char*>(label),
            std::string(label) == "2046x2046" ? FL_MENU_DIVIDER : 0);
  AddItem(roi, "Custom", CustomRoiCallback);
  roi->value(0);
  // Matches the initial "400x400" pick, because value() selects an item without running its
  // callback.
  CameraState.RoiWidth = CameraState.RoiHeight = 400;
  RoiXSpinner = Spinner(120, 75, 48, "ROI - X", 0, 1920, 1, 0,
                        "Enter the 'X' coordinate of the required Region of Interest. X starts "
                        "from the top left corner of the screen.");
  RoiYSpinner = Spinner(172, 75, 48, "ROI - Y", 0, 1280, 1, 0,
                        "Enter the 'Y' coordinate of the required Region of Interest. Y starts "
                        "from the top left corner of the screen.");
  // Closes the frame group that Frame() opened.
  Fl_Group::current()->end();

  Frame(110, 45);
  // The filters' choice at x 13 and 144 wide, not 15 and 100, so that
  // "BOUNDRY EXTRACTION" shows whole; the spinner beside it at x 159 and 61
  // wide, not 120 and 100, its label inside the frame.
  FilterStrengthSpinner =
      Spinner(159, 125, 61, "Filter Strength", 3, 99, 2, 3,
              "Adjust the filter strength. Note: This value will not have any effect for these "
              "filters (EQUALIZE, NEGATIVE IMAGE, LIGHT SHARPNESS, HARD SHARPNESS, LIGHT EMBOSS, "
              "HARD EMBOSS).");
  Fl_Choice* filters = Choice(13, 125, "Filters", "Select noise removal or blurring filter.");
  filters->size(144, 25);
  for (const char* label : kFilters) AddItem(filters, label);
  filters->value(0);
  filters->callback(CameraFilterCallback);
  Fl_Group::current()->end();

  Frame(160, 45);
  Fl_Choice* flip = Choice(120, 175, "Flip", "Flip the video into horizontal or vertical direction.");
  for (const char* label : kFlips) AddItem(flip, label);
  flip->value(0);
  flip->callback(CameraFlipCallback);
  GrayRgbChoice = Choice(
      15, 175, "Gray - RGB",
      "Select the video output format. (RED/GREEN/BLUE only) means that only RED or GREEN or BLUE "
      "color will be extracted from the video and displayed. In case of scanning module, there "
      "might be a case when we have a color strip (phase shifted) patterns, so at that time we "
      "only need to extract one red/blue/green color, this feature will do that.");
  for (const char* label : kColorModes) AddItem(GrayRgbChoice, label);
  GrayRgbChoice->value(0);
  GrayRgbChoice->callback(CameraColorModeCallback);
  Fl_Group::current()->end();

  Frame(210, 45);
  RecordVideoButton = MakeButton<Fl_Light_Button>(
      15, 225, 100, 25, "Record Video",
      "If you want to record videos, check this button first then press Start Cam. If the camera "
      "is initialized first before checking this button, videos will not be recorded then.",
      RecordVideoCallback);
  RecordOnButton = MakeButton<Fl_Light_Button>(
      120, 225, 45, 25, "ON",
      "Press to start video recording. Both color and gray videos mode can be recorded. The "
      "videos will be saved in the installation folder which is C:\\Program Files\\SORVANE "
      "SCANNER\\CapturedVideos\\",
      SyncCallback);
  RecordOnButton->deactivate();
  RecordFpsSpinner = Spinner(170, 225, 50, "FPS", 1, 1000, 1, 25,
                             "Specify the frames per second (fps) you want. ");
  RecordFpsSpinner->deactivate();
  Fl_Group::current()->end();

  Frame(260, 45);
  LinesButton = MakeButton<Fl_Light_Button>(
      15, 275, 48, 25, "Lines",
      "Show the center lines. It could be used for making the same centers of projector and "
      "camera lenses.",
      SyncCallback);
  auto* fps = MakeButton<Fl_Light_Button>(
      67, 275, 48, 25, "Fps",
      "If it is checked, the current frames per second (FPS) of the camera will be displayed at "
      "the top left corner.",
      FpsOverlayCallback);
  // Fps and InV start checked; InV's state matches what StartCameraButtonCallback sets after a
  // start.
  fps->value(1);
  InWindowPreviewButton = MakeButton<Fl_Light_Button>(
      120, 275, 45, 25, "InV",
      "Show/Hide the live video screen that is displaying inside of the Window.",
      InWindowPreviewCallback);
  InWindowPreviewButton->value(1);
  LiveWindowButton = MakeButton<Fl_Light_Button>(
      170, 275, 50, 25, "OutV", "Show/Hide the live video with the current resolution.",
      LiveWindowCallback);
  Fl_Group::current()->end();

  Frame(310, 45);
  // PanelSliderInput, so each change to brightness (-255 to 255) or contrast (-100 to 500) is sent
  // in a snapshot; both start at 0.
  BrightnessInput = new PanelSliderInput(15, "Brightness");
  SizeTen(BrightnessInput);
  BrightnessInput->slider->range(-255, 255);
  BrightnessInput->SetValue(0);
  BrightnessInput->tooltip("Adjust brightness of the captured frame.");
  ContrastInput = new PanelSliderInput(120, "Contrast");
  SizeTen(ContrastInput);
  ContrastInput->slider->range(-100, 500);
  ContrastInput->SetValue(0);
  ContrastInput->tooltip("Adjust contrast of the captured frame.");
  Fl_Group::current()->end();

  Frame(360, 65);
  auto* start = MakeButton<Fl_Button>(15, 365, 100, 25, "Start Cam",
                                      "Press to initialize the camera.", StartCameraButtonCallback);
  start->color(fl_rgb_color(235, 235, 235));
  auto* stop = MakeButton<Fl_Button>(120, 365, 100, 25, "Stop Cam", "Press to stop the camera.",
                                     StopCameraButtonCallback);
  stop->color(fl_rgb_color(240, 235, 235));
  MakeButton<Fl_Button>(15, 395, 100, 25, "Save Image",
                        "Press this button to capture the current frame. Captured frame or image "
                        "will be saved in the installation folder which is C:\\Program "
                        "Files\\SORVANE SCANNER\\CapturedImages\\",
                        SaveCameraImageButtonCallback);
  auto* settings = MakeButton<Fl_Button>(
      120, 395, 100, 25, "Cam Settings",
      "Press to open the camera driver config dialog. It will allow you to change the basic video "
      "and camera settings.\nSometimes you need to set the exact 'Cam Argument' in order to change "
      "the camera driver settings. If you can't change camera driver settings with 'Cam "
      "Argument=0' then try 'Cam Argument=1', or 'Cam Argument=2', sometimes it works.",
      CameraSettingsCallback);
  settings->color(fl_rgb_color(235, 235, 235));
  Fl_Group::current()->end();

  Frame(430, 50, "Show Live Cam in 3D Display");
  // "Clear Screen" runs the same stop command as "Stop Cam".
  MakeButton<Fl_Button>(15, 450, 100, 25, "Clear Screen",
                        "Before pressing 'Start Cam' button, it is recommended to clear the screen.",
                        StopCameraButtonCallback);
  auto* start3d = MakeButton<Fl_Button>(
      120, 450, 100, 25, "Start Cam",
      "Press this button to show your Live Cam in 3D environment. You will be able to control "
      "your 2D camera scene same like a 3D model.",
      StartCameraIn3DButtonCallback);
  start3d->color(fl_rgb_color(235, 235, 235));
  Fl_Group::current()->end();

  Frame(490, 100);
  EnableRtScanningButton = MakeButton<Fl_Light_Button>(
      15, 495, 205, 25, "Enable RT Scanning (Switch Patterns)",
      "Press this button to enable the real-time 3D scanning module.\n\nSteps for 3D scanning:\n1. "
      "Create 4 sinusoidal fringe patterns and save to the disk from Menu->3D Scanning->Generate "
      "Sinusoidal Patterns\n2. Select 4-step phase-shifting method from the below drop-down menu "
      "and open the saved sinusoidal fringe patterns.\n3. Start the camera by pressing 'Start "
      "Cam' button.\n4. Start point cloud rendering by pressing 'Start Point Cloud Rendering' "
      "button from the Structured Light 3D Scanning Module.",
      RunScannerCommand, const_cast<char*>("EnableRtScanningCallback"));
  PhaseShiftingChoice = Choice(15, 525, nullptr,
                               "Select the phase-shifting method. (4-step method gives good results.)");
  AddItem(PhaseShiftingChoice, kMethods[0]);
  static const char* const kImports[] = {"ImportPatternImages3", "ImportPatternImages4",
                                         "ImportPatternImages5", "ImportPatternImages7"};
  // Pairs kMethods[i] with kImports[i - 1], e.g. "  4-Step" runs "ImportPatternImages4".
  for (int i = 1; i < 5; ++i)
    AddItem(PhaseShiftingChoice, kMethods[i], RunScannerCommand, const_cast<char*>(kImports[i - 1]));
  // 136 wide, not 100, so that "Phase-shifting Methods" shows whole; the
  // "Delay" spinner at x 180 and 40 wide, not 150 and 70, its label left of
  // it (above, it would lie on the button over it).
  PhaseShiftingChoice->size(136, 25);
  // The heading shows first and has no callback; the whole RT-scanning group starts disabled.
  PhaseShiftingChoice->value(0);
  PhaseShiftingChoice->deactivate();
  PatternDelaySpinner = Spinner(
      180, 525, 40, "Delay", 1, 300, 1, 20,
      "Specify the delay between (current and the next) fringe patterns. If you use a slow "
      "camera/computer and getting some long strips onto the scanned object, then increase the "
      "delay value. Lower value increases the scanning speed and vice versa.");
  PatternDelaySpinner->align(FL_ALIGN_LEFT);
  // This replaces the spinner's SyncCallback, so changing the delay runs the scanner command and
  // takes no snapshot.
  PatternDelaySpinner->callback(RunScannerCommand, const_cast<char*>("PatternDelayCallback"));
  PatternDelaySpinner->deactivate();
  SavePsImagesButton = MakeButton<Fl_Button>(
      15, 555, 100, 30, "Save PS Images",
      "In order to save real-time phase shifting images, just press this button and all images "
      "will be saved in \\Documents\\SORVANE SCANNER\\CapturedImages\\",
      RunScannerCommand, const_cast<char*>("SavePsImagesCallback"));
  SavePsImagesButton->deactivate();
  DestroyPatternsButton = MakeButton<Fl_Button>(
      120, 555, 100, 30, "Destroy Patterns", "Press to destroy the pattern switching window.",
      RunScannerCommand, const_cast<char*>("StopPatternSwitching"));
  DestroyPatternsButton->deactivate();
  Fl_Group::current()->end();

  scroll->end();
  // When built inside a window, the scroll becomes its resizable child so the panel can grow with
  // it.
  if (window) {
    window->resizable(scroll);
    window->end();
    window->redraw();
  }
  // Sends the starting values once, before any control is touched.
  SyncCameraPanelValues();
}

void ShowCameraPanel() { ShowOrHide(true); }
void HideCameraPanel() { ShowOrHide(false); }

// Does nothing without a panel. Stops the camera, turns recording off and greys out its controls,
// takes a new snapshot and hides the panel. An exception from any of these steps is printed and
// stops the steps after it; it does not escape to the caller.
void CloseCameraModuleCallback() {
  if (!CameraPanel) return;
  try {
    StopCameraCallback();
    if (RecordVideoButton) {
      RecordVideoButton->value(0);
      RecordOnButton->deactivate();
      RecordFpsSpinner->deactivate();
      SyncCameraPanelValues();
    }
    HideCameraPanel();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
  }
}

void RegisterCameraPanel() {
  RegisterCommand("BuildCameraPanel", BuildCameraPanel);
  RegisterCommand("ShowCameraPanel", ShowCameraPanel);
  RegisterCommand("HideCameraPanel", HideCameraPanel);
  RegisterCommand("CloseCameraModuleCallback", CloseCameraModuleCallback);
  // Also runs when a new project starts, after the "camera" stop step that InstallCameraGui
  // registers.
  RegisterNewProjectStep("camera panel", CloseCameraModuleCallback);
  // The capture side calls this after a stop to reset the panel's toggles.
  CameraGuiHooks.reset_panel_after_stop = ResetPanelAfterStop;
}
