// The offline road at 1280 x 1024, one core, beside the same road built from
// the libraries, in one run: five PNG files (four 4-step fringe images and the
// texture) read and flipped, wrapped, unwrapped quality-guided, converted to
// points and triangulated as a grid.
//  - the scanner: the 4-step driver (read, flip, wrap, unwrap), PhaseToPoints
//    and the grid triangulation;
//  - the libraries: cv::imread and cv::flip, cv::phase on the two
//    differences, contrib's HistogramPhaseUnwrapping, a plain conversion loop
//    and PCL's OrganizedFastMesh.
// Each stage is timed on its own too. The whole road reports its peak
// resident memory above the start ("peak_MB") beside the bytes of the maps
// and buffers the scanner keeps at that size ("arrays_MB"), both in MiB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/phase_unwrapping.hpp>
#include <string>
#include <vector>

#include "meshio/bench_support.h"
#include "platform/dialogs.h"
#include "scan_mesh_references.h"
#include "scanning/offline_processing.h"
#include "scanning/phase_maps.h"
#include "scanning/phase_to_points.h"
#include "scanning/phase_wrapping.h"
#include "scanning/quality_unwrap.h"
#include "scanning/scan_buffers.h"
#include "scanning/scan_grid.h"
#include "scanning/state.h"
#include "synthetic_fringes.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 1280, kHeight = 1024;

// The set on disk, written once: a bump on a tilted plane with an unlit
// frame and 3 grey levels of noise.
const std::vector<std::string>& SetFiles() {
  static std::vector<std::string> names;
  if (names.empty()) {
    scanning_fixtures::SyntheticScene scene;
    scene.width = kWidth;
    scene.height = kHeight;
    scene.pitch = 64.0;
    scene.tilt = 0.002;
    scene.noise = 3.0;
    std::vector<cv::Mat> images = scanning_fixtures::FringeImages(scene, 4);
    cv::Mat texture(kHeight, kWidth, CV_8UC3);
    cv::randu(texture, 0, 256);
    images.push_back(texture);
    const fs::path folder =
        fs::temp_directory_path() / ("sorvane_road_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (size_t i = 0; i < images.size(); ++i) {
      names.push_back((folder / ("set_" + std::to_string(1000000 + i) + ".png")).string());
      cv::imwrite(names.back(), images[i]);
    }
    std::atexit([] { fs::remove_all(fs::path(names[0]).parent_path()); });
  }
  return names;
}

// The scanner's convert and triangulate stages over the maps the driver left.
int ConvertAndTriangulate(std::vector<Triangle>& triangles) {
  const int rows = PhaseMapSet.Height, cols = PhaseMapSet.Width;
  if (IndexGridRows != rows || IndexGridColumns != cols) RecreateIndexGrid(rows, cols);
  if (ScanCloud.Capacity != int64_t(rows) * cols) {
    ReleaseScanCloud();
    AllocateScanCloud(int64_t(rows) * cols, true);
  }
  VerticalFringes = 1;
  const int n = PhaseToPoints(140, ScanCloud.ScanPoints, ScanCloud.ScanColors, 140, 20, 30, 1);
  const ScanGridSource grid = LiveScanGrid(n, 1);
  triangles.resize(size_t(2) * rows * cols);
  return TriangulateScanGrid(grid, TriangleAngleThreshold, ScanCloud.ScanPoints, triangles.data(),
                             int64_t(triangles.size()));
}

void ScannerRoad() {
  ProcessPhaseFileSet(4, false, SetFiles(), 0.5f, 0.02f);
}

void BM_ScannerRoad(benchmark::State& state) {
  bench_support::FixedAnswers dialogs;
  platform::InstallDialogService(&dialogs);
  UnwrapAlgorithm = UnwrapAlgorithmFlags{1, 0, 0, 0};
  std::vector<Triangle> triangles;
  SetFiles();
  // One run from nothing for the peak: the maps and buffers released first.
  ReleasePhaseMaps();
  ReleasePhaseDisplayCopies();
  ReleaseScanCloud();
  ReleaseIndexGrid();
  triangles.shrink_to_fit();
  const double peak = bench_support::PeakMegabytesDuring([&] {
    ScannerRoad();
    ConvertAndTriangulate(triangles);
  });
  for (auto _ : state) {
    ScannerRoad();
    benchmark::DoNotOptimize(ConvertAndTriangulate(triangles));
  }
  // What the scanner keeps at this size: the phase maps and display copy
  // (texture 12, phase 4, masks 2, states 4, wrapped copy 4 bytes a pixel),
  // the points and colours (12 + 16), the index grid (4) and the triangles
  // (two per cell, 12 each).
  const double pixels = double(kWidth) * kHeight;
  state.counters["arrays_MB"] = pixels * (26 + 28 + 4 + 24) / (1024.0 * 1024.0);
  state.counters["peak_MB"] = peak;
  platform::InstallDialogService(nullptr);
}

// The libraries' road on the same files.
void LibraryRoad() {
  const auto& names = SetFiles();
  std::vector<cv::Mat> im(4);
  for (int i = 0; i < 4; ++i) {
    im[i] = cv::imread(names[i], cv::IMREAD_GRAYSCALE);
    cv::flip(im[i], im[i], 0);
  }
  cv::Mat texture = cv::imread(names[4], cv::IMREAD_COLOR);
  cv::flip(texture, texture, 0);
  cv::Mat x, y, angle, unwrapped;
  cv::subtract(im[0], im[2], x, cv::noArray(), CV_32F);
  cv::subtract(im[3], im[1], y, cv::noArray(), CV_32F);
  cv::phase(x, y, angle);
  angle -= CV_PI;  // the unwrapper reads phases in [-pi, pi)
  cv::phase_unwrapping::HistogramPhaseUnwrapping::Params params;
  params.width = kWidth;
  params.height = kHeight;
  auto unwrapper = cv::phase_unwrapping::HistogramPhaseUnwrapping::create(params);
  unwrapper->unwrapPhaseMap(angle, unwrapped);
  std::vector<Vec3f> cloud(size_t(kWidth) * kHeight);
  for (int r = 0; r < kHeight; ++r) {
    const float* p = unwrapped.ptr<float>(r);
    for (int c = 0; c < kWidth; ++c)
      cloud[size_t(r) * kWidth + c] =
          Vec3f(c * 140.0f / (kWidth - 1), r * 140.0f / (kHeight - 1),
                (p[c] / float(2 * CV_PI) - c * 20.0f / kWidth) * 30.0f);
  }
  benchmark::DoNotOptimize(OrganizedFastMeshTriangles(cloud, kWidth, kHeight).size());
}

void BM_LibraryRoad(benchmark::State& state) {
  for (auto _ : state) LibraryRoad();
}

// The stages one by one: read and flip the five files.
void BM_StageRead(benchmark::State& state) {
  const auto& names = SetFiles();
  for (auto _ : state)
    for (int i = 0; i < 5; ++i) {
      cv::Mat m = cv::imread(names[i], i == 4 ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
      cv::flip(m, m, 0);
      benchmark::DoNotOptimize(m.data);
    }
}

struct WrappedSet {
  std::vector<cv::Mat> images;
  cv::Mat phase, valid, low;
};
const WrappedSet& Wrapped() {
  static WrappedSet s;
  if (s.images.empty()) {
    for (int i = 0; i < 4; ++i) s.images.push_back(cv::imread(SetFiles()[i], cv::IMREAD_GRAYSCALE));
    s.phase.create(kHeight, kWidth, CV_32FC1);
    s.valid.create(kHeight, kWidth, CV_8UC1);
    s.low.create(kHeight, kWidth, CV_8UC1);
    WrappedPhase4Step(s.images[0], nullptr, s.images[1], s.images[2], s.images[3], s.phase,
                      nullptr, s.valid, s.low, nullptr, 0.5f, 0.02f);
  }
  return s;
}

void BM_StageWrapScanner(benchmark::State& state) {
  const WrappedSet& s = Wrapped();
  cv::Mat phase(kHeight, kWidth, CV_32FC1), copy(kHeight, kWidth, CV_32FC1);
  cv::Mat valid(kHeight, kWidth, CV_8UC1), low(kHeight, kWidth, CV_8UC1);
  for (auto _ : state) {
    WrappedPhase4Step(s.images[0], nullptr, s.images[1], s.images[2], s.images[3], phase, nullptr,
                      valid, low, &copy, 0.5f, 0.02f);
    benchmark::DoNotOptimize(phase.data);
  }
}

void BM_StageWrapOpenCV(benchmark::State& state) {
  const WrappedSet& s = Wrapped();
  cv::Mat x, y, angle;
  for (auto _ : state) {
    cv::subtract(s.images[0], s.images[2], x, cv::noArray(), CV_32F);
    cv::subtract(s.images[3], s.images[1], y, cv::noArray(), CV_32F);
    cv::phase(x, y, angle);
    benchmark::DoNotOptimize(angle.data);
  }
}

void BM_StageUnwrapScanner(benchmark::State& state) {
  const WrappedSet& s = Wrapped();
  cv::Mat phase, valid, low;
  for (auto _ : state) {
    state.PauseTiming();
    s.phase.copyTo(phase);
    s.valid.copyTo(valid);
    s.low.copyTo(low);
    ReleasePhaseMaps();
    AllocatePhaseMaps(kHeight, kWidth);
    state.ResumeTiming();
    UnwrapQualityGuided(phase, valid, low, true);
    benchmark::DoNotOptimize(phase.data);
  }
}

void BM_StageUnwrapOpenCV(benchmark::State& state) {
  const WrappedSet& s = Wrapped();
  cv::Mat wrapped = s.phase * (2 * CV_PI) - CV_PI, unwrapped;
  for (auto _ : state) {
    cv::phase_unwrapping::HistogramPhaseUnwrapping::Params params;
    params.width = kWidth;
    params.height = kHeight;
    auto unwrapper = cv::phase_unwrapping::HistogramPhaseUnwrapping::create(params);
    unwrapper->unwrapPhaseMap(wrapped, unwrapped);
    benchmark::DoNotOptimize(unwrapped.data);
  }
}

void BM_StageConvertTriangulateScanner(benchmark::State& state) {
  bench_support::FixedAnswers dialogs;
  platform::InstallDialogService(&dialogs);
  UnwrapAlgorithm = UnwrapAlgorithmFlags{1, 0, 0, 0};
  ScannerRoad();
  std::vector<Triangle> triangles;
  for (auto _ : state) benchmark::DoNotOptimize(ConvertAndTriangulate(triangles));
  platform::InstallDialogService(nullptr);
}

void BM_StageConvertTriangulateLibrary(benchmark::State& state) {
  const WrappedSet& s = Wrapped();
  for (auto _ : state) {
    std::vector<Vec3f> cloud(size_t(kWidth) * kHeight);
    for (int r = 0; r < kHeight; ++r) {
      const float* p = s.phase.ptr<float>(r);
      for (int c = 0; c < kWidth; ++c)
        cloud[size_t(r) * kWidth + c] = Vec3f(c * 140.0f / (kWidth - 1),
                                              r * 140.0f / (kHeight - 1), p[c] * 30.0f);
    }
    benchmark::DoNotOptimize(OrganizedFastMeshTriangles(cloud, kWidth, kHeight).size());
  }
}

}  // namespace

BENCHMARK(BM_ScannerRoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibraryRoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageWrapScanner)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageWrapOpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageUnwrapScanner)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageUnwrapOpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageConvertTriangulateScanner)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StageConvertTriangulateLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  cv::setNumThreads(0);  // one core for both roads
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
