// Reading a 2,000,000-triangle OBJ mesh (1,000,000 vertices, 75 MB of text)
// with this program's reader beside Assimp (aiImportFile, no
// post-processing) and VTK's vtkOBJReader, on the same file, in one run. The
// file is generated into /tmp when the program starts.
//
// Three figures are given for the program's reader: the file read into fresh
// arrays in one pass, which is what the libraries do (and what the import
// and the append use); the two passes of the count-then-read interface; and
// the whole import into the model with its refresh (bounds, face and vertex
// normals).
#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <vtkNew.h>
#include <vtkOBJReader.h>
#include <vtkPolyData.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "meshio/obj_io.h"
#include "platform/dialogs.h"

namespace {

constexpr int kRing = 1000;  // a torus of 1000 x 1000 vertices, 2,000,000 triangles
const std::string kFolder = "/tmp/sorvane-obj-bench";
const std::string kObj = kFolder + "/mesh.obj";

class Silent : public platform::DialogService {
 public:
  void Message(platform::BoxIcon, const std::string& title, const std::string& text) override {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
  }
  platform::Answer Ask(platform::BoxIcon, const std::string&, const std::string&, bool) override {
    return platform::Answer::No;
  }
  std::optional<std::string> Prompt(const std::string&, const std::string&,
                                    const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> ChooseFiles(const platform::FileRequest&) override { return {}; }
};
Silent silent;

void GenerateFile() {
  ::mkdir(kFolder.c_str(), 0755);
  FILE* f = std::fopen(kObj.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", kObj.c_str());
    std::exit(1);
  }
  std::fprintf(f, "# torus, %d vertices, %d triangles\no torus\n", kRing * kRing,
               2 * kRing * kRing);
  const int n = kRing;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double u = 2 * M_PI * i / n, v = 2 * M_PI * j / n;
      const double r = 30 + 10 * std::cos(v) + 0.5 * std::sin(13 * u) * std::cos(7 * v);
      std::fprintf(f, "v %f %f %f\n", r * std::cos(u), r * std::sin(u), 10 * std::sin(v));
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int a = i * n + j + 1, b = ((i + 1) % n) * n + j + 1,
                c = ((i + 1) % n) * n + (j + 1) % n + 1, d = i * n + (j + 1) % n + 1;
      std::fprintf(f, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
    }
  if (std::fclose(f) != 0) std::exit(1);
  struct stat st;
  ::stat(kObj.c_str(), &st);
  std::fprintf(stderr, "%s: %.1f MB\n", kObj.c_str(), double(st.st_size) / 1e6);
}

void EnsureSetup() {
  static bool done = [] {
    GenerateFile();
    platform::InstallDialogService(&silent);
    return true;
  }();
  (void)done;
}

void BM_Sorvane_ReadObjMesh(benchmark::State& state) {
  EnsureSetup();
  for (auto _ : state) {
    ObjMesh mesh;
    if (ReadObjMesh(kObj, &mesh) != kObjRead || mesh.TriangleCount != 2 * kRing * kRing)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(mesh.Triangles);
  }
}

void BM_Sorvane_CountAndReadObj(benchmark::State& state) {
  EnsureSetup();
  for (auto _ : state) {
    ObjCounts counts;
    if (CountObj(kObj, &counts) != kObjRead || counts.TriangleCount != 2 * kRing * kRing)
      state.SkipWithError("count failed");
    Vec3f* positions = ModelAllocateUninitialized<Vec3f>(counts.VertexCount);
    Triangle* triangles = ModelAllocateUninitialized<Triangle>(counts.TriangleCount);
    if (!ReadObj(positions, triangles, kObj, nullptr, counts)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(triangles);
    ModelFree(positions);
    ModelFree(triangles);
  }
}

void BM_Sorvane_ImportObj(benchmark::State& state) {
  EnsureSetup();
  for (auto _ : state) {
    if (ImportObj(kObj) != kObjRead || MeshRecord.TriangleCount != 2 * kRing * kRing)
      state.SkipWithError("import failed");
  }
  ResetSystem(true);
}

void BM_Assimp_Import(benchmark::State& state) {
  EnsureSetup();
  for (auto _ : state) {
    const aiScene* scene = aiImportFile(kObj.c_str(), 0);
    if (!scene || scene->mNumMeshes == 0 || scene->mMeshes[0]->mNumFaces != 2u * kRing * kRing)
      state.SkipWithError("assimp failed");
    aiReleaseImport(scene);
  }
}

void BM_Vtk_ObjReader(benchmark::State& state) {
  EnsureSetup();
  for (auto _ : state) {
    vtkNew<vtkOBJReader> reader;
    reader->SetFileName(kObj.c_str());
    reader->Update();
    if (reader->GetOutput()->GetNumberOfPolys() != 2 * kRing * kRing)
      state.SkipWithError("vtk failed");
  }
}

#define OBJ_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)

OBJ_BENCH(BM_Sorvane_ReadObjMesh);
OBJ_BENCH(BM_Sorvane_CountAndReadObj);
OBJ_BENCH(BM_Sorvane_ImportObj);
OBJ_BENCH(BM_Assimp_Import);
OBJ_BENCH(BM_Vtk_ObjReader);

}  // namespace

BENCHMARK_MAIN();
