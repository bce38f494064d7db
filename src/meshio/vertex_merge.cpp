/*
 * Streams points into the caller's buffer, giving each the index of its first exact match; an
 * open-addressing table of indices into that buffer finds matches by hash with linear probing, and
 * doubles and rehashes from the stored points once more than half full.
 */
#include "meshio/vertex_merge.h"

#include <cstring>

namespace {

// The bits of a coordinate with -0 folded onto +0, so that equal values hash
// alike.
inline uint32_t Bits(float f) {
  // Adding +0 turns -0 into +0, so both give the same bits.
  f += 0.0f;
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

inline bool Same(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

CoincidentPointMerger::CoincidentPointMerger(Vec3f* unique_out, int64_t capacity,
                                             int64_t expected_unique)
    : out_(unique_out), capacity_(capacity) {
  // Load at most one half.
  uint64_t size = 1024;
  while (size < uint64_t(expected_unique) * 2 && size < (uint64_t(1) << 31)) size <<= 1;
  table_.assign(size, -1);
  mask_ = size - 1;
  // The hash's top bits pick the slot: 1024 slots give shift 54, keeping ten bits.
  shift_ = 64 - __builtin_ctzll(size);
}

uint64_t CoincidentPointMerger::Hash(const Vec3f& p) {
  uint64_t h = uint64_t(Bits(p.x)) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(Bits(p.y)) * 0xC2B2AE3D27D4EB4Full;
  h ^= uint64_t(Bits(p.z)) * 0x165667B19E3779F9ull;
  return h * 0xD6E8FEB86659FD93ull;
}

void CoincidentPointMerger::Grow() {
  const uint64_t size = table_.size() * 2;
  table_.assign(size, -1);
  mask_ = size - 1;
  shift_ = 64 - __builtin_ctzll(size);
  for (int32_t i = 0; i < count_; ++i) {
    uint64_t slot = Hash(out_[i]) >> shift_;
    while (table_[slot] >= 0) slot = (slot + 1) & mask_;
    table_[slot] = i;
  }
}

int32_t CoincidentPointMerger::Insert(const Vec3f& p) {
  uint64_t slot = Hash(p) >> shift_;
  for (;;) {
    const int32_t i = table_[slot];
    if (i < 0) break;
    if (Same(out_[i], p)) return i;
    slot = (slot + 1) & mask_;
  }
  // A full output returns -1 and leaves the found slot empty.
  if (count_ >= capacity_) return -1;
  const int32_t index = count_++;
  out_[index] = p;
  table_[slot] = index;
  // Growing after the insert keeps at most half the slots filled, so probing always meets an empty
  // slot.
  if (uint64_t(count_) * 2 > table_.size()) Grow();
  return index;
}
