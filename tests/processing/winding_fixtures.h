#pragma once
// Meshes for the winding and subdivision tests, and the consistency check.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "support/model_fixtures.h"

namespace winding_test {

using testing_support::MeshData;

// Number of edges used by exactly two triangles that run it the same way
// (0 for a consistently wound surface).
inline int InconsistentEdges(const std::vector<Triangle>& triangles) {
  std::map<std::pair<int32_t, int32_t>, int> directed;
  for (const Triangle& t : triangles)
    for (int k = 0; k < 3; ++k) ++directed[{t[k], t[(k + 1) % 3]}];
  int bad = 0;
  for (const auto& [e, n] : directed) {
    const auto reverse = directed.find({e.second, e.first});
    if (n == 2 && reverse == directed.end()) ++bad;
  }
  return bad;
}

// A band of `columns` quads (two triangles each, wound alike) around a circle
// of radius `radius`; with `twist` the band makes a half turn and closes as a
// Moebius strip, otherwise it stays open at the ends.
inline MeshData Band(int columns, bool twist, float radius = 100.0f) {
  MeshData m;
  for (int i = 0; i < columns; ++i) {
    const double a = 2 * M_PI * i / columns, half = twist ? a / 2 : 0.0;
    for (int side : {-1, 1}) {
      const double r = radius + side * std::cos(half);
      m.positions.push_back({float(r * std::cos(a)), float(r * std::sin(a)),
                             float(side * std::sin(half))});
    }
  }
  const int quads = twist ? columns : columns - 1;
  for (int i = 0; i < quads; ++i) {
    int b0 = 2 * i, t0 = 2 * i + 1, b1 = 2 * ((i + 1) % columns), t1 = b1 + 1;
    if (twist && i == columns - 1) std::swap(b1, t1);
    m.triangles.push_back({b0, b1, t1});
    m.triangles.push_back({b0, t1, t0});
  }
  return m;
}

// A closed torus of n x m quads, every vertex of valence 6.
inline MeshData Torus(int n, int m, float major = 1.0f, float minor = 0.35f) {
  MeshData t;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      const double u = 2 * M_PI * i / n, v = 2 * M_PI * j / m;
      t.positions.push_back({float((major + minor * std::cos(v)) * std::cos(u)),
                             float((major + minor * std::cos(v)) * std::sin(u)),
                             float(minor * std::sin(v))});
    }
  auto at = [&](int i, int j) { return ((i + n) % n) * m + (j + m) % m; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      t.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      t.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return t;
}

inline void Flip(Triangle& t) { std::swap(t.v[0], t.v[2]); }

}  // namespace winding_test
