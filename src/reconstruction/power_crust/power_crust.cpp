/*
 * Runs the whole reconstruction on one point array: normalises it, triangulates the samples with
 * eight bounding corners to find poles, triangulates the weighted poles, labels them, and emits
 * crust faces and medial triangles. All working state lives in the shared PowerCrustRun context,
 * so the steps must run in the order Run gives. RunPowerCrust resets that state, turns each
 * failure into a false result, maps the output back to input units, and releases the state whether
 * or not the run succeeded.
 */
#include "reconstruction/power_crust/power_crust.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "reconstruction/power_crust/labelling.h"
#include "reconstruction/power_crust/poles.h"
#include "reconstruction/power_crust/run_context.h"

namespace power_crust {

namespace {

PowerCrustRunContext& R = PowerCrustRun;

// A null message means nothing further is reported when it is caught.
struct RunFailure {
  const char* message;
};

// Moves the samples' box midpoint to the origin and sizes the largest extent
// to one unit, so that the lifted integral coordinates stay within exact
// double range whatever the model's units and position.
bool Normalise(const double* xyz, long n) {
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::numeric_limits<double>::max();
    hi[k] = -std::numeric_limits<double>::max();
  }
  for (long i = 0; i < 3 * n; ++i) {
    // Any non-finite coordinate rejects the input.
    if (!std::isfinite(xyz[i])) return false;
    lo[i % 3] = std::min(lo[i % 3], xyz[i]);
    hi[i % 3] = std::max(hi[i % 3], xyz[i]);
  }
  R.input_extent = 0;
  for (int k = 0; k < 3; ++k) {
    R.input_centre[k] = (lo[k] + hi[k]) / 2;
    R.input_extent = std::max(R.input_extent, hi[k] - lo[k]);
  }
  // A zero extent, where all samples coincide, fails here.
  return R.input_extent > 0;
}

// Inverse of Normalise: with centre 10 and extent 4, a normalised 0.25 maps to 11.
void MapBack(const double* c, double* out) {
  for (int k = 0; k < 3; ++k) out[k] = c[k] * R.input_extent + R.input_centre[k];
}

// True when the first n sites span three dimensions (the corners added later
// always do, so this is checked on the samples alone).
bool SamplesSpanSpace(long n) {
  const double* a = SiteAt(0);
  long i = 1;
  auto same = [](const double* p, const double* q) { return p[0] == q[0] && p[1] == q[1] && p[2] == q[2]; };
  while (i < n && same(SiteAt(i), a)) ++i;
  if (i == n) return false;
  const double* b = SiteAt(i);
  double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  for (++i; i < n; ++i) {
    const double* c = SiteAt(i);
    double ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // Integral coordinates below 2^20: the cross product is exact.
    if (ab[1] * ac[2] - ab[2] * ac[1] != 0 || ab[2] * ac[0] - ab[0] * ac[2] != 0 ||
        ab[0] * ac[1] - ab[1] * ac[0] != 0)
      break;
  }
  // All sites lie on the line through a and b.
  if (i >= n) return false;
  const double* c = SiteAt(i);
  for (++i; i < n; ++i)
    if (Orient3d(a, b, c, SiteAt(i)) != 0) return true;
  return false;
}

void Run(const double* xyz, long n) {
  if (n < 4 || !Normalise(xyz, n)) throw RunFailure{"fewer than four distinct samples"};
  R.input_xyz = xyz;
  R.sample_count = n;

  // First pass: Delaunay triangulation of the samples and the box corners.
  R.pdim = 3;
  for (long i = 0; i < n; ++i) ReadSampleSite(i);
  // SamplesSpanSpace calls Orient3d, so its constants must be set first.
  InitOrient3d();
  if (!SamplesSpanSpace(n)) throw RunFailure{"the samples are coplanar"};
  AddBoundingCorners();
  LogLine("done; num_sites=%ld\n", R.site_count);
  HullSimplex* root = BuildHull(3, true);
  if (!root) throw RunFailure{nullptr};
  if (R.curdim < 4) throw RunFailure{"the samples are coplanar"};
  R.first_pole.assign(R.site_count, nullptr);
  R.second_pole.assign(R.site_count, nullptr);
  R.distance_bound.assign(R.site_count, 0.0);
  InitOrient3d();
  HullSimplex* start = FirstFinalSimplex(root);
  LogLine("Computing Voronoi vertices and 1st poles....\n");
  VisitHull(start, FindFirstPole, FollowSlotLinks);
  LogLine("\n\n\ncomputing 2nd poles....\n");
  VisitHull(start, FindSecondPole, FollowSlotLinks);
  // Each site yields at most a first and a second pole.
  R.poles.reserve(2 * R.site_count);
  CollectPoles();

  // Second pass: regular triangulation of the weighted poles, built in the
  // first pass's pool blocks (the first hull is no longer referenced).
  R.first_pole = {};
  R.second_pole = {};
  R.distance_bound = {};
  R.centres = {};
  ReleaseSites();
  R.pdim = 4;
  R.lifting = false;
  R.power = true;
  const long pole_count = static_cast<long>(R.poles.size());
  LogLine("num_poles=%d\n", static_cast<int>(pole_count));
  for (long i = 0; i < pole_count; ++i) ReadPoleSite(i);
  root = BuildHull(4, false);
  if (!root) throw RunFailure{nullptr};
  if (R.curdim < 4) throw RunFailure{"the poles are coplanar"};
  start = FirstFinalSimplex(root);
  VisitHull(start, ComputePowerCell, FollowSlotLinks);

  // LabelHiddenPoles copies labels from poles that the flood has already labelled, so it must come
  // after.
  LabelPoles();
  LabelHiddenPoles();
  for (long i = 0; i < pole_count; ++i)
    if (!R.poles[i].label) LogLine("pole %d label %d\n", static_cast<int>(i), 0);
  EmitCrustFaces();
  LogLine("\n\n computing the medial axis ....\n");
  VisitHull(start, EmitMedialTriangles, FollowSlotLinks);
}

}  // namespace

// The tolerance becomes R.r, which bounds second-pole acceptance in FindSecondPole. Output is
// filled only when Run completes and no failure flag was set.
bool RunPowerCrust(const double* xyz, long n, double tolerance, PowerCrustOutput* out) {
  *out = PowerCrustOutput{};
  ResetRunState();
  R.scale = 1e6;
  R.r = tolerance;
  bool ok = false;
  try {
    Run(xyz, n);
    ok = !R.failed;
  } catch (const RunFailure& f) {
    if (f.message) ReportPowerCrustFailure(f.message);
  } catch (const HullAbort&) {
  } catch (const std::bad_alloc&) {
    ReportPowerCrustFailure("out of memory");
  }
  if (ok) {
    out->points.resize(R.out_points.size());
    for (size_t i = 0; i < R.out_points.size(); i += 3) MapBack(&R.out_points[i], &out->points[i]);
    out->polygons = std::move(R.out_polygons);
    const size_t pole_count = R.poles.size();
    out->poles.resize(3 * pole_count);
    out->pole_weights.resize(pole_count);
    out->pole_labels.resize(pole_count);
    for (size_t i = 0; i < pole_count; ++i) {
      double* c = &out->poles[3 * i];
      MapBack(&R.pole_xyz[3 * i], c);
      // pole_radius2 is in normalised units, so it scales by the squared extent before the weight
      // |c|^2 - rho^2 is formed in input units.
      double radius2 = R.pole_radius2[i] * R.input_extent * R.input_extent;
      out->pole_weights[i] = c[0] * c[0] + c[1] * c[1] + c[2] * c[2] - radius2;
      out->pole_labels[i] = R.poles[i].label;
    }
    out->medial_triangles = std::move(R.medial_triangles);
    out->bad_poles = R.bad_poles;
  }
  // Runs on every path, success or failure, so the next call starts from empty state.
  ReleaseHull();
  ReleaseSites();
  ReleaseRunArrays();
  R.out_points = {};
  R.out_polygons = {};
  R.medial_triangles = {};
  R.input_xyz = nullptr;
  return ok;
}

}  // namespace power_crust
