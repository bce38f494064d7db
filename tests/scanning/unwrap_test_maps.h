#pragma once
// Small phase maps for the unwrapper tests: a phase map, its masks and the
// state map, set up in the PhaseMapSet.
#include <algorithm>
#include <cmath>
#include <functional>
#include <opencv2/core.hpp>

#include "scanning/phase_maps.h"
#include "scanning/state.h"

namespace scanning_fixtures {

// Wraps a value in cycles into -0.5 .. 0.5.
inline float Wrapped(double v) { return static_cast<float>(v - std::floor(v + 0.5)); }

// Object maps of rows x cols holding the wrapped phase of truth(r, c), every
// pixel valid and low-modulation, state map filled with 7.
inline void LoadObjectMaps(int rows, int cols, const std::function<double(int, int)>& truth) {
  ReleasePhaseMaps();
  AllocatePhaseMaps(rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) PhaseMapSet.ObjectPhase.at<float>(r, c) = Wrapped(truth(r, c));
  PhaseMapSet.ObjectValidMask.setTo(1);
  PhaseMapSet.ObjectLowModulationMask.setTo(1);
  PhaseMapSet.UnwrapStateMap.setTo(7.0f);
}

// Largest distance, over the pixels with the given state, between the map
// and truth after removing one whole number of cycles; -1 when no pixel has
// the state.
inline double DistanceUpToOneCycleCount(const cv::Mat& phase, const cv::Mat& states, float state,
                                        const std::function<double(int, int)>& truth) {
  bool first = true;
  double k = 0, worst = -1;
  for (int r = 0; r < phase.rows; ++r)
    for (int c = 0; c < phase.cols; ++c) {
      if (states.at<float>(r, c) != state) continue;
      const double d = phase.at<float>(r, c) - truth(r, c);
      if (first) {
        k = std::round(d);
        first = false;
      }
      worst = std::max(worst, std::abs(d - k));
    }
  return worst;
}

}  // namespace scanning_fixtures
