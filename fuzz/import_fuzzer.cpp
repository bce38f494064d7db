// One reader under the fuzzer: the input, as a file of the target's ending,
// goes through the import dispatcher (the whole import: header scans, count
// and read passes, the model's refresh) and then through the append
// dispatcher onto a small model (the part readers). A refusal must leave the
// model as it was; an acceptance must leave a model every later command can
// trust.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "meshio/append_dispatch.h"
#include "meshio/import_dispatch.h"

#ifndef SORVANE_FUZZ_EXTENSION
#error "SORVANE_FUZZ_EXTENSION names the file ending of the target"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_support;
  Setup();
  const std::string extension = SORVANE_FUZZ_EXTENSION;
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
