#include "scanning/phase_atan.h"

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SORVANE_HAVE_X86_VECTOR 1
#endif

namespace {

bool vector_allowed = true;

void Atan2RowLibrary(const float* y, const float* x, float* out, int n) {
  for (int i = 0; i < n; ++i)
    out[i] = static_cast<float>(std::atan2(static_cast<double>(y[i]), static_cast<double>(x[i])));
}

#ifdef SORVANE_HAVE_X86_VECTOR

// atan(u) = u + u s P(s), s = u^2, for |u| <= tan(pi/8): a least-squares
// Chebyshev fit whose relative error stays below 5e-15 on that range.
constexpr double kAtanCoefficients[] = {
    -0.33333333333331555, 0.19999999997857726, -0.14285713944345868,
    0.11111090257772824,  -0.09090269405793724, 0.0768120934292245,
    -0.06552027073208046, 0.051728357653606144, -0.027291179604195706};

// Half-width of the band, relative to the result, in which the rounding to
// single precision is taken as undecided: far above the polynomial's error
// (about 5e-15) and the few roundings around it, and rare enough (about one
// pixel in ten thousand) to cost nothing when the library decides.
constexpr double kUndecidedBand = 0x1p-40;

__attribute__((target("avx2,fma"))) void Atan2RowAvx2(const float* y, const float* x,
                                                      float* out, int n) {
  const __m256d sign_bit = _mm256_set1_pd(-0.0);
  const __m256d tan_pi_8 = _mm256_set1_pd(0.41421356237309503);
  const __m256d pi_4 = _mm256_set1_pd(M_PI / 4);
  const __m256d pi_2 = _mm256_set1_pd(M_PI / 2);
  const __m256d pi = _mm256_set1_pd(M_PI);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d band = _mm256_set1_pd(kUndecidedBand);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d yd = _mm256_cvtps_pd(_mm_loadu_ps(y + i));
    const __m256d xd = _mm256_cvtps_pd(_mm_loadu_ps(x + i));
    const __m256d ay = _mm256_andnot_pd(sign_bit, yd);
    const __m256d ax = _mm256_andnot_pd(sign_bit, xd);
    const __m256d mn = _mm256_min_pd(ay, ax);
    const __m256d mx = _mm256_max_pd(ay, ax);
    // Above tan(pi/8) the argument is moved by pi/4: (t - 1) / (t + 1) with
    // t = mn / mx, in one division.
    const __m256d big = _mm256_cmp_pd(mn, _mm256_mul_pd(mx, tan_pi_8), _CMP_GT_OQ);
    const __m256d num = _mm256_blendv_pd(mn, _mm256_sub_pd(mn, mx), big);
    const __m256d den = _mm256_blendv_pd(mx, _mm256_add_pd(mn, mx), big);
    const __m256d u = _mm256_div_pd(num, den);
    const __m256d s = _mm256_mul_pd(u, u);
    __m256d p = _mm256_set1_pd(kAtanCoefficients[8]);
    for (int k = 7; k >= 0; --k) p = _mm256_fmadd_pd(p, s, _mm256_set1_pd(kAtanCoefficients[k]));
    __m256d a = _mm256_fmadd_pd(_mm256_mul_pd(u, s), p, u);
    a = _mm256_add_pd(a, _mm256_and_pd(big, pi_4));
    a = _mm256_blendv_pd(a, _mm256_sub_pd(pi_2, a), _mm256_cmp_pd(ay, ax, _CMP_GT_OQ));
    a = _mm256_blendv_pd(a, _mm256_sub_pd(pi, a), _mm256_cmp_pd(xd, zero, _CMP_LT_OQ));
    a = _mm256_or_pd(a, _mm256_and_pd(yd, sign_bit));

    const __m128 result = _mm256_cvtpd_ps(a);
    const __m256d margin = _mm256_mul_pd(_mm256_andnot_pd(sign_bit, a), band);
    const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(a, margin));
    const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(a, margin));
    _mm_storeu_ps(out + i, result);
    // Undecided roundings, and anything not a number (0/0), go to the library.
    const int undecided = _mm_movemask_ps(_mm_cmpneq_ps(low, high)) |
                          _mm256_movemask_pd(_mm256_cmp_pd(a, a, _CMP_UNORD_Q));
    if (undecided) {
      for (int k = 0; k < 4; ++k)
        if (undecided & (1 << k))
          out[i + k] = static_cast<float>(
              std::atan2(static_cast<double>(y[i + k]), static_cast<double>(x[i + k])));
    }
  }
  Atan2RowLibrary(y + i, x + i, out + i, n - i);
}

bool CpuHasAvx2Fma() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

#endif

}  // namespace

bool Atan2RowUsesVectorPath() {
#ifdef SORVANE_HAVE_X86_VECTOR
  return vector_allowed && CpuHasAvx2Fma();
#else
  return false;
#endif
}

void SetAtan2VectorPathAllowed(bool allowed) { vector_allowed = allowed; }

void Atan2RowSingle(const float* y, const float* x, float* out, int n) {
#ifdef SORVANE_HAVE_X86_VECTOR
  if (vector_allowed && CpuHasAvx2Fma()) {
    Atan2RowAvx2(y, x, out, n);
    return;
  }
#endif
  Atan2RowLibrary(y, x, out, n);
}
