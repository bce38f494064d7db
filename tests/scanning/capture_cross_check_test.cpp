// The unwrappers on what real captures hold and clean synthetic scenes do
// not: a shadow over the image centre, a lone valid speck before the object in
// row order, phases that are not numbers; and a rendered capture-like scene
// (a textured object in front of a wall, its cast shadow over the centre,
// camera gamma and noise), checked against scikit-image's unwrap_phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "scanning/phase_maps.h"
#include "scanning/phase_wrapping.h"
#include "scanning/state.h"
#include "scikit_unwrap.h"
#include "unwrap_methods.h"
#include "unwrap_test_maps.h"

namespace {

using scanning_fixtures::kMethods;
using scanning_fixtures::Method;
using scanning_fixtures::Name;
using scanning_fixtures::ScikitAvailable;
using scanning_fixtures::ScikitUnwrap;
using scanning_fixtures::UnwrapObjectMaps;
using scanning_fixtures::Wrapped;

// A wrapped phase map (cycles) with its masks.
struct Maps {
  cv::Mat phase, valid, low;
};

void Unwrap(const Maps& m, Method method) { UnwrapObjectMaps(m.phase, m.valid, m.low, method); }

cv::Mat Marked() { return PhaseMapSet.UnwrapStateMap == UnwrappedMark; }

// Pixels of `among` (CV_8UC1, non-zero) that agree with the reference up to
// one whole number of cycles per 4-connected region of `among`: in each region
// the most common whole-cycle offset is taken, and a pixel agrees when it lies
// within 1e-3 cycles of it.
struct Agreement {
  int compared = 0, agreeing = 0;
  double Fraction() const { return compared ? double(agreeing) / compared : 0.0; }
};

Agreement AgreementPerRegion(const cv::Mat& ours, const cv::Mat& reference, const cv::Mat& among) {
  cv::Mat labels;
  const int regions = cv::connectedComponents(among != 0, labels, 4, CV_32S);
  std::vector<std::map<long, int>> offsets(static_cast<size_t>(regions));
  for (int r = 0; r < ours.rows; ++r)
    for (int c = 0; c < ours.cols; ++c) {
      const int label = labels.at<int32_t>(r, c);
      if (label == 0) continue;
      const double d = double(ours.at<float>(r, c)) - reference.at<float>(r, c);
      ++offsets[label][std::lround(d)];
    }
  std::vector<long> offset(static_cast<size_t>(regions), 0);
  for (int k = 1; k < regions; ++k)
    offset[k] = std::max_element(offsets[k].begin(), offsets[k].end(), [](auto& a, auto& b) {
                  return a.second < b.second;
                })->first;
  Agreement a;
  for (int r = 0; r < ours.rows; ++r)
    for (int c = 0; c < ours.cols; ++c) {
      const int label = labels.at<int32_t>(r, c);
      if (label == 0) continue;
      ++a.compared;
      const double d = double(ours.at<float>(r, c)) - reference.at<float>(r, c);
      if (std::abs(d - offset[label]) < 1e-3) ++a.agreeing;
    }
  return a;
}

// ---- Small fixtures, one fault each -------------------------------------

struct Fixture {
  Maps maps;
  cv::Mat target;  // the pixels an unwrapper should reach (CV_8UC1)
  std::function<double(int, int)> truth;
};

// A smooth phase, every pixel valid and accepted.
Fixture SmoothFixture(int rows, int cols) {
  Fixture f;
  f.truth = [](int r, int c) { return 0.045 * c + 0.03 * r + 0.00015 * (c - 40) * (r - 30); };
  f.maps.phase.create(rows, cols, CV_32FC1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) f.maps.phase.at<float>(r, c) = Wrapped(f.truth(r, c));
  f.maps.valid = cv::Mat(rows, cols, CV_8UC1, cv::Scalar(1));
  f.maps.low = cv::Mat(rows, cols, CV_8UC1, cv::Scalar(0));
  f.target = f.maps.valid.clone();
  return f;
}

// The pixels of `where` fall into shadow: invalid, low-modulation, noise for
// a phase, and out of the target.
void Shade(Fixture& f, const cv::Mat& where, cv::RNG& rng) {
  for (int r = 0; r < where.rows; ++r)
    for (int c = 0; c < where.cols; ++c)
      if (where.at<uint8_t>(r, c)) {
        f.maps.valid.at<uint8_t>(r, c) = 0;
        f.maps.low.at<uint8_t>(r, c) = 1;
        f.maps.phase.at<float>(r, c) = float(rng.uniform(-0.5, 0.5));
        f.target.at<uint8_t>(r, c) = 0;
      }
}

Fixture ShadowOverTheCentre() {
  // Larger than 128 x 128, so the seed comes from the density of usable pixels.
  Fixture f = SmoothFixture(140, 160);
  cv::Mat disc(140, 160, CV_8UC1, cv::Scalar(0));
  cv::circle(disc, cv::Point(80, 70), 18, cv::Scalar(1), cv::FILLED);
  cv::RNG rng(3);
  Shade(f, disc, rng);
  return f;
}

Fixture SpeckBeforeTheObject() {
  // The top 30 rows are dark but for one valid speck at (2, 2): the first
  // valid pixel in row order, with no valid neighbour.
  Fixture f = SmoothFixture(100, 120);
  cv::Mat band(100, 120, CV_8UC1, cv::Scalar(0));
  band.rowRange(0, 30).setTo(1);
  cv::RNG rng(5);
  Shade(f, band, rng);
  f.maps.valid.at<uint8_t>(2, 2) = 1;
  f.maps.low.at<uint8_t>(2, 2) = 0;
  return f;
}

Fixture ScatteredNotANumber() {
  // 1% of the pixels hold no number (a map loaded or edited from outside).
  Fixture f = SmoothFixture(130, 150);
  cv::RNG rng(9);
  const int count = int(f.maps.phase.total()) / 100;
  for (int k = 0; k < count; ++k) {
    const int r = rng.uniform(0, 130), c = rng.uniform(0, 150);
    f.maps.phase.at<float>(r, c) = std::numeric_limits<float>::quiet_NaN();
    f.target.at<uint8_t>(r, c) = 0;
  }
  f.maps.phase.at<float>(7, 9) = std::numeric_limits<float>::infinity();
  f.target.at<uint8_t>(7, 9) = 0;
  return f;
}

Fixture NotANumberAtTheCentre() {
  Fixture f = SmoothFixture(60, 70);
  f.maps.phase.at<float>(30, 35) = std::numeric_limits<float>::quiet_NaN();
  f.target.at<uint8_t>(30, 35) = 0;
  return f;
}

struct FixtureCase {
  const char* name;
  Fixture (*make)();
  // Least share of the target each method reaches (quality-guided, multi-level,
  // flood-fill, linear). The residue checks take the pixels next to a noisy
  // shadow out; the multi-level sweeps run outward from the seed only and
  // cannot go back around a hole (here the seed lies at its edge).
  double reach[4];
  bool with_scikit;
};

TEST(CaptureFaults, EveryUnwrapperStartsAndStaysOnUsablePixels) {
  const FixtureCase cases[] = {
      {"shadow over the centre", ShadowOverTheCentre, {0.99, 0.6, 0.99, 1.0}, true},
      {"valid speck before the object", SpeckBeforeTheObject, {0.999, 0.99, 1.0, 1.0}, false},
      {"1% not a number", ScatteredNotANumber, {0.999, 0.99, 1.0, 1.0}, false},
      {"not a number at the centre", NotANumberAtTheCentre, {0.999, 0.99, 1.0, 1.0}, false},
  };
  ResidueThreshold = 0.1f;
  for (const FixtureCase& fc : cases) {
    const Fixture f = fc.make();
    const int target = cv::countNonZero(f.target);
    const cv::Mat sk =
        fc.with_scikit && ScikitAvailable() ? ScikitUnwrap(f.maps.phase, f.maps.valid) : cv::Mat();
    if (fc.with_scikit && ScikitAvailable()) {
      ASSERT_FALSE(sk.empty()) << "the reference script failed";
    }
    for (int m = 0; m < 4; ++m) {
      SCOPED_TRACE(std::string(fc.name) + ", " + Name(kMethods[m]));
      Unwrap(f.maps, kMethods[m]);
      const cv::Mat marked = Marked();
      const cv::Mat& phase = PhaseMapSet.ObjectPhase;
      EXPECT_EQ(cv::countNonZero(phase != phase), 0) << "no pixel is left not a number";
      EXPECT_TRUE(cv::checkRange(phase)) << "nor infinite";
      EXPECT_EQ(cv::countNonZero(marked & (f.target == 0)), 0) << "only target pixels are marked";
      const int reached = cv::countNonZero(marked & f.target);
      EXPECT_GE(reached, fc.reach[m] * target) << reached << " of " << target;
      EXPECT_LT(scanning_fixtures::DistanceUpToOneCycleCount(phase, PhaseMapSet.UnwrapStateMap,
                                                             UnwrappedMark, f.truth),
                1e-4);
      if (!sk.empty()) {
        const Agreement a = AgreementPerRegion(phase, sk, marked);
        EXPECT_EQ(a.agreeing, a.compared) << "scikit-image, on every pixel both reach";
      }
    }
  }
  ReleasePhaseMaps();
}

TEST(CaptureFaults, MapsOnePixelWideOrHighStayInBounds) {
  // The path methods follow the line (the quality-guided seed keeps no mark);
  // the multi-level roughness exists only off the border, so it starts
  // nowhere.
  const int reached_but[4] = {1, -1, 0, 0};
  for (cv::Size size : {cv::Size(1, 9), cv::Size(9, 1), cv::Size(1, 1)}) {
    auto truth = [](int r, int c) { return 0.3 * (r + c); };
    Fixture f = SmoothFixture(size.height, size.width);
    for (int r = 0; r < size.height; ++r)
      for (int c = 0; c < size.width; ++c) f.maps.phase.at<float>(r, c) = Wrapped(truth(r, c));
    for (int m = 0; m < 4; ++m) {
      SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", " +
                   Name(kMethods[m]));
      Unwrap(f.maps, kMethods[m]);
      const int marked = cv::countNonZero(Marked());
      if (reached_but[m] >= 0) {
        EXPECT_EQ(marked, std::max(0, int(size.area()) - reached_but[m]));
      } else {
        EXPECT_EQ(marked, 0);
      }
      EXPECT_LT(scanning_fixtures::DistanceUpToOneCycleCount(
                    PhaseMapSet.ObjectPhase, PhaseMapSet.UnwrapStateMap, UnwrappedMark, truth),
                1e-5);
    }
  }
  ReleasePhaseMaps();
}

// ---- A capture-like scene -----------------------------------------------

// A wall lit by vertical fringes, a textured dome in front of it left of the
// centre (standing a little off the wall), and its cast shadow on the wall to
// its right over the image centre; the camera applies gamma 2.2 and adds noise
// of 2 grey levels.
struct CaptureScene {
  int width = 320, height = 240;
  double pitch = 24;  // pixels per fringe on the wall
  cv::Point2d object{0.32 * 320, 0.5 * 240};
  double radius = 53;
  double shadow_offset = 62;  // the shadow disc's centre lies this far right
  double dome = 0.9;          // cycles added at the top of the dome
  double rim = 0.15;          // cycles between the wall and the dome's rim
};

struct CaptureSet {
  std::vector<cv::Mat> images;
  cv::Mat object_lit;  // lit pixels of the object
  cv::Mat lit;         // every lit pixel (object and wall)
};

CaptureSet RenderCapture(const CaptureScene& s, int steps) {
  CaptureSet set;
  set.object_lit.create(s.height, s.width, CV_8UC1);
  set.lit.create(s.height, s.width, CV_8UC1);
  cv::Mat phase(s.height, s.width, CV_64FC1), albedo(s.height, s.width, CV_64FC1);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const double d = std::hypot(x - s.object.x, y - s.object.y);
      const double ds = std::hypot(x - s.object.x - s.shadow_offset, y - s.object.y);
      const bool on_object = d < s.radius;
      const bool shadow = !on_object && ds < s.radius;
      double p = x / s.pitch + 0.002 * y;
      double a = 0.8;
      if (on_object) {
        const double k = std::cos(M_PI * d / (2 * s.radius));
        p += s.rim + s.dome * k * k;
        a = 0.35 + 0.6 * (0.5 + 0.5 * std::sin(x / 4.1) * std::cos(y / 5.3));
      }
      phase.at<double>(y, x) = p;
      albedo.at<double>(y, x) = a;
      set.object_lit.at<uint8_t>(y, x) = on_object ? 1 : 0;
      set.lit.at<uint8_t>(y, x) = shadow ? 0 : 1;
    }
  cv::RNG rng(11);
  for (int k = 0; k < steps; ++k) {
    cv::Mat image(s.height, s.width, CV_8UC1);
    // Shifts of 2 pi / N: every N-step formula measures the phase up to a
    // constant, which the comparisons remove.
    const double shift = 2 * M_PI * k / steps;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const double projector =
            set.lit.at<uint8_t>(y, x) ? 0.9 * (0.5 + 0.5 * std::cos(2 * M_PI * phase.at<double>(y, x) + shift)) : 0.0;
        const double radiance = std::min(1.0, albedo.at<double>(y, x) * (0.06 + projector));
        image.at<uint8_t>(y, x) =
            cv::saturate_cast<uint8_t>(255 * std::pow(radiance, 1 / 2.2) + rng.gaussian(2.0));
      }
    set.images.push_back(image);
  }
  return set;
}

// The shifts above run 0, 2 pi / N, ... ; the wrapping formulas expect the
// pattern generator's order for N steps. For 3 steps (-2 pi / 3, 0, 2 pi / 3)
// the images are passed as 2, 0, 1; for 4 (0, pi / 2, pi, 3 pi / 2) in order.
Maps WrapCapture(const CaptureSet& set) {
  const auto& im = set.images;
  Maps m{cv::Mat(im[0].size(), CV_32FC1), cv::Mat(im[0].size(), CV_8UC1),
         cv::Mat(im[0].size(), CV_8UC1)};
  // The scanning module's thresholds: ratio 0.5, range 0.02.
  if (im.size() == 3)
    WrappedPhase3Step(im[2], nullptr, im[0], im[1], m.phase, nullptr, m.valid, m.low, nullptr,
                      0.5f, 0.02f);
  else
    WrappedPhase4Step(im[0], nullptr, im[1], im[2], im[3], m.phase, nullptr, m.valid, m.low,
                      nullptr, 0.5f, 0.02f);
  return m;
}

TEST(CaptureCrossCheck, EveryUnwrapperCoversTheLitSceneAroundAShadowedCentre) {
  if (!ScikitAvailable()) GTEST_SKIP() << "python3 with scikit-image not found";
  ResidueThreshold = 0.1f;
  const CaptureScene scene;
  for (int steps : {3, 4}) {
    const CaptureSet set = RenderCapture(scene, steps);
    const Maps maps = WrapCapture(set);
    const cv::Point centre(scene.width / 2, scene.height / 2);
    ASSERT_EQ(set.lit.at<uint8_t>(centre), 0) << "the centre is in the shadow";
    ASSERT_EQ(maps.valid.at<uint8_t>(centre) & (maps.low.at<uint8_t>(centre) ^ 1), 0)
        << "and not usable";
    const cv::Mat sk = ScikitUnwrap(maps.phase, maps.valid);
    ASSERT_FALSE(sk.empty()) << "the reference script failed";
    const int object_lit = cv::countNonZero(set.object_lit);
    const int lit = cv::countNonZero(set.lit);
    for (Method method : kMethods) {
      SCOPED_TRACE(std::to_string(steps) + " steps, " + Name(method));
      Unwrap(maps, method);
      const cv::Mat marked = Marked();
      // The multi-level sweeps stop at doubtful pixels by design.
      const double reach = method == Method::MultiLevel ? 0.5 : 0.9;
      const int on_object = cv::countNonZero(marked & set.object_lit);
      const int on_scene = cv::countNonZero(marked & set.lit);
      EXPECT_GE(on_object, reach * object_lit) << on_object << " of " << object_lit;
      EXPECT_GE(on_scene, reach * lit) << on_scene << " of " << lit;
      const Agreement a = AgreementPerRegion(PhaseMapSet.ObjectPhase, sk, marked & maps.valid);
      EXPECT_GE(a.Fraction(), 0.99) << a.agreeing << " of " << a.compared;
      std::printf("%d steps, %-14s object %5.1f%%, lit scene %5.1f%%, scikit-image agrees %6.2f%%\n",
                  steps, Name(method), 100.0 * on_object / object_lit, 100.0 * on_scene / lit,
                  100 * a.Fraction());
    }
  }
  ReleasePhaseMaps();
}

}  // namespace
