// Reading a 2,000,000-triangle mesh (1,000,000 vertices with colours) from a
// binary PLY (41 MB), an ASCII PLY (84 MB) and a binary STL (100 MB): this
// program's readers beside Assimp (aiImportFile, no post-processing), VTK's
// readers and PCL's PLY loader, on the same files, in one run. The files are
// generated into /tmp when the program starts.
//
// For the program's readers two figures are given: the read pass into fresh
// arrays of the final size (what the libraries do), and the whole import into
// the model with its refresh (bounds, face and vertex normals). The floor is
// reading the file's bytes into fresh memory. Peak memory of an import, above
// what the process held before it, is reported beside the size of the
// model's own arrays.
#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <pcl/PolygonMesh.h>
#include <pcl/io/ply_io.h>
#include <unistd.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "meshio/import_support.h"
#include "meshio/ply_mesh.h"
#include "meshio/stl_io.h"
#include "platform/dialogs.h"
#include "meshio/bench_support.h"

namespace {

constexpr int kRing = 1000;  // a torus of 1000 x 1000 vertices, 2,000,000 triangles
const std::string kFolder = "/tmp/sorvane-mesh-files-bench";
const std::string kBinaryPly = kFolder + "/mesh_binary.ply";
const std::string kAsciiPly = kFolder + "/mesh_ascii.ply";
const std::string kBinaryStl = kFolder + "/mesh_binary.stl";

// Answers every question with a fixed answer (the STL unify question).
bench_support::FixedAnswers answers;

struct Torus {
  std::vector<float> xyz;
  std::vector<unsigned char> rgb;
  std::vector<int32_t> tri;
};

Torus MakeTorus() {
  Torus t;
  const int n = kRing;
  t.xyz.reserve(size_t(n) * n * 3);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double u = 2 * M_PI * i / n, v = 2 * M_PI * j / n;
      const double r = 30 + 10 * std::cos(v) + 0.5 * std::sin(13 * u) * std::cos(7 * v);
      t.xyz.push_back(float(r * std::cos(u)));
      t.xyz.push_back(float(r * std::sin(u)));
      t.xyz.push_back(float(10 * std::sin(v)));
      t.rgb.push_back((unsigned char)(i % 256));
      t.rgb.push_back((unsigned char)(j % 256));
      t.rgb.push_back((unsigned char)((i + j) % 256));
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int a = i * n + j, b = ((i + 1) % n) * n + j, c = ((i + 1) % n) * n + (j + 1) % n,
                d = i * n + (j + 1) % n;
      t.tri.insert(t.tri.end(), {a, b, c, a, c, d});
    }
  return t;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

void GenerateFiles() {
  ::mkdir(kFolder.c_str(), 0755);
  const Torus t = MakeTorus();
  const size_t nv = t.xyz.size() / 3, nt = t.tri.size() / 3;
  const std::string header = "ply\nformat %s 1.0\nelement vertex " + std::to_string(nv) +
                             "\nproperty float x\nproperty float y\nproperty float z\n"
                             "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                             "element face " + std::to_string(nt) +
                             "\nproperty list uchar int vertex_indices\nend_header\n";
  auto with_format = [&](const char* format) {
    std::string h = header;
    h.replace(h.find("%s"), 2, format);
    return h;
  };
  {
    std::string s = with_format("binary_little_endian");
    s.reserve(s.size() + nv * 15 + nt * 13);
    for (size_t v = 0; v < nv; ++v) {
      s.append(reinterpret_cast<const char*>(&t.xyz[3 * v]), 12);
      s.append(reinterpret_cast<const char*>(&t.rgb[3 * v]), 3);
    }
    for (size_t f = 0; f < nt; ++f) {
      s.push_back(3);
      s.append(reinterpret_cast<const char*>(&t.tri[3 * f]), 12);
    }
    WriteAll(kBinaryPly, s);
  }
  {
    std::string s = with_format("ascii");
    char line[128];
    for (size_t v = 0; v < nv; ++v) {
      const int n = std::snprintf(line, sizeof line, "%f %f %f %d %d %d\n", t.xyz[3 * v],
                                  t.xyz[3 * v + 1], t.xyz[3 * v + 2], t.rgb[3 * v],
                                  t.rgb[3 * v + 1], t.rgb[3 * v + 2]);
      s.append(line, size_t(n));
    }
    for (size_t f = 0; f < nt; ++f) {
      const int n = std::snprintf(line, sizeof line, "3 %d %d %d\n", t.tri[3 * f],
                                  t.tri[3 * f + 1], t.tri[3 * f + 2]);
      s.append(line, size_t(n));
    }
    WriteAll(kAsciiPly, s);
  }
  {
    std::string s(80, '\0');
    const int32_t count = int32_t(nt);
    s.append(reinterpret_cast<const char*>(&count), 4);
    s.reserve(84 + 50 * nt);
    const float normal[3] = {0, 0, 0};
    for (size_t f = 0; f < nt; ++f) {
      s.append(reinterpret_cast<const char*>(normal), 12);
      for (int k = 0; k < 3; ++k) s.append(reinterpret_cast<const char*>(&t.xyz[3 * t.tri[3 * f + k]]), 12);
      s.append(2, '\0');
    }
    WriteAll(kBinaryStl, s);
  }
}

struct Setup {
  Setup() {
    std::fprintf(stderr, "generating the benchmark files in %s ...\n", kFolder.c_str());
    GenerateFiles();
    platform::InstallDialogService(&answers);
    // Large arrays always come fresh from the system and go back to it when
    // freed (no reuse of memory freed by an earlier import), so every import
    // pays for first-touching its arrays and its peak can be measured.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
  }
};
Setup& EnsureSetup() {
  static Setup setup;
  return setup;
}

using bench_support::PeakMegabytesDuring;

double ModelMegabytes() {
  const double nv = MeshRecord.VertexCount, nt = MeshRecord.TriangleCount;
  double bytes = nv * 12 * 2 + nt * 12 * 2;  // positions, vertex normals, triangles, face normals
  if (MeshRecord.Colors) bytes += nv * 16;
  return bytes / (1024.0 * 1024.0);
}

void ReportPeak(benchmark::State& state, const std::function<void()>& import) {
  ResetSystem(true);
  state.counters["peak_MB"] = PeakMegabytesDuring(import);
  state.counters["model_MB"] = ModelMegabytes();
  ResetSystem(true);
}

// ---- the floor ----

void BM_Floor_ReadBytesIntoFreshMemory(benchmark::State& state, const std::string& path) {
  EnsureSetup();
  for (auto _ : state) {
    struct stat st;
    ::stat(path.c_str(), &st);
    char* p = static_cast<char*>(std::malloc(size_t(st.st_size)));
    const int fd = ::open(path.c_str(), O_RDONLY);
    size_t done = 0;
    while (done < size_t(st.st_size)) {
      const ssize_t r = ::read(fd, p + done, size_t(st.st_size) - done);
      if (r <= 0) break;
      done += size_t(r);
    }
    ::close(fd);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

// ---- PLY ----

void BM_Sorvane_ReadPlyMesh(benchmark::State& state, const std::string& path) {
  EnsureSetup();
  int32_t nv = 0, nt = 0;
  int flag = 0;
  ReadPlyHeader(path, &nv, &nt, &flag);
  for (auto _ : state) {
    // Fresh arrays of the final size each time, made as an import makes them.
    Vec3f* positions = ModelAllocateUninitialized<Vec3f>(nv);
    ColorRGBA* colors = ModelAllocateUninitialized<ColorRGBA>(nv);
    Triangle* triangles = ModelAllocateUninitialized<Triangle>(nt);
    int32_t capacity = nt, count = 0;
    if (!ReadPlyMesh(path, positions, colors, flag, triangles, nv, &capacity, &count) ||
        count != 2 * kRing * kRing)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(triangles);
    ModelFree(positions);
    ModelFree(colors);
    ModelFree(triangles);
  }
}

void BM_Sorvane_ImportPly(benchmark::State& state, const std::string& path) {
  EnsureSetup();
  for (auto _ : state) {
    if (!ImportPly(path) || MeshRecord.TriangleCount != 2 * kRing * kRing)
      state.SkipWithError("import failed");
  }
  ReportPeak(state, [&] { ImportPly(path); });
}

void BM_Assimp_Import(benchmark::State& state, const std::string& path) {
  EnsureSetup();
  for (auto _ : state) {
    const aiScene* scene = aiImportFile(path.c_str(), 0);
    if (!scene || scene->mNumMeshes == 0) state.SkipWithError("assimp failed");
    aiReleaseImport(scene);
  }
}

void BM_Vtk_PlyReader(benchmark::State& state, const std::string& path) {
  EnsureSetup();
  for (auto _ : state) {
    vtkNew<vtkPLYReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    if (reader->GetOutput()->GetNumberOfPolys() != 2 * kRing * kRing)
      state.SkipWithError("vtk failed");
  }
}

void BM_Pcl_LoadPlyFile(benchmark::State& state, const std::string& path) {
  EnsureSetup();
  for (auto _ : state) {
    pcl::PolygonMesh mesh;
    if (pcl::io::loadPLYFile(path, mesh) != 0 || mesh.polygons.size() != size_t(2 * kRing * kRing))
      state.SkipWithError("pcl failed");
  }
}

// ---- STL ----

void BM_Sorvane_ImportStl(benchmark::State& state, bool unify) {
  EnsureSetup();
  answers.answer = unify ? platform::Answer::Yes : platform::Answer::No;
  const int32_t expected_vertices = unify ? kRing * kRing : 6 * kRing * kRing;
  for (auto _ : state) {
    if (!ImportStl(kBinaryStl) || MeshRecord.VertexCount != expected_vertices)
      state.SkipWithError("import failed");
  }
  ReportPeak(state, [&] { ImportStl(kBinaryStl); });
}

void BM_Vtk_StlReader(benchmark::State& state, bool merging) {
  EnsureSetup();
  for (auto _ : state) {
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(kBinaryStl.c_str());
    reader->SetMerging(merging);
    reader->Update();
    if (reader->GetOutput()->GetNumberOfPolys() != 2 * kRing * kRing)
      state.SkipWithError("vtk failed");
  }
}

#define MESH_BENCH(fn, name, ...)                                                    \
  BENCHMARK_CAPTURE(fn, name, __VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime() \
      ->MinTime(1.5)

MESH_BENCH(BM_Floor_ReadBytesIntoFreshMemory, binary_ply, kBinaryPly);
MESH_BENCH(BM_Sorvane_ReadPlyMesh, binary_ply, kBinaryPly);
MESH_BENCH(BM_Sorvane_ImportPly, binary_ply, kBinaryPly);
MESH_BENCH(BM_Assimp_Import, binary_ply, kBinaryPly);
MESH_BENCH(BM_Vtk_PlyReader, binary_ply, kBinaryPly);
MESH_BENCH(BM_Pcl_LoadPlyFile, binary_ply, kBinaryPly);

MESH_BENCH(BM_Floor_ReadBytesIntoFreshMemory, ascii_ply, kAsciiPly);
MESH_BENCH(BM_Sorvane_ReadPlyMesh, ascii_ply, kAsciiPly);
MESH_BENCH(BM_Sorvane_ImportPly, ascii_ply, kAsciiPly);
MESH_BENCH(BM_Assimp_Import, ascii_ply, kAsciiPly);
MESH_BENCH(BM_Vtk_PlyReader, ascii_ply, kAsciiPly);
MESH_BENCH(BM_Pcl_LoadPlyFile, ascii_ply, kAsciiPly);

MESH_BENCH(BM_Floor_ReadBytesIntoFreshMemory, binary_stl, kBinaryStl);
MESH_BENCH(BM_Sorvane_ImportStl, unify, true);
MESH_BENCH(BM_Sorvane_ImportStl, no_unify, false);
MESH_BENCH(BM_Vtk_StlReader, merging, true);
MESH_BENCH(BM_Vtk_StlReader, no_merging, false);
MESH_BENCH(BM_Assimp_Import, binary_stl, kBinaryStl);

}  // namespace

BENCHMARK_MAIN();
