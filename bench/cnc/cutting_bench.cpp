// The simulator's per-frame work on turned work pieces, beside VTK:
// - the cutting step (the aligned bit at its cutting height in the middle of
//   a 2,000,000-triangle cylinder, the piece turned one spindle step between
//   frames) against vtkCylinder::FunctionValue classifying the same
//   cylinder's 1,001,000 vertices against the bit, both on one thread;
// - a whole simulation pass (feed, spindle turn, face normals) plus the
//   cutting step on a 1,000,000-triangle cylinder, which must fit in a 16 ms
//   frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <vtkCylinder.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkSMPTools.h>

#include "cnc/cutting.h"
#include "cnc/motion.h"
#include "cnc/state.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"

namespace {

// A cylinder of radius 25 about X from 0 to 150, ring by ring.
void LoadCylinder(int sides, int rings) {
  if (MeshRecord.VertexCount == sides * rings && MeshRecord.Positions) return;
  ResetSystem(true);
  MeshRecord.VertexCount = sides * rings;
  MeshRecord.TriangleCount = 2 * sides * (rings - 1);
  AllocateMeshArrays();
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const double a = 2 * M_PI * j / sides;
      MeshRecord.Positions[i * sides + j] =
          Vec3f(150.0f * float(i) / float(rings - 1), float(25 * std::cos(a)), float(25 * std::sin(a)));
    }
  int32_t t = 0;
  for (int i = 0; i + 1 < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const int32_t a = i * sides + j, b = i * sides + (j + 1) % sides;
      MeshRecord.Triangles[t++] = Triangle(a, b, b + sides);
      MeshRecord.Triangles[t++] = Triangle(a, b + sides, a + sides);
    }
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
}

void PlaceAlignedBit() {
  CncState = CncStateRecord();
  CncParameters = CncParameterRecord();
  CncState.Kind = CutterKind::AlignedBit;
  CncState.SimulationOn = 1;
  CncParameters.Cutter1X = 75.0f;
  CncState.Cutter1Y = 28.0f;
  CncParameters.Cutter1Z = -5.0f;
}

void BM_Sorvane_CuttingStep_2M(benchmark::State& state) {
  LoadCylinder(1000, 1001);
  PlaceAlignedBit();
  CutSingleTool(CutterFrame());  // builds the runs of triangles
  CncState.RotationStepDegrees = 2.88f;
  for (auto _ : state) {
    state.PauseTiming();
    RotateWorkpiece();
    state.ResumeTiming();
    CutSingleTool(CutterFrame());
  }
  state.counters["triangles"] = MeshRecord.TriangleCount;
}

void BM_Vtk_CylinderFunctionValue_1M(benchmark::State& state) {
  LoadCylinder(1000, 1001);
  vtkSMPTools::Initialize(1);
  vtkNew<vtkFloatArray> points;
  points->SetNumberOfComponents(3);
  points->SetArray(&MeshRecord.Positions[0].x, vtkIdType(MeshRecord.VertexCount) * 3, 1);
  vtkNew<vtkDoubleArray> values;
  values->SetNumberOfTuples(MeshRecord.VertexCount);
  vtkNew<vtkCylinder> bit;  // the aligned bit: along Z through (75, 28)
  bit->SetRadius(5.0);
  bit->SetCenter(75.0, 28.0, 0.0);
  bit->SetAxis(0.0, 0.0, 1.0);
  for (auto _ : state) {
    bit->FunctionValue(points, values);
    benchmark::ClobberMemory();
  }
  state.counters["points"] = MeshRecord.VertexCount;
}

void BM_Sorvane_PassPlusCut_1M(benchmark::State& state) {
  LoadCylinder(1000, 501);
  PlaceAlignedBit();
  CutSingleTool(CutterFrame());
  for (auto _ : state) {
    SimulationPass(16.0f);
    CutSingleTool(CutterFrame());
    if (CncParameters.Cutter1X > 100.0f) CncParameters.Cutter1X = 50.0f;
  }
  state.counters["triangles"] = MeshRecord.TriangleCount;
}

}  // namespace

BENCHMARK(BM_Sorvane_CuttingStep_2M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vtk_CylinderFunctionValue_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sorvane_PassPlusCut_1M)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
