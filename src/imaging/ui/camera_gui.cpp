#include "imaging/ui/camera_gui.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <opencv2/core.hpp>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "imaging/camera_capture.h"
#include "imaging/ui/calibration_dialog.h"
#include "imaging/ui/camera_panel.h"
#include "imaging/ui/quorvel_image_box.h"
#include "model/command_registry.h"
#include "model/model_lifecycle.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include <FL/x.H>

namespace {

constexpr int kParked = -100000;
const char* const kLiveWindowTitle = "Camera Viewer - Live Video";

std::thread::id GuiThread;

// The preview box shows its own buffer: the mailbox swaps the newest frame
// into it, and the wrapper around the previous one goes first, so the box
// never draws pixels the capture thread may be writing.
cv::Mat PreviewShown;
std::unique_ptr<Fl_RGB_Image> PreviewWrapper;

std::unique_ptr<Quorvel::ImageBox> LiveWindow;
cv::Mat LiveShown;

void ShowCameraPreview(void*) {
  if (!CameraState.PreviewMail.Take(PreviewShown)) return;
  if (!CameraPreviewBox || !CameraPreviewWindow || PreviewShown.empty()) return;
  CameraPreviewBox->image(nullptr);
  PreviewWrapper = std::make_unique<Fl_RGB_Image>(PreviewShown.data, PreviewShown.cols,
                                                  PreviewShown.rows, PreviewShown.channels(),
                                                  int(PreviewShown.step));
  CameraPreviewBox->image(PreviewWrapper.get());
  CameraPreviewWindow->redraw();
}

void RefreshTexture(void*) { RefreshCameraTexture(); }

void ShowLiveFrame(void*) {
  if (!CameraState.LiveWindowMail.Take(LiveShown)) return;
  if (LiveWindow && LiveWindow->GetWin()->shown()) LiveWindow->SetImage(LiveShown);
}

bool PostToGui(CameraPost kind) {
  Fl_Awake_Handler handler = kind == CameraPost::Preview   ? ShowCameraPreview
                             : kind == CameraPost::Texture ? RefreshTexture
                                                           : ShowLiveFrame;
  return Fl::awake(handler, nullptr) == 0;
}

// A function the capture thread hands to the GUI thread, which runs it
// (and owns it) when it gets to it.
void RunPosted(void* data) {
  const std::unique_ptr<std::function<void()>> function(static_cast<std::function<void()>*>(data));
  (*function)();
}

bool PostToGuiLater(std::function<void()> function) {
  if (std::this_thread::get_id() == GuiThread) {
    function();
    return true;
  }
  auto owned = std::make_unique<std::function<void()>>(std::move(function));
  // A full queue empties as the GUI thread runs; but a GUI thread that
  // joins this thread runs nothing, so the thread gives up after a while.
  for (int tries = 0; Fl::awake(RunPosted, owned.get()) != 0; ++tries) {
    if (tries == 100) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  owned.release();
  return true;
}

// Handles events until that much time has passed.
void WaitWithEvents(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const double left =
        std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    Fl::wait(left);
  }
}

bool PreviewRunning() {
  return CameraState.Running && CameraState.InWindowPreview && !CameraState.Display3D;
}

// The preview window above the bottom right of the view, left of the
// camera panel; or off the screen.
void PutPreview(bool shown) {
  if (!CameraPreviewWindow) return;
  if (!shown || !MainWindow) {
    CameraPreviewWindow->position(kParked, kParked);
    return;
  }
  int x = 0, y = 0, w = 0, h = 0;
  ScreenWorkArea(x, y, w, h);
  const int panel = CameraPanel ? CameraPanel->w() : kCameraPanelWidth;
  CameraPreviewWindow->position(x + MainWindow->w() - panel - 201, y + MainWindow->h() - 224);
  // Above the OpenGL view, which the main window makes after it.
  if (CameraPreviewWindow->shown()) XRaiseWindow(fl_display, fl_xid(CameraPreviewWindow));
}

}  // namespace

void PlaceCameraPreview() { PutPreview(PreviewRunning()); }

void SetCameraInWindowPreview(bool on) {
  if (!CameraState.Running) return;
  CameraState.InWindowPreview = on ? 1 : 0;
  PlaceCameraPreview();
}

void OpenCameraLiveWindow() {
  if (!CameraState.Running || CameraState.LiveWindowShown) return;
  const int w = CameraState.RoiWidth, h = CameraState.RoiHeight;
  if (!LiveWindow) LiveWindow = std::make_unique<Quorvel::ImageBox>(0, 0, w, h, kLiveWindowTitle);
  LiveWindow->SetWinSize(w, h, 0);
  int ax = 0, ay = 0, aw = 0, ah = 0;
  ScreenWorkArea(ax, ay, aw, ah);
  const int x = w <= aw - 10 ? ax + aw - w - 10 : 5;
  const int y = h <= ah - 45 ? ay + ah - h - 35 : 5;
  LiveWindow->SetWinPosition(x, y);
  LiveWindow->DisableCloseButton();
  LiveWindow->DisableMaximizeButton();
  LiveWindow->Show();
  LiveWindow->SetIcon(101);
  CameraState.LiveWindowMail.Clear();
  CameraState.LiveWindowShown = 1;
}

void CloseCameraLiveWindow() {
  CameraState.LiveWindowShown = 0;
  if (LiveWindow) LiveWindow->GetWin()->hide();
  CameraState.LiveWindowMail.Clear();
}

void InstallCameraGui() {
  GuiThread = std::this_thread::get_id();
  CameraGuiHooks.post = PostToGui;
  CameraGuiHooks.post_to_gui = PostToGuiLater;
  CameraGuiHooks.wait_with_events = WaitWithEvents;
  CameraGuiHooks.place_preview = PutPreview;
  CameraGuiHooks.close_live_window = CloseCameraLiveWindow;
  CameraGuiHooks.release_preview = [] {
    if (CameraPreviewBox) CameraPreviewBox->image(nullptr);
    PreviewWrapper.reset();
    PreviewShown.release();
  };

  RegisterCommand("StartCamera", StartCameraCallback);
  RegisterCommand("StartCameraIn3D", StartCameraIn3DCallback);
  RegisterCommand("StopCamera", StopCameraCallback);
  RegisterCommand("SaveCameraImage", SaveCameraImageCallback);
  RegisterCommand("PlaceCameraPreview", PlaceCameraPreview);
  RegisterNewProjectStep("camera", StopCameraCallback);
  RegisterCameraPanel();
  RegisterCalibrationDialog();
  // The capture thread must have ended before the process exits.
  RegisterShutdownStep("camera", StopCameraCallback);
}
