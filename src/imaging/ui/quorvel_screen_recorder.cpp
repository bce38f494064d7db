/*
 * Builds the screen recorder window and runs a recording. The Start button's callback calls
 * ToggleRecording, which asks for a file and opens the writer at the view's current size, using
 * the default codec or one the user picks. RecordScreenFrame is called for each drawn frame; for
 * every frame the counter lets through, it grabs the pixels through the installed hooks and writes
 * them. Closing the window or pressing OK finishes the file and hides the window, and
 * ReplaceScreenRecorder destroys the old window and shows a new one.
 */
#include "imaging/ui/quorvel_screen_recorder.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Spinner.H>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/ui/quorvel_window_hints.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "platform/folders.h"

Quorvel::VXE_OglScreenRecorder* ScreenRecorder = nullptr;

namespace Quorvel {
namespace {

// A function-local static, so SetRecorderViewHooks works whether or not a recorder exists yet;
// empty hooks mean the frame size is not updated and nothing is grabbed.
RecorderViewHooks& RecorderHooks() {
  static RecorderViewHooks hooks;
  return hooks;
}

const Fl_Color kLightGrey = fl_rgb_color(240, 240, 240);

// Asks for one of the codecs whose writer opens here; empty on cancel or
// when none opens.
std::string AskForCodec() {
  // Codecs are tested by opening writers under TMPDIR, or under /tmp when TMPDIR is unset or
  // empty.
  const char* tmp = std::getenv("TMPDIR");
  const std::vector<std::string> codecs = CodecsThatOpen(tmp && *tmp ? tmp : "/tmp");
  if (codecs.empty()) return {};
  Fl_Window window(260, 95, "Video Compression");
  window.color(kLightGrey);
  Fl_Choice choice(80, 15, 160, 22, "Codec:");
  choice.labelsize(11);
  choice.textsize(11);
  for (const std::string& c : codecs) choice.add(c.c_str());
  choice.value(0);
  Fl_Return_Button ok(80, 55, 75, 24, "OK");
  Fl_Button cancel(165, 55, 75, 24, "Cancel");
  ok.labelsize(11);
  cancel.labelsize(11);
  int answer = 0;  // 1 OK, -1 cancel
  ok.callback([](Fl_Widget*, void* a) { *static_cast<int*>(a) = 1; }, &answer);
  cancel.callback([](Fl_Widget*, void* a) { *static_cast<int*>(a) = -1; }, &answer);
  window.callback([](Fl_Widget*, void* a) { *static_cast<int*>(a) = -1; }, &answer);
  window.end();
  window.set_modal();
  window.show();
  while (answer == 0 && window.shown()) Fl::wait();
  window.hide();
  // choice.value() is -1 when nothing is selected; otherwise it indexes codecs, because the menu
  // was filled in the same order.
  if (answer != 1 || choice.value() < 0) return {};
  return codecs[static_cast<std::size_t>(choice.value())];
}

Fl_Spinner* MakeSpinner(int y, const char* label, double minimum, double maximum, double value,
                        const char* tooltip) {
  auto* s = new Fl_Spinner(75, y, 110, 20, label);
  s->type(FL_INT_INPUT);
  s->format("%.0f");
  s->range(minimum, maximum);
  s->step(1);
  s->value(value);
  s->labelsize(11);
  s->textsize(11);
  s->tooltip(tooltip);
  return s;
}

Fl_Light_Button* MakeLightButton(int x, int y, int w, const char* label, bool on,
                                 const char* tooltip) {
  auto* b = new Fl_Light_Button(x, y, w, 20, label);
  b->value(on ? 1 : 0);
  b->labelsize(11);
  b->tooltip(tooltip);
  return b;
}

}  // namespace

void SetRecorderViewHooks(RecorderViewHooks hooks) { RecorderHooks() = std::move(hooks); }

VXE_OglScreenRecorder::VXE_OglScreenRecorder(int x, int y)
    : Fl_Double_Window(x, y, 250, 205, "Screen Recorder") {
  color(kLightGrey);
  auto* frame = new Fl_Box(5, 5, 240, 195);
  frame->box(FL_THIN_DOWN_BOX);
  frame->color(kLightGrey);
  SkipFramesSpinner = MakeSpinner(
      15, "Skip Frames:", 0, 10000, 20,
      "Specify how many frames should be skipped during recording. In case of value 10, it "
      "means that 10 frames/screenshots will be skipped for video recording.");
  FpsSpinner = MakeSpinner(40, "FPS:", 1, 160, 10, "Specify the desired frames per second.");
  ColorButton = MakeLightButton(
      75, 65, 110, "Color", true,
      "If it is checked, image frame with 3-channels/color will be created. Otherwise, "
      "1-channel/gray will be created.");
  CodecButton = MakeLightButton(
      75, 90, 110, "Codec", true,
      "If it is checked, default codec will be used which is MSVC. Otherwise, a window will pop "
      "up at runtime that contains all the codec installed on your system and ask you to select "
      "the one to use.");
  StartButton = MakeLightButton(15, 170, 105, "Start Recording", false,
                                "Start/Stop recording of the OpenGL rendering screen.");
  StartButton->callback(RecorderStartCallback, this);
  auto* ok = new Fl_Button(130, 170, 105, 20, "OK");
  ok->labelsize(11);
  ok->callback(RecorderCloseCallback, this);
  callback(RecorderCloseCallback, this);
  end();
}

VXE_OglScreenRecorder::~VXE_OglScreenRecorder() { FinishRecording(); }

bool VXE_OglScreenRecorder::StartButtonOn() const { return StartButton->value() != 0; }

bool VXE_OglScreenRecorder::Recording() const {
  return StartButtonOn() && VideoWriter.IsOpened();
}

void VXE_OglScreenRecorder::FinishRecording() { VideoWriter.Release(); }

void VXE_OglScreenRecorder::ToggleRecording() {
  // The button has already changed state when this runs, so off means the user stopped: the
  // counter is reset and the file is completed.
  if (!StartButtonOn()) {
    FrameCounter.Reset();
    VideoWriter.Release();
    StartButton->label("Start Recording");
    return;
  }
  // A cancelled file dialog turns the button back off, so its light does not show a recording that
  // never started.
  if (ChooseSaveFile("All Supported Formats\t*.{avi}\n", "Save File", "") == 0) {
    StartButton->value(0);
    return;
  }
  // The suffix is always appended: choosing clip gives clip.avi.
  const std::string path = ChosenSaveFile() + ".avi";
  bool tried = false;
  // A writer that is already open is kept; only the counter and the label are reset.
  if (!VideoWriter.IsOpened()) {
    // The writer takes the view's size now: frames come at that size.
    if (RecorderHooks().view_size) RecorderHooks().view_size(FrameWidth, FrameHeight);
    const std::string codec = CodecButton->value() ? kDefaultRecorderCodec : AskForCodec();
    const int fps = static_cast<int>(FpsSpinner->value());
    // tried stays false when the codec dialog was cancelled or no codec opens, so that case shows
    // no message.
    tried = !codec.empty();
    if (tried)
      VideoWriter.Open(path, CodecFourcc(codec), fps, cv::Size(FrameWidth, FrameHeight),
                       ColorButton->value() != 0);
  }
  if (VideoWriter.IsOpened()) {
    FrameCounter.Reset();
    StartButton->label("Stop Recording");
    return;
  }
  StartButton->value(0);
  // A file that cannot be made is said; a codec that does not open stays
  // silent.
  if (tried && !platform::FileCanBeWritten(path))
    platform::ShowError("Error", platform::WriteFailureText(path));
}

}  // namespace Quorvel

void ReplaceScreenRecorder(int x, int y) {
  // shown() is read before hide(), so the replacement takes the keyboard only when the old window
  // was visible.
  const bool was_open = ScreenRecorder && ScreenRecorder->shown();
  if (ScreenRecorder) {
    ScreenRecorder->FinishRecording();
    ScreenRecorder->hide();
    // delete_widget defers the deletion to the event loop, so a callback of the old window may
    // still be running safely on it.
    Fl::delete_widget(ScreenRecorder);
  }
  ScreenRecorder = new Quorvel::VXE_OglScreenRecorder(x, y);
  ScreenRecorder->show();
  // The one it replaces had the keys, as a tool picked again does; without
  // a window manager a new window would get none.
  if (was_open) Quorvel::ActivateWindow(ScreenRecorder);
}

void RecordScreenFrame() {
  Quorvel::VXE_OglScreenRecorder* r = ScreenRecorder;
  if (!r || !r->Recording()) return;
  if (!r->FrameCounter.Step(static_cast<int>(r->SkipFramesSpinner->value()))) return;
  // A view-size hook that reported a zero or negative size means the frame is not recorded.
  if (r->FrameWidth <= 0 || r->FrameHeight <= 0) return;
  // The frame has the size the writer was opened with, and the grab hook fills it.
  cv::Mat frame(r->FrameHeight, r->FrameWidth, CV_8UC3);
  GrabRecorderFrame(frame);
  r->VideoWriter.Write(frame);
}

void GrabRecorderFrame(cv::Mat& frame) {
  // With no grab installed, nothing is read from the view.
  if (Quorvel::RecorderHooks().grab) Quorvel::RecorderHooks().grab(frame);
}

void RecorderStartCallback(Fl_Widget*, void* recorder) {
  static_cast<Quorvel::VXE_OglScreenRecorder*>(recorder)->ToggleRecording();
}

void RecorderCloseCallback(Fl_Widget*, void* recorder) {
  // Shared by the OK button and the window's close: the window is hidden, not deleted, and stays
  // in ScreenRecorder.
  auto* r = static_cast<Quorvel::VXE_OglScreenRecorder*>(recorder);
  r->FinishRecording();
  r->hide();
}
