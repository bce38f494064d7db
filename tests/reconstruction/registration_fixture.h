#pragma once
// The registration fixture: the surface z = 5 sin(x/5) cos(y/5) sampled on
// x, y in [0, 30] at 0.5 (3,721 points), and its part x >= 10 moved by
// Rz(1 deg) Rx(1 deg) and then (0.2, -0.1, 0.05).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "model/types.h"

namespace registration_fixture {

inline std::vector<Vec3f> Surface(float x_from = 0, float x_to = 30) {
  std::vector<Vec3f> points;
  for (int i = 0; i <= 60; ++i)
    for (int j = 0; j <= 60; ++j) {
      const float x = 0.5f * float(i), y = 0.5f * float(j);
      if (x < x_from || x > x_to) continue;
      points.emplace_back(x, y, float(5 * std::sin(x / 5.0) * std::cos(y / 5.0)));
    }
  return points;
}

inline Eigen::Affine3d Motion(double degrees = 1, Eigen::Vector3d shift = {0.2, -0.1, 0.05}) {
  const double a = degrees * M_PI / 180;
  return Eigen::Translation3d(shift) * Eigen::AngleAxisd(a, Eigen::Vector3d::UnitZ()) *
         Eigen::AngleAxisd(a, Eigen::Vector3d::UnitX());
}

inline std::vector<Vec3f> Moved(const std::vector<Vec3f>& points, const Eigen::Affine3d& m) {
  std::vector<Vec3f> out;
  for (const Vec3f& p : points) {
    const Eigen::Vector3d q = m * Eigen::Vector3d(p.x, p.y, p.z);
    out.emplace_back(float(q.x()), float(q.y()), float(q.z()));
  }
  return out;
}

// "x y z" lines, or "x, y, z" lines for an ASC file.
inline std::string PointText(const std::vector<Vec3f>& points, bool asc = false) {
  std::string t;
  char line[160];
  for (const Vec3f& p : points) {
    std::snprintf(line, sizeof line, asc ? "%.9g, %.9g, %.9g\n" : "%.9g %.9g %.9g\n", p.x, p.y, p.z);
    t += line;
  }
  return t;
}

// The largest distance between matching points.
inline double LargestGap(const std::vector<Vec3f>& a, const std::vector<Vec3f>& b) {
  double gap = a.size() == b.size() ? 0 : 1e30;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const double dx = a[i].x - b[i].x, dy = a[i].y - b[i].y, dz = a[i].z - b[i].z;
    gap = std::max(gap, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return gap;
}

// The rotation angle of a rigid matrix, in degrees.
inline double AngleDegrees(const Eigen::Matrix3d& r) {
  return Eigen::AngleAxisd(r).angle() * 180 / M_PI;
}

}  // namespace registration_fixture
