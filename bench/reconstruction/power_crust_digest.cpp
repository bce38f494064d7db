// Digests of the power crust's outputs on fixed shapes, to tell whether a
// change to the run alters its surface: run it on two builds and compare the
// lines. The crust (points and polygons), the medial triangles and the poles
// are hashed apart from the labels, which a labelling change may alter
// without touching the surface. Prints the time of each run too.
//
//   build/bench/power_crust_digest            (about 10 s; kitten when
//                                              libcgal-demo is installed)
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "reconstruction/power_crust/power_crust.h"
#include "sample_shapes.h"

namespace {

struct Hash {
  uint64_t h = 1469598103934665603ULL;
  void Bytes(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ULL;
  }
  template <class T>
  void Values(const std::vector<T>& v) {
    Bytes(v.data(), v.size() * sizeof(T));
  }
};

std::vector<double> Sphere(int n, double radius, double cx, double cy, double cz) {
  const double centre[3] = {cx, cy, cz};
  return power_crust_test::FibonacciSphere(n, radius, centre);
}

std::vector<double> Kitten() {
  std::vector<double> xyz;
  FILE* pipe = popen(
      "tar -xzOf /usr/share/doc/libcgal-demo/data.tar.gz data/points_3/kitten.xyz 2>/dev/null",
      "r");
  if (!pipe) return xyz;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    double x, y, z;
    // Single precision, as the model holds it.
    if (std::sscanf(line, "%lf %lf %lf", &x, &y, &z) == 3)
      xyz.insert(xyz.end(), {double(float(x)), double(float(y)), double(float(z))});
  }
  pclose(pipe);
  return xyz;
}

void Digest(const char* name, const std::vector<double>& xyz) {
  if (xyz.empty()) {
    std::printf("%-12s no samples\n", name);
    return;
  }
  power_crust::PowerCrustOutput out;
  auto t0 = std::chrono::steady_clock::now();
  bool ok = power_crust::RunPowerCrust(xyz.data(), static_cast<long>(xyz.size() / 3), 0.6, &out);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  Hash crust, medial, poles, labels;
  crust.Values(out.points);
  for (const auto& p : out.polygons) {
    crust.Values(p);
    long end = -1;
    crust.Bytes(&end, sizeof end);
  }
  medial.Values(out.medial_triangles);
  poles.Values(out.poles);
  poles.Values(out.pole_weights);
  labels.Values(out.pole_labels);
  long unlabelled = 0, inner = 0;
  for (short l : out.pole_labels) {
    unlabelled += l == 0;
    inner += l == 2;
  }
  std::printf(
      "%-12s ok %d polygons %zu medial %zu poles %zu inner %ld unlabelled %ld | crust %016llx "
      "medial %016llx poles %016llx labels %016llx | %.2f s\n",
      name, ok, out.polygons.size(), out.medial_triangles.size(), out.pole_labels.size(), inner,
      unlabelled, static_cast<unsigned long long>(crust.h),
      static_cast<unsigned long long>(medial.h), static_cast<unsigned long long>(poles.h),
      static_cast<unsigned long long>(labels.h), seconds);
}

}  // namespace

int main() {
  Digest("sphere", Sphere(2000, 1, 0, 0, 0));
  Digest("far sphere", Sphere(2000, 50, 0, 0, 500));
  std::vector<double> two = Sphere(1000, 1, 0, 0, 0), second = Sphere(1000, 1, 3, 0, 0);
  two.insert(two.end(), second.begin(), second.end());
  Digest("two spheres", two);
  Digest("torus", power_crust_test::JitteredTorus(300, 75, 2.0, 0.5));
  Digest("kitten", Kitten());
  return 0;
}
