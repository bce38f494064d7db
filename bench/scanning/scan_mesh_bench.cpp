// The live scan's mesh work beside the libraries that do the same jobs, on
// the same scans in one run, one core:
//  - the grid triangulation (cell rule and angle filter) vs PCL's
//    OrganizedFastMesh (right cut) on the same organized cloud, 640 x 480
//    and 1280 x 1024, step 1;
//  - the per-frame mesh filter vs the same selection followed by the
//    deletion through VTK (links, deleted cells, RemoveDeletedCells, arrays
//    copied back);
//  - one whole live pass at 640 x 480, step 1: conversion, copies into the
//    model, triangulation, triangles into the model, normals (without and
//    with the mesh filter).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "processing/triangle_filter.h"
#include "scan_mesh_references.h"
#include "scanning/live_scan.h"
#include "scanning/phase_maps.h"
#include "scanning/scan_buffers.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/scan_grid.h"
#include "scanning/scan_mesh_filter.h"
#include "scanning/state.h"

namespace {

// A wavy surface 100 mm in front of the camera, every pixel a point,
// numbered row by row as the conversion numbers them.
struct Cloud {
  int width = 0, height = 0;
  cv::Mat states, low;
  std::vector<int32_t> numbers;
  std::vector<int32_t*> rows;
  std::vector<Vec3f> points;

  ScanGridSource Source() const {
    ScanGridSource s;
    s.state_map = &states;
    s.low_modulation = &low;
    s.index_grid = rows.data();
    s.grid_rows = height;
    s.grid_cols = width;
    s.point_count = int32_t(points.size());
    s.step = 1;
    return s;
  }
};

const Cloud& CloudOfSize(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<Cloud>> cache;
  auto& slot = cache[{width, height}];
  if (!slot) {
    slot = std::make_unique<Cloud>();
    Cloud& c = *slot;
    c.width = width;
    c.height = height;
    c.states = cv::Mat(height, width, CV_32FC1, cv::Scalar(UnwrappedMark));
    c.low = cv::Mat(height, width, CV_8UC1, cv::Scalar(0));
    c.numbers.resize(size_t(width) * height);
    c.points.resize(c.numbers.size());
    for (int r = 0; r < height; ++r) {
      c.rows.push_back(c.numbers.data() + size_t(r) * width);
      for (int x = 0; x < width; ++x) {
        const int i = r * width + x;
        c.numbers[size_t(i)] = i;
        const float u = float(x) / width, v = float(r) / height;
        c.points[size_t(i)] =
            Vec3f(140.0f * u, 140.0f * v, 100.0f + 8.0f * std::sin(9.0f * u) * std::cos(7.0f * v));
      }
    }
  }
  return *slot;
}

void SizeArgs(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1280, 1024})->Unit(benchmark::kMillisecond);
}

void BM_TriangulateScanGrid(benchmark::State& state) {
  const Cloud& c = CloudOfSize(int(state.range(0)), int(state.range(1)));
  const ScanGridSource source = c.Source();
  std::vector<Triangle> out(size_t(CountScanGridTriangles(source)));
  int kept = 0;
  for (auto _ : state) {
    kept = TriangulateScanGrid(source, TriangleAngleThreshold, c.points.data(), out.data(),
                               int64_t(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["triangles"] = kept;
}

void BM_PclOrganizedFastMesh(benchmark::State& state) {
  const Cloud& c = CloudOfSize(int(state.range(0)), int(state.range(1)));
  size_t made = 0;
  for (auto _ : state) {
    made = OrganizedFastMeshTriangles(c.points, c.width, c.height).size();
    benchmark::DoNotOptimize(made);
  }
  state.counters["triangles"] = double(made);
}

// The grid mesh of the 640 x 480 cloud, with the filter's input arrays.
struct FilterInput {
  std::vector<Vec3f> points;
  std::vector<ColorRGBA> colours;
  std::vector<Triangle> triangles;
};

const FilterInput& FilterInputOf640() {
  static std::unique_ptr<FilterInput> input;
  if (!input) {
    input = std::make_unique<FilterInput>();
    const Cloud& c = CloudOfSize(640, 480);
    input->points = c.points;
    input->colours.assign(c.points.size(), ColorRGBA(0.8f, 0.5f, 0.2f, 1.0f));
    input->triangles.resize(size_t(CountScanGridTriangles(c.Source())));
    input->triangles.resize(
        size_t(TriangulateScanGrid(c.Source(), TriangleAngleThreshold, c.points.data(),
                                   input->triangles.data(), int64_t(input->triangles.size()))));
  }
  return *input;
}

void LoadScanCloud(const FilterInput& in) {
  if (ScanCloud.Capacity != int64_t(in.points.size())) {
    ReleaseScanCloud();
    AllocateScanCloud(int64_t(in.points.size()), true);
  }
  std::memcpy(ScanCloud.ScanPoints, in.points.data(), sizeof(Vec3f) * in.points.size());
  std::memcpy(ScanCloud.ScanColors, in.colours.data(), sizeof(ColorRGBA) * in.colours.size());
  std::memcpy(ScanCloud.ScanTriangles, in.triangles.data(), sizeof(Triangle) * in.triangles.size());
  ScanCloud.ScanVertexCount = int32_t(in.points.size());
  ScanCloud.ScanTriangleCount = int32_t(in.triangles.size());
}

void BM_FilterScanMeshTriangles(benchmark::State& state) {
  const FilterInput& in = FilterInputOf640();
  for (auto _ : state) {
    state.PauseTiming();
    LoadScanCloud(in);
    state.ResumeTiming();
    FilterScanMeshTriangles(TriangleAngleThreshold, kScanFilterOrientationCosine,
                            ScanCloud.ScanColors);
  }
  state.counters["kept"] = ScanCloud.ScanTriangleCount;
}

void BM_FilterThroughVtk(benchmark::State& state) {
  const FilterInput& in = FilterInputOf640();
  int32_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    LoadScanCloud(in);
    state.ResumeTiming();
    ScanCloudState& s = ScanCloud;
    int32_t n = 0;
    int32_t* selected = SelectTrianglesByFilterArrays(
        s.ScanVertexCount, s.ScanPoints, s.ScanTriangles, s.ScanTriangleCount,
        kScanFilterOrientationCosine, TriangleAngleThreshold, 15, &n);
    kept = DeleteTrianglesThroughVtk(selected, n, s.ScanPoints, s.ScanTriangles, s.ScanColors,
                                     s.ScanVertexCount, s.ScanTriangleCount);
    ModelFree(selected);
  }
  state.counters["kept"] = kept;
}

// The live mesh at 640 x 480: maps of a smooth surface with every pixel
// unwrapped, the scan started and triangulated once.
void PrepareLivePass() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  RegisterScanningResetSteps();
  ReleasePhaseMaps();
  AllocatePhaseMaps(480, 640);
  PhaseMapSet.Width = 640;
  PhaseMapSet.Height = 480;
  for (int r = 0; r < 480; ++r)
    for (int c = 0; c < 640; ++c)
      PhaseMapSet.ObjectPhase.at<float>(r, c) =
          0.3f * std::sin(c * 0.02f) * std::cos(r * 0.015f) + c / 640.0f;
  PhaseMapSet.TextureMap.setTo(cv::Scalar(0.8, 0.5, 0.2));
  PhaseMapSet.UnwrapStateMap.setTo(UnwrappedMark);
  PhaseMapSet.ObjectLowModulationMask.setTo(0);
  ScanModuleHooks().read_setup = [](ScanSetupValues& v) {
    v = ScanSetupValues();
    v.step = 1;
    return true;
  };
  IdleScanUpdate = 1;
  StartRenderingCallback();  // no dialog service: horizontal fringes
  VerticalFringes = 1;
  RealTimeScannerIdleStep();
  TriangulationOnCallback();
  RealTimeScannerIdleStep();
}

void BM_LivePass640(benchmark::State& state) {
  PrepareLivePass();
  MeshFilterOn = int(state.range(0));
  for (auto _ : state) {
    RealTimeScannerIdleStep();
    benchmark::DoNotOptimize(MeshRecord.TriangleCount);
  }
  state.counters["points"] = MeshRecord.VertexCount;
  state.counters["triangles"] = MeshRecord.TriangleCount;
  MeshFilterOn = 0;
}

BENCHMARK(BM_TriangulateScanGrid)->Apply(SizeArgs);
BENCHMARK(BM_PclOrganizedFastMesh)->Apply(SizeArgs);
BENCHMARK(BM_FilterScanMeshTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterThroughVtk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LivePass640)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
