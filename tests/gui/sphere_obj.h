#pragma once
// A UV sphere as OBJ text for the GUI tests: a pole vertex, nv - 1 rings of
// nu vertices, the other pole. `radius` is asked once per ring vertex, in
// file order, so that a test can make the surface lumpy.
#include <cmath>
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

}  // namespace gui_test
