#include "model/model_refresh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "support/model_fixtures.h"

namespace {

using testing_support::LoadModel;
using testing_support::MeshData;

constexpr float kPi = 3.14159265358979f;

void ExpectVecNear(const Vec3f& a, const Vec3f& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

bool AllFinite(const Vec3f* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y) || !std::isfinite(v[i].z)) return false;
  return true;
}

class ModelRefresh : public testing::Test {
 protected:
  void TearDown() override { ResetSystem(true); }
};

MeshData RightTriangle() {
  MeshData m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.triangles = {{0, 1, 2}};
  return m;
}

TEST_F(ModelRefresh, WeightingsOnARightTriangle) {
  LoadModel(RightTriangle());
  for (int v = 0; v < 3; ++v) ExpectVecNear(MeshRecord.VertexNormals[v], {0, 0, 1});

  ComputeVertexNormalsAngleWeighted();
  ExpectVecNear(MeshRecord.VertexNormals[0], {0, 0, kPi / 2});
  ExpectVecNear(MeshRecord.VertexNormals[1], {0, 0, kPi / 4});
  ExpectVecNear(MeshRecord.VertexNormals[2], {0, 0, kPi / 4});

  ComputeVertexNormalsNelsonMax();
  ExpectVecNear(MeshRecord.VertexNormals[0], {0, 0, 1});
  ExpectVecNear(MeshRecord.VertexNormals[1], {0, 0, 0.5f});
  ExpectVecNear(MeshRecord.VertexNormals[2], {0, 0, 0.5f});

  // The accumulating form adds to what is there.
  AccumulateVertexNormalsNelsonMax();
  ExpectVecNear(MeshRecord.VertexNormals[1], {0, 0, 1.0f});
}

TEST_F(ModelRefresh, WeightingsOnACube) {
  LoadModel(testing_support::UnitCube());
  const float s = 1.0f / std::sqrt(3.0f);
  // Vertex 0 sees two triangles of each of its three faces.
  ExpectVecNear(MeshRecord.VertexNormals[0], {-s, -s, -s});
  // Vertex 1 sees one triangle of -z and -y and both of +x.
  const float l = std::sqrt(6.0f);
  ExpectVecNear(MeshRecord.VertexNormals[1], {2 / l, -1 / l, -1 / l});

  ComputeVertexNormalsAngleWeighted();
  // Every face contributes its full right angle (two 45-degree corners or one
  // 90-degree corner) at every vertex.
  ExpectVecNear(MeshRecord.VertexNormals[0], {-kPi / 2, -kPi / 2, -kPi / 2});
  ExpectVecNear(MeshRecord.VertexNormals[1], {kPi / 2, -kPi / 2, -kPi / 2});
}

TEST_F(ModelRefresh, WeightingsPointOutwardOnAnIcosphere) {
  LoadModel(testing_support::Icosphere(2));
  using Fn = void (*)();
  for (Fn weighting : {Fn(nullptr), Fn(ComputeVertexNormalsAngleWeighted),
                       Fn(ComputeVertexNormalsNelsonMax)}) {
    if (weighting) weighting();
    for (int v = 0; v < MeshRecord.VertexCount; ++v) {
      Vec3f n = NormalizeVector(MeshRecord.VertexNormals[v]);
      EXPECT_GT(Dot(n, MeshRecord.Positions[v]), 0.995f) << v;
    }
  }
}

TEST_F(ModelRefresh, DegenerateTrianglesContributeNothing) {
  MeshData m = RightTriangle();
  m.positions.push_back({5, 5, 5});
  m.triangles.push_back({1, 1, 3});  // two equal corners
  m.triangles.push_back({3, 3, 3});  // a point
  LoadModel(m);
  ExpectVecNear(MeshRecord.FaceNormals[1], {0, 0, 0}, 0);
  ExpectVecNear(MeshRecord.VertexNormals[1], {0, 0, 1});
  ExpectVecNear(MeshRecord.VertexNormals[3], {0, 0, 0}, 0);
  using Fn = void (*)();
  for (Fn weighting : {ComputeVertexNormalsAngleWeighted, ComputeVertexNormalsNelsonMax}) {
    weighting();
    EXPECT_TRUE(AllFinite(MeshRecord.VertexNormals, MeshRecord.VertexCount));
    ExpectVecNear(MeshRecord.VertexNormals[3], {0, 0, 0}, 0);
  }
}

// The weighting written out plainly, one scalar division per corner, after
// the raw face normals: what the one-pass form must equal to the bit.
void ReferenceRawFaceAndNelsonMax(std::vector<Vec3f>& faces, std::vector<Vec3f>& vertices) {
  const Vec3f* p = MeshRecord.Positions;
  faces.assign(size_t(MeshRecord.TriangleCount), Vec3f());
  vertices.assign(size_t(MeshRecord.VertexCount), Vec3f());
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Triangle& tri = MeshRecord.Triangles[t];
    faces[size_t(t)] = Cross(p[tri[1]] - p[tri[0]], p[tri[2]] - p[tri[0]]);
  }
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Vec3f fn = faces[size_t(t)];
    if (fn.x == 0 && fn.y == 0 && fn.z == 0) continue;
    const Triangle& tri = MeshRecord.Triangles[t];
    for (int k = 0; k < 3; ++k) {
      const Vec3f a = p[tri[(k + 1) % 3]] - p[tri[k]], b = p[tri[(k + 2) % 3]] - p[tri[k]];
      const float w = Dot(a, a) * Dot(b, b);
      if (w > 0.0f) vertices[size_t(tri[k])] += fn * (1.0f / w);
    }
  }
}

// 400 random points over many scales (weights that overflow to infinity and
// underflow to zero) and 3,000 random triangles over the first max_corner + 1
// of them, then a triangle with a repeated corner and a point.
MeshData RandomScaledMesh(unsigned seed, int32_t max_corner) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-30, 30);
  MeshData m;
  for (int i = 0; i < 400; ++i) {
    const float s = std::ldexp(1.0f, exponent(rng));
    m.positions.push_back({unit(rng) * s, unit(rng) * s, unit(rng) * s});
  }
  std::uniform_int_distribution<int32_t> corner(0, max_corner);
  for (int i = 0; i < 3000; ++i) m.triangles.push_back({corner(rng), corner(rng), corner(rng)});
  m.triangles.push_back({5, 5, 9});
  m.triangles.push_back({7, 7, 7});
  return m;
}

TEST_F(ModelRefresh, OnePassFaceAndNelsonMaxNormalsEqualTheTwoPassesToTheBit) {
  // Random corners over many scales (weights that overflow to infinity and
  // underflow to zero), shared vertices, repeated corners and a point.
  LoadModel(RandomScaledMesh(7, 399));
  std::vector<Vec3f> faces, vertices;
  ReferenceRawFaceAndNelsonMax(faces, vertices);
  const size_t nf = faces.size() * sizeof(Vec3f), nv = vertices.size() * sizeof(Vec3f);

  MeshRecord.VertexNormals[0] = Vec3f(9, 9, 9);  // stale sums are cleared
  ComputeRawFaceAndNelsonMaxVertexNormals();
  EXPECT_EQ(std::memcmp(MeshRecord.FaceNormals, faces.data(), nf), 0);
  EXPECT_EQ(std::memcmp(MeshRecord.VertexNormals, vertices.data(), nv), 0);

  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  ComputeRawFaceNormals();
  ComputeVertexNormalsNelsonMax();
  EXPECT_EQ(std::memcmp(MeshRecord.FaceNormals, faces.data(), nf), 0);
  EXPECT_EQ(std::memcmp(MeshRecord.VertexNormals, vertices.data(), nv), 0);
}

TEST_F(ModelRefresh, OnePassFaceAndVertexNormalsEqualTheTwoPassesToTheBit) {
  // Random corners over many scales, shared vertices, repeated corners, a
  // point, and a vertex no triangle uses (its stale normal cleared to 0);
  // vertex counts with and without a remainder of four, each run twice and
  // after a larger model (sums left over would show).
  for (const int32_t extra : {0, 3, 1}) {
    SCOPED_TRACE(extra);
    MeshData mesh = RandomScaledMesh(11, 398);
    for (int32_t i = 0; i < extra; ++i) mesh.positions.push_back({1.0f, 2.0f, float(i)});
    if (extra == 3) mesh.triangles.push_back({400, 401, 3});
    LoadModel(mesh);
    ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                       MeshRecord.Triangles);
    UpdateVertexNormals();
    const std::vector<Vec3f> faces(MeshRecord.FaceNormals,
                                   MeshRecord.FaceNormals + MeshRecord.TriangleCount);
    const std::vector<Vec3f> vertices(MeshRecord.VertexNormals,
                                      MeshRecord.VertexNormals + MeshRecord.VertexCount);
    EXPECT_EQ(vertices[399], Vec3f(0, 0, 0));

    for (int run = 0; run < 2; ++run) {
      for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t)
        MeshRecord.FaceNormals[t] = Vec3f(9, 9, 9);
      for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
        MeshRecord.VertexNormals[v] = Vec3f(9, 9, 9);
      ComputeFaceAndVertexNormals();
      EXPECT_EQ(std::memcmp(MeshRecord.FaceNormals, faces.data(), faces.size() * sizeof(Vec3f)), 0);
      EXPECT_EQ(
          std::memcmp(MeshRecord.VertexNormals, vertices.data(), vertices.size() * sizeof(Vec3f)),
          0);
    }
  }
}

// A small mesh for the one-pass paths' remainders: vertex_count points over
// many scales (one with a NaN, one at infinity: zero or NaN face normals;
// the first triangle's normal is NaN), triangle_count
// random triangles over every vertex but vertex 5 (its sum stays zero), the
// last vertex among them, with a repeated corner and a point now and then. With 48 corners over so
// few vertices, a group of sixteen triangles repeats vertices and about half the groups use the
// last one.
MeshData SmallRandomMesh(unsigned seed, int32_t vertex_count, int32_t triangle_count) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-20, 20);
  MeshData m;
  for (int32_t i = 0; i < vertex_count; ++i) {
    const float s = std::ldexp(1.0f, exponent(rng));
    m.positions.push_back({unit(rng) * s, unit(rng) * s, unit(rng) * s});
  }
  m.positions[3].y = std::nanf("");
  // The triangle (7, 1, 2) has a normal of infinite length: 0/inf, inf/inf.
  m.positions[7] = {std::numeric_limits<float>::infinity(), 0, 0};
  m.positions[1] = {0, -1, -1};
  m.positions[2] = {0, 1, 1};
  std::uniform_int_distribution<int32_t> corner(0, vertex_count - 1);
  const auto pick = [&] {
    const int32_t v = corner(rng);
    return v == 5 ? 6 : v;
  };
  for (int32_t i = 0; i < triangle_count; ++i) {
    Triangle t(pick(), pick(), pick());
    if (i % 13 == 4) t[2] = t[0];
    if (i % 29 == 11) t[1] = t[2] = t[0];
    m.triangles.push_back(t);
  }
  m.triangles[0] = Triangle(7, 1, 2);
  return m;
}

TEST_F(ModelRefresh, OnePassNormalsEqualTheTwoPassesOnEveryPathAndRemainder) {
  // The widest path the processor has and the four-wide one, each against
  // the two passes, to the bit, over every remainder of the triangle and the
  // vertex count by sixteen (the wide paths' group) and so by four; each run
  // twice (sums left over would show in the second).
  for (int32_t extra_triangles = 0; extra_triangles < 16; ++extra_triangles)
    for (int32_t extra_vertices = 0; extra_vertices < 16; ++extra_vertices) {
      SCOPED_TRACE(testing::Message()
                   << "triangles 160+" << extra_triangles << ", vertices 64+" << extra_vertices);
      LoadModel(SmallRandomMesh(unsigned(100 + 16 * extra_triangles + extra_vertices),
                                64 + extra_vertices, 160 + extra_triangles));
      const int32_t nt = MeshRecord.TriangleCount, nv = MeshRecord.VertexCount;
      ComputeFaceNormals(MeshRecord.FaceNormals, nt, MeshRecord.Positions, MeshRecord.Triangles);
      UpdateVertexNormals();
      const std::vector<Vec3f> faces(MeshRecord.FaceNormals, MeshRecord.FaceNormals + nt);
      const std::vector<Vec3f> vertices(MeshRecord.VertexNormals, MeshRecord.VertexNormals + nv);
      ASSERT_EQ(vertices[5], Vec3f(0, 0, 0));
      ASSERT_FALSE(AllFinite(vertices.data(), nv));  // the NaN sums are compared too

      for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "widest path" : "four-wide path");
        AllowWideNormalPaths(wide);
        for (int run = 0; run < 2; ++run) {
          std::fill(MeshRecord.FaceNormals, MeshRecord.FaceNormals + nt, Vec3f(9, 9, 9));
          std::fill(MeshRecord.VertexNormals, MeshRecord.VertexNormals + nv, Vec3f(9, 9, 9));
          ComputeFaceAndVertexNormals();
          EXPECT_EQ(std::memcmp(MeshRecord.FaceNormals, faces.data(), faces.size() * sizeof(Vec3f)),
                    0);
          EXPECT_EQ(std::memcmp(MeshRecord.VertexNormals, vertices.data(),
                                vertices.size() * sizeof(Vec3f)),
                    0);
        }
      }
      AllowWideNormalPaths(true);
    }
}

TEST_F(ModelRefresh, PointCloudHasNoNormalsToUpdate) {
  MeshData m;
  m.positions = {{0, 0, 0}, {1, 2, 3}};
  LoadModel(m);
  MeshRecord.VertexNormals[1] = {7, 7, 7};
  UpdateVertexNormals();
  EXPECT_EQ(MeshRecord.VertexNormals[1], Vec3f(7, 7, 7));
  ComputeVertexNormals(MeshRecord.FaceNormals, MeshRecord.Triangles, 2, 0, MeshRecord.VertexNormals);
  EXPECT_EQ(MeshRecord.VertexNormals[1], Vec3f(0, 0, 0));
}

// The vertex table with the incident triangles in ascending order.
void BuildIncidentTriangles() {
  const int nv = MeshRecord.VertexCount;
  std::vector<std::vector<int32_t>> inc(nv);
  for (int t = 0; t < MeshRecord.TriangleCount; ++t)
    for (int k = 0; k < 3; ++k) inc[MeshRecord.Triangles[t][k]].push_back(t);
  MeshRecord.VertexAdjacencyTable = static_cast<VertexAdjacency*>(calloc(nv, sizeof(VertexAdjacency)));
  MeshRecord.VertexAdjacencyTableSize = nv;
  for (int v = 0; v < nv; ++v) {
    auto& a = MeshRecord.VertexAdjacencyTable[v];
    a.IncidentTriangleCount = int32_t(inc[v].size());
    a.IncidentTriangles = static_cast<int32_t*>(malloc(inc[v].size() * sizeof(int32_t)));
    std::copy(inc[v].begin(), inc[v].end(), a.IncidentTriangles);
  }
}

// Each vertex starts with the face normal of the last triangle that uses it.
void SeedWithLastFaceNormal() {
  for (int t = 0; t < MeshRecord.TriangleCount; ++t)
    for (int k = 0; k < 3; ++k) MeshRecord.VertexNormals[MeshRecord.Triangles[t][k]] = MeshRecord.FaceNormals[t];
}

TEST_F(ModelRefresh, FeatureAngleKeepsCubeCornersAndSmoothsASphere) {
  const float c70 = std::cos(70.0f * kPi / 180.0f);
  LoadModel(testing_support::UnitCube());
  BuildIncidentTriangles();
  SeedWithLastFaceNormal();
  std::vector<Vec3f> seeds(MeshRecord.VertexNormals, MeshRecord.VertexNormals + 8);
  ComputeVertexNormalsFeatureAngle(c70);
  for (int v = 0; v < 8; ++v) ExpectVecNear(MeshRecord.VertexNormals[v], seeds[v]);

  LoadModel(testing_support::Icosphere(3));
  BuildIncidentTriangles();
  SeedWithLastFaceNormal();
  ComputeVertexNormalsFeatureAngle(c70);
  const int v = 100;
  const auto& a = MeshRecord.VertexAdjacencyTable[v];
  Vec3f sum;
  for (int j = 0; j < a.IncidentTriangleCount; ++j) sum += MeshRecord.FaceNormals[a.IncidentTriangles[j]];
  ExpectVecNear(MeshRecord.VertexNormals[v], NormalizeVector(sum));
}

TEST_F(ModelRefresh, BarycenterAndExtent) {
  std::vector<unsigned> uploads;
  auto saved = Hooks().upload_buffers;
  Hooks().upload_buffers = [&](unsigned b) { uploads.push_back(b); };
  LoadModel(testing_support::Box({10, 10, 10}, {12, 13, 14}));
  ExpectVecNear(MeshRecord.Center, {11, 11.5f, 12});
  ExpectVecNear(MeshRecord.Extent, {22, 23, 24});  // |min| + |max|, not the size
  MoveModelToBarycenter();
  Hooks().upload_buffers = saved;
  ExpectVecNear(MeshRecord.BoundsMin, {-1, -1.5f, -2});
  ExpectVecNear(MeshRecord.Extent, {2, 3, 4});
  EXPECT_EQ(uploads, std::vector<unsigned>{kBufferPositions});
}

TEST_F(ModelRefresh, ResetColorsFreesColoursAndAppliesDiffused) {
  LoadModel(testing_support::UnitCube());
  MeshRecord.Colors = static_cast<ColorRGBA*>(calloc(8, sizeof(ColorRGBA)));
  ColorsShown = 1;
  std::vector<std::string> calls;
  auto saved = Hooks();
  Hooks().set_menu_check = [&](const std::string& p, bool on) { calls.push_back(p + (on ? "+" : "-")); };
  Hooks().apply_material = [&](const std::string& m) { calls.push_back(m); };
  ResetColors();
  Hooks() = saved;
  EXPECT_EQ(MeshRecord.Colors, nullptr);
  EXPECT_EQ(ColorsShown, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"Rendering/Render/Colors-", "Diffused"}));
}

TEST_F(ModelRefresh, SetupRebuildsBorderEdgesOnlyBelowFiftyThousandTriangles) {
  int simulator = 0;
  RegisterImportSetupStep(2, "test.simulator", [&] { ++simulator; });
  LoadModel(testing_support::Grid(2, 1, 1.0f));  // an open square: 6 border edges
  SetupViewAfterImport(true);
  ExpectVecNear(MeshRecord.Center, {0, 0, 0});
  EXPECT_EQ(simulator, 1);
  EXPECT_NE(MeshRecord.TriangleNeighborTable, nullptr);
  EXPECT_EQ(MeshRecord.BorderEdgeCount, 6);
  EXPECT_EQ(BorderEdgesReady, 1);
  // The segments are drawn at the centred positions.
  EXPECT_EQ(MeshRecord.BorderEdgeSegments[0], MeshRecord.Positions[MeshRecord.Triangles[0][0]]);

  LoadModel(testing_support::Grid(250, 100));  // exactly 50,000 triangles
  SetupViewAfterImport(false);
  ExpectVecNear(MeshRecord.BoundsMin, {0, 0, 0});
  EXPECT_EQ(simulator, 2);
  EXPECT_EQ(MeshRecord.TriangleNeighborTable, nullptr);
  EXPECT_EQ(BorderEdgesReady, 0);
  RegisterImportSetupStep(2, "test.simulator", [] {});
}

TEST_F(ModelRefresh, FlipTrianglesSwapsFirstAndThird) {
  LoadModel(RightTriangle());
  FlipTriangles();
  EXPECT_EQ(MeshRecord.Triangles[0], Triangle(2, 1, 0));
}

}  // namespace
