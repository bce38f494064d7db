#pragma once
// atan2 of single-precision numerators and denominators, rounded to single
// precision: out[i] = (float)atan2((double)y[i], (double)x[i]) with the same
// bits as the C library gives, for whole rows at a time. On processors with
// AVX2 and FMA a vector polynomial does the work and hands the rare results
// that lie too close to a rounding boundary to the library.
void Atan2RowSingle(const float* y, const float* x, float* out, int n);
