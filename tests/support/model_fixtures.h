#pragma once
// Small meshes for tests and helpers that put them into the current model.
#include <vector>

#include "model/types.h"

namespace testing_support {

struct MeshData {
  std::vector<Vec3f> positions;
  std::vector<Triangle> triangles;
};

// Axis-aligned box, 8 vertices, 12 triangles turning counter-clockwise seen
// from outside.
MeshData Box(const Vec3f& min, const Vec3f& max);
inline MeshData UnitCube() { return Box({0, 0, 0}, {1, 1, 1}); }
// Unit icosahedron subdivided `levels` times and pushed onto the unit sphere.
MeshData Icosphere(int levels);
// Icosphere(4) with each vertex at radius 50 plus normal noise of sigma 0.5
// (seed 3): the noisy sphere the smoothing checks denoise.
MeshData NoisySphere();
// (nx + 1) x (ny + 1) vertices on z = 0, two triangles per cell.
MeshData Grid(int nx, int ny, float cell = 1.0f);
// A scanned patch as points: nx x ny at unit spacing, each moved by up to
// `jitter` in x, y and z (uniform, from `seed`), row by row.
std::vector<Vec3f> JitteredGrid(int nx, int ny, float jitter, unsigned seed);

// ResetSystem(true), then the data as the current model with face and vertex
// normals and bounds.
void LoadModel(const MeshData& mesh);
// The current model's arrays as MeshData.
MeshData CurrentModel();

}  // namespace testing_support
