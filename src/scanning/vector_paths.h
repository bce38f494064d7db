#pragma once
// Which hand-vectorised paths run: the plain ones, the AVX2 and FMA ones, or
// (for the widest loops) AVX-512. Every level gives exactly the bits of the
// plain paths; the processor decides the highest level, and tests lower the
// limit to compare.
enum class VectorLevel { Plain = 0, Avx2 = 1, Avx512 = 2 };

// The level in force: the processor's best, capped by the limit.
VectorLevel ActiveVectorLevel();
// The processor's best level.
VectorLevel SupportedVectorLevel();
void SetVectorLevelLimit(VectorLevel limit);

// At least AVX2 and FMA.
inline bool VectorPathsEnabled() { return ActiveVectorLevel() >= VectorLevel::Avx2; }
