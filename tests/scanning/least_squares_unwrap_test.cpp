// The weighted least-squares unwrapper on small maps: the padding and its
// message, the early stop, the marks and bits it leaves, maps it must not
// turn into NaN, the progress seam, the console transcript of the offline
// object call, and the exit on memory failure.
#include "scanning/least_squares_unwrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <opencv2/core.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_alloc.h"
#include "model/progress.h"
#include "scanning/least_squares_memory.h"
#include "scanning/phase_maps.h"
#include "scanning/phase_wrapping.h"
#include "scanning/state.h"
#include "synthetic_fringes.h"
#include "unwrap_test_maps.h"

namespace {

using scanning_fixtures::Wrapped;

// The object maps of rows x cols with the wrapped phase of truth, every pixel
// valid and of good modulation, the state map filled with 7.
void LoadMaps(int rows, int cols, const std::function<double(int, int)>& truth) {
  scanning_fixtures::LoadObjectMaps(rows, cols, truth);
  PhaseMapSet.ObjectLowModulationMask.setTo(0);
}

struct Call {
  bool write_states = true;
  int quality_mode = 0;
  int window = 1;
  int iterations = 20;
  float epsilon = 0.0f;
  bool threshold = false;
  int dilation = 0;
};

// Runs the unwrapper on the object maps; returns what it printed.
std::string Unwrap(const Call& k, cv::Mat* work = nullptr) {
  cv::Mat local;
  cv::Mat& w = work ? *work : local;
  testing::internal::CaptureStdout();
  UnwrapPhaseLeastSquares(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                          PhaseMapSet.ObjectLowModulationMask, w, k.write_states, k.quality_mode,
                          k.window, k.iterations, k.epsilon, k.threshold, k.dilation);
  return testing::internal::GetCapturedStdout();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

bool AllFinite(const cv::Mat& m) { return cv::checkRange(m); }

// The largest distance between the marked pixels of the object phase and
// truth after removing one constant (the solution's level is free).
double DistanceUpToAConstant(const std::function<double(int, int)>& truth) {
  const cv::Mat& phase = PhaseMapSet.ObjectPhase;
  const cv::Mat marks = PhaseMapSet.UnwrapStateMap == UnwrappedMark;
  double sum = 0, worst = 0;
  const int n = cv::countNonZero(marks);
  for (int pass = 0; pass < 2; ++pass)
    for (int r = 0; r < phase.rows; ++r)
      for (int c = 0; c < phase.cols; ++c) {
        if (!marks.at<uint8_t>(r, c)) continue;
        const double d = phase.at<float>(r, c) - truth(r, c);
        if (pass == 0)
          sum += d;
        else
          worst = std::max(worst, std::abs(d - sum / n));
      }
  return worst;
}

class LeastSquares : public testing::Test {
 protected:
  void TearDown() override { ReleasePhaseMaps(); }
};

TEST_F(LeastSquares, PadsToPowersOfTwoPlusOneAndSaysSo) {
  struct Case {
    int cols, rows;
    const char* message;  // "" for none
  };
  const Case cases[] = {
      {640, 480, "Dim's increased from 640x480 to 1025x513 for FFT/DCT's\n"},
      {513, 257, ""},
      {2, 9, ""},
      {1, 3, "Dim's increased from 1x3 to 2x3 for FFT/DCT's\n"},
      {5, 2, ""},
  };
  for (const Case& k : cases) {
    LoadMaps(k.rows, k.cols, [](int r, int c) { return 0.01 * c + 0.02 * r; });
    Call call;
    call.iterations = 1;
    const std::string text = Unwrap(call);
    EXPECT_EQ(text.rfind("Dim's", 0) == 0, k.message[0] != '\0') << text.substr(0, 80);
    if (k.message[0]) {
      EXPECT_EQ(text.rfind(k.message, 0), 0u) << text.substr(0, 80);
    }
    EXPECT_NE(text.find("Unwrapping...\nForward transform...\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 10), "\nFinished\n");
  }
}

TEST_F(LeastSquares, AMissingMapDoesNothing) {
  LoadMaps(8, 8, [](int, int c) { return 0.1 * c; });
  const cv::Mat before = PhaseMapSet.ObjectPhase.clone();
  cv::Mat empty, work;
  testing::internal::CaptureStdout();
  UnwrapPhaseLeastSquares(empty, PhaseMapSet.ObjectValidMask, PhaseMapSet.ObjectLowModulationMask,
                          work, true, 0, 1, 20, 0.0f, false, 0);
  UnwrapPhaseLeastSquares(PhaseMapSet.ObjectPhase, empty, PhaseMapSet.ObjectLowModulationMask, work,
                          true, 0, 1, 20, 0.0f, false, 0);
  UnwrapPhaseLeastSquares(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask, empty, work, true,
                          0, 1, 20, 0.0f, false, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(cv::norm(before, PhaseMapSet.ObjectPhase, cv::NORM_INF), 0.0);
  EXPECT_EQ(PhaseMapSet.UnwrapStateMap.at<float>(3, 3), 7.0f);
  EXPECT_TRUE(work.empty());
}

// A smooth phase of several cycles with an unlit disc, unwrapped with
// weights 1 around the disc: the first conjugate-gradient step is not yet the
// solution, so the iterations run.
double Ramp(int r, int c) { return 0.07 * c + 0.05 * r + 0.5 * std::sin(0.1 * r); }
void LoadRampWithDisc() {
  LoadMaps(40, 56, Ramp);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 56; ++c)
      if ((r - 20) * (r - 20) + (c - 30) * (c - 30) < 36)
        PhaseMapSet.ObjectValidMask.at<uint8_t>(r, c) = 0;
}

TEST_F(LeastSquares, EpsilonZeroRunsEveryIterationAndASmallOneStopsAtConvergence) {
  LoadRampWithDisc();
  const std::string all = Unwrap(Call{});
  EXPECT_EQ(Count(all, "ITER "), 20);
  EXPECT_EQ(Count(all, "Forward transform...\nScaling...\nInverse transform...\nbeta = "), 20);
  EXPECT_NE(all.find("ITER 19: EPSI "), std::string::npos);
  EXPECT_EQ(all.find("Breaking out"), std::string::npos);

  LoadRampWithDisc();
  Call early;
  early.epsilon = 0.0001f;
  const std::string text = Unwrap(early);
  const int iterations = Count(text, "ITER ");
  EXPECT_GT(iterations, 1);
  EXPECT_LT(iterations, 20);
  // The relative residual of the last step is the first below epsilon.
  std::smatch m;
  std::vector<double> epsi;
  std::string rest = text;
  while (std::regex_search(rest, m, std::regex("EPSI ([0-9.]+) DELTA"))) {
    epsi.push_back(std::stod(m[1]));
    rest = m.suffix();
  }
  ASSERT_EQ(int(epsi.size()), iterations);
  EXPECT_LT(epsi.back(), 0.0001);
  EXPECT_GE(epsi[epsi.size() - 2], 0.0001);
  const std::string last = "ITER " + std::to_string(iterations - 1) + ": EPSI ";
  const size_t at = text.find(last);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.substr(text.find('\n', at) + 1),
            "Breaking out of main loop (due to convergence)\n\nFinished\n");
}

TEST_F(LeastSquares, ZeroWeightPixelsEndWithNoPhaseNoBitsAndNoMark) {
  LoadMaps(24, 32, Ramp);
  PhaseMapSet.ObjectLowModulationMask.at<uint8_t>(10, 12) = 1;  // low modulation
  PhaseMapSet.ObjectValidMask.at<uint8_t>(4, 25) = 0;           // no phase
  PhaseMapSet.ObjectPhase.at<float>(18, 5) = std::numeric_limits<float>::quiet_NaN();
  PhaseMapSet.ObjectPhase.at<float>(18, 20) = std::numeric_limits<float>::infinity();
  cv::Mat work;
  Unwrap(Call{}, &work);
  ASSERT_EQ(work.size(), PhaseMapSet.ObjectPhase.size());
  ASSERT_EQ(work.type(), CV_32FC1);
  auto near = [](int r, int c, int r0, int c0) {
    return std::abs(r - r0) <= 1 && std::abs(c - c0) <= 1;
  };
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 32; ++c) {
      // Every left-out pixel takes its 3 x 3 neighbourhood with it.
      const bool out =
          near(r, c, 10, 12) || near(r, c, 4, 25) || near(r, c, 18, 5) || near(r, c, 18, 20);
      SCOPED_TRACE(testing::Message() << r << "," << c);
      EXPECT_EQ(work.at<float>(r, c), out ? 0.0f : 1.0f);
      EXPECT_EQ(PhaseMapSet.ObjectValidMask.at<uint8_t>(r, c), out ? 0 : 1);
      EXPECT_EQ(PhaseMapSet.ObjectLowModulationMask.at<uint8_t>(r, c), 0);
      EXPECT_EQ(PhaseMapSet.UnwrapStateMap.at<float>(r, c), out ? 0.0f : UnwrappedMark);
      if (out) {
        EXPECT_EQ(PhaseMapSet.ObjectPhase.at<float>(r, c), 0.0f);
      }
    }
  EXPECT_LT(DistanceUpToAConstant(Ramp), 1e-4);
}

// Maps that give the solver a zero to divide by: nothing may come out as NaN.
TEST_F(LeastSquares, ConsistentMapsAndAllZeroWeightsGiveNoNaN) {
  struct Case {
    const char* name;
    std::function<double(int, int)> truth;
    bool all_low;
  };
  const Case cases[] = {
      {"constant", [](int, int) { return 0.25; }, false},
      {"tilted plane", [](int r, int c) { return 0.125 * c - 0.0625 * r; }, false},
      {"every pixel of low modulation", [](int r, int c) { return 0.1 * c; }, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LoadMaps(17, 33, k.truth);
    if (k.all_low) PhaseMapSet.ObjectLowModulationMask.setTo(1);
    for (int quality_mode : {0, 1}) {
      LoadMaps(17, 33, k.truth);
      if (k.all_low) PhaseMapSet.ObjectLowModulationMask.setTo(1);
      Call call;
      call.quality_mode = quality_mode;
      const std::string text = Unwrap(call);
      EXPECT_EQ(text.find("nan"), std::string::npos) << text;
      EXPECT_TRUE(AllFinite(PhaseMapSet.ObjectPhase));
      const int marked = cv::countNonZero(PhaseMapSet.UnwrapStateMap == UnwrappedMark);
      EXPECT_EQ(marked, k.all_low ? 0 : 17 * 33);
      if (!k.all_low) {
        EXPECT_LT(DistanceUpToAConstant(k.truth), 1e-4);
      }
    }
  }
}

TEST_F(LeastSquares, ReferenceModeLeavesTheStateMapAlone) {
  LoadMaps(16, 16, [](int r, int c) { return 0.09 * c + 0.03 * r; });
  Call call;
  call.write_states = false;
  Unwrap(call);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.UnwrapStateMap != 7.0f), 0);
  EXPECT_EQ(cv::countNonZero(PhaseMapSet.ObjectValidMask), 16 * 16) << "no pixel lost its bit";
}

class RecordingProgress : public ProgressSink {
 public:
  void Begin() override { events += "begin "; }
  void Show(float, const std::string& label) override { events += label + " "; }
  void End() override { events += "end"; }
  std::string events;
};

TEST_F(LeastSquares, IterationsGoToTheProgressBar) {
  LoadRampWithDisc();
  RecordingProgress progress;
  ProgressSink* previous = InstallProgressSink(&progress);
  Unwrap(Call{});
  InstallProgressSink(previous);
  EXPECT_EQ(progress.events, "begin 25% 50% 75% 100% end");
}

// The texts of the offline object call, in order, with every number masked
// (they depend on the last bits of the arithmetic).
TEST_F(LeastSquares, OfflineObjectCallPrintsTheTranscript) {
  scanning_fixtures::SyntheticScene scene;
  scene.width = 640;
  scene.height = 480;
  scene.noise = 3.0;
  scene.holes = scene.barriers = true;
  const auto im = scanning_fixtures::FringeImages(scene, 4);
  AllocatePhaseMaps(scene.height, scene.width);
  WrappedPhase4Step(im[0], nullptr, im[1], im[2], im[3], PhaseMapSet.ObjectPhase, nullptr,
                    PhaseMapSet.ObjectValidMask, PhaseMapSet.ObjectLowModulationMask, nullptr, 0.5f,
                    0.02f);
  Call call;
  call.quality_mode = 1;
  call.window = 6;
  call.threshold = true;
  call.dilation = 1;
  const std::string text = Unwrap(call);
  const std::string masked =
      std::regex_replace(text, std::regex("-?[0-9]+(\\.[0-9]*)?(e[-+]?[0-9]+)?"), "#");
  std::ifstream golden(std::string(SORVANE_SCANNING_TEST_DATA) + "/least_squares_transcript.txt");
  ASSERT_TRUE(golden.good());
  std::stringstream expected;
  expected << golden.rdbuf();
  EXPECT_EQ(masked, expected.str());
}

// In a child process: each helper array that cannot be had prints its text on
// standard error and ends the process with exit code 20.
TEST_F(LeastSquares, MemoryFailureOfAHelperArrayExitsWithCode20) {
  struct Case {
    int nth;  // counted from the first helper array of the offline object call
    const char* text;
  };
  const Case cases[] = {
      {1, "Cannot allocate memory\nItem: temp array\n"},  // the flag dilation
      {2, "Cannot allocate memory\nItem: temp data\n"},   // the quality work array
      {3, "Cannot allocate memory\nItem: temp array\n"},  // the zero-weight dilation
      {4, "Cannot allocate memory\nItem: cosine terms\n"},
      {5, "Cannot allocate buffer for cosine transf.\n"},
      {7, "Cannot allocate memory for cosine transf.\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nth);
    EXPECT_EXIT(
        {
          LoadRampWithDisc();
          SetModelAllocationFailure(k.nth);
          cv::Mat work;
          UnwrapPhaseLeastSquares(PhaseMapSet.ObjectPhase, PhaseMapSet.ObjectValidMask,
                                  PhaseMapSet.ObjectLowModulationMask, work, true, 1, 6, 20, 0.0f,
                                  true, 1);
        },
        testing::ExitedWithCode(kLeastSquaresMemoryExitCode), std::string("^") + k.text + "$");
  }
}

// A solution with a smooth bias under half a cycle lands on the wrapped phase
// plus the solver's whole cycles; a bias past half a cycle takes the next
// cycle; pixels that are not valid, or not numbers, and maps of another size
// stay as they are.
TEST(LeastSquaresCongruence, BiasUnderHalfACycleIsTakenOut) {
  constexpr int kRows = 6, kCols = 9;
  auto truth = [](int r, int c) { return 0.37 * c + 0.11 * r - 1.2; };
  cv::Mat wrapped(kRows, kCols, CV_32FC1), phase(kRows, kCols, CV_32FC1);
  cv::Mat valid(kRows, kCols, CV_8UC1, cv::Scalar(1));
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      wrapped.at<float>(r, c) = Wrapped(truth(r, c));
      const double bias = 0.45 * std::sin(0.5 * r + 0.3 * c);
      phase.at<float>(r, c) = static_cast<float>(truth(r, c) + 3 + bias);
    }
  phase.at<float>(0, 0) = static_cast<float>(truth(0, 0) + 3 + 0.6);
  valid.at<uint8_t>(1, 1) = 0;
  phase.at<float>(2, 2) = std::numeric_limits<float>::quiet_NaN();
  const cv::Mat before = phase.clone();

  cv::Mat other(kRows, kCols + 1, CV_32FC1, cv::Scalar(0));
  MakeCongruentToWrapped(phase, other, valid);
  EXPECT_EQ(std::memcmp(phase.data, before.data, phase.total() * sizeof(float)), 0);

  MakeCongruentToWrapped(phase, wrapped, valid);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const float got = phase.at<float>(r, c);
      if ((r == 1 && c == 1) || (r == 2 && c == 2)) {
        EXPECT_TRUE(got == before.at<float>(r, c) || (std::isnan(got) && r == 2)) << r << c;
        continue;
      }
      const double cycles = (r == 0 && c == 0) ? 4 : 3;
      EXPECT_NEAR(got, truth(r, c) + cycles, 2e-6) << r << ", " << c;
    }
}

}  // namespace
