#pragma once
// Quorvel::VXE_OglScreenRecorder, the framework's screen recorder window: it
// writes the frames the 3D view draws to an AVI file while its "Start
// Recording" button is lit. The framework knows nothing of OpenGL: the view
// installs the read-back of its frames and its size (SetRecorderViewHooks),
// and its display callback calls RecordScreenFrame after each frame.
#include <functional>

#include <FL/Fl_Double_Window.H>

#include <opencv2/core/mat.hpp>

#include "imaging/quorvel/screen_video.h"

class Fl_Light_Button;
class Fl_Spinner;
class Fl_Widget;

namespace Quorvel {

struct RecorderViewHooks {
  // Fills the 3-channel image (of the size it has) with the view's last
  // frame, top row first.
  std::function<void(cv::Mat& frame)> grab;
  // The view's size in pixels now.
  std::function<void(int& width, int& height)> view_size;
};
void SetRecorderViewHooks(RecorderViewHooks hooks);

class VXE_OglScreenRecorder : public Fl_Double_Window {
 public:
  // The recorder window at (x, y), not yet shown.
  VXE_OglScreenRecorder(int x, int y);
  ~VXE_OglScreenRecorder() override;

  // Starts or stops a recording after the Start Recording button changed state.
  void ToggleRecording();
  // Completes the file being written, if any.
  void FinishRecording();
  // The button is lit and a writer is open.
  bool Recording() const;
  bool StartButtonOn() const;

  int FrameWidth = 512;  // the view's size at the frame being recorded
  int FrameHeight = 512;
  RecorderFrameCounter FrameCounter;
  ScreenVideoWriter VideoWriter;

  Fl_Spinner* SkipFramesSpinner = nullptr;
  Fl_Spinner* FpsSpinner = nullptr;
  Fl_Light_Button* ColorButton = nullptr;
  Fl_Light_Button* CodecButton = nullptr;
  Fl_Light_Button* StartButton = nullptr;
};

}  // namespace Quorvel

// The current recorder window; null until File > Screen Video Recorder is
// first picked. A closed recorder stays here, hidden, until the next pick.
extern Quorvel::VXE_OglScreenRecorder* ScreenRecorder;

// Completes the recording of the current recorder, destroys it, and makes
// and shows a new one at (x, y).
void ReplaceScreenRecorder(int x, int y);
// The per-frame step: while a recording runs, counts the drawn frame and
// records it when Skip Frames says so.
void RecordScreenFrame();
// Fills the frame with the view's pixels (the installed grab).
void GrabRecorderFrame(cv::Mat& frame);
void RecorderStartCallback(Fl_Widget* widget, void* recorder);
void RecorderCloseCallback(Fl_Widget* widget, void* recorder);
