// The virtual scanner in its own GL window, 512 x 512, pitch 32, on a sphere
// of 20,000 triangles: the cycle's processing (the with-reference wrap and
// two quality-guided unwraps) beside OpenCV contrib's SinusoidalPattern
// (computePhaseMap and unwrapPhaseMap of the object and the reference set) on
// the same rendered images; one read-back of a drawn frame; one whole cycle
// at Delay 2. Needs a display with OpenGL:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_virtual_scanner
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/structured_light.hpp>

#include "app/capture/screen_capture.h"
#include "model/command_registry.h"
#include "scanning/fringe_patterns.h"
#include "scanning/state.h"
#include "scanning/ui/scanning_module_window.h"
#include "scanning/ui/virtual_scanner_dialog.h"

namespace {

// A UV sphere of 100 x 100 quads less the poles' fans: 19,800 triangles.
std::string WriteSphere() {
  const std::string path = "/tmp/sorvane-bench-sphere-" + std::to_string(getpid()) + ".ply";
  const int rings = 100, sectors = 100;
  std::vector<std::string> vertices;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s < sectors; ++s) {
      const double t = M_PI * r / rings, p = 2 * M_PI * s / sectors;
      char line[96];
      std::snprintf(line, sizeof line, "%f %f %f\n", std::sin(t) * std::cos(p),
                    std::sin(t) * std::sin(p), std::cos(t));
      vertices.push_back(line);
    }
  std::vector<std::string> faces;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < sectors; ++s) {
      const int a = r * sectors + s, b = r * sectors + (s + 1) % sectors;
      const int c = a + sectors, d = b + sectors;
      if (r > 0) faces.push_back("3 " + std::to_string(a) + " " + std::to_string(b) + " " +
                                 std::to_string(c) + "\n");
      if (r < rings - 1) faces.push_back("3 " + std::to_string(b) + " " + std::to_string(d) +
                                         " " + std::to_string(c) + "\n");
    }
  std::ofstream out(path);
  out << "ply\nformat ascii 1.0\nelement vertex " << vertices.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << faces.size()
      << "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const auto& v : vertices) out << v;
  for (const auto& f : faces) out << f;
  return path;
}

void Frame() {
  VirtualScannerIdle();
  Fl::flush();
}

void RunCycle() {
  const int frames = 10 * EffectiveVirtualDelay(VirtualRig.Delay) + 1;
  for (int i = 0; i < frames; ++i) Frame();
}

// The scanner started with a sphere and two cycles rendered; the images of
// the second kept.
struct Scene {
  std::vector<cv::Mat> images;
  bool ready = false;
  Fl_Window* main = nullptr;
  Scene() {
    RegisterScanningResetSteps();
    RegisterScanningModuleCommands();
    main = new Fl_Window(50, 50, 200, 100, "Main");
    main->end();
    main->show();
    Fl::wait(0.1);
    FringePatternSet.FringeType = 2;
    GenerateFringePatterns(32, 127.5, 127.5, 512, 512);
    RunCommand("ShowVirtualScannerDialog");
    RunCommand("StartVirtualScanner");
    VirtualScannerDialog* d = VirtualScannerWindow;
    if (!d || !d->gl) return;
    if (LoadVirtualModel(WriteSphere(), nullptr) != VirtualImportResult::Loaded) return;
    std::printf("sphere: %d triangles\n", VirtualModel.TriangleCount);
    for (int i = 0; i < 20; ++i) Fl::wait(0.01);
    d->start_stop->value(1);
    d->start_stop->do_callback();
    RunCycle();
    RunCycle();
    for (const cv::Mat& m : VirtualCaptureImages) images.push_back(m.clone());
    ready = true;
  }
  void Restore() {
    for (int k = 0; k < kVirtualCaptureCount; ++k) images[size_t(k)].copyTo(VirtualCaptureImages[k]);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_VirtualProcessing(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ready) return state.SkipWithError("no GL window");
  for (auto _ : state) {
    state.PauseTiming();
    s.Restore();
    state.ResumeTiming();
    ProcessVirtualCapture(0.01f);
    benchmark::DoNotOptimize(PhaseMapSet.ObjectPhase.data);
  }
}
BENCHMARK(BM_VirtualProcessing)->Unit(benchmark::kMillisecond);

// OpenCV's phase-shifting profilometry on the same frames (three of the four
// steps, which is what its PSP takes), object and reference.
void BM_OpenCvSinusoidalPattern(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ready) return state.SkipWithError("no GL window");
  auto params = cv::makePtr<cv::structured_light::SinusoidalPattern::Params>();
  params->width = 512;
  params->height = 512;
  params->nbrOfPeriods = 16;
  params->shiftValue = static_cast<float>(2 * CV_PI / 3);
  params->methodId = cv::structured_light::PSP;
  params->horizontal = false;
  params->setMarkers = false;
  auto pattern = cv::structured_light::SinusoidalPattern::create(params);
  std::vector<cv::Mat> grey(9);
  for (int k = 0; k < 9; ++k) cv::cvtColor(s.images[size_t(k)], grey[size_t(k)], cv::COLOR_BGR2GRAY);
  const std::vector<cv::Mat> object = {grey[0], grey[1], grey[2]};
  const std::vector<cv::Mat> reference = {grey[5], grey[6], grey[7]};
  for (auto _ : state) {
    cv::Mat wrapped, shadow, unwrapped, wrapped_ref, shadow_ref, unwrapped_ref;
    pattern->computePhaseMap(object, wrapped, shadow);
    pattern->unwrapPhaseMap(wrapped, unwrapped, cv::Size(512, 512), shadow);
    pattern->computePhaseMap(reference, wrapped_ref, shadow_ref);
    pattern->unwrapPhaseMap(wrapped_ref, unwrapped_ref, cv::Size(512, 512), shadow_ref);
    benchmark::DoNotOptimize(unwrapped.data);
    benchmark::DoNotOptimize(unwrapped_ref.data);
  }
}
BENCHMARK(BM_OpenCvSinusoidalPattern)->Unit(benchmark::kMillisecond);

// One read-back of the window's drawn frame into a capture image.
void BM_VirtualReadBack(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ready) return state.SkipWithError("no GL window");
  VirtualScannerWindow->gl->make_current();
  cv::Mat image(512, 512, CV_8UC3);
  for (auto _ : state) {
    GrabFramebuffer(&image, false);
    benchmark::DoNotOptimize(image.data);
  }
}
BENCHMARK(BM_VirtualReadBack)->Unit(benchmark::kMicrosecond);

// A whole cycle at Delay 2: 21 frames drawn, nine read back, the processing
// and the idle passes' point updates.
void BM_VirtualCycleDelay2(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ready) return state.SkipWithError("no GL window");
  VirtualScannerWindow->delay->value(2);
  // The delay is taken at the end of a cycle.
  RunCycle();
  for (auto _ : state) RunCycle();
}
BENCHMARK(BM_VirtualCycleDelay2)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
