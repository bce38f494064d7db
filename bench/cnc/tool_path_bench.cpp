// The tool path, the G-code file and the profiles on large inputs:
// - one profile of 200 samples on a cylinder of 1,000,000 triangles beside VTK
//   computing the same top points: vtkCutter (all 201 section planes in one
//   run) with the upper envelope of the sections along the line, and
//   vtkOBBTree (build, then one IntersectWithLine per sample);
// - one tool-path recording pass on an offset surface of 1,000,000 triangles
//   (goal: under 5 ms);
// - 1,000,000 records written to and read back from a G-code file (goal:
//   under 2 s each).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkNew.h>
#include <vtkOBBTree.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "cnc/profile_graphs.h"
#include "cnc/state.h"
#include "cnc/tool_path.h"
#include "cylinder_workpiece.h"
#include "model/model_alloc.h"
#include "model/poly_data_bridge.h"

namespace {

constexpr int kSamples = 200;
constexpr float kOffset = 0.37f;

// The benchmarks' cylinder with 1,002 sides and 500 rings: 999,996
// triangles (ring spacing 150/499, so no sample line runs along a ring);
// its offset surface 5 further out.
void LoadBenchCylinder() {
  if (MeshRecord.OffsetSurface) return;
  LoadCylinder(1002, 500);
  MeshRecord.OffsetSurface = ModelAllocateZeroed<Vec3f>(MeshRecord.VertexCount);
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    const Vec3f p = MeshRecord.Positions[v];
    const float r = std::sqrt(p.y * p.y + p.z * p.z);
    MeshRecord.OffsetSurface[v] = Vec3f(p.x, p.y * (r + 5) / r, p.z * (r + 5) / r);
  }
}

vtkSmartPointer<vtkPolyData> CylinderPolyData() {
  LoadBenchCylinder();
  vtkSmartPointer<vtkPolyData> poly;
  PolyDataFromMesh(nullptr, poly, MeshRecord.Positions, MeshRecord.Triangles,
                   MeshRecord.VertexCount, MeshRecord.TriangleCount);
  return poly;
}

// X vs Y (back view) at z = kOffset.
void BM_ProfileOurs(benchmark::State& state) {
  LoadBenchCylinder();
  std::vector<Vec3f> out(size_t(kSamples) * 10);
  int32_t n = 0;
  for (auto _ : state) {
    n = SampleProfileXY(MeshRecord.BoundsMin, MeshRecord.BoundsMax, kOffset, kSamples, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = n;
}

void BM_ProfileVtkCutterEnvelope(benchmark::State& state) {
  vtkSmartPointer<vtkPolyData> poly = CylinderPolyData();
  const double lo = MeshRecord.BoundsMin.x, hi = MeshRecord.BoundsMax.x;
  std::vector<double> top;
  for (auto _ : state) {
    vtkNew<vtkPlane> plane;
    plane->SetNormal(1, 0, 0);
    vtkNew<vtkCutter> cutter;
    cutter->SetInputData(poly);
    cutter->SetCutFunction(plane);
    cutter->GenerateValues(kSamples + 1, lo, hi);
    cutter->Update();
    vtkPolyData* section = cutter->GetOutput();
    // Each section segment crossing z = offset lifts its plane's envelope.
    top.assign(size_t(kSamples) + 1, -std::numeric_limits<double>::infinity());
    vtkCellArray* lines = section->GetLines();
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    const double step = (hi - lo) / kSamples;
    for (lines->InitTraversal(); lines->GetNextCell(n, ids);)
      for (vtkIdType k = 0; k + 1 < n; ++k) {
        double a[3], b[3];
        section->GetPoint(ids[k], a);
        section->GetPoint(ids[k + 1], b);
        const double fa = a[2] - kOffset, fb = b[2] - kOffset;
        if ((fa > 0) == (fb > 0) || fa == fb) continue;
        const double y = a[1] + fa / (fa - fb) * (b[1] - a[1]);
        const long i = std::lround((a[0] - lo) / step);
        if (i >= 0 && i <= kSamples) top[size_t(i)] = std::max(top[size_t(i)], y);
      }
    benchmark::DoNotOptimize(top.data());
  }
}

void BM_ProfileVtkObbTree(benchmark::State& state) {
  vtkSmartPointer<vtkPolyData> poly = CylinderPolyData();
  const double lo = MeshRecord.BoundsMin.x, hi = MeshRecord.BoundsMax.x;
  for (auto _ : state) {
    vtkNew<vtkOBBTree> tree;
    tree->SetDataSet(poly);
    tree->BuildLocator();
    vtkNew<vtkPoints> hits;
    double top = 0;
    for (int i = 0; i <= kSamples; ++i) {
      const double x = lo + (hi - lo) * i / kSamples;
      const double p[3] = {x, -100000, kOffset}, q[3] = {x, 100000, kOffset};
      tree->IntersectWithLine(p, q, hits, nullptr);
      for (vtkIdType k = 0; k < hits->GetNumberOfPoints(); ++k) top = std::max(top, hits->GetPoint(k)[1]);
    }
    benchmark::DoNotOptimize(top);
  }
}

void BM_RecordPass(benchmark::State& state) {
  LoadBenchCylinder();
  CncState = CncStateRecord();
  CncState.Kind = CutterKind::BallMill;
  CncState.OffsetShift = -5.0f;
  CncParameters.Cutter1X = 75.31f;
  CncParameters.Cutter1Z = 0.01f;
  StartToolPathBuffer();
  for (auto _ : state) {
    if (GCodeBuffer.Count > kToolPathCapacity - 10) GCodeBuffer.Count = 0;
    RecordToolPath(16.0f);
  }
  state.counters["records"] = GCodeBuffer.Count;
}

std::string BenchFile() { return "/tmp/sorvane_bench_gcode_" + std::to_string(getpid()) + ".txt"; }

void FillRecords() {
  if (GCodeBuffer.Count == kToolPathCapacity) return;
  AllocateGCodeRecords(kToolPathCapacity);
  for (int32_t i = 0; i < kToolPathCapacity; ++i)
    GCodeBuffer.Records[i] = GCodeRecord{float(i) * 0.01f, 25.3f + float(i % 7), 0.0f, 0, 0, 0,
                                         16.4f, 1, 0.5f, 5, 150, 50, -30, 2, 20};
  GCodeBuffer.Count = kToolPathCapacity;
}

void BM_WriteGCodeFile(benchmark::State& state) {
  FillRecords();
  for (auto _ : state) benchmark::DoNotOptimize(WriteGCodeFile(BenchFile()));
}

void BM_ReadGCodeFile(benchmark::State& state) {
  FillRecords();
  WriteGCodeFile(BenchFile());
  for (auto _ : state) {
    if (!ReadGCodeRecords(BenchFile())) state.SkipWithError("the file was refused");
  }
  state.counters["records"] = GCodeBuffer.Count;
  std::remove(BenchFile().c_str());
}

}  // namespace

BENCHMARK(BM_ProfileOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileVtkCutterEnvelope)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileVtkObbTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGCodeFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadGCodeFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
