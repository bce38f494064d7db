#pragma once
// Synthetic fringe image sets of a known phase: a smooth bump on a tilted
// plane, lit by phase-shifted fringes, framed by an unlit background, with
// optional holes, thin barriers and camera noise. Used by the tests and the
// benchmarks, which need the same scene.
#include <opencv2/core/mat.hpp>
#include <vector>

namespace scanning_fixtures {

struct SyntheticScene {
  int width = 256;
  int height = 192;
  double pitch = 32.0;                 // fringe period on the plane, pixels (along x)
  double tilt = 0.004;                 // extra cycles per row (tilted plane)
  double bump_height = 2.0;            // cycles at the top of the bump
  double bump_sigma = 0.16;            // bump radius as a fraction of the smaller side
  double average = 120.0;              // grey level of the lit region
  double modulation = 100.0;           // fringe amplitude of the lit region
  double margin = 0.08;                // unlit frame around the plane (fraction of each side)
  double background = 12.0;            // grey level of the unlit frame, holes and barriers
  double background_modulation = 0.0;  // fringe amplitude left in the unlit parts
  double noise = 0.0;                  // standard deviation of the camera noise, grey levels
  bool holes = false;                  // a few unlit discs on the plane
  bool barriers = false;               // thin unlit lines that cut into the plane
  unsigned seed = 7;
};

// The continuous phase of the scene in cycles (CV_64FC1).
cv::Mat TruePhase(const SyntheticScene& scene);
// 1 where the scene is lit (CV_8UC1).
cv::Mat LitMask(const SyntheticScene& scene);
// The N images (8-bit) of an N-step set with the shifts the pattern generator
// uses for N steps, slot order.
std::vector<cv::Mat> FringeImages(const SyntheticScene& scene, int steps);

}  // namespace scanning_fixtures
