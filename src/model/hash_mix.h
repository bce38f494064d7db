#pragma once
// A 64-bit finaliser (MurmurHash3's fmix64) for the open-addressing tables of
// the duplicate searches: spreads keys built from coordinates and indices.
#include <cstdint>

inline uint64_t HashMix64(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}
