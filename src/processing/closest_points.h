#pragma once
// The N closest points of a point set, as the geometry library's point
// locator finds them (FindClosestNPoints: ascending distance, the query
// point itself among them when it belongs to the set), ties broken by
// ClosestPointRank. Two structures find the same lists: a k-d tree with
// small buckets for single queries, and a uniform grid that answers every
// point of the set at once, cell by cell (the closest-point average's and
// the point-cloud smoothing's search, the latter on several threads),
// handing the points a grid cannot settle to the tree.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "model/large_array.h"
#include "model/types.h"

// The order among equal squared distances: the smaller rank first. A
// scrambled id rather than the id itself, so that on a lattice the tied
// neighbours kept are not always those on the same side (the points would
// drift that way), and rather than the order a search meets them, so that
// any structure finds the same points.
inline uint32_t ClosestPointRank(int32_t id) { return uint32_t(id) * 0x9E3779B1u; }

// The index's arrays come in huge pages: at a million points their first
// touch otherwise costs tens of thousands of page faults, more than the
// build itself.
class ClosestPointIndex {
 public:
  template <class T>
  using Array = LargeVector<T>;

  // The points must stay valid and unchanged while the index is used.
  ClosestPointIndex(const Vec3f* points, int32_t count);

  // Up to k ids (all points when k exceeds their number) in ascending
  // (squared distance, ClosestPointRank) into ids[0..), their squared
  // distances into dist2 (both of room k); returns how many. Nothing for k
  // below 1.
  int32_t FindClosest(const Vec3f& query, int32_t k, int32_t* ids, float* dist2) const;

  // The number of points, and the i-th point id in bucket order: queries in
  // this order touch the tree where the previous one did.
  int32_t size() const { return count_; }
  int32_t BucketOrderId(int32_t i) const { return points_[size_t(i)].id; }

 private:
  struct Node {
    float split;
    int32_t axis;  // -1 for a bucket
    int32_t first, second;  // children, or the bucket's range in the point arrays
  };
  // The tight box of a node's points (the fourth entries unused, zero).
  struct alignas(16) Box {
    float lo[4], hi[4];
  };
  struct Point {
    float c[3];
    int32_t id;
  };
  struct Search;
  int32_t count_ = 0;
  Array<Node> nodes_;
  Array<Box> boxes_;
  // The points in bucket order, with kPad unused entries after the last:
  // a bucket's points are read four at a time.
  static constexpr int32_t kPad = 4;
  Array<Point> points_;
};

// Every point's N closest at once, through a uniform grid: the points sorted
// by cell (a counting sort), each cell's queries scanning the points of the
// 3 x 3 x 3 cells around it, gathered once for all of them. A point whose
// k-th distance may reach past those cells, and the points of cells too full
// for a grid to help (a dense cluster among far outliers, repeats), go to a
// ClosestPointIndex built for them: the lists are those FindClosest gives.
// The arrays are kept between calls (the passes run again on the moved
// points).
class ClosestPointGrid {
 private:
  // A block of cells' points, padded to a multiple of four.
  struct Block {
    std::vector<float> x, y, z;
    std::vector<uint32_t> rank;
    int32_t m = 0;
    std::vector<std::pair<int32_t, int32_t>> rows;  // ranges in cell order
  };

 public:
  // Called once for every point with its found closest ids, listed as
  // FindClosest lists them.
  using Visit = std::function<void(int32_t point, const int32_t* ids, int32_t found)>;

  // The points must stay valid and unchanged during the call. Nothing is
  // visited for k below 1; k above the count finds all points.
  void FindAllClosest(const Vec3f* points, int32_t count, int32_t k, const Visit& visit);

  // The two halves of FindAllClosest: the points sorted into cells, then
  // every point visited (the points unchanged in between).
  void Build(const Vec3f* points, int32_t count, int32_t k);
  void VisitAll(const Visit& visit);

  // One visitor's working arrays: a cell's gathered block and one query's
  // wider one, each of at most 256 + 108 max(3, k / 2) points of 16 bytes
  // (the most a block may hold before its query is left to the tree), and
  // one list of k (16 bytes each): about 19 KB at k = 6, whatever the
  // number of points. Kept between visits; every thread visiting a grid
  // needs its own.
  class Scratch {
   public:
    // How many of the points this scratch's visits handed to the tree.
    int64_t tree_points() const { return tree_points_; }

   private:
    friend class ClosestPointGrid;
    Block block_, wide_;
    std::vector<int32_t> ids_;
    std::vector<float> dist2_;
    std::vector<uint64_t> keys_;
    int64_t tree_points_ = 0;
  };

  // The last Build's cells, and the cell of the i-th point in cell order
  // (cell_count() for i = the point count): cuts there give ranges of
  // cells with about equal numbers of points.
  int64_t cell_count() const { return cells_; }
  int64_t CellOfPointInOrder(int32_t i) const;

  // Every point of the cells first to last - 1 visited as VisitAll visits
  // it (the points unchanged since Build). Threads may visit disjoint
  // ranges of one built grid at once, each with its own scratch: the lists
  // do not depend on how the cells are shared out. The k-d tree is built by
  // the first visit that needs it and kept for the others until DropTree or
  // the next Build.
  void VisitCells(int64_t first, int64_t last, Scratch& scratch, const Visit& visit) const;
  void DropTree();

  // The last call's cell size and how many of its points the k-d tree
  // answered (all of them for k above 128, where the tree is faster);
  // tree_points counts VisitAll's.
  double cell_size() const { return cell_size_; }
  int32_t tree_points() const { return tree_points_; }

 private:
  ScratchArray<uint32_t> keys_;    // each point's cell
  ScratchArray<int32_t> starts_;   // each cell's first point in cell order
  struct Stored {
    float c[3];
    int32_t id;
  };
  ScratchArray<Stored> sorted_;  // the points in cell order
  // The three as the last Build left them.
  const uint32_t* keys_at_ = nullptr;
  const int32_t* starts_at_ = nullptr;
  const Stored* sorted_at_ = nullptr;
  // Gathers the (2r + 1)^3 cells around `cell`; false when they hold more
  // than the limit.
  bool Gather(const int32_t* cell, int32_t r, Block& block) const;
  // The planes beyond which the points outside that block lie (by space
  // axis, moved inwards by the slack), and how far q is from them.
  struct Edges {
    double lo[3], hi[3];
    double Margin(const float* q) const;
  };
  Edges BlockEdges(const int32_t* cell, int32_t r) const;
  // The tree for the points the cells leave, built once under the lock.
  const ClosestPointIndex& Tree() const;
  mutable std::mutex tree_lock_;
  mutable std::unique_ptr<ClosestPointIndex> tree_;
  Scratch scratch_;  // VisitAll's
  const Vec3f* points_ = nullptr;
  int32_t count_ = 0, k_ = 0;
  int64_t cells_ = 0;
  double lo_[3] = {0, 0, 0};  // the grid's corner, by space axis
  // The grid's axes (0 the cells' fastest-running index) and their cells.
  int axis_[3] = {0, 1, 2};
  int32_t dims_[3] = {1, 1, 1};
  size_t limit_ = 0;  // the most candidates a block may hold
  double slack_ = 0;
  double cell_size_ = 0;
  int32_t tree_points_ = 0;
};
