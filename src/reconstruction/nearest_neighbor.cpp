#include "reconstruction/nearest_neighbor.h"

#include <algorithm>
#include <limits>

#include <vtkSMPTools.h>

namespace {

constexpr int64_t kLeafSize = 16;

struct Node {
  int64_t begin, end;  // range of the reordered points
  int64_t left = -1, right = -1;
  double lo[3] = {}, hi[3] = {};  // the box of its points
};

struct TreePoint {
  double x[3];
  int64_t index;  // in the input
};

double Distance2(const double* x, const double* p) {
  const double dx = x[0] - p[0], dy = x[1] - p[1], dz = x[2] - p[2];
  return dx * dx + dy * dy + dz * dz;
}

// The squared gap between two boxes (0 where they meet): no point of one
// lies nearer than that to a point of the other.
double BoxGap2(const Node& a, const Node& b) {
  double gap = 0;
  for (int i = 0; i < 3; ++i) {
    const double d = std::max(a.lo[i] - b.hi[i], b.lo[i] - a.hi[i]);
    if (d > 0) gap += d * d;
  }
  return gap;
}

double PointGap2(const double* x, const Node& b) {
  double gap = 0;
  for (int i = 0; i < 3; ++i) {
    const double d = std::max(b.lo[i] - x[i], x[i] - b.hi[i]);
    if (d > 0) gap += d * d;
  }
  return gap;
}

// The points in tree order (with their input indices) and the nodes.
class KdTree {
 public:
  template <class Real>
  KdTree(const Real* xyz, int64_t n) {
    points_.reserve(static_cast<size_t>(n));
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = xyz[a];
    for (int64_t i = 0; i < n; ++i) {
      points_.push_back({{double(xyz[3 * i]), double(xyz[3 * i + 1]), double(xyz[3 * i + 2])}, i});
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], points_.back().x[a]);
        hi[a] = std::max(hi[a], points_.back().x[a]);
      }
    }
    nodes_.reserve(static_cast<size_t>(4 * n / kLeafSize + 2));
    if (n > 0) Build(0, n, lo, hi);
  }

  // The distances of the points of leaves [first, last) (in leaf order) into
  // out, by input index. A leaf's points search the tree together: they start
  // from the best within their own leaf, and a node is entered only while its
  // box can still hold something nearer for one of them. Neighbours of points
  // in one leaf lie in the same few leaves, so one walk serves them all.
  void LeafDistances(int64_t first, int64_t last, double* out) const {
    double best[kLeafSize];
    for (int64_t l = first; l < last; ++l) {
      const Node& leaf = nodes_[leaves_[l]];
      const int64_t count = leaf.end - leaf.begin;
      const TreePoint* own = &points_[leaf.begin];
      for (int64_t k = 0; k < count; ++k) {
        best[k] = std::numeric_limits<double>::infinity();
        for (int64_t j = 0; j < count; ++j)
          if (j != k) best[k] = std::min(best[k], Distance2(own[k].x, own[j].x));
      }
      double worst = *std::max_element(best, best + count);
      Search(0, leaf, best, worst);
      for (int64_t k = 0; k < count; ++k) out[points_[leaf.begin + k].index] = best[k];
    }
  }

  int64_t LeafCount() const { return static_cast<int64_t>(leaves_.size()); }

 private:
  // `lo`, `hi`: the cell the splits so far leave to the range, which picks
  // the split axis; each node keeps the tight box of its points, its
  // children's boxes joined (a leaf's from its points).
  int64_t Build(int64_t begin, int64_t end, const double* lo, const double* hi) {
    const int64_t id = static_cast<int64_t>(nodes_.size());
    nodes_.push_back({begin, end});
    if (end - begin <= kLeafSize) {
      Node& leaf = nodes_[id];
      for (int a = 0; a < 3; ++a) leaf.lo[a] = leaf.hi[a] = points_[begin].x[a];
      for (int64_t k = begin + 1; k < end; ++k)
        for (int a = 0; a < 3; ++a) {
          leaf.lo[a] = std::min(leaf.lo[a], points_[k].x[a]);
          leaf.hi[a] = std::max(leaf.hi[a], points_[k].x[a]);
        }
      leaves_.push_back(id);
      return id;
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
    const int64_t mid = begin + (end - begin) / 2;
    std::nth_element(points_.begin() + begin, points_.begin() + mid, points_.begin() + end,
                     [axis](const TreePoint& p, const TreePoint& q) { return p.x[axis] < q.x[axis]; });
    double left_hi[3] = {hi[0], hi[1], hi[2]}, right_lo[3] = {lo[0], lo[1], lo[2]};
    left_hi[axis] = right_lo[axis] = points_[mid].x[axis];
    const int64_t left = Build(begin, mid, lo, left_hi);
    const int64_t right = Build(mid, end, right_lo, hi);
    Node& node = nodes_[id];
    node.left = left;
    node.right = right;
    for (int a = 0; a < 3; ++a) {
      node.lo[a] = std::min(nodes_[left].lo[a], nodes_[right].lo[a]);
      node.hi[a] = std::max(nodes_[left].hi[a], nodes_[right].hi[a]);
    }
    return id;
  }

  // Updates the leaf's bests from node `id` and below; the leaf itself is
  // already counted (a point is never its own neighbour). `worst` is the
  // largest of the bests: a node farther than that from the leaf's box holds
  // nothing nearer for any of its points.
  void Search(int64_t id, const Node& leaf, double* best, double& worst) const {
    const Node& node = nodes_[id];
    if (&node == &leaf) return;
    const int64_t count = leaf.end - leaf.begin;
    if (node.left < 0) {
      worst = 0;
      for (int64_t k = 0; k < count; ++k) {
        const double* x = points_[leaf.begin + k].x;
        if (PointGap2(x, node) <= best[k])
          for (int64_t j = node.begin; j < node.end; ++j)
            best[k] = std::min(best[k], Distance2(x, points_[j].x));
        worst = std::max(worst, best[k]);
      }
      return;
    }
    const double to_left = BoxGap2(leaf, nodes_[node.left]);
    const double to_right = BoxGap2(leaf, nodes_[node.right]);
    const bool left_first = to_left <= to_right;
    const int64_t near = left_first ? node.left : node.right;
    const int64_t far = left_first ? node.right : node.left;
    if (std::min(to_left, to_right) <= worst) Search(near, leaf, best, worst);
    if (std::max(to_left, to_right) <= worst) Search(far, leaf, best, worst);
  }

  std::vector<TreePoint> points_;
  std::vector<Node> nodes_;
  std::vector<int64_t> leaves_;
};

template <class Real>
std::vector<double> Distances(const Real* xyz, int64_t n) {
  std::vector<double> distances(n > 0 ? n : 0, 0.0);
  if (n < 2) return distances;
  const KdTree tree(xyz, n);
  // The queries only read the tree; each leaf writes its own points.
  vtkSMPTools::For(0, tree.LeafCount(), [&](vtkIdType first, vtkIdType last) {
    tree.LeafDistances(first, last, distances.data());
  });
  return distances;
}

}  // namespace

std::vector<double> NearestNeighborSquaredDistances(const double* xyz, int64_t n) {
  return Distances(xyz, n);
}

std::vector<double> NearestNeighborSquaredDistances(const float* xyz, int64_t n) {
  return Distances(xyz, n);
}
