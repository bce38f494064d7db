// Cross-checks with independent implementations on synthetic scans (a smooth
// bump on a tilted plane, an unlit background, with and without noise): every
// unwrapper agrees with scikit-image's unwrap_phase and with OpenCV's
// HistogramPhaseUnwrapping up to one whole number of cycles on the pixels it
// marks, and the 3-step wrap agrees with OpenCV's phase-shifting profilometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/phase_unwrapping.hpp>
#include <opencv2/structured_light.hpp>
#include <string>
#include <vector>

#include "scanning/phase_maps.h"
#include "scanning/phase_wrapping.h"
#include "scanning/state.h"
#include "scikit_unwrap.h"
#include "synthetic_fringes.h"
#include "unwrap_methods.h"

namespace {

using scanning_fixtures::FringeImages;
using scanning_fixtures::Method;
using scanning_fixtures::Name;
using scanning_fixtures::ScikitAvailable;
using scanning_fixtures::ScikitUnwrap;
using scanning_fixtures::SyntheticScene;
using scanning_fixtures::UnwrapObjectMaps;

struct Wrapped {
  cv::Mat phase;  // cycles
  cv::Mat valid, low;
};

Wrapped WrapScene(const SyntheticScene& scene) {
  const auto im = FringeImages(scene, 4);
  Wrapped w;
  w.phase.create(im[0].size(), CV_32FC1);
  w.valid.create(im[0].size(), CV_8UC1);
  w.low.create(im[0].size(), CV_8UC1);
  // Range 0.05: the unlit frame (noise of a few grey levels) stays out.
  WrappedPhase4Step(im[0], nullptr, im[1], im[2], im[3], w.phase, nullptr, w.valid, w.low, nullptr,
                    0.5f, 0.05f);
  return w;
}

// Runs an unwrapper in object mode on the object maps; returns the phase and
// leaves the marks in PhaseMapSet.UnwrapStateMap.
cv::Mat Unwrap(const Wrapped& w, Method method) {
  UnwrapObjectMaps(w.phase, w.valid, w.low, method);
  return PhaseMapSet.ObjectPhase.clone();
}

cv::Mat Radians(const cv::Mat& cycles) {
  cv::Mat r;
  cycles.convertTo(r, CV_32F, 2 * M_PI);
  return r;
}

// HistogramPhaseUnwrapping, a fresh object per map; the result in cycles.
cv::Mat HistogramReference(const Wrapped& w) {
  cv::phase_unwrapping::HistogramPhaseUnwrapping::Params params;
  params.width = w.phase.cols;
  params.height = w.phase.rows;
  auto unwrapper = cv::phase_unwrapping::HistogramPhaseUnwrapping::create(params);
  cv::Mat shadow = w.valid * 255, out;
  unwrapper->unwrapPhaseMap(Radians(w.phase), out, shadow);
  out.convertTo(out, CV_32F, 1 / (2 * M_PI));
  return out;
}

// Worst distance from one whole number of cycles between ours and the
// reference over the marked pixels, and how many pixels were compared.
struct Agreement {
  double worst = 0;
  int compared = 0;
};

Agreement Compare(const cv::Mat& ours, const cv::Mat& marks, const cv::Mat& reference) {
  Agreement a;
  double k = 0;
  for (int r = 0; r < ours.rows; ++r)
    for (int c = 0; c < ours.cols; ++c) {
      if (marks.at<float>(r, c) != UnwrappedMark) continue;
      const double d = double(ours.at<float>(r, c)) - reference.at<float>(r, c);
      if (a.compared++ == 0) k = std::round(d);
      a.worst = std::max(a.worst, std::abs(d - k));
    }
  return a;
}

struct SceneCase {
  const char* name;
  double noise;
  bool holes_and_barriers;
};

TEST(UnwrapCrossCheck, EveryUnwrapperAgreesWithBothReferences) {
  const Method methods[] = {Method::QualityGuided, Method::MultiLevel, Method::FloodFill,
                            Method::Linear};
  const SceneCase cases[] = {{"clean", 0.0, false},
                             {"noise of 3 grey levels", 3.0, false},
                             {"noise, holes and thin barriers", 3.0, true}};
  const bool with_scikit = ScikitAvailable();
  if (!with_scikit) std::fprintf(stderr, "python3 with scikit-image not found: HPU only\n");
  for (const SceneCase& sc : cases) {
    SyntheticScene scene;
    scene.width = 240;
    scene.height = 180;
    scene.noise = sc.noise;
    scene.holes = scene.barriers = sc.holes_and_barriers;
    const Wrapped w = WrapScene(scene);
    const cv::Mat hpu = HistogramReference(w);
    const cv::Mat sk = with_scikit ? ScikitUnwrap(w.phase, w.valid) : cv::Mat();
    if (with_scikit) {
      ASSERT_FALSE(sk.empty()) << "the reference script failed";
    }
    const int usable = cv::countNonZero(w.valid);
    for (Method m : methods) {
      SCOPED_TRACE(std::string(sc.name) + ", " + Name(m));
      const cv::Mat ours = Unwrap(w, m);
      const Agreement with_hpu = Compare(ours, PhaseMapSet.UnwrapStateMap, hpu);
      // Tenths of the usable pixels each method must reach. The multi-level
      // sweeps run outward from the centre only and cannot go back around a
      // barrier; the linear sweeps repeat until they have.
      int reach = 9;
      if (sc.holes_and_barriers && m == Method::MultiLevel) reach = 6;
      EXPECT_GT(with_hpu.compared, usable * reach / 10);
      EXPECT_LT(with_hpu.worst, 2e-3);
      if (with_scikit) {
        const Agreement with_sk = Compare(ours, PhaseMapSet.UnwrapStateMap, sk);
        EXPECT_LT(with_sk.worst, 2e-3);
      }
    }
  }
  ReleasePhaseMaps();
}

TEST(WrapCrossCheck, ThreeStepAgreesWithOpenCvPhaseShifting) {
  auto params = cv::makePtr<cv::structured_light::SinusoidalPattern::Params>();
  // (OpenCV 4.6 fails on some small sizes, 210 x 40 for one.)
  params->width = 320;
  params->height = 240;
  params->nbrOfPeriods = 10;
  params->shiftValue = static_cast<float>(2 * CV_PI / 3);
  params->methodId = cv::structured_light::PSP;
  params->horizontal = false;
  params->setMarkers = false;
  auto pattern = cv::structured_light::SinusoidalPattern::create(params);
  std::vector<cv::Mat> generated;
  ASSERT_TRUE(pattern->generate(generated));
  ASSERT_EQ(generated.size(), 3u);
  std::vector<cv::Mat> grey(3);
  for (int k = 0; k < 3; ++k) {
    if (generated[k].channels() == 3)
      cv::extractChannel(generated[k], grey[k], 0);
    else
      grey[k] = generated[k];
    grey[k].convertTo(grey[k], CV_8U);
  }
  // Its shadow mask output must be given (without one the call writes through
  // an empty array).
  cv::Mat theirs, shadow;
  pattern->computePhaseMap(grey, theirs, shadow);
  ASSERT_EQ(theirs.size(), grey[0].size());

  // OpenCV's patterns step by +2 pi / 3 from the first; ours run -2 pi / 3,
  // 0, +2 pi / 3: its third, first and second.
  cv::Mat phase(grey[0].size(), CV_32FC1), valid(phase.size(), CV_8UC1), low(phase.size(), CV_8UC1);
  WrappedPhase3Step(grey[2], nullptr, grey[0], grey[1], phase, nullptr, valid, low, nullptr, 0.5f,
                    0.02f);
  double offset = 0, worst = 0;
  int n = 0;
  for (int r = 0; r < phase.rows; ++r)
    for (int c = 0; c < phase.cols; ++c) {
      double d = 2 * M_PI * phase.at<float>(r, c) - theirs.at<float>(r, c);
      d = std::remainder(d, 2 * M_PI);
      if (n++ == 0) offset = d;
      worst = std::max(worst, std::abs(std::remainder(d - offset, 2 * M_PI)));
    }
  // OpenCV takes the angle with its fast arctangent (about 0.3 degrees).
  EXPECT_LT(worst, 0.01) << "offset " << offset;
  // Both measure the phase of the middle pattern of the -2 pi / 3, 0,
  // +2 pi / 3 order, so with this slot order the constant offset is 0.
  EXPECT_LT(std::abs(offset), 0.01);
  EXPECT_EQ(cv::countNonZero(valid), int(valid.total()));
}

}  // namespace
