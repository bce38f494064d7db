#pragma once
// Rendering > Tools > "Merge Meshes" and "Voxelize Mesh": the model rebuilt as
// the iso-surface of a volume sampled around it.
#include <vtkSmartPointer.h>

class vtkPolyData;

inline constexpr const char* kMergeFailedText =
    "Something went wrong. SORVANE SCANNER v2.3 could not perform this operation.";
inline constexpr const char* kVoxelizeFailedText = "Could not perform voxelization.";
// Sample counts per axis, for the merge's grid and the voxel dimensions.
inline constexpr int kMinVolumeSamples = 2;
inline constexpr int kMaxVolumeSamples = 300;

// The merge: the cleaned input's distance volume, sampled every `ratio` over
// its bounds grown by two ratios per side (counts clamped to 2..300), with
// the sampling distance capped at max_distance; the surface at distance
// `ratio`, its largest connected piece, cleaned. An unsigned distance is
// never below 0, so the surface at 0 would be empty: the ratio (the
// spinner's "contour value") is the offset. False after a caught library
// failure (#11 reported).
// The merge's sampling: `bounds` (xmin, xmax, ymin, ...) grown by two ratios
// per side into `grown`, and per axis the grown length / ratio rounded to the
// nearest integer and clamped to 2..300.
void MergeSampleGrid(const double bounds[6], double ratio, double grown[6], int dims[3]);
bool MergeMeshes(vtkPolyData* out, vtkSmartPointer<vtkPolyData> input, double ratio,
                 double max_distance);
// The voxelisation: the cleaned input's bounds grown by 10 % of each side's
// length per side, marked voxels (x by y by z samples) within max_distance,
// their surface at `voxel_space`, as triangles. Library failures throw.
bool VoxelizeMesh(vtkPolyData* out, int x, int y, int z, vtkSmartPointer<vtkPolyData> input,
                  double voxel_space, double max_distance);

// The Apply commands: nothing unless the model has at least 2 vertices and 1
// triangle; the busy status; the worker on the model's points and triangles;
// a result without a triangle shows the command's "Error" box and keeps the
// model; otherwise the result replaces it (no colours).
void MergeMeshesApply(double ratio, double max_distance);
void VoxelizeApply(int x, int y, int z, double voxel_space, double max_distance);
