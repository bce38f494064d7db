/*
 * Chooses the hand-vectorised level: the processor's best, probed once, capped by a limit that
 * starts at the top level, so only SetVectorLevelLimit lowers it.
 */
#include "scanning/vector_paths.h"

namespace {
VectorLevel limit = VectorLevel::Avx512;
}  // namespace

VectorLevel SupportedVectorLevel() {
#if defined(__x86_64__) || defined(__i386__)
  static const VectorLevel level = [] {
    // AVX2 without FMA counts as Plain; AVX-512 needs F, DQ and VL together.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
      return VectorLevel::Plain;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
      return VectorLevel::Avx512;
    return VectorLevel::Avx2;
  }();
  return level;
#else
  return VectorLevel::Plain;
#endif
}

VectorLevel ActiveVectorLevel() {
  const VectorLevel best = SupportedVectorLevel();
  return best < limit ? best : limit;
}

void SetVectorLevelLimit(VectorLevel l) { limit = l; }
