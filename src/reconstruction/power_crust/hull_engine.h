#pragma once
// Randomized incremental convex hull in up to MAXDIM dimensions, with exact
// sign decisions on integral coordinates. Delaunay mode lifts 3-coordinate
// sites onto the paraboloid; power mode takes 4-coordinate sites (x, y, z,
// lifted weight) as they are. Both add a vertex at infinity, so the final
// simplices without it are the tetrahedra of the (regular) triangulation.
// Plain C++: the state lives in the power-crust run context.

#include <cstdint>
#include <functional>

namespace power_crust {

constexpr int MAXDIM = 8;

// Sites per block of the site store.
constexpr long kSitesPerBlock = 100000;
// Records per block of the basis-vector and simplex pools.
constexpr long kRecordsPerBlock = 10000;
// Largest number of blocks of one pool or of the site store.
constexpr long kMaxBlocks = 10000;

struct BasisVector {
  int32_t scale_exponent;
  double integral_norm;
  double orthogonal_norm;
  // Followed by the orthogonal vector, then the integral vector (rdim each).
  double* Orthogonal() { return reinterpret_cast<double*>(this + 1); }
  double* Integral(int rdim) { return Orthogonal() + rdim; }
};

struct HullSimplex;

struct NeighborSlot {
  double* vert;
  HullSimplex* simp;
};

// Every simplex the build ever made stays as the search history, so the
// record is kept small: no basis vectors (a facet's are worked out when its
// normal is, then dropped) and the normal held in place.
struct HullSimplex {
  double* centre;
  NeighborSlot peak;
  int32_t index;
  int32_t visit;
  int8_t status;
  bool has_normal;
  int8_t edge_flags[6];
  // Followed by rdim slots, then the normal's orthogonal part (rdim values).
  NeighborSlot* Slots() { return reinterpret_cast<NeighborSlot*>(this + 1); }
  double* Normal(int rdim) { return reinterpret_cast<double*>(Slots() + rdim); }
};

// Vertex "at infinity": compared by identity only.
extern double* const InfinitySite;

// Thrown inside the engine to abandon a run (adjacency failure, exhausted
// pool or site store); the entry points catch it and report failure.
struct HullAbort {};

// Tetrahedron edges as vertex pairs, and the two other vertices of each.
extern const int kEdgeVertices[6][2];
extern const int kEdgeOthers[6][2];

// The drand48 family's 48-bit generator on the run's state words.
double NextRandom();

// Site store.
double* AppendSite(const double* coords);  // pdim coordinates; nullptr when full
long SiteIndex(const double* site);
double* SiteAt(long i);
void ReleaseSites();

void ShuffleSites();

// Builds the hull of every stored site in shuffled order. Returns the root, or
// nullptr when the run failed (the failure is reported through the context).
HullSimplex* BuildHull(int pdim, bool lifting);
// Releases the simplex and basis-vector blocks of the last build.
void ReleaseHull();

using HullVisitor = std::function<HullSimplex*(HullSimplex*)>;
using HullLinkFilter = std::function<bool(HullSimplex*, int)>;
HullSimplex* VisitHull(HullSimplex* start, const HullVisitor& visitor, const HullLinkFilter& filter);
// The pole stages' filter: slot links only, so a walk from a final simplex
// stays on the final simplices.
bool FollowSlotLinks(HullSimplex* s, int link);
HullSimplex* FirstFinalSimplex(HullSimplex* root);
// True when one of a tetrahedron's four vertices is the one at infinity.
bool HasInfinity(HullSimplex* t);

// Slot of `a` that links to `b` / holds vertex `v`; reports an adjacency
// failure and abandons the run when there is none.
NeighborSlot* SlotLinkingTo(HullSimplex* a, HullSimplex* b);
NeighborSlot* SlotHoldingVertex(HullSimplex* a, const double* v);

}  // namespace power_crust
