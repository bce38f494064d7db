#pragma once
// The N closest points of a point set, as the geometry library's point
// locator finds them (FindClosestNPoints: ascending distance, the query
// point itself among them when it belongs to the set), through a k-d tree
// with small buckets: one build and one query per point stay well under the
// locator's uniform bins on surfaces, whose bins are mostly empty.
#include <cstdint>
#include <vector>

#include "model/types.h"

class ClosestPointIndex {
 public:
  // The points must stay valid and unchanged while the index is used.
  ClosestPointIndex(const Vec3f* points, int32_t count);

  // Up to k ids (all points when k exceeds their number) in ascending
  // squared distance into ids[0..), their squared distances into dist2 (both
  // of room k); returns how many. Nothing for k below 1.
  int32_t FindClosest(const Vec3f& query, int32_t k, int32_t* ids, float* dist2) const;

  // Every point id in the order a search from `query` meets them when it
  // prunes nothing: the near side of each split first (the far side when the
  // query lies on the split), a bucket's points in their stored order. Among
  // equal distances FindClosest keeps the points met first.
  std::vector<int32_t> VisitOrder(const Vec3f& query) const;

  // The point ids in bucket order: queries in this order touch the tree
  // where the previous one did.
  const std::vector<int32_t>& BucketOrder() const { return order_; }

 private:
  struct Node {
    float split;
    int32_t axis;  // -1 for a bucket
    int32_t first, second;  // children, or the bucket's range in points_
  };
  struct Point {
    float x, y, z;
    int32_t id;
  };
  struct Search;
  std::vector<Node> nodes_;
  std::vector<Point> points_;
  std::vector<int32_t> order_;
};
