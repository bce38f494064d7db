#include "scanning/residues.h"

#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define SORVANE_HAVE_X86_VECTOR 1
#endif

#include "scanning/phase_math.h"
#include "scanning/state.h"
#include "scanning/vector_paths.h"

namespace {

// The check at an inner pixel i (its row and column are inside the border).
// Returns true when the jump rule zeroed the pixel and its right neighbour.
inline bool CheckInner(uint8_t* mask, float* phase, int width, int64_t i, float loop_threshold,
                       float jump_threshold) {
  const int64_t right = i + 1, down = i + width, down_right = down + 1;
  const float d1 = WrapPhaseDifference(phase[right] - phase[i]);
  const float d2 = WrapPhaseDifference(phase[down_right] - phase[right]);
  const float d3 = WrapPhaseDifference(phase[down] - phase[down_right]);
  const float d4 = WrapPhaseDifference(phase[i] - phase[down]);
  const float residue = static_cast<float>(double(d2) + double(d1) + double(d3) + double(d4));
  if (residue > loop_threshold || residue < -loop_threshold) {
    mask[down_right] = 0;
    mask[down] = 0;
    mask[right] = 0;
    mask[i] = 0;
  }
  if (d1 > jump_threshold || d1 < -jump_threshold) {
    phase[right] = 0.0f;
    phase[i] = 0.0f;
    mask[right] = 0;
    mask[i] = 0;
    return true;
  }
  return false;
}

// Whether each inner check of a row would act on the values as they are now
// (and its pixel is in the mask): 1 or 0 per column. The wrap here may turn
// -0 into +0, which no threshold can tell.
inline float WrapForFlags(float d) {
  return d - (d > 0.5f ? 1.0f : 0.0f) + (d < -0.5f ? 1.0f : 0.0f);
}

inline uint8_t FlagAt(const uint8_t* mask, const float* row, const float* below, int c,
                      float loop_threshold, float jump_threshold) {
  const float d1 = WrapForFlags(row[c + 1] - row[c]);
  const float d2 = WrapForFlags(below[c + 1] - row[c + 1]);
  const float d3 = WrapForFlags(below[c] - below[c + 1]);
  const float d4 = WrapForFlags(row[c] - below[c]);
  const float residue = static_cast<float>(double(d2) + double(d1) + double(d3) + double(d4));
  const bool acts = (residue > loop_threshold) | (residue < -loop_threshold) |
                    (d1 > jump_threshold) | (d1 < -jump_threshold);
  return (acts && mask[c] == 1) ? 1 : 0;
}

void FlagRowPlain(const uint8_t* mask, const float* row, const float* below, int from, int to,
                  float loop_threshold, float jump_threshold, uint8_t* flags) {
  for (int c = from; c < to; ++c)
    flags[c] = FlagAt(mask, row, below, c, loop_threshold, jump_threshold);
}

#ifdef SORVANE_HAVE_X86_VECTOR

// Bit k of the index set: byte k is 1.
struct BitsToBytes {
  uint64_t bytes[256];
  constexpr BitsToBytes() : bytes() {
    for (int i = 0; i < 256; ++i)
      for (int k = 0; k < 8; ++k)
        if (i & (1 << k)) bytes[i] |= uint64_t(1) << (8 * k);
  }
};
constexpr BitsToBytes kBitsToBytes;

__attribute__((target("avx2"))) inline __m256 WrapForFlags8(__m256 d) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 up = _mm256_and_ps(_mm256_cmp_ps(d, _mm256_set1_ps(0.5f), _CMP_GT_OQ), one);
  const __m256 down = _mm256_and_ps(_mm256_cmp_ps(d, _mm256_set1_ps(-0.5f), _CMP_LT_OQ), one);
  return _mm256_add_ps(_mm256_sub_ps(d, up), down);
}

// The residue in double precision, four lanes at a time, in the order
// d2 + d1 + d3 + d4, rounded to single precision.
__attribute__((target("avx2"))) inline __m128 ResidueHalf(__m128 x2, __m128 x1, __m128 x3,
                                                          __m128 x4) {
  return _mm256_cvtpd_ps(_mm256_add_pd(
      _mm256_add_pd(_mm256_add_pd(_mm256_cvtps_pd(x2), _mm256_cvtps_pd(x1)), _mm256_cvtps_pd(x3)),
      _mm256_cvtps_pd(x4)));
}

__attribute__((target("avx2"))) void FlagRowAvx2(const uint8_t* mask, const float* row,
                                                 const float* below, int width,
                                                 float loop_threshold, float jump_threshold,
                                                 uint8_t* flags) {
  const __m256 t = _mm256_set1_ps(loop_threshold), mt = _mm256_set1_ps(-loop_threshold);
  const __m256 j = _mm256_set1_ps(jump_threshold), mj = _mm256_set1_ps(-jump_threshold);
  int c = 1;
  for (; c + 8 <= width - 1; c += 8) {
    const __m256 a = _mm256_loadu_ps(row + c), b = _mm256_loadu_ps(row + c + 1);
    const __m256 d = _mm256_loadu_ps(below + c), e = _mm256_loadu_ps(below + c + 1);
    const __m256 d1 = WrapForFlags8(_mm256_sub_ps(b, a));
    const __m256 d2 = WrapForFlags8(_mm256_sub_ps(e, b));
    const __m256 d3 = WrapForFlags8(_mm256_sub_ps(d, e));
    const __m256 d4 = WrapForFlags8(_mm256_sub_ps(a, d));
    const __m128 low = ResidueHalf(_mm256_castps256_ps128(d2), _mm256_castps256_ps128(d1),
                                   _mm256_castps256_ps128(d3), _mm256_castps256_ps128(d4));
    const __m128 high = ResidueHalf(_mm256_extractf128_ps(d2, 1), _mm256_extractf128_ps(d1, 1),
                                    _mm256_extractf128_ps(d3, 1), _mm256_extractf128_ps(d4, 1));
    const __m256 residue = _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
    const __m256 acts = _mm256_or_ps(
        _mm256_or_ps(_mm256_cmp_ps(residue, t, _CMP_GT_OQ), _mm256_cmp_ps(residue, mt, _CMP_LT_OQ)),
        _mm256_or_ps(_mm256_cmp_ps(d1, j, _CMP_GT_OQ), _mm256_cmp_ps(d1, mj, _CMP_LT_OQ)));
    const __m128i in_mask = _mm_cmpeq_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + c)), _mm_set1_epi8(1));
    const uint64_t word =
        kBitsToBytes.bytes[_mm256_movemask_ps(acts)] & uint64_t(_mm_cvtsi128_si64(in_mask));
    std::memcpy(flags + c, &word, 8);
  }
  FlagRowPlain(mask, row, below, c, width - 1, loop_threshold, jump_threshold, flags);
}

#endif

void FlagRow(const uint8_t* mask, const float* row, const float* below, int width,
             float loop_threshold, float jump_threshold, uint8_t* flags) {
#ifdef SORVANE_HAVE_X86_VECTOR
  if (VectorPathsEnabled()) {
    FlagRowAvx2(mask, row, below, width, loop_threshold, jump_threshold, flags);
    return;
  }
#endif
  FlagRowPlain(mask, row, below, 1, width - 1, loop_threshold, jump_threshold, flags);
}

}  // namespace

void MarkPhaseDiscontinuitiesAt(int row, int column, uint8_t* mask, float* phase, int width,
                                int height, float loop_threshold, float jump_threshold) {
  if (row <= 0 || row >= height - 1 || column <= 0 || column >= width - 1) return;
  const int64_t i = int64_t(row) * width + column;
  if (mask[i] != 1) return;
  CheckInner(mask, phase, width, i, loop_threshold, jump_threshold);
}

void MarkPhaseDiscontinuities(int row, int column, cv::Mat& mask, cv::Mat& phase,
                              float loop_threshold) {
  CV_Assert(mask.type() == CV_8UC1 && phase.type() == CV_32FC1 && mask.size() == phase.size());
  CV_Assert(mask.isContinuous() && phase.isContinuous());
  MarkPhaseDiscontinuitiesAt(row, column, mask.ptr<uint8_t>(), phase.ptr<float>(), phase.cols,
                             phase.rows, loop_threshold, ResidueThreshold);
}

void MarkRowPhaseDiscontinuities(uint8_t* mask, float* phase, int width, int r,
                                 float loop_threshold, float jump_threshold, uint8_t* flags,
                                 uint8_t* jumped) {
  const int64_t row = int64_t(r) * width;
  if (jumped) std::memset(jumped, 0, size_t(width));
  if (width < 3) return;
  // Most checks do nothing. Flag the ones that act on the values as they are
  // before the row starts; then run those in order. A check only changes the
  // phase of its own pixel and its right neighbour (the jump), and the check
  // of that neighbour is the only later one in the row that reads them: after
  // a jump the next check runs too, whatever its flag said.
  FlagRow(mask + row, phase + row, phase + row + width, width, loop_threshold, jump_threshold,
          flags);
  flags[0] = 0;
  flags[width - 1] = 0;
  bool rerun_next = false;
  for (int c = 1; c < width - 1; ++c) {
    if (!flags[c] && !rerun_next) {
      // Skip runs of unflagged columns eight at a time.
      while (c + 8 < width - 1) {
        uint64_t word;
        std::memcpy(&word, flags + c, 8);
        if (word != 0) break;
        c += 8;
      }
      if (!flags[c]) continue;
    }
    rerun_next = false;
    const int64_t i = row + c;
    if (mask[i] != 1) continue;
    if (CheckInner(mask, phase, width, i, loop_threshold, jump_threshold)) {
      rerun_next = true;
      if (jumped) jumped[c] = 1;
    }
  }
}

void MarkAllPhaseDiscontinuities(uint8_t* mask, float* phase, int width, int height,
                                 float loop_threshold, float jump_threshold) {
  if (width < 3 || height < 3) return;
  std::vector<uint8_t> flags(static_cast<size_t>(width));
  for (int r = 1; r < height - 1; ++r)
    MarkRowPhaseDiscontinuities(mask, phase, width, r, loop_threshold, jump_threshold, flags.data(),
                                nullptr);
}
