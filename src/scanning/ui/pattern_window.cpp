/*
 * Loads an N-step set of projector patterns, shows them in a borderless-margin window at the top
 * right of the screen, and connects that window to the capture thread. The capture thread never
 * touches widgets: its show_pattern hook queues ShowPatternAwake through Fl::awake. There, the GUI
 * thread swaps the box's image, flushes the window and syncs with the X server, and only then
 * publishes the index in PatternOnShow for the capture to read. Completed sets come back to the
 * GUI thread the same way. StopPatternSwitching tears everything down in a fixed order: stop
 * scanning, wait for the thread, free the images and capture buffers, clear the step count, delete
 * the window, and finally deactivate the group.
 */
#include "scanning/ui/pattern_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Spinner.H>

#include <atomic>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/camera_capture.h"
#include "imaging/ui/camera_panel.h"
#include "app/view/view_hooks.h"
#include "model/command_registry.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "scanning/rt_capture.h"
#include "scanning/state.h"
#include "scanning/ui/projector_camera.h"
#include "scanning/ui/scanning_module_window.h"
// Last: Xlib defines macros (None) that clash with the names above.
#include <FL/x.H>

// A non-null window means patterns are switching: ImportPatternImages refuses to run while it is
// set, and StopPatternSwitching acts only while it is set.
Fl_Double_Window* PatternWindow = nullptr;
Fl_Box* PatternBox = nullptr;
// There are seven slots because seven steps is the largest set. Only the first CaptureStepCount
// slots are used.
Fl_Shared_Image* ProjectorPatternImages[7] = {};

const char* const kPatternWindowTitle = "Switching PS Patterns - KvqScanner Image Viewer";

namespace {

using platform::BoxIcon;

// Any step count other than 3, 4 or 5 gets the seven-step text.
const char* MissingPatternText(int steps) {
  switch (steps) {
    case 3:
      return "One of the three patterns is missing!\n\nNote: The image name must end with a "
             "digit like 0.bmp, 1.bmp, 2.bmp...";
    case 4:
      return "One of the four patterns is missing!\n\nNote: The image name must end with a "
             "digit like 0.bmp, 1.bmp, 2.bmp, 3.bmp...";
    case 5:
      return "One of the five patterns is missing!\n\nNote: The image name must end with a "
             "digit like 0.bmp, 1.bmp, 2.bmp, 3.bmp...";
    default:
      return "One of the seven patterns is missing!\n\nNote: The image name must end with a "
             "digit like 0.bmp, 1.bmp, 2.bmp, 3.bmp...";
  }
}

// The panel's group but its switch.
std::vector<Fl_Widget*> GroupWidgets() {
  std::vector<Fl_Widget*> widgets;
  for (Fl_Widget* w :
       {static_cast<Fl_Widget*>(PhaseShiftingChoice), static_cast<Fl_Widget*>(PatternDelaySpinner),
        static_cast<Fl_Widget*>(SavePsImagesButton),
        static_cast<Fl_Widget*>(DestroyPatternsButton)})
    if (w) widgets.push_back(w);
  return widgets;
}

// What the window shows on the screen (-1 blank), told to the capture.
std::atomic<int> PatternOnShow{-1};

// GUI thread: what SwitchPatternFrame asked for (data: pattern + 1, 0 blank).
void ShowPatternAwake(void* data) {
  if (!PatternBox) return;
  // data is the pattern index plus one, so that a null pointer means blank. Data 3 gives k = 2 and
  // shows slot 2; data 0 gives k = -1, as does any index outside 0..6, and the box is left empty.
  const intptr_t k = reinterpret_cast<intptr_t>(data) - 1;
  PatternBox->image(k >= 0 && k < 7 ? ProjectorPatternImages[k] : nullptr);
  PatternBox->redraw();
  // On the screen before the capture counts its frames. Only this window is
  // drawn here: whatever else waits for a redraw (the 3D view) would hold the
  // switch back for the length of its frame.
  if (PatternWindow && PatternWindow->shown() && PatternWindow->damage()) {
    PatternWindow->flush();
    PatternWindow->clear_damage();
  }
  // XSync waits until the server has handled the drawing requests, so the pattern is really on
  // screen before the index below announces it.
  XSync(fl_display, False);
  PatternOnShow = int(k);
}

void ProcessCapturedSetAwake(void*) { ProcessCapturedSet(); }

// Closing the window has the same effect as "Destroy Patterns".
void PatternWindowClosed(Fl_Widget*, void*) { StopPatternSwitching(); }

void InstallHooks() {
  // Each processed set asks for a frame of the view.
  RegisterFrameSource("scanning.capture", [] {
    // The view asks for frames only while the camera runs, real-time scanning is on, a step count
    // is set and one of the reference modes is active.
    return CameraState.Running && CaptureImageSet.RtScanning && CaptureStepCount() != 0 &&
           (ReferenceMode || ReferenceFreeMode);
  });
  CameraScannerHooks.rt_scanning = [] { return CaptureImageSet.RtScanning != 0; };
  CameraScannerHooks.switch_pattern_frame = SwitchPatternFrame;
  CameraScannerHooks.grab_pattern_frame = [](int* counter) {
    GrabPatternFrame(counter, CameraState.ColorFrame, CameraState.GrayFrame);
  };
  CameraScannerHooks.allocate_capture_images = [] {
    AllocateCaptureImages(CameraState.RoiWidth, CameraState.RoiHeight);
  };
  CameraScannerHooks.stop_pattern_switching = StopPatternSwitching;
  CameraScannerHooks.prepare_image_size = PrepareScanImageSize;
  RtCaptureHooks.show_pattern = [](int pattern) {
    // This hook is called from the capture thread, so the switch is only queued here;
    // ShowPatternAwake performs it on the GUI thread, using the plus-one encoding.
    Fl::awake(ShowPatternAwake, reinterpret_cast<void*>(intptr_t(pattern) + 1));
  };
  RtCaptureHooks.pattern_on_show = [] { return PatternOnShow.load(); };
  // Fl::awake returns 0 once the handler is queued, so this hook returns true on success.
  RtCaptureHooks.post_processing = [] { return Fl::awake(ProcessCapturedSetAwake, nullptr) == 0; };
  RtCaptureHooks.capture_size = [](int& width, int& height) {
    width = CameraState.RoiWidth;
    height = CameraState.RoiHeight;
  };
  RtCaptureHooks.with_reference_on = [] {
    return ScanModuleWindow && ScanModuleWindow->with_ref->value() != 0;
  };
  RtCaptureHooks.multi_patches_on = [] {
    return ScanModuleWindow && ScanModuleWindow->multi_patches->value() != 0;
  };
}

}  // namespace

void ShowPatternWindow(int width, int height) {
  if (PatternWindow) return;
  // The current group is cleared so the new window does not become a child of whatever group is
  // open; it is restored further down.
  Fl_Group* current = Fl_Group::current();
  Fl_Group::current(nullptr);
  // A 5-pixel margin surrounds the box on every side. The projector camera reads the pattern from
  // (5, 5) over the window size minus 10.
  auto* window = new Fl_Double_Window(width + 10, height + 10, kPatternWindowTitle);
  window->color(FL_WHITE);
  PatternBox = new Fl_Box(5, 5, width, height);
  // Filled, so that a blank shows white and not the last pattern.
  PatternBox->box(FL_THIN_DOWN_BOX);
  PatternBox->color(FL_WHITE);
  PatternBox->align(FL_ALIGN_INSIDE | FL_ALIGN_CLIP | FL_ALIGN_WRAP);
  int x = 0, y = 0, w = 0, h = 0;
  Fl::screen_work_area(x, y, w, h, 0);
  // The window goes 15 pixels in from the right edge of the work area and 30 down. For example, a
  // work area 1920 wide and a pattern 512 wide put it at x 1393.
  window->position(w - width - 15, 30);
  window->end();
  window->callback(PatternWindowClosed);
  Fl_Group::current(current);
  PatternWindow = window;
  window->show();
}

void ReleasePatternWindowImages() {
  const int steps = CaptureStepCount();
  // With no first image or no step count there is nothing to free. The box's image is cleared
  // first so that it never draws an image that has been released.
  if (!ProjectorPatternImages[0] || steps == 0) return;
  if (PatternBox) PatternBox->image(nullptr);
  for (int k = 0; k < steps; ++k) {
    if (ProjectorPatternImages[k]) ProjectorPatternImages[k]->release();
    ProjectorPatternImages[k] = nullptr;
  }
}

void ImportPatternImages(int steps) {
  if (CameraState.Running) {
    platform::ShowMessage(BoxIcon::Information, "Information",
                          "Camera is in running mode, first stop the camera, then import the "
                          "pattern images.");
    return;
  }
  if (PatternWindow) {
    platform::ShowMessage(BoxIcon::Information, "Information",
                          "Patterns are already in running mode. First destroy the pattern's "
                          "window then try again.");
    return;
  }
  ResetFileDialog();
  FileDialogRecord.Filter = FileTypeFilter({{"BMP (*.bmp)", "*.bmp"}, {"PNG (*.png)", "*.png"}});
  if (!ShowOpenFileDialog()) return;
  const std::string& path = FileDialogRecord.Path;
  // The chosen name ends in the step's digit and a four-character extension.
  const std::string stem = path.size() > 5 ? path.substr(0, path.size() - 5) : std::string();
  // The extension comes from the filter the user chose, not from the name of the file: filter
  // index 2 means ".png" and any other index means ".bmp".
  const char* extension = FileDialogRecord.FilterIndex == 2 ? ".png" : ".bmp";
  // This registers the image decoders so that Fl_Shared_Image::get can open BMP and PNG files.
  fl_register_images();
  for (int k = 0; k < steps; ++k) {
    if (ProjectorPatternImages[k]) ProjectorPatternImages[k]->release();
    ProjectorPatternImages[k] = nullptr;
    const std::string name = stem + std::to_string(k) + extension;
    Fl_Shared_Image* image = Fl_Shared_Image::get(name.c_str());
    if (image && (image->w() <= 0 || image->h() <= 0 || image->fail())) {
      image->release();
      image = nullptr;
    }
    if (!image) {
      platform::ShowMessage(BoxIcon::Warning, "Warning", MissingPatternText(steps));
      // If a file is missing, the slots loaded before it keep their images, no window opens and
      // the step count stays unset.
      return;
    }
    ProjectorPatternImages[k] = image;
  }
  ShowPatternWindow(ProjectorPatternImages[0]->w(), ProjectorPatternImages[0]->h());
  // Slot 0 is shown at once, on this thread, before the capture begins switching.
  ShowPatternAwake(reinterpret_cast<void*>(intptr_t(1)));
  SetCaptureStepCount(steps);
  CaptureImageSet.RtScanning = 1;
  // The sets update the scan as they come; the idle pass must not convert
  // the same maps again every frame.
  IdleScanUpdate = 0;
}

void StopPatternSwitching() {
  if (!PatternWindow || CaptureStepCount() == 0) return;
  // Scanning is cleared first, so the capture thread stops asking for patterns before the images
  // are freed.
  CaptureImageSet.RtScanning = 0;
  if (EnableRtScanningButton) EnableRtScanningButton->value(0);
  // A running capture thread leaves the frame it is in (a stopped camera
  // has joined its thread already).
  const double ms = 2000.0 * CameraTimings.pause_scale;
  if (CameraState.Running && ms >= 1.0) platform::SleepMilliseconds(int(ms));
  ReleasePatternWindowImages();
  ReleaseCaptureImages();
  SetCaptureStepCount(0);
  Fl_Double_Window* window = PatternWindow;
  // The globals are nulled before the window is deleted, so a ShowPatternAwake still in the queue
  // finds no box and does nothing.
  PatternWindow = nullptr;
  PatternBox = nullptr;
  window->hide();
  Fl::delete_widget(window);
  for (Fl_Widget* w : GroupWidgets()) w->deactivate();
}

void EnableRtScanningCallback() {
  Fl_Light_Button* button = EnableRtScanningButton;
  if (!button) return;
  if (CameraState.Running) {
    // While the camera runs, the button is put back to match the preview state.
    button->value(CameraState.InWindowPreview ? 1 : 0);
    platform::ShowMessage(BoxIcon::Information, "Information",
                          "Live Cam is already in running mode. First stop it then try again.");
    return;
  }
  // Switching on its own cannot be turned off from this button, so the button is forced back on.
  if (PatternWindow && CaptureStepCount() != 0 && !button->value()) {
    button->value(1);
    return;
  }
  const bool on = button->value() != 0;
  for (Fl_Widget* w : GroupWidgets()) on ? w->activate() : w->deactivate();
  CameraState.InWindowPreview = on ? 1 : 0;
}

void RegisterPatternWindowCommands() {
  InstallHooks();
  // Each phase-shifting step count has its own import command.
  RegisterCommand("ImportPatternImages3", [] { ImportPatternImages(3); });
  RegisterCommand("ImportPatternImages4", [] { ImportPatternImages(4); });
  RegisterCommand("ImportPatternImages5", [] { ImportPatternImages(5); });
  RegisterCommand("ImportPatternImages7", [] { ImportPatternImages(7); });
  RegisterCommand("StopPatternSwitching", StopPatternSwitching);
  RegisterCommand("EnableRtScanningCallback", EnableRtScanningCallback);
  RegisterCommand("SavePsImagesCallback", SavePsImagesCallback);
  RegisterCommand("PatternDelayCallback", [] {
    // The spinner may not exist yet, so it is checked before its value is read.
    if (PatternDelaySpinner) SetPatternDelay(int(PatternDelaySpinner->value()));
  });
  RegisterRtCaptureSteps();
  RegisterProjectorCameraStandIn();
}
