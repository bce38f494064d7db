// Reading the 2,000,000-triangle wavy grid in the same run: as VRML 2.0,
// ImportVrml beside Coin3D (Assimp reads no VRML); as its X3D twin, the
// scene graph beside Assimp's X3D importer with the asset-import bridge's
// flags; as LWO2, ReadLwo beside Assimp's import.
#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "meshio/assimp_io.h"
#include "meshio/bench_support.h"
#include "meshio/file_output.h"
#include "meshio/lwo_io.h"
#include "meshio/scene_graph.h"
#include "meshio/vrml_io.h"
#include "model/mesh_as_model.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/wavy_grid.h"

namespace {

// EnsureFiles creates this folder with mkdir -p before any of the three files below is written
// into it.
const std::string kFolder = "/tmp/sorvane-vrml-bench";
const std::string kWrlPath = kFolder + "/grid.wrl";
const std::string kX3dPath = kFolder + "/grid.x3d";
const std::string kLwoPath = kFolder + "/grid.lwo";

// The function-local static gives InstallDialogService the address of an object that lives until
// the program ends.
bench_support::FixedAnswers& Answers() {
  static bench_support::FixedAnswers answers;
  return answers;
}

// The grid as one X3D face set.
void WriteX3dGrid() {
  // WavyGrid builds the grid once per program, so these positions and triangles are the same ones
  // EnsureFiles loads as the model before writing the VRML and LWO files.
  const WavyGridMesh& g = WavyGrid();
  FileOutput f;
  f.Create(kX3dPath);
  f.Text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D version=\"3.0\">\n<Scene>\n<Shape>\n"
         "<Appearance><Material diffuseColor=\"0.9 0.9 0.9\"/></Appearance>\n"
         "<IndexedFaceSet coordIndex=\"");
  // Each face in coordIndex is its three vertex indices followed by -1, the X3D end-of-face
  // marker, so the 2,000,000 triangles give 8,000,000 numbers.
  for (const Triangle& t : g.triangles) f.Int(t[0]).Char(' ').Int(t[1]).Char(' ').Int(t[2]).Text(" -1 ");
  f.Text("\">\n<Coordinate point=\"");
  for (const Vec3f& p : g.positions) f.Fixed(p.x).Char(' ').Fixed(p.y).Char(' ').Fixed(p.z).Text(", ");
  f.Text("\"/>\n</IndexedFaceSet>\n</Shape>\n</Scene>\n</X3D>\n");
  f.Finish();
}

// The static flag is set before the work, so only the first benchmark to run writes the files.
// SoDB::init must come before the Coin3D read; WriteVrml2 and WriteLwo receive only a path and run
// after LoadMeshAsModel has made the grid the current model.
void EnsureFiles() {
  static bool done = false;
  if (done) return;
  done = true;
  platform::InstallDialogService(&Answers());
  SoDB::init();
  std::system(("mkdir -p " + kFolder).c_str());
  LoadMeshAsModel(WavyGrid());
  WriteVrml2(kWrlPath);
  WriteLwo(kLwoPath);
  WriteX3dGrid();
  ResetSystem(true);
}

// The VRML 2.0 read pass lists its triangles on standard output, and the
// readers print their lines: to /dev/null while a reader runs.
bool Quietly(const std::function<bool()>& read) {
  // Flushing first sends text already buffered to the real output rather than to /dev/null.
  std::fflush(stdout);
  // The duplicate keeps the original output open so it can be put back on descriptor 1 afterwards.
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  // Descriptor 1 now refers to /dev/null, so the descriptor from open is no longer needed.
  close(null);
  const bool ok = read();
  // Text the reader left buffered is flushed while output still goes to /dev/null, so it does not
  // appear after the restore.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return ok;
}

// Each timed iteration is one silenced read. The counter reports the model's triangle count as the
// last read left it, and ResetSystem(true) then runs before the next benchmark.
void Measure(benchmark::State& state, const std::function<bool()>& read) {
  EnsureFiles();
  for (auto _ : state)
    if (!Quietly(read)) state.SkipWithError("import failed");
  state.counters["triangles"] = MeshRecord.TriangleCount;
  ResetSystem(true);
}

// The scene is released at once; only success is reported, and flags 0 asks for no post-processing
// steps.
bool AssimpReads(const std::string& path, unsigned flags) {
  const aiScene* scene = aiImportFile(path.c_str(), flags);
  if (!scene) return false;
  aiReleaseImport(scene);
  return true;
}

void BM_Sorvane_ImportVrml2(benchmark::State& state) {
  Measure(state, [] { return ImportVrml(kWrlPath, 0, 0, 1); });
}
void BM_Coin3D_ReadVrml2(benchmark::State& state) {
  Measure(state, [] {
    SoInput in;
    if (!in.openFile(kWrlPath.c_str())) return false;
    SoSeparator* root = SoDB::readAll(&in);
    if (!root) return false;
    // Taking and dropping a reference brings the count from 0 to 1 and back to 0, which makes Coin
    // delete the graph, so each iteration frees what it read.
    root->ref();
    root->unref();
    return true;
  });
}
void BM_Sorvane_ImportSceneGraphX3d(benchmark::State& state) {
  Measure(state, [] { return ImportSceneGraphMesh(kX3dPath); });
}
void BM_Assimp_ImportX3dWithTheFlags(benchmark::State& state) {
  Measure(state, [] { return AssimpReads(kX3dPath, kAssimpImportFlags); });
}
void BM_Sorvane_ReadLwo(benchmark::State& state) {
  Measure(state, [] { return ReadLwo(kLwoPath); });
}
void BM_Assimp_ImportLwo(benchmark::State& state) {
  Measure(state, [] { return AssimpReads(kLwoPath, 0); });
}

BENCHMARK(BM_Sorvane_ImportVrml2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// This reader and Assimp's X3D import run a fixed two iterations instead of at least two seconds.
BENCHMARK(BM_Coin3D_ReadVrml2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Sorvane_ImportSceneGraphX3d)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Assimp_ImportX3dWithTheFlags)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Sorvane_ReadLwo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Assimp_ImportLwo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
