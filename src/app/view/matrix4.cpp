/*
 * Provides helpers for column-major 4x4 matrices held in raw float[16] arrays. Products widen each
 * element to double, accumulate, and round to float once. MultiplyMatrix4 and TransposeMatrix4
 * build the result in a local array and copy it out at the end, which lets out alias an input;
 * InvertMatrix4 relies on this by transposing in place. Inversion divides the cofactors from
 * InverseTransposeMatrix4 by the determinant. Both multiply calls in ProjectiveTextureMatrix4 use
 * the reversed operand order.
 */
#include "app/view/matrix4.h"

#include <cstring>

namespace {

// Element (r, c) is stored at r + 4c; for example, At(m, 1, 3) is m[13], the y translation.
inline double At(const float* m, int r, int c) { return m[r + 4 * c]; }

}  // namespace

bool IsAffineMatrix4(const float* m) {
  // Indices 3, 7, 11 and 15 form row 3 in column-major storage.
  return m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
}

void GetMatrix4Row(float* out, int i, const float* m) {
  // A row outside 0 to 3 yields the zero vector instead of reading outside m.
  if (i < 0 || i > 3) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  // The elements of a row lie 4 apart; row 1, for example, is m[1], m[5], m[9] and m[13].
  out[0] = m[i];
  out[1] = m[i + 4];
  out[2] = m[i + 8];
  out[3] = m[i + 12];
}

float* MultiplyMatrix4(const float* a, const float* b, float* out) {
  float r[16];
  // When both inputs are affine, the bottom row is skipped and written as an exact (0, 0, 0, 1)
  // instead of rounded sums.
  if (IsAffineMatrix4(a) && IsAffineMatrix4(b)) {
    // Upper 3x3 product, translation = B3 * ta + tb, exact bottom row.
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        // Result element (row, col) is the sum over k of b(row, k) * a(k, col), that is, b x a.
        double s = At(b, row, 0) * At(a, 0, col) + At(b, row, 1) * At(a, 1, col) +
                   At(b, row, 2) * At(a, 2, col);
        r[row + 4 * col] = static_cast<float>(s);
      }
      // Example: with both 3x3 parts the identity, a translating by (0, 2, 0) and b by (1, 0, 0),
      // the resulting translation is (1, 2, 0).
      double t = At(b, row, 0) * At(a, 0, 3) + At(b, row, 1) * At(a, 1, 3) +
                 At(b, row, 2) * At(a, 2, 3) + At(b, row, 3);
      r[row + 12] = static_cast<float>(t);
    }
    r[3] = r[7] = r[11] = 0.0f;
    r[15] = 1.0f;
  } else {
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) {
        double s = 0.0;
        for (int k = 0; k < 4; ++k) s += At(b, row, k) * At(a, k, col);
        r[row + 4 * col] = static_cast<float>(s);
      }
  }
  std::memcpy(out, r, sizeof(r));
  return out;
}

void ScaleMatrix4(float* out, const float* m, float s) {
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(double(m[i]) * double(s));
}

float* DivideMatrix4(const float* m, float* out, float s) {
  // With s equal to 0 the matrix is copied rather than divided by zero; with s equal to 1 the pass
  // is skipped. The copy is left out when out and m are the same array.
  if (s == 0.0f || s == 1.0f) {
    if (out != m) std::memcpy(out, m, sizeof(float) * 16);
    return out;
  }
  // Computes one reciprocal and multiplies each element by it.
  const double inv = 1.0 / double(s);
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(double(m[i]) * inv);
  return out;
}

float* TransposeMatrix4(float* out, const float* m) {
  // Builds the result in a local array so that out may be m, which InvertMatrix4 relies on.
  float r[16];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r[row + 4 * col] = m[col + 4 * row];
  std::memcpy(out, r, sizeof(r));
  return out;
}

float* InverseTransposeMatrix4(const float* m, float* out) {
  // Cofactors of the elements taken in stored order as rows; laid out in the
  // same order they form the transpose of the inverse.
  double s[16];
  for (int i = 0; i < 16; ++i) s[i] = m[i];
  double t[12];
  double c[16];

  // Products of pairs from stored elements 8 to 15, shared by cofactors c[0] to c[7].
  t[0] = s[10] * s[15];
  t[1] = s[11] * s[14];
  t[2] = s[9] * s[15];
  t[3] = s[11] * s[13];
  t[4] = s[9] * s[14];
  t[5] = s[10] * s[13];
  t[6] = s[8] * s[15];
  t[7] = s[11] * s[12];
  t[8] = s[8] * s[14];
  t[9] = s[10] * s[12];
  t[10] = s[8] * s[13];
  t[11] = s[9] * s[12];

  c[0] = (t[0] * s[5] + t[3] * s[6] + t[4] * s[7]) - (t[1] * s[5] + t[2] * s[6] + t[5] * s[7]);
  c[1] = (t[1] * s[4] + t[6] * s[6] + t[9] * s[7]) - (t[0] * s[4] + t[7] * s[6] + t[8] * s[7]);
  c[2] = (t[2] * s[4] + t[7] * s[5] + t[10] * s[7]) - (t[3] * s[4] + t[6] * s[5] + t[11] * s[7]);
  c[3] = (t[5] * s[4] + t[8] * s[5] + t[11] * s[6]) - (t[4] * s[4] + t[9] * s[5] + t[10] * s[6]);
  c[4] = (t[1] * s[1] + t[2] * s[2] + t[5] * s[3]) - (t[0] * s[1] + t[3] * s[2] + t[4] * s[3]);
  c[5] = (t[0] * s[0] + t[7] * s[2] + t[8] * s[3]) - (t[1] * s[0] + t[6] * s[2] + t[9] * s[3]);
  c[6] = (t[3] * s[0] + t[6] * s[1] + t[11] * s[3]) - (t[2] * s[0] + t[7] * s[1] + t[10] * s[3]);
  c[7] = (t[4] * s[0] + t[9] * s[1] + t[10] * s[2]) - (t[5] * s[0] + t[8] * s[1] + t[11] * s[2]);

  // The same pattern over elements 0 to 7, for c[8] to c[15].
  t[0] = s[2] * s[7];
  t[1] = s[3] * s[6];
  t[2] = s[1] * s[7];
  t[3] = s[3] * s[5];
  t[4] = s[1] * s[6];
  t[5] = s[2] * s[5];
  t[6] = s[0] * s[7];
  t[7] = s[3] * s[4];
  t[8] = s[0] * s[6];
  t[9] = s[2] * s[4];
  t[10] = s[0] * s[5];
  t[11] = s[1] * s[4];

  c[8] = (t[0] * s[13] + t[3] * s[14] + t[4] * s[15]) - (t[1] * s[13] + t[2] * s[14] + t[5] * s[15]);
  c[9] = (t[1] * s[12] + t[6] * s[14] + t[9] * s[15]) - (t[0] * s[12] + t[7] * s[14] + t[8] * s[15]);
  c[10] = (t[2] * s[12] + t[7] * s[13] + t[10] * s[15]) - (t[3] * s[12] + t[6] * s[13] + t[11] * s[15]);
  c[11] = (t[5] * s[12] + t[8] * s[13] + t[11] * s[14]) - (t[4] * s[12] + t[9] * s[13] + t[10] * s[14]);
  c[12] = (t[2] * s[10] + t[5] * s[11] + t[1] * s[9]) - (t[4] * s[11] + t[0] * s[9] + t[3] * s[10]);
  c[13] = (t[8] * s[11] + t[0] * s[8] + t[7] * s[10]) - (t[6] * s[10] + t[9] * s[11] + t[1] * s[8]);
  c[14] = (t[6] * s[9] + t[11] * s[11] + t[3] * s[8]) - (t[10] * s[11] + t[2] * s[8] + t[7] * s[9]);
  c[15] = (t[10] * s[10] + t[4] * s[8] + t[9] * s[9]) - (t[8] * s[9] + t[11] * s[10] + t[5] * s[8]);

  // Laplace expansion along stored elements 0 to 3 with their cofactors.
  const double det = s[0] * c[0] + s[1] * c[1] + s[2] * c[2] + s[3] * c[3];
  const float det_f = static_cast<float>(det);
  // The check is also made on the float value, because the division uses det_f; a determinant that
  // is nonzero in double but rounds to 0 in float also gives the identity.
  if (det == 0.0 || det_f == 0.0f) {
    SetIdentityMatrix4(out);
    return out;
  }
  float cof[16];
  for (int i = 0; i < 16; ++i) cof[i] = static_cast<float>(c[i]);
  return DivideMatrix4(cof, out, det_f);
}

float* InvertMatrix4(const float* m, float* out) {
  // Transposing the transpose of the inverse gives the inverse; for a singular m the identity
  // stays the identity.
  InverseTransposeMatrix4(m, out);
  return TransposeMatrix4(out, out);
}

Vec4f TransformPoint4(const float* m, float x, float y, float z, float w) {
  const double v[4] = {x, y, z, w};
  double r[4];
  // For an affine m the w row would reproduce w exactly, so only three rows are computed.
  const int rows = IsAffineMatrix4(m) ? 3 : 4;
  for (int row = 0; row < rows; ++row)
    r[row] = At(m, row, 0) * v[0] + At(m, row, 1) * v[1] + At(m, row, 2) * v[2] +
             At(m, row, 3) * v[3];
  if (rows == 3) r[3] = v[3];
  return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
          static_cast<float>(r[3])};
}

Point3f ProjectPoint4(const Vec4f& v) {
  // A w of 0 marks a direction, which is returned unchanged.
  if (v.w == 0.0f || v.w == 1.0f) return {v.x, v.y, v.z};
  return {v.x / v.w, v.y / v.w, v.z / v.w};
}

void SetIdentityMatrix4(float* m) {
  // i % 5 == 0 selects indices 0, 5, 10 and 15, the diagonal.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

const float* BiasMatrix4() {
  // The translation is at indices 12 to 14, so x = -1 maps to 0.5 * -1 + 0.5 = 0 and x = 1 maps to
  // 1.
  static const float bias[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f};
  return bias;
}

void ProjectiveTextureMatrix4(const float* projection, const float* view, float* out) {
  float pb[16];
  // Since MultiplyMatrix4(a, b) gives b x a, the first call yields Bias x P and the second yields
  // that product times V.
  MultiplyMatrix4(projection, BiasMatrix4(), pb);  // Bias x P
  MultiplyMatrix4(view, pb, out);                  // (Bias x P) x V
}
