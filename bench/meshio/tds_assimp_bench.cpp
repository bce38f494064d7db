// Reading the 2,000,000-triangle wavy grid in the same run: as a 3DS file of
// 32 objects (the format's 16-bit counts allow no fewer), Import3ds beside
// Assimp's import without post-processing; as ASCII PLY, the asset-import
// bridge (the library in the reader program, as the program reads) beside
// the same bridge in this process and Assimp's import with the bridge's
// flags. Peak memory of each import, above what the process held before it
// (the reader program's own is not counted), is reported beside the size of
// the model's own arrays.
#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "meshio/assimp_io.h"
#include "meshio/bench_support.h"
#include "meshio/ply_mesh.h"
#include "meshio/tds_io.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/wavy_grid.h"
#include "platform/helper_process.h"

namespace {

const std::string kFolder = "/tmp/sorvane-3ds-bench";
const std::string k3dsPath = kFolder + "/grid.3ds";
const std::string kPlyPath = kFolder + "/grid.ply";
constexpr int kObjects = 32;

bench_support::FixedAnswers& Answers() {
  static bench_support::FixedAnswers answers;
  return answers;
}

// A chunk: its id, a length patched when it closes.
struct ChunkWriter {
  std::vector<unsigned char> bytes;
  std::vector<size_t> open;
  void Put(const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), c, c + n);
  }
  template <class T>
  void Put(T v) { Put(&v, sizeof v); }
  void Begin(uint16_t id) {
    open.push_back(bytes.size());
    Put(id);
    Put(uint32_t(0));
  }
  void End() {
    const uint32_t length = uint32_t(bytes.size() - open.back());
    std::memcpy(&bytes[open.back() + 2], &length, 4);
    open.pop_back();
  }
};

// The grid's rows split into kObjects bands, each a named object of its own
// vertices and faces.
void Write3dsGrid(const Vec3f* p, int n) {
  ChunkWriter w;
  w.Begin(0x4D4D);
  w.Begin(0x3D3D);
  for (int k = 0; k < kObjects; ++k) {
    const int y0 = k * kWavyGridCells / kObjects, y1 = (k + 1) * kWavyGridCells / kObjects;
    const int rows = y1 - y0 + 1;
    w.Begin(0x4000);
    const std::string name = "Band" + std::to_string(k);
    w.Put(name.c_str(), name.size() + 1);
    w.Begin(0x4100);
    w.Begin(0x4110);
    w.Put(uint16_t(rows * n));
    for (int y = y0; y <= y1; ++y) w.Put(&p[y * n], sizeof(Vec3f) * size_t(n));
    w.End();
    w.Begin(0x4120);
    w.Put(uint16_t(2 * (rows - 1) * kWavyGridCells));
    for (int y = 0; y < rows - 1; ++y)
      for (int x = 0; x < kWavyGridCells; ++x) {
        const uint16_t a = uint16_t(y * n + x);
        const uint16_t f[8] = {a, uint16_t(a + 1), uint16_t(a + n + 1), 7,
                               a, uint16_t(a + n + 1), uint16_t(a + n), 7};
        w.Put(f, sizeof f);
      }
    w.End();
    w.End();
    w.End();
  }
  w.End();
  w.End();
  FILE* f = std::fopen(k3dsPath.c_str(), "wb");
  std::fwrite(w.bytes.data(), 1, w.bytes.size(), f);
  std::fclose(f);
}

void EnsureFiles() {
  static bool done = false;
  if (done) return;
  done = true;
  platform::InstallDialogService(&Answers());
  platform::SetHelperProgramFolder(SORVANE_PROGRAM_FOLDER);
  std::system(("mkdir -p " + kFolder).c_str());
  std::vector<Vec3f> positions(kWavyGridVertices);
  std::vector<Triangle> triangles(kWavyGridTriangles);
  FillWavyGrid(positions.data(), triangles.data());
  Write3dsGrid(positions.data(), kWavyGridCells + 1);
  WritePly(kPlyPath, 0, kWavyGridVertices, kWavyGridTriangles, positions.data(), nullptr,
           triangles.data());
  // Large arrays come fresh from the system and go back to it when freed, so
  // that the peak of each import can be measured.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
}

// The model's own arrays that the import filled: positions, triangles, face
// and vertex normals, colours, texture coordinates.
double ModelMegabytes() {
  const double nv = MeshRecord.VertexCount, nt = MeshRecord.TriangleCount;
  double bytes = 0;
  if (MeshRecord.Positions) bytes += nv * sizeof(Vec3f);
  if (MeshRecord.Triangles) bytes += nt * sizeof(Triangle);
  if (MeshRecord.FaceNormals) bytes += nt * sizeof(Vec3f);
  if (MeshRecord.VertexNormals) bytes += nv * sizeof(Vec3f);
  if (MeshRecord.Colors) bytes += nv * sizeof(ColorRGBA);
  if (MeshRecord.TexCoords) bytes += nv * sizeof(TexCoord);
  return bytes / (1024.0 * 1024.0);
}

long MinorFaults() {
  rusage r;
  getrusage(RUSAGE_SELF, &r);
  return r.ru_minflt;
}

// least_reads: untimed reads at the least (below).
void Measure(benchmark::State& state, const std::function<bool()>& read, int least_reads = 1) {
  EnsureFiles();
  // Untimed reads first, until one takes no new pages: the heap an import
  // leaves behind is not the one it found (Assimp's scratch blocks land
  // elsewhere beside the arrays the model keeps between imports), and it
  // takes a few reads to reach the size that holds them all. Until then
  // every read faults in fresh pages, and whichever side ran later in the
  // process read on the heap the other one grew (one warm-up read left the
  // bridge paying some 66,000 page faults a read that Assimp alone, run
  // after it, no longer paid). The reader program's heap, whose pages this
  // process does not see, grows the same way over its first reads.
  for (int i = 0; i < 8; ++i) {
    const long before = MinorFaults();
    read();
    if (MinorFaults() == before && i + 1 >= least_reads) break;
  }
  const long faults_before = MinorFaults();
  for (auto _ : state)
    if (!read()) state.SkipWithError("import failed");
  state.counters["faults"] =
      benchmark::Counter(double(MinorFaults() - faults_before), benchmark::Counter::kAvgIterations);
  ResetSystem(true);
  state.counters["peak_MB"] = bench_support::PeakMegabytesDuring([&] { read(); });
  state.counters["model_MB"] = ModelMegabytes();  // none for Assimp's own runs
  ResetSystem(true);
}

bool AssimpReads(const std::string& path, unsigned flags) {
  const aiScene* scene = aiImportFile(path.c_str(), flags);
  if (!scene) return false;
  aiReleaseImport(scene);
  return true;
}

void BM_Sorvane_Import3ds(benchmark::State& state) {
  Measure(state, [] { return Import3ds(k3dsPath) == 1; });
}
void BM_Assimp_Import3dsNoPostProcessing(benchmark::State& state) {
  Measure(state, [] { return AssimpReads(k3dsPath, 0); });
}
void BM_Sorvane_ImportWithAssimpPly(benchmark::State& state) {
  // The reader program outlives a repetition: its heap grows once.
  static bool reader_warm = false;
  Measure(state, [] { return ImportWithAssimp(kPlyPath); }, reader_warm ? 1 : 4);
  reader_warm = true;
}
void BM_Sorvane_ImportWithAssimpInProcessPly(benchmark::State& state) {
  Measure(state, [] { return ImportWithAssimpInProcess(kPlyPath); });
}
void BM_Assimp_ImportPlyWithTheFlags(benchmark::State& state) {
  Measure(state, [] { return AssimpReads(kPlyPath, kAssimpImportFlags); });
}

BENCHMARK(BM_Sorvane_Import3ds)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Assimp_Import3dsNoPostProcessing)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(2.0);
// The bridge in the reader program beside the bridge in this process: on a
// busy machine, the best of repetitions (--benchmark_repetitions=N, with
// --benchmark_enable_random_interleaving=true) is the figure to compare.
double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(BM_Sorvane_ImportWithAssimpPly)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(2.0)->ComputeStatistics("min", Best);
BENCHMARK(BM_Sorvane_ImportWithAssimpInProcessPly)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(2.0)->ComputeStatistics("min", Best);
BENCHMARK(BM_Assimp_ImportPlyWithTheFlags)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
