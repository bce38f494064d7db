#pragma once
// The four path unwrappers by name, each run in object mode on maps loaded
// into the PhaseMapSet, as the drivers run them.
#include <opencv2/core.hpp>

#include "scanning/flood_fill_unwrap.h"
#include "scanning/linear_unwrap.h"
#include "scanning/multilevel_unwrap.h"
#include "scanning/phase_maps.h"
#include "scanning/quality_unwrap.h"
#include "scanning/state.h"

namespace scanning_fixtures {

enum class Method { QualityGuided, MultiLevel, FloodFill, Linear };
inline constexpr Method kMethods[] = {Method::QualityGuided, Method::MultiLevel,
                                      Method::FloodFill, Method::Linear};

inline const char* Name(Method m) {
  switch (m) {
    case Method::QualityGuided:
      return "quality-guided";
    case Method::MultiLevel:
      return "multi-level";
    case Method::FloodFill:
      return "flood-fill";
    case Method::Linear:
      return "linear";
  }
  return "";
}

// Loads copies of the wrapped phase (cycles) and its masks as the object maps
// (state map filled with 7) and unwraps them; the result stays there: phase,
// masks and marks.
inline void UnwrapObjectMaps(const cv::Mat& phase, const cv::Mat& valid, const cv::Mat& low,
                             Method method) {
  ReleasePhaseMaps();
  AllocatePhaseMaps(phase.rows, phase.cols);
  phase.copyTo(PhaseMapSet.ObjectPhase);
  valid.copyTo(PhaseMapSet.ObjectValidMask);
  low.copyTo(PhaseMapSet.ObjectLowModulationMask);
  PhaseMapSet.UnwrapStateMap.setTo(7.0f);
  cv::Mat& ph = PhaseMapSet.ObjectPhase;
  cv::Mat& va = PhaseMapSet.ObjectValidMask;
  cv::Mat& lo = PhaseMapSet.ObjectLowModulationMask;
  switch (method) {
    case Method::QualityGuided:
      UnwrapQualityGuided(ph, va, lo, true);
      break;
    case Method::MultiLevel: {
      cv::Mat q(ph.size(), CV_32FC1);
      QualityLevels levels;
      PhaseQualityMap(ph, va, q);
      ComputeQualityLevels(q, levels);
      UnwrapMultiLevel(ph, va, lo, true, q, levels);
      break;
    }
    case Method::FloodFill:
      UnwrapFloodFill(ph, va, lo, true);
      break;
    case Method::Linear:
      UnwrapLinear(ph, va, lo, true);
      break;
  }
}

}  // namespace scanning_fixtures
