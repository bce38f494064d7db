// The closest-point grid beside the geometry library's point locator, and
// its cells shared out among threads (the point-cloud smoothing's way).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPolyData.h>

#include "model/poly_data_bridge.h"
#include "processing/closest_points.h"
#include "support/model_fixtures.h"

namespace {

using testing_support::JitteredGrid;

TEST(ClosestPointGrid, FindsTheGeometryLibraryLocatorsNeighbours) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0, 1);
  struct Case {
    const char* name;
    std::vector<Vec3f> points;
  };
  std::vector<Case> cases;
  {
    std::vector<Vec3f> volume;
    for (int i = 0; i < 3000; ++i) volume.emplace_back(u(rng) * 10, u(rng) * 4, u(rng));
    cases.push_back({"volume", volume});
  }
  cases.push_back({"scan surface", JitteredGrid(80, 60, 0.3f, 3)});
  {
    // A flat cloud, a far outlier and duplicates.
    std::vector<Vec3f> flat = JitteredGrid(20, 20, 0.2f, 5);
    for (Vec3f& q : flat) q.z = 0;
    flat.emplace_back(500, 500, 500);
    flat.push_back(flat[3]);
    flat.push_back(flat[3]);
    cases.push_back({"flat with outlier", flat});
  }
  ClosestPointGrid grid;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vtkSmartPointer<vtkPolyData> pd;
    ASSERT_TRUE(
        PolyDataFromMesh(nullptr, pd, c.points.data(), nullptr, int32_t(c.points.size()), 0));
    vtkNew<vtkPointLocator> locator;
    locator->SetDataSet(pd);
    locator->BuildLocator();
    // The squared distances of a list, in double precision as the locator
    // measures them: among equal distances the two may keep other points.
    auto distances = [&](const Vec3f& q, const int32_t* ids, size_t count) {
      std::multiset<double> d;
      for (size_t j = 0; j < count; ++j) {
        const Vec3f& p = c.points[size_t(ids[j])];
        d.insert(double(p.x - q.x) * (p.x - q.x) + double(p.y - q.y) * (p.y - q.y) +
                 double(p.z - q.z) * (p.z - q.z));
      }
      return d;
    };
    vtkNew<vtkIdList> found;
    int mismatches = 0, seen = 0;
    for (int k : {1, 6, 40}) {
      grid.FindAllClosest(c.points.data(), int32_t(c.points.size()), k,
                          [&](int32_t i, const int32_t* ids, int32_t count) {
                            ++seen;
                            const Vec3f& q = c.points[size_t(i)];
                            const double x[3] = {q.x, q.y, q.z};
                            locator->FindClosestNPoints(k, x, found);
                            std::vector<int32_t> located;
                            for (vtkIdType j = 0; j < found->GetNumberOfIds(); ++j)
                              located.push_back(int32_t(found->GetId(j)));
                            mismatches += distances(q, located.data(), located.size()) !=
                                          distances(q, ids, size_t(count));
                          });
    }
    EXPECT_EQ(seen, 3 * int(c.points.size()));
    EXPECT_EQ(mismatches, 0);
  }
}

// Every point's list, visited by `threads` threads on ranges of cells cut
// at the given fractions of the points (cell order), each with its own
// scratch; also how many points went to the tree.
struct SharedVisit {
  std::vector<std::vector<int32_t>> lists;
  std::vector<int> visits;
  int64_t tree_points = 0;
};

SharedVisit VisitShared(const ClosestPointGrid& grid, int32_t count,
                        const std::vector<double>& cuts) {
  std::vector<int64_t> edges = {0};
  for (const double f : cuts) edges.push_back(grid.CellOfPointInOrder(int32_t(f * count)));
  edges.push_back(grid.cell_count());
  const size_t threads = edges.size() - 1;
  std::vector<std::vector<int32_t>> lists(static_cast<size_t>(count));
  std::vector<std::atomic<int>> visits(static_cast<size_t>(count));
  std::vector<ClosestPointGrid::Scratch> scratch(threads);
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      grid.VisitCells(edges[t], edges[t + 1], scratch[t],
                      [&](int32_t i, const int32_t* ids, int32_t found) {
                        ++visits[size_t(i)];
                        lists[size_t(i)].assign(ids, ids + found);
                      });
    });
  for (std::thread& w : workers) w.join();
  SharedVisit out;
  out.lists = std::move(lists);
  for (const auto& v : visits) out.visits.push_back(v.load());
  for (const auto& s : scratch) out.tree_points += s.tree_points();
  return out;
}

TEST(ClosestPointGrid, ThreadsOnDisjointCellRangesFindWhatOneVisitFindsAlone) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> u(-1, 1);
  struct Cloud {
    const char* name;
    std::vector<Vec3f> points;
  };
  std::vector<Cloud> clouds;
  clouds.push_back({"scan surface", JitteredGrid(120, 90, 0.3f, 9)});
  {
    // A dense cluster among far outliers and a pile of repeats: cells the
    // grid leaves to the tree, which the threads then share.
    std::vector<Vec3f> cluster;
    for (int i = 0; i < 3000; ++i)
      cluster.push_back({1e-3f * u(rng), 1e-3f * u(rng), 1e-3f * u(rng)});
    for (int i = 0; i < 8; ++i) cluster.push_back({1e4f * u(rng), 1e4f * u(rng), 1e4f * u(rng)});
    for (int i = 0; i < 700; ++i) cluster.push_back({5, 5, 5});
    clouds.push_back({"cluster and outliers", cluster});
  }
  {
    // A whole-number lattice: equal distances everywhere.
    std::vector<Vec3f> lattice;
    for (int x = 0; x < 20; ++x)
      for (int y = 0; y < 15; ++y)
        for (int z = 0; z < 10; ++z) lattice.push_back({float(x), float(y), float(z)});
    clouds.push_back({"lattice", lattice});
  }
  // Two halves, uneven parts, and cuts that leave some threads no cells.
  const std::vector<std::vector<double>> cut_table = {
      {0.5}, {0.1, 0.15, 0.6}, {0.0, 0.0, 0.3, 1.0, 1.0}};
  ClosestPointGrid grid;
  for (const Cloud& c : clouds) {
    const int32_t count = int32_t(c.points.size());
    // k above 128: every point goes to the shared tree.
    for (const int32_t k : {1, 6, 27, 200}) {
      SCOPED_TRACE(testing::Message() << c.name << " k " << k);
      std::vector<std::vector<int32_t>> alone(static_cast<size_t>(count));
      grid.FindAllClosest(c.points.data(), count, k,
                          [&](int32_t i, const int32_t* ids, int32_t found) {
                            alone[size_t(i)].assign(ids, ids + found);
                          });
      const int32_t tree_alone = grid.tree_points();
      grid.Build(c.points.data(), count, k);
      for (const auto& cuts : cut_table) {
        SCOPED_TRACE(testing::Message() << cuts.size() + 1 << " threads");
        const SharedVisit shared = VisitShared(grid, count, cuts);
        EXPECT_EQ(shared.visits, std::vector<int>(size_t(count), 1));
        EXPECT_EQ(shared.tree_points, tree_alone);
        EXPECT_TRUE(shared.lists == alone);
      }
      if (std::string(c.name) == "cluster and outliers" || k > 128) {
        EXPECT_GT(tree_alone, 0);
      }
      grid.DropTree();
    }
  }
  // Ranges out of bounds or empty visit nothing; an empty build has no cells.
  int visits = 0;
  ClosestPointGrid::Scratch scratch;
  const auto count_visit = [&](int32_t, const int32_t*, int32_t) { ++visits; };
  grid.Build(clouds[0].points.data(), int32_t(clouds[0].points.size()), 6);
  grid.VisitCells(grid.cell_count(), grid.cell_count() + 10, scratch, count_visit);
  grid.VisitCells(5, 5, scratch, count_visit);
  grid.VisitCells(-10, 0, scratch, count_visit);
  grid.Build(clouds[0].points.data(), 0, 6);
  EXPECT_EQ(grid.cell_count(), 0);
  grid.VisitCells(0, 100, scratch, count_visit);
  EXPECT_EQ(visits, 0);
}

}  // namespace
