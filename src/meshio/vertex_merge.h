#pragma once
// Merging of exactly coincident points as they stream in: each point gets the
// index of the first earlier point at the same coordinates (0 and -0 count as
// equal, as in a floating-point comparison), or the next new index. Points are
// thus numbered in the order in which they are first met, which is how the
// geometry library's cleaning filter at tolerance 0 numbers them.
#include <cstdint>
#include <vector>

#include "model/types.h"

class CoincidentPointMerger {
 public:
  // Unique points are written to `unique_out`, which holds `capacity` points.
  // `expected_unique` sizes the first hash table (it grows as needed).
  CoincidentPointMerger(Vec3f* unique_out, int64_t capacity, int64_t expected_unique);

  // The index of p among the unique points; -1 when the output is full.
  int32_t Insert(const Vec3f& p);
  int32_t UniqueCount() const { return count_; }

 private:
  static uint64_t Hash(const Vec3f& p);
  void Grow();

  Vec3f* out_;
  int64_t capacity_;
  int32_t count_ = 0;
  std::vector<int32_t> table_;  // -1 = empty slot
  uint64_t mask_ = 0;
  int shift_ = 0;
};
