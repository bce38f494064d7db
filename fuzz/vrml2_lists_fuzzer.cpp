// The program's own VRML 2.0 reader alone (the wrl road tries VRML 1.0 and
// the scene graph first), its lists read both ways: plain entries straight
// from the buffer, and every entry token by token. Both roads must give the
// same answer and the same model, bit for bit; a refusal must leave the
// model as it was, an acceptance a model every later command can trust.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "meshio/vrml_io.h"
#include "model/model_lifecycle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_support;
  Setup();
  const std::string path = WriteInput(data, size, "input.wrl");
  bool read[2];
  Snapshot model[2];
  for (int road = 0; road < 2; ++road) {
    SetVrmlListFastPath(road == 0);
    LoadTriangle();
    const Snapshot before = TakeSnapshot();
    read[road] = ImportVrml(path, 0, 0, 1);
    if (read[road])
      CheckModel();
    else if (!(TakeSnapshot() == before))
      Fail("a refused file changed the model");
    model[road] = TakeSnapshot();
  }
  SetVrmlListFastPath(true);
  const bool same_points = model[0].positions.size() == model[1].positions.size() &&
                           (model[0].positions.empty() ||
                            std::memcmp(model[0].positions.data(), model[1].positions.data(),
                                        model[0].positions.size() * sizeof(Vec3f)) == 0);
  if (read[0] != read[1] || !(model[0] == model[1]) || !same_points)
    Fail("the lists read differently from the buffer and token by token");
  ResetSystem(true);
  return 0;
}
