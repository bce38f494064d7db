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

#include "cylinder_workpiece.h"

namespace {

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
