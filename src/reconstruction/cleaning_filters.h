#pragma once
// Rendering > Data Reduction (and Batch Process) > "Cleaning Filters
// (pointclouds or meshes)": stray or surplus points removed from the model or
// from every scene object by one of six methods. Point clouds lose the points
// themselves (survivors keep their colours and their order); meshes only by
// the first three methods, whose removed points take every triangle that uses
// them (and the points left without triangles go too).
//
// A filter never empties a cloud: when it keeps nothing (a radius of 0, limits
// outside the data) or fails, the cloud stays as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"

class vtkPolyData;

// What the "Mesh/PointCloud Filters" dialog's controls say; the first switch
// that is on (in this order) runs.
struct CleaningFilterSettings {
  bool pass_through = false;
  bool statistical = false;
  bool radius_outlier = false;
  bool downsampling = false;
  bool outlier_removal = false;
  bool voxel_grid = false;
  double minimum = 0, maximum = 100;
  std::string axis;  // "x", "y", "z" or empty (no axis: every finite point stays)
  int32_t n_points = 10;
  double threshold = 0.9;
  double radius = 1;
  int32_t min_neighbors = 6;
  double tolerance = 0.001;  // a fraction of the bounding-box diagonal
  double fraction = 0.1;     // "% To Remove", 0 to 1
  double leaf_size = 0.3;    // "Voxel Lead Size"; 0 runs nothing
};

// The pass-through field name of the axis buttons: "x" when X is on, else
// "y", else "z", else empty.
std::string CleaningAxisName(bool x, bool y, bool z);

// Cleans `count` points in place (colours may be null) and writes the new
// count. The methods that keep input points (pass-through, the two outlier
// filters of the point-cloud library and the outlier removal) keep them in
// input order, and `kept` (when given) receives their former indices; the
// voxel grid and the downsampling make new points and clear `kept`. `into`
// (when given) receives, for each input point, the new point that stands
// for it or -1: a kept point's new place, the voxel a point fell in, the
// point a merged group kept (the others of the group -1), so that any other
// per-point value can follow. False when no method ran, it kept nothing or
// it failed (reported as #11): the arrays are as they were.
bool FilterColoredCloud(const CleaningFilterSettings& settings, Vec3f* positions,
                        ColorRGBA* colors, int32_t* count, std::vector<int32_t>* kept = nullptr,
                        std::vector<int32_t>* into = nullptr);
// The same on a point set held as poly data (its points and "Colors"); the
// result replaces the poly data's contents (points, colours, no cells).
bool FilterColoredCloud(const CleaningFilterSettings& settings, vtkPolyData* poly_data);

// The indices (ascending) that the first of pass-through, statistical and
// radius outlier removal that is on would remove from the points. Empty when
// none is on, none is removed, every point would go, or the library failed
// (reported as #11).
std::vector<int32_t> FilterCloud(const CleaningFilterSettings& settings, const Vec3f* positions,
                                 int32_t count);
std::vector<int32_t> FilterCloud(const CleaningFilterSettings& settings, vtkPolyData* poly_data);

// The triangles (ascending) that use any of the listed vertices, in one pass.
// When that is every triangle, the "Warning" question; No gives an empty list.
std::vector<int32_t> FindTrianglesUsingVertices(const Triangle* triangles, int32_t triangle_count,
                                                int32_t vertex_count,
                                                const std::vector<int32_t>& vertices);
// The same over the poly data's polygons (cell ids).
std::vector<int32_t> FindPolyDataTrianglesUsingVertices(vtkPolyData* poly_data,
                                                        const std::vector<int32_t>& vertices);

inline constexpr const char* kAllTrianglesRemovedQuestion =
    "All mesh triangles will be removed using these parameters. Do you want to continue?";

// "Apply": the model when there are no scene objects, else every object and
// then the model rebuilt from them. Shows "Filtering points/meshes (Please
// wait...)" while it runs.
void ApplyCleaningFilter(const CleaningFilterSettings& settings);
