// One reader under the fuzzer: the input, as a file of the target's ending,
// goes through the import dispatcher (the whole import: header scans, count
// and read passes, the model's refresh) and then through the append
// dispatcher onto a small model (the part readers). A refusal must leave the
// model as it was; an acceptance must leave a model every later command can
// trust. The library roads (asset-import, DICOM) read in the reader program:
// its crashes and hangs are refusals here, and only the program's own end
// is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "meshio/append_dispatch.h"
#include "meshio/import_dispatch.h"

#if defined(SORVANE_FUZZ_ASSIMP_ROAD)
// The asset-import road on the formats whose damaged copies ended the
// program before the library ran in the reader program: the input's first
// byte picks the ending (by which the library picks its importer), the rest
// is the file.
constexpr const char* kEndings[] = {"ase", "cob", "lws", "lxo", "md5mesh", "mdl", "q3o",
                                    "q3s", "smd", "x",   "dae", "ac"};
#elif !defined(SORVANE_FUZZ_EXTENSION)
#error "SORVANE_FUZZ_EXTENSION names the file ending of the target"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_support;
  Setup();
#if defined(SORVANE_FUZZ_ASSIMP_ROAD)
  if (size == 0) return 0;
  const std::string extension = kEndings[data[0] % (sizeof kEndings / sizeof kEndings[0])];
  ++data;
  --size;
#else
  const std::string extension = SORVANE_FUZZ_EXTENSION;
#endif
  const std::string path = WriteInput(data, size, "input." + extension);

  LoadTriangle();
  Snapshot before = TakeSnapshot();
  if (ImportFile(path, 1)) CheckModel();
  else if (!(TakeSnapshot() == before)) Fail("a refused import changed the model");

  // Point files append only onto a point cloud, meshes onto anything else.
  const AppendRoad* road = FindAppendRoad(path);
  if (road && road->kind == AppendKind::kPoint) LoadPoints();
  else LoadTriangle();
  before = TakeSnapshot();
  if (AppendFile(path)) CheckModel();
  else if (!(TakeSnapshot() == before)) Fail("a refused append changed the model");

  ResetSystem(true);
  return 0;
}
