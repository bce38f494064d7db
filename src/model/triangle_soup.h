#pragma once
// Triangle soups (the STL reader's raw facets, the sphere primitive) and
// their indexed forms.
#include <cstdint>

#include "model/types.h"

// A TriangleSoup is a float array with nine floats per triangle: x, y, z of
// its first, second and third corner. No vertex is shared.
inline constexpr int kSoupFloatsPerTriangle = 9;

// One vertex per corner: positions 3i, 3i+1, 3i+2 and triangle (3i, 3i+1, 3i+2).
void SoupToIndexedMesh(Vec3f* positions, Triangle* triangles, const float* soup,
                       int32_t triangle_count);

// Points every corner of MeshRecord.Triangles at the highest-numbered vertex
// among the first n positions that lies strictly within 0.00001 of it on each
// axis; corners without such a vertex keep their index.
void ReindexSoupVertices(int32_t n, const float* soup);
