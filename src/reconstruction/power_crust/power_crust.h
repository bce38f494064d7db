#pragma once
// The whole power-crust run on plain arrays: samples in, the crust's
// polygons and the poles with the inner medial triangles out.

#include <array>
#include <vector>

namespace power_crust {

struct PowerCrustOutput {
  std::vector<double> points;               // crust vertices, x y z each
  std::vector<std::vector<long>> polygons;  // crust faces, corners in cyclic order
  std::vector<double> poles;                // x y z each, in pole-index order
  std::vector<double> pole_weights;         // |c|^2 - r^2 per pole
  std::vector<short> pole_labels;           // 0 unlabelled, 1 outer, 2 inner
  std::vector<std::array<long, 3>> medial_triangles;
  int bad_poles = 0;
};

// Runs the power crust on n points (x y z each) with the second-pole
// estimate `tolerance`. False, with empty outputs, when the run cannot be
// completed (the reason goes to the run's error report).
bool RunPowerCrust(const double* xyz, long n, double tolerance, PowerCrustOutput* out);

}  // namespace power_crust
