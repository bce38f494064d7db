#pragma once
// What the libraries do in place of the scanner's own grid mesh and mesh
// filter, for the cross-checks and the benchmarks:
//  - PCL's OrganizedFastMesh, cutting every quad from top left to bottom
//    right (the A-D diagonal of the scanner's cell rule), on a cloud of
//    width x height points in row order;
//  - the deletion of listed triangles through VTK without cleaning: links,
//    deleted cells, RemoveDeletedCells, and the arrays copied back.
#include <cstdint>
#include <vector>

#include "model/types.h"

std::vector<Triangle> OrganizedFastMeshTriangles(const std::vector<Vec3f>& cloud, int width,
                                                 int height);

// Returns the new triangle count; points and colours are written back too
// (colours with alpha 1).
int32_t DeleteTrianglesThroughVtk(const int32_t* selected, int32_t selected_count, Vec3f* points,
                                  Triangle* triangles, ColorRGBA* colors, int32_t vertex_count,
                                  int32_t triangle_count);
