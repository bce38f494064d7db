// The six smoothing passes on small meshes: against a literal reading of
// their rules in double precision with its own topology, and the properties
// the tools promise (border vertices kept, closed meshes, numbering and
// scale not mattering).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "processing/fujiwara_smoothing.h"
#include "processing/laplacian_smoothing.h"
#include "smoothing_fixtures.h"

namespace {

using namespace smoothing_test;
using testing_support::Grid;
using testing_support::Icosphere;

// ---- The reference: each rule written out on doubles -------------------

using D3 = std::array<double, 3>;
// The reference works on doubles, so its rounding differs from the single-precision passes by less
// than the 2e-6 tolerance the tests allow.
D3 Add(const D3& a, const D3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
D3 Sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 Mul(const D3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Norm(const D3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// A double-precision copy of a mesh with its own topology taken only from the triangles; each pass
// method below rewrites `p` in place, so one Reference runs one sequence of passes.
struct Reference {
  std::vector<D3> p;
  std::vector<Triangle> tris;
  // Sets, so a neighbour that two triangles share is counted once in the mean.
  std::vector<std::set<int>> neighbors;
  std::map<std::pair<int, int>, int> edge_uses;  // triangles per undirected edge

  // `neighbors` is sized to the vertex count, so a vertex that no triangle uses gets an empty set,
  // and every pass leaves it where it is.
  explicit Reference(const MeshData& m) : tris(m.triangles), neighbors(m.positions.size()) {
    for (const Vec3f& v : m.positions) p.push_back({v.x, v.y, v.z});
    for (const Triangle& t : tris)
      for (int k = 0; k < 3; ++k) {
        const int a = t[k], b = t[(k + 1) % 3];
        neighbors[size_t(a)].insert(b);
        neighbors[size_t(b)].insert(a);
        ++edge_uses[{std::min(a, b), std::max(a, b)}];
      }
  }
  // An edge is interior when more than one triangle uses it, so an edge used by three triangles
  // counts as interior too; `at` throws for a pair that is not an edge, so only triangle edges may
  // be passed.
  bool Interior(int a, int b) const { return edge_uses.at({std::min(a, b), std::max(a, b)}) > 1; }
  // Border edges come out in the winding of the one triangle that uses them.
  std::vector<std::pair<int, int>> BorderEdges() const {
    std::vector<std::pair<int, int>> e;
    for (const Triangle& t : tris)
      for (int k = 0; k < 3; ++k)
        if (!Interior(t[k], t[(k + 1) % 3])) e.push_back({t[k], t[(k + 1) % 3]});
    return e;
  }
  std::vector<bool> BorderVertices() const {
    std::vector<bool> b(p.size(), false);
    for (auto [x, y] : BorderEdges()) b[size_t(x)] = b[size_t(y)] = true;
    return b;
  }
  // Divides by the neighbour count, so callers must skip vertices with an empty set.
  D3 Mean(size_t v, const std::vector<D3>& q) const {
    D3 s{0, 0, 0};
    for (int j : neighbors[v]) s = Add(s, q[size_t(j)]);
    return Mul(s, 1.0 / double(neighbors[v].size()));
  }

  // Every mean reads the old positions and writes to `out`, so the result does not depend on the
  // order in which vertices are visited.
  void Laplacian(bool exclude) {
    const auto border = BorderVertices();
    std::vector<D3> out = p;
    for (size_t v = 0; v < p.size(); ++v)
      if (!neighbors[v].empty() && !(exclude && border[v])) out[v] = Mean(v, p);
    p = out;
  }
  // Each corner adds the vector from its vertex to the triangle's centroid, weighted by the corner
  // angle; the vertex then moves by `delta` times the angle-weighted mean of those vectors.
  void WeightedAngle(double delta, bool exclude) {
    std::vector<D3> a(p.size(), D3{0, 0, 0});
    std::vector<double> w(p.size(), 0.0);
    for (const Triangle& t : tris) {
      const D3 c = Mul(Add(Add(p[size_t(t[0])], p[size_t(t[1])]), p[size_t(t[2])]), 1.0 / 3.0);
      for (int k = 0; k < 3; ++k) {
        const D3& x = p[size_t(t[k])];
        const D3 e1 = Sub(p[size_t(t[(k + 1) % 3])], x), e2 = Sub(p[size_t(t[(k + 2) % 3])], x);
        const D3 to_c = Sub(c, x);
        // A corner with a zero-length edge or one that sits on the centroid has no angle and is
        // skipped, as happens at the zero-length edge of the degenerate grid.
        if (Norm(e1) == 0 || Norm(e2) == 0 || Norm(to_c) == 0) continue;
        const double cosine =
            (e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2]) / (Norm(e1) * Norm(e2));
        const double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
        a[size_t(t[k])] = Add(a[size_t(t[k])], Mul(to_c, angle));
        w[size_t(t[k])] += angle;
      }
    }
    // Border vertices get a zero sum and weight 1, so the move below is zero without dividing by
    // zero.
    if (exclude)
      for (auto [x, y] : BorderEdges())
        for (int v : {x, y}) {
          a[size_t(v)] = {0, 0, 0};
          w[size_t(v)] = 1;
        }
    // The sums were gathered before any vertex moves, so updating `p` in place here reads no moved
    // position.
    for (size_t v = 0; v < p.size(); ++v)
      if (w[v] > 0) p[v] = Add(p[v], Mul(a[v], delta / w[v]));
  }
  // With mean q and n neighbours the vertex goes to q - (q - p)(beta + (1 - beta)/n); for beta 0.5
  // and n 6 the factor is 7/12, so p moves 5/12 of the way to q. There is no alpha.
  void HC(double beta, bool exclude) {
    const auto border = BorderVertices();
    std::vector<D3> out = p;
    for (size_t v = 0; v < p.size(); ++v) {
      if (neighbors[v].empty() || (exclude && border[v])) continue;
      const D3 q = Mean(v, p);
      const double n = double(neighbors[v].size());
      out[v] = Sub(q, Mul(Sub(q, p[v]), beta + (1 - beta) / n));
    }
    p = out;
  }
  // Two sub-passes, lambda then mu, each taking means from the previous one's result; the border
  // set depends only on the topology and is taken once.
  void Taubin(double lambda, double mu, bool exclude) {
    const auto border = BorderVertices();
    for (double f : {lambda, mu}) {
      std::vector<D3> out = p;
      for (size_t v = 0; v < p.size(); ++v)
        if (!neighbors[v].empty() && !(exclude && border[v]))
          out[v] = Add(p[v], Mul(Sub(Mean(v, p), p[v]), f));
      p = out;
    }
  }
  // Inverse-length weighted mean of the edge ends each vertex is given.
  void MoveByEdges(double lambda, const std::vector<std::vector<int>>& ends) {
    // Ends of zero length are skipped, so coincident vertices add no infinite weight; a vertex
    // with no usable end stays.
    std::vector<D3> out = p;
    for (size_t v = 0; v < p.size(); ++v) {
      D3 s{0, 0, 0};
      double w = 0;
      for (int j : ends[v]) {
        const D3 d = Sub(p[size_t(j)], p[v]);
        if (Norm(d) == 0) continue;
        s = Add(s, Mul(d, 1 / Norm(d)));
        w += 1 / Norm(d);
      }
      if (w > 0) out[v] = Add(p[v], Mul(s, lambda / w));
    }
    p = out;
  }
  // Each triangle pushes both ends of its interior edges, so an edge shared by two triangles lists
  // each end twice; the doubling cancels in the weighted mean.
  void Fujiwara(double lambda, bool borders) {
    std::vector<std::vector<int>> ends(p.size());
    for (const Triangle& t : tris)
      for (int k = 0; k < 3; ++k) {
        const int a = t[k], b = t[(k + 1) % 3];
        if (!Interior(a, b)) continue;
        ends[size_t(a)].push_back(b);
        ends[size_t(b)].push_back(a);
      }
    // With `borders`, a border vertex's list is replaced by its border-edge neighbours; all clears
    // run before any push, so no border end is wiped by a later clear.
    if (borders) {
      for (auto [a, b] : BorderEdges()) ends[size_t(a)].clear(), ends[size_t(b)].clear();
      for (auto [a, b] : BorderEdges()) ends[size_t(a)].push_back(b), ends[size_t(b)].push_back(a);
    }
    MoveByEdges(lambda, ends);
  }
  // With `only_borders`, interior vertices get empty lists and stay put; otherwise every vertex
  // uses all its neighbours with inverse-length weights.
  void Border(double lambda, bool only_borders) {
    std::vector<std::vector<int>> ends(p.size());
    if (only_borders) {
      for (auto [a, b] : BorderEdges()) ends[size_t(a)].push_back(b), ends[size_t(b)].push_back(a);
    } else {
      for (size_t v = 0; v < p.size(); ++v) ends[v].assign(neighbors[v].begin(), neighbors[v].end());
    }
    MoveByEdges(lambda, ends);
  }
};

// ---- The passes as the dialogs call them ----------------------------------

struct PassCase {
  std::string name;
  // The pass under test, run on the model built by LoadWithTables.
  std::function<void(const SmoothingMesh&, SmoothingScratch&)> ours;
  // The same rule applied to a Reference.
  std::function<void(Reference&)> reference;
};

// The order is relied on by index: 0 to 5 are Laplacian, weighted angle, HC, Taubin, Fujiwara and
// border unchecked, 6 to 11 the same with the box checked.
std::vector<PassCase> AllPasses() {
  std::vector<PassCase> cases;
  for (const bool box : {false, true}) {
    const std::string suffix = box ? " (box checked)" : "";
    cases.push_back({"Laplacian" + suffix,
                     [=](const SmoothingMesh& m, SmoothingScratch& s) { LaplacianSmoothStep(m, box, s); },
                     [=](Reference& r) { r.Laplacian(box); }});
    cases.push_back({"weighted angle" + suffix,
                     [=](const SmoothingMesh& m, SmoothingScratch& s) {
                       WeightedAngleSmoothStep(m, 0.9f, box, s);
                     },
                     [=](Reference& r) { r.WeightedAngle(0.9f, box); }});
    cases.push_back({"HC" + suffix,
                     [=](const SmoothingMesh& m, SmoothingScratch& s) {
                       // Alpha is 1 here; the reference has no alpha, which the HC test below
                       // shows changes nothing.
                       LaplacianHCSmoothStep(m, 1.0f, 0.5f, box, s);
                     },
                     [=](Reference& r) { r.HC(0.5, box); }});
    cases.push_back({"Taubin" + suffix,
                     [=](const SmoothingMesh& m, SmoothingScratch& s) {
                       TaubinSmoothStep(m, 0.5f, -0.53f, box, s);
                     },
                     [=](Reference& r) { r.Taubin(0.5, -0.53f, box); }});
    cases.push_back({"Fujiwara" + suffix,
                     [=](const SmoothingMesh& m, SmoothingScratch& s) {
                       FujiwaraSmoothStep(m, 0.8f, box, s);
                     },
                     [=](Reference& r) { r.Fujiwara(0.8f, box); }});
    cases.push_back({"border" + suffix,
                     [=](const SmoothingMesh& m, SmoothingScratch& s) {
                       BorderSmoothStep(m, 0.7f, box, s);
                     },
                     [=](Reference& r) { r.Border(0.7f, box); }});
  }
  return cases;
}

struct Fixture {
  std::string name;
  MeshData mesh;
};

// An open fan, an open grid, a closed sphere and a degenerate grid, so border, no-border and
// degenerate cases are all met.
std::vector<Fixture> Fixtures() {
  return {{"irregular fan", IrregularFan()},
          {"noisy open grid", NoisyGrid()},
          {"noisy closed sphere", NoisySphere()},
          {"grid with a zero-length edge and a lone vertex", Degenerate()}};
}

// One pass on the mesh (tables built for it as it is); the moved positions.
std::vector<Vec3f> RunPass(const MeshData& mesh, const PassCase& c, int passes = 1) {
  // Loading replaces the global model, so each run starts from `mesh` as given.
  const SmoothingMesh m = LoadWithTables(mesh);
  SmoothingScratch scratch(m.vertex_count);
  EXPECT_TRUE(scratch.ok());
  for (int i = 0; i < passes; ++i) c.ours(m, scratch);
  // The positions belong to the global model; a copy is returned before the next load replaces
  // them.
  return {m.positions, m.positions + m.vertex_count};
}

class SmoothingPasses : public testing::Test {
 protected:
  // Clears the global model after each test, so no test sees another's mesh.
  void TearDown() override { ResetSystem(true); }
};

TEST_F(SmoothingPasses, FollowTheirRulesOnEveryFixture) {
  for (const Fixture& f : Fixtures())
    for (const PassCase& c : AllPasses()) {
      SCOPED_TRACE(c.name + " on the " + f.name);
      Reference ref(f.mesh);
      c.reference(ref);
      const std::vector<Vec3f> ours = RunPass(f.mesh, c);
      double moved = 0;
      for (size_t v = 0; v < ours.size(); ++v) {
        // Each coordinate is held to 2e-6 of the double-precision rule.
        EXPECT_NEAR(ours[v].x, ref.p[v][0], 2e-6) << "vertex " << v;
        EXPECT_NEAR(ours[v].y, ref.p[v][1], 2e-6) << "vertex " << v;
        EXPECT_NEAR(ours[v].z, ref.p[v][2], 2e-6) << "vertex " << v;
        moved = std::max(moved, double(Length(ours[v] - f.mesh.positions[v])));
      }
      // The closed sphere has no border edge, so the border-only pass must leave it bitwise
      // unchanged.
      if (c.name == "border (box checked)" && f.name == "noisy closed sphere")
        EXPECT_EQ(moved, 0.0) << "no border, nothing to smooth";
      else
        EXPECT_GT(moved, 1e-3) << "the pass moves something";
    }
}

TEST_F(SmoothingPasses, LaplacianGivesTheNeighbourMean) {
  const MeshData fan = IrregularFan();
  const std::vector<Vec3f> p = RunPass(fan, AllPasses()[0]);
  Vec3f mean;
  for (int k = 1; k <= 6; ++k) mean += fan.positions[size_t(k)];
  mean = mean * (1.0f / 6.0f);
  // Bitwise equality, so the pass must sum in this order and scale in single precision.
  EXPECT_EQ(p[0], mean) << "six neighbours summed, times 1/6 in single precision";
}

TEST_F(SmoothingPasses, HcMovesFiveTwelfthsOfTheWayWithSixNeighboursWhateverAlpha) {
  const MeshData fan = IrregularFan();
  const Vec3f start = fan.positions[0];
  Vec3f q;
  for (int k = 1; k <= 6; ++k) q += fan.positions[size_t(k)];
  q = q * (1.0f / 6.0f);
  std::vector<std::vector<Vec3f>> results;
  for (const float alpha : {0.0f, 1.0f, 5.0f}) {
    const SmoothingMesh m = LoadWithTables(fan);
    SmoothingScratch s(m.vertex_count);
    LaplacianHCSmoothStep(m, alpha, 0.5f, false, s);
    results.emplace_back(m.positions, m.positions + m.vertex_count);
    // 0.41667 is 5/12 rounded: beta 0.5 with six neighbours, as in Reference::HC.
    const Vec3f expected = start + (q - start) * 0.41667f;
    EXPECT_NEAR(results.back()[0].x, expected.x, 1e-5);
    EXPECT_NEAR(results.back()[0].y, expected.y, 1e-5);
    EXPECT_NEAR(results.back()[0].z, expected.z, 1e-5);
  }
  // Exact vector equality across alpha 0, 1 and 5.
  EXPECT_TRUE(results[0] == results[1] && results[1] == results[2]) << "alpha changes nothing";

  // Beta 1: Q - (Q - P) is P again.
  const SmoothingMesh m = LoadWithTables(NoisyGrid());
  SmoothingScratch s(m.vertex_count);
  LaplacianHCSmoothStep(m, 1.0f, 1.0f, false, s);
  // The fixed seed makes this a copy of the grid just loaded.
  const MeshData grid = NoisyGrid();
  for (int32_t v = 0; v < m.vertex_count; ++v)
    EXPECT_LT(Length(m.positions[v] - grid.positions[size_t(v)]), 1e-6f) << v;
}

TEST_F(SmoothingPasses, TaubinRecomputesItsSumsBetweenLambdaAndMu) {
  // With mu = -lambda, sums taken once would cancel and leave the mesh as it
  // was; taken again from the first sub-pass's result they do not.
  const MeshData grid = NoisyGrid();
  const SmoothingMesh m = LoadWithTables(grid);
  SmoothingScratch s(m.vertex_count);
  TaubinSmoothStep(m, 0.5f, -0.5f, false, s);
  Reference ref(grid);
  ref.Taubin(0.5, -0.5, false);
  float moved = 0;
  for (int32_t v = 0; v < m.vertex_count; ++v) {
    moved = std::max(moved, Length(m.positions[v] - grid.positions[size_t(v)]));
    // Only z is compared with the reference; `moved` shows the two sub-passes did not cancel.
    EXPECT_NEAR(m.positions[v].z, ref.p[size_t(v)][2], 2e-6);
  }
  EXPECT_GT(moved, 1e-3f);
}

TEST_F(SmoothingPasses, WeightedAngleKeepsTheCentreOfARegularHexagonalFan) {
  const SmoothingMesh m = LoadWithTables(RegularHexagonalFan());
  SmoothingScratch s(m.vertex_count);
  WeightedAngleSmoothStep(m, 0.9f, false, s);
  // The six 60-degree corners around the centre give symmetric centroid vectors that sum to zero.
  EXPECT_LT(Length(m.positions[0]), 1e-7f);
  EXPECT_GT(Length(m.positions[1] - RegularHexagonalFan().positions[1]), 0.1f)
      << "the rim moves towards the centroids";
}

// All three vertices of a lone triangle are border vertices, so the checked umbrella passes,
// indices 6 to 9, must keep it exactly through three passes.
TEST_F(SmoothingPasses, OneTriangleWithExcludeBorderStaysInTheUmbrellaTools) {
  const MeshData triangle{{{0, 0, 0}, {1, 0, 0.5f}, {0.2f, 1, -0.3f}}, {{0, 1, 2}}};
  for (int i = 0; i < 4; ++i) {
    const PassCase c = AllPasses()[size_t(6 + i)];  // the box checked
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(RunPass(triangle, c, 3) == triangle.positions);
  }
}

// A closed sphere has no border edges, so the checked Fujiwara (index 10) must equal the unchecked
// one (index 4), and both must still move it.
TEST_F(SmoothingPasses, FujiwaraBoxChangesNothingOnAClosedMesh) {
  const MeshData sphere = NoisySphere();
  const PassCase fujiwara = AllPasses()[4], fujiwara_checked = AllPasses()[10];
  const std::vector<Vec3f> cleared = RunPass(sphere, fujiwara, 3);
  EXPECT_TRUE(cleared == RunPass(sphere, fujiwara_checked, 3));
  EXPECT_FALSE(cleared == sphere.positions);
}

TEST_F(SmoothingPasses, BorderSmoothingOfBordersOnlyKeepsTheInteriorBitwise) {
  const MeshData grid = NoisyGrid();
  const std::vector<bool> border = Reference(grid).BorderVertices();
  // Index 11 is the border pass with the box checked, run four times.
  const std::vector<Vec3f> p = RunPass(grid, AllPasses()[11], 4);
  int moved = 0;
  for (size_t v = 0; v < p.size(); ++v) {
    if (!border[v])
      EXPECT_EQ(p[v], grid.positions[v]) << "interior vertex " << v;
    else
      moved += p[v] != grid.positions[v];
  }
  // More than ten border vertices must actually move.
  EXPECT_GT(moved, 10);
}

TEST_F(SmoothingPasses, RenumberedVerticesGiveTheSameGeometry) {
  // The vertices shuffled, the triangles reordered and their corners turned.
  const MeshData grid = NoisyGrid();
  std::vector<int> order(grid.positions.size());
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 rng(11);
  std::shuffle(order.begin(), order.end(), rng);  // new vertex i is old order[i]
  std::vector<int> new_of(order.size());
  MeshData renumbered;
  for (size_t i = 0; i < order.size(); ++i) {
    renumbered.positions.push_back(grid.positions[size_t(order[i])]);
    new_of[size_t(order[i])] = int(i);
  }
  for (size_t t = 0; t < grid.triangles.size(); ++t) {
    // Triangles are taken in reverse and their corners rotated by t % 3; rotation keeps each
    // triangle's winding.
    const Triangle& o = grid.triangles[grid.triangles.size() - 1 - t];
    const int r = int(t % 3);
    renumbered.triangles.push_back(
        {new_of[size_t(o[r])], new_of[size_t(o[(r + 1) % 3])], new_of[size_t(o[(r + 2) % 3])]});
  }
  for (const PassCase& c : AllPasses()) {
    SCOPED_TRACE(c.name);
    const std::vector<Vec3f> a = RunPass(grid, c, 2), b = RunPass(renumbered, c, 2);
    for (size_t v = 0; v < a.size(); ++v)
      EXPECT_LT(Length(a[v] - b[size_t(new_of[v])]), 1e-6f) << "vertex " << v;
  }
}

// Every pass must commute with uniform scaling, since its weights come from angles or normalized
// inverse lengths; 2e-7 bounds the rounding of the scaled runs.
TEST_F(SmoothingPasses, ScalingTheModelScalesTheResult) {
  const MeshData sphere = NoisySphere();
  MeshData small = sphere;
  for (Vec3f& p : small.positions) p = p * 0.1f;
  for (const PassCase& c : AllPasses()) {
    SCOPED_TRACE(c.name);
    const std::vector<Vec3f> a = RunPass(sphere, c, 2), b = RunPass(small, c, 2);
    for (size_t v = 0; v < a.size(); ++v)
      EXPECT_LT(Length(a[v] * 0.1f - b[v]), 2e-7f) << "vertex " << v;
  }
}

TEST_F(SmoothingPasses, VerticesWithoutNeighbourListOrTrianglesStay) {
  // 10000 neighbours are beyond a stored list: the centre of this fan stays
  // in the list-based passes; its rim moves.
  const MeshData fan = Fan(10000, [](int) { return 1.0f; }, [](int k) { return 0.1f * float(k % 2); });
  MeshData lifted = fan;
  lifted.positions[0] = {0.01f, 0.02f, 0.5f};
  for (const int i : {0, 2, 3, 5}) {  // Laplacian, HC, Taubin, border over the lists
    const PassCase c = AllPasses()[size_t(i)];
    SCOPED_TRACE(c.name);
    const std::vector<Vec3f> p = RunPass(lifted, c);
    // The centre with too many neighbours for a stored list must stay bitwise.
    EXPECT_EQ(p[0], lifted.positions[0]);
    // A rim vertex still moves.
    EXPECT_NE(p[5], lifted.positions[5]);
  }
  // The lone vertex of the degenerate grid stays in every pass.
  const MeshData degenerate = Degenerate();
  for (const PassCase& c : AllPasses()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunPass(degenerate, c).back(), degenerate.positions.back());
  }
}

// A zero factor on each pass that has one, with and without the box, must leave every position
// bitwise unchanged.
TEST_F(SmoothingPasses, LambdaZeroLeavesTheMeshAsItWas) {
  const MeshData grid = NoisyGrid();
  for (const bool box : {false, true}) {
    const SmoothingMesh m = LoadWithTables(grid);
    SmoothingScratch s(m.vertex_count);
    FujiwaraSmoothStep(m, 0.0f, box, s);
    BorderSmoothStep(m, 0.0f, box, s);
    WeightedAngleSmoothStep(m, 0.0f, box, s);
    TaubinSmoothStep(m, 0.0f, 0.0f, box, s);
    EXPECT_TRUE(std::vector<Vec3f>(m.positions, m.positions + m.vertex_count) == grid.positions);
  }
}

}  // namespace
