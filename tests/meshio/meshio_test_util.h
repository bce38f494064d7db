#pragma once
// Helpers of the mesh file tests: a temporary folder, file contents built
// byte by byte, and a snapshot of the current model to prove it unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "model/types.h"
#include "support/scripted_dialogs.h"

// Readable failure output for the model's element types.
inline void PrintTo(const Vec3f& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const Triangle& t, std::ostream* os) {
  *os << "(" << t[0] << ", " << t[1] << ", " << t[2] << ")";
}
inline void PrintTo(const ColorRGBA& c, std::ostream* os) {
  *os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
inline void PrintTo(const TexCoord& t, std::ostream* os) { *os << "(" << t.u << ", " << t.v << ")"; }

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
  // Writes the bytes to a file of that name in the test's folder.
  std::string WriteTestFile(const std::string& bytes, const std::string& name);
  // The current model's triangles.
  static std::vector<Triangle> ModelTriangles();
  testing_support::ScopedScriptedDialogs dialogs;
  TempDir dir_;
};

}  // namespace meshio_test
