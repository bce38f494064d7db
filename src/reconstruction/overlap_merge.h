#pragma once
// Thinning the doubled layer where two scans overlap: Rendering > Data
// Reduction > "Overlap Points Removal/Merger" on the model's two parts (the
// second appended by File > Append), and Batch Process > "Merge PointClouds"
// on the scene objects, folded one by one into a growing union that becomes
// the model.
//
// Both compare a smaller cloud A with a larger cloud B within a radius R
// (a point of B counts when its distance is at most R):
// - removal keeps the points of A with no point of B within R;
// - averaging keeps the points of A with none, drops those with two or more,
//   and replaces a point p with exactly one neighbour q by the single-
//   precision mean (p + q) x 0.5: q leaves B (once, however many points of A
//   share it) and the means follow the rest of B in the order they were made.
// Colours (and any other per-point value) travel with their points; a mean
// takes the mean of the two.
#include <cstdint>
#include <utility>
#include <vector>

#include <vtkSmartPointer.h>

#include "model/types.h"

class vtkPolyData;

// What a core does to A and B, so that it can be applied to every per-point
// array: A keeps `a_kept` (ascending), B keeps `b_kept` (ascending) followed
// by one mean per pair (A index, B index).
struct OverlapPlan {
  std::vector<int32_t> a_kept;
  std::vector<int32_t> b_kept;
  std::vector<std::pair<int32_t, int32_t>> means;
};

// The plan of either core over a uniform grid of B's points (cells of at
// least R, 27 cells per query).
OverlapPlan PlanOverlap(const Vec3f* a, int32_t count_a, const Vec3f* b, int32_t count_b,
                        double radius, bool average);

// Applies the plan to a per-point array of A (count_a entries) and of B
// (room for the plan's B count): A's survivors at its front, B rewritten.
// `mean` makes the value of a mean from the A and B values.
template <typename T, typename Mean>
void ApplyOverlapPlan(const OverlapPlan& plan, T* a, T* b, Mean mean) {
  std::vector<T> made;
  made.reserve(plan.means.size());
  for (const auto& m : plan.means) made.push_back(mean(a[m.first], b[m.second]));
  for (size_t j = 0; j < plan.a_kept.size(); ++j) a[j] = a[plan.a_kept[j]];
  for (size_t j = 0; j < plan.b_kept.size(); ++j) b[j] = b[plan.b_kept[j]];
  for (size_t j = 0; j < made.size(); ++j) b[plan.b_kept.size() + j] = made[j];
}

inline Vec3f MeanPoint(const Vec3f& p, const Vec3f& q) {
  const float half = 1.0f / 2.0f;
  return Vec3f(p.x + q.x, p.y + q.y, p.z + q.z) * half;
}

// The removal core: A's survivors overwrite A (in order) and their number
// goes to count_out_a (0, with A untouched, when none survive). False after
// a caught failure (reported as #11).
bool KeepPointsOutsideRadius(Vec3f* a, const Vec3f* b, int32_t count_a, int32_t count_b,
                             double radius, int32_t* count_out_a);
// The averaging core: as above, and B (room for count_b + count_a points)
// rewritten with its new count.
bool AveragePointsWithinRadius(Vec3f* a, Vec3f* b, int32_t count_a, int32_t* count_out_a,
                               int32_t* count_b, double radius);

// The model form: the smaller part (the first on a tie) is A, the other B;
// the model becomes A's survivors followed by B, BaseVertexCount A's
// survivors. Refuses models of fewer than 2 points and, with a warning box,
// models with triangles. False when nothing changed.
bool RemoveOverlapPoints(double radius, bool average);
inline constexpr const char* kOverlapMeshRefusedText =
    "Overlap removal works on point clouds only. This model has triangles.";

// Two point sets as poly data: the smaller (A on a tie) after the core in
// `a_out`, the larger in `b_out`, and their union (A's survivors, then B) in
// `joined`; points only.
bool MergeTwoPointClouds(bool average, vtkPolyData* a, vtkPolyData* b,
                         vtkSmartPointer<vtkPolyData>& a_out, vtkSmartPointer<vtkPolyData>& b_out,
                         vtkSmartPointer<vtkPolyData>& joined, double radius);

// The batch form: objects 0 and 1 merged, then each further object with the
// union so far; the objects keep what they were left with and the union
// becomes the model as points, each point painted with its object's palette
// colour. Nothing with fewer than two objects.
void MergePointCloudObjects(bool average, double radius);
