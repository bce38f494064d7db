// Writing the 2,000,000-triangle wavy grid with colours as U3D, flat and
// smooth, beside the ASCII PLY writer on the same model in the same run (no
// other U3D writer exists here to compare with). Peak memory of each write,
// above what the process held before it, is reported beside the size of the
// model's own arrays.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/wavy_grid.h"
#include "meshio/import_support.h"
#include "meshio/ply_mesh.h"
#include "meshio/u3d_io.h"
#include "platform/dialogs.h"
#include "meshio/bench_support.h"

namespace {

const std::string kFolder = "/tmp/sorvane-u3d-bench";

bench_support::FixedAnswers& Answers() {
  static bench_support::FixedAnswers answers;
  return answers;
}

// The grid with a colour per vertex as the current model, with its normals.
void EnsureModel() {
  static bool done = false;
  if (done) return;
  done = true;
  platform::InstallDialogService(&Answers());
  std::system(("mkdir -p " + kFolder).c_str());
  Vec3f* positions = ModelAllocateUninitialized<Vec3f>(kWavyGridVertices);
  Triangle* triangles = ModelAllocateUninitialized<Triangle>(kWavyGridTriangles);
  ColorRGBA* colors = ModelAllocateUninitialized<ColorRGBA>(kWavyGridVertices);
  FillWavyGrid(positions, triangles);
  for (int i = 0; i < kWavyGridVertices; ++i)
    colors[i] = ColorRGBA(float(i % 256) / 255, float(i / 1001 % 256) / 255, 0.5f, 1);
  ResetSystem(true);
  InstallImportedMesh(positions, kWavyGridVertices, triangles, kWavyGridTriangles, colors);
  RefreshImportedMesh();
  // Large arrays come fresh from the system and go back to it when freed, so
  // that the peak of each write can be measured.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
}

using bench_support::PeakMegabytesDuring;

// Positions, colours, triangles, face and vertex normals.
double ModelMegabytes() {
  const double nv = MeshRecord.VertexCount, nt = MeshRecord.TriangleCount;
  return (nv * (12 + 16 + 12) + nt * (12 + 12)) / (1024.0 * 1024.0);
}

void Measure(benchmark::State& state, const std::function<bool()>& write,
             const std::string& path) {
  for (auto _ : state)
    if (!write()) state.SkipWithError("write failed");
  state.counters["peak_MB"] = PeakMegabytesDuring([&] { write(); });
  state.counters["model_MB"] = ModelMegabytes();
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  state.counters["file_MB"] = double(f.tellg()) / (1024.0 * 1024.0);
  std::remove(path.c_str());
}

void BM_Sorvane_WriteU3d(benchmark::State& state, bool flat) {
  EnsureModel();
  Answers().answer = flat ? platform::Answer::Yes : platform::Answer::No;
  const std::string path = kFolder + (flat ? "/flat.u3d" : "/smooth.u3d");
  Measure(state, [&] { return WriteU3d(path); }, path);
}

void BM_Sorvane_WritePlyAscii(benchmark::State& state) {
  EnsureModel();
  const std::string path = kFolder + "/mesh.ply";
  Measure(state,
          [&] {
            return WritePly(path, 1, MeshRecord.VertexCount, MeshRecord.TriangleCount,
                            MeshRecord.Positions, MeshRecord.Colors, MeshRecord.Triangles);
          },
          path);
}

BENCHMARK_CAPTURE(BM_Sorvane_WriteU3d, flat, true)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Sorvane_WriteU3d, smooth, false)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Sorvane_WritePlyAscii)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
