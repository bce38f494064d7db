#include "processing/closest_points.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int32_t kBucketSize = 8;

}  // namespace

ClosestPointIndex::ClosestPointIndex(const Vec3f* points, int32_t count) {
  points_.resize(size_t(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i)
    points_[size_t(i)] = {points[i].x, points[i].y, points[i].z, i};
  if (count <= 0) return;
  nodes_.reserve(size_t(2 * (count / kBucketSize + 1)));
  struct Task {
    int32_t node, begin, end;
  };
  std::vector<Task> tasks;
  nodes_.push_back({0, -1, 0, count});
  tasks.push_back({0, 0, count});
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    if (task.end - task.begin <= kBucketSize) continue;
    // Split the widest side of the bucket's box at the median point.
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    float hi[3] = {-lo[0], -lo[0], -lo[0]};
    for (int32_t i = task.begin; i < task.end; ++i) {
      const Point& p = points_[size_t(i)];
      const float c[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], c[a]);
        hi[a] = std::max(hi[a], c[a]);
      }
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
    if (!(hi[axis] > lo[axis])) continue;  // all at one place: one bucket
    const int32_t mid = task.begin + (task.end - task.begin) / 2;
    auto coord = [axis](const Point& p) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
    std::nth_element(points_.begin() + task.begin, points_.begin() + mid,
                     points_.begin() + task.end,
                     [&](const Point& a, const Point& b) { return coord(a) < coord(b); });
    const int32_t left = int32_t(nodes_.size());
    nodes_.push_back({0, -1, task.begin, mid});
    nodes_.push_back({0, -1, mid, task.end});
    nodes_[size_t(task.node)] = {coord(points_[size_t(mid)]), axis, left, left + 1};
    tasks.push_back({left + 1, mid, task.end});
    tasks.push_back({left, task.begin, mid});
  }
  order_.resize(points_.size());
  for (size_t i = 0; i < points_.size(); ++i) order_[i] = points_[i].id;
}

// One query's state: the best points so far, ascending.
struct ClosestPointIndex::Search {
  const ClosestPointIndex& index;
  float q[3];
  int32_t k, found = 0;
  int32_t* ids;
  float* dist2;
  float worst = std::numeric_limits<float>::infinity();

  void Offer(const Point& p) {
    const float dx = p.x - q[0], dy = p.y - q[1], dz = p.z - q[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (found == k && !(d2 < worst)) return;
    int32_t at = found < k ? found++ : k - 1;
    while (at > 0 && dist2[at - 1] > d2) {
      dist2[at] = dist2[at - 1];
      ids[at] = ids[at - 1];
      --at;
    }
    dist2[at] = d2;
    ids[at] = p.id;
    if (found == k) worst = dist2[k - 1];
  }

  // `reach` is the squared distance from the query to the node's cell, kept
  // per axis in `offset` (the incremental distance of Arya and Mount), so a
  // far cell is skipped as soon as it is farther than the worst point kept.
  void Visit(int32_t n, float reach, float* offset) {
    const Node& node = index.nodes_[size_t(n)];
    if (node.axis < 0) {
      for (int32_t i = node.first; i < node.second; ++i) Offer(index.points_[size_t(i)]);
      return;
    }
    const float d = q[node.axis] - node.split;
    Visit(d < 0.0f ? node.first : node.second, reach, offset);
    const float old = offset[node.axis];
    const float far_reach = reach - old * old + d * d;
    if (found < k || far_reach < worst) {
      offset[node.axis] = d;
      Visit(d < 0.0f ? node.second : node.first, far_reach, offset);
      offset[node.axis] = old;
    }
  }
};

int32_t ClosestPointIndex::FindClosest(const Vec3f& q, int32_t k, int32_t* ids,
                                       float* dist2) const {
  if (k < 1 || points_.empty()) return 0;
  Search s{*this, {q.x, q.y, q.z}, int32_t(std::min<size_t>(size_t(k), points_.size())), 0, ids,
           dist2};
  float offset[3] = {0, 0, 0};
  s.Visit(0, 0.0f, offset);
  return s.found;
}

std::vector<int32_t> ClosestPointIndex::VisitOrder(const Vec3f& query) const {
  std::vector<int32_t> out;
  if (points_.empty()) return out;
  const float q[3] = {query.x, query.y, query.z};
  std::vector<int32_t> stack = {0};
  while (!stack.empty()) {
    const Node& node = nodes_[size_t(stack.back())];
    stack.pop_back();
    if (node.axis < 0) {
      for (int32_t i = node.first; i < node.second; ++i) out.push_back(points_[size_t(i)].id);
      continue;
    }
    const bool near_first = q[node.axis] - node.split < 0.0f;
    stack.push_back(near_first ? node.second : node.first);
    stack.push_back(near_first ? node.first : node.second);
  }
  return out;
}
