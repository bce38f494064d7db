#pragma once
// A UV sphere for the GUI tests, as OBJ text or as a binary PLY file: a pole
// vertex, nv - 1 rings of nu vertices, the other pole; 2 nu (nv - 1)
// triangles. `radius` is asked once per ring vertex, in file order, so that
// a test can make the surface lumpy.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace gui_test {

inline std::string UvSphereObj(int nu, int nv, const std::function<double()>& radius) {
  std::ostringstream s;
  s << "v 0 1 0\n";
  for (int j = 1; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const double th = M_PI * j / nv, ph = 2 * M_PI * i / nu, r = radius();
      s << "v " << r * std::sin(th) * std::cos(ph) << " " << r * std::cos(th) << " "
        << r * std::sin(th) * std::sin(ph) << "\n";
    }
  s << "v 0 -1 0\n";
  auto idx = [&](int j, int i) { return 2 + (j - 1) * nu + (i % nu); };
  const int last = 2 + (nv - 1) * nu;
  for (int i = 0; i < nu; ++i) s << "f 1 " << idx(1, i + 1) << " " << idx(1, i) << "\n";
  for (int j = 1; j < nv - 1; ++j)
    for (int i = 0; i < nu; ++i) {
      s << "f " << idx(j, i) << " " << idx(j, i + 1) << " " << idx(j + 1, i + 1) << "\n";
      s << "f " << idx(j, i) << " " << idx(j + 1, i + 1) << " " << idx(j + 1, i) << "\n";
    }
  for (int i = 0; i < nu; ++i)
    s << "f " << last << " " << idx(nv - 1, i) << " " << idx(nv - 1, i + 1) << "\n";
  return s.str();
}

// The same sphere as binary little-endian PLY, for models too large for OBJ
// text to be quick; false when the file could not be written.
inline bool WriteUvSpherePly(const std::string& path, int nu, int nv,
                             const std::function<double()>& radius) {
  const int32_t vertices = 2 + (nv - 1) * nu;
  std::ofstream out(path, std::ios::binary);
  out << "ply\nformat binary_little_endian 1.0\nelement vertex " << vertices
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face "
      << 2L * nu * (nv - 1) << "\nproperty list uchar int vertex_indices\nend_header\n";
  auto point = [&](double x, double y, double z) {
    const float p[3] = {float(x), float(y), float(z)};
    out.write(reinterpret_cast<const char*>(p), sizeof p);
  };
  point(0, 1, 0);
  for (int j = 1; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const double th = M_PI * j / nv, ph = 2 * M_PI * i / nu, r = radius();
      point(r * std::sin(th) * std::cos(ph), r * std::cos(th), r * std::sin(th) * std::sin(ph));
    }
  point(0, -1, 0);
  auto face = [&](int32_t a, int32_t b, int32_t c) {
    const unsigned char n = 3;
    const int32_t f[3] = {a, b, c};
    out.write(reinterpret_cast<const char*>(&n), 1);
    out.write(reinterpret_cast<const char*>(f), sizeof f);
  };
  auto idx = [&](int j, int i) { return int32_t(1 + (j - 1) * nu + (i % nu)); };
  const int32_t last = vertices - 1;
  for (int i = 0; i < nu; ++i) face(0, idx(1, i + 1), idx(1, i));
  for (int j = 1; j < nv - 1; ++j)
    for (int i = 0; i < nu; ++i) {
      face(idx(j, i), idx(j, i + 1), idx(j + 1, i + 1));
      face(idx(j, i), idx(j + 1, i + 1), idx(j + 1, i));
    }
  for (int i = 0; i < nu; ++i) face(last, idx(nv - 1, i), idx(nv - 1, i + 1));
  out.close();
  return bool(out);
}

}  // namespace gui_test
