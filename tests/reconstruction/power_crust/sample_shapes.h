#pragma once
// Sampled shapes the power crust is run on: a Fibonacci sphere and a
// jittered torus (fixed seed), as x, y, z triples.
#include <cmath>
#include <random>
#include <vector>

namespace power_crust_test {

inline std::vector<double> FibonacciSphere(int n, double radius, const double* centre) {
  std::vector<double> xyz;
  const double golden = M_PI * (3 - std::sqrt(5.0));
  for (int i = 0; i < n; ++i) {
    double z = 1 - 2 * (i + 0.5) / n;
    double r = std::sqrt(1 - z * z);
    double phi = golden * i;
    xyz.insert(xyz.end(), {centre[0] + radius * r * std::cos(phi),
                           centre[1] + radius * r * std::sin(phi), centre[2] + radius * z});
  }
  return xyz;
}

inline std::vector<double> JitteredTorus(int nu, int nv, double big, double small) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  std::vector<double> xyz;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      double u = 2 * M_PI * (i + jitter(rng)) / nu, v = 2 * M_PI * (j + jitter(rng)) / nv;
      xyz.insert(xyz.end(), {(big + small * std::cos(v)) * std::cos(u),
                             (big + small * std::cos(v)) * std::sin(u), small * std::sin(v)});
    }
  return xyz;
}

}  // namespace power_crust_test
