#pragma once
// Helpers of the mesh file tests: a temporary folder, file contents built
// byte by byte, and a snapshot of the current model to prove it unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/model/types.h"
#include "support/scripted_dialogs.h"

namespace meshio_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Little- and big-endian encodings.
template <class T>
std::string Bytes(T v, bool big_endian = false) {
  std::string s(sizeof(T), '\0');
  std::memcpy(&s[0], &v, sizeof(T));
  if (big_endian) std::reverse(s.begin(), s.end());
  return s;
}

struct ModelSnapshot {
  int32_t vertex_count = 0, triangle_count = 0;
  std::vector<Vec3f> positions;
  std::vector<Triangle> triangles;
  std::vector<ColorRGBA> colors;
  bool operator==(const ModelSnapshot& o) const;
};
ModelSnapshot Snapshot();

// A unit cube as the current model (the "previous model" of failure tests).
void LoadCubeModel();

// Every test starts and ends with an empty model and scripted dialogs.
class MeshioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  testing_support::ScopedScriptedDialogs dialogs;
};

}  // namespace meshio_test
