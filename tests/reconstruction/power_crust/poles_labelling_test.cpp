// Power cells, the pole heap and the labelling rules on small hand fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "reconstruction/power_crust/labelling.h"
#include "reconstruction/power_crust/poles.h"
#include "reconstruction/power_crust/run_context.h"

namespace power_crust {
namespace {

PowerCrustRunContext& R = PowerCrustRun;

// Sets up n random weighted poles as a run's second pass would.
void MakePoles(int n) {
  ResetRunState();
  R.scale = 1e6;  // a fixture before may have set another
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-0.5, 0.5), radius(0.05, 0.3);
  for (int i = 0; i < n; ++i) {
    double c[3] = {u(rng), u(rng), u(rng)};
    R.pole_xyz.insert(R.pole_xyz.end(), c, c + 3);
    double r = radius(rng);
    R.pole_radius2.push_back(r * r);
    R.poles.emplace_back();
  }
  R.pdim = 4;
  R.lifting = false;
  R.power = true;
  for (int i = 0; i < n; ++i) ReadPoleSite(i);
}

TEST(PowerCells, CentresHaveEqualPowerToTheirFourPoles) {
  MakePoles(300);
  HullSimplex* root = BuildHull(4, false);
  ASSERT_NE(root, nullptr);
  HullSimplex* start = FirstFinalSimplex(root);
  VisitHull(start, ComputePowerCell, FollowSlotLinks);
  int checked = 0;
  VisitHull(
      start,
      [&](HullSimplex* t) {
        if (t->status != 1) return static_cast<HullSimplex*>(nullptr);
        double power[4];
        for (int i = 0; i < 4; ++i) {
          const double* s = t->Slots()[i].vert;
          double p[3] = {s[0] / R.scale, s[1] / R.scale, s[2] / R.scale};
          double rho2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] - s[3] / R.scale;
          double d2 = 0;
          for (int k = 0; k < 3; ++k) d2 += (t->centre[k] - p[k]) * (t->centre[k] - p[k]);
          power[i] = d2 - rho2;
        }
        for (int i = 1; i < 4; ++i) EXPECT_NEAR(power[i], power[0], 1e-9 * (1 + std::fabs(power[0])));
        ++checked;
        return static_cast<HullSimplex*>(nullptr);
      },
      FollowSlotLinks);
  EXPECT_GT(checked, 100);
  // Every pole pair of a bounded simplex is linked both ways, once.
  for (size_t a = 0; a < R.poles.size(); ++a)
    for (const PoleLink& l : R.poles[a].adjacency) {
      int back = 0;
      for (const PoleLink& m : R.poles[l.pole].adjacency) back += m.pole == static_cast<long>(a);
      EXPECT_EQ(back, 1);
    }
}

TEST(PoleHeap, PopsByPriorityAndTracksPositions) {
  ResetRunState();
  R.poles.resize(6);
  PoleHeapInit(6);
  const double priorities[6] = {0.5, 3, 1, 2.5, -1, 0.7};
  for (int i = 0; i < 6; ++i) PoleHeapInsert(i, priorities[i]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(R.heap[R.poles[i].heap_index].first, i);
  // Raise pole 4 to the top by its inner priority alone.
  R.poles[4].inner_priority = 5;
  UpdatePolePriority(R.poles[4].heap_index, 4);
  // A stale position changes nothing.
  double before = R.heap[1].second;
  UpdatePolePriority(1, 2);
  EXPECT_EQ(R.heap[1].second, before);
  std::vector<long> order;
  while (R.heap_count > 0) order.push_back(PoleHeapPop());
  EXPECT_EQ(order, (std::vector<long>{4, 1, 3, 2, 5, 0}));
}

TEST(PolePriority, BothEvidencesGiveTheirDifferenceLessOne) {
  ResetRunState();
  R.poles.resize(2);
  PoleHeapInit(2);
  PoleHeapInsert(0, 0);
  PoleHeapInsert(1, 0);
  R.poles[1].inner_priority = 0.9;
  R.poles[1].outer_priority = 0.2;
  UpdatePolePriority(R.poles[1].heap_index, 1);
  EXPECT_NEAR(R.heap[R.poles[1].heap_index].second, 0.7 - 1, 1e-15);
}

struct RemainingCase {
  const char* name;
  std::vector<std::pair<short, double>> neighbours;  // label, cosine
  std::vector<short> opposite;                         // labels
  short expected;
};

class RemainingPoles : public ::testing::TestWithParam<RemainingCase> {};

TEST_P(RemainingPoles, FollowTheRules) {
  const RemainingCase& c = GetParam();
  ResetRunState();
  R.poles.resize(1);
  for (auto [label, cosine] : c.neighbours) {
    R.poles.emplace_back();
    R.poles.back().label = label;
    R.poles[0].adjacency.push_back({0, cosine, nullptr, static_cast<long>(R.poles.size() - 1)});
  }
  for (short label : c.opposite) {
    R.poles.emplace_back();
    R.poles.back().label = label;
    R.poles[0].opposite.push_back({static_cast<long>(R.poles.size() - 1), -0.9});
  }
  LabelRemainingPoles();
  EXPECT_EQ(R.poles[0].label, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemainingPoles,
    ::testing::Values(RemainingCase{"nothing", {}, {}, 0},
                      RemainingCase{"opposite_outer", {}, {1}, 2},
                      RemainingCase{"opposites_disagree", {}, {1, 2}, 0},
                      RemainingCase{"outer_deep", {{1, 0.4}}, {}, 1},
                      RemainingCase{"outer_shallow_opposite_outer", {{1, -0.2}}, {1}, 2},
                      RemainingCase{"inner_shallow_alone", {{2, -0.2}}, {}, 0},
                      RemainingCase{"inner_deep_outer_shallow", {{2, 0.3}, {1, -0.1}}, {}, 2},
                      RemainingCase{"both_deep_no_opposite", {{2, 0.3}, {1, 0.6}}, {}, 1},
                      RemainingCase{"both_deep_opposite_inner", {{2, 0.3}, {1, 0.6}}, {2}, 1},
                      RemainingCase{"both_shallow_opposite_outer", {{2, -0.3}, {1, -0.6}}, {1}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabelPoles, SeedsFarPolesOuterAndCarriesEvidence) {
  ResetRunState();
  R.scale = 1;
  for (int k = 0; k < 3; ++k) {
    R.data_box_min[k] = 0;
    R.data_box_max[k] = 1;
  }
  // Pole 0 far out; pole 1 its deep neighbour; pole 2 opposite to pole 1;
  // pole 3 with equal evidence, which stays outer and passes nothing on.
  R.pole_xyz = {5, 0.5, 0.5, 0.6, 0.5, 0.5, 0.4, 0.5, 0.5, 0.5, 0.5, 0.5};
  R.poles.resize(4);
  R.poles[0].adjacency.push_back({0, 0.8, nullptr, 1});
  R.poles[1].adjacency.push_back({0, 0.8, nullptr, 0});
  R.poles[1].opposite.push_back({2, -0.9});
  R.poles[2].opposite.push_back({1, -0.9});
  LabelPoles();
  EXPECT_EQ(R.poles[0].label, 1);
  EXPECT_EQ(R.poles[1].label, 1);
  EXPECT_DOUBLE_EQ(R.poles[1].outer_priority, 0.8);
  EXPECT_EQ(R.poles[2].label, 2);
  EXPECT_DOUBLE_EQ(R.poles[2].inner_priority, 0.9 * 0.8);
  EXPECT_EQ(R.poles[3].label, 0);
}

// Three poles in a row, linked 1-2-3, and two hidden poles: 0 in pole 3's
// cell and 4 in pole 1's, so each descent crosses the whole row from the
// pole it starts at.
TEST(HiddenPoles, TakeTheLabelOfThePoleWhoseCellHoldsThem) {
  ResetRunState();
  R.pole_xyz = {2.1, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, -0.1, 0, 0, 1.9, 0, 0, 1, 0.1, 0};
  R.pole_radius2 = {0.01, 0.25, 0.25, 0.25, 0.01, 0.01, 0.25};
  R.poles.resize(7);
  auto link = [](long a, long b) {
    R.poles[a].adjacency.push_back({0, 0.5, nullptr, b});
    R.poles[b].adjacency.push_back({0, 0.5, nullptr, a});
  };
  link(1, 2);
  link(2, 3);
  link(2, 6);
  R.poles[1].label = 1;
  R.poles[2].label = 1;
  R.poles[3].label = 2;
  // Pole 5 already has a label (from an opposite pole); pole 6 has
  // neighbours and stays as the flood left it.
  R.poles[5].label = 1;
  EXPECT_EQ(DominatingPole(0, 1), 3);
  EXPECT_EQ(DominatingPole(4, 3), 1);
  EXPECT_EQ(DominatingPole(0, -1), 3);  // no start: the first pole with neighbours
  LabelHiddenPoles();
  EXPECT_EQ(R.poles[0].label, 2);
  EXPECT_EQ(R.poles[4].label, 1);
  EXPECT_EQ(R.poles[5].label, 1);
  EXPECT_EQ(R.poles[6].label, 0);
}

TEST(HiddenPoles, NoPoleWithNeighboursLeavesThemUnlabelled) {
  ResetRunState();
  R.pole_xyz = {0, 0, 0, 1, 0, 0};
  R.pole_radius2 = {0.25, 0.01};
  R.poles.resize(2);
  EXPECT_EQ(DominatingPole(1, 0), -1);
  LabelHiddenPoles();
  EXPECT_EQ(R.poles[0].label, 0);
  EXPECT_EQ(R.poles[1].label, 0);
}

// On a real weighted triangulation: every pole left out of it is dominated
// (its centre lies deeper in another ball than its own radius), and the
// descent from either end of the pole list finds the pole of least power at
// its centre among all poles of the triangulation.
TEST(HiddenPoles, DescentFindsTheLeastPowerOnARegularTriangulation) {
  MakePoles(400);
  HullSimplex* root = BuildHull(4, false);
  ASSERT_NE(root, nullptr);
  VisitHull(FirstFinalSimplex(root), ComputePowerCell, FollowSlotLinks);
  std::vector<long> hidden, shown;
  for (long i = 0; i < static_cast<long>(R.poles.size()); ++i)
    (R.poles[i].adjacency.empty() ? hidden : shown).push_back(i);
  ASSERT_GT(hidden.size(), 10u);
  for (long i : shown) R.poles[i].label = static_cast<short>(1 + (i * 7 / 3) % 2);
  auto power = [](long from, long q) {
    double d2 = 0;
    for (int k = 0; k < 3; ++k) {
      double d = R.pole_xyz[3 * from + k] - R.pole_xyz[3 * q + k];
      d2 += d * d;
    }
    return d2 - R.pole_radius2[q];
  };
  for (long h : hidden) {
    long least = shown[0];
    for (long q : shown)
      if (power(h, q) < power(h, least)) least = q;
    EXPECT_LE(power(h, least), -R.pole_radius2[h] + 1e-5) << "pole " << h << " is not dominated";
    for (long start : {shown.front(), shown.back()}) {
      long found = DominatingPole(h, start);
      ASSERT_GE(found, 0);
      EXPECT_NEAR(power(h, found), power(h, least), 1e-6) << "pole " << h << " from " << start;
    }
  }
  LabelHiddenPoles();
  for (long h : hidden) {
    EXPECT_NE(R.poles[h].label, 0) << "pole " << h;
    EXPECT_EQ(R.poles[h].label, R.poles[DominatingPole(h, shown.front())].label) << "pole " << h;
  }
  ResetRunState();
}

TEST(CrustFaces, KeepTheWalkOrderWhenTheNormalPointsOut) {
  const double inner[3] = {0, 0, 0}, outer[3] = {1, 0, 0};
  const double out_normal[3] = {0.2, -5, -5}, in_normal[3] = {-0.2, 5, 5};
  // The per-axis vote would reverse the first and keep the second.
  EXPECT_TRUE(FaceKeepsWalkOrder(out_normal, inner, outer));
  EXPECT_FALSE(FaceKeepsWalkOrder(in_normal, inner, outer));
}

TEST(Orient3d, ExactSignNearDegenerateCases) {
  InitOrient3d();
  EXPECT_EQ(R.epsilon, std::ldexp(1.0, -53));
  EXPECT_EQ(R.splitter, std::ldexp(1.0, 27) + 1);
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  const double on[3] = {0.1, 0.7, 0};
  EXPECT_EQ(Orient3d(a, b, c, on), 0);
  // A point a hair above a plane through large coordinates: the fast sum
  // loses it, the exact stage keeps its sign.
  const double p[3] = {1e8, 1e8, 0}, q[3] = {1e8 + 1, 1e8, 0}, r[3] = {1e8, 1e8 + 1, 0};
  const double above[3] = {1e8 + 0.5, 1e8 + 0.25, std::ldexp(1.0, -40)};
  const double below[3] = {1e8 + 0.5, 1e8 + 0.25, -std::ldexp(1.0, -40)};
  double up = Orient3d(p, q, r, above), down = Orient3d(p, q, r, below);
  EXPECT_NE(up, 0);
  EXPECT_LT(up * down, 0);
}

}  // namespace
}  // namespace power_crust
