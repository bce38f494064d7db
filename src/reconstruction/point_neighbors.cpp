#include "reconstruction/point_neighbors.h"

#include <algorithm>
#include <cmath>

namespace {

// Buckets the grid may hold per point (memory: one int32 each).
constexpr double kMaxCellsPerPoint = 4.0;
// The cells around a query's own that the first, pruned search looks at.
constexpr int kNearCells = 2;
// Up to this k the candidates are kept sorted by insertion, above in a heap.
constexpr int32_t kSortedCandidates = 32;

int64_t CellsAlong(double extent, double cell) {
  return std::max<int64_t>(1, int64_t(std::floor(extent / cell)) + 1);
}

double CellCount(const double extent[3], double cell) {
  return double(CellsAlong(extent[0], cell)) * double(CellsAlong(extent[1], cell)) *
         double(CellsAlong(extent[2], cell));
}

// The smallest bucket size (by bisection on a log scale) whose grid holds at
// most `cells` buckets.
double CellSizeFor(const double extent[3], double cells) {
  double hi = std::max({extent[0], extent[1], extent[2], 1e-30}) * 2.0;
  double lo = hi * 1e-9;
  for (int i = 0; i < 60; ++i) {
    const double mid = std::sqrt(lo * hi);
    if (CellCount(extent, mid) > cells)
      lo = mid;
    else
      hi = mid;
  }
  return hi;
}

}  // namespace

void PointNeighborGrid::Build(const float* xyz, int32_t n, double per_bucket) {
  const double kPointsPerBucket = std::max(1.0, per_bucket);
  xyz_ = xyz;
  n_ = n > 0 && xyz ? n : 0;
  start_.assign(2, 0);
  order_.clear();
  dims_[0] = dims_[1] = dims_[2] = 1;
  if (n_ == 0) return;
  double lo[3] = {xyz[0], xyz[1], xyz[2]}, hi[3] = {xyz[0], xyz[1], xyz[2]};
  for (int32_t i = 1; i < n_; ++i)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], double(xyz[3 * i + a]));
      hi[a] = std::max(hi[a], double(xyz[3 * i + a]));
    }
  double extent[3];
  for (int a = 0; a < 3; ++a) {
    origin_[a] = lo[a];
    extent[a] = hi[a] - lo[a];
  }

  auto bucket = [&](double cell) {
    cell_ = cell;
    for (int a = 0; a < 3; ++a) dims_[a] = CellsAlong(extent[a], cell);
    const int64_t cells = dims_[0] * dims_[1] * dims_[2];
    start_.assign(size_t(cells) + 1, 0);
    for (int32_t i = 0; i < n_; ++i) {
      const float* p = xyz + 3 * size_t(i);
      int64_t c[3];
      for (int a = 0; a < 3; ++a)
        c[a] = std::min<int64_t>(dims_[a] - 1, int64_t((p[a] - origin_[a]) / cell_));
      ++start_[size_t(CellIndex(c[0], c[1], c[2])) + 1];
    }
    int64_t occupied = 0;
    for (int64_t c = 0; c < cells; ++c) occupied += start_[size_t(c) + 1] > 0;
    return occupied;
  };

  // First by volume; points on a surface crowd a volume grid's buckets, so
  // the buckets shrink with the square root of the crowding (a surface's
  // occupancy goes with the bucket area), within the memory bound.
  const double max_cells = std::max(8.0, kMaxCellsPerPoint * n_);
  const double first = CellSizeFor(extent, std::max(1.0, n_ / kPointsPerBucket));
  const int64_t occupied = bucket(first);
  const double crowding = double(n_) / double(std::max<int64_t>(1, occupied));
  if (crowding > 2.0 * kPointsPerBucket) {
    const double finer = std::max(first * std::sqrt(kPointsPerBucket / crowding),
                                  CellSizeFor(extent, max_cells));
    if (finer < first) bucket(finer);
  }

  const int64_t cells = dims_[0] * dims_[1] * dims_[2];
  for (int64_t c = 0; c < cells; ++c) start_[size_t(c) + 1] += start_[size_t(c)];
  order_.resize(size_t(n_));
  std::vector<int32_t> fill(start_.begin(), start_.end() - 1);
  for (int32_t i = 0; i < n_; ++i) {
    const float* p = xyz + 3 * size_t(i);
    int64_t c[3];
    for (int a = 0; a < 3; ++a)
      c[a] = std::min<int64_t>(dims_[a] - 1, int64_t((p[a] - origin_[a]) / cell_));
    order_[size_t(fill[size_t(CellIndex(c[0], c[1], c[2]))]++)] = i;
  }
  sorted_.resize(3 * size_t(n_));
  for (int32_t e = 0; e < n_; ++e)
    for (int a = 0; a < 3; ++a) sorted_[3 * size_t(e) + a] = xyz[3 * size_t(order_[size_t(e)]) + a];

  near_.clear();
  for (int dz = -kNearCells; dz <= kNearCells; ++dz)
    for (int dy = -kNearCells; dy <= kNearCells; ++dy)
      for (int dx = -kNearCells; dx <= kNearCells; ++dx) {
        auto gap = [](int d) { return d == 0 ? 0.0 : double(std::abs(d) - 1); };
        near_.push_back({dx, dy, dz, gap(dx) * gap(dx) + gap(dy) * gap(dy) + gap(dz) * gap(dz)});
      }
  // Among equal least distances the query's own cell first, then the cells
  // sharing a face, an edge, a corner: close candidates early prune more.
  std::stable_sort(near_.begin(), near_.end(), [](const Offset& a, const Offset& b) {
    const int ra = a.dx * a.dx + a.dy * a.dy + a.dz * a.dz;
    const int rb = b.dx * b.dx + b.dy * b.dy + b.dz * b.dz;
    return a.least < b.least || (a.least == b.least && ra < rb);
  });
}

void PointNeighborGrid::Nearest(double x, double y, double z, int32_t k,
                                std::vector<int32_t>& ids) const {
  ids.clear();
  if (n_ == 0 || k <= 0) return;
  k = std::min(k, n_);
  const double q[3] = {x, y, z};
  int64_t c[3];
  for (int a = 0; a < 3; ++a) {
    const double t = std::floor((q[a] - origin_[a]) / cell_);
    c[a] = int64_t(std::clamp(t, 0.0, double(dims_[a] - 1)));
  }
  // Candidates, (squared distance, id): sorted while k is small, a max-heap
  // beyond; one scratch list per thread.
  thread_local std::vector<std::pair<double, int32_t>> heap_;
  heap_.clear();
  const bool sorted = k <= kSortedCandidates;
  auto less = [](const std::pair<double, int32_t>& u, const std::pair<double, int32_t>& v) {
    return u.first < v.first;
  };
  // The k-th distance so far (infinite while fewer than k are held).
  auto worst = [&] {
    if (int32_t(heap_.size()) < k) return HUGE_VAL;
    return sorted ? heap_.back().first : heap_.front().first;
  };
  auto offer = [&](double d, int32_t id) {
    if (int32_t(heap_.size()) < k) {
      heap_.emplace_back(d, id);
      if (sorted) {
        for (size_t j = heap_.size() - 1; j > 0 && heap_[j - 1].first > d; --j)
          std::swap(heap_[j - 1], heap_[j]);
      } else {
        std::push_heap(heap_.begin(), heap_.end(), less);
      }
    } else if (sorted) {
      if (d >= heap_.back().first) return;
      size_t j = heap_.size() - 1;
      for (; j > 0 && heap_[j - 1].first > d; --j) heap_[j] = heap_[j - 1];
      heap_[j] = {d, id};
    } else if (d < heap_.front().first) {
      std::pop_heap(heap_.begin(), heap_.end(), less);
      heap_.back() = {d, id};
      std::push_heap(heap_.begin(), heap_.end(), less);
    }
  };
  auto visit = [&](int64_t cx, int64_t cy, int64_t cz) {
    const int64_t cell = CellIndex(cx, cy, cz);
    for (int32_t e = start_[size_t(cell)], end = start_[size_t(cell) + 1]; e < end; ++e) {
      const float* p = &sorted_[3 * size_t(e)];
      const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
      offer(dx * dx + dy * dy + dz * dz, order_[size_t(e)]);
    }
  };
  // The cells of the box [lo, hi] outside the box [ilo, ihi].
  auto visit_box = [&](const int64_t lo[3], const int64_t hi[3], const int64_t ilo[3],
                       const int64_t ihi[3]) {
    for (int64_t cz = lo[2]; cz <= hi[2]; ++cz)
      for (int64_t cy = lo[1]; cy <= hi[1]; ++cy) {
        const bool row_inner = cz >= ilo[2] && cz <= ihi[2] && cy >= ilo[1] && cy <= ihi[1];
        for (int64_t cx = lo[0]; cx <= hi[0]; ++cx) {
          if (row_inner && cx >= ilo[0] && cx <= ihi[0]) {
            cx = ihi[0];
            continue;
          }
          visit(cx, cy, cz);
        }
      }
  };

  // First the cells within kNearCells, nearest possible first: a cell whose
  // nearest corner is no closer than the k-th distance is passed over, and
  // once the next offset's least distance reaches it, so is every later one.
  double gap2[3][2 * kNearCells + 1];
  for (int a = 0; a < 3; ++a)
    for (int d = -kNearCells; d <= kNearCells; ++d) {
      const double lo = origin_[a] + double(c[a] + d) * cell_, hi = lo + cell_;
      const double g = std::max({0.0, lo - q[a], q[a] - hi});
      gap2[a][d + kNearCells] = g * g;
    }
  const double cell2 = cell_ * cell_;
  for (const Offset& o : near_) {
    const double bound = worst();
    if (o.least * cell2 >= bound) break;
    const int64_t cx = c[0] + o.dx, cy = c[1] + o.dy, cz = c[2] + o.dz;
    if (cx < 0 || cy < 0 || cz < 0 || cx >= dims_[0] || cy >= dims_[1] || cz >= dims_[2])
      continue;
    if (gap2[0][o.dx + kNearCells] + gap2[1][o.dy + kNearCells] + gap2[2][o.dz + kNearCells] >=
        bound)
      continue;
    visit(cx, cy, cz);
  }
  // Every cell of the near cube that could hold a closer point has been seen.
  int64_t vlo[3], vhi[3];
  for (int a = 0; a < 3; ++a) {
    vlo[a] = std::max<int64_t>(0, c[a] - kNearCells);
    vhi[a] = std::min<int64_t>(dims_[a] - 1, c[a] + kNearCells);
  }
  // Too few points near: whole rings outwards until k are held.
  while (int32_t(heap_.size()) < k) {
    int64_t lo[3], hi[3];
    bool grew = false;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::max<int64_t>(0, vlo[a] - 1);
      hi[a] = std::min<int64_t>(dims_[a] - 1, vhi[a] + 1);
      grew = grew || lo[a] != vlo[a] || hi[a] != vhi[a];
    }
    if (!grew) break;
    visit_box(lo, hi, vlo, vhi);
    for (int a = 0; a < 3; ++a) {
      vlo[a] = lo[a];
      vhi[a] = hi[a];
    }
  }
  // Every cell that the sphere of the k-th distance reaches beyond the
  // visited cube; a closer point found there only shrinks the sphere.
  const double r = std::sqrt(worst());
  int64_t lo[3], hi[3];
  bool beyond = false;
  for (int a = 0; a < 3; ++a) {
    lo[a] = int64_t(std::clamp(std::floor((q[a] - r - origin_[a]) / cell_), 0.0,
                               double(dims_[a] - 1)));
    hi[a] = int64_t(std::clamp(std::floor((q[a] + r - origin_[a]) / cell_), 0.0,
                               double(dims_[a] - 1)));
    lo[a] = std::min(lo[a], vlo[a]);
    hi[a] = std::max(hi[a], vhi[a]);
    beyond = beyond || lo[a] < vlo[a] || hi[a] > vhi[a];
  }
  if (beyond) visit_box(lo, hi, vlo, vhi);

  if (!sorted) std::sort(heap_.begin(), heap_.end());
  ids.resize(heap_.size());
  for (size_t i = 0; i < heap_.size(); ++i) ids[i] = heap_[i].second;
}

void PointNeighborGrid::NearestAll(int32_t k, int64_t first, int64_t last,
                                   const FoundNeighbors& found) const {
  if (n_ == 0 || k <= 0) return;
  k = std::min(k, n_);
  std::vector<int32_t> ids;
  if (k > kSortedCandidates) {
    // Large neighbourhoods: each point searched alone.
    for (int64_t cell = std::max<int64_t>(0, first); cell < std::min(last, BucketCount()); ++cell)
      for (int32_t e = start_[size_t(cell)]; e < start_[size_t(cell) + 1]; ++e) {
        const float* p = &sorted_[3 * size_t(e)];
        Nearest(p[0], p[1], p[2], k, ids);
        found(order_[size_t(e)], ids.data(), int32_t(ids.size()));
      }
    return;
  }
  std::vector<float> cand;       // x, y, z of the gathered points
  std::vector<int32_t> cand_id;  // their ids
  std::vector<std::pair<double, int32_t>> best;
  best.reserve(size_t(k));
  for (int64_t cell = std::max<int64_t>(0, first); cell < std::min(last, BucketCount()); ++cell) {
    const int32_t begin = start_[size_t(cell)], end = start_[size_t(cell) + 1];
    if (begin == end) continue;
    const int64_t c[3] = {cell % dims_[0], (cell / dims_[0]) % dims_[1],
                          cell / (dims_[0] * dims_[1])};
    // The block's faces; a side at the grid's edge has no points beyond it.
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = c[a] > 0 ? origin_[a] + double(c[a] - 1) * cell_ : -HUGE_VAL;
      hi[a] = c[a] + 1 < dims_[a] ? origin_[a] + double(c[a] + 2) * cell_ : HUGE_VAL;
    }
    cand.clear();
    cand_id.clear();
    for (int64_t z = std::max<int64_t>(0, c[2] - 1); z <= std::min(dims_[2] - 1, c[2] + 1); ++z)
      for (int64_t y = std::max<int64_t>(0, c[1] - 1); y <= std::min(dims_[1] - 1, c[1] + 1); ++y) {
        // A row of up to three buckets is one stretch of the sorted points.
        const int64_t x0 = std::max<int64_t>(0, c[0] - 1), x1 = std::min(dims_[0] - 1, c[0] + 1);
        const int32_t from = start_[size_t(CellIndex(x0, y, z))];
        const int32_t to = start_[size_t(CellIndex(x1, y, z)) + 1];
        cand.insert(cand.end(), sorted_.begin() + 3 * size_t(from), sorted_.begin() + 3 * size_t(to));
        cand_id.insert(cand_id.end(), order_.begin() + from, order_.begin() + to);
      }
    const size_t m = cand_id.size();
    for (int32_t e = begin; e < end; ++e) {
      const float* p = &sorted_[3 * size_t(e)];
      const double q[3] = {p[0], p[1], p[2]};
      best.clear();
      for (size_t j = 0; j < m; ++j) {
        const double dx = cand[3 * j] - q[0], dy = cand[3 * j + 1] - q[1],
                     dz = cand[3 * j + 2] - q[2];
        const double d = dx * dx + dy * dy + dz * dz;
        if (int32_t(best.size()) < k) {
          best.emplace_back(d, cand_id[j]);
          for (size_t i = best.size() - 1; i > 0 && best[i - 1].first > d; --i)
            std::swap(best[i - 1], best[i]);
        } else if (d < best.back().first) {
          size_t i = best.size() - 1;
          for (; i > 0 && best[i - 1].first > d; --i) best[i] = best[i - 1];
          best[i] = {d, cand_id[j]};
        }
      }
      double reach = HUGE_VAL;  // squared distance to the nearest open face
      for (int a = 0; a < 3; ++a) {
        const double g = std::min(q[a] - lo[a], hi[a] - q[a]);
        reach = std::min(reach, g * g);
      }
      const bool whole = reach == HUGE_VAL;  // the block holds every point
      if (int32_t(best.size()) == k ? best.back().first <= reach : whole) {
        ids.resize(best.size());
        for (size_t i = 0; i < best.size(); ++i) ids[i] = best[i].second;
      } else {
        Nearest(q[0], q[1], q[2], k, ids);
      }
      found(order_[size_t(e)], ids.data(), int32_t(ids.size()));
    }
  }
}
