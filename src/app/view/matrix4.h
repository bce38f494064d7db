#pragma once
// 4x4 float matrices in the storage order of OpenGL's fixed-function matrices
// (column-major: element (r, c) at index r + 4c, translation at 12, 13, 14),
// so a matrix read back with glGetFloatv is combined, inverted and applied
// without conversion. Products and sums are formed in double precision.

struct Vec4f {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};
struct Point3f {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// True when the bottom row is exactly (0, 0, 0, 1).
bool IsAffineMatrix4(const float* m);

// Row i of m as a 4-vector; the zero vector for i outside 0..3.
void GetMatrix4Row(float* out, int i, const float* m);
// out = b x a (the second operand on the left). out may alias a or b.
float* MultiplyMatrix4(const float* a, const float* b, float* out);
void ScaleMatrix4(float* out, const float* m, float s);
// out = m / s; a plain copy when s is 0 or 1.
float* DivideMatrix4(const float* m, float* out, float s);
float* TransposeMatrix4(float* out, const float* m);
// Transpose of the inverse, by cofactors; the identity for a singular m.
float* InverseTransposeMatrix4(const float* m, float* out);
// Inverse of m; the identity for a singular m.
float* InvertMatrix4(const float* m, float* out);
// m x (x, y, z, w); an affine m passes w through.
Vec4f TransformPoint4(const float* m, float x, float y, float z, float w);
// (x, y, z) / w, without division when w is 0 or 1.
Point3f ProjectPoint4(const Vec4f& v);

void SetIdentityMatrix4(float* m);
// The texture-space bias: scale 0.5 and translate 0.5 in x, y and z.
const float* BiasMatrix4();
// Bias x projection x view, the texture matrix of projective texturing.
void ProjectiveTextureMatrix4(const float* projection, const float* view, float* out);
