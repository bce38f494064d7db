// The 2,000,000-triangle wavy grid through the COLLADA, X3D and VTK roads, in
// one run beside the libraries that do the same job:
// - reading our COLLADA file: ImportCollada beside aiImportFile with the
//   bridge's flags (0x4810A), the road a .dae file takes first;
// - writing: WriteCollada and WriteX3d beside Assimp's exporters of the same
//   scene, WriteVtk beside vtkPolyDataWriter (ASCII);
// - reading the ASCII VTK file: ImportVtkPolyData beside vtkPolyDataReader.
#include <assimp/cexport.h>
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkPolyDataWriter.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "meshio/assimp_io.h"
#include "meshio/bench_support.h"
#include "meshio/collada_io.h"
#include "meshio/ply_mesh.h"
#include "meshio/text_exporters.h"
#include "meshio/vtk_import.h"
#include "model/mesh_as_model.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/wavy_grid.h"

namespace {

// Every input and output file lives in this one folder under /tmp, which EnsureFiles creates with
// mkdir -p before anything is written there.
const std::string kFolder = "/tmp/sorvane-exchange-bench";
const std::string kDaePath = kFolder + "/grid.dae";
const std::string kVtkPath = kFolder + "/grid.vtk";
const std::string kPlyPath = kFolder + "/grid.ply";
const std::string kOutPath = kFolder + "/out";

// The dialog service is a function-local static handed out by reference, so the pointer installed
// in EnsureFiles stays valid for the whole run; it answers No unless changed.
bench_support::FixedAnswers& Answers() {
  static bench_support::FixedAnswers answers;
  return answers;
}

// Does its work once per process: it installs the dialog service, loads the wavy grid as the
// model, and writes the grid as COLLADA, VTK and PLY. The flag is set before that work, so any
// later call returns at once.
void EnsureFiles() {
  static bool done = false;
  if (done) return;
  done = true;
  platform::InstallDialogService(&Answers());
  std::system(("mkdir -p " + kFolder).c_str());
  // WriteCollada, WriteVtk and WritePly all write the model just loaded here, so this call must
  // come before them.
  LoadMeshAsModel(WavyGrid());
  WriteCollada(kDaePath);
  WriteVtk(kVtkPath);
  // The PLY is written from MeshRecord's arrays with no colours (nullptr) and flag 0; it is the
  // file AssimpGrid reads.
  WritePly(kPlyPath, 0, MeshRecord.VertexCount, MeshRecord.TriangleCount, MeshRecord.Positions,
           nullptr, MeshRecord.Triangles);
}

// The grid as Assimp's scene (read from PLY with joined vertices) and as
// VTK poly data, made once.
const aiScene* AssimpGrid() {
  // The lambda runs once, and the scene is never released, so both export benchmarks share the
  // same scene for the rest of the process.
  static const aiScene* scene = [] {
    EnsureFiles();
    // JoinIdenticalVertices makes Assimp merge equal vertices before the exporters see the scene.
    return aiImportFile(kPlyPath.c_str(), aiProcess_JoinIdenticalVertices);
  }();
  return scene;
}

vtkPolyData* VtkGrid() {
  // Built once, straight from WavyGrid() rather than from a file; the pointer from
  // vtkPolyData::New is never deleted, so it stays valid across runs.
  static vtkPolyData* poly = [] {
    const WavyGridMesh& g = WavyGrid();
    auto* p = vtkPolyData::New();
    vtkNew<vtkPoints> points;
    points->SetNumberOfPoints(vtkIdType(g.positions.size()));
    for (size_t i = 0; i < g.positions.size(); ++i)
      points->SetPoint(vtkIdType(i), g.positions[i].x, g.positions[i].y, g.positions[i].z);
    vtkNew<vtkCellArray> cells;
    for (const Triangle& t : g.triangles) {
      // Each index is copied into a vtkIdType array because InsertNextCell takes vtkIdType ids,
      // not Triangle's own index type.
      const vtkIdType ids[3] = {t[0], t[1], t[2]};
      cells->InsertNextCell(3, ids);
    }
    p->SetPoints(points);
    p->SetPolys(cells);
    return p;
  }();
  return poly;
}

void BM_Sorvane_ImportCollada(benchmark::State& state) {
  EnsureFiles();
  for (auto _ : state)
    if (!ImportCollada(kDaePath)) state.SkipWithError("import failed");
  // ResetSystem(true) runs once after the timed loop, so its cost is not counted.
  ResetSystem(true);
}
void BM_Assimp_ImportColladaWithTheBridgeFlags(benchmark::State& state) {
  EnsureFiles();
  for (auto _ : state) {
    // These are the bridge's own flags, so Assimp does the same post-processing the bridge asks
    // for.
    const aiScene* scene = aiImportFile(kDaePath.c_str(), kAssimpImportFlags);
    if (!scene) state.SkipWithError("import failed");
    aiReleaseImport(scene);
  }
}

void BM_Sorvane_WriteCollada(benchmark::State& state) {
  EnsureFiles();
  // Each writer benchmark loads the grid as the model again, because an import benchmark or
  // ResetSystem may have run before it and left a different model.
  LoadMeshAsModel(WavyGrid());
  for (auto _ : state)
    if (!WriteCollada(kOutPath + ".dae")) state.SkipWithError("write failed");
}
void BM_Assimp_ExportCollada(benchmark::State& state) {
  const aiScene* scene = AssimpGrid();
  for (auto _ : state)
    if (aiExportScene(scene, "collada", (kOutPath + "-assimp.dae").c_str(), 0) != AI_SUCCESS)
      state.SkipWithError("export failed");
}

void BM_Sorvane_WriteX3d(benchmark::State& state) {
  EnsureFiles();
  LoadMeshAsModel(WavyGrid());
  for (auto _ : state)
    if (!WriteX3d(kOutPath + ".x3d")) state.SkipWithError("write failed");
}
void BM_Assimp_ExportX3d(benchmark::State& state) {
  const aiScene* scene = AssimpGrid();
  for (auto _ : state)
    if (aiExportScene(scene, "x3d", (kOutPath + "-assimp.x3d").c_str(), 0) != AI_SUCCESS)
      state.SkipWithError("export failed");
}

void BM_Sorvane_WriteVtk(benchmark::State& state) {
  EnsureFiles();
  LoadMeshAsModel(WavyGrid());
  for (auto _ : state)
    if (!WriteVtk(kOutPath + ".vtk")) state.SkipWithError("write failed");
}
void BM_Vtk_PolyDataWriterAscii(benchmark::State& state) {
  vtkPolyData* poly = VtkGrid();
  for (auto _ : state) {
    // A new writer is made in every iteration, so setting up the writer is timed together with the
    // write.
    vtkNew<vtkPolyDataWriter> writer;
    writer->SetInputData(poly);
    writer->SetFileName((kOutPath + "-vtk.vtk").c_str());
    if (!writer->Write()) state.SkipWithError("write failed");
  }
}

// The one pass's reading of the grid equals vtkPolyDataReader's bit for bit:
// every coordinate (the ASCII numbers rounded alike) and every triangle.
bool ReadingEqualsVtkReader() {
  LegacyVtkTriangles ours;
  // The check fails when our read fails or when ours.poly is set; only triangle meshes are
  // compared.
  if (!ReadLegacyVtkTriangles(kVtkPath, &ours) || ours.poly) return false;
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(kVtkPath.c_str());
  reader->Update();
  vtkPolyData* theirs = reader->GetOutput();
  // SafeDownCast gives null unless VTK stored the points as floats. The memcmp then compares raw
  // bytes, sizeof(Vec3f) for each vertex, against our positions.
  auto* points = vtkFloatArray::SafeDownCast(theirs->GetPoints()->GetData());
  if (!points || theirs->GetNumberOfPoints() != ours.vertex_count ||
      std::memcmp(points->GetPointer(0), ours.positions, sizeof(Vec3f) * size_t(ours.vertex_count)))
    return false;
  vtkCellArray* polys = theirs->GetPolys();
  if (polys->GetNumberOfCells() != ours.triangle_count) return false;
  vtkIdType npts;
  const vtkIdType* ids;
  const Triangle* t = ours.triangles;
  // Walks VTK's cells in order beside our triangle array. The counts already match, so t never
  // runs past the end.
  for (polys->InitTraversal(); polys->GetNextCell(npts, ids); ++t)
    if (npts != 3 || ids[0] != (*t)[0] || ids[1] != (*t)[1] || ids[2] != (*t)[2]) return false;
  return true;
}

void BM_Sorvane_ImportVtkPolyData(benchmark::State& state) {
  EnsureFiles();
  // The comparison runs once per process, before any timing, and a mismatch marks this benchmark
  // as failed.
  static const bool same = ReadingEqualsVtkReader();
  if (!same) state.SkipWithError("the grid read differs from vtkPolyDataReader's reading");
  for (auto _ : state)
    if (!ImportVtkPolyData(kVtkPath)) state.SkipWithError("import failed");
  ResetSystem(true);
}
void BM_Vtk_PolyDataReader(benchmark::State& state) {
  EnsureFiles();
  for (auto _ : state) {
    vtkNew<vtkPolyDataReader> reader;
    reader->SetFileName(kVtkPath.c_str());
    reader->Update();
    if (reader->GetOutput()->GetNumberOfPolys() != kWavyGridTriangles)
      state.SkipWithError("read failed");
  }
}

// Every benchmark reports milliseconds of wall time and runs for at least 2 seconds.
#define SORVANE_BENCH(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)
// Benchmarks run in the order they are registered, so each library's figure comes right after the
// program's figure for the same job.
SORVANE_BENCH(BM_Sorvane_ImportCollada);
SORVANE_BENCH(BM_Assimp_ImportColladaWithTheBridgeFlags);
SORVANE_BENCH(BM_Sorvane_WriteCollada);
SORVANE_BENCH(BM_Assimp_ExportCollada);
SORVANE_BENCH(BM_Sorvane_WriteX3d);
SORVANE_BENCH(BM_Assimp_ExportX3d);
SORVANE_BENCH(BM_Sorvane_WriteVtk);
SORVANE_BENCH(BM_Vtk_PolyDataWriterAscii);
SORVANE_BENCH(BM_Sorvane_ImportVtkPolyData);
SORVANE_BENCH(BM_Vtk_PolyDataReader);

}  // namespace

BENCHMARK_MAIN();
