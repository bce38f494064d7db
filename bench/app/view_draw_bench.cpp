// Frames per second of the 3D view on a 2,000,000-triangle mesh: smooth mode
// (one indexed draw from the buffer objects) beside the flat mode's immediate
// drawing triangle by triangle, and smooth mode through the "Default" GLSL
// program (offered for large models for speed), on the same mesh in the same
// run. Needs a display with OpenGL:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_view_draw
#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "app/view/display.h"
#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/shaders.h"
#include "app/view/view.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
#include "model/wavy_grid.h"

namespace {

// A wavy height field, centred, with normals and bounds, as the current model.
void LoadWavyGrid() {
  ResetSystem(true);
  MeshRecord.VertexCount = kWavyGridVertices;
  MeshRecord.TriangleCount = kWavyGridTriangles;
  AllocateMeshArrays();
  FillWavyGrid(MeshRecord.Positions, MeshRecord.Triangles);
  MoveModelToBarycenter();
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  RefreshBoundsCenterExtent();
  ModelLoaded = 1;
  HookUploadBuffers(kBufferMesh);
}

// One whole frame of the display callback, finished on the GPU.
void DrawFrames(benchmark::State& state, bool smooth) {
  MakeViewCurrent();
  SetRenderToggle(kToggleShading, smooth);
  SetRenderToggle(kToggleInfo, false);
  // Warm-up: settles the mode and the driver's caches (nothing is uploaded:
  // the buffers exist).
  for (int i = 0; i < 2; ++i) {
    DisplayScene();
    glFinish();
  }
  for (auto _ : state) {
    DisplayScene();
    glFinish();
  }
  state.counters["FPS"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles"] = MeshRecord.TriangleCount;
}

void BM_SmoothFromBufferObjects(benchmark::State& state) { DrawFrames(state, true); }
void BM_FlatImmediateMode(benchmark::State& state) { DrawFrames(state, false); }
void BM_SmoothThroughDefaultShader(benchmark::State& state) {
  if (!LoadDefaultShader()) {
    state.SkipWithError("the Default program could not be built");
    return;
  }
  DrawFrames(state, true);
  DisableShaders();
}

// Software OpenGL shares the machine with everything else: repeat and compare medians.
BENCHMARK(BM_SmoothFromBufferObjects)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SmoothThroughDefaultShader)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FlatImmediateMode)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void Reshape(int w, int h) { SetViewSize(w, h); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  InstallViewHooks();
  RegisterViewSteps();
  RegisterShaderCommands();
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(1024, 723);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_STENCIL);
  glutCreateWindow(const_cast<char*>("view benchmark"));
  for (int i = 0; i < 20; ++i) Fl::wait(0.02);
  if (!InitView()) {
    std::fprintf(stderr, "OpenGL 2.0 with buffer objects is not available\n");
    return 1;
  }
  glutReshapeFunc(Reshape);
  glutIdleFunc(nullptr);  // frames are drawn by the benchmark only
  for (int i = 0; i < 20; ++i) Fl::wait(0.02);
  LoadWavyGrid();
  const GLubyte* renderer = glGetString(GL_RENDERER);
  std::printf("renderer: %s\n", renderer ? reinterpret_cast<const char*>(renderer) : "?");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
