/*
 * Plain value types for the model's per-vertex and per-triangle arrays, with inline vector
 * arithmetic and exact-equality comparisons. Default-constructed values are all zero, except
 * alpha, which is 1.
 */
#pragma once
// Element types of the model arrays.
#include <cmath>
#include <cstdint>

struct Vec3f {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  Vec3f() = default;
  constexpr Vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

// Three vertex indices into the position array. operator[] does no bounds check, so k must be 0, 1
// or 2.
struct Triangle {
  int32_t v[3] = {0, 0, 0};
  Triangle() = default;
  constexpr Triangle(int32_t a, int32_t b, int32_t c) : v{a, b, c} {}
  int32_t& operator[](int k) { return v[k]; }
  int32_t operator[](int k) const { return v[k]; }
};

struct TexCoord {
  float u = 0.0f, v = 0.0f;
};

// Alpha defaults to 1, so a colour built from three components is opaque.
struct ColorRGBA {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
  ColorRGBA() = default;
  constexpr ColorRGBA(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
};

inline Vec3f operator+(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3f operator-(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f operator*(const Vec3f& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3f& operator+=(Vec3f& a, const Vec3f& b) {
  a.x += b.x;
  a.y += b.y;
  a.z += b.z;
  return a;
}
// Comparison is exact per component: 0.0 equals -0.0, and a NaN component is never equal, even to
// itself.
inline bool operator==(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const Vec3f& a, const Vec3f& b) { return !(a == b); }
inline float Dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: Cross((1, 0, 0), (0, 1, 0)) gives (0, 0, 1).
inline Vec3f Cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Vec3f& a) { return std::sqrt(Dot(a, a)); }

inline bool operator==(const Triangle& a, const Triangle& b) {
  return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2];
}
inline bool operator==(const ColorRGBA& a, const ColorRGBA& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
inline bool operator==(const TexCoord& a, const TexCoord& b) { return a.u == b.u && a.v == b.v; }

// v / |v| without a zero check: callers pass non-zero vectors.
inline Vec3f NormalizeVector(const Vec3f& v) {
  float len = Length(v);
  return {v.x / len, v.y / len, v.z / len};
}

inline Vec3f AbsVector(const Vec3f& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
