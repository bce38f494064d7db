#pragma once
// Meshes and table set-up shared by the smoothing tests.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "model/adjacency.h"
#include "model/mesh_record.h"
#include "processing/smoothing.h"
#include "support/model_fixtures.h"

namespace smoothing_test {

using testing_support::MeshData;

// A fan of `ring` triangles around vertex 0 at the origin; ring vertex k at
// angle 2 pi k / ring with the given radius and height.
inline MeshData Fan(int ring, float (*radius)(int), float (*height)(int)) {
  MeshData m;
  m.positions.push_back({0, 0, 0});
  for (int k = 0; k < ring; ++k) {
    const double a = 2 * M_PI * k / ring;
    m.positions.push_back(
        {float(radius(k) * std::cos(a)), float(radius(k) * std::sin(a)), height(k)});
  }
  for (int k = 0; k < ring; ++k) m.triangles.push_back({0, 1 + k, 1 + (k + 1) % ring});
  return m;
}

inline MeshData RegularHexagonalFan() {
  return Fan(6, [](int) { return 1.0f; }, [](int) { return 0.0f; });
}

// Six triangles around a vertex lifted off an uneven ring.
inline MeshData IrregularFan() {
  MeshData m = Fan(
      6, [](int k) { return 1.0f + 0.15f * float(k % 3); },
      [](int k) { return 0.2f * float((k * 7) % 5) - 0.4f; });
  m.positions[0] = {0.1f, -0.05f, 0.3f};
  return m;
}

// Moves every vertex by up to `amount` on each axis (fixed seed).
inline MeshData Jittered(MeshData m, float amount, unsigned seed = 5) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-amount, amount);
  for (Vec3f& p : m.positions) p = p + Vec3f(d(rng), d(rng), d(rng));
  return m;
}

inline MeshData NoisyGrid() { return Jittered(testing_support::Grid(6, 5, 0.4f), 0.08f); }
inline MeshData NoisySphere() { return Jittered(testing_support::Icosphere(2), 0.05f, 9); }

// A grid with one zero-length edge (two vertices at one place) and a
// vertex that no triangle uses.
inline MeshData Degenerate() {
  MeshData m = Jittered(testing_support::Grid(3, 2, 1.0f), 0.1f, 3);
  m.positions[6] = m.positions[5];
  m.positions.push_back({5, 5, 5});
  return m;
}

// The same mesh numbered as the vertex merge numbers it (the order in which
// the triangles, corner by corner, first meet a vertex), so that the merge of
// a table rebuild renumbers nothing.
inline MeshData InMergeOrder(const MeshData& m) {
  std::vector<int32_t> new_of(m.positions.size(), -1);
  MeshData out;
  for (const Triangle& t : m.triangles)
    for (int k = 0; k < 3; ++k)
      if (new_of[size_t(t[k])] < 0) {
        new_of[size_t(t[k])] = int32_t(out.positions.size());
        out.positions.push_back(m.positions[size_t(t[k])]);
      }
  for (const Triangle& t : m.triangles)
    out.triangles.push_back({new_of[size_t(t[0])], new_of[size_t(t[1])], new_of[size_t(t[2])]});
  return out;
}

// Ends of the edges that one triangle alone uses.
inline std::vector<bool> BorderVertices(const MeshData& m) {
  std::map<std::pair<int32_t, int32_t>, int> uses;
  for (const Triangle& t : m.triangles)
    for (int k = 0; k < 3; ++k)
      ++uses[{std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])}];
  std::vector<bool> border(m.positions.size(), false);
  for (const auto& [edge, n] : uses)
    if (n == 1) border[size_t(edge.first)] = border[size_t(edge.second)] = true;
  return border;
}

// The mesh as the current model with both tables built for it as it is
// (no merge of coincident vertices), border flags set.
inline SmoothingMesh LoadWithTables(const MeshData& mesh) {
  testing_support::LoadModel(mesh);
  AllocateVertexAdjacency(MeshRecord.VertexCount);
  BuildVertexAdjacency(MeshRecord.Positions, MeshRecord.Triangles, MeshRecord.VertexCount,
                       MeshRecord.TriangleCount, MeshRecord.VertexAdjacencyTable);
  RebuildBorderEdges();
  MeshRecord.VertexAdjacencyStale = 0;
  MeshRecord.TriangleAdjacencyStale = 0;
  return CurrentModelSmoothingMesh();
}

// A folder of its own under /tmp, removed at the end.
struct ScratchFolder {
  std::string dir;
  ScratchFolder() {
    char pattern[] = "/tmp/sorvane-smoothing-check-XXXXXX";
    if (mkdtemp(pattern)) dir = pattern;
  }
  ~ScratchFolder() {
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
};

// An ASCII OFF file of triangles.
inline bool ReadOff(const std::string& path, MeshData& m) {
  std::ifstream in(path);
  std::string magic;
  int nv = 0, nf = 0, ne = 0;
  if (!(in >> magic >> nv >> nf >> ne) || magic != "OFF") return false;
  m.positions.resize(size_t(nv));
  for (Vec3f& p : m.positions)
    if (!(in >> p.x >> p.y >> p.z)) return false;
  for (int f = 0; f < nf; ++f) {
    int n = 0, a = 0, b = 0, c = 0;
    if (!(in >> n >> a >> b >> c) || n != 3) return false;
    m.triangles.push_back({a, b, c});
  }
  return true;
}

}  // namespace smoothing_test
