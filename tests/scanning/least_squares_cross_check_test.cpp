// The least-squares unwrapper against independent computations: scipy's
// type-I cosine transform for the unweighted solution, a numpy conjugate-
// gradient solver of the same algorithm for the weighted one (both in the
// reference script), the true phase of the synthetic scenes, the
// quality-guided unwrapper and scikit-image's unwrap_phase.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "reference_script.h"
#include "scanning/least_squares_unwrap.h"
#include "scanning/phase_maps.h"
#include "scanning/phase_wrapping.h"
#include "scanning/quality_unwrap.h"
#include "scanning/state.h"
#include "synthetic_fringes.h"

namespace {

using scanning_fixtures::SyntheticScene;

bool ReferenceAvailable() { return SORVANE_REFERENCE_PYTHON[0] != '\0'; }

std::string TempPath(const std::string& name) { return testing::TempDir() + "sorvane_lsq_" + name; }

// Runs the reference script with the arguments; the map it writes to OUT,
// empty when it failed.
cv::Mat RunReference(const std::string& arguments, const std::string& out) {
  std::remove(out.c_str());
  const std::string command = scanning_fixtures::ReferenceCommand(
      SORVANE_REFERENCE_PYTHON, SORVANE_REFERENCE_SCRIPT, arguments + " '" + out + "'");
  if (std::system(command.c_str()) != 0) return cv::Mat();
  return scanning_fixtures::ReadRawFloatMap(out);
}

struct Maps {
  cv::Mat phase, valid, low;
};

// The PhaseMapSet's object maps loaded with a copy of the maps.
void Load(const Maps& m) {
  ReleasePhaseMaps();
  AllocatePhaseMaps(m.phase.rows, m.phase.cols);
  m.phase.copyTo(PhaseMapSet.ObjectPhase);
  m.valid.copyTo(PhaseMapSet.ObjectValidMask);
  m.low.copyTo(PhaseMapSet.ObjectLowModulationMask);
}

// The offline object call; returns the unwrapped phase and the final weights.
cv::Mat UnwrapObjectCall(const Maps& m, cv::Mat& weights) {
  Load(m);
  testing::internal::CaptureStdout();
  UnwrapPhaseLeastSquares(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                          PhaseMapSet.ObjectLowModulationMask, weights, true, 1, 6, 20, 0.0f, true,
                          1);
  testing::internal::GetCapturedStdout();
  return PhaseMapSet.ObjectPhase.clone();
}

Maps WrapScene(const SyntheticScene& scene, int steps) {
  const auto im = scanning_fixtures::FringeImages(scene, steps);
  Maps m;
  m.phase.create(im[0].size(), CV_32FC1);
  m.valid.create(im[0].size(), CV_8UC1);
  m.low.create(im[0].size(), CV_8UC1);
  // Range 0.05: the unlit frame (noise of a few grey levels) stays out.
  if (steps == 3)
    WrappedPhase3Step(im[0], nullptr, im[1], im[2], m.phase, nullptr, m.valid, m.low, nullptr, 0.5f,
                      0.05f);
  else
    WrappedPhase4Step(im[0], nullptr, im[1], im[2], im[3], m.phase, nullptr, m.valid, m.low,
                      nullptr, 0.5f, 0.05f);
  return m;
}

// Distances between two maps over the pixels of marks (and of also, when
// given), after removing one constant per 4-connected region of marks.
struct Agreement {
  double worst = 0, rms = 0;
  int compared = 0;
};

Agreement Compare(const cv::Mat& a, const cv::Mat& b, const cv::Mat& marks,
                  const cv::Mat& also = cv::Mat()) {
  cv::Mat used = marks.clone();
  if (!also.empty()) used &= also;
  cv::Mat labels;
  const int n = cv::connectedComponents(marks, labels, 4, CV_32S);
  std::vector<double> sum(size_t(n), 0.0), count(size_t(n), 0.0);
  auto difference = [&](int r, int c) {
    const double x = a.type() == CV_64FC1 ? a.at<double>(r, c) : a.at<float>(r, c);
    const double y = b.type() == CV_64FC1 ? b.at<double>(r, c) : b.at<float>(r, c);
    return x - y;
  };
  for (int r = 0; r < a.rows; ++r)
    for (int c = 0; c < a.cols; ++c)
      if (used.at<uint8_t>(r, c)) {
        const int l = labels.at<int>(r, c);
        sum[size_t(l)] += difference(r, c);
        count[size_t(l)] += 1;
      }
  Agreement g;
  double squares = 0;
  for (int r = 0; r < a.rows; ++r)
    for (int c = 0; c < a.cols; ++c)
      if (used.at<uint8_t>(r, c)) {
        const int l = labels.at<int>(r, c);
        const double d = difference(r, c) - sum[size_t(l)] / count[size_t(l)];
        g.worst = std::max(g.worst, std::abs(d));
        squares += d * d;
        ++g.compared;
      }
  g.rms = g.compared ? std::sqrt(squares / g.compared) : 0;
  return g;
}

cv::Mat Marks() { return PhaseMapSet.UnwrapStateMap == UnwrappedMark; }

TEST(LeastSquaresCrossCheck, OneUnweightedStepIsScipysCosineTransformSolution) {
  if (!ReferenceAvailable()) GTEST_SKIP() << "python3 with numpy and scipy not found";
  // 257 x 129 needs no padding; the phase runs over several cycles.
  const int cols = 257, rows = 129;
  Maps m;
  m.phase.create(rows, cols, CV_32FC1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const double v =
          0.031 * c + 0.017 * r +
          1.5 * std::exp(-((c - 150.0) * (c - 150.0) + (r - 60.0) * (r - 60.0)) / 800.0);
      m.phase.at<float>(r, c) = static_cast<float>(v - std::floor(v + 0.5));
    }
  m.valid = cv::Mat::ones(rows, cols, CV_8UC1);
  m.low = cv::Mat::zeros(rows, cols, CV_8UC1);
  Load(m);
  cv::Mat work;
  testing::internal::CaptureStdout();
  UnwrapPhaseLeastSquares(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                          PhaseMapSet.ObjectLowModulationMask, work, true, 0, 1, 1, 0.0f, false, 0);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text.find("Dim's"), std::string::npos);
  ASSERT_EQ(cv::countNonZero(Marks()), rows * cols);

  const std::string in = TempPath("wrapped.f32");
  scanning_fixtures::WriteRawMap(in, m.phase);
  const cv::Mat reference = RunReference("dct-solve '" + in + "'", TempPath("dct.f32"));
  ASSERT_FALSE(reference.empty()) << "the reference script failed";
  double worst = 0, range = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      worst = std::max(worst, double(std::abs(PhaseMapSet.ObjectPhase.at<float>(r, c) -
                                              reference.at<float>(r, c))));
      range = std::max(range, double(std::abs(reference.at<float>(r, c))));
    }
  // Float precision of a solution that spans several cycles.
  EXPECT_LT(worst, 4e-6 * range) << "range " << range;
}

TEST(LeastSquaresCrossCheck, TwentyStepsAreThoseOfANumpySolverOnTheFinalWeights) {
  if (!ReferenceAvailable()) GTEST_SKIP() << "python3 with numpy and scipy not found";
  SyntheticScene scene;
  scene.noise = 3.0;
  scene.holes = scene.barriers = true;
  const Maps m = WrapScene(scene, 4);
  cv::Mat weights;
  const cv::Mat ours = UnwrapObjectCall(m, weights);
  const cv::Mat marks = Marks();
  ASSERT_GT(cv::countNonZero(marks), cv::countNonZero(scanning_fixtures::LitMask(scene)) / 2);

  // The solver's surface: the wrapped phase where it is valid, else 0.
  cv::Mat surface = cv::Mat::zeros(m.phase.size(), CV_32FC1);
  m.phase.copyTo(surface, m.valid);
  const std::string s = TempPath("surface.f32"), w = TempPath("weights.f32");
  scanning_fixtures::WriteRawMap(s, surface);
  scanning_fixtures::WriteRawMap(w, weights);
  const cv::Mat reference = RunReference("pcg '" + s + "' '" + w + "' 20", TempPath("pcg.f32"));
  ASSERT_FALSE(reference.empty()) << "the reference script failed";
  double worst = 0;
  for (int r = 0; r < ours.rows; ++r)
    for (int c = 0; c < ours.cols; ++c)
      if (marks.at<uint8_t>(r, c))
        worst = std::max(worst, double(std::abs(ours.at<float>(r, c) - reference.at<float>(r, c))));
  std::printf("20 steps from the numpy solver's: worst %.2g cycles\n", worst);
  EXPECT_LT(worst, 1e-4);
}

// The offline object call on the scenes of the other unwrappers' cross-checks.
// Where the wrapped differences are consistent the least-squares surface is
// their exact integral, so it meets the path-following unwrappers to rounding
// once the iterations have converged. Thin barriers slow that down: 20 steps
// leave a smooth remainder across them (a fraction of a hundredth of a cycle,
// never a cycle), which more steps remove.
struct SceneCase {
  const char* name;
  double noise;
  bool holes_and_barriers;
  double rms;  // from the quality-guided path and scikit-image, after 20 steps
};

TEST(LeastSquaresCrossCheck, SyntheticScenesAgreeWithTheTruthAndTheOtherUnwrappers) {
  const SceneCase cases[] = {{"clean", 0.0, false, 1e-4},
                             {"noise of 3 grey levels", 3.0, false, 1e-3},
                             {"noise, holes and thin barriers", 3.0, true, 0.03}};
  const bool with_scikit = scanning_fixtures::ScikitAvailable();
  for (const SceneCase& k : cases) {
    SCOPED_TRACE(k.name);
    SyntheticScene scene;
    scene.width = 240;
    scene.height = 180;
    scene.noise = k.noise;
    scene.holes = scene.barriers = k.holes_and_barriers;
    const Maps m = WrapScene(scene, 4);
    cv::Mat weights;
    const cv::Mat ours = UnwrapObjectCall(m, weights);
    const cv::Mat marks = Marks();
    const int lit = cv::countNonZero(scanning_fixtures::LitMask(scene));
    EXPECT_GT(cv::countNonZero(marks), lit / 2);

    const cv::Mat truth = scanning_fixtures::TruePhase(scene);
    const Agreement with_truth = Compare(ours, truth, marks);
    std::printf("%s: %d of %d lit pixels; from the truth: worst %.5f, rms %.5f\n", k.name,
                with_truth.compared, lit, with_truth.worst, with_truth.rms);
    if (k.noise == 0) {
      // The 8-bit images put the wrapped phase itself up to 1.1e-3 cycles
      // from the truth.
      EXPECT_LT(with_truth.worst, 1.2e-3);
      EXPECT_LT(with_truth.rms, 1e-3);
    }

    Load(m);
    UnwrapQualityGuided(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                        PhaseMapSet.ObjectLowModulationMask, true);
    const cv::Mat quality_guided = PhaseMapSet.ObjectPhase.clone();
    const Agreement with_quality = Compare(ours, quality_guided, marks, Marks());
    std::printf("%s: from the quality-guided path: worst %.5f, rms %.5f\n", k.name,
                with_quality.worst, with_quality.rms);
    EXPECT_GT(with_quality.compared, with_truth.compared * 9 / 10);
    EXPECT_LT(with_quality.worst, 0.5);
    EXPECT_LT(with_quality.rms, k.rms);

    if (with_scikit) {
      const cv::Mat sk = scanning_fixtures::ScikitUnwrap(m.phase, m.valid);
      ASSERT_FALSE(sk.empty()) << "the reference script failed";
      const Agreement with_skimage = Compare(ours, sk, marks, m.valid);
      std::printf("%s: from scikit-image: worst %.5f, rms %.5f\n", k.name, with_skimage.worst,
                  with_skimage.rms);
      EXPECT_GT(with_skimage.compared, with_truth.compared * 9 / 10);
      EXPECT_LT(with_skimage.worst, 0.5);
      EXPECT_LT(with_skimage.rms, k.rms);
    }

    if (k.holes_and_barriers) {
      // The remainder is the iterations': with 60 steps it is gone.
      Load(m);
      cv::Mat w;
      testing::internal::CaptureStdout();
      UnwrapPhaseLeastSquares(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                              PhaseMapSet.ObjectLowModulationMask, w, true, 1, 6, 60, 0.0f, true,
                              1);
      testing::internal::GetCapturedStdout();
      const Agreement longer = Compare(PhaseMapSet.ObjectPhase, quality_guided, Marks(), marks);
      std::printf("%s: 60 steps from the quality-guided path: worst %.5f, rms %.5f\n", k.name,
                  longer.worst, longer.rms);
      EXPECT_LT(longer.rms, 0.01);
    }
  }
  if (!with_scikit) std::fprintf(stderr, "python3 with scikit-image not found: no skimage check\n");
  ReleasePhaseMaps();
}

TEST(LeastSquaresCrossCheck, FullContrastThreeAndFourStepSetsGiveMaps) {
  for (int steps : {3, 4}) {
    SCOPED_TRACE(steps);
    SyntheticScene scene;
    scene.average = 127.5;
    scene.modulation = 127.5;
    const Maps m = WrapScene(scene, steps);
    cv::Mat weights;
    const cv::Mat ours = UnwrapObjectCall(m, weights);
    const cv::Mat marks = Marks();
    const int lit = cv::countNonZero(scanning_fixtures::LitMask(scene));
    EXPECT_GT(cv::countNonZero(marks), lit / 2);
    EXPECT_LT(Compare(ours, scanning_fixtures::TruePhase(scene), marks).worst, 0.01);
  }
  ReleasePhaseMaps();
}

}  // namespace
