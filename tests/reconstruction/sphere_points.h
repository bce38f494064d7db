#pragma once
// Evenly spread points on a sphere (golden-angle spiral): the point clouds of
// the surface-from-points tests.
#include <cmath>
#include <vector>

#include "model/types.h"

namespace testing_support {

inline std::vector<Vec3f> SpherePoints(int n, float radius, Vec3f centre = {0, 0, 0}) {
  std::vector<Vec3f> points;
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < n; ++i) {
    const double z = 1.0 - 2.0 * (i + 0.5) / n;
    const double r = std::sqrt(1.0 - z * z);
    const double a = golden * i;
    points.push_back({float(centre.x + radius * r * std::cos(a)),
                      float(centre.y + radius * r * std::sin(a)), float(centre.z + radius * z)});
  }
  return points;
}

}  // namespace testing_support
