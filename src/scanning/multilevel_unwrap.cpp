#include "scanning/multilevel_unwrap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <opencv2/core.hpp>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define SORVANE_HAVE_X86_VECTOR 1
#endif

#include "scanning/residues.h"
#include "scanning/scratch.h"
#include "scanning/state.h"
#include "scanning/usable_pixels.h"
#include "scanning/vector_paths.h"

namespace {

// Value of a pixel of q that a sweep has reached.
constexpr float kReached = 4001.0f;

// The fold of a difference: kept below 0.5, taken from 1 above it.
inline float Fold(float d) { return d < 0.5f ? d : 1.0f - d; }

// A folded difference with a neighbour whose phase is not a number counts as
// the lowest there is, so that it never decides the roughness.
inline float Known(float g) { return g == g ? g : -std::numeric_limits<float>::infinity(); }

// The roughness values the levels count: finite and not 0.
inline bool CountedRoughness(float v) {
  const float a = std::fabs(v);
  return a > 0.0f && a <= std::numeric_limits<float>::max();
}

void CheckSameSize(const cv::Mat& phase, const cv::Mat& valid, const cv::Mat& q) {
  CV_Assert(phase.type() == CV_32FC1 && valid.type() == CV_8UC1 && q.type() == CV_32FC1);
  CV_Assert(phase.size() == valid.size() && phase.size() == q.size());
  CV_Assert(phase.isContinuous() && valid.isContinuous() && q.isContinuous());
}

// Whether pixel i has been reached and can pass the path on.
inline bool Ready(const float* q, const uint8_t* valid, int64_t i) {
  return (q[i] == kReached) & (valid[i] == 1);
}

// One pixel of a sweep, without branches: p is a candidate when q(p) <= t;
// it takes its cycle count from the pixel before it in the row when that one
// is ready (previous_ready), else from the pixel before it in the sweep's
// column direction (b, or none). Returns whether p is ready afterwards.
inline bool SweepPixel(const float* phase, const uint8_t* valid, float* q, float* k, float t,
                       int64_t p, int64_t a, bool previous_ready, int64_t b, bool has_b) {
  const float qp = q[p];
  const bool ready_b = has_b && Ready(q, valid, b);
  const bool moves = (qp <= t) & (previous_ready | ready_b);
  const int64_t n = previous_ready ? a : (has_b ? b : p);
  const double d = double(phase[p]) - double(phase[n]);
  const float kn = k[n] + static_cast<float>(int(d < -0.5) - int(d > 0.5));
  k[p] = moves ? kn : k[p];
  const float qn = moves ? kReached : qp;
  q[p] = qn;
  return (qn == kReached) & (valid[p] == 1);
}

// The sweep on plain arrays. Rows run outward from the seed row, and in each
// row the columns outward from the seed column; a pixel moves when it is a
// candidate (q <= t) and the pixel before it along the row, or else along the
// column, has been reached and is valid. Groups of four columns without a
// candidate are passed over; the rest run without branches.
void SweepQuadrant(int width, int height, int row_end, int column_end, const float* phase,
                   const uint8_t* valid, float* q, float* k, float t, int c0, int r0, int sc,
                   int sr) {
  const int columns = (column_end - c0) * sc + 1;
#ifdef __SSE2__
  const __m128 limit = _mm_set1_ps(t);
#endif
  for (int r = r0;; r += sr) {
    const int64_t row = int64_t(r) * width;
    const int prev_r = r - sr;
    const bool has_b = prev_r >= 0 && prev_r < height;
    const int64_t prev_row = has_b ? int64_t(prev_r) * width : 0;
    const int before_first = c0 - sc;
    bool ready = before_first >= 0 && before_first < width && Ready(q, valid, row + before_first);
    int i = 0;
    while (i < columns) {
      const int c = c0 + sc * i;
#ifdef __SSE2__
      if (i + 4 <= columns) {
        const int lowest = sc > 0 ? c : c - 3;
        if (_mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(q + row + lowest), limit)) == 0) {
          // No candidate: nothing here changes; only the last one's readiness
          // carries on.
          ready = Ready(q, valid, row + c + 3 * sc);
          i += 4;
          continue;
        }
        for (int j = 0; j < 4; ++j) {
          const int cc = c + sc * j;
          ready = SweepPixel(phase, valid, q, k, t, row + cc, row + cc - sc, ready, prev_row + cc,
                             has_b);
        }
        i += 4;
        continue;
      }
#endif
      ready = SweepPixel(phase, valid, q, k, t, row + c, row + c - sc, ready, prev_row + c, has_b);
      ++i;
    }
    if (r == row_end) break;
  }
}

// q where the pixel has a valid neighbour (left, right, above or below) or is
// reached already, +infinity elsewhere and where its phase is not finite (it
// holds no phase to count cycles from).
__attribute__((target_clones("avx2", "default"))) void ReachableRow(const float* q,
                                                                    const float* phase,
                                                                    const uint8_t* above,
                                                                    const uint8_t* row,
                                                                    const uint8_t* below, int width,
                                                                    float* out) {
  const float never = std::numeric_limits<float>::infinity();
  for (int c = 1; c < width - 1; ++c) {
    const bool reachable =
        (row[c - 1] == 1) | (row[c + 1] == 1) | (above[c] == 1) | (below[c] == 1);
    const bool finite = FiniteFloat(phase[c]);
    out[c] = ((reachable | (q[c] == kReached)) & finite) ? q[c] : never;
  }
}

void CopyReachableQuality(const float* q, const float* phase, const uint8_t* valid, int width,
                          int height, float* out) {
  const float never = std::numeric_limits<float>::infinity();
  const std::vector<uint8_t> none(static_cast<size_t>(width), 0);
  for (int r = 0; r < height; ++r) {
    const int64_t row = int64_t(r) * width;
    const uint8_t* v = valid + row;
    const uint8_t* above = r > 0 ? v - width : none.data();
    const uint8_t* below = r < height - 1 ? v + width : none.data();
    ReachableRow(q + row, phase + row, above, v, below, width, out + row);
    // The first and last columns have one row neighbour only.
    for (int c : {0, width - 1}) {
      const bool reachable = (c > 0 && v[c - 1] == 1) || (c < width - 1 && v[c + 1] == 1) ||
                             above[c] == 1 || below[c] == 1;
      out[row + c] = ((reachable || q[row + c] == kReached) && FiniteFloat(phase[row + c]))
                         ? q[row + c]
                         : never;
    }
  }
}

// The end of the sweeps for every pixel: the reached marks back into q, and
// reached valid pixels unwrapped (their cycles added, both bits cleared, and
// with states the mark set, 0 elsewhere); every other pixel gets phase 0.
__attribute__((target_clones("avx2", "default"))) void FinishMultiLevel(
    const float* sweep_q, const float* k, int64_t n, float* q, float* phase, uint8_t* valid,
    uint8_t* low, float* states) {
  for (int64_t i = 0; i < n; ++i) {
    const bool reached = sweep_q[i] == kReached;
    q[i] = reached ? kReached : q[i];
    const bool unwrapped = reached & (valid[i] == 1);
    phase[i] = unwrapped ? phase[i] + k[i] : 0.0f;
    low[i] = unwrapped ? 0 : low[i];
    valid[i] = unwrapped ? 0 : valid[i];
    if (states) states[i] = unwrapped ? UnwrappedMark : 0.0f;
  }
}

// The residue checks of one row with the scanner's thresholds.
void MarkRowPhaseDiscontinuitiesRow(uint8_t* valid, float* phase, int width, int r, uint8_t* flags,
                                    uint8_t* jumped) {
  MarkRowPhaseDiscontinuities(valid, phase, width, r, kResidueLoopThreshold, ResidueThreshold,
                              flags, jumped);
}

// The roughness of the inner pixels of one row, each as its own check left
// it: the row's checks have all run, so the right neighbour is taken as it was
// before its own check (original, or 0 when this pixel's check zeroed it);
// every other value the roughness reads no later check changes.
inline float RoughnessAt(const float* above, const float* row, const float* below,
                         const float* before, const uint8_t* jumped, const uint8_t* valid, int c) {
  const float p = row[c];
  const float right = jumped[c] ? 0.0f : before[c + 1];
  const float g1 = Known(Fold(p - above[c]));
  const float g2 = Known(Fold(below[c] - p));
  const float g3 = Known(Fold(p - row[c - 1]));
  const float g4 = Known(Fold(right - p));
  // The first of the later differences that beats the one above wins.
  float v = g1;
  if (g2 > g1)
    v = g2;
  else if (g3 > g1)
    v = g3;
  else if (g4 > g1)
    v = g4;
  return valid[c] == 0 ? 0.0f : v;
}

#ifdef SORVANE_HAVE_X86_VECTOR

// Fold, then Known.
__attribute__((target("avx2"))) inline __m256 Fold8(__m256 d) {
  const __m256 g = _mm256_blendv_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), d), d,
                                    _mm256_cmp_ps(d, _mm256_set1_ps(0.5f), _CMP_LT_OQ));
  return _mm256_blendv_ps(g, _mm256_set1_ps(-std::numeric_limits<float>::infinity()),
                          _mm256_cmp_ps(g, g, _CMP_UNORD_Q));
}

// 0 in the lanes whose byte is not 0, all ones elsewhere.
__attribute__((target("avx2"))) inline __m256 ZeroBytes8(const uint8_t* bytes) {
  const __m256i wide =
      _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)));
  return _mm256_castsi256_ps(_mm256_cmpeq_epi32(wide, _mm256_setzero_si256()));
}

__attribute__((target("avx2"))) void RoughnessRowAvx2(const float* above, const float* row,
                                                      const float* below, const float* before,
                                                      const uint8_t* jumped, const uint8_t* valid,
                                                      int width, float* q) {
  int c = 1;
  for (; c + 8 <= width - 1; c += 8) {
    const __m256 p = _mm256_loadu_ps(row + c);
    const __m256 right = _mm256_and_ps(_mm256_loadu_ps(before + c + 1), ZeroBytes8(jumped + c));
    const __m256 g1 = Fold8(_mm256_sub_ps(p, _mm256_loadu_ps(above + c)));
    const __m256 g2 = Fold8(_mm256_sub_ps(_mm256_loadu_ps(below + c), p));
    const __m256 g3 = Fold8(_mm256_sub_ps(p, _mm256_loadu_ps(row + c - 1)));
    const __m256 g4 = Fold8(_mm256_sub_ps(right, p));
    const __m256 take2 = _mm256_cmp_ps(g2, g1, _CMP_GT_OQ);
    const __m256 take3 = _mm256_andnot_ps(take2, _mm256_cmp_ps(g3, g1, _CMP_GT_OQ));
    const __m256 take4 =
        _mm256_andnot_ps(_mm256_or_ps(take2, take3), _mm256_cmp_ps(g4, g1, _CMP_GT_OQ));
    __m256 v = _mm256_blendv_ps(g1, g2, take2);
    v = _mm256_blendv_ps(v, g3, take3);
    v = _mm256_blendv_ps(v, g4, take4);
    _mm256_storeu_ps(q + c, _mm256_andnot_ps(ZeroBytes8(valid + c), v));
  }
  for (; c < width - 1; ++c) q[c] = RoughnessAt(above, row, below, before, jumped, valid, c);
}

#endif

void RoughnessRow(const float* above, const float* row, const float* below, const float* before,
                  const uint8_t* jumped, const uint8_t* valid, int width, float* q) {
#ifdef SORVANE_HAVE_X86_VECTOR
  if (VectorPathsEnabled()) {
    RoughnessRowAvx2(above, row, below, before, jumped, valid, width, q);
    return;
  }
#endif
  for (int c = 1; c < width - 1; ++c)
    q[c] = RoughnessAt(above, row, below, before, jumped, valid, c);
}

}  // namespace

void PhaseQualityMap(cv::Mat& phase, cv::Mat& valid, cv::Mat& q) {
  CheckSameSize(phase, valid, q);
  const int width = phase.cols, height = phase.rows;
  float* ph = phase.ptr<float>();
  uint8_t* va = valid.ptr<uint8_t>();
  q.setTo(0.0f);
  TakeOutNonFinitePhase(ph, va, phase.total(), std::numeric_limits<float>::quiet_NaN());
  if (width < 3 || height < 3) return;
  std::vector<float> before(static_cast<size_t>(width));
  std::vector<uint8_t> flags(static_cast<size_t>(width)), jumped(static_cast<size_t>(width));
  for (int r = 1; r < height - 1; ++r) {
    float* row = ph + int64_t(r) * width;
    std::memcpy(before.data(), row, sizeof(float) * size_t(width));
    MarkRowPhaseDiscontinuitiesRow(va, ph, width, r, flags.data(), jumped.data());
    RoughnessRow(row - width, row, row + width, before.data(), jumped.data(),
                 va + int64_t(r) * width, width, q.ptr<float>(r));
  }
}

namespace {

// The mean and spread of the elements of q that `counted` accepts.
template <class Counted>
void LevelsOf(const cv::Mat& q, Counted counted, QualityLevels& levels) {
  float sum = 0.0f;
  int64_t n = 0;
  for (int r = 0; r < q.rows; ++r) {
    const float* row = q.ptr<float>(r);
    for (int c = 0; c < q.cols; ++c)
      if (counted(row[c])) {
        sum += row[c];
        ++n;
      }
  }
  const float mean = static_cast<float>(double(sum) / double(n));
  double squares = 0.0;
  for (int r = 0; r < q.rows; ++r) {
    const float* row = q.ptr<float>(r);
    for (int c = 0; c < q.cols; ++c)
      if (counted(row[c])) {
        const double d = double(row[c]) - double(mean);
        squares += d * d;
      }
  }
  const float s = std::sqrt(static_cast<float>(squares / double(n)));
  levels.level[0] = mean;
  levels.level[1] = mean + s;
  levels.level[2] = mean + 2.0f * s;
  levels.level[3] = mean + 4.0f * s;
}

}  // namespace

void ComputeQualityLevels(const cv::Mat& q, QualityLevels& levels) {
  CV_Assert(q.type() == CV_32FC1);
  // The levels count the finite values only. A mean that is not finite
  // comes from a value that is not (the roughness lies within -1 .. 1) or
  // from no value at all; only then are the values counted again, without
  // those, which leaves the bits of every other map as they were.
  LevelsOf(q, [](float v) { return v != 0.0f; }, levels);
  if (!FiniteFloat(levels.level[0])) LevelsOf(q, CountedRoughness, levels);
}

void UnwrapMultiLevelQuadrant(int row_end, int column_end, const cv::Mat& phase,
                              const cv::Mat& valid, cv::Mat& q, cv::Mat& cycles, float threshold,
                              int start_column, int start_row, int column_step, int row_step) {
  CheckSameSize(phase, valid, q);
  CV_Assert(cycles.type() == CV_32FC1 && cycles.size() == q.size() && cycles.isContinuous());
  const int width = phase.cols, height = phase.rows;
  CV_Assert(start_row >= 0 && start_row < height && start_column >= 0 && start_column < width);
  CV_Assert(row_end >= 0 && row_end < height && column_end >= 0 && column_end < width);
  CV_Assert((row_step == 1 || row_step == -1) && (column_step == 1 || column_step == -1));
  CV_Assert((row_end - start_row) * row_step >= 0 &&
            (column_end - start_column) * column_step >= 0);
  SweepQuadrant(width, height, row_end, column_end, phase.ptr<float>(), valid.ptr<uint8_t>(),
                q.ptr<float>(), cycles.ptr<float>(), threshold, start_column, start_row,
                column_step, row_step);
}

void UnwrapMultiLevel(cv::Mat& phase, cv::Mat& valid, cv::Mat& low_modulation, bool write_states,
                      cv::Mat& q, const QualityLevels& levels) {
  CheckSameSize(phase, valid, q);
  float* const states = CheckUnwrapMaps(phase, valid, low_modulation, write_states);
  const int width = phase.cols, height = phase.rows;
  if (width <= 0 || height <= 0) return;
  const size_t n = size_t(width) * size_t(height);
  float* k = ScratchArray<float>(Scratch::SweepCycles, n);
  std::fill(k, k + n, 0.0f);
  float* qm = q.ptr<float>();
  const float* ph = phase.ptr<float>();
  const uint8_t* va = valid.ptr<uint8_t>();
  const uint8_t* lo = low_modulation.ptr<uint8_t>();
  // A pixel can pass the path on when it is valid with a finite phase and a
  // finite roughness other than 0; the sweeps start at the centre when it can
  // and is not low-modulation, else at the seed UnwrapSeed picks.
  auto carries = [&](int64_t i) {
    return va[i] == 1 && CountedRoughness(qm[i]) && FiniteFloat(ph[i]);
  };
  const cv::Point seed = UnwrapSeed(
      width, height, [&](int64_t i) { return lo[i] == 0 && carries(i); }, carries);
  const int sc = seed.x, sr = seed.y;
  if (seed.x >= 0) qm[int64_t(sr) * width + sc] = kReached;

  // A pixel without a valid neighbour can never find a predecessor, so no
  // sweep can change it: the sweeps run on a copy of q in which such pixels
  // can never be candidates, and the reached marks are copied back after.
  float* qs = ScratchArray<float>(Scratch::SweepQuality, n);
  CopyReachableQuality(qm, ph, va, width, height, qs);
  if (seed.x >= 0)
    for (const float t : levels.level) {
      SweepQuadrant(width, height, 0, 0, ph, va, qs, k, t, sc, sr, -1, -1);
      SweepQuadrant(width, height, height - 1, 0, ph, va, qs, k, t, sc, sr, -1, 1);
      SweepQuadrant(width, height, 0, width - 1, ph, va, qs, k, t, sc, sr, 1, -1);
      SweepQuadrant(width, height, height - 1, width - 1, ph, va, qs, k, t, sc, sr, 1, 1);
    }
  FinishMultiLevel(qs, k, int64_t(width) * height, qm, phase.ptr<float>(), valid.ptr<uint8_t>(),
                   low_modulation.ptr<uint8_t>(), states);
}
