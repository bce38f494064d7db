/*
 * Implements the mesh file tests' helpers: a temporary folder made with mkdtemp and removed with
 * all its contents, whole-file binary reads and writes, and a snapshot of MeshRecord compared
 * field by field. Snapshot copies an array only when its pointer is set, so an empty model gives
 * empty vectors, and it copies colours by VertexCount, one per vertex. MeshioTest resets the
 * system around each test and clears RemovedVertexCount at the start.
 */
#include "meshio_test_util.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "meshio/state.h"
#include "support/model_fixtures.h"

namespace meshio_test {

TempDir::TempDir() {
  char tmpl[] = "/tmp/sorvane-meshio-XXXXXX";
  const char* d = mkdtemp(tmpl);
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array; if no folder
  // can be made, the run aborts.
  if (!d) std::abort();
  dir_ = d;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::filesystem::remove_all(dir_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) std::abort();
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives an empty string rather than an error.
  s << f.rdbuf();
  return s.str();
}

bool ModelSnapshot::operator==(const ModelSnapshot& o) const {
  return vertex_count == o.vertex_count && triangle_count == o.triangle_count &&
         positions == o.positions && triangles == o.triangles && colors == o.colors;
}

ModelSnapshot Snapshot() {
  ModelSnapshot s;
  s.vertex_count = MeshRecord.VertexCount;
  s.triangle_count = MeshRecord.TriangleCount;
  if (MeshRecord.Positions)
    s.positions.assign(MeshRecord.Positions, MeshRecord.Positions + MeshRecord.VertexCount);
  if (MeshRecord.Triangles)
    s.triangles.assign(MeshRecord.Triangles, MeshRecord.Triangles + MeshRecord.TriangleCount);
  if (MeshRecord.Colors)
    s.colors.assign(MeshRecord.Colors, MeshRecord.Colors + MeshRecord.VertexCount);
  return s;
}

void LoadCubeModel() { testing_support::LoadModel(testing_support::UnitCube()); }

void MeshioTest::SetUp() {
  ResetSystem(true);
  RemovedVertexCount = 0;
}

void MeshioTest::TearDown() { ResetSystem(true); }

std::string MeshioTest::WriteTestFile(const std::string& bytes, const std::string& name) {
  const std::string path = dir_.Path(name);
  WriteFile(path, bytes);
  return path;
}

std::vector<Triangle> MeshioTest::ModelTriangles() {
  if (!MeshRecord.Triangles) return {};
  return std::vector<Triangle>(MeshRecord.Triangles, MeshRecord.Triangles + MeshRecord.TriangleCount);
}

}  // namespace meshio_test
