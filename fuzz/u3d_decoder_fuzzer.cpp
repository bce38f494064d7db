// The tests' U3D decoder under the fuzzer. It reads the files the writer
// makes, so a damaged one must end in an error text, never a crash, a read
// out of bounds, a hang or an allocation beyond what the file can hold. What
// it accepts must hold together: every face's indices within the decoded
// arrays.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "u3d_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  u3d_test::Scene scene;
  if (!u3d_test::DecodeU3d(data, size, &scene).empty()) return 0;
  if (scene.file_size != size) fuzz_support::Fail("a file size field other than the length");
  for (const u3d_test::BaseMesh& m : scene.base_meshes)
    for (const u3d_test::BaseMesh::Face& f : m.faces)
      for (int k = 0; k < 3; ++k) {
        if (f.position[k] >= m.positions.size()) fuzz_support::Fail("a position index beyond");
        if (!m.normals.empty() && f.normal[k] >= m.normals.size())
          fuzz_support::Fail("a normal index beyond");
        if (!m.diffuse_colors.empty() && f.diffuse[k] >= m.diffuse_colors.size())
          fuzz_support::Fail("a colour index beyond");
      }
  return 0;
}
