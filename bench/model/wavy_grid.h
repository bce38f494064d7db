#pragma once
// The benchmarks' common input: a wavy height field of kWavyGridCells x
// kWavyGridCells cells (1001 x 1001 vertices, 2,000,000 triangles).
#include <cmath>
#include <vector>

#include "model/types.h"

constexpr int kWavyGridCells = 1000;
constexpr int kWavyGridVertices = (kWavyGridCells + 1) * (kWavyGridCells + 1);
constexpr int kWavyGridTriangles = 2 * kWavyGridCells * kWavyGridCells;

// Fills kWavyGridVertices positions and kWavyGridTriangles triangles.
inline void FillWavyGrid(Vec3f* positions, Triangle* triangles) {
  const int n = kWavyGridCells + 1;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      positions[y * n + x] =
          Vec3f(float(x), float(y), 10.0f * std::sin(x * 0.05f) * std::cos(y * 0.04f));
  int t = 0;
  for (int y = 0; y < kWavyGridCells; ++y)
    for (int x = 0; x < kWavyGridCells; ++x) {
      const int a = y * n + x;
      triangles[t++] = Triangle(a, a + 1, a + n + 1);
      triangles[t++] = Triangle(a, a + n + 1, a + n);
    }
}

struct WavyGridMesh {
  std::vector<Vec3f> positions;
  std::vector<Triangle> triangles;
};

// The grid, made once per program.
inline const WavyGridMesh& WavyGrid() {
  static const WavyGridMesh grid = [] {
    WavyGridMesh g;
    g.positions.resize(kWavyGridVertices);
    g.triangles.resize(kWavyGridTriangles);
    FillWavyGrid(g.positions.data(), g.triangles.data());
    return g;
  }();
  return grid;
}
