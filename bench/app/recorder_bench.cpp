// The screen recorder's frame step at 1280 x 720: a recorded frame (the
// read-back of the view's back buffer and the AVI writer) beside the
// library's VideoWriter::write alone on the same frame, and a skipped frame
// (Skip Frames not yet reached), in one run. Then a view of odd height
// (1024 x 723, as the preset window sizes give): the recorder's writer, which
// pads the frame to 1024 x 724, beside the library's write alone, which cuts
// it to 1024 x 722. Needs a display with OpenGL:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_recorder
#include <FL/Fl.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Spinner.H>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "app/capture/screen_capture.h"
#include "app/view/display.h"
#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/view.h"
#include "app/view/view_state.h"
#include "imaging/ui/quorvel_screen_recorder.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

std::string ScratchVideo(const char* name) {
  return "/tmp/sorvane-bench-" + std::to_string(static_cast<long>(getpid())) + "-" + name + ".avi";
}

// A recorder that records while the benchmark calls the frame step.
Quorvel::VXE_OglScreenRecorder* OpenRecorder(int skip_frames, const std::string& path) {
  auto* r = new Quorvel::VXE_OglScreenRecorder(0, 0);
  r->SkipFramesSpinner->value(skip_frames);
  r->StartButton->value(1);
  r->FrameWidth = ViewWidth;
  r->FrameHeight = ViewHeight;
  r->VideoWriter.Open(path, Quorvel::CodecFourcc(Quorvel::kDefaultRecorderCodec), 10,
                      cv::Size(ViewWidth, ViewHeight), true);
  return r;
}

void BM_VideoWriterWriteAlone(benchmark::State& state) {
  MakeViewCurrent();
  cv::Mat frame;
  GrabViewFrame(frame, true);
  const std::string path = ScratchVideo("write");
  cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                         frame.size(), true);
  for (auto _ : state) writer.write(frame);
  writer.release();
  std::remove(path.c_str());
}

// A frame of the odd-height view: the recorder's read-back of the 1280 x 720
// view, scaled to 1024 x 723.
cv::Mat OddViewFrame() {
  MakeViewCurrent();
  cv::Mat frame, odd;
  GrabViewFrame(frame, true);
  cv::resize(frame, odd, cv::Size(1024, 723), 0, 0, cv::INTER_AREA);
  return odd;
}

void BM_OddViewWriteAlone(benchmark::State& state) {
  const cv::Mat frame = OddViewFrame();
  const std::string path = ScratchVideo("odd-write");
  cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                         frame.size(), true);
  for (auto _ : state) writer.write(frame);
  writer.release();
  std::remove(path.c_str());
}

void BM_OddViewRecorderWrite(benchmark::State& state) {
  const cv::Mat frame = OddViewFrame();
  const std::string path = ScratchVideo("odd-recorder");
  Quorvel::ScreenVideoWriter writer;
  writer.Open(path, Quorvel::CodecFourcc(Quorvel::kDefaultRecorderCodec), 10, frame.size(), true);
  for (auto _ : state) writer.Write(frame);
  writer.Release();
  std::remove(path.c_str());
}

void BM_RecordedFrameStep(benchmark::State& state) {
  MakeViewCurrent();
  DisplayScene();  // the frame in the back buffer
  glFinish();
  const std::string path = ScratchVideo("step");
  ScreenRecorder = OpenRecorder(0, path);
  for (auto _ : state) RecordScreenFrame();
  ScreenRecorder->FinishRecording();
  delete ScreenRecorder;
  ScreenRecorder = nullptr;
  std::remove(path.c_str());
}

void BM_SkippedFrameStep(benchmark::State& state) {
  const std::string path = ScratchVideo("skip");
  ScreenRecorder = OpenRecorder(2000000000, path);
  for (auto _ : state) RecordScreenFrame();
  ScreenRecorder->FinishRecording();
  delete ScreenRecorder;
  ScreenRecorder = nullptr;
  std::remove(path.c_str());
}

BENCHMARK(BM_VideoWriterWriteAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()
    ->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordedFrameStep)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()
    ->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_SkippedFrameStep)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_OddViewWriteAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()
    ->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_OddViewRecorderWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()
    ->Repetitions(3)->ReportAggregatesOnly(true);

void Reshape(int w, int h) { SetViewSize(w, h); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  InstallViewHooks();
  RegisterViewSteps();
  RegisterScreenCaptureCommands();
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(kWidth, kHeight);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_STENCIL);
  glutCreateWindow(const_cast<char*>("recorder benchmark"));
  for (int i = 0; i < 20; ++i) Fl::wait(0.02);
  InitView();
  glutReshapeFunc(Reshape);
  glutIdleFunc(nullptr);  // frames are drawn by the benchmark only
  for (int i = 0; i < 20; ++i) Fl::wait(0.02);
  std::printf("view: %d x %d\n", ViewWidth, ViewHeight);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
