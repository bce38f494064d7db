#include "reconstruction/power_crust/labelling.h"

#include <algorithm>
#include <cmath>

#include "reconstruction/power_crust/run_context.h"

namespace power_crust {

namespace {

PowerCrustRunContext& R = PowerCrustRun;

void Place(long position, long pole, double priority) {
  R.heap[position] = {pole, priority};
  R.poles[pole].heap_index = static_cast<int>(position);
}

void SiftUp(long position, long pole, double priority) {
  while (position > 1 && priority > R.heap[position / 2].second) {
    Place(position, R.heap[position / 2].first, R.heap[position / 2].second);
    position /= 2;
  }
  Place(position, pole, priority);
}

void SiftDown(long position, long pole, double priority) {
  for (;;) {
    long child = 0;
    double best = priority;
    long left = 2 * position, right = left + 1;
    if (left <= R.heap_count && R.heap[left].second > best) {
      child = left;
      best = R.heap[left].second;
    }
    if (right <= R.heap_count && R.heap[right].second > best) {
      child = right;
      best = R.heap[right].second;
    }
    if (!child) break;
    Place(position, R.heap[child].first, R.heap[child].second);
    position = child;
  }
  Place(position, pole, priority);
}

short OtherLabel(short label) { return label == 2 ? 1 : 2; }

// Offers a candidate priority to a field of pole q.
void Offer(long q, double& field, double candidate, bool check_entry) {
  PoleRecord& rec = R.poles[q];
  if (rec.heap_index != 0) {
    if (check_entry && R.heap[rec.heap_index].first != q) LogLine("ERROR\n");
    if (candidate > field) {
      field = candidate;
      UpdatePolePriority(rec.heap_index, q);
    }
  } else {
    field = candidate;
    PoleHeapInsert(q, candidate);
  }
}

const double* PoleAt(long i) { return &R.pole_xyz[3 * i]; }

}  // namespace

void PoleHeapInit(long pole_count) {
  R.heap.assign(pole_count + 1, {0, 0.0});
  R.heap_count = 0;
}

void PoleHeapInsert(long pole, double priority) {
  ++R.heap_count;
  SiftUp(R.heap_count, pole, priority);
}

long PoleHeapPop() {
  long top = R.heap[1].first;
  auto last = R.heap[R.heap_count];
  --R.heap_count;
  if (R.heap_count > 0) SiftDown(1, last.first, last.second);
  return top;
}

void PoleHeapChange(long position, double priority) {
  long pole = R.heap[position].first;
  if (position > 1 && priority > R.heap[position / 2].second)
    SiftUp(position, pole, priority);
  else
    SiftDown(position, pole, priority);
}

void UpdatePolePriority(long position, long pole) {
  if (R.heap[position].first != pole || R.poles[pole].heap_index != position) {
    LogLine("Error update_pri!\n");
    return;
  }
  const PoleRecord& p = R.poles[pole];
  double priority;
  if (p.inner_priority == 0)
    priority = p.outer_priority;
  else if (p.outer_priority == 0)
    priority = p.inner_priority;
  else
    priority = std::fabs(p.inner_priority - p.outer_priority) - 1;
  PoleHeapChange(position, priority);
}

void PropagateToOppositePoles(long pole) {
  const PoleRecord& p = R.poles[pole];
  for (auto it = p.opposite.rbegin(); it != p.opposite.rend(); ++it) {
    PoleRecord& q = R.poles[it->pole];
    if (q.label != 0) continue;
    if (p.outer_priority < p.inner_priority)
      Offer(it->pole, q.outer_priority, -it->cosine * p.inner_priority, false);
    else if (p.outer_priority > p.inner_priority)
      Offer(it->pole, q.inner_priority, -it->cosine * p.outer_priority, false);
  }
}

void PropagateToNeighbourPoles(long pole) {
  const PoleRecord& p = R.poles[pole];
  for (auto it = p.adjacency.rbegin(); it != p.adjacency.rend(); ++it) {
    PoleRecord& q = R.poles[it->pole];
    if (q.label != 0 || !(it->cosine > 0)) continue;
    if (p.outer_priority < p.inner_priority)
      Offer(it->pole, q.inner_priority, it->cosine * p.inner_priority, true);
    else if (p.outer_priority > p.inner_priority)
      Offer(it->pole, q.outer_priority, it->cosine * p.outer_priority, true);
  }
}

void LabelRemainingPoles() {
  for (long i = 0; i < static_cast<long>(R.poles.size()); ++i) {
    PoleRecord& p = R.poles[i];
    if (p.label != 0) continue;
    short opposite = 0;
    for (auto it = p.opposite.rbegin(); it != p.opposite.rend(); ++it) {
      short l = R.poles[it->pole].label;
      if (!l) continue;
      LogLine("opp is labeled\n");
      if (!opposite) {
        opposite = l;
      } else if (opposite != l) {
        opposite = 0;
        LogLine("opp poles have inconsistent labels\n");
      }
    }
    if (p.opposite.empty() && p.adjacency.empty()) {
      LogLine("no opp pole, no adjacent pole!\n");
      continue;
    }
    double in = -3, out = -3;
    for (const PoleLink& l : p.adjacency) {
      short ql = R.poles[l.pole].label;
      if (ql == 2) in = std::max(in, l.cosine);
      if (ql == 1) out = std::max(out, l.cosine);
    }
    const bool has_in = in != -3, has_out = out != -3;
    short label = 0;
    if (!has_in && !has_out) {
      label = opposite ? OtherLabel(opposite) : 0;
      if (!label) LogLine("1: cannot label pole %d\n", static_cast<int>(i));
    } else if (!has_in) {
      label = out > 0 ? 1 : (opposite ? OtherLabel(opposite) : 0);
      if (!label) LogLine("2: cannot label pole %d\n", static_cast<int>(i));
    } else if (!has_out) {
      label = in > 0 ? 2 : (opposite ? OtherLabel(opposite) : 0);
      if (!label) LogLine("2: cannot label pole %d\n", static_cast<int>(i));
    } else if (in > 0 && out <= 0) {
      label = 2;
    } else if (in <= 0 && out > 0) {
      label = 1;
    } else if (in > 0 && out > 0) {
      if (opposite) {
        label = OtherLabel(opposite);
      } else {
        LogLine("intersect both deeply but no opp,in %f out %f.try to label more deeply intersected label.\n",
                in, out);
        label = out < in ? 2 : 1;
      }
    } else {
      label = opposite ? OtherLabel(opposite) : 0;
      if (!label) LogLine("3: cannot label pole %d\n", static_cast<int>(i));
    }
    p.label = label;
  }
}

void LabelPoles() {
  const long count = static_cast<long>(R.poles.size());
  PoleHeapInit(count);
  LogLine("heap %d initialized\n", static_cast<int>(count));
  for (long i = 0; i < count; ++i) {
    const double* c = PoleAt(i);
    bool far_out = false;
    for (int k = 0; k < 3; ++k) {
      double x = c[k] * R.scale;
      double lo = R.data_box_min[k], hi = R.data_box_max[k];
      if (x > 2 * hi - lo || x < 2 * lo - hi) far_out = true;
    }
    if (!far_out) continue;
    PoleHeapInsert(i, 1);
    R.poles[i].outer_priority = 1;
    R.poles[i].label = 1;
  }
  while (R.heap_count > 0) {
    long pole = PoleHeapPop();
    PoleRecord& p = R.poles[pole];
    p.label = p.outer_priority < p.inner_priority ? 2 : 1;
    PropagateToOppositePoles(pole);
    PropagateToNeighbourPoles(pole);
  }
  LabelRemainingPoles();
}

// A pole that another weighted pole dominates everywhere has an empty power
// cell: it is no vertex of the weighted triangulation, so it has no
// neighbours, and the flood reaches it only through an opposite pole. Without
// one (its sample's second pole was dropped, or it is a first pole only) the
// flood and the last pass leave it unlabelled. Its centre c lies in the cell of
// some pole q of the triangulation, and as q dominates it there,
// |c - q|^2 - rho_q^2 <= -rho^2 < 0: the centre is inside q's ball, deeper than
// the hidden ball's own radius, so the hidden ball sits on q's side of the
// surface and takes q's label. Such poles bound no crust face and no medial
// triangle, so labelling them last changes neither output.
long DominatingPole(long pole, long start) {
  const long count = static_cast<long>(R.poles.size());
  if (start < 0 || start >= count || R.poles[start].adjacency.empty()) {
    start = -1;
    for (long i = 0; i < count && start < 0; ++i)
      if (!R.poles[i].adjacency.empty()) start = i;
    if (start < 0) return -1;
  }
  const double* c = PoleAt(pole);
  auto power = [c](long q) {
    const double* p = PoleAt(q);
    double dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
    return dx * dx + dy * dy + dz * dz - R.pole_radius2[q];
  };
  // A power cell that does not hold c has a neighbour of smaller power at c
  // (its face towards c separates them), so the descent ends in the cell that
  // does. Each step lowers the power strictly, so it ends.
  long at = start;
  double best = power(at);
  for (;;) {
    long next = -1;
    for (auto it = R.poles[at].adjacency.rbegin(); it != R.poles[at].adjacency.rend(); ++it) {
      double p = power(it->pole);
      if (p < best) {
        best = p;
        next = it->pole;
      }
    }
    if (next < 0) return at;
    at = next;
  }
}

void LabelHiddenPoles() {
  // Poles are numbered in sample order, so the last pole with neighbours
  // before a hidden one usually lies near it and the descent is short.
  long near = -1;
  for (long i = 0; i < static_cast<long>(R.poles.size()); ++i) {
    PoleRecord& p = R.poles[i];
    if (!p.adjacency.empty()) {
      near = i;
      continue;
    }
    if (p.label != 0) continue;
    long q = DominatingPole(i, near);
    if (q < 0) return;
    p.label = R.poles[q].label;
    if (!p.label)
      LogLine("hidden pole %d: dominating pole %d unlabelled\n", static_cast<int>(i),
              static_cast<int>(q));
  }
}

bool FaceKeepsWalkOrder(const double* normal, const double* inner, const double* outer) {
  double dot = 0;
  for (int k = 0; k < 3; ++k) dot += normal[k] * (outer[k] - inner[k]);
  return dot > 0;
}

void EmitCrustFace(HullSimplex* t, int edge) {
  NeighborSlot* ts = t->Slots();
  double* a = ts[kEdgeVertices[edge][0]].vert;
  double* b = ts[kEdgeVertices[edge][1]].vert;
  double* o = ts[kEdgeOthers[edge][1]].vert;
  long ia = SiteIndex(a), ib = SiteIndex(b);
  long outer = R.poles[ia].label == 1 ? ia : ib;
  long inner = outer == ia ? ib : ia;
  t->edge_flags[edge] = 1;
  std::vector<long> corners;
  auto emit = [&](HullSimplex* g) {
    if (g->status == -1 || !g->centre) return;  // no power vertex to place
    if (g->status != 3) {
      g->status = 3;
      g->index = static_cast<int32_t>(R.out_points.size() / 3);
      R.out_points.insert(R.out_points.end(), g->centre, g->centre + 3);
    }
    corners.push_back(g->index);
  };
  HullSimplex* g = t;
  HullSimplex* n = ts[kEdgeOthers[edge][0]].simp;
  // Each turn moves to a new simplex around the edge; a bound on the turns
  // guards against links that never close the loop.
  for (long turns = 0; n != t; ++turns) {
    if (n->status == 0) {
      LogLine("inf reg face\n");
      break;
    }
    if (turns > static_cast<long>(R.simplex_pool.BlockCount()) * kRecordsPerBlock) throw HullAbort{};
    emit(g);
    int sa = -1, sb = -1, so = -1, sv = -1;
    for (int i = 0; i < 4; ++i) {
      double* v = n->Slots()[i].vert;
      if (v == a)
        sa = i;
      else if (v == b)
        sb = i;
      else if (v == o)
        so = i;
      else
        sv = i;
    }
    if (sa < 0 || sb < 0 || so < 0 || sv < 0) {
      ReportPowerCrustFailure("adjacency failure!");
      throw HullAbort{};
    }
    for (int e = 0; e < 6; ++e)
      if ((kEdgeVertices[e][0] == sa && kEdgeVertices[e][1] == sb) ||
          (kEdgeVertices[e][0] == sb && kEdgeVertices[e][1] == sa))
        n->edge_flags[e] = 1;
    HullSimplex* next = n->Slots()[so].simp;
    o = n->Slots()[sv].vert;
    g = n;
    n = next;
  }
  emit(g);
  if (corners.size() < 3) return;
  // Newell normal of the whole polygon.
  double normal[3] = {0, 0, 0};
  for (size_t i = 0; i < corners.size(); ++i) {
    const double* p = &R.out_points[3 * corners[i]];
    const double* q = &R.out_points[3 * corners[(i + 1) % corners.size()]];
    normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
    normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
    normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
  }
  if (!FaceKeepsWalkOrder(normal, PoleAt(inner), PoleAt(outer)))
    std::reverse(corners.begin(), corners.end());
  R.out_polygons.push_back(std::move(corners));
}

void EmitCrustFaces() {
  for (long i = 0; i < static_cast<long>(R.poles.size()); ++i) {
    short label = R.poles[i].label;
    if (label != 1 && label != 2) continue;
    const auto& links = R.poles[i].adjacency;
    for (auto it = links.rbegin(); it != links.rend(); ++it)
      if (it->pole > i && R.poles[it->pole].label == OtherLabel(label))
        EmitCrustFace(it->simplex, it->edge);
  }
}

HullSimplex* EmitMedialTriangles(HullSimplex* t) {
  if (t->status == 0 || t->status == -1) return nullptr;
  long pole[4];
  for (int i = 0; i < 4; ++i) pole[i] = SiteIndex(t->Slots()[i].vert);
  for (int e = 0; e < 6; ++e) {
    if (t->edge_flags[e] == 1) continue;
    if (R.poles[pole[kEdgeVertices[e][0]]].label == 2 && R.poles[pole[kEdgeVertices[e][1]]].label == 2)
      t->edge_flags[e] = 13;
  }
  auto medial = [&](int e) { return t->edge_flags[e] == 13; };
  // Faces by their edges, tested and written in this order.
  static const int kFaces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}};
  static const int kFaceEdges[4][3] = {{0, 1, 3}, {1, 2, 5}, {0, 2, 4}, {3, 4, 5}};
  for (int f = 0; f < 4; ++f) {
    if (!medial(kFaceEdges[f][0]) || !medial(kFaceEdges[f][1]) || !medial(kFaceEdges[f][2])) continue;
    R.medial_triangles.push_back({pole[kFaces[f][0]], pole[kFaces[f][2]], pole[kFaces[f][1]]});
  }
  return nullptr;
}

}  // namespace power_crust
