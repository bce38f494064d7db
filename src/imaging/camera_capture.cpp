#include "imaging/camera_capture.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "imaging/image_grid.h"
#include "imaging/state.h"
#include "meshio/state.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/folders.h"

CameraStateRecord CameraState;
CameraGuiHookSet CameraGuiHooks;
CameraScannerHookSet CameraScannerHooks;
CameraTimingSet CameraTimings;

const char* const kCameraRoiBiggerText =
    "Input ROI is bigger than the original resolution of the camera. This may cause instability "
    "in the system! Try to change the desired ROI then try again.";
const char* const kCameraNoFrameText = "Could not capture the camera frame! (video might be stopped.)";
const char* const kCameraSomethingWrongText =
    "Something went wrong. If this message appears again, then please close the software and try "
    "again.";
const char* const kCameraInitText =
    "Could not initialize! Wait for a moment and try again.\nIf this warning appears again then "
    "close the software and run it again.";
const char* const kCamera3DInitText =
    "Could not initialize the camera! Wait for a moment and try again.\nIf this warning appears "
    "again then close the software and run it again.";

namespace {

using platform::BoxIcon;

std::mutex PanelMutex;
CameraPanelValues PanelValues;
// Guards CameraState.Capture and CameraState.Writer, which the thread
// releases itself on its exception path while the GUI may ask for them.
std::mutex CaptureMutex;

// GUI thread only: a start is under way (its pauses and boxes let events
// through), and a stop came meanwhile.
bool StartUnderway = false;
bool StartCancelled = false;

// Marks a start under way for its lifetime.
class StartScope {
 public:
  StartScope() {
    StartUnderway = true;
    StartCancelled = false;
  }
  ~StartScope() { StartUnderway = false; }
  StartScope(const StartScope&) = delete;
  StartScope& operator=(const StartScope&) = delete;
};

void Pause(double seconds) {
  const double ms = seconds * 1000.0 * CameraTimings.pause_scale;
  if (ms < 1.0) return;
  if (CameraGuiHooks.wait_with_events) CameraGuiHooks.wait_with_events(ms / 1000.0);
  else platform::SleepMilliseconds(int(ms));
}

// A start's pause; false when a stop cancelled the start meanwhile.
bool PauseAndGoOn(double seconds) {
  Pause(seconds);
  return !StartCancelled;
}

bool CaptureOpen() {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  return CameraState.Capture != nullptr;
}

// Every open and release makes a new generation, so a settings dialog built
// for one capture never acts on a later one.
void ReplaceCapture(std::unique_ptr<CameraSource> capture) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  CameraState.Capture = std::move(capture);
  ++CameraState.CaptureGeneration;
}

void ReleaseCaptureAndWriter() {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  CameraState.Capture.reset();
  ++CameraState.CaptureGeneration;
  CameraState.Writer.reset();
}

// A box raised on the capture thread: shown by the GUI thread when it gets
// to it, while this thread goes on (or ends). A thread that waited for the
// box would hold a stop for as long as the box is up.
void ThreadBox(BoxIcon icon, const std::string& title, const std::string& text) {
  if (!CameraGuiHooks.post_to_gui) {
    platform::ShowMessage(icon, title, text);
    return;
  }
  const auto box = [icon, title, text] { platform::ShowMessage(icon, title, text); };
  if (!CameraGuiHooks.post_to_gui(box)) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
}

void Post(CameraFrameMailbox& mail, CameraPost kind, const cv::Mat& frame) {
  if (!mail.Put(frame)) return;
  if (!CameraGuiHooks.post || !CameraGuiHooks.post(kind)) mail.PostFailed();
}

// A thread that ended (a failed grab, an exception) or was told to end is
// joined before anything starts again or is released. The thread never
// waits for the GUI thread, so the join lasts at most one pass of the loop;
// it handles no events meanwhile, so no other start or stop can run inside
// it.
void JoinCaptureThread() {
  if (CameraState.Thread.joinable()) CameraState.Thread.join();
}

// The scanner's image size for the ROI (it may say so in a box), then the
// thread. False when a stop came during that box, or no thread could be
// made (said so); the caller releases the capture then.
bool StartThread(int x, int y, int width, int height) {
  JoinCaptureThread();
  if (CameraScannerHooks.prepare_image_size)
    CameraScannerHooks.prepare_image_size(x, y, width, height);
  if (StartCancelled) return false;
  CameraState.ThreadDone = false;
  // Set before the thread exists: a Stop right after the start must not be
  // undone by the thread setting it late.
  CameraState.Running = 1;
  try {
    CameraState.Thread = std::thread(CameraThreadMain, x, y, width, height);
  } catch (const std::system_error& e) {
    CameraState.Running = 0;
    CameraState.ThreadDone = true;
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    platform::ShowMessage(BoxIcon::Information, "Error", kCameraSomethingWrongText);
    return false;
  }
  return true;
}

void Reallocate(cv::Mat& image, int width, int height, int type) {
  image.release();
  image = cv::Mat::zeros(height, width, type);
}

std::string UserDataPath(const char* subfolder, const std::string& name) {
  const std::string folder = platform::UserDataFolder() + subfolder;
  std::error_code error;
  std::filesystem::create_directories(folder, error);  // a failure shows at the write
  return folder + name;
}

std::string Numbered(const char* pattern, int n) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

// Steps shared by both starts after the capture opened: the requested
// resolution, then the ROI against the frame read back. False (capture
// released, box shown) when the ROI does not fit.
bool RequestSizeAndCheckRoi(int x, int y) {
  CameraSource& capture = *CameraState.Capture;
  if (CameraState.RequestedWidth > 0 && CameraState.RequestedHeight > 0) {
    capture.Set(kCapturePropFrameWidth, CameraState.RequestedWidth);
    capture.Set(kCapturePropFrameHeight, CameraState.RequestedHeight);
  }
  const int height = int(capture.Get(kCapturePropFrameHeight));
  const int width = int(capture.Get(kCapturePropFrameWidth));
  // Negative offsets are outside the frame too.
  if (x < 0 || y < 0 || CameraState.RoiHeight + y > height || CameraState.RoiWidth + x > width) {
    platform::ShowMessage(BoxIcon::Warning, "Warning", kCameraRoiBiggerText);
    ReleaseCaptureAndWriter();
    return false;
  }
  return true;
}

void AllocateScannerSlots() {
  if (CameraScannerHooks.rt_scanning && CameraScannerHooks.rt_scanning() &&
      CameraScannerHooks.allocate_capture_images)
    CameraScannerHooks.allocate_capture_images();
}

// The writer when "Record Video" is on; false (capture and writer released,
// box shown) when it cannot be made.
bool OpenRecording(const CameraPanelValues& panel) {
  if (!panel.record_video) return true;
  CameraState.Capture->Set(kCapturePropFps, panel.fps);
  const std::string path =
      UserDataPath("CapturedVideos/", Numbered("CVideo%d.avi", CameraState.VideoCounter));
  auto writer = std::make_unique<cv::VideoWriter>();
  bool opened = false;
  try {
    opened = writer->open(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                          panel.fps, cv::Size(CameraState.RoiWidth, CameraState.RoiHeight), true);
  } catch (const cv::Exception&) {
    opened = false;
  }
  if (!opened) {
    // The codec's message would mislead when the file itself cannot be made.
    platform::ShowMessage(BoxIcon::Error, "Error",
                          platform::FileCanBeWritten(path)
                              ? "No DIVX codec found in the system Or FPS is not compatible with "
                                "the camera.!"
                              : platform::WriteFailureText(path));
    Pause(1.0);
    ReleaseCaptureAndWriter();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(CaptureMutex);
    CameraState.Writer = std::move(writer);
  }
  ++CameraState.VideoCounter;
  return true;
}

void SaveFrame(const cv::Mat& frame) {
  const int n = CameraState.SavedImageCounter;
  const std::string path = UserDataPath("CapturedImages/", Numbered("C_100000%d.png", n));
  bool written = false;
  try {
    written = cv::imwrite(path, frame);
  } catch (const cv::Exception&) {
    written = false;
  }
  if (written) {
    ThreadBox(BoxIcon::Information, "Information", "Image has been saved.");
    ++CameraState.SavedImageCounter;
  } else {
    ThreadBox(BoxIcon::Error, "Error", platform::WriteFailureText(path));
  }
  CameraState.SaveRequested = 0;
}

// The writer wants BGR; grey frames are recorded as BGR, not dropped.
void RecordFrame(const cv::Mat& frame, cv::Mat& bgr) {
  if (!CameraState.Writer) return;
  if (frame.channels() == 1) {
    cv::cvtColor(frame, bgr, cv::COLOR_GRAY2BGR);
    CameraState.Writer->write(bgr);
  } else {
    CameraState.Writer->write(frame);
  }
}

// Reverses the rows of the frames around the scanner's grab, as it wants
// them.
void GrabForScanner(int* counter, bool grey_too) {
  cv::flip(CameraState.ColorFrame, CameraState.ColorFrame, 0);
  if (grey_too) cv::flip(CameraState.GrayFrame, CameraState.GrayFrame, 0);
  else cv::cvtColor(CameraState.ColorFrame, CameraState.GrayFrame, cv::COLOR_BGR2GRAY);
  if (CameraScannerHooks.grab_pattern_frame) CameraScannerHooks.grab_pattern_frame(counter);
  cv::flip(CameraState.ColorFrame, CameraState.ColorFrame, 0);
  if (grey_too) cv::flip(CameraState.GrayFrame, CameraState.GrayFrame, 0);
}

CameraFrameSettings Snapshot() {
  const CameraPanelValues panel = CameraPanelSnapshot();
  CameraFrameSettings s;
  s.brightness = panel.brightness;
  s.contrast = panel.contrast;
  s.filter_strength = panel.filter_strength;
  s.lines = panel.lines;
  s.record = panel.record_video && panel.record_on;
  s.flip_on = CameraState.FlipOn != 0;
  s.flip_about_horizontal_axis = CameraState.FlipAboutHorizontalAxis != 0;
  s.color_mode = CameraState.ColorMode;
  s.filter = CameraState.Filter;
  s.fps_overlay = CameraState.FpsOverlay != 0;
  s.save_requested = CameraState.SaveRequested != 0;
  s.display_3d = CameraState.Display3D != 0;
  s.in_window_preview = CameraState.InWindowPreview != 0;
  s.live_window_shown = CameraState.LiveWindowShown != 0;
  s.rt_scanning = CameraScannerHooks.rt_scanning && CameraScannerHooks.rt_scanning();
  return s;
}

// One pass after the grab: the frame work, then the frame's outputs.
void RunPass(const cv::Mat& grabbed, const cv::Rect& roi, const CameraFrameSettings& s,
             CameraFpsCounter& fps, int* counter, cv::Mat& scratch) {
  const bool grey_path = PrepareCameraFrame(grabbed, roi, s, CameraState.ColorFrame, CameraState.GrayFrame);
  const float now = float(platform::MonotonicSeconds());
  cv::Mat& out = grey_path ? CameraState.GrayFrame : CameraState.ColorFrame;
  if (s.save_requested) SaveFrame(out);
  if (s.record) RecordFrame(out, scratch);
  if (s.display_3d) {
    if (s.fps_overlay) DrawCameraText(out, fps.Text(now), cv::Point(0, grey_path ? 13 : 10));
    cv::Mat& copy = grey_path ? CameraState.Display3DGray : CameraState.Display3DColor;
    cv::flip(out, copy, 0);
    CameraState.Display3DRunMode = int(s.color_mode);
    Post(CameraState.TextureMail, CameraPost::Texture, copy);
    return;
  }
  if (s.rt_scanning) GrabForScanner(counter, grey_path);
  if (s.fps_overlay) DrawCameraText(out, fps.Text(now), cv::Point(0, grey_path ? 10 : 13));
  if (s.in_window_preview) {
    cv::Mat& preview = grey_path ? CameraState.GrayPreview : CameraState.ColorPreview;
    if (!preview.empty()) {
      cv::resize(out, preview, preview.size(), 0, 0, cv::INTER_LINEAR);
      if (!grey_path) cv::cvtColor(preview, preview, cv::COLOR_BGR2RGB);  // the toolkit wants RGB
      Post(CameraState.PreviewMail, CameraPost::Preview, preview);
    }
  }
  if (s.live_window_shown) Post(CameraState.LiveWindowMail, CameraPost::LiveWindow, out);
}

}  // namespace

void SetCameraPanelValues(const CameraPanelValues& values) {
  std::lock_guard<std::mutex> lock(PanelMutex);
  PanelValues = values;
}

CameraPanelValues CameraPanelSnapshot() {
  std::lock_guard<std::mutex> lock(PanelMutex);
  return PanelValues;
}

bool CameraFrameMailbox::Put(const cv::Mat& frame) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frame.copyTo(pending_);
    fresh_ = true;
  }
  return !posted_.exchange(true);
}

bool CameraFrameMailbox::Take(cv::Mat& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  posted_ = false;
  if (!fresh_) return false;
  cv::swap(pending_, out);
  fresh_ = false;
  return true;
}

void CameraFrameMailbox::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.release();
  fresh_ = false;
}

void CameraCaptureLoop(int x, int y, int width, int height) {
  int counter = 0;
  CameraFpsCounter fps;
  const cv::Rect roi(x, y, width, height);
  cv::Mat frame, scratch;
  try {
    while (CameraState.Running) {
      const bool file_mode = CameraState.VideoFileMode != 0;
      if (!file_mode && CameraScannerHooks.switch_pattern_frame &&
          CameraScannerHooks.rt_scanning && CameraScannerHooks.rt_scanning())
        CameraScannerHooks.switch_pattern_frame(counter);
      bool grabbed = false;
      {
        // The settings dialog's property calls wait for the grab.
        std::lock_guard<std::mutex> lock(CaptureMutex);
        grabbed = CameraState.Capture->Grab(frame);
      }
      if (!grabbed) {
        ThreadBox(BoxIcon::Information, "Error", kCameraNoFrameText);
        CameraState.Display3D = 0;
        CameraState.Running = 0;
        return;
      }
      RunPass(frame, roi, Snapshot(), fps, &counter, scratch);
      if (!CameraTimings.pace_passes) continue;
      if (file_mode) platform::SleepMilliseconds(int(1000.0 / CameraState.FileFps));
      else platform::SleepMilliseconds(20);
    }
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ThreadBox(BoxIcon::Information, "Error", kCameraSomethingWrongText);
    CameraState.Display3D = 0;
    CameraState.Running = 0;
    ReleaseCaptureAndWriter();
  }
}

void CameraThreadMain(int x, int y, int width, int height) {
  // Nothing may leave a thread's function: it would end the program.
  try {
    CameraCaptureLoop(x, y, width, height);
  } catch (...) {
    CameraState.Display3D = 0;
    CameraState.Running = 0;
  }
  CameraState.ThreadDone = true;
}

namespace {

// A library exception out of a start: said, and nothing left open.
void StartFailed(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReleaseCaptureAndWriter();
  platform::ShowMessage(BoxIcon::Information, "Error", kCameraSomethingWrongText);
}

void StartCamera() {
  if (CaptureOpen()) return;
  JoinCaptureThread();
  if (CameraState.RoiWidth <= 0 || CameraState.RoiHeight <= 0) {
    platform::ShowMessage(BoxIcon::Information, "Information", "Please select the ROI.");
    return;
  }
  CameraState.VideoFileMode = 0;
  const platform::Answer answer = platform::Dialogs().Ask(
      BoxIcon::Question, "Information",
      "Do you want to start 3D scanning from a video file?\n\nYes = Select a video file.\nNo = "
      "Start Camera.",
      false);
  std::string path;
  if (answer == platform::Answer::Yes) {
    platform::FileRequest request;
    request.kind = platform::FileDialogKind::OpenFile;
    request.filter = "AVI (*.avi)\t*.avi";
    path = platform::ChooseFile(request);
    if (path.empty()) return;
    CameraState.VideoFileMode = 1;
  }
  const bool file_mode = CameraState.VideoFileMode != 0;
  if (StartCancelled || !PauseAndGoOn(1.0)) {
    CameraState.VideoFileMode = 0;
    return;
  }
  const int index = int(CameraPanelSnapshot().cam_argument);
  ReplaceCapture(file_mode ? OpenVideoFileSource(path) : OpenCameraSource(index));
  if (!PauseAndGoOn(0.5)) {
    ReleaseCaptureAndWriter();
    CameraState.VideoFileMode = 0;
    return;
  }
  if (!CaptureOpen()) {
    platform::ShowMessage(BoxIcon::Information, "Warning", kCameraInitText);
    CameraState.VideoFileMode = 0;
    return;
  }
  // Read after the last pause: the ROI checked is the ROI captured.
  const CameraPanelValues panel = CameraPanelSnapshot();
  const int x = int(panel.roi_x), y = int(panel.roi_y);
  const int w = CameraState.RoiWidth, h = CameraState.RoiHeight;
  if (!RequestSizeAndCheckRoi(x, y)) return;
  if (file_mode) {
    const double fps = CameraState.Capture->Get(kCapturePropFps);
    CameraState.FileFps = fps < 1.0 ? 25.0 : fps;
  }
  CameraState.SaveRequested = 0;
  CameraState.Display3D = 0;
  AllocateScannerSlots();
  Reallocate(CameraState.ColorFrame, w, h, CV_8UC3);
  Reallocate(CameraState.GrayFrame, w, h, CV_8UC1);
  if (!OpenRecording(panel)) return;
  CameraState.LiveWindowShown = 0;
  CameraState.InWindowPreview = 1;
  const cv::Size preview = CameraPreviewSize(w, h);
  if (CameraGuiHooks.release_preview) CameraGuiHooks.release_preview();
  CameraState.PreviewMail.Clear();
  Reallocate(CameraState.GrayPreview, preview.width, preview.height, CV_8UC1);
  Reallocate(CameraState.ColorPreview, preview.width, preview.height, CV_8UC3);
  if (!StartThread(x, y, w, h)) {
    ReleaseCaptureAndWriter();
    CameraState.InWindowPreview = 0;
    return;
  }
  if (CameraGuiHooks.place_preview) CameraGuiHooks.place_preview(true);
}

void StopCamera() {
  if (!CaptureOpen()) {
    JoinCaptureThread();  // a thread that ended on its own
    return;
  }
  CameraState.Display3D = 0;
  CameraState.Running = 0;
  JoinCaptureThread();
  ReplaceCapture(nullptr);
  if (CameraState.LiveWindowShown) {
    if (CameraGuiHooks.close_live_window) CameraGuiHooks.close_live_window();
    CameraState.LiveWindowShown = 0;
  }
  if (CameraGuiHooks.place_preview) CameraGuiHooks.place_preview(false);
  CameraPanelValues panel = CameraPanelSnapshot();
  panel.record_on = panel.lines = panel.record_video = false;
  SetCameraPanelValues(panel);
  // Only a 3D-display run leaves its last frame (as its texture copy, in
  // that run's colour mode) as the current image.
  const int mode = CameraState.Display3DRunMode.exchange(-1);
  if (mode >= 0) {
    // The thread's last frame may still wait in the mailbox: show it, so
    // the view ends on the frame that is kept.
    RefreshCameraTexture();
    const cv::Mat& kept = mode == int(CameraColorMode::Rgb) ? CameraState.Display3DColor
                                                             : CameraState.Display3DGray;
    if (!kept.empty()) CurrentImage = kept.clone();
  }
  CameraState.ColorFrame.release();
  CameraState.GrayFrame.release();
  {
    std::lock_guard<std::mutex> lock(CaptureMutex);
    CameraState.Writer.reset();
  }
  if (CameraScannerHooks.stop_pattern_switching) CameraScannerHooks.stop_pattern_switching();
  if (CameraGuiHooks.reset_panel_after_stop) CameraGuiHooks.reset_panel_after_stop();
  CameraState.InWindowPreview = 0;
}

void StartCameraIn3D() {
  if (CaptureOpen()) {
    StopCamera();
    if (!PauseAndGoOn(2.0)) return;
  }
  JoinCaptureThread();
  // The ROI and the camera are checked before the grid replaces the model,
  // so a missing camera loses nothing.
  if (CameraState.RoiWidth <= 0 || CameraState.RoiHeight <= 0) {
    platform::ShowMessage(BoxIcon::Information, "Error", "Please select the ROI.");
    return;
  }
  CameraState.VideoFileMode = 0;
  if (!PauseAndGoOn(1.0)) return;
  ReplaceCapture(OpenCameraSource(int(CameraPanelSnapshot().cam_argument)));
  if (!PauseAndGoOn(1.0)) {
    ReleaseCaptureAndWriter();
    return;
  }
  if (!CaptureOpen()) {
    platform::ShowMessage(BoxIcon::Information, "Warning", kCamera3DInitText);
    return;
  }
  // Read after the last pause: the ROI checked is the ROI captured.
  const CameraPanelValues panel = CameraPanelSnapshot();
  const int x = int(panel.roi_x), y = int(panel.roi_y);
  const int w = CameraState.RoiWidth, h = CameraState.RoiHeight;
  if (!RequestSizeAndCheckRoi(x, y)) return;
  if (!BuildCameraDisplayGrid()) {
    ReleaseCaptureAndWriter();
    return;
  }
  CameraState.SaveRequested = 0;
  CameraState.Display3D = 1;
  AllocateScannerSlots();
  Reallocate(CameraState.Display3DColor, w, h, CV_8UC3);
  Reallocate(CameraState.Display3DGray, w, h, CV_8UC1);
  Reallocate(CameraState.ColorFrame, w, h, CV_8UC3);
  Reallocate(CameraState.GrayFrame, w, h, CV_8UC1);
  if (!OpenRecording(panel)) return;
  CameraState.LiveWindowShown = 0;
  CameraState.TextureMail.Clear();  // nothing of an earlier run on the new grid
  if (!StartThread(x, y, w, h)) {
    CameraState.Display3D = 0;
    ReleaseCaptureAndWriter();
  }
}

// One start at a time; a library exception ends it cleanly.
void RunStart(void (*start)()) {
  if (StartUnderway) return;
  StartScope scope;
  try {
    start();
  } catch (const std::exception& e) {
    StartFailed(e);
  }
}

}  // namespace

void StartCameraCallback() { RunStart(StartCamera); }
void StartCameraIn3DCallback() { RunStart(StartCameraIn3D); }

void StopCameraCallback() {
  // A start under way gives up at its next step; what it opened so far is
  // released here.
  if (StartUnderway) StartCancelled = true;
  try {
    StopCamera();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
  }
}

void SaveCameraImageCallback() { CameraState.SaveRequested = 1; }

int OpenCaptureGeneration() {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  return CameraState.Capture ? CameraState.CaptureGeneration.load() : 0;
}

bool GetCaptureProperty(int generation, int property, double& value) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (!CameraState.Capture || generation != CameraState.CaptureGeneration) return false;
  value = CameraState.Capture->Get(property);
  return true;
}

bool SetCaptureProperty(int generation, int property, double value) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (!CameraState.Capture || generation != CameraState.CaptureGeneration) return false;
  return CameraState.Capture->Set(property, value);
}

bool GetCaptureControls(int generation, std::vector<CameraControl>& controls) {
  controls.clear();
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (!CameraState.Capture || generation != CameraState.CaptureGeneration) return false;
  return CameraState.Capture->Controls(controls);
}

bool SetCaptureControl(int generation, unsigned id, int value) {
  std::lock_guard<std::mutex> lock(CaptureMutex);
  if (!CameraState.Capture || generation != CameraState.CaptureGeneration) return false;
  return CameraState.Capture->SetControl(id, value);
}

void RefreshCameraTexture() {
  static cv::Mat shown;  // GUI thread only
  if (!CameraState.TextureMail.Take(shown)) return;
  if (ImagingViewHooks.set_live_texture) ImagingViewHooks.set_live_texture(shown);
}

bool BuildCameraDisplayGrid() {
  const cv::Size size(CameraState.RoiWidth, CameraState.RoiHeight);
  if (!BuildBlankImageGrid(size)) return false;
  SetWindowTitle(" - 3D Display of a 2D Camera");
  SetupViewAfterImport(true);
  MeshRecord.CurrentPath.clear();
  PointOnlyImport = 0;
  ModelLoaded = 1;
  if (ImagingViewHooks.light_image) ImagingViewHooks.light_image();
  return true;
}
