// One of the COLLADA readers under the fuzzer, called directly (the import
// road offers a .dae file to the asset-import library first, which the raw
// target already fuzzes): the triangle reader, or with
// SORVANE_FUZZ_COLLADA_POINTS the point-only fallback. A refusal must leave
// the model as it was; an acceptance must leave a model every later command
// can trust.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "model/model_lifecycle.h"
#include "meshio/collada_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_support;
  Setup();
  const std::string path = WriteInput(data, size, "input.dae");
  LoadTriangle();
  const Snapshot before = TakeSnapshot();
#ifdef SORVANE_FUZZ_COLLADA_POINTS
  const bool read = ReadColladaObjects(path);
#else
  const bool read = ReadColladaMesh(path);
#endif
  if (read) CheckModel();
  else if (!(TakeSnapshot() == before)) Fail("a refused COLLADA file changed the model");
  ResetSystem(true);
  return 0;
}
