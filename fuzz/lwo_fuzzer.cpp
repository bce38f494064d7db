// The program's own LightWave reader alone (the import road tries the
// asset-import library first, which would take most inputs away from it). A
// refusal must leave the model as it was; an acceptance must leave a model
// every later command can trust.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "meshio/lwo_io.h"
#include "model/model_lifecycle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_support;
  Setup();
  const std::string path = WriteInput(data, size, "input.lwo");
  LoadTriangle();
  const Snapshot before = TakeSnapshot();
  if (ReadLwo(path)) CheckModel();
  else if (!(TakeSnapshot() == before)) Fail("a refused file changed the model");
  ResetSystem(true);
  return 0;
}
