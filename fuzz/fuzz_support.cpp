/*
 * Sets up the shared fuzz-target environment and gives each target a small starting model plus
 * checks on what a reader leaves behind. Setup runs once per process and must come before
 * WriteInput, because it makes the temporary folder that WriteInput writes into; the folder is
 * removed at exit. LoadTriangle and LoadPoints rebuild the model through Load. TakeSnapshot copies
 * the counts, positions and triangles, so a target can compare the model before and after a
 * refused read. CheckModel and Fail turn a model no later command could trust into an abort the
 * fuzzer records.
 */
#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/progress.h"
#include "imaging/image_commands.h"
#include "imaging/state.h"
#include "meshio/meshio_commands.h"
#include "meshio/state.h"
#include "platform/dialogs.h"
#include "platform/helper_process.h"

namespace fuzz_support {
namespace {

// Shows nothing and asks nothing: messages are dropped, every question is answered Yes whatever
// its icon or default, and no files are ever chosen.
class SilentDialogs : public platform::DialogService {
 public:
  void Message(platform::BoxIcon, const std::string&, const std::string&) override {}
  platform::Answer Ask(platform::BoxIcon, const std::string&, const std::string&, bool) override {
    return platform::Answer::Yes;
  }
  // Prompts take their default (the DICOM threshold).
  std::optional<std::string> Prompt(const std::string&, const std::string&,
                                    const std::string& default_value) override {
    return default_value;
  }
  std::vector<std::string> ChooseFiles(const platform::FileRequest&) override { return {}; }
};

// Empty until Setup has made the folder; a WriteInput before Setup would build the path "/" +
// name.
std::string folder;

// Runs at exit through atexit; the error_code overload keeps a failed removal from throwing during
// shutdown.
void RemoveFolder() {
  std::error_code ec;
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

// The reset comes first so nothing of the previous model survives. The counts are stored before
// AllocateMeshArrays, which is given no size of its own. Face normals are computed before the
// vertex normals and the bounds are refreshed last.
void Load(const std::vector<Vec3f>& points, const std::vector<Triangle>& triangles) {
  ResetSystem(true);
  MeshRecord.VertexCount = int32_t(points.size());
  MeshRecord.TriangleCount = int32_t(triangles.size());
  AllocateMeshArrays();
  CopyPoints(MeshRecord.VertexCount, points.data(), MeshRecord.Positions);
  CopyTriangles(MeshRecord.TriangleCount, triangles.data(), MeshRecord.Triangles);
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  RefreshBoundsCenterExtent();
}

const std::vector<Vec3f> kPoints = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)};

// False for NaN and for either infinity.
bool Finite(float v) { return std::isfinite(v); }

}  // namespace

// Every target calls this for each input; the static flag makes only the first call do the work.
// The dialog service is static so the installed pointer stays valid for the whole process.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  static SilentDialogs dialogs;
  platform::InstallDialogService(&dialogs);
  platform::SetHelperProgramFolder(SORVANE_PROGRAM_FOLDER);
  InstallProgressSink(nullptr);
  RegisterMeshioResetSteps();
  RegisterMeshioCommands();
  RegisterImagingResetSteps();
  RegisterImagingCommands();
  const char* tmp = std::getenv("TMPDIR");
  // With TMPDIR unset or empty this gives "/tmp/sorvane-fuzz-XXXXXX", and mkdtemp replaces the X's
  // in place.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvane-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) Fail("cannot make a temporary folder");
  folder = pattern;
  std::atexit(RemoveFolder);
}

// Each call overwrites the file of the same name. An empty input skips fwrite, so data may be
// null, and the file is left empty. A failed open, short write or failed close aborts.
std::string WriteInput(const uint8_t* data, size_t size, const std::string& name) {
  const std::string path = folder + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
    Fail("cannot write the input file");
  return path;
}

void LoadTriangle() {
  Load(kPoints, {Triangle(0, 1, 2)});
  PointOnlyImport = 0;
}

void LoadPoints() {
  Load(kPoints, {});
  PointOnlyImport = 1;
}

bool Snapshot::operator==(const Snapshot& o) const {
  return vertex_count == o.vertex_count && triangle_count == o.triangle_count &&
         positions == o.positions && triangles == o.triangles;
}

// An array is copied only when its pointer is set and its count is positive, so a null array and a
// zero count both give an empty vector; the stored counts still tell such models apart.
Snapshot TakeSnapshot() {
  Snapshot s;
  s.vertex_count = MeshRecord.VertexCount;
  s.triangle_count = MeshRecord.TriangleCount;
  if (MeshRecord.Positions && s.vertex_count > 0)
    s.positions.assign(MeshRecord.Positions, MeshRecord.Positions + s.vertex_count);
  if (MeshRecord.Triangles && s.triangle_count > 0)
    s.triangles.assign(MeshRecord.Triangles, MeshRecord.Triangles + s.triangle_count);
  return s;
}

// The flush puts the reason on stderr before abort ends the process.
void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

void CheckModel() {
  const int32_t n = MeshRecord.VertexCount, m = MeshRecord.TriangleCount;
  if (n < 0 || m < 0) Fail("a negative count");
  if (n > 0 && !MeshRecord.Positions) Fail("vertices without positions");
  if (m > 0 && !MeshRecord.Triangles) Fail("triangles without an array");
  for (int32_t i = 0; i < n; ++i) {
    const Vec3f& p = MeshRecord.Positions[i];
    if (!Finite(p.x) || !Finite(p.y) || !Finite(p.z)) Fail("a position that is not finite");
  }
  // Colours are optional; when the array exists, one entry per vertex is checked.
  if (MeshRecord.Colors)
    for (int32_t i = 0; i < n; ++i) {
      const ColorRGBA& c = MeshRecord.Colors[i];
      if (!Finite(c.r) || !Finite(c.g) || !Finite(c.b) || !Finite(c.a))
        Fail("a colour that is not finite");
    }
  for (int32_t t = 0; t < m; ++t)
    for (int k = 0; k < 3; ++k)
      if (uint32_t(MeshRecord.Triangles[t][k]) >= uint32_t(n)) Fail("a corner beyond the vertices");
  // Only BoundsMin.x is tested, and only for a model with vertices.
  if (!std::isfinite(MeshRecord.BoundsMin.x) && n > 0) Fail("bounds that are not finite");
}

}  // namespace fuzz_support

// The libraries' own leaks that fuzz/lsan.supp lists for scripts/fuzz.sh,
// for the replay programs too (the sanitizer run of the unit tests): Assimp's
// RAW importer loses the meshes of a scene it builds wrongly, which the
// asset-import bridge then refuses; VTK's DICOM reader its folder listing.
extern "C" const char* __lsan_default_suppressions() {
  // Newline-separated leak patterns that LeakSanitizer reads at startup.
  return "leak:_ctmUncompressMesh_MG1\nleak:libassimp.so\nleak:vtkDirectory\n";
}
