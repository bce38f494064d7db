// The fast paths against the literal reading of the rules: the residue
// checks run one pixel after the other, the roughness map computed right after
// each pixel's own check, the multi-level sweeps visiting every pixel, and
// the quality-guided path with an ordered multimap. Each fast path, at every
// vector level, must give the same bits on noisy maps full of jumps and
// residues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <opencv2/core.hpp>
#include <vector>

#include "scanning/multilevel_unwrap.h"
#include "scanning/phase_math.h"
#include "scanning/phase_wrapping.h"
#include "scanning/quality_unwrap.h"
#include "scanning/residues.h"
#include "scanning/state.h"
#include "scanning/vector_paths.h"
#include "synthetic_fringes.h"

namespace {

// Written into the quality map to mark a pixel as reached. The fast path's quality map must end up
// with the same marks, bit for bit.
constexpr float kReachedLevel = 4001.0f;

struct Maps {
  cv::Mat phase, valid, low;
  // A deep copy, so every path starts from identical input and none sees another's changes.
  Maps Clone() const { return {phase.clone(), valid.clone(), low.clone()}; }
};

// A noisy scene: strong noise and a steep phase give many residues and
// jumps; barriers and holes give edges everywhere.
Maps NoisyMaps(int width, int height, double noise, double pitch, double bump = 2.0) {
  scanning_fixtures::SyntheticScene scene;
  scene.width = width;
  scene.height = height;
  scene.noise = noise;
  scene.pitch = pitch;
  scene.bump_height = bump;
  scene.holes = scene.barriers = true;
  const auto im = scanning_fixtures::FringeImages(scene, 4);
  Maps m{cv::Mat(height, width, CV_32FC1), cv::Mat(height, width, CV_8UC1),
         cv::Mat(height, width, CV_8UC1)};
  // Produces the wrapped phase together with the valid and low-modulation masks that every test
  // starts from.
  WrappedPhase4Step(im[0], nullptr, im[1], im[2], im[3], m.phase, nullptr, m.valid, m.low, nullptr,
                    0.5f, 0.02f);
  return m;
}

// Compares raw bytes, so floats must match exactly: 0 and -0 count as different.
bool SameBits(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() &&
         std::equal(a.datastart, a.dataend, b.datastart);
}

// Each fast path is run once per level, with SetVectorLevelLimit capping the level. TearDown lifts
// the cap back to Avx512.
const VectorLevel kLevels[] = {VectorLevel::Plain, VectorLevel::Avx2, VectorLevel::Avx512};

class LiteralEquivalence : public testing::Test {
 protected:
  void SetUp() override { ResidueThreshold = 0.1f; }
  void TearDown() override {
    ResidueThreshold = 0.1f;
    SetVectorLevelLimit(VectorLevel::Avx512);
  }
};

TEST_F(LiteralEquivalence, ResidueChecks) {
  for (float jump : {0.1f, 0.12f, 0.2f})
    for (double noise : {4.0, 12.0}) {
      const Maps base = NoisyMaps(203, 77, noise, 9);
      Maps literal = base.Clone();
      // The literal checks run in row order on one shared copy, so each pixel's check sees the
      // changes made by the pixels before it. The fast path must give the same order-dependent
      // result.
      for (int r = 0; r < base.phase.rows; ++r)
        for (int c = 0; c < base.phase.cols; ++c)
          MarkPhaseDiscontinuitiesAt(r, c, literal.valid.ptr<uint8_t>(), literal.phase.ptr<float>(),
                                     base.phase.cols, base.phase.rows, kResidueLoopThreshold, jump);
      // At least 100 changed flags, so the checks actually act and agreement does not come from a
      // map they leave alone.
      ASSERT_GT(cv::countNonZero(base.valid != literal.valid), 100) << "the checks do act";
      for (VectorLevel level : kLevels) {
        SCOPED_TRACE(std::to_string(int(level)) + " " + std::to_string(jump));
        SetVectorLevelLimit(level);
        Maps fast = base.Clone();
        MarkAllPhaseDiscontinuities(fast.valid.ptr<uint8_t>(), fast.phase.ptr<float>(),
                                    base.phase.cols, base.phase.rows, kResidueLoopThreshold, jump);
        EXPECT_TRUE(SameBits(fast.valid, literal.valid));
        EXPECT_TRUE(SameBits(fast.phase, literal.phase));
      }
    }
}

// The roughness map as written: each pixel's check, then its roughness.
cv::Mat LiteralRoughness(Maps& m) {
  const int w = m.phase.cols, h = m.phase.rows;
  float* ph = m.phase.ptr<float>();
  uint8_t* va = m.valid.ptr<uint8_t>();
  cv::Mat q(h, w, CV_32FC1, cv::Scalar(0));
  // Folds a difference d below 0.5 to itself and anything else to 1 - d.
  auto g = [](float d) { return d < 0.5f ? d : 1.0f - d; };
  // Only interior pixels get a roughness value. The border stays 0.
  for (int r = 1; r < h - 1; ++r)
    for (int c = 1; c < w - 1; ++c) {
      const int p = r * w + c;
      // The check runs right before the roughness read, so the roughness sees this pixel's check
      // and those of earlier pixels, but not the checks of later ones.
      MarkPhaseDiscontinuitiesAt(r, c, va, ph, w, h, kResidueLoopThreshold, ResidueThreshold);
      if (va[p] == 0) continue;
      float v = g(ph[p] - ph[p - w]);
      // Only the first later difference that exceeds the one from above replaces it, and the rest
      // are not compared. With up 0.1, down 0.3 and left 0.4, v is 0.3.
      if (g(ph[p + w] - ph[p]) > v)
        v = g(ph[p + w] - ph[p]);
      else if (g(ph[p] - ph[p - 1]) > v)
        v = g(ph[p] - ph[p - 1]);
      else if (g(ph[p + 1] - ph[p]) > v)
        v = g(ph[p + 1] - ph[p]);
      q.at<float>(r, c) = v;
    }
  return q;
}

TEST_F(LiteralEquivalence, RoughnessMap) {
  for (double noise : {3.0, 12.0}) {
    const Maps base = NoisyMaps(150, 61, noise, 12);
    Maps literal = base.Clone();
    const cv::Mat expected = LiteralRoughness(literal);
    for (VectorLevel level : kLevels) {
      SCOPED_TRACE(int(level));
      SetVectorLevelLimit(level);
      Maps fast = base.Clone();
      cv::Mat q(base.phase.size(), CV_32FC1);
      // The fast roughness map also performs the checks, so its changes to valid and phase must
      // match as well.
      PhaseQualityMap(fast.phase, fast.valid, q);
      EXPECT_TRUE(SameBits(q, expected));
      EXPECT_TRUE(SameBits(fast.valid, literal.valid));
      EXPECT_TRUE(SameBits(fast.phase, literal.phase));
    }
  }
}

// The multi-level sweeps as written: every pixel of every quadrant, every
// level, from the same roughness map.
void LiteralMultiLevel(Maps& m, cv::Mat& q, const QualityLevels& levels, cv::Mat& states) {
  const int w = m.phase.cols, h = m.phase.rows;
  float* ph = m.phase.ptr<float>();
  uint8_t* va = m.valid.ptr<uint8_t>();
  float* qm = q.ptr<float>();
  // k holds each pixel's whole-cycle offset, taken from the neighbour it was reached from.
  std::vector<float> k(size_t(w) * h, 0.0f);
  const int sc = w / 2, sr = h / 2;
  // The centre seed is only marked reached if its quality is nonzero.
  if (qm[sr * w + sc] != 0.0f) qm[sr * w + sc] = kReachedLevel;
  auto sweep = [&](int row_end, int col_end, float t, int dc, int dr) {
    for (int r = sr;; r += dr) {
      for (int c = sc;; c += dc) {
        const int p = r * w + c;
        // A reached pixel holds 4001, so it is skipped at any level below that.
        if (qm[p] <= t) {
          int n = -1;
          const int pc = c - dc, pr = r - dr;
          // The neighbour nearer the seed column comes first. The one nearer the seed row is only
          // used if the first is not reached and valid.
          if (pc >= 0 && pc < w && qm[r * w + pc] == kReachedLevel && va[r * w + pc] == 1)
            n = r * w + pc;
          else if (pr >= 0 && pr < h && qm[pr * w + c] == kReachedLevel && va[pr * w + c] == 1)
            n = pr * w + c;
          if (n >= 0) {
            const double d = double(ph[p]) - double(ph[n]);
            // With a neighbour at phase 0.1 and k = 2, a phase of 0.9 gives d = 0.8 and k = 1. The
            // unwrapped values are then 1.9 and 2.1.
            k[p] = d > 0.5 ? k[n] - 1.0f : (d < -0.5 ? k[n] + 1.0f : k[n]);
            qm[p] = kReachedLevel;
          }
        }
        if (c == col_end) break;
      }
      if (r == row_end) break;
    }
  };
  // Within each level the quadrants go in the order up-left, down-left, up-right, down-right. The
  // seed's row and column are shared between quadrants, so later sweeps read marks set by earlier
  // ones.
  for (float t : levels.level) {
    sweep(0, 0, t, -1, -1);
    sweep(h - 1, 0, t, -1, 1);
    sweep(0, w - 1, t, 1, -1);
    sweep(h - 1, w - 1, t, 1, 1);
  }
  uint8_t* lo = m.low.ptr<uint8_t>();
  float* st = states.ptr<float>();
  // Reached and valid pixels get their offset added, their flags cleared and their state marked.
  // Every other pixel has its phase set to 0 and its state to 0.
  for (int i = 0; i < w * h; ++i) {
    const bool done = qm[i] == kReachedLevel && va[i] == 1;
    if (done) {
      ph[i] += k[i];
      lo[i] = 0;
      va[i] = 0;
    } else {
      ph[i] = 0.0f;
    }
    st[i] = done ? UnwrappedMark : 0.0f;
  }
}

TEST_F(LiteralEquivalence, MultiLevelSweeps) {
  for (double noise : {3.0, 10.0}) {
    const Maps base = NoisyMaps(131, 97, noise, 18, 0.6);
    Maps literal = base.Clone();
    cv::Mat q_literal(base.phase.size(), CV_32FC1);
    QualityLevels levels;
    PhaseQualityMap(literal.phase, literal.valid, q_literal);
    ComputeQualityLevels(q_literal, levels);
    // The copies are taken after PhaseQualityMap, so both paths start from the same maps after the
    // checks.
    const Maps checked = literal.Clone();
    const cv::Mat q_checked = q_literal.clone();
    cv::Mat states_literal(base.phase.size(), CV_32FC1);
    LiteralMultiLevel(literal, q_literal, levels, states_literal);
    // Over 1000 unwrapped pixels, so the comparison is not made on an almost empty map.
    ASSERT_GT(cv::countNonZero(states_literal), 1000);
    for (VectorLevel level : kLevels) {
      SCOPED_TRACE(int(level));
      SetVectorLevelLimit(level);
      Maps fast = checked.Clone();
      cv::Mat q = q_checked.clone();
      // The fast path writes into the shared state map, so the map needs the image's size and
      // float type first.
      PhaseMapSet.UnwrapStateMap.create(base.phase.size(), CV_32FC1);
      UnwrapMultiLevel(fast.phase, fast.valid, fast.low, true, q, levels);
      EXPECT_TRUE(SameBits(fast.phase, literal.phase));
      EXPECT_TRUE(SameBits(fast.valid, literal.valid));
      EXPECT_TRUE(SameBits(fast.low, literal.low));
      EXPECT_TRUE(SameBits(PhaseMapSet.UnwrapStateMap, states_literal));
      // The fast path must leave the same reached marks in the quality map.
      EXPECT_TRUE(SameBits(q, q_literal)) << "the sweep's state";
    }
  }
  // Released so later tests do not find a map left over from this one.
  PhaseMapSet.UnwrapStateMap.release();
}

// The path as written: an ordered multimap from quality to pixel, highest
// first, equal qualities in the order they came.
void LiteralQualityPath(const float* phase, int w, int h, const float* quality, uint8_t* valid,
                        uint8_t* low, float* states, float* unwrapped, uint8_t* visited) {
  // std::greater pops the highest quality first. Equal keys are inserted after the existing ones,
  // so ties come out in the order they went in.
  std::multimap<float, int, std::greater<float>> queue;
  std::fill(visited, visited + w * h, 0);
  const int seed = (h / 2) * w + w / 2;
  unwrapped[seed] = phase[seed];
  // The seed is visited, but its valid, low and state entries are left as they are.
  visited[seed] = 1;
  queue.insert({quality[seed], seed});
  while (!queue.empty()) {
    const int p = queue.begin()->second;
    queue.erase(queue.begin());
    const int r = p / w, c = p % w;
    auto visit = [&](int n) {
      // Visited is set at insertion, so each pixel enters the queue at most once.
      if (visited[n] || valid[n] != 1) return;
      unwrapped[n] = unwrapped[p] + WrapPhaseDifference(phase[n] - phase[p]);
      valid[n] = 0;
      low[n] = 0;
      states[n] = UnwrappedMark;
      queue.insert({quality[n], n});
      visited[n] = 1;
    };
    // Neighbours are inserted left, right, up, down. When qualities tie, this order decides which
    // comes out first.
    if (c > 0) visit(p - 1);
    if (c < w - 1) visit(p + 1);
    if (r > 0) visit(p - w);
    if (r < h - 1) visit(p + w);
  }
}

TEST_F(LiteralEquivalence, QualityGuidedPath) {
  for (int variant = 0; variant < 4; ++variant) {
    const double noise = variant < 2 ? 3.0 : 10.0;
    // Even variants round the qualities. Noise 3 is used for variants 0 and 1, and noise 10 for
    // variants 2 and 3.
    const bool ties = variant % 2 == 0;
    SCOPED_TRACE(variant);
    const Maps base = NoisyMaps(160, 120, noise, 18, 0.6);
    Maps checked = base.Clone();
    // The residue checks run once here, and both paths read the same checked phase and masks.
    MarkAllPhaseDiscontinuities(checked.valid.ptr<uint8_t>(), checked.phase.ptr<float>(), 160, 120,
                                kResidueLoopThreshold, ResidueThreshold);
    std::vector<float> quality(160 * 120);
    VarianceQualityMap({0, 0, 160, 120}, checked.phase.ptr<float>(), 160, 120, quality.data());
    // Ties are plentiful already; rounding the qualities to a few hundred
    // values makes them the rule.
    if (ties)
      for (float& q : quality) q = std::round(q * 256) / 256;

    Maps literal = checked.Clone();
    // Filled with -7 so pixels neither path reaches are compared too.
    std::vector<float> states_l(160 * 120, 0.0f), unwrapped_l(160 * 120, -7.0f);
    std::vector<uint8_t> visited_l(160 * 120);
    LiteralQualityPath(checked.phase.ptr<float>(), 160, 120, quality.data(),
                       literal.valid.ptr<uint8_t>(), literal.low.ptr<uint8_t>(), states_l.data(),
                       unwrapped_l.data(), visited_l.data());

    Maps fast = checked.Clone();
    std::vector<float> states_f(160 * 120, 0.0f), unwrapped_f(160 * 120, -7.0f);
    std::vector<uint8_t> visited_f(160 * 120);
    QualityGuidedUnwrap(checked.phase.ptr<float>(), 160, {0, 0, 160, 120}, quality.data(),
                        fast.valid.ptr<uint8_t>(), fast.low.ptr<uint8_t>(), states_f.data(), true,
                        unwrapped_f.data(), 120, visited_f.data());
    // More than 10000 of the 19200 pixels are reached, so the path covers most of the map.
    EXPECT_GT(std::count(visited_l.begin(), visited_l.end(), 1), 10000);
    EXPECT_EQ(visited_f, visited_l);
    EXPECT_EQ(states_f, states_l);
    EXPECT_TRUE(SameBits(fast.valid, literal.valid));
    EXPECT_TRUE(SameBits(fast.low, literal.low));
    // Each float is compared with memcmp, so the sign of a zero counts.
    EXPECT_TRUE(std::equal(unwrapped_f.begin(), unwrapped_f.end(), unwrapped_l.begin(),
                           [](float a, float b) { return std::memcmp(&a, &b, 4) == 0; }));
  }
}

}  // namespace
