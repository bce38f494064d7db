// One captured set of real-time scanning with reference, 640 x 480, four
// steps: ProcessCapturedSet (the wrap, the multi-level unwrap, the fringe
// order, the conversion and the points into the model; with the live mesh on,
// its triangulation too) beside OpenCV
// contrib's SinusoidalPattern (computePhaseMap and unwrapPhaseMap) on the
// same frames. Run on one core for the comparison of the issue:
//   taskset -c 0 build/bench/bench_rt_capture --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/structured_light.hpp>

#include "model/model_lifecycle.h"
#include "scanning/live_scan.h"
#include "scanning/rt_capture.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/state.h"
#include "synthetic_fringes.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct Scene {
  std::vector<cv::Mat> object;
  cv::Mat colour;
  bool ready = false;
  Scene() {
    scanning_fixtures::SyntheticScene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    object = scanning_fixtures::FringeImages(scene, 4);
    scene.bump_height = 0;
    const std::vector<cv::Mat> plane = scanning_fixtures::FringeImages(scene, 4);
    std::vector<std::string> names;
    for (int k = 0; k < 4; ++k) {
      names.push_back("/tmp/sorvane-bench-rt-" + std::to_string(getpid()) + "_" +
                      std::to_string(1000000 + k) + ".png");
      cv::imwrite(names.back(), plane[size_t(k)]);
    }
    colour = cv::Mat(kHeight, kWidth, CV_8UC3, cv::Scalar(40, 160, 220));
    RegisterScanningResetSteps();
    RtCaptureHooks.capture_size = [](int& w, int& h) { w = kWidth, h = kHeight; };
    RtCaptureHooks.post_processing = [] { return true; };
    RtCaptureHooks.with_reference_on = [] { return true; };
    // The scanning module's defaults ("Render" 3): without the module's
    // values the update converts nothing.
    ScanModuleHooks().read_setup = [](ScanSetupValues& v) {
      v = ScanSetupValues();
      return true;
    };
    UnwrapAlgorithm = UnwrapAlgorithmFlags{0, 0, 1, 0};
    SetCaptureStepCount(4);
    CaptureImageSet.PatternDelay = 1;
    CaptureImageSet.RtScanning = 1;
    AllocateCaptureImages(kWidth, kHeight);
    ProcessReferenceFileSet(0.5f, 0.02f, 4, names);
    for (const std::string& n : names) std::remove(n.c_str());
    StartRenderingWithReferenceCallback();
    UnwrapAlgorithm = UnwrapAlgorithmFlags{0, 0, 1, 0};
    ready = ReferenceMode == 1;
  }
  // One set through the capture hook: texture at frame 1, slots at 2..5.
  void Capture() {
    int counter = 0;
    for (int f = 0; f < 6; ++f) {
      const int slot = counter - 2;
      GrabPatternFrame(&counter, colour, object[size_t(slot < 0 ? 0 : slot)]);
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Argument 1: "ON Triangulation", the live mesh made from every set.
void BM_ProcessCapturedSet(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ready) return state.SkipWithError("no reference");
  ScanningActive = 0;
  if (state.range(0)) {
    s.Capture();
    ProcessCapturedSet();
    TriangulationOnCallback();
    if (!ScanningActive) return state.SkipWithError("no live mesh");
  }
  for (auto _ : state) {
    state.PauseTiming();
    s.Capture();
    state.ResumeTiming();
    ProcessCapturedSet();
    benchmark::DoNotOptimize(ScanCloud.ScanVertexCount);
  }
  state.counters["points"] = ScanCloud.ScanVertexCount;
  state.counters["triangles"] = ScanCloud.ScanTriangleCount;
  ScanningActive = 0;
}
BENCHMARK(BM_ProcessCapturedSet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// OpenCV's phase-shifting profilometry on three of the four frames (its PSP
// takes three), object only.
void BM_OpenCvSinusoidalPattern(benchmark::State& state) {
  Scene& s = TheScene();
  auto params = cv::makePtr<cv::structured_light::SinusoidalPattern::Params>();
  params->width = kWidth;
  params->height = kHeight;
  params->nbrOfPeriods = kWidth / 32;
  params->shiftValue = static_cast<float>(2 * CV_PI / 3);
  params->methodId = cv::structured_light::PSP;
  params->horizontal = false;
  params->setMarkers = false;
  auto pattern = cv::structured_light::SinusoidalPattern::create(params);
  const std::vector<cv::Mat> frames = {s.object[0], s.object[1], s.object[2]};
  for (auto _ : state) {
    cv::Mat wrapped, shadow, unwrapped;
    pattern->computePhaseMap(frames, wrapped, shadow);
    pattern->unwrapPhaseMap(wrapped, unwrapped, cv::Size(kWidth, kHeight), shadow);
    benchmark::DoNotOptimize(unwrapped.data);
  }
}
BENCHMARK(BM_OpenCvSinusoidalPattern)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
