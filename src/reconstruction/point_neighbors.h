#pragma once
// Exact k-nearest-neighbour queries on a fixed point set through a uniform
// bucket grid: one counting-sort build, then each query searches the buckets
// ring by ring around its own until no unvisited bucket can hold a closer
// point. The answer is the geometry library's vtkPointLocator's
// (FindClosestNPoints): the k closest points by distance, nearest first, a
// query point of the set being its own nearest neighbour.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class PointNeighborGrid {
 public:
  // xyz: n points as x, y, z triples (single precision); the array must
  // outlive the grid. Buckets are sized for about `per_bucket` points each
  // where the points lie (a volume or a surface).
  void Build(const float* xyz, int32_t n, double per_bucket = 2.0);
  // The min(k, n) nearest points of (x, y, z), nearest first, into `ids`
  // (resized). Ties keep no particular order. Queries may run on several
  // threads at once.
  void Nearest(double x, double y, double z, int32_t k, std::vector<int32_t>& ids) const;
  // The min(k, n) nearest points of every point of the buckets first to
  // last - 1 (indices into the bucket array, 0 to BucketCount()), handed to
  // `found` as (point, ids nearest first, count). Each bucket's neighbourhood
  // of 3 x 3 x 3 buckets is gathered once for all its points; a point whose
  // k-th distance reaches out of it is searched alone. Buckets may be
  // split among threads.
  using FoundNeighbors = std::function<void(int32_t point, const int32_t* ids, int32_t count)>;
  void NearestAll(int32_t k, int64_t first, int64_t last, const FoundNeighbors& found) const;
  int64_t BucketCount() const { return dims_[0] * dims_[1] * dims_[2]; }
  // The point ids bucket by bucket: queries in this order find their
  // neighbours in memory that the previous query touched.
  const std::vector<int32_t>& Order() const { return order_; }

 private:
  int64_t CellIndex(int64_t cx, int64_t cy, int64_t cz) const {
    return (cz * dims_[1] + cy) * dims_[0] + cx;
  }
  const float* xyz_ = nullptr;
  int32_t n_ = 0;
  double origin_[3] = {0, 0, 0};
  double cell_ = 1.0;
  int64_t dims_[3] = {1, 1, 1};
  std::vector<int32_t> start_;  // per cell, its first entry in order_ (one more at the end)
  std::vector<int32_t> order_;  // point ids grouped by cell
  std::vector<float> sorted_;   // their coordinates in that order
  // Cell offsets within kNearCells, nearest possible first, with the least
  // squared distance (in cells) any point of a cell at that offset can have.
  struct Offset {
    int dx, dy, dz;
    double least;
  };
  std::vector<Offset> near_;
};
