#include "reconstruction/nearest_neighbor.h"

#include <algorithm>
#include <limits>

#include <vtkSMPTools.h>

namespace {

constexpr int64_t kLeafSize = 8;

struct Node {
  int64_t begin, end;  // range of the reordered points
  int64_t left = -1, right = -1;
  int axis = 0;
  double split = 0;
};

struct TreePoint {
  double x[3];
  int64_t index;  // in the input
};

// The points in tree order (with their input indices) and the nodes.
class KdTree {
 public:
  KdTree(const double* xyz, int64_t n) : points_(n) {
    for (int64_t i = 0; i < n; ++i) points_[i] = {{xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]}, i};
    if (n > 0) Build(0, n);
  }

  // The distances of the points of leaves [first, last) (in leaf order) into
  // out, by input index. Each point starts from the best of its own leaf, a
  // tight bound that prunes most of the tree.
  void LeafDistances(int64_t first, int64_t last, double* out) const {
    for (int64_t l = first; l < last; ++l) {
      const Node& leaf = nodes_[leaves_[l]];
      for (int64_t k = leaf.begin; k < leaf.end; ++k) {
        const double* x = points_[k].x;
        double best = std::numeric_limits<double>::infinity();
        for (int64_t j = leaf.begin; j < leaf.end; ++j)
          if (j != k) best = std::min(best, Distance2(x, points_[j].x));
        Search(0, leaves_[l], x, k, best);
        out[points_[k].index] = best;
      }
    }
  }

  int64_t LeafCount() const { return static_cast<int64_t>(leaves_.size()); }

 private:
  int64_t Build(int64_t begin, int64_t end) {
    const int64_t id = static_cast<int64_t>(nodes_.size());
    nodes_.push_back({begin, end});
    if (end - begin <= kLeafSize) {
      leaves_.push_back(id);
      return id;
    }
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = points_[begin].x[a];
    for (int64_t k = begin + 1; k < end; ++k)
      for (int a = 0; a < 3; ++a) {
        const double v = points_[k].x[a];
        lo[a] = std::min(lo[a], v);
        hi[a] = std::max(hi[a], v);
      }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
    const int64_t mid = begin + (end - begin) / 2;
    std::nth_element(points_.begin() + begin, points_.begin() + mid, points_.begin() + end,
                     [axis](const TreePoint& p, const TreePoint& q) { return p.x[axis] < q.x[axis]; });
    const double split = points_[mid].x[axis];
    const int64_t left = Build(begin, mid);
    const int64_t right = Build(mid, end);
    Node& node = nodes_[id];
    node.axis = axis;
    node.split = split;
    node.left = left;
    node.right = right;
    return id;
  }

  static double Distance2(const double* x, const double* p) {
    const double dx = x[0] - p[0], dy = x[1] - p[1], dz = x[2] - p[2];
    return dx * dx + dy * dy + dz * dz;
  }

  // Left holds coordinates <= split, right >= split along the axis. `done`
  // is the leaf already scanned; `self` the query's own tree-order index.
  void Search(int64_t id, int64_t done, const double* x, int64_t self, double& best) const {
    const Node& node = nodes_[id];
    if (node.left < 0) {
      if (id == done) return;
      for (int64_t k = node.begin; k < node.end; ++k)
        if (k != self) best = std::min(best, Distance2(x, points_[k].x));
      return;
    }
    const double diff = x[node.axis] - node.split;
    const int64_t near = diff <= 0 ? node.left : node.right;
    const int64_t far = diff <= 0 ? node.right : node.left;
    Search(near, done, x, self, best);
    if (diff * diff <= best) Search(far, done, x, self, best);
  }

  std::vector<TreePoint> points_;
  std::vector<Node> nodes_;
  std::vector<int64_t> leaves_;
};

}  // namespace

std::vector<double> NearestNeighborSquaredDistances(const double* xyz, int64_t n) {
  std::vector<double> distances(n > 0 ? n : 0, 0.0);
  if (n < 2) return distances;
  const KdTree tree(xyz, n);
  // The queries only read the tree; each leaf writes its own points.
  vtkSMPTools::For(0, tree.LeafCount(), [&](vtkIdType first, vtkIdType last) {
    tree.LeafDistances(first, last, distances.data());
  });
  return distances;
}
