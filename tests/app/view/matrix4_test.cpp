// The 4x4 routines against Eigen, and their edge cases.
#include "app/view/matrix4.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using Mat = Eigen::Matrix4d;

// Reads the array column-major: element (r, c) sits at m[r + 4 * c], so m[12], m[13] and m[14]
// hold the translation column and m[3], m[7], m[11] and m[15] the bottom row.
Mat ToEigen(const float* m) {
  Mat e;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) e(r, c) = m[r + 4 * c];
  return e;
}

void ExpectNear(const Mat& expected, const float* actual, double tolerance) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(expected(r, c), actual[r + 4 * c], tolerance) << "row " << r << " col " << c;
}

// Entries are drawn uniformly from [-3, 3]; with affine set, the bottom row becomes exactly (0, 0,
// 0, 1), so the matrix is an affine transform.
void RandomMatrix(std::mt19937& rng, float* m, bool affine) {
  std::uniform_real_distribution<float> d(-3.0f, 3.0f);
  for (int i = 0; i < 16; ++i) m[i] = d(rng);
  if (affine) {
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
  }
}

// Rotation of `degrees` about z followed by a translation.
void RotationTranslation(float degrees, float tx, float ty, float tz, float* m) {
  const double a = degrees * M_PI / 180.0;
  SetIdentityMatrix4(m);
  // Column 0 is (cos, sin) and column 1 is (-sin, cos), a counter-clockwise turn about z; for 30
  // degrees that is cos 0.866 and sin 0.5.
  m[0] = float(std::cos(a));
  m[1] = float(std::sin(a));
  m[4] = float(-std::sin(a));
  m[5] = float(std::cos(a));
  m[12] = tx;
  m[13] = ty;
  m[14] = tz;
}

TEST(Matrix4, ProductPutsTheSecondOperandOnTheLeftForEveryAffinity) {
  std::mt19937 rng(7);
  for (int a_affine = 0; a_affine < 2; ++a_affine)
    for (int b_affine = 0; b_affine < 2; ++b_affine) {
      float a[16], b[16], out[16];
      RandomMatrix(rng, a, a_affine);
      RandomMatrix(rng, b, b_affine);
      MultiplyMatrix4(a, b, out);
      // The expected value is b times a, so MultiplyMatrix4(a, b, out) applies a first and then b
      // to a column vector.
      ExpectNear(ToEigen(b) * ToEigen(a), out, 1e-5);
    }
}

TEST(Matrix4, AffineProductHasAnExactBottomRowAndMayAliasItsOperands) {
  float a[16], b[16], out[16];
  RotationTranslation(33.0f, 1.5f, -2.0f, 0.25f, a);
  RotationTranslation(-71.0f, 0.1f, 0.2f, 0.3f, b);
  a[2] = 0.1234567f;  // not a pure rotation: rounding differs per element
  MultiplyMatrix4(a, b, out);
  EXPECT_EQ(out[3], 0.0f);
  EXPECT_EQ(out[7], 0.0f);
  EXPECT_EQ(out[11], 0.0f);
  EXPECT_EQ(out[15], 1.0f);
  // Taken before the in-place call, because that call overwrites a.
  const Mat expected = ToEigen(b) * ToEigen(a);
  MultiplyMatrix4(a, b, a);  // in place
  ExpectNear(expected, a, 1e-6);
}

TEST(Matrix4, InverseMatchesEigenAndInverseTransposeIsItsTranspose) {
  std::mt19937 rng(11);
  for (int k = 0; k < 20; ++k) {
    float m[16], inv[16], inv_t[16];
    RandomMatrix(rng, m, k % 2 == 0);
    const Mat e = ToEigen(m);
    // Skips draws with |det| under 0.01, where float rounding in the inverse would swamp the
    // comparison.
    if (std::fabs(e.determinant()) < 1e-2) continue;
    InvertMatrix4(m, inv);
    // The tolerance is relative: 1e-3 times the largest magnitude in the true inverse.
    ExpectNear(e.inverse(), inv, 1e-3 * e.inverse().cwiseAbs().maxCoeff());
    InverseTransposeMatrix4(m, inv_t);
    ExpectNear(e.inverse().transpose(), inv_t, 1e-3 * e.inverse().cwiseAbs().maxCoeff());
  }
}

TEST(Matrix4, InverseOfRotationThenTranslationIsTransposedRotationAndBackRotatedTranslation) {
  float m[16], inv[16];
  RotationTranslation(30.0f, 4.0f, -1.0f, 2.0f, m);
  InvertMatrix4(m, inv);
  // Transposed rotation.
  EXPECT_NEAR(inv[0], m[0], 1e-6);
  // inv[1] is row 1, column 0 of the inverse; for a transposed rotation that equals row 0, column
  // 1 of m, which is stored at m[4].
  EXPECT_NEAR(inv[1], m[4], 1e-6);
  EXPECT_NEAR(inv[4], m[1], 1e-6);
  EXPECT_NEAR(inv[5], m[5], 1e-6);
  // -(R^T t)
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  // With t = (4, -1), the x part of R^T t is c*4 + s*(-1) = 3.464 - 0.5 = 2.964, so inv[12] should
  // be about -2.964.
  EXPECT_NEAR(inv[12], -(c * 4.0 + s * -1.0), 1e-5);
  EXPECT_NEAR(inv[13], -(-s * 4.0 + c * -1.0), 1e-5);
  EXPECT_NEAR(inv[14], -2.0, 1e-6);
  EXPECT_NEAR(inv[15], 1.0, 1e-6);
}

TEST(Matrix4, SingularMatrixInvertsToIdentity) {
  // Column 1 (2, 4, 6, 8) is twice column 0 (1, 2, 3, 4), so the determinant is zero.
  float m[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 5, 5, 5};  // two dependent columns
  float out[16];
  InvertMatrix4(m, out);
  ExpectNear(Mat::Identity(), out, 0.0);
  float zero[16] = {};
  InverseTransposeMatrix4(zero, out);
  ExpectNear(Mat::Identity(), out, 0.0);
}

TEST(Matrix4, DivideCopiesForZeroAndOneAndScalesOtherwise) {
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = float(i) - 3.5f;
  for (float s : {0.0f, 1.0f}) {
    float out[16];
    DivideMatrix4(m, out, s);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], m[i]);
  }
  float out[16];
  DivideMatrix4(m, out, 4.0f);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], m[i] / 4.0f);
  // The check makes out the scaled copy of m, so here the destination comes first, the reverse of
  // DivideMatrix4's order.
  ScaleMatrix4(out, m, -2.0f);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], m[i] * -2.0f);
}

TEST(Matrix4, RowsTransformAndProjection) {
  float m[16];
  // With m[i] = i + 1 stored column-major, row 1 is m[1], m[5], m[9] and m[13], that is 2, 6, 10
  // and 14.
  for (int i = 0; i < 16; ++i) m[i] = float(i + 1);
  float row[4];
  GetMatrix4Row(row, 1, m);
  EXPECT_EQ(row[0], 2.0f);
  EXPECT_EQ(row[1], 6.0f);
  EXPECT_EQ(row[2], 10.0f);
  EXPECT_EQ(row[3], 14.0f);
  for (int i : {-1, 4}) {
    GetMatrix4Row(row, i, m);
    for (float v : row) EXPECT_EQ(v, 0.0f);
  }

  // Not affine: all four rows.
  const Vec4f v = TransformPoint4(m, 1, 2, 3, 4);
  const Eigen::Vector4d e = ToEigen(m) * Eigen::Vector4d(1, 2, 3, 4);
  EXPECT_FLOAT_EQ(v.x, float(e.x()));
  EXPECT_FLOAT_EQ(v.w, float(e.w()));
  // Affine: w passes through.
  float t[16];
  RotationTranslation(0.0f, 1, 2, 3, t);
  // The translation (1, 2, 3) is scaled by w = 5: x = 1 + 1 * 5, y = 1 + 2 * 5, z = 1 + 3 * 5.
  const Vec4f p = TransformPoint4(t, 1, 1, 1, 5);
  EXPECT_FLOAT_EQ(p.x, 1 + 5);
  EXPECT_FLOAT_EQ(p.y, 1 + 10);
  EXPECT_FLOAT_EQ(p.z, 1 + 15);
  EXPECT_FLOAT_EQ(p.w, 5);

  const Point3f no_division = ProjectPoint4({2, 4, 6, 0});
  EXPECT_EQ(no_division.x, 2.0f);
  EXPECT_EQ(no_division.z, 6.0f);
  const Point3f divided = ProjectPoint4({2, 4, 6, 2});
  EXPECT_EQ(divided.x, 1.0f);
  EXPECT_EQ(divided.y, 2.0f);
  EXPECT_EQ(divided.z, 3.0f);
}

TEST(Matrix4, ProjectiveTextureMatrixIsBiasTimesProjectionTimesView) {
  std::mt19937 rng(3);
  float p[16], v[16], t[16];
  RandomMatrix(rng, p, false);
  RandomMatrix(rng, v, true);
  ProjectiveTextureMatrix4(p, v, t);
  // The bias maps each clip coordinate x in [-1, 1] to 0.5 * x + 0.5 in [0, 1] and leaves w alone.
  Mat bias = Mat::Identity() * 0.5;
  bias(3, 3) = 1.0;
  bias(0, 3) = bias(1, 3) = bias(2, 3) = 0.5;
  ExpectNear(bias * ToEigen(p) * ToEigen(v), t, 1e-4);
}

}  // namespace
