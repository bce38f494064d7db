// Cross-checks with independent implementations on synthetic scans (a smooth
// bump on a tilted plane, an unlit background, with and without noise): every
// unwrapper agrees with scikit-image's unwrap_phase and with OpenCV's
// HistogramPhaseUnwrapping up to one whole number of cycles on the pixels it
// marks, and the 3-step wrap agrees with OpenCV's phase-shifting profilometry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/phase_unwrapping.hpp>
#include <opencv2/structured_light.hpp>
#include <string>
#include <vector>

#include "scanning/flood_fill_unwrap.h"
#include "scanning/linear_unwrap.h"
#include "scanning/multilevel_unwrap.h"
#include "scanning/phase_maps.h"
#include "scanning/phase_wrapping.h"
#include "scanning/quality_unwrap.h"
#include "scanning/state.h"
#include "synthetic_fringes.h"

namespace {

using scanning_fixtures::FringeImages;
using scanning_fixtures::SyntheticScene;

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

enum class Method { QualityGuided, MultiLevel, FloodFill, Linear };
const char* Name(Method m) {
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

// Runs an unwrapper in object mode on the object maps; returns the phase and
// leaves the marks in PhaseMapSet.UnwrapStateMap.
cv::Mat Unwrap(const Wrapped& w, Method method) {
  ReleasePhaseMaps();
  AllocatePhaseMaps(w.phase.rows, w.phase.cols);
  w.phase.copyTo(PhaseMapSet.ObjectPhase);
  w.valid.copyTo(PhaseMapSet.ObjectValidMask);
  w.low.copyTo(PhaseMapSet.ObjectLowModulationMask);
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
  return ph.clone();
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

// scikit-image, through the reference script; empty when it cannot run.
void WriteMap(const std::string& path, const cv::Mat& m) {
  std::ofstream f(path, std::ios::binary);
  const int32_t header[2] = {m.rows, m.cols};
  f.write(reinterpret_cast<const char*>(header), sizeof header);
  for (int r = 0; r < m.rows; ++r)
    f.write(m.ptr<const char>(r), std::streamsize(m.cols * m.elemSize()));
}

cv::Mat ScikitReference(const Wrapped& w) {
  // Named by the process: several checkouts run this test at once on one machine.
  const std::string dir = testing::TempDir() + "sorvane_" + std::to_string(getpid()) + "_";
  const std::string in = dir + "wrapped.f32", mask = dir + "mask.u8", out = dir + "unwrapped.f32";
  WriteMap(in, Radians(w.phase));
  WriteMap(mask, w.valid);
  std::remove(out.c_str());
  const std::string command = std::string("'") + SORVANE_REFERENCE_PYTHON + "' '" +
                              SORVANE_REFERENCE_SCRIPT + "' unwrap '" + in + "' '" + mask + "' '" +
                              out + "'";
  cv::Mat result;
  if (std::system(command.c_str()) == 0) {
    std::ifstream f(out, std::ios::binary);
    int32_t header[2] = {0, 0};
    f.read(reinterpret_cast<char*>(header), sizeof header);
    result.create(header[0], header[1], CV_32FC1);
    f.read(result.ptr<char>(), std::streamsize(result.total() * sizeof(float)));
    if (f)
      result.convertTo(result, CV_32F, 1 / (2 * M_PI));
    else
      result.release();
  }
  for (const std::string& file : {in, mask, out}) std::remove(file.c_str());
  return result;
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

bool ScikitAvailable() { return SORVANE_REFERENCE_PYTHON[0] != '\0'; }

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
    const cv::Mat sk = with_scikit ? ScikitReference(w) : cv::Mat();
    if (with_scikit) {
      ASSERT_FALSE(sk.empty()) << "the reference script failed";
    }
    const int usable = cv::countNonZero(w.valid);
    for (Method m : methods) {
      SCOPED_TRACE(std::string(sc.name) + ", " + Name(m));
      const cv::Mat ours = Unwrap(w, m);
      const Agreement with_hpu = Compare(ours, PhaseMapSet.UnwrapStateMap, hpu);
      // Tenths of the usable pixels each method must reach. The scan-line
      // methods cannot go back around a barrier: the multi-level sweeps run
      // outward from the centre only, the linear sweep downward only.
      int reach = 9;
      if (sc.holes_and_barriers && m == Method::MultiLevel) reach = 6;
      if (sc.holes_and_barriers && m == Method::Linear) reach = 4;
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
