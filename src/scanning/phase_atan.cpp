#include "scanning/phase_atan.h"

#include <cmath>

#include "scanning/vector_paths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SORVANE_HAVE_X86_VECTOR 1
#endif

namespace {

void Atan2RowLibrary(const float* y, const float* x, float* out, int n) {
  for (int i = 0; i < n; ++i)
    out[i] = static_cast<float>(std::atan2(static_cast<double>(y[i]), static_cast<double>(x[i])));
}

#ifdef SORVANE_HAVE_X86_VECTOR

// atan(u) = u + u s P(s), s = u^2, for |u| <= tan(pi/8): a least-squares
// Chebyshev fit whose relative error stays below 5e-15 on that range.
constexpr double kAtanCoefficients[] = {
    -0.33333333333331555, 0.19999999997857726,  -0.14285713944345868,
    0.11111090257772824,  -0.09090269405793724, 0.0768120934292245,
    -0.06552027073208046, 0.051728357653606144, -0.027291179604195706};

// Half-width of the band, relative to the result, in which the rounding to
// single precision is taken as undecided: far above the polynomial's error
// (about 5e-15) and the few roundings around it, and rare enough (about one
// pixel in ten thousand) to cost nothing when the library decides.
constexpr double kUndecidedBand = 0x1p-40;

// atan2 of four lanes in double precision (|error| < 1e-14 relative).
__attribute__((target("avx2,fma"))) inline __m256d Atan2Pd(__m256d yd, __m256d xd) {
  const __m256d sign_bit = _mm256_set1_pd(-0.0);
  const __m256d ay = _mm256_andnot_pd(sign_bit, yd);
  const __m256d ax = _mm256_andnot_pd(sign_bit, xd);
  const __m256d mn = _mm256_min_pd(ay, ax);
  const __m256d mx = _mm256_max_pd(ay, ax);
  // Above tan(pi/8) the argument is moved by pi/4: (t - 1) / (t + 1) with
  // t = mn / mx, in one division.
  const __m256d big =
      _mm256_cmp_pd(mn, _mm256_mul_pd(mx, _mm256_set1_pd(0.41421356237309503)), _CMP_GT_OQ);
  const __m256d num = _mm256_blendv_pd(mn, _mm256_sub_pd(mn, mx), big);
  const __m256d den = _mm256_blendv_pd(mx, _mm256_add_pd(mn, mx), big);
  const __m256d u = _mm256_div_pd(num, den);
  const __m256d s = _mm256_mul_pd(u, u);
  __m256d p = _mm256_set1_pd(kAtanCoefficients[8]);
  for (int k = 7; k >= 0; --k) p = _mm256_fmadd_pd(p, s, _mm256_set1_pd(kAtanCoefficients[k]));
  __m256d a = _mm256_fmadd_pd(_mm256_mul_pd(u, s), p, u);
  a = _mm256_add_pd(a, _mm256_and_pd(big, _mm256_set1_pd(M_PI / 4)));
  a = _mm256_blendv_pd(a, _mm256_sub_pd(_mm256_set1_pd(M_PI / 2), a),
                       _mm256_cmp_pd(ay, ax, _CMP_GT_OQ));
  a = _mm256_blendv_pd(a, _mm256_sub_pd(_mm256_set1_pd(M_PI), a),
                       _mm256_cmp_pd(xd, _mm256_setzero_pd(), _CMP_LT_OQ));
  return _mm256_or_pd(a, _mm256_and_pd(yd, sign_bit));
}

// The single-precision rounding of four lanes, and a bit per lane whose
// rounding the band leaves undecided (or that is not a number).
__attribute__((target("avx2,fma"))) inline __m128 RoundToSingle(__m256d a, int& undecided) {
  const __m256d margin =
      _mm256_mul_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), a), _mm256_set1_pd(kUndecidedBand));
  const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(a, margin));
  const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(a, margin));
  // Not-equal is true for a lane that is not a number, too.
  undecided = _mm_movemask_ps(_mm_cmpneq_ps(low, high));
  return _mm256_cvtpd_ps(a);
}

__attribute__((target("avx2,fma"))) void Atan2RowAvx2(const float* y, const float* x, float* out,
                                                      int n) {
  int i = 0;
  // Eight lanes per step, as two independent halves.
  for (; i + 8 <= n; i += 8) {
    const __m256d a0 =
        Atan2Pd(_mm256_cvtps_pd(_mm_loadu_ps(y + i)), _mm256_cvtps_pd(_mm_loadu_ps(x + i)));
    const __m256d a1 =
        Atan2Pd(_mm256_cvtps_pd(_mm_loadu_ps(y + i + 4)), _mm256_cvtps_pd(_mm_loadu_ps(x + i + 4)));
    int u0, u1;
    _mm_storeu_ps(out + i, RoundToSingle(a0, u0));
    _mm_storeu_ps(out + i + 4, RoundToSingle(a1, u1));
    const int undecided = u0 | (u1 << 4);
    if (undecided) {
      for (int k = 0; k < 8; ++k)
        if (undecided & (1 << k))
          out[i + k] = static_cast<float>(
              std::atan2(static_cast<double>(y[i + k]), static_cast<double>(x[i + k])));
    }
  }
  Atan2RowLibrary(y + i, x + i, out + i, n - i);
}

// The same with eight double lanes per instruction. (GCC 12's AVX-512 headers
// trip its own uninitialised-value warning.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512dq,avx512vl,fma"))) void Atan2RowAvx512(const float* y,
                                                                             const float* x,
                                                                             float* out, int n) {
  const __m512d sign_bit = _mm512_set1_pd(-0.0);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d yd = _mm512_cvtps_pd(_mm256_loadu_ps(y + i));
    const __m512d xd = _mm512_cvtps_pd(_mm256_loadu_ps(x + i));
    const __m512d ay = _mm512_abs_pd(yd), ax = _mm512_abs_pd(xd);
    const __m512d mn = _mm512_min_pd(ay, ax), mx = _mm512_max_pd(ay, ax);
    const __mmask8 big =
        _mm512_cmp_pd_mask(mn, _mm512_mul_pd(mx, _mm512_set1_pd(0.41421356237309503)), _CMP_GT_OQ);
    const __m512d num = _mm512_mask_sub_pd(mn, big, mn, mx);
    const __m512d den = _mm512_mask_add_pd(mx, big, mn, mx);
    const __m512d u = _mm512_div_pd(num, den);
    const __m512d s = _mm512_mul_pd(u, u);
    __m512d p = _mm512_set1_pd(kAtanCoefficients[8]);
    for (int k = 7; k >= 0; --k) p = _mm512_fmadd_pd(p, s, _mm512_set1_pd(kAtanCoefficients[k]));
    __m512d a = _mm512_fmadd_pd(_mm512_mul_pd(u, s), p, u);
    a = _mm512_mask_add_pd(a, big, a, _mm512_set1_pd(M_PI / 4));
    a = _mm512_mask_sub_pd(a, _mm512_cmp_pd_mask(ay, ax, _CMP_GT_OQ), _mm512_set1_pd(M_PI / 2), a);
    a = _mm512_mask_sub_pd(a, _mm512_cmp_pd_mask(xd, _mm512_setzero_pd(), _CMP_LT_OQ),
                           _mm512_set1_pd(M_PI), a);
    a = _mm512_or_pd(a, _mm512_and_pd(yd, sign_bit));
    const __m512d margin = _mm512_mul_pd(_mm512_abs_pd(a), _mm512_set1_pd(kUndecidedBand));
    const __m256 low = _mm512_cvtpd_ps(_mm512_sub_pd(a, margin));
    const __m256 high = _mm512_cvtpd_ps(_mm512_add_pd(a, margin));
    _mm256_storeu_ps(out + i, _mm512_cvtpd_ps(a));
    const int undecided = _mm256_movemask_ps(_mm256_cmp_ps(low, high, _CMP_NEQ_UQ));
    if (undecided) {
      for (int k = 0; k < 8; ++k)
        if (undecided & (1 << k))
          out[i + k] = static_cast<float>(
              std::atan2(static_cast<double>(y[i + k]), static_cast<double>(x[i + k])));
    }
  }
  Atan2RowLibrary(y + i, x + i, out + i, n - i);
}
#pragma GCC diagnostic pop

#endif

}  // namespace

void Atan2RowSingle(const float* y, const float* x, float* out, int n) {
#ifdef SORVANE_HAVE_X86_VECTOR
  switch (ActiveVectorLevel()) {
    case VectorLevel::Avx512:
      Atan2RowAvx512(y, x, out, n);
      return;
    case VectorLevel::Avx2:
      Atan2RowAvx2(y, x, out, n);
      return;
    case VectorLevel::Plain:
      break;
  }
#endif
  Atan2RowLibrary(y, x, out, n);
}
