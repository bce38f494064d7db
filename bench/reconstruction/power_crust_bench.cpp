// The power crust's Delaunay pass against qhull and CGAL on the same 100,000
// random points, and the whole filter against qhull's two triangulations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include "reconstruction/power_crust/hull_engine.h"
#include "reconstruction/power_crust/power_crust.h"
#include "reconstruction/power_crust/run_context.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;

// Builds 300,000 doubles once (100,000 xyz triples), each coordinate rounded to an integer in [0,
// 1e6]. The seed is fixed, so every benchmark and every run sees the same sites.
const std::vector<double>& RandomPoints() {
  static std::vector<double> xyz = [] {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(0, 1e6);
    std::vector<double> v(300000);
    for (double& c : v) c = std::floor(u(rng) + 0.5);
    return v;
  }();
  return xyz;
}

// Builds 500 x 200 = 100,000 samples on a torus with centre radius 2 and tube radius 0.5. Each
// angle is jittered by up to 0.2 of a step, so the samples are near-regular but not exact.
const std::vector<double>& TorusPoints() {
  static std::vector<double> xyz = [] {
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> j(-0.2, 0.2);
    std::vector<double> v;
    const int nu = 500, nv = 200;
    for (int i = 0; i < nu; ++i)
      for (int k = 0; k < nv; ++k) {
        double a = 2 * M_PI * (i + j(rng)) / nu, b = 2 * M_PI * (k + j(rng)) / nv;
        v.insert(v.end(), {(2 + 0.5 * std::cos(b)) * std::cos(a), (2 + 0.5 * std::cos(b)) * std::sin(a),
                           0.5 * std::sin(b)});
      }
    return v;
  }();
  return xyz;
}

// Takes coords by value, so each call copies its input and the timed loops pay for that copy. It
// returns qhull's facet count, or -1 when qh_new_qhull reports an error. The count is read before
// qh_freeqhull and qh_memfreeshort release qhull's state.
int Qhull(std::vector<double> coords, int dim, const char* options) {
  qhT qh_qh;
  qhT* qh = &qh_qh;
  qh_zero(qh, stderr);
  int code = qh_new_qhull(qh, dim, static_cast<int>(coords.size() / dim), coords.data(), False,
                          const_cast<char*>(options), nullptr, stderr);
  int facets = qh->num_facets;
  int curlong, totlong;
  qh_freeqhull(qh, !qh_ALL);
  qh_memfreeshort(qh, &curlong, &totlong);
  return code == 0 ? facets : -1;
}

// ResetRunState empties the site list before each build; without it, sites would pile up across
// iterations. The final reset leaves no run state behind for later benchmarks.
void BM_OurDelaunayPass(benchmark::State& state) {
  using namespace power_crust;
  const auto& xyz = RandomPoints();
  for (auto _ : state) {
    ResetRunState();
    // AppendSite takes a pointer to each xyz triple, so i steps by 3.
    for (size_t i = 0; i < xyz.size(); i += 3) AppendSite(&xyz[i]);
    benchmark::DoNotOptimize(BuildHull(3, true));
  }
  ResetRunState();
}

void BM_QhullDelaunay(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Qhull(RandomPoints(), 3, "qhull d Qt Qbb"));
}

// Takes the insertion order from the run's shuffle, which is done outside the timing, so CGAL
// inserts the sites one at a time in the same order the power crust uses.
void BM_CgalDelaunayOneByOneInOurOrder(benchmark::State& state) {
  using namespace power_crust;
  const auto& xyz = RandomPoints();
  ResetRunState();
  for (size_t i = 0; i < xyz.size(); i += 3) AppendSite(&xyz[i]);
  ShuffleSites();
  // Keeps every permutation entry except the last one.
  std::vector<long> order(PowerCrustRun.permutation.begin(), PowerCrustRun.permutation.end() - 1);
  ResetRunState();
  for (auto _ : state) {
    CGAL::Delaunay_triangulation_3<K> dt;
    for (long i : order) dt.insert(K::Point_3(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
    benchmark::DoNotOptimize(dt.number_of_cells());
  }
}

// Inserts all points at once through CGAL's range constructor, beside the one-at-a-time insertion
// above.
void BM_CgalDelaunayRange(benchmark::State& state) {
  const auto& xyz = RandomPoints();
  std::vector<K::Point_3> pts;
  for (size_t i = 0; i < xyz.size(); i += 3) pts.emplace_back(xyz[i], xyz[i + 1], xyz[i + 2]);
  for (auto _ : state) {
    CGAL::Delaunay_triangulation_3<K> dt(pts.begin(), pts.end());
    benchmark::DoNotOptimize(dt.number_of_cells());
  }
}

// Reuses out across iterations. The poles counter reports the size from the last run.
void BM_OurWholeFilterOnTorus(benchmark::State& state) {
  const auto& xyz = TorusPoints();
  power_crust::PowerCrustOutput out;
  for (auto _ : state)
    benchmark::DoNotOptimize(power_crust::RunPowerCrust(xyz.data(), static_cast<long>(xyz.size() / 3), 0.6, &out));
  state.counters["poles"] = static_cast<double>(out.pole_weights.size());
}

// qhull's share of the same job: the samples' Delaunay triangulation and the
// lifted poles' 4-dimensional hull.
void BM_QhullTwoTriangulationsOnTorus(benchmark::State& state) {
  const auto& xyz = TorusPoints();
  power_crust::PowerCrustOutput out;
  // Runs the filter once outside the timing to get the poles. Each pole is then lifted to a
  // 4-dimensional point (x, y, z, weight).
  power_crust::RunPowerCrust(xyz.data(), static_cast<long>(xyz.size() / 3), 0.6, &out);
  std::vector<double> lifted;
  for (size_t i = 0; i < out.pole_weights.size(); ++i)
    lifted.insert(lifted.end(), {out.poles[3 * i], out.poles[3 * i + 1], out.poles[3 * i + 2], out.pole_weights[i]});
  for (auto _ : state) {
    // The poles' power diagram is nearly degenerate: with Qt qhull stops
    // on a precision error part way (and would be timed short); joggled
    // input is how qhull finishes it.
    if (Qhull(xyz, 3, "qhull d Qt Qbb") < 0 || Qhull(lifted, 4, "qhull QJ") < 0)
      state.SkipWithError("qhull stopped on an error");
  }
}

// Runs each benchmark exactly once; with 100,000 sites, a single run already takes a measurable
// time.
BENCHMARK(BM_OurDelaunayPass)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QhullDelaunay)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CgalDelaunayOneByOneInOurOrder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CgalDelaunayRange)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OurWholeFilterOnTorus)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QhullTwoTriangulationsOnTorus)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
