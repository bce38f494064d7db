#include "processing/closest_points.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The (y, z) offsets of the rows of a cell's 3 x 3 x 3 block: its own,
// those sharing a face with it, those sharing an edge.
constexpr int8_t kRowOrder[9][2] = {{0, 0},   {-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                    {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

constexpr int32_t kBucketSize = 8;

template <int Axis, class Point>
void SplitAt(Point* begin, Point* mid, Point* end) {
  std::nth_element(begin, mid, end,
                   [](const Point& a, const Point& b) { return a.c[Axis] < b.c[Axis]; });
}

}  // namespace

ClosestPointIndex::ClosestPointIndex(const Vec3f* points, int32_t count) {
  if (count <= 0) return;
  count_ = count;
  points_.resize(size_t(count) + kPad);
  Point* const pts = points_.data();
  for (int32_t i = 0; i < count; ++i) pts[i] = {{points[i].x, points[i].y, points[i].z}, i};
  // A split leaves at least kBucketSize / 2 points on each side, so there
  // are at most count / 4 buckets, fewer than count / 2 + 1 nodes.
  nodes_.reserve(size_t(count / 2 + 1));
  boxes_.reserve(nodes_.capacity());
  struct Task {
    int32_t node, begin, end;
  };
  std::vector<Task> tasks;
  nodes_.push_back({0, -1, 0, count});
  boxes_.push_back({});
  tasks.push_back({0, 0, count});
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    alignas(16) float lo[4], hi[4];
#ifdef __SSE2__
    // The id lane goes along unused.
    __m128 vlo = _mm_set1_ps(std::numeric_limits<float>::max());
    __m128 vhi = _mm_set1_ps(-std::numeric_limits<float>::max());
    for (int32_t i = task.begin; i < task.end; ++i) {
      const __m128 v = _mm_loadu_ps(pts[i].c);
      vlo = _mm_min_ps(vlo, v);
      vhi = _mm_max_ps(vhi, v);
    }
    _mm_store_ps(lo, vlo);
    _mm_store_ps(hi, vhi);
#else
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::numeric_limits<float>::max();
      hi[a] = -std::numeric_limits<float>::max();
    }
    for (int32_t i = task.begin; i < task.end; ++i)
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], pts[i].c[a]);
        hi[a] = std::max(hi[a], pts[i].c[a]);
      }
#endif
    boxes_[size_t(task.node)] = {{lo[0], lo[1], lo[2], 0.0f}, {hi[0], hi[1], hi[2], 0.0f}};
    if (task.end - task.begin <= kBucketSize) continue;
    // Split the widest side of the box at the median point.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
    if (!(hi[axis] > lo[axis])) continue;  // all at one place: one bucket
    const int32_t mid = task.begin + (task.end - task.begin) / 2;
    if (axis == 0) SplitAt<0>(pts + task.begin, pts + mid, pts + task.end);
    if (axis == 1) SplitAt<1>(pts + task.begin, pts + mid, pts + task.end);
    if (axis == 2) SplitAt<2>(pts + task.begin, pts + mid, pts + task.end);
    const int32_t left = int32_t(nodes_.size());
    nodes_.push_back({0, -1, task.begin, mid});
    nodes_.push_back({0, -1, mid, task.end});
    boxes_.resize(nodes_.size());
    nodes_[size_t(task.node)] = {pts[mid].c[axis], axis, left, left + 1};
    tasks.push_back({left + 1, mid, task.end});
    tasks.push_back({left, task.begin, mid});
  }
}

namespace {

// The squared distance from q to a box, (x + y) + z as a point's squared
// distance rounds: no point in the box is nearer, in single precision too
// (every step rounds monotonically). q[3] must be 0.
inline float BoxDistance2(const float* lo, const float* hi, const float* q) {
#ifdef __SSE2__
  const __m128 vq = _mm_load_ps(q);
  const __m128 gap =
      _mm_max_ps(_mm_max_ps(_mm_sub_ps(_mm_load_ps(lo), vq), _mm_sub_ps(vq, _mm_load_ps(hi))),
                 _mm_setzero_ps());
  const __m128 sq = _mm_mul_ps(gap, gap);
  const __m128 y = _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 z = _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(2, 2, 2, 2));
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(sq, y), z));
#else
  float sum = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float gap = std::max(std::max(lo[a] - q[a], q[a] - hi[a]), 0.0f);
    sum += gap * gap;
  }
  return sum;
#endif
}

}  // namespace

// One query's state: the best points so far, ascending.
struct ClosestPointIndex::Search {
  const ClosestPointIndex& index;
  alignas(16) float q[4];
  int32_t k, found = 0;
  int32_t* ids;
  float* dist2;
  float worst = std::numeric_limits<float>::infinity();

  uint32_t worst_rank = 0;

  // Keeps the list ascending in (squared distance, rank): among equal
  // distances the smaller rank wins, whichever is met first.
  void Offer(float d2, int32_t id) {
    const uint32_t rank = ClosestPointRank(id);
    if (found == k && (d2 > worst || (d2 == worst && rank >= worst_rank))) return;
    int32_t at = found < k ? found++ : k - 1;
    while (at > 0 &&
           (dist2[at - 1] > d2 || (dist2[at - 1] == d2 && ClosestPointRank(ids[at - 1]) > rank))) {
      dist2[at] = dist2[at - 1];
      ids[at] = ids[at - 1];
      --at;
    }
    dist2[at] = d2;
    ids[at] = id;
    if (found == k) {
      worst = dist2[k - 1];
      worst_rank = ClosestPointRank(ids[k - 1]);
    }
  }

  // A bucket's points in their stored order, four distances at a time (the
  // padding after the last point keeps the reads in bounds); once k points
  // are kept only those no farther than the worst are offered (one as far
  // may still win on its rank).
  void Scan(int32_t first, int32_t end) {
    const Point* p = index.points_.data();
    for (int32_t base = first; base < end; base += 4) {
      alignas(16) float d2[4];
      alignas(16) int32_t id[4];
#ifdef __SSE2__
      __m128 x = _mm_loadu_ps(p[base].c), y = _mm_loadu_ps(p[base + 1].c);
      __m128 z = _mm_loadu_ps(p[base + 2].c), w = _mm_loadu_ps(p[base + 3].c);
      _MM_TRANSPOSE4_PS(x, y, z, w);
      const __m128 dx = _mm_sub_ps(x, _mm_set1_ps(q[0]));
      const __m128 dy = _mm_sub_ps(y, _mm_set1_ps(q[1]));
      const __m128 dz = _mm_sub_ps(z, _mm_set1_ps(q[2]));
      // (dx dx + dy dy) + dz dz, as the scalar expression rounds.
      const __m128 sum =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
      _mm_store_ps(d2, sum);
      _mm_store_si128(reinterpret_cast<__m128i*>(id), _mm_castps_si128(w));
      int mask = _mm_movemask_ps(_mm_cmple_ps(sum, _mm_set1_ps(worst)));
#else
      int mask = 0;
      for (int j = 0; j < 4; ++j) {
        const Point& r = p[base + j];
        const float dx = r.c[0] - q[0], dy = r.c[1] - q[1], dz = r.c[2] - q[2];
        d2[j] = dx * dx + dy * dy + dz * dz;
        id[j] = r.id;
        if (d2[j] <= worst) mask |= 1 << j;
      }
#endif
      const int32_t m = std::min(4, end - base);
      if (found < k) mask = 0xf;
      mask &= (1 << m) - 1;
      for (int32_t j = 0; mask; ++j, mask >>= 1)
        if (mask & 1) Offer(d2[j], id[j]);
    }
  }

  float BoxReach(int32_t n) const {
    const Box& b = index.boxes_[size_t(n)];
    return BoxDistance2(b.lo, b.hi, q);
  }

  // Near side first, depth first, as the recursive search goes: down the
  // near sides to the query's bucket, then on the way back up each far side
  // (itself near side first). Once k points are kept, a far side is skipped
  // when the query's distance to the split is no smaller than the worst
  // point's is larger (every point there is farther), and a node when its
  // box is farther: at exactly the worst distance a point may still win on
  // its rank.
  void Run() {
    // A split halves the points: the tree is at most 32 levels deep.
    int32_t path[40];
    int32_t depth = 0;
    int32_t n = 0;
    for (;;) {
      const Node& node = index.nodes_[size_t(n)];
      if (node.axis < 0) break;
      path[depth++] = n;
      n = q[node.axis] - node.split < 0.0f ? node.first : node.second;
    }
    const Node& leaf = index.nodes_[size_t(n)];
    Scan(leaf.first, leaf.second);
    while (depth > 0) {
      const Node& node = index.nodes_[size_t(path[--depth])];
      const float d = q[node.axis] - node.split;
      if (found == k && !(d * d <= worst)) continue;
      VisitFarSide(d < 0.0f ? node.second : node.first);
    }
  }

  void VisitFarSide(int32_t root) {
    // One pending far side per level.
    int32_t stack[40];
    int32_t top = 0;
    stack[top++] = root;
    while (top > 0) {
      const int32_t n = stack[--top];
      if (found == k && !(BoxReach(n) <= worst)) continue;
      const Node& node = index.nodes_[size_t(n)];
      if (node.axis < 0) {
        Scan(node.first, node.second);
        continue;
      }
      const float d = q[node.axis] - node.split;
      if (found < k || d * d <= worst) stack[top++] = d < 0.0f ? node.second : node.first;
      stack[top++] = d < 0.0f ? node.first : node.second;
    }
  }
};

int32_t ClosestPointIndex::FindClosest(const Vec3f& q, int32_t k, int32_t* ids,
                                       float* dist2) const {
  if (k < 1 || count_ == 0) return 0;
  Search s{
      *this, {q.x, q.y, q.z, 0.0f}, int32_t(std::min<size_t>(size_t(k), size_t(count_))), 0, ids,
      dist2};
  s.Run();
  return s.found;
}

namespace {

// The inverse of the rank's multiplier modulo 2^32: a rank gives its id back.
constexpr uint32_t InverseRankMultiplier() {
  uint32_t inverse = 0x9E3779B1u;  // right in the lowest 3 bits; each step doubles them
  for (int i = 0; i < 5; ++i) inverse *= 2u - 0x9E3779B1u * inverse;
  return inverse;
}
static_assert(0x9E3779B1u * InverseRankMultiplier() == 1u, "the rank must be invertible");

// A query's best points so far as (squared distance bits, rank) keys: a
// squared distance is never negative, so its bits order as the float does
// and one comparison orders by distance, then rank. Ascending, empty places
// all ones (above any key, +inf included).
struct KeyList {
  uint64_t* keys;
  int32_t k;

  void Clear() { std::fill(keys, keys + k, ~uint64_t(0)); }
  bool Full() const { return keys[k - 1] != ~uint64_t(0); }
  // What a candidate must not exceed to be offered.
  float Worst() const {
    if (!Full()) return std::numeric_limits<float>::infinity();
    const uint32_t bits = uint32_t(keys[k - 1] >> 32);
    float d2;
    std::memcpy(&d2, &bits, sizeof d2);
    return d2;
  }
  void Offer(float d2, uint32_t rank) {
    uint32_t bits;
    std::memcpy(&bits, &d2, sizeof bits);
    const uint64_t key = uint64_t(bits) << 32 | rank;
    if (key >= keys[k - 1]) return;
    int32_t at = k - 1;
    for (; at > 0 && keys[at - 1] > key; --at) keys[at] = keys[at - 1];
    keys[at] = key;
  }

  // m candidates (their arrays padded to a multiple of four), four
  // distances at a time; only those no farther than the worst kept, nor
  // than `bound`, are offered. With a bound the list is what the k closest
  // within it make: the k closest of all once it is full.
  template <class Block>
  void Scan(const Block& block, const float* q, float bound) {
    const float *x = block.x.data(), *y = block.y.data(), *z = block.z.data();
    const uint32_t* rank = block.rank.data();
    const int32_t m = block.m;
    float worst = std::min(Worst(), bound);
#ifdef __SSE2__
    const __m128 qx = _mm_set1_ps(q[0]), qy = _mm_set1_ps(q[1]), qz = _mm_set1_ps(q[2]);
#endif
    for (int32_t base = 0; base < m; base += 4) {
      alignas(16) float d2[4];
#ifdef __SSE2__
      const __m128 dx = _mm_sub_ps(_mm_loadu_ps(x + base), qx);
      const __m128 dy = _mm_sub_ps(_mm_loadu_ps(y + base), qy);
      const __m128 dz = _mm_sub_ps(_mm_loadu_ps(z + base), qz);
      // (dx dx + dy dy) + dz dz, as the scalar expression rounds.
      const __m128 sum =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
      int mask = _mm_movemask_ps(_mm_cmple_ps(sum, _mm_set1_ps(worst)));
      if (!mask) continue;
      _mm_store_ps(d2, sum);
#else
      int mask = 0;
      for (int j = 0; j < 4; ++j) {
        const float dx = x[base + j] - q[0], dy = y[base + j] - q[1], dz = z[base + j] - q[2];
        d2[j] = dx * dx + dy * dy + dz * dz;
        if (d2[j] <= worst) mask |= 1 << j;
      }
#endif
      mask &= (1 << std::min(4, m - base)) - 1;
      for (int32_t j = 0; mask; ++j, mask >>= 1)
        if (mask & 1) Offer(d2[j], rank[base + j]);
      worst = std::min(Worst(), bound);
    }
  }

  // The ids kept, in order; returns how many.
  int32_t Ids(int32_t* ids) const {
    int32_t n = 0;
    for (; n < k && keys[n] != ~uint64_t(0); ++n)
      ids[n] = int32_t(uint32_t(keys[n]) * InverseRankMultiplier());
    return n;
  }
};

}  // namespace

void ClosestPointGrid::Build(const Vec3f* p, int32_t count, int32_t k) {
  points_ = p;
  count_ = count <= 0 || k < 1 ? 0 : count;
  tree_points_ = 0;
  cell_size_ = 0;
  cells_ = 0;
  DropTree();
  if (count_ == 0) return;
  k_ = k = std::min(k, count);
  double* lo = lo_;
  int32_t* dims = dims_;
  double ext[3];
  {
    float flo[3] = {p[0].x, p[0].y, p[0].z}, fhi[3] = {p[0].x, p[0].y, p[0].z};
    for (int32_t i = 1; i < count; ++i) {
      const float c[3] = {p[i].x, p[i].y, p[i].z};
      for (int a = 0; a < 3; ++a) {
        flo[a] = std::min(flo[a], c[a]);
        fhi[a] = std::max(fhi[a], c[a]);
      }
    }
    for (int a = 0; a < 3; ++a) {
      lo[a] = flo[a];
      ext[a] = double(fhi[a]) - double(flo[a]);
    }
  }
  // The cell size: a cell should hold a few points, enough that a query's k
  // closest lie within its 3 x 3 x 3 block (on a surface about k / 3 per
  // cell, in a volume k / 4). Guessed for a surface spanning the two longest
  // sides, then corrected from the points each cell really holds (their
  // mean over the points, so that one crowded cell weighs as its points do);
  // the cells are never more than twice the points.
  const double target = std::max(3.0, 0.5 * k);
  const double cap = std::min(2.0 * count + 64, 4.0e9);  // keys stay 32-bit
  double e[3] = {ext[0], ext[1], ext[2]};
  std::sort(e, e + 3, [](double a, double b) { return a > b; });
  double h = e[1] > 0 ? std::sqrt(e[0] * e[1] * target / count) : e[0] * target / count;
  if (!(h > 0)) h = 1;  // all at one place: one cell
  // The grid's axes, thinnest first: its rows (three cells along the first)
  // then cross a surface, and the rows of a block lie close in memory.
  int* const axis = axis_;
  for (int a = 0; a < 3; ++a) axis[a] = a;
  std::stable_sort(axis, axis + 3, [&](int a, int b) { return ext[a] < ext[b]; });
  uint32_t* keys = keys_.Get(size_t(count));
  dims[0] = dims[1] = dims[2] = 1;
  int32_t* starts = nullptr;
  size_t cells = 0;
  for (int round = 0;; ++round) {
    double total;
    for (;;) {
      total = 1;
      for (int a = 0; a < 3; ++a) total *= std::floor(ext[a] / h) + 1;
      if (total <= cap) break;
      h *= std::cbrt(total / cap) * 1.001;
    }
    for (int g = 0; g < 3; ++g) dims[g] = int32_t(std::floor(ext[axis[g]] / h)) + 1;
    cells = size_t(total);
    // Counts at [cell + 2]: after the sums below [cell + 1] is the cell's
    // start, and once the points are placed there [cell] is, [cell + 1] its
    // end.
    starts = starts_.Get(cells + 2);
    std::fill(starts, starts + cells + 2, 0);
    const double inv = 1.0 / h;
    int64_t seen = 0;
    for (int32_t i = 0; i < count; ++i) {
      const double c[3] = {p[i].x, p[i].y, p[i].z};
      int32_t cell[3];
      for (int g = 0; g < 3; ++g)
        cell[g] = std::min(int32_t(std::max((c[axis[g]] - lo[axis[g]]) * inv, 0.0)), dims[g] - 1);
      const uint32_t key =
          uint32_t((size_t(cell[2]) * size_t(dims[1]) + size_t(cell[1])) * size_t(dims[0]) +
                   size_t(cell[0]));
      keys[i] = key;
      seen += 2 * int64_t(starts[key + 2]++) + 1;
    }
    const double held = double(seen) / count;
    if (round == 6 || (held >= target && held <= 3 * target)) break;
    if (held > 3 * target && cells + 64 >= size_t(cap)) break;  // as fine as memory allows
    h *= std::min(4.0, std::max(1.0 / 16, std::sqrt(target / held)));
  }
  cell_size_ = h;
  cells_ = int64_t(cells);
  // A block holding more than this is left to the tree.
  limit_ = size_t(256 + 108 * target);
  // The grid's edges are placed in double precision from the points' cells;
  // a point rounded into a neighbouring cell is off by far less than this.
  slack_ = 1e-9 * (std::max(e[0], h) + std::abs(lo[0]) + std::abs(lo[1]) + std::abs(lo[2]));
  for (size_t c = 2; c < cells + 2; ++c) starts[c] += starts[c - 1];
  // One write of 16 bytes a point, where it lands.
  Stored* sorted = sorted_.Get(size_t(count));
  keys_at_ = keys;
  starts_at_ = starts;
  sorted_at_ = sorted;
  for (int32_t i = 0; i < count; ++i) sorted[starts[keys[i] + 1]++] = {{p[i].x, p[i].y, p[i].z}, i};
}

bool ClosestPointGrid::Gather(const int32_t* cell, int32_t r, Block& block) const {
  const int32_t* const starts = starts_at_;
  const int32_t x0 = std::max(cell[0] - r, 0), x1 = std::min(cell[0] + r, dims_[0] - 1);
  const size_t plane = size_t(dims_[0]) * size_t(dims_[1]);
  std::vector<std::pair<int32_t, int32_t>>& rows = block.rows;
  rows.clear();
  size_t m = 0;
  const auto add_row = [&](int32_t cy, int32_t cz) {
    if (cy < 0 || cz < 0 || cy >= dims_[1] || cz >= dims_[2]) return;
    const size_t row = size_t(cz) * plane + size_t(cy) * size_t(dims_[0]);
    const int32_t s0 = starts[row + size_t(x0)], s1 = starts[row + size_t(x1) + 1];
    if (s0 == s1) return;
    rows.push_back({s0, s1});
    m += size_t(s1 - s0);
  };
  if (r == 1) {
    for (const auto& o : kRowOrder) add_row(cell[1] + o[0], cell[2] + o[1]);
  } else {
    for (int32_t dz = -r; dz <= r; ++dz)
      for (int32_t dy = -r; dy <= r; ++dy) add_row(cell[1] + dy, cell[2] + dz);
  }
  if (m > limit_) return false;
  const size_t padded = (m + 3) & ~size_t(3);
  if (block.x.size() < padded) {
    block.x.resize(padded);
    block.y.resize(padded);
    block.z.resize(padded);
    block.rank.resize(padded);
  }
  const Stored* sorted = sorted_at_;
  float *bx = block.x.data(), *by = block.y.data(), *bz = block.z.data();
  uint32_t* brank = block.rank.data();
  size_t at = 0;
  for (const auto& [s0, s1] : rows)
    for (int32_t s = s0; s < s1; ++s, ++at) {
      bx[at] = sorted[s].c[0];
      by[at] = sorted[s].c[1];
      bz[at] = sorted[s].c[2];
      brank[at] = ClosestPointRank(sorted[s].id);
    }
  for (; at < padded; ++at) {
    bx[at] = by[at] = bz[at] = 0;
    brank[at] = 0;
  }
  block.m = int32_t(m);
  return true;
}

ClosestPointGrid::Edges ClosestPointGrid::BlockEdges(const int32_t* cell, int32_t r) const {
  // Infinitely far on a side with no cells beyond the block.
  constexpr double kFar = std::numeric_limits<double>::infinity();
  Edges e;
  for (int g = 0; g < 3; ++g) {
    const int a = axis_[g];
    e.lo[a] = cell[g] - r >= 1 ? lo_[a] + double(cell[g] - r) * cell_size_ + slack_ : -kFar;
    e.hi[a] =
        cell[g] + r + 1 < dims_[g] ? lo_[a] + double(cell[g] + r + 1) * cell_size_ - slack_ : kFar;
  }
  return e;
}

double ClosestPointGrid::Edges::Margin(const float* q) const {
  double margin = std::min(double(q[0]) - lo[0], hi[0] - double(q[0]));
  margin = std::min(margin, std::min(double(q[1]) - lo[1], hi[1] - double(q[1])));
  return std::min(margin, std::min(double(q[2]) - lo[2], hi[2] - double(q[2])));
}

int64_t ClosestPointGrid::CellOfPointInOrder(int32_t i) const {
  if (i < 0) return 0;
  if (i >= count_) return cells_;
  return int64_t(keys_at_[sorted_at_[i].id]);
}

const ClosestPointIndex& ClosestPointGrid::Tree() const {
  std::lock_guard<std::mutex> hold(tree_lock_);
  if (!tree_) tree_ = std::make_unique<ClosestPointIndex>(points_, count_);
  return *tree_;
}

void ClosestPointGrid::DropTree() {
  std::lock_guard<std::mutex> hold(tree_lock_);
  tree_.reset();
}

void ClosestPointGrid::VisitCells(int64_t first_cell, int64_t last_cell, Scratch& scratch,
                                  const Visit& visit) const {
  first_cell = std::max<int64_t>(first_cell, 0);
  last_cell = std::min(last_cell, cells_);
  if (count_ == 0 || first_cell >= last_cell) return;
  const Vec3f* const p = points_;
  const int32_t k = k_;
  const int32_t* const dims = dims_;
  const uint32_t* const keys = keys_at_;
  const int32_t* const starts = starts_at_;
  const Stored* const sorted = sorted_at_;
  if (scratch.ids_.size() < size_t(k)) {
    scratch.ids_.resize(size_t(k));
    scratch.dist2_.resize(size_t(k));
    scratch.keys_.resize(size_t(k));
  }
  int32_t* const found_ids = scratch.ids_.data();
  Block& block = scratch.block_;
  Block& wide = scratch.wide_;
  // The points the cells cannot settle, answered as they come: the tree is
  // taken (built by the first visit to need it) once per range.
  const ClosestPointIndex* tree = nullptr;
  const auto by_tree = [&](int32_t id) {
    if (!tree) tree = &Tree();
    ++scratch.tree_points_;
    visit(id, found_ids, tree->FindClosest(p[id], k, found_ids, scratch.dist2_.data()));
  };
  // The range's points in cell order.
  const int32_t begin = starts[first_cell], stop = starts[last_cell];
  // Past some hundred closest points the lists' upkeep outweighs the scan
  // and the tree, which reaches fewer candidates, is faster (200,000 points
  // of a wavy grid, k = 100: grid 1.1 s, tree 1.3 s; k = 300: 6.9 s against
  // 5.6 s): the grid then only orders the queries.
  constexpr int32_t kMostForGrid = 128;
  if (k > kMostForGrid) {
    for (int32_t s = begin; s < stop; ++s) by_tree(sorted[s].id);
    return;
  }
  constexpr float kNoBound = std::numeric_limits<float>::infinity();
  // Every point outside a block is farther than the margin; its rounded
  // squared distance is within a few units in the last place of the exact
  // one.
  const auto sure = [&](const KeyList& list, double margin) {
    return margin == std::numeric_limits<double>::infinity() ||
           (list.Full() && margin > 0 && double(list.Worst()) < margin * margin * (1 - 1e-6));
  };
  const size_t plane = size_t(dims[0]) * size_t(dims[1]);
  for (int32_t first = begin; first < stop;) {
    const uint32_t key = keys[sorted[first].id];
    const int32_t end = starts[key + 1];
    const int32_t cell[3] = {int32_t(key % uint32_t(dims[0])),
                             int32_t(key / uint32_t(dims[0]) % uint32_t(dims[1])),
                             int32_t(key / plane)};
    if (!Gather(cell, 1, block)) {
      for (int32_t s = first; s < end; ++s) by_tree(sorted[s].id);
      first = end;
      continue;
    }
    const Edges edges = BlockEdges(cell, 1);
    // The previous query's k closest lie within its reach plus the step to
    // this one: a bound that leaves most candidates unoffered.
    float reach = -1, last[3] = {0, 0, 0};
    for (int32_t s = first; s < end; ++s) {
      alignas(16) const float q[4] = {sorted[s].c[0], sorted[s].c[1], sorted[s].c[2], 0.0f};
      float bound = kNoBound;
      if (reach >= 0) {
        const float dx = q[0] - last[0], dy = q[1] - last[1], dz = q[2] - last[2];
        const float r = reach + std::sqrt(dx * dx + dy * dy + dz * dz);
        bound = r * r * 1.001f;
      }
      KeyList list{scratch.keys_.data(), k};
      list.Clear();
      list.Scan(block, q, bound);
      if (!list.Full() && bound != kNoBound) {  // fewer within the bound: all again
        list.Clear();
        list.Scan(block, q, kNoBound);
      }
      reach = list.Full() ? std::sqrt(list.Worst()) : -1.0f;
      std::copy(q, q + 3, last);
      bool done = sure(list, edges.Margin(q));
      // A few rings wider before the tree: the k closest found so far bound
      // those of the wider block.
      for (int32_t r = 2; !done && r <= 3; ++r) {
        if (!Gather(cell, r, wide)) break;
        const float wider = list.Full() ? list.Worst() : kNoBound;
        list.Clear();
        list.Scan(wide, q, wider);
        done = sure(list, BlockEdges(cell, r).Margin(q));
      }
      if (done) {
        visit(sorted[s].id, found_ids, list.Ids(found_ids));
      } else {
        by_tree(sorted[s].id);
      }
    }
    first = end;
  }
}

void ClosestPointGrid::VisitAll(const Visit& visit) {
  scratch_.tree_points_ = 0;
  VisitCells(0, cells_, scratch_, visit);
  tree_points_ = int32_t(scratch_.tree_points_);
  DropTree();
}

void ClosestPointGrid::FindAllClosest(const Vec3f* points, int32_t count, int32_t k,
                                      const Visit& visit) {
  Build(points, count, k);
  VisitAll(visit);
}
