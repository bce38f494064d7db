/*
 * Generates synthetic fringe projection inputs with a known answer. TruePhase gives the true phase
 * in cycles, and LitMask marks which pixels the projector lights. FringeImages calls both and
 * forms phase-shifted 8-bit images, so all three agree pixel for pixel. Noise comes from an RNG
 * seeded by the scene, so the same scene always gives the same images.
 */
#include "synthetic_fringes.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

#include "scanning/fringe_patterns.h"

namespace scanning_fixtures {

cv::Mat TruePhase(const SyntheticScene& s) {
  cv::Mat phase(s.height, s.width, CV_64FC1);
  // The bump sits a little off centre, and its width scales with the smaller side of the image.
  const double cx = 0.55 * s.width, cy = 0.45 * s.height;
  const double sigma = s.bump_sigma * std::min(s.width, s.height);
  for (int y = 0; y < s.height; ++y) {
    double* row = phase.ptr<double>(y);
    for (int x = 0; x < s.width; ++x) {
      const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      // The phase is in cycles. With a pitch of 16, the carrier adds one cycle every 16 columns,
      // and tilt adds phase down the rows.
      row[x] = x / s.pitch + s.tilt * y + s.bump_height * std::exp(-d2 / (2 * sigma * sigma));
    }
  }
  return phase;
}

cv::Mat LitMask(const SyntheticScene& s) {
  cv::Mat lit(s.height, s.width, CV_8UC1);
  // The margin is cut from each side. With width 100 and margin 0.1, x0 is 10 and x1 is 90, so
  // columns 10 to 89 are lit.
  const int x0 = int(s.margin * s.width), x1 = s.width - x0;
  const int y0 = int(s.margin * s.height), y1 = s.height - y0;
  const int side = std::min(s.width, s.height);
  for (int y = 0; y < s.height; ++y) {
    uint8_t* row = lit.ptr<uint8_t>(y);
    for (int x = 0; x < s.width; ++x) {
      bool on = x >= x0 && x < x1 && y >= y0 && y < y1;
      if (on && s.holes) {
        // Three discs of different sizes.
        const double hx[] = {0.25, 0.7, 0.4}, hy[] = {0.3, 0.72, 0.8}, hr[] = {0.05, 0.03, 0.02};
        for (int k = 0; k < 3; ++k) {
          const double dx = x - hx[k] * s.width, dy = y - hy[k] * s.height;
          if (dx * dx + dy * dy < (hr[k] * side) * (hr[k] * side)) on = false;
        }
      }
      if (on && s.barriers) {
        // A vertical and a diagonal line, each one pixel wide, that stop short
        // of the far side so the plane stays connected.
        if (x == int(0.33 * s.width) && y < int(0.7 * s.height)) on = false;
        // Pixels where x - 0.6 * width is within half a pixel of y - 0.35 * height form a 45
        // degree line. It starts at row 0.35 * height and stops at column 0.9 * width.
        if (y > int(0.35 * s.height) &&
            std::abs((x - 0.6 * s.width) - (y - 0.35 * s.height)) < 0.5 && x < int(0.9 * s.width))
          on = false;
      }
      row[x] = on ? 1 : 0;
    }
  }
  return lit;
}

std::vector<cv::Mat> FringeImages(const SyntheticScene& s, int steps) {
  const cv::Mat phase = TruePhase(s);
  const cv::Mat lit = LitMask(s);
  cv::RNG rng(s.seed);
  std::vector<cv::Mat> images;
  for (int k = 0; k < steps; ++k) {
    // Step k's shift comes from the scanner's own FringePhaseShift, so the images follow the same
    // shift sequence the scanner uses.
    const double shift = FringePhaseShift(steps, k);
    cv::Mat image(s.height, s.width, CV_8UC1);
    for (int y = 0; y < s.height; ++y) {
      const double* p = phase.ptr<double>(y);
      const uint8_t* l = lit.ptr<uint8_t>(y);
      uint8_t* out = image.ptr<uint8_t>(y);
      for (int x = 0; x < s.width; ++x) {
        // Unlit pixels use the background level and background modulation rather than going black,
        // so they still carry weak fringes.
        const double a = l[x] ? s.average : s.background;
        const double b = l[x] ? s.modulation : s.background_modulation;
        double v = a + b * std::cos(2 * M_PI * p[x] + shift);
        // Noise is drawn in pixel order, image after image, from the one generator. Changing the
        // size or the step count therefore changes every later draw.
        if (s.noise > 0) v += rng.gaussian(s.noise);
        // saturate_cast rounds and clamps to the range 0 to 255, so strong noise saturates instead
        // of wrapping.
        out[x] = cv::saturate_cast<uint8_t>(v);
      }
    }
    images.push_back(image);
  }
  return images;
}

}  // namespace scanning_fixtures
