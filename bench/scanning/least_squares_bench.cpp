// The weighted least-squares unwrapper beside the same solver written with
// numpy and scipy (reference_unwrap.py time-pcg, single precision like ours),
// on the same maps and weights, in one run, one core: the synthetic scan of
// the other scanning benchmarks (a bump on a tilted plane, unlit frame,
// holes, thin barriers, noise of 3 grey levels) at 640 x 480 and 1280 x 1024.
//  - BM_LeastSquaresSolver: padding, right-hand side and 20 conjugate-gradient
//    steps from the surface and the final weights of the offline object call;
//  - BM_NumpyPcg: the reference on the same surface and weights (its best of
//    3, measured by the script, reported as manual time; compare it with the
//    _min rows);
//  - BM_UnwrapPhaseLeastSquares: the whole offline object call (weights,
//    quality map, threshold, solver, write-back), with its peak memory beside
//    the size of the arrays the algorithm names.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <string>
#include <vector>

#include "model/large_array.h"
#include "reference_script.h"
#include "scanning/least_squares_unwrap.h"
#include "scanning/phase_maps.h"
#include "scanning/phase_wrapping.h"
#include "scanning/state.h"
#include "synthetic_fringes.h"

namespace {

const cv::Size kSizes[] = {{640, 480}, {1280, 1024}};

struct Scan {
  cv::Mat phase, valid, low;  // wrapped by the 4-step routine
  cv::Mat surface, weights;   // the solver's input after the offline object call
};

// Standard output to /dev/null while it lives: the unwrapper prints its
// progress, which would bury the benchmark's table.
class Quiet {
 public:
  Quiet() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

void LoadObjectMaps(const Scan& s) {
  if (PhaseMapSet.ObjectPhase.size() != s.phase.size()) {
    ReleasePhaseMaps();
    AllocatePhaseMaps(s.phase.rows, s.phase.cols);
  }
  s.phase.copyTo(PhaseMapSet.ObjectPhase);
  s.valid.copyTo(PhaseMapSet.ObjectValidMask);
  s.low.copyTo(PhaseMapSet.ObjectLowModulationMask);
}

void ObjectCall(cv::Mat& work) {
  UnwrapPhaseLeastSquares(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                          PhaseMapSet.ObjectLowModulationMask, work, true, 1, 6, 20, 0.0f, true, 1);
}

const Scan& ScanOfSize(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<Scan>> cache;
  auto& slot = cache[{width, height}];
  if (!slot) {
    scanning_fixtures::SyntheticScene scene;
    scene.width = width;
    scene.height = height;
    scene.pitch = 32.0 * width / 640;  // the same number of fringes at both sizes
    scene.tilt = 0.004 * 640 / width;
    scene.noise = 3.0;
    scene.holes = scene.barriers = true;
    slot = std::make_unique<Scan>();
    const auto im = scanning_fixtures::FringeImages(scene, 4);
    slot->phase.create(height, width, CV_32FC1);
    slot->valid.create(height, width, CV_8UC1);
    slot->low.create(height, width, CV_8UC1);
    WrappedPhase4Step(im[0], nullptr, im[1], im[2], im[3], slot->phase, nullptr, slot->valid,
                      slot->low, nullptr, 0.5f, 0.02f);
    slot->surface = cv::Mat::zeros(height, width, CV_32FC1);
    slot->phase.copyTo(slot->surface, slot->valid);
    LoadObjectMaps(*slot);
    Quiet quiet;
    ObjectCall(slot->weights);
  }
  return *slot;
}

std::string SizeName(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// The bytes of the arrays the algorithm names: surface, weights, r, z, p and x
// as floats and a flag byte per pixel of the padded grid, two cosine tables.
double PartArraysMegabytes(int width, int height) {
  const double columns = LeastSquaresPaddedSize(width), rows = LeastSquaresPaddedSize(height);
  return ((6 * 4 + 1) * columns * rows + 8 * (columns + rows)) / (1 << 20);
}

// The process's resident set and its peak, from /proc (kB).
long StatusKilobytes(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

// Peak memory of one object call above what the process held before it, in
// MB; -1 where it cannot be measured. Measured in a child process whose
// allocator maps every large block afresh and unmaps it when freed, so that
// the resident peak is the call's own.
double PeakMegabytes(const Scan& s) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(fds[0]);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    malloc_trim(0);
    LoadObjectMaps(s);
    cv::Mat work(s.phase.size(), CV_32FC1);
    double megabytes = -1;
    const long before = StatusKilobytes("VmRSS:");
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    if (reset && before >= 0) {
      {
        Quiet quiet;
        ObjectCall(work);
      }
      const long peak = StatusKilobytes("VmHWM:");
      if (peak >= 0) megabytes = (peak - before) / 1024.0;
    }
    if (write(fds[1], &megabytes, sizeof megabytes) != sizeof megabytes) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double megabytes = -1;
  if (read(fds[0], &megabytes, sizeof megabytes) != sizeof megabytes) megabytes = -1;
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return megabytes;
}

void BM_LeastSquaresSolver(benchmark::State& state) {
  const Scan& s = ScanOfSize(int(state.range(0)), int(state.range(1)));
  const int width = s.phase.cols, height = s.phase.rows;
  const int columns = LeastSquaresPaddedSize(width), rows = LeastSquaresPaddedSize(height);
  const size_t n = size_t(columns) * rows;
  for (auto _ : state) {
    Quiet quiet;
    LargeVector<float> surface(n), weights(n), r(n), x(n);
    for (int y = 0; y < height; ++y) {
      std::copy(s.surface.ptr<float>(y), s.surface.ptr<float>(y) + width,
                surface.begin() + ptrdiff_t(y) * columns);
      std::copy(s.weights.ptr<float>(y), s.weights.ptr<float>(y) + width,
                weights.begin() + ptrdiff_t(y) * columns);
    }
    WeightedPhaseLaplacian(surface.data(), weights.data(), columns, rows, r.data());
    PcgUnwrap(r.data(), x.data(), weights.data(), columns, rows, 20, 0.0f);
    benchmark::DoNotOptimize(x.data());
  }
}

void BM_UnwrapPhaseLeastSquares(benchmark::State& state) {
  const Scan& s = ScanOfSize(int(state.range(0)), int(state.range(1)));
  cv::Mat work(s.phase.size(), CV_32FC1);
  for (auto _ : state) {
    state.PauseTiming();
    LoadObjectMaps(s);
    state.ResumeTiming();
    Quiet quiet;
    ObjectCall(work);
  }
  state.counters["peak_MB"] = PeakMegabytes(s);
  state.counters["part_arrays_MB"] = PartArraysMegabytes(s.phase.cols, s.phase.rows);
}

// The numpy solver's times, measured by the reference script on the same
// surfaces and weights.
std::map<std::string, double> NumpyTimes() {
  std::map<std::string, double> times;
  if (SORVANE_REFERENCE_PYTHON[0] == '\0') {
    std::fprintf(stderr, "python3 with numpy and scipy not found: no reference times\n");
    return times;
  }
  char dir_template[] = "/tmp/sorvane_bench_XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) return times;
  std::string command = scanning_fixtures::ReferenceCommand(
      SORVANE_REFERENCE_PYTHON, SORVANE_REFERENCE_SCRIPT, "time-pcg 3 20");
  std::vector<std::string> files;
  for (const cv::Size& size : kSizes) {
    const Scan& s = ScanOfSize(size.width, size.height);
    const std::string base = std::string(dir) + "/" + SizeName(size.width, size.height);
    scanning_fixtures::WriteRawMap(base + ".surface", s.surface);
    scanning_fixtures::WriteRawMap(base + ".weights", s.weights);
    files.push_back(base + ".surface");
    files.push_back(base + ".weights");
    command += " '" + base + ".surface' '" + base + ".weights'";
  }
  times = scanning_fixtures::ReadReferenceTimes(command);
  for (const std::string& f : files) std::remove(f.c_str());
  rmdir(dir);
  return times;
}

void Register(bool with_numpy) {
  for (const cv::Size& size : kSizes) {
    const std::string n = SizeName(size.width, size.height);
    for (auto [name, fn] : {std::pair<const char*, void (*)(benchmark::State&)>{
                                "BM_LeastSquaresSolver", BM_LeastSquaresSolver},
                            {"BM_UnwrapPhaseLeastSquares", BM_UnwrapPhaseLeastSquares}})
      // The best of three, like the reference's figure.
      benchmark::RegisterBenchmark((std::string(name) + "/" + n).c_str(), fn)
          ->Args({size.width, size.height})
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(3)
          ->ComputeStatistics(
              "min",
              [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
          ->ReportAggregatesOnly(true);
  }
  if (!with_numpy) return;
  for (const auto& [size, seconds] : NumpyTimes()) {
    const double t = seconds;
    benchmark::RegisterBenchmark(("BM_NumpyPcg/" + size + "/best_of_3").c_str(),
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
  cv::setNumThreads(0);  // one core, like the reference
  const bool without_numpy =
      scanning_fixtures::FilterLeavesOut(argc, argv, "BM_NumpyPcg/640x480/best_of_3");
  benchmark::Initialize(&argc, argv);
  Register(!without_numpy);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
