#pragma once
// The squared distance from every point to its nearest other point, through a
// balanced k-d tree (one build, one query per leaf: O(n log n)). A coincident
// copy counts as a neighbour at distance 0; a lone point gets 0.
#include <cstdint>
#include <vector>

// xyz holds n points as x, y, z triples (single precision read as double).
std::vector<double> NearestNeighborSquaredDistances(const double* xyz, int64_t n);
std::vector<double> NearestNeighborSquaredDistances(const float* xyz, int64_t n);
