// The scanner's numerics beside the libraries that do the same jobs, on the
// same synthetic scans in one run, one core: a smooth bump on a tilted plane
// with an unlit frame, holes, thin barriers and noise of 3 grey levels, at
// 640 x 480 and 1280 x 1024.
//  - 4-step wrapping (exact single-precision rules) vs cv::phase on the two
//    differences of the four 8-bit images;
//  - quality-guided unwrapping vs OpenCV contrib's HistogramPhaseUnwrapping (a
//    fresh object per map) and scikit-image's unwrap_phase (timed by
//    reference_unwrap.py on the same maps, reported here as manual time);
//  - multi-level, flood-fill and linear unwrapping;
//  - the whole 640 x 480 chain: wrap, multi-level unwrap, phase to points.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/phase_unwrapping.hpp>
#include <string>
#include <vector>

#include "reference_script.h"
#include "scanning/flood_fill_unwrap.h"
#include "scanning/linear_unwrap.h"
#include "scanning/multilevel_unwrap.h"
#include "scanning/phase_maps.h"
#include "scanning/phase_to_points.h"
#include "scanning/phase_wrapping.h"
#include "scanning/quality_unwrap.h"
#include "scanning/scan_buffers.h"
#include "scanning/state.h"
#include "synthetic_fringes.h"

namespace {

// Holds one synthetic scan per size, built once by ScanOfSize. Every benchmark copies from it, so
// each timed run starts from the same images and the same wrapped maps.
struct Scan {
  std::vector<cv::Mat> images;  // four 8-bit fringe images
  cv::Mat phase, valid, low;    // wrapped by the system's 4-step routine
};

// Each benchmark in Register is added once per entry here. ScikitTimes also writes maps for the
// same sizes, so both sets of timings cover the same scans.
const cv::Size kSizes[] = {{640, 480}, {1280, 1024}};

// Builds each size lazily and caches it under its (width, height) key. Each Scan lives in its own
// heap object, so a returned reference stays valid when a later call adds the other size.
const Scan& ScanOfSize(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<Scan>> cache;
  auto& slot = cache[{width, height}];
  if (!slot) {
    scanning_fixtures::SyntheticScene scene;
    scene.width = width;
    scene.height = height;
    // 640 / 32 = 20 fringes at 640 wide, and 1280 / 64 = 20 at 1280 wide.
    scene.pitch = 32.0 * width / 640;  // the same number of fringes at both sizes
    // The tilt per pixel shrinks as the width grows, so the whole tilt across the width stays the
    // same: 0.004 × 640 = 2.56 and 0.002 × 1280 = 2.56.
    scene.tilt = 0.004 * 640 / width;
    scene.noise = 3.0;
    scene.holes = scene.barriers = true;
    slot = std::make_unique<Scan>();
    slot->images = scanning_fixtures::FringeImages(scene, 4);
    slot->phase.create(height, width, CV_32FC1);
    slot->valid.create(height, width, CV_8UC1);
    slot->low.create(height, width, CV_8UC1);
    const auto& im = slot->images;
    // The wrap runs here, while the cache is built, so it never counts in the unwrap timings. No
    // texture and no wrapped copy are asked for.
    WrappedPhase4Step(im[0], nullptr, im[1], im[2], im[3], slot->phase, nullptr, slot->valid,
                      slot->low, nullptr, 0.5f, 0.02f);
  }
  return *slot;
}

std::string SizeName(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// The object maps of the PhaseMapSet loaded with the wrapped scan.
void LoadObjectMaps(const Scan& s) {
  // The maps are reallocated only when the size changes, for example when the 1280 x 1024 runs
  // follow the 640 x 480 ones. The callers do this with timing paused.
  if (PhaseMapSet.ObjectPhase.size() != s.phase.size()) {
    ReleasePhaseMaps();
    AllocatePhaseMaps(s.phase.rows, s.phase.cols);
  }
  // The copies are redone before every timed unwrap, so each run starts from the cached wrapped
  // maps and not from whatever the previous run left in them.
  s.phase.copyTo(PhaseMapSet.ObjectPhase);
  s.valid.copyTo(PhaseMapSet.ObjectValidMask);
  s.low.copyTo(PhaseMapSet.ObjectLowModulationMask);
}

void BM_Wrap4Step(benchmark::State& state) {
  const Scan& s = ScanOfSize(int(state.range(0)), int(state.range(1)));
  const auto& im = s.images;
  cv::Mat phase(s.phase.size(), CV_32FC1), copy(s.phase.size(), CV_32FC1);
  cv::Mat valid(s.phase.size(), CV_8UC1), low(s.phase.size(), CV_8UC1);
  for (auto _ : state) {
    // Unlike ScanOfSize, this call asks for the wrapped copy, so its writes are part of the time
    // measured.
    WrappedPhase4Step(im[0], nullptr, im[1], im[2], im[3], phase, nullptr, valid, low, &copy, 0.5f,
                      0.02f);
    benchmark::DoNotOptimize(phase.data);
  }
}

void BM_CvPhase4(benchmark::State& state) {
  const Scan& s = ScanOfSize(int(state.range(0)), int(state.range(1)));
  const auto& im = s.images;
  cv::Mat x(s.phase.size(), CV_32FC1), y(s.phase.size(), CV_32FC1), angle(s.phase.size(), CV_32FC1);
  for (auto _ : state) {
    // The CV_32F output type makes the differences signed floats. Negative values therefore
    // survive instead of saturating at zero, as an 8-bit difference would.
    cv::subtract(im[0], im[2], x, cv::noArray(), CV_32F);
    cv::subtract(im[3], im[1], y, cv::noArray(), CV_32F);
    // cv::phase gives the angle of (I0 − I2, I3 − I1) in radians, from 0 to 2π. It plays the part
    // of the library counterpart of the 4-step wrap.
    cv::phase(x, y, angle);
    benchmark::DoNotOptimize(angle.data);
  }
}

void BM_UnwrapQualityGuided(benchmark::State& state) {
  const Scan& s = ScanOfSize(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    LoadObjectMaps(s);
    state.ResumeTiming();
    UnwrapQualityGuided(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                        PhaseMapSet.ObjectLowModulationMask, true);
  }
}

void BM_HistogramPhaseUnwrapping(benchmark::State& state) {
  const Scan& s = ScanOfSize(int(state.range(0)), int(state.range(1)));
  // The valid mask holds 0 or 1, so multiplying by 255 gives a 0/255 shadow mask.
  cv::Mat radians, shadow = s.valid * 255, out;
  // Scaling by 2π turns the phase into radians for OpenCV. The system's wrapped phase is therefore
  // in cycles.
  s.phase.convertTo(radians, CV_32F, 2 * M_PI);
  for (auto _ : state) {
    // Params and the unwrapper are built inside the loop, so creating them counts in each
    // iteration.
    cv::phase_unwrapping::HistogramPhaseUnwrapping::Params params;
    params.width = radians.cols;
    params.height = radians.rows;
    auto unwrapper = cv::phase_unwrapping::HistogramPhaseUnwrapping::create(params);
    unwrapper->unwrapPhaseMap(radians, out, shadow);
    benchmark::DoNotOptimize(out.data);
  }
}

// The steps must run in this order: the quality map is built from the wrapped phase and valid
// mask, the levels are split from that map, and the unwrap uses both. Allocating q is part of
// every call's time.
void MultiLevel() {
  cv::Mat q(PhaseMapSet.ObjectPhase.size(), CV_32FC1);
  QualityLevels levels;
  PhaseQualityMap(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask, q);
  ComputeQualityLevels(q, levels);
  UnwrapMultiLevel(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                   PhaseMapSet.ObjectLowModulationMask, true, q, levels);
}

void BM_UnwrapMultiLevel(benchmark::State& state) {
  const Scan& s = ScanOfSize(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    LoadObjectMaps(s);
    state.ResumeTiming();
    MultiLevel();
  }
}

void BM_UnwrapFloodFill(benchmark::State& state) {
  const Scan& s = ScanOfSize(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    LoadObjectMaps(s);
    state.ResumeTiming();
    UnwrapFloodFill(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                    PhaseMapSet.ObjectLowModulationMask, true);
  }
}

void BM_UnwrapLinear(benchmark::State& state) {
  const Scan& s = ScanOfSize(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    LoadObjectMaps(s);
    state.ResumeTiming();
    UnwrapLinear(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                 PhaseMapSet.ObjectLowModulationMask, true);
  }
}

// One captured set to points, as the real-time path runs it: wrap into the
// maps, multi-level unwrap, reference-free conversion of every pixel.
void BM_ChainWrapMultiLevelPoints(benchmark::State& state) {
  const Scan& s = ScanOfSize(int(state.range(0)), int(state.range(1)));
  const auto& im = s.images;
  // All buffers are sized before the loop, so their allocation stays out of the timing. This
  // includes the scan cloud, with room for every pixel, and the index grid.
  ReleasePhaseMaps();
  AllocatePhaseMaps(s.phase.rows, s.phase.cols);
  ReleasePhaseDisplayCopies();
  AllocatePhaseDisplayCopies(s.phase.rows, s.phase.cols);
  ReleaseScanCloud();
  AllocateScanCloud(int64_t(s.phase.total()), true);
  RecreateIndexGrid(s.phase.rows, s.phase.cols);
  int points = 0;
  for (auto _ : state) {
    // Unlike the cached wrap, this one also fills the texture map and the wrapped copy, matching
    // what the real-time path writes.
    WrappedPhase4Step(im[0], nullptr, im[1], im[2], im[3], PhaseMapSet.ObjectPhase,
                      &PhaseMapSet.TextureMap, PhaseMapSet.ObjectValidMask,
                      PhaseMapSet.ObjectLowModulationMask, &PhaseMapSet.WrappedObjectPhase, 0.5f,
                      0.02f);
    MultiLevel();
    points = PhaseToPoints(140, ScanCloud.ScanPoints, ScanCloud.ScanColors, 140, 14.67f, 30.48f, 1);
    benchmark::DoNotOptimize(points);
  }
  // Holds the point count from the last iteration.
  state.counters["points"] = points;
}

// scikit-image's times, measured by the reference script on the same maps.
std::map<std::string, double> ScikitTimes() {
  std::map<std::string, double> times;
  // An empty interpreter path means no Python with scikit-image was found. No scikit-image
  // benchmarks are registered then.
  if (SORVANE_REFERENCE_PYTHON[0] == '\0') {
    std::fprintf(stderr, "python3 with scikit-image not found: no scikit-image times\n");
    return times;
  }
  // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array and not a
  // string literal.
  char dir_template[] = "/tmp/sorvane_bench_XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) return times;
  std::string command = scanning_fixtures::ReferenceCommand(SORVANE_REFERENCE_PYTHON,
                                                            SORVANE_REFERENCE_SCRIPT, "time 5");
  std::vector<std::string> files;
  for (const cv::Size& size : kSizes) {
    const Scan& s = ScanOfSize(size.width, size.height);
    cv::Mat radians;
    s.phase.convertTo(radians, CV_32F, 2 * M_PI);
    const std::string base = std::string(dir) + "/" + SizeName(size.width, size.height);
    scanning_fixtures::WriteRawMap(base + ".f32", radians);
    scanning_fixtures::WriteRawMap(base + ".u8", s.valid);
    files.push_back(base + ".f32");
    files.push_back(base + ".u8");
    // Each size adds its phase file and its mask file to the script's command line, each in single
    // quotes.
    command += " '" + base + ".f32' '" + base + ".u8'";
  }
  times = scanning_fixtures::ReadReferenceTimes(command);
  for (const std::string& f : files) std::remove(f.c_str());
  // rmdir works only on an empty directory, so the map files are removed first.
  rmdir(dir);
  return times;
}

// Benchmarks are registered at run time because their names carry the size. The Args repeat that
// size so range(0) and range(1) pick the matching cached scan.
void Register(bool with_scikit) {
  for (const cv::Size& size : kSizes) {
    const std::string n = SizeName(size.width, size.height);
    auto add = [&](const char* name, void (*fn)(benchmark::State&)) {
      benchmark::RegisterBenchmark((std::string(name) + "/" + n).c_str(), fn)
          ->Args({size.width, size.height})
          ->Unit(benchmark::kMillisecond);
    };
    add("BM_Wrap4Step", BM_Wrap4Step);
    add("BM_CvPhase4", BM_CvPhase4);
    add("BM_UnwrapQualityGuided", BM_UnwrapQualityGuided);
    add("BM_HistogramPhaseUnwrapping", BM_HistogramPhaseUnwrapping);
    add("BM_UnwrapMultiLevel", BM_UnwrapMultiLevel);
    add("BM_UnwrapFloodFill", BM_UnwrapFloodFill);
    add("BM_UnwrapLinear", BM_UnwrapLinear);
  }
  benchmark::RegisterBenchmark("BM_ChainWrapMultiLevelPoints/640x480", BM_ChainWrapMultiLevelPoints)
      ->Args({640, 480})
      ->Unit(benchmark::kMillisecond);
  if (!with_scikit) return;
  // Each measured time becomes a one-iteration benchmark that reports it as manual time. t is
  // captured by value because the lambda outlives this loop.
  for (const auto& [size, seconds] : ScikitTimes()) {
    const double t = seconds;
    benchmark::RegisterBenchmark(("BM_SkimageUnwrapPhase/" + size + "/best_of_5").c_str(),
                                 [t](benchmark::State& state) {
                                   for (auto _ : state) state.SetIterationTime(t);
                                 })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // With 0, OpenCV runs its functions without a thread pool, on the calling thread.
  cv::setNumThreads(0);  // one core, like the references
  // The filter is read before Initialize, which takes the benchmark flags out of argv. When the
  // filter leaves out the 640 x 480 scikit-image entry, the reference script is never run.
  const bool without_scikit =
      scanning_fixtures::FilterLeavesOut(argc, argv, "BM_SkimageUnwrapPhase/640x480/best_of_5");
  benchmark::Initialize(&argc, argv);
  Register(!without_scikit);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
