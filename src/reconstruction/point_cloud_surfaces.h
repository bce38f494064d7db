#pragma once
// Surfaces from points through the point-cloud library: greedy projection
// triangulation, Poisson and marching cubes on the Hoppe signed distance,
// each with normals estimated from the k nearest neighbours. They run on the
// GUI thread; only the marching cubes report progress (the library's other
// reconstructions report none). Library exceptions reach the caller.
#include <cstdint>

#include <vtkSmartPointer.h>

class vtkPolyData;

// Caps that keep the library's own arithmetic sound: the marching-cubes grid
// holds r^3 cells in an int (from 1291 it overflows) and a Poisson octree
// deeper than 14 takes more memory than a desktop has.
inline constexpr int kMaxGridResolution = 512;
inline constexpr int kMaxPoissonDepth = 14;

// Greedy projection of the input's points (with their "Colors") into
// `output`: normals from K neighbours, the triangulation, the
// winding of the geometry library's consistent normals and the clean pass
// (see greedy_surface_pass.h; no point normals kept); with fix_normals also
// the own winding repair (triangles turned toward +Z, then flipped against
// the vertex normals 10 times). Angles in degrees. Returns true when the
// output holds a mesh of at least 2 points and 1 triangle.
bool GreedyTriangulate(vtkPolyData* input, int32_t k, double search_radius, double mu,
                       int32_t max_neighbors, double max_surface_angle, double min_angle,
                       double max_angle, char fix_normals, char fix_faces,
                       vtkSmartPointer<vtkPolyData>& output);

// The degrees -> radians conversion of the greedy projection's angles, in
// single precision as the library takes them.
float GreedyAngleRadians(double degrees);

// Poisson reconstruction of the input's points with K-neighbour normals;
// depth, solver divide and iso divide are truncated to integers (depth capped
// at kMaxPoissonDepth). The output is empty when the library made nothing.
void PoissonReconstruct(vtkPolyData* input, int32_t k, float depth, float solver_divide,
                        float iso_divide, vtkSmartPointer<vtkPolyData>& output);

// Marching cubes on the Hoppe signed distance (iso level 0.5) over an
// r x r x r grid (r capped at kMaxGridResolution) that reaches the iso
// distance and one voxel past the points on every side, so that a closed
// sampled surface gives a closed mesh; normals from 100 neighbours. The grid
// values' progress goes to the progress bar.
void MarchingCubesReconstruct(vtkPolyData* input, int32_t resolution,
                              vtkSmartPointer<vtkPolyData>& output);
