/*
 * Builds meshes and point sets for tests, and moves them into and out of the global mesh record.
 * Box, Icosphere, NoisySphere and Grid return MeshData holding positions and index triangles,
 * while JitteredGrid returns bare points. LoadModel resets the system, copies a MeshData into
 * MeshRecord and derives normals and bounds. CurrentModel copies the record back out, so a test
 * can load a shape, run an operation and compare the result.
 */
#include "support/model_fixtures.h"

#include <cmath>
#include <map>
#include <random>
#include <utility>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"

namespace testing_support {

MeshData Box(const Vec3f& a, const Vec3f& b) {
  MeshData m;
  // Bit 0 of i picks x from b, bit 1 picks y and bit 2 picks z, so corner 5 (binary 101) is (b.x,
  // a.y, b.z).
  for (int i = 0; i < 8; ++i)
    m.positions.push_back({(i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z});
  // Faces as quads (outward, counter-clockwise), split into two triangles.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (auto& q : quads) {
    // Each quad is fanned from its first corner, giving 12 triangles in all.
    m.triangles.push_back({q[0], q[1], q[2]});
    m.triangles.push_back({q[0], q[2], q[3]});
  }
  return m;
}

MeshData Icosphere(int levels) {
  // t is the golden ratio; the 12 vertices lie on three orthogonal golden rectangles and are then
  // pushed onto the unit sphere.
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  MeshData m;
  m.positions = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                 {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  m.triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                 {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                 {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                 {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  for (auto& p : m.positions) p = NormalizeVector(p);
  for (int l = 0; l < levels; ++l) {
    // Each level splits every triangle into four. The map, keyed with the smaller index first,
    // gives an edge shared by two triangles a single midpoint. Level 1 yields 80 triangles and 42
    // vertices, and each further level multiplies the triangle count by four.
    std::map<std::pair<int, int>, int> mid;
    auto midpoint = [&](int a, int b) {
      auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      // The sum is formed before push_back, so growing positions never disturbs the vertices being
      // read; the midpoint is then pushed back out to the unit sphere.
      Vec3f p = NormalizeVector((m.positions[a] + m.positions[b]) * 0.5f);
      m.positions.push_back(p);
      int id = int(m.positions.size()) - 1;
      mid[key] = id;
      return id;
    };
    std::vector<Triangle> next;
    for (auto& tr : m.triangles) {
      int a = midpoint(tr[0], tr[1]), b = midpoint(tr[1], tr[2]), c = midpoint(tr[2], tr[0]);
      next.push_back({tr[0], a, c});
      next.push_back({tr[1], b, a});
      next.push_back({tr[2], c, b});
      next.push_back({a, b, c});
    }
    m.triangles = std::move(next);
  }
  return m;
}

MeshData NoisySphere() {
  MeshData sphere = Icosphere(4);
  // The fixed seed gives the same points on every call. Each unit-sphere vertex is rescaled to
  // radius 50 plus normal noise with deviation 0.5.
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.5f);
  for (Vec3f& p : sphere.positions) {
    const float r = 50.0f + noise(random);
    const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    p = {p.x / len * r, p.y / len * r, p.z / len * r};
  }
  return sphere;
}

MeshData Grid(int nx, int ny, float cell) {
  MeshData m;
  for (int y = 0; y <= ny; ++y)
    for (int x = 0; x <= nx; ++x) m.positions.push_back({x * cell, y * cell, 0.0f});
  // Vertices run row by row with x fastest, so id(x, y) is y * (nx + 1) + x; for nx = 2, id(1, 1)
  // is 4. Each cell is cut along its diagonal from (x, y) to (x + 1, y + 1).
  auto id = [&](int x, int y) { return y * (nx + 1) + x; };
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      m.triangles.push_back({id(x, y), id(x + 1, y), id(x + 1, y + 1)});
      m.triangles.push_back({id(x, y), id(x + 1, y + 1), id(x, y + 1)});
    }
  return m;
}

std::vector<Vec3f> JitteredGrid(int nx, int ny, float jitter, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-jitter, jitter);
  std::vector<Vec3f> p;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) p.emplace_back(float(i) + u(rng), float(j) + u(rng), u(rng));
  return p;
}

void LoadModel(const MeshData& mesh) {
  ResetSystem(true);
  // The counts are stored before AllocateMeshArrays and are the lengths the copies below use;
  // normals and bounds are derived only once the arrays are filled.
  MeshRecord.VertexCount = int32_t(mesh.positions.size());
  MeshRecord.TriangleCount = int32_t(mesh.triangles.size());
  AllocateMeshArrays();
  CopyPoints(MeshRecord.VertexCount, mesh.positions.data(), MeshRecord.Positions);
  CopyTriangles(MeshRecord.TriangleCount, mesh.triangles.data(), MeshRecord.Triangles);
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  RefreshBoundsCenterExtent();
}

MeshData CurrentModel() {
  MeshData m;
  // A null array gives an empty list.
  if (MeshRecord.Positions)
    m.positions.assign(MeshRecord.Positions, MeshRecord.Positions + MeshRecord.VertexCount);
  if (MeshRecord.Triangles)
    m.triangles.assign(MeshRecord.Triangles, MeshRecord.Triangles + MeshRecord.TriangleCount);
  return m;
}

}  // namespace testing_support
