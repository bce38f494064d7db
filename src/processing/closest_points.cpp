#include "processing/closest_points.h"

#include <algorithm>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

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
