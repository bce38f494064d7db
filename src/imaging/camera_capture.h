#pragma once
// The camera: its process-wide state, the start and stop commands, the one
// capture thread and its per-frame loop, and the live camera on a grid in
// the 3D view. Headless: the GUI installs CameraGuiHooks (the wake-up queue,
// the preview window, event pumping); without them frames still flow into
// the mailboxes and boxes go straight to the dialog seam.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "imaging/camera_frame.h"
#include "imaging/camera_source.h"

namespace cv {
class VideoWriter;
}

// The panel's values that the start reads once and the loop every pass.
// Until the camera panel exists its widgets' values live here; the GUI
// thread sets them, the capture thread copies them once per pass.
struct CameraPanelValues {
  double cam_argument = 0;  // "Cam Argument"
  double roi_x = 0, roi_y = 0;  // "ROI - X", "ROI - Y"
  double filter_strength = 3;  // "Filter Strength"
  double brightness = 0, contrast = 0;
  bool lines = false;         // "Lines"
  bool record_video = false;  // "Record Video"
  bool record_on = false;     // "ON"
  double fps = 25;            // "FPS"
};
void SetCameraPanelValues(const CameraPanelValues& values);
CameraPanelValues CameraPanelSnapshot();

// One image handed from the capture thread to the GUI thread: the thread
// fills it and posts the handler only when no post of this kind is
// outstanding; the handler swaps the newest image out under the lock, so
// neither side reads a buffer the other writes.
class CameraFrameMailbox {
 public:
  // Copies the frame in; true when the caller is to post the handler.
  bool Put(const cv::Mat& frame);
  // The post failed (queue full): the next Put posts again.
  void PostFailed() { posted_ = false; }
  // GUI thread: the newest frame into `out` (its old buffer is reused);
  // false when none has come since the last Take.
  bool Take(cv::Mat& out);
  void Clear();

 private:
  std::mutex mutex_;
  cv::Mat pending_;
  bool fresh_ = false;
  std::atomic<bool> posted_{false};
};

enum class CameraPost { Preview, Texture, LiveWindow };

struct CameraStateRecord {
  std::unique_ptr<CameraSource> Capture;
  // Counts every open and release of Capture.
  std::atomic<int> CaptureGeneration{0};
  std::unique_ptr<cv::VideoWriter> Writer;
  std::atomic<int> Running{0};
  std::atomic<int> VideoFileMode{0};
  std::atomic<double> FileFps{25.0};
  std::atomic<int> Display3D{0};
  std::atomic<int> SaveRequested{0};
  std::atomic<int> SavedImageCounter{0};
  int VideoCounter = 0;
  cv::Mat ColorFrame, GrayFrame;
  cv::Mat ColorPreview, GrayPreview;
  cv::Mat Display3DColor, Display3DGray;
  std::atomic<unsigned char> InWindowPreview{0};
  std::atomic<unsigned char> LiveWindowShown{0};
  int RequestedWidth = 0, RequestedHeight = 0;
  int RoiWidth = 400, RoiHeight = 400;
  std::atomic<int> FlipOn{0};
  std::atomic<int> FlipAboutHorizontalAxis{0};
  std::atomic<CameraColorMode> ColorMode{CameraColorMode::Rgb};
  std::atomic<CameraFilter> Filter{CameraFilter::None};
  std::atomic<int> FpsOverlay{1};
  std::thread Thread;

  // Hand-offs to the GUI thread.
  CameraFrameMailbox PreviewMail, TextureMail, LiveWindowMail;
  // Set by the thread as its last act.
  std::atomic<bool> ThreadDone{true};
  // The colour mode of the last pass of a 3D-display run (-1: no 3D run
  // since the last stop), which Stop keeps as the current image.
  std::atomic<int> Display3DRunMode{-1};
};
extern CameraStateRecord CameraState;

// What the capture needs of the GUI; the program installs these.
struct CameraGuiHookSet {
  // Fl::awake of the handler for that kind; false when the queue is full.
  std::function<bool(CameraPost)> post;
  // Runs the function (a box) on the GUI thread later; the capture thread
  // does not wait for it, so a stop never waits on a box. False when it
  // could not be posted.
  std::function<bool(std::function<void()>)> post_to_gui;
  // Pauses the GUI thread for that long while it goes on handling events.
  std::function<void(double seconds)> wait_with_events;
  // Places the preview window (start) or moves it off the screen (stop).
  std::function<void(bool shown)> place_preview;
  // The preview box lets go of the frame it shows (a start makes new
  // buffers).
  std::function<void()> release_preview;
  // Closes "Camera Viewer - Live Video".
  std::function<void()> close_live_window;
  // The panel's widgets that Stop switches off ("ON", "Lines", "Record
  // Video", the real-time scanning group).
  std::function<void()> reset_panel_after_stop;
};
extern CameraGuiHookSet CameraGuiHooks;

// The scanner's real-time scanning as the loop calls it; empty until the
// real-time scanner fills them.
struct CameraScannerHookSet {
  std::function<bool()> rt_scanning;
  std::function<void(int counter)> switch_pattern_frame;
  std::function<void(int* counter)> grab_pattern_frame;
  std::function<void()> allocate_capture_images;  // for the chosen step count
  std::function<void()> stop_pattern_switching;
  // Stores the ROI offset and size, clears the rendering flags after a
  // larger ROI and says so. Run by the start on the GUI thread just before
  // the thread starts.
  std::function<void(int x, int y, int width, int height)> prepare_image_size;
};
extern CameraScannerHookSet CameraScannerHooks;

// The Part's fixed pauses (start, stop) are multiplied by this; tests make
// it 0. `pace_passes` false drops the loop's per-pass sleep (benchmarks).
struct CameraTimingSet {
  double pause_scale = 1.0;
  bool pace_passes = true;
};
extern CameraTimingSet CameraTimings;

extern const char* const kCameraRoiBiggerText;
extern const char* const kCameraNoFrameText;
extern const char* const kCameraSomethingWrongText;
extern const char* const kCameraInitText;
extern const char* const kCamera3DInitText;

// The commands. A start's pauses let events through: a start that comes
// meanwhile is ignored, and a stop cancels the start. A stop joins the
// thread without handling events (the thread never waits for the GUI
// thread), so nothing runs inside it and it answers within one pass of the
// loop.
void StartCameraCallback();
void StartCameraIn3DCallback();
void StopCameraCallback();
// The next frame is saved ("Save Image").
void SaveCameraImageCallback();

// The open capture's generation, 0 when none is open; the property calls
// below act only while that generation is open (false otherwise), and wait
// for the capture thread's grab.
int OpenCaptureGeneration();
bool GetCaptureProperty(int generation, int property, double& value);
bool SetCaptureProperty(int generation, int property, double value);
// False when the capture has no driver controls or is not that generation.
bool GetCaptureControls(int generation, std::vector<CameraControl>& controls);
bool SetCaptureControl(int generation, unsigned id, int value);

// The capture thread's entry and loop, for the ROI the start checked.
void CameraThreadMain(int x, int y, int width, int height);
void CameraCaptureLoop(int x, int y, int width, int height);

// The model as a flat grid of the ROI's size for the live texture; false
// (nothing changed) when the ROI gives no grid.
bool BuildCameraDisplayGrid();

// GUI-thread handlers of the posts: the newest texture frame made the
// model's texture. The preview and live window frames are taken by the GUI
// from their mailboxes.
void RefreshCameraTexture();
