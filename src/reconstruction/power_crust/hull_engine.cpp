#include "reconstruction/power_crust/hull_engine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "reconstruction/power_crust/run_context.h"

namespace power_crust {

namespace {

double InfinityStorage[MAXDIM] = {57.2};

PowerCrustRunContext& R = PowerCrustRun;

// Error bound of the seeing test and its square, as single-precision values.
const double kErrorBound = static_cast<double>(1.0950316e-11f);
const double kErrorBoundSquared = static_cast<double>(1.1990942e-22f);
constexpr int kExactBits = 53;

size_t BasisSize() { return sizeof(BasisVector) + 2 * R.rdim * sizeof(double); }
size_t SimplexSize() { return sizeof(HullSimplex) + R.rdim * (sizeof(NeighborSlot) + sizeof(double)); }

bool WithInfinity() { return R.lifting || R.power; }

BasisVector* NewBasis() { return static_cast<BasisVector*>(R.basis_pool.Take()); }

constexpr int32_t kFinalLink = INT32_MIN;

// Gives a new simplex its serial and its history entry (parent serial, final).
void NewSerial(HullSimplex* s, int32_t parent) {
  if (!R.hints_on) return;
  s->index = R.next_serial++;
  R.history_links.push_back({parent, kFinalLink, 0, 0, 0});
}

HullSimplex* NewSimplex() {
  auto* s = static_cast<HullSimplex*>(R.simplex_pool.Take());
  NewSerial(s, -1);
  return s;
}

HullSimplex* CopySimplex(HullSimplex* s) {
  auto* c = static_cast<HullSimplex*>(R.simplex_pool.TakeForCopy());
  std::memcpy(static_cast<void*>(c), s, SimplexSize());
  NewSerial(c, s->index);
  return c;
}

int32_t SerialOf(const HullSimplex* s) { return s ? s->index : -1; }

// Writes a simplex's links into its history entry.
void RecordLinks(HullSimplex* s) {
  auto& e = R.history_links[s->index];
  e[0] = SerialOf(s->peak.simp);
  if (!s->peak.vert) {
    e[1] = kFinalLink;
    return;
  }
  for (int i = 0; i < 4; ++i) e[1 + i] = i < R.curdim ? SerialOf(s->Slots()[i].simp) : -1;
}

double Dot(const double* a, const double* b) {
  double d = 0;
  for (int i = 0; i < R.rdim; ++i) d += a[i] * b[i];
  return d;
}

double Norm2(const double* a) { return Dot(a, a); }

void CopyBasisValues(BasisVector* to, const BasisVector* from) {
  to->scale_exponent = from->scale_exponent;
  to->integral_norm = from->integral_norm;
  to->orthogonal_norm = from->orthogonal_norm;
  std::memcpy(to + 1, from + 1, 2 * R.rdim * sizeof(double));
}

// Difference of p from q in both halves; lifted in Delaunay mode.
void Difference(BasisVector* v, const double* p, const double* q) {
  double* o = v->Orthogonal();
  double* in = v->Integral(R.rdim);
  for (int i = 0; i < R.pdim; ++i) o[i] = in[i] = p[i] - q[i];
  if (R.lifting) {
    double s = 0;
    for (int i = 0; i < R.pdim; ++i) s += o[i] * o[i];
    o[R.rdim - 1] = in[R.rdim - 1] = s;
  }
}

// Power of two by which to scale an integral vector during reduction.
double ScaleFactor(BasisVector* v, int k, int round) {
  if (round < 10) {
    R.max_scale = kExactBits - std::log2(v->integral_norm) / 2 - 0.66 * (k - 2) - 1;
    if (R.max_scale < 1) {
      if (R.overshoots < 10) {
        LogLine("overshot exact arithmetic\n");
        LogLine("%s:%d\n", __FILE__, __LINE__);
        if (R.overshoots == 9) LogLine("consider yourself warned\n");
      }
      ++R.overshoots;
      R.max_scale = 1;
    }
    if (round == 0) {
      R.log_det_bound = 0;
      R.basis_norm_sum = 0;
      for (int i = k - 1; i > 0; --i) {
        BasisVector* b = R.slot_bases[i];
        R.basis_norm_sum += b->orthogonal_norm;
        R.log_det_bound += std::log2(b->orthogonal_norm) / 2 + 1 - b->scale_exponent;
      }
    }
  }
  if (R.log_det_bound - v->scale_exponent + std::log2(v->orthogonal_norm) / 2 + 1 < 0) return 0;
  double t = std::trunc(
      std::log2(2 * R.basis_norm_sum / (kErrorBound * v->integral_norm + v->orthogonal_norm)) / 2);
  if (!(t <= R.max_scale)) t = std::trunc(R.max_scale);
  if (t < 0) t = 0;
  int scale = static_cast<int>(t);
  v->scale_exponent += scale;
  return std::ldexp(1.0, scale);
}

// Reduces v against the scratch bases of slots 1 .. k-1 with integral steps
// until the orthogonal part keeps at least half the vector's squared length.
bool ReduceInner(BasisVector* v, int k) {
  const int rdim = R.rdim;
  double* va = v->Integral(rdim);
  double* vb = v->Orthogonal();
  v->integral_norm = v->orthogonal_norm = Norm2(vb);
  if (k <= 1) {
    std::memcpy(vb, va, rdim * sizeof(double));
    return true;
  }
  for (int round = 0; round < 250; ++round) {
    std::memcpy(vb, va, rdim * sizeof(double));
    for (int i = k - 1; i > 0; --i) {
      BasisVector* b = R.slot_bases[i];
      double dd = -Dot(b->Orthogonal(), vb) / b->orthogonal_norm;
      const double* bi = b->Integral(rdim);
      for (int c = 0; c < rdim; ++c) vb[c] += dd * bi[c];
    }
    v->orthogonal_norm = Norm2(vb);
    v->integral_norm = Norm2(va);
    if (2 * v->orthogonal_norm >= v->integral_norm) return true;
    double scale = ScaleFactor(v, k, round);
    for (int c = 0; c < rdim; ++c) va[c] *= scale;
    for (int i = k - 1; i > 0; --i) {
      BasisVector* b = R.slot_bases[i];
      double dd = std::floor(-Dot(b->Orthogonal(), va) / b->orthogonal_norm + 0.5);
      const double* bi = b->Integral(rdim);
      for (int c = 0; c < rdim; ++c) va[c] += dd * bi[c];
    }
  }
  if (R.reduce_failures++ < 10) {
    LogLine("reduce_inner failed on:\n");
    LogLine("%s:%d\n", __FILE__, __LINE__);
  }
  return false;
}

bool Reduce(BasisVector** v, const double* p, HullSimplex* s, int k) {
  if (!*v)
    *v = NewBasis();
  else
    (*v)->scale_exponent = 0;
  if (WithInfinity() && p == InfinitySite)
    CopyBasisValues(*v, R.infinity_basis);
  else
    Difference(*v, p, s->Slots()[0].vert);
  return ReduceInner(*v, k);
}

// Works out the basis vectors of s's slots 1 .. curdim-1 into the scratch
// bases, infinity first moved out of slot 0.
void GetBasis(HullSimplex* s) {
  NeighborSlot* sl = s->Slots();
  if (WithInfinity() && sl[0].vert == InfinitySite && R.curdim > 1) std::swap(sl[0], sl[1]);
  for (int k = 1; k < R.curdim; ++k) Reduce(&R.slot_bases[k], sl[k].vert, s, k);
}

void GetNormal(HullSimplex* s) {
  GetBasis(s);
  HullSimplex* root = R.root;
  BasisVector* n = nullptr;
  for (int i = R.curdim - 1; i >= -1; --i) {
    const double* v = i >= 0 ? root->Slots()[i].vert : root->peak.vert;
    bool shared = false;
    for (int j = 0; j < R.curdim && !shared; ++j) shared = v == s->Slots()[j].vert;
    if (shared) continue;
    n = R.normal_scratch;
    Reduce(&n, v, s, R.curdim);
    if (n->orthogonal_norm != 0) break;
  }
  // No direction off the facet: a zero normal sees nothing.
  double* normal = s->Normal(R.rdim);
  if (n)
    std::memcpy(normal, n->Orthogonal(), R.rdim * sizeof(double));
  else
    std::memset(normal, 0, R.rdim * sizeof(double));
  s->has_normal = true;
}

bool Sees(const double* p, HullSimplex* s) {
  if (R.curdim == 0) return false;
  BasisVector* b = R.sees_scratch;
  b->scale_exponent = 0;
  if (!s->has_normal) GetNormal(s);
  if (p == InfinitySite)
    CopyBasisValues(b, R.infinity_basis);
  else
    Difference(b, p, s->Slots()[0].vert);
  const double* zz = b->Orthogonal();
  const double* normal = s->Normal(R.rdim);
  for (int attempt = 0; attempt < 3; ++attempt) {
    double dd = Dot(zz, normal);
    if (dd == 0.0) return false;
    // The normal's squared length is worked out again rather than stored:
    // every simplex stays in the history, so its record is kept small.
    double dds = dd * dd / Norm2(normal) / Norm2(zz);
    if (dds > kErrorBoundSquared) return dd < 0;
    GetBasis(s);
    ReduceInner(b, R.curdim);
  }
  return false;
}

bool OutOfFlat(HullSimplex* root, const double* p) {
  ++R.curdim;
  NeighborSlot* sl = root->Slots();
  sl[R.curdim - 1].vert = root->peak.vert;
  GetBasis(root);
  if (WithInfinity() && sl[0].vert == InfinitySite) return true;
  Reduce(&R.flat_scratch, p, root, R.curdim);
  if (R.flat_scratch->integral_norm != 0) return true;
  --R.curdim;
  return false;
}

// The site lies outside the current flat: it becomes a vertex of every
// current simplex, and each simplex with a peak gets a new neighbour.
HullSimplex* ExtendSimplices(HullSimplex* s) {
  const int oc = R.curdim - 1;
  if (s->visit == R.insertion_mark) return s->peak.vert ? s->Slots()[oc].simp : s;
  s->visit = R.insertion_mark;
  s->Slots()[oc].vert = R.current_site;
  s->has_normal = false;
  if (!s->peak.vert) {
    s->Slots()[oc].simp = ExtendSimplices(s->peak.simp);
    return s;
  }
  HullSimplex* ns = CopySimplex(s);
  s->Slots()[oc].simp = ns;
  ns->peak.vert = nullptr;
  ns->peak.simp = s;
  ns->Slots()[oc] = s->peak;
  for (int i = 0; i < R.curdim; ++i) ns->Slots()[i].simp = ExtendSimplices(ns->Slots()[i].simp);
  return ns;
}

// A final facet that sees the current site, or nullptr.
HullSimplex* Search(HullSimplex* root) {
  const double* p = R.current_site;
  auto& stack = R.search_stack;
  stack.clear();
  stack.push_back(root->peak.simp);
  root->visit = R.insertion_mark;
  if (!Sees(p, root))
    for (int i = 0; i < R.curdim; ++i) stack.push_back(root->Slots()[i].simp);
  while (!stack.empty()) {
    HullSimplex* s = stack.back();
    stack.pop_back();
    if (s->visit == R.insertion_mark) continue;
    s->visit = R.insertion_mark;
    if (!Sees(p, s)) continue;
    if (!s->peak.vert) return s;
    // The history is far larger than the caches: ask for the children's
    // marks and normals while the first of them is tested.
    for (int i = 0; i < R.curdim; ++i) {
      HullSimplex* child = s->Slots()[i].simp;
      __builtin_prefetch(child);
      __builtin_prefetch(child->Normal(R.rdim));
      stack.push_back(child);
    }
  }
  return nullptr;
}

// Walks the current tetrahedra from `start` towards the site, across a face
// that has the site strictly on its far side, with exact orientations on the
// first three coordinates. Ends on a final facet seeing the site, or on the
// tetrahedron holding it when that one does not see it: then no facet does
// (the lifted site is on or above the lower hull where it stands), so the
// site is a duplicate or, in power mode, hidden. `*known` is false where the
// walk cannot tell (a flat tetrahedron, a facet at infinity that does not see
// the site): the caller then tests the final facets.
HullSimplex* WalkToSite(HullSimplex* start, bool* known) {
  const double* p = R.current_site;
  HullSimplex* t = start;
  *known = false;
  if (HasInfinity(t)) {
    if (Sees(p, t)) return *known = true, t;
    t = SlotHoldingVertex(t, InfinitySite)->simp;
  }
  // Delaunay and regular triangulations admit no cycle of this walk; the
  // bound only guards against one on inexact input.
  for (long step = 0; step < 1000000; ++step) {
    if (HasInfinity(t)) {
      if (!Sees(p, t)) return nullptr;
      return *known = true, t;
    }
    const NeighborSlot* sl = t->Slots();
    const double* v[4] = {sl[0].vert, sl[1].vert, sl[2].vert, sl[3].vert};
    const double whole = Orient3d(v[0], v[1], v[2], v[3]);
    if (whole == 0) return nullptr;
    // Faces tried from a rotating start, so that ties do not always favour
    // the same face.
    const int first = static_cast<int>(step & 3);
    HullSimplex* next = nullptr;
    for (int k = 0; k < 4 && !next; ++k) {
      const int i = (first + k) & 3;
      const double* w[4] = {v[0], v[1], v[2], v[3]};
      w[i] = p;
      const double o = Orient3d(w[0], w[1], w[2], w[3]);
      if (whole > 0 ? o < 0 : o > 0) next = sl[i].simp;
    }
    if (!next) {
      *known = true;
      return Sees(p, t) ? t : nullptr;
    }
    t = next;
  }
  return nullptr;
}

// Interleaves the low 21 bits of three cell coordinates (Morton order).
uint64_t SpreadBits(uint64_t x) {
  x &= 0x1fffff;
  x = (x | x << 32) & 0x1f00000000ffffULL;
  x = (x | x << 16) & 0x1f0000ff0000ffULL;
  x = (x | x << 8) & 0x100f00f00f00f00fULL;
  x = (x | x << 4) & 0x10c30c30c30c30c3ULL;
  x = (x | x << 2) & 0x1249249249249249ULL;
  return x;
}

// Orders the sites along a space-filling curve over the middle 98% of their
// first three coordinates (the rest clamped to its border: the bounding
// corners and far poles would otherwise crowd the data into few cells). A
// site's neighbours on the curve lie near it, so a walk starts from a facet
// made when one of them was inserted, whatever the (random) insertion order.
void InitStartHints() {
  R.curve_order.clear();
  R.curve_position.clear();
  R.site_hints.clear();
  R.hints_on = false;
  if (R.rdim != 4 || R.pdim < 3 || !WithInfinity() || R.site_count == 0) return;
  const long n = R.site_count;
  double lo[3], scale[3];
  std::vector<double> c(n);
  for (int k = 0; k < 3; ++k) {
    for (long i = 0; i < n; ++i) c[i] = SiteAt(i)[k];
    const long lo_rank = n / 100, hi_rank = n - 1 - n / 100;
    std::nth_element(c.begin(), c.begin() + lo_rank, c.end());
    lo[k] = c[lo_rank];
    std::nth_element(c.begin(), c.begin() + hi_rank, c.end());
    const double hi = c[hi_rank];
    scale[k] = hi > lo[k] ? 2097151.0 / (hi - lo[k]) : 0;
  }
  std::vector<std::pair<uint64_t, long>> keyed(n);
  for (long i = 0; i < n; ++i) {
    const double* p = SiteAt(i);
    uint64_t code = 0;
    for (int k = 0; k < 3; ++k) {
      double x = std::min(2097151.0, std::max(0.0, (p[k] - lo[k]) * scale[k]));
      code |= SpreadBits(static_cast<uint64_t>(x)) << k;
    }
    keyed[i] = {code, i};
  }
  std::sort(keyed.begin(), keyed.end());
  R.curve_order.resize(n);
  R.curve_position.resize(n);
  for (long j = 0; j < n; ++j) {
    R.curve_order[j] = keyed[j].second;
    R.curve_position[keyed[j].second] = j;
  }
  R.site_hints.assign(n, StartHint{});
  R.hints_on = true;
}

// A facet still final, made when a site near the current one on the curve
// was inserted; else the last facet made.
HullSimplex* StartNear(long site) {
  auto usable = [](long j) -> HullSimplex* {
    const StartHint& h = R.site_hints[R.curve_order[j]];
    HullSimplex* s = h.simplex;
    // The facet may have been removed, and its record made into a facet
    // elsewhere since: its serial tells.
    return s && s->index == h.serial && !s->peak.vert ? s : nullptr;
  };
  const long n = static_cast<long>(R.curve_order.size());
  const long at = R.curve_position[site];
  for (long d = 1; d <= 64; ++d) {
    if (at - d >= 0)
      if (HullSimplex* s = usable(at - d)) return s;
    if (at + d < n)
      if (HullSimplex* s = usable(at + d)) return s;
  }
  return R.walk_hint;
}

// From here on the walk locates every site: the history is written into
// `history_links` and the simplices sites remove are handed back.
void StartRecycling(HullSimplex* root) {
  R.simplex_pool.ForEachTaken([](void* record) { RecordLinks(static_cast<HullSimplex*>(record)); });
  R.walk_hint = VisitHull(
      root, [](HullSimplex* s) { return s->peak.vert ? nullptr : s; }, [](HullSimplex*, int) { return true; });
  R.recycling = R.walk_hint != nullptr;
}

// The simplices the last site removed: their final links recorded, their
// records handed back.
void RetireRemoved() {
  for (HullSimplex* s : R.removed) RecordLinks(s);
  for (HullSimplex* s : R.removed) R.simplex_pool.Give(s);
  R.removed.clear();
}

// A final facet that sees the current site: by walking from a facet made
// near it; where the walk cannot tell, by testing the final facets (once the
// history is handed back) or by the history search.
HullSimplex* Locate(HullSimplex* root) {
  const bool walkable = R.curdim == 4 && R.rdim == 4 && R.hints_on;
  if (!walkable) return Search(root);
  if (!R.recycling) StartRecycling(root);
  if (!R.recycling) return Search(root);
  HullSimplex* start = StartNear(R.current_index);
  bool known = false;
  HullSimplex* seen = WalkToSite(start, &known);
  if (!known) {
    const double* p = R.current_site;
    seen = VisitHull(start, [p](HullSimplex* s) { return Sees(p, s) ? s : nullptr; }, FollowSlotLinks);
  }
  if (seen) seen->visit = R.insertion_mark;
  return seen;
}

// The simplex a depth-first search of the whole history from the root meets
// first among the final ones (as FirstFinalSimplex would on the history), by
// the recorded links. Final simplices' serials are cleared on the way.
HullSimplex* FinalFromHistory(HullSimplex* root) {
  std::vector<uint8_t> visited(R.history_links.size(), 0);
  std::vector<int32_t> stack{root->index};
  int32_t found = -1;
  while (!stack.empty() && found < 0) {
    int32_t t = stack.back();
    stack.pop_back();
    if (t < 0 || visited[t]) continue;
    visited[t] = 1;
    const auto& e = R.history_links[t];
    if (e[1] == kFinalLink) {
      found = t;
      break;
    }
    stack.push_back(e[0]);
    for (int i = 0; i < R.curdim; ++i) stack.push_back(e[1 + i]);
  }
  HullSimplex* result = nullptr;
  VisitHull(
      R.walk_hint,
      [&](HullSimplex* s) {
        if (s->index == found) result = s;
        s->index = 0;
        return nullptr;
      },
      FollowSlotLinks);
  return result;
}

HullSimplex* MakeFacets(HullSimplex* seen) {
  if (!seen) return nullptr;
  double* p = R.current_site;
  seen->peak.vert = p;
  if (R.recycling) R.removed.push_back(seen);
  for (int i = 0; i < R.curdim; ++i) {
    HullSimplex* n = seen->Slots()[i].simp;
    if (n->visit != R.insertion_mark) {
      n->visit = R.insertion_mark;
      if (Sees(p, n)) MakeFacets(n);
    }
    if (n->peak.vert) continue;
    HullSimplex* ns = CopySimplex(seen);
    ns->visit = 0;
    ns->peak.vert = nullptr;
    ns->has_normal = false;
    ns->peak.simp = seen;
    ns->Slots()[i].vert = p;
    SlotLinkingTo(n, seen)->simp = ns;
    seen->Slots()[i].simp = ns;
    R.last_created = ns;
  }
  return R.last_created;
}

// Links the new simplices around the current site to each other.
void Connect(HullSimplex* s) {
  if (!s || s->visit == R.insertion_mark) return;
  s->visit = R.insertion_mark;
  const double* p = R.current_site;
  HullSimplex* seen = s->peak.simp;
  double* xfi = SlotLinkingTo(seen, s)->vert;
  for (int i = 0; i < R.curdim; ++i) {
    NeighborSlot* sn = &s->Slots()[i];
    double* xb = sn->vert;
    if (xb == p) continue;
    HullSimplex* sb = seen;
    HullSimplex* sf = sn->simp;
    double* xf = xfi;
    if (!sf->peak.vert) {
      sf = SlotHoldingVertex(seen, xb)->simp;
      if (sf->peak.vert) continue;
    } else {
      do {
        xb = xf;
        xf = SlotLinkingTo(sf, sb)->vert;
        sb = sf;
        sf = SlotHoldingVertex(sb, xb)->simp;
      } while (sf->peak.vert);
    }
    sn->simp = sf;
    SlotHoldingVertex(sf, xf)->simp = s;
    Connect(sf);
  }
}

double* NextSite() {
  if (R.next_in_order >= R.permutation.size()) return nullptr;
  long index = R.permutation[R.next_in_order++];
  double* site = SiteAt(index);
  if (!site) return nullptr;
  R.insertion_mark = static_cast<int32_t>(index + 2);
  R.current_index = index;
  if (index % 1000 == 0) LogLine("site %d...", static_cast<int>(index));
  long inserted = static_cast<long>(R.next_in_order);
  if (R.on_insertions && inserted % 1000 == 0) R.on_insertions(inserted, R.site_count);
  return site;
}

void AdjacencyFailure(const char* what, const double* vertex) {
  LogLine("adjacency failure,op_%s:\n", what);
  if (vertex && vertex != InfinitySite)
    for (int i = 0; i < R.pdim; ++i) LogLine("%g ", vertex[i]);
  LogLine("%s:%d\n---------------------\n", __FILE__, __LINE__);
  ReportPowerCrustFailure("adjacency failure!");
  throw HullAbort{};
}

}  // namespace

double* const InfinitySite = InfinityStorage;

const int kEdgeVertices[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
const int kEdgeOthers[6][2] = {{2, 3}, {3, 1}, {1, 2}, {3, 0}, {0, 2}, {0, 1}};

double NextRandom() {
  uint16_t* w = R.random_words;
  uint64_t x = static_cast<uint64_t>(w[0]) | static_cast<uint64_t>(w[1]) << 16 |
               static_cast<uint64_t>(w[2]) << 32;
  x = (0x5DEECE66DULL * x + 0xB) & ((1ULL << 48) - 1);
  w[0] = static_cast<uint16_t>(x);
  w[1] = static_cast<uint16_t>(x >> 16);
  w[2] = static_cast<uint16_t>(x >> 32);
  return std::ldexp(static_cast<double>(x), -48);
}

double* AppendSite(const double* coords) {
  long block = R.site_count / kSitesPerBlock;
  long offset = R.site_count % kSitesPerBlock;
  if (block >= static_cast<long>(R.site_blocks.size())) {
    if (block >= kMaxBlocks) return nullptr;
    std::unique_ptr<double[]> b(new (std::nothrow) double[kSitesPerBlock * R.pdim]);
    if (!b) return nullptr;
    R.site_blocks.push_back(std::move(b));
  }
  double* site = R.site_blocks[block].get() + offset * R.pdim;
  std::memcpy(site, coords, R.pdim * sizeof(double));
  ++R.site_count;
  return site;
}

long SiteIndex(const double* site) {
  if (site == InfinitySite && WithInfinity()) return -1;
  if (!site) return -2;
  const long span = kSitesPerBlock * R.pdim;
  for (size_t b = 0; b < R.site_blocks.size(); ++b) {
    const double* base = R.site_blocks[b].get();
    if (site >= base && site < base + span)
      return static_cast<long>(b) * kSitesPerBlock + (site - base) / R.pdim;
  }
  return -3;
}

double* SiteAt(long i) {
  if (i < 0 || i >= R.site_count) return nullptr;
  return R.site_blocks[i / kSitesPerBlock].get() + (i % kSitesPerBlock) * R.pdim;
}

void ReleaseSites() {
  R.site_blocks.clear();
  R.site_count = 0;
}

void ShuffleSites() {
  LogLine("shuffling...");
  LogLine("init_rand: seed = %d\n", 10000);
  R.random_words[1] = 10000;
  const long n = R.site_count;
  R.permutation.resize(n + 1);
  for (long i = 0; i <= n; ++i) R.permutation[i] = i;
  for (long j = 0; j < n; ++j) {
    double u = NextRandom();
    long k = j + static_cast<long>(u * static_cast<double>(n - j));
    std::swap(R.permutation[j], R.permutation[k]);
  }
  R.next_in_order = 0;
  LogLine("done\n");
}

NeighborSlot* SlotLinkingTo(HullSimplex* a, HullSimplex* b) {
  NeighborSlot* sl = a->Slots();
  for (int i = 0; i < R.curdim; ++i)
    if (sl[i].simp == b) return &sl[i];
  AdjacencyFailure("simp", nullptr);
  return nullptr;
}

NeighborSlot* SlotHoldingVertex(HullSimplex* a, const double* v) {
  NeighborSlot* sl = a->Slots();
  for (int i = 0; i < R.curdim; ++i)
    if (sl[i].vert == v) return &sl[i];
  AdjacencyFailure("vert", v);
  return nullptr;
}

void ReleaseHull() {
  R.basis_pool.Release();
  R.simplex_pool.Release();
  R.infinity_basis = R.sees_scratch = R.flat_scratch = R.normal_scratch = nullptr;
  std::fill(std::begin(R.slot_bases), std::end(R.slot_bases), nullptr);
  R.root = nullptr;
  R.last_created = nullptr;
  R.walk_hint = nullptr;
  R.curve_order = {};
  R.curve_position = {};
  R.site_hints = {};
  R.hints_on = false;
  R.recycling = false;
  R.history_links = {};
  R.removed = {};
  R.first_final = nullptr;
}

HullSimplex* BuildHull(int pdim, bool lifting) {
  R.pdim = pdim;
  R.lifting = lifting;
  R.rdim = pdim + (lifting ? 1 : 0);
  if (R.rdim > MAXDIM) {
    LogLine("dimension bound MAXDIM exceeded; rdim=%d; pdim=%d\n", R.rdim, R.pdim);
    ReportPowerCrustFailure("dimension bound MAXDIM exceeded; rdim=" + std::to_string(R.rdim) +
                            "; pdim=" + std::to_string(R.pdim) + "\n");
  }
  try {
    // The pools keep the last build's blocks when the record sizes match.
    R.infinity_basis = R.sees_scratch = R.flat_scratch = R.normal_scratch = nullptr;
    R.root = nullptr;
    R.last_created = nullptr;
    R.basis_pool.Reset(BasisSize(), "num_basis_s_blocks=%G\n");
    R.simplex_pool.Reset(SimplexSize(), "num_simplex_blocks=%G\n");
    ShuffleSites();
    InitStartHints();
    R.walk_hint = nullptr;
    R.recycling = false;
    R.next_serial = 0;
    R.history_links = {};
    R.removed.clear();
    R.first_final = nullptr;
    R.curdim = 0;
    R.sees_scratch = NewBasis();
    R.flat_scratch = NewBasis();
    R.normal_scratch = NewBasis();
    for (int k = 1; k < R.rdim; ++k) R.slot_bases[k] = NewBasis();
    double* first;
    if (WithInfinity()) {
      first = InfinitySite;
      R.infinity_basis = NewBasis();
      R.infinity_basis->Orthogonal()[R.rdim - 1] = 1;
      R.infinity_basis->Integral(R.rdim)[R.rdim - 1] = 1;
      R.infinity_basis->integral_norm = R.infinity_basis->orthogonal_norm = 1;
    } else {
      first = NextSite();
      if (!first) return nullptr;
    }
    HullSimplex* root = NewSimplex();
    R.root = root;
    HullSimplex* twin = CopySimplex(root);
    root->peak.vert = first;
    root->peak.simp = twin;
    twin->peak.simp = root;
    while ((R.current_site = NextSite())) {
      if (R.curdim < R.rdim && OutOfFlat(root, R.current_site)) {
        ExtendSimplices(root);
      } else {
        HullSimplex* seen = Locate(root);
        R.last_created = nullptr;
        Connect(MakeFacets(seen));
        if (R.recycling) {
          RetireRemoved();
          if (R.last_created) {
            R.walk_hint = R.last_created;
            R.site_hints[R.current_index] = {R.last_created, R.last_created->index};
          }
        }
      }
    }
    if (R.recycling) {
      R.first_final = FinalFromHistory(root);
      if (!R.first_final) AdjacencyFailure("simp", nullptr);
    }
    // Needed no further: the stages after the build only walk final simplices.
    R.history_links = {};
    R.curve_order = {};
    R.curve_position = {};
    R.site_hints = {};
    R.hints_on = false;
    return root;
  } catch (const HullAbort&) {
    R.failed = true;
    ReleaseHull();
    return nullptr;
  }
}

HullSimplex* VisitHull(HullSimplex* start, const HullVisitor& visitor, const HullLinkFilter& filter) {
  auto& stack = R.walk_stack;
  stack.clear();
  const int32_t mark = --R.walk_mark;
  stack.push_back(start);
  while (!stack.empty()) {
    HullSimplex* t = stack.back();
    stack.pop_back();
    if (!t || t->visit == mark) continue;
    t->visit = mark;
    if (HullSimplex* result = visitor(t)) return result;
    for (int i = -1; i < R.curdim; ++i) {
      HullSimplex* n = i < 0 ? t->peak.simp : t->Slots()[i].simp;
      if (n && n->visit != mark && filter(t, i)) stack.push_back(n);
    }
  }
  return nullptr;
}

bool FollowSlotLinks(HullSimplex*, int link) { return link >= 0; }

bool HasInfinity(HullSimplex* t) {
  for (int i = 0; i < 4; ++i)
    if (t->Slots()[i].vert == InfinitySite) return true;
  return false;
}

HullSimplex* FirstFinalSimplex(HullSimplex* root) {
  // The build handed the history back: it found this simplex from its links.
  if (root == R.root && R.first_final) return R.first_final;
  return VisitHull(
      root, [](HullSimplex* s) { return s->peak.vert ? nullptr : s; },
      [](HullSimplex*, int) { return true; });
}

}  // namespace power_crust
