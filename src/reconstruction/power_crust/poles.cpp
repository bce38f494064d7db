/*
 * Computes each sample's two poles from the Delaunay tetrahedra of the scaled samples, then the
 * power-diagram vertices and pole neighbours from the regular triangulation of the weighted poles.
 * ReadSampleSite and AddBoundingCorners feed integral sites to the hull. FindFirstPole and then
 * FindSecondPole run over every final simplex and leave per-sample choices in R.first_pole,
 * R.second_pole and R.distance_bound, which CollectPoles turns into pole records with opposite
 * links. ReadPoleSite turns those poles into weighted sites, and ComputePowerCell fills the
 * adjacency links and power vertices. Orient3d filters a fast determinant and falls back to
 * expansion arithmetic when its sign is in doubt.
 */
#include "reconstruction/power_crust/poles.h"

#include <algorithm>
#include <cmath>

#include "reconstruction/power_crust/run_context.h"

namespace power_crust {

namespace {

PowerCrustRunContext& R = PowerCrustRun;

// Exact arithmetic on non-overlapping expansions (sums of doubles), used
// only when the fast determinant is too close to zero to trust its sign.
using Expansion = std::vector<double>;

// x is the rounded sum and y its exact rounding error, so a + b == x + y exactly, whichever of a
// and b is larger.
void TwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  double bv = x - a;
  double av = x - bv;
  y = (a - av) + (b - bv);
}

// Carries b through each component in turn, keeping each exact error term and dropping zero ones
// so the expansion stays short; the running sum q ends up as the last, largest component.
void Grow(Expansion& e, double b) {
  double q = b;
  Expansion out;
  out.reserve(e.size() + 1);
  for (double c : e) {
    double sum, err;
    TwoSum(q, c, sum, err);
    if (err != 0) out.push_back(err);
    q = sum;
  }
  if (q != 0) out.push_back(q);
  e.swap(out);
}

Expansion Add(const Expansion& a, const Expansion& b) {
  Expansion e = a;
  for (double c : b) Grow(e, c);
  return e;
}

// fma(x, y, -p) is the exact error of the rounded product p, so each pair adds x * y exactly as
// two terms; the size grows with the product of the input sizes.
Expansion Mul(const Expansion& a, const Expansion& b) {
  Expansion e;
  for (double x : a)
    for (double y : b) {
      double p = x * y;
      Grow(e, std::fma(x, y, -p));
      Grow(e, p);
    }
  return e;
}

// a - b held exactly in at most two components.
Expansion Diff(double a, double b) {
  Expansion e;
  Grow(e, a);
  Grow(e, -b);
  return e;
}

Expansion Neg(Expansion e) {
  for (double& c : e) c = -c;
  return e;
}

// Rounded sum of the components, an approximation of the exact value.
double Estimate(const Expansion& e) {
  double s = 0;
  for (double c : e) s += c;
  return s;
}

// The same cofactor expansion along the z differences as Orient3d, with every difference, product
// and sum kept exact.
double ExactOrient3d(const double* a, const double* b, const double* c, const double* d) {
  Expansion ad[3], bd[3], cd[3];
  for (int k = 0; k < 3; ++k) {
    ad[k] = Diff(a[k], d[k]);
    bd[k] = Diff(b[k], d[k]);
    cd[k] = Diff(c[k], d[k]);
  }
  Expansion m1 = Add(Mul(bd[0], cd[1]), Neg(Mul(cd[0], bd[1])));
  Expansion m2 = Add(Mul(cd[0], ad[1]), Neg(Mul(ad[0], cd[1])));
  Expansion m3 = Add(Mul(ad[0], bd[1]), Neg(Mul(bd[0], ad[1])));
  Expansion det = Add(Add(Mul(ad[2], m1), Mul(bd[2], m2)), Mul(cd[2], m3));
  return Estimate(det);
}

double Dist2(const double* a, const double* b) {
  double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

void Cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// a + (Ea (v x w) + Eb (w x u) + Ec (u x v)) / (2 det[u, v, w]) for
// u, v, w = b - a, c - a, d - a: the point whose (power) distances to the
// four vertices are equal. Returns false for a flat tetrahedron.
bool Centre(const double* p[4], const double e[3], double* centre) {
  // Orient3d(p1, p2, p3, p0) is det[u, v, w], and its exact sign makes the zero test catch a flat
  // tetrahedron exactly rather than by a tolerance.
  double denominator = 2 * Orient3d(p[1], p[2], p[3], p[0]);
  if (denominator == 0) return false;
  double u[3], v[3], w[3], vw[3], wu[3], uv[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = p[1][k] - p[0][k];
    v[k] = p[2][k] - p[0][k];
    w[k] = p[3][k] - p[0][k];
  }
  Cross(v, w, vw);
  Cross(w, u, wu);
  Cross(u, v, uv);
  for (int k = 0; k < 3; ++k)
    centre[k] = p[0][k] + (e[0] * vw[k] + e[1] * wu[k] + e[2] * uv[k]) / denominator;
  return true;
}

// Copies the centre into the run's centre store and returns a pointer to the stored copy, which
// the simplex keeps as its centre.
double* StoreCentre(const double* c) {
  R.centres.push_back({c[0], c[1], c[2]});
  return R.centres.back().data();
}

// Sites are stored multiplied by R.scale; dividing restores the normalised coordinates.
void Unscaled(const double* site, double* out) {
  for (int k = 0; k < 3; ++k) out[k] = site[k] / R.scale;
}

// The data box holds the samples' bounds, so only the added bounding corners fall outside it.
bool OutsideDataBox(const double* site) {
  for (int k = 0; k < 3; ++k)
    if (site[k] < R.data_box_min[k] || site[k] > R.data_box_max[k]) return true;
  return false;
}

}  // namespace

// epsilon halves until 1 + epsilon rounds to 1, which for doubles stops at 2^-53 after 53
// halvings; splitter doubles on every other step, 27 times, giving 2^27 + 1. The bound is the
// relative error coefficient for the fast determinant.
void InitOrient3d() {
  double check = 1, last;
  bool every_other = true;
  R.epsilon = 1;
  R.splitter = 1;
  do {
    last = check;
    R.epsilon *= 0.5;
    if (every_other) R.splitter *= 2;
    every_other = !every_other;
    check = 1 + R.epsilon;
  } while (check != 1 && check != last);
  R.splitter += 1;
  R.orient3d_bound = (7 + 56 * R.epsilon) * R.epsilon;
}

// The fast determinant's sign is certain when its magnitude exceeds the error bound times the
// permanent, the sum of absolute term sizes; otherwise the exact expansion decides.
double Orient3d(const double* a, const double* b, const double* c, const double* d) {
  double adx = a[0] - d[0], bdx = b[0] - d[0], cdx = c[0] - d[0];
  double ady = a[1] - d[1], bdy = b[1] - d[1], cdy = c[1] - d[1];
  double adz = a[2] - d[2], bdz = b[2] - d[2], cdz = c[2] - d[2];
  double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
  double cdxady = cdx * ady, adxcdy = adx * cdy;
  double adxbdy = adx * bdy, bdxady = bdx * ady;
  double det = adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
  double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * std::fabs(adz) +
                     (std::fabs(cdxady) + std::fabs(adxcdy)) * std::fabs(bdz) +
                     (std::fabs(adxbdy) + std::fabs(bdxady)) * std::fabs(cdz);
  if (R.orient3d_bound == 0) InitOrient3d();
  double bound = R.orient3d_bound * permanent;
  if (det > bound || -det > bound) return det;
  return ExactOrient3d(a, b, c, d);
}

// Each coordinate is normalised, multiplied by R.scale and rounded to an integer; with a scale of
// 1e6, a normalised 0.1234567 becomes 123457. The running bounds become the data box.
void ReadSampleSite(long i) {
  double site[3];
  for (int k = 0; k < 3; ++k) {
    double x = (R.input_xyz[3 * i + k] - R.input_centre[k]) / R.input_extent;
    site[k] = std::floor(x * R.scale + 0.5);
    R.bounds_min[k] = std::min(R.bounds_min[k], site[k]);
    R.bounds_max[k] = std::max(R.bounds_max[k], site[k]);
  }
  if (!AppendSite(site)) throw HullAbort{};
}

// Eight corners at c ± h per axis, with h four times the largest sample extent; corner k takes -h
// on x when k >= 4, -h on y when bit 1 is set, -h on z when bit 0 is set, so k = 5 gives (-h, +h,
// -h). The data box is saved before the bounds widen to the corners.
void AddBoundingCorners() {
  double d[3], c[3];
  for (int k = 0; k < 3; ++k) {
    R.data_box_min[k] = R.bounds_min[k];
    R.data_box_max[k] = R.bounds_max[k];
    d[k] = R.bounds_max[k] - R.bounds_min[k];
    c[k] = d[k] / 2;
  }
  double h = 4 * std::max({d[0], d[1], d[2]});
  for (int k = 0; k < 8; ++k) {
    double corner[3] = {c[0] + (k < 4 ? h : -h), c[1] + ((k & 2) ? -h : h),
                        c[2] + ((k & 1) ? -h : h)};
    LogLine(" BOUND %f %f %f\n", corner[0] / R.scale, corner[1] / R.scale, corner[2] / R.scale);
    if (!AppendSite(corner)) throw HullAbort{};
  }
  for (int k = 0; k < 3; ++k) {
    R.bounds_min[k] = c[k] - h;
    R.bounds_max[k] = c[k] + h;
  }
}

// Tetrahedra with the infinite vertex get status 0 and no centre. Otherwise the centre is the
// circumcentre in unscaled coordinates, and each sample vertex inside the data box keeps as its
// first pole the tetrahedron with a centre whose centre lies farthest from it; a flat tetrahedron
// gets status -1 and is never chosen.
HullSimplex* FindFirstPole(HullSimplex* t) {
  if (HasInfinity(t)) {
    t->status = 0;
    t->centre = nullptr;
    return nullptr;
  }
  double v[4][3];
  const double* p[4];
  for (int i = 0; i < 4; ++i) {
    Unscaled(t->Slots()[i].vert, v[i]);
    p[i] = v[i];
  }
  double e[3] = {Dist2(v[1], v[0]), Dist2(v[2], v[0]), Dist2(v[3], v[0])};
  double centre[3];
  if (Centre(p, e, centre)) {
    t->status = 1;
    t->centre = StoreCentre(centre);
  } else {
    t->status = -1;
    t->centre = nullptr;
  }
  for (int i = 0; i < 4; ++i) {
    const double* s = t->Slots()[i].vert;
    long index = SiteIndex(s);
    if (index < 0) continue;
    if (OutsideDataBox(s)) {
      R.first_pole[index] = nullptr;
      continue;
    }
    HullSimplex*& pole = R.first_pole[index];
    if (pole) {
      if (t->status == 1 && pole->status == 1 && Dist2(t->centre, v[i]) > Dist2(pole->centre, v[i]))
        pole = t;
    } else if (t->status == 1) {
      pole = t;
    }
  }
  return nullptr;
}

// For each sample vertex with a first pole, gamma is the cosine between the direction to the first
// pole and to this centre; only centres with gamma <= 0 compete, the farthest winning. For r < 1
// and |gamma| < cos(2r), distance_bound keeps the largest (sqrt(1 - gamma^2) - r) * delta / r: r =
// 0.5, gamma = 0, delta = 2 gives 2.
HullSimplex* FindSecondPole(HullSimplex* t) {
  const double K = std::cos(2 * R.r);
  bool unbounded = HasInfinity(t);
  if (unbounded && t->status == 0) return nullptr;
  if (unbounded) LogLine("cannot happen7\n");
  for (int i = 0; i < 4; ++i) {
    const double* site = t->Slots()[i].vert;
    if (site == InfinitySite) continue;
    long index = SiteIndex(site);
    if (index < 0) continue;
    HullSimplex* pole = R.first_pole[index];
    if (!pole) continue;
    if (!pole->centre) {
      LogLine("cannot happen8\n");
      continue;
    }
    if (!t->centre) {
      if (t->status != -1) LogLine("cannot happen3\n");
      continue;
    }
    if (t->status != 1 || pole->status != 1) continue;
    double s[3], n[3], v[3];
    Unscaled(site, s);
    double pole_distance = std::sqrt(Dist2(pole->centre, s));
    for (int k = 0; k < 3; ++k) {
      n[k] = (pole->centre[k] - s[k]) / pole_distance;
      v[k] = t->centre[k] - s[k];
    }
    double delta = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    double gamma = (v[0] * n[0] + v[1] * n[1] + v[2] * n[2]) / delta;
    if (R.r < 1) {
      if (-K < gamma && gamma < K) {
        double bound = (std::sqrt(1 - gamma * gamma) - R.r) * delta / R.r;
        if (bound > R.distance_bound[index]) R.distance_bound[index] = bound;
      }
    } else {
      R.distance_bound[index] = 0;
    }
    if (gamma > 0) continue;
    HullSimplex*& second = R.second_pole[index];
    if (!second) {
      second = t;
    } else if (!second->centre) {
      LogLine("cannot happen4\n");
    } else if (second->status == 1 && Dist2(t->centre, s) > Dist2(second->centre, s)) {
      second = t;
    }
  }
  return nullptr;
}

// Status 3 marks the simplex as collected, so a tetrahedron that is a pole of several samples
// becomes one pole; its index is the pole number, and its radius is taken to this sample.
void AddPole(HullSimplex* t, long index, const double* sample) {
  t->status = 3;
  t->index = static_cast<int32_t>(index);
  R.pole_xyz.insert(R.pole_xyz.end(), t->centre, t->centre + 3);
  R.pole_radius2.push_back(Dist2(t->centre, sample));
  R.poles.emplace_back();
}

double PoleAngleCosine(HullSimplex* first, HullSimplex* second, const double* sample) {
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = first->centre[k] - sample[k];
    b[k] = second->centre[k] - sample[k];
  }
  double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  return dot / (std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) *
                std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
}

// A second pole closer to its sample than distance_bound is counted as bad and dropped; opposite
// links are made only when both poles were collected, by this sample or an earlier one, and both
// ends share the same cosine.
void CollectPoles() {
  long next = 0;
  for (long i = 0; i < R.sample_count; ++i) {
    double s[3];
    Unscaled(SiteAt(i), s);
    HullSimplex* first = R.first_pole[i];
    HullSimplex* second = R.second_pole[i];
    if (first && first->status != 3) AddPole(first, next++, s);
    if (second && second->status != 3) {
      if (Dist2(s, second->centre) < R.distance_bound[i] * R.distance_bound[i])
        ++R.bad_poles;
      else
        AddPole(second, next++, s);
    }
    if (first && second && first->status == 3 && second->status == 3) {
      double c = PoleAngleCosine(first, second, s);
      R.poles[first->index].opposite.push_back({second->index, c});
      R.poles[second->index].opposite.push_back({first->index, c});
    }
  }
  LogLine("bad poles=%d\n", R.bad_poles);
}

// The weight |c|^2 - rho^2 is scaled and rounded like the coordinates, making a fourth integral
// site coordinate.
void ReadPoleSite(long i) {
  const double* c = &R.pole_xyz[3 * i];
  double weight = c[0] * c[0] + c[1] * c[1] + c[2] * c[2] - R.pole_radius2[i];
  double site[4] = {std::floor(c[0] * R.scale + 0.5), std::floor(c[1] * R.scale + 0.5),
                    std::floor(c[2] * R.scale + 0.5), std::floor(weight * R.scale + 0.5)};
  if (!AppendSite(site)) throw HullAbort{};
}

// Visits the regular triangulation: records each pole pair once as neighbours and stores the point
// of equal power distance to the four weighted poles.
HullSimplex* ComputePowerCell(HullSimplex* t) {
  if (HasInfinity(t)) {
    t->status = 0;
    t->centre = nullptr;
    return nullptr;
  }
  // From the sites themselves, so that the centres agree with the
  // triangulation that was built on them.
  long pole[4];
  double q[4][3];
  const double* p[4];
  double rho2[4];
  for (int i = 0; i < 4; ++i) {
    const double* site = t->Slots()[i].vert;
    pole[i] = SiteIndex(site);
    Unscaled(site, q[i]);
    p[i] = q[i];
    rho2[i] = q[i][0] * q[i][0] + q[i][1] * q[i][1] + q[i][2] * q[i][2] - site[3] / R.scale;
  }
  // Edge flag 0 marks an unvisited edge; flag 3 records that this simplex created the link. cosine
  // = (rho_a^2 + rho_b^2 - |a - b|^2) / (2 rho_a rho_b); rho = 1 for both and a distance of sqrt 2
  // gives 0, orthogonal balls.
  for (int e = 0; e < 6; ++e) {
    if (t->edge_flags[e] != 0) continue;
    int ia = kEdgeVertices[e][0], ib = kEdgeVertices[e][1];
    long a = pole[ia], b = pole[ib];
    auto& links = R.poles[a].adjacency;
    bool known = std::any_of(links.begin(), links.end(), [b](const PoleLink& l) { return l.pole == b; });
    if (known) continue;
    double c = (rho2[ia] + rho2[ib] - Dist2(p[ia], p[ib])) / (2 * std::sqrt(rho2[ia] * rho2[ib]));
    R.poles[b].adjacency.push_back({e, c, t, a});
    links.push_back({e, c, t, b});
    t->edge_flags[e] = 3;
  }
  double e[3];
  // Subtracting the squared radii turns the equal-distance system of Centre into the equal-power
  // one.
  for (int i = 1; i < 4; ++i) e[i - 1] = Dist2(p[i], p[0]) - (rho2[i] - rho2[0]);
  double centre[3];
  if (Centre(p, e, centre)) {
    t->status = 1;
    t->centre = StoreCentre(centre);
  } else {
    LogLine("sliver!\n");
    t->status = -1;
    t->centre = nullptr;
  }
  return nullptr;
}

}  // namespace power_crust
