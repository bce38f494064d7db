#include "reconstruction/overlap_merge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include <vtkAppendFilter.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/object_palette.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "platform/dialogs.h"
#include "reconstruction/batch_objects.h"

namespace {

void ReportCaught(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReportProcessingFailure(0);
}

bool Finite(const Vec3f& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// An axis-aligned box; a point outside it or not finite is not in it.
struct Box {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  bool Holds(const Vec3f& p) const {
    return p.x >= lo[0] && p.x <= hi[0] && p.y >= lo[1] && p.y <= hi[1] && p.z >= lo[2] &&
           p.z <= hi[2];
  }
};

// The finite points' bounds grown by R (and a hair more, so that rounding
// cannot leave out a point at exactly R): no point outside lies within R of
// one of them. Empty when none is finite.
Box ReachOf(const Vec3f* a, int32_t n, double radius) {
  Box box;
  for (int32_t i = 0; i < n; ++i) {
    if (!Finite(a[i])) continue;
    const double p[3] = {a[i].x, a[i].y, a[i].z};
    for (int k = 0; k < 3; ++k) {
      box.lo[k] = std::min(box.lo[k], p[k]);
      box.hi[k] = std::max(box.hi[k], p[k]);
    }
  }
  if (!(box.lo[0] <= box.hi[0])) return box;
  for (int k = 0; k < 3; ++k) {
    const double pad = std::fabs(radius) * (1 + 1e-6) +
                       1e-6 * std::max(std::fabs(box.lo[k]), std::fabs(box.hi[k]));
    box.lo[k] -= pad;
    box.hi[k] += pad;
  }
  return box;
}

// B's points within `reach` bucketed by a uniform grid whose cells are at
// least R wide, so that every point within R of a query lies in the
// 3 x 3 x 3 cells around it.
class RadiusGrid {
 public:
  RadiusGrid(const Vec3f* b, int32_t n, double radius, const Box& reach) {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    int32_t finite = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (!reach.Holds(b[i])) continue;
      const double p[3] = {b[i].x, b[i].y, b[i].z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
      ++finite;
    }
    if (finite == 0) return;
    double extent = 0;
    for (int k = 0; k < 3; ++k) {
      origin_[k] = lo[k];
      extent = std::max(extent, hi[k] - lo[k]);
    }
    cell_ = std::fabs(radius);
    if (!(cell_ > 0)) cell_ = extent > 0 ? extent / std::cbrt(double(finite)) : 1.0;
    // About two points per occupied cell at most as many cells as points.
    const double limit = 2.0 * finite + 64;
    for (;;) {
      double cells = 1;
      for (int k = 0; k < 3; ++k) cells *= std::floor((hi[k] - lo[k]) / cell_) + 1;
      if (cells <= limit) break;
      cell_ *= 1.5;
    }
    for (int k = 0; k < 3; ++k) dims_[k] = int64_t(std::floor((hi[k] - lo[k]) / cell_)) + 1;
    start_.assign(size_t(dims_[0] * dims_[1] * dims_[2] + 1), 0);
    std::vector<int32_t> cell_of(size_t(n), -1);
    for (int32_t i = 0; i < n; ++i) {
      if (!reach.Holds(b[i])) continue;
      int64_t c[3];
      const double p[3] = {b[i].x, b[i].y, b[i].z};
      for (int k = 0; k < 3; ++k)
        c[k] = std::min<int64_t>(int64_t((p[k] - origin_[k]) / cell_), dims_[k] - 1);
      cell_of[size_t(i)] = int32_t(Index(c[0], c[1], c[2]));
      ++start_[size_t(cell_of[size_t(i)]) + 1];
    }
    for (size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    std::vector<int32_t> next(start_.begin(), start_.end() - 1);
    points_.resize(size_t(finite));
    ids_.resize(size_t(finite));
    for (int32_t i = 0; i < n; ++i) {
      if (cell_of[size_t(i)] < 0) continue;
      const int32_t at = next[size_t(cell_of[size_t(i)])]++;
      points_[size_t(at)] = b[i];
      ids_[size_t(at)] = i;
    }
  }

  // Up to `most` ids of B within R of p into found (room for `most`); their
  // number.
  int Find(const Vec3f& p, double r2, int most, int32_t* found) const {
    if (points_.empty() || !Finite(p)) return 0;
    const double q[3] = {p.x, p.y, p.z};
    int64_t c[3];
    for (int k = 0; k < 3; ++k) {
      // Clamped before the conversion: far points have no cells around them.
      const double f = std::floor((q[k] - origin_[k]) / cell_);
      c[k] = int64_t(std::clamp(f, -2.0, double(dims_[k]) + 1.0));
    }
    int hits = 0;
    for (int64_t z = std::max<int64_t>(c[2] - 1, 0); z <= std::min(c[2] + 1, dims_[2] - 1); ++z)
      for (int64_t y = std::max<int64_t>(c[1] - 1, 0); y <= std::min(c[1] + 1, dims_[1] - 1); ++y)
        for (int64_t x = std::max<int64_t>(c[0] - 1, 0); x <= std::min(c[0] + 1, dims_[0] - 1);
             ++x) {
          const int64_t cell = Index(x, y, z);
          for (int32_t j = start_[size_t(cell)], end = start_[size_t(cell) + 1]; j < end; ++j) {
            const Vec3f& b = points_[size_t(j)];
            const double dx = double(b.x) - q[0], dy = double(b.y) - q[1],
                         dz = double(b.z) - q[2];
            if (dx * dx + dy * dy + dz * dz <= r2) {
              found[hits++] = ids_[size_t(j)];
              if (hits == most) return hits;
            }
          }
        }
    return hits;
  }

 private:
  int64_t Index(int64_t x, int64_t y, int64_t z) const { return (z * dims_[1] + y) * dims_[0] + x; }

  double origin_[3] = {0, 0, 0};
  double cell_ = 1;
  int64_t dims_[3] = {1, 1, 1};
  std::vector<int32_t> start_;  // the cells stay below 2n + 64
  std::vector<Vec3f> points_;
  std::vector<int32_t> ids_;
};

}  // namespace

OverlapPlan PlanOverlap(const Vec3f* a, int32_t count_a, const Vec3f* b, int32_t count_b,
                        double radius, bool average) {
  OverlapPlan plan;
  // Only B's points that A's points can reach enter the grid.
  const RadiusGrid grid(b, std::max(count_b, 0), radius, ReachOf(a, std::max(count_a, 0), radius));
  const double r2 = radius * radius;
  std::vector<char> b_gone(size_t(std::max(count_b, 0)), 0);
  int32_t found[2];
  for (int32_t i = 0; i < count_a; ++i) {
    // Removal needs one neighbour to decide, averaging two.
    const int k = grid.Find(a[i], r2, average ? 2 : 1, found);
    if (k == 0) {
      plan.a_kept.push_back(i);
    } else if (average && k == 1) {
      plan.means.emplace_back(i, found[0]);
      b_gone[size_t(found[0])] = 1;
    }
  }
  if (average) {
    for (int32_t j = 0; j < count_b; ++j)
      if (!b_gone[size_t(j)]) plan.b_kept.push_back(j);
  } else {
    plan.b_kept.resize(size_t(std::max(count_b, 0)));
    for (int32_t j = 0; j < count_b; ++j) plan.b_kept[size_t(j)] = j;
  }
  return plan;
}

namespace {

// The plan's effect on A's count: its survivors, or 0 with A untouched.
void ApplyToPositions(const OverlapPlan& plan, Vec3f* a, Vec3f* b) {
  ApplyOverlapPlan(plan, a, b, MeanPoint);
}

}  // namespace

bool KeepPointsOutsideRadius(Vec3f* a, const Vec3f* b, int32_t count_a, int32_t count_b,
                             double radius, int32_t* count_out_a) {
  try {
    const OverlapPlan plan = PlanOverlap(a, count_a, b, count_b, radius, false);
    for (size_t j = 0; j < plan.a_kept.size(); ++j) a[j] = a[plan.a_kept[j]];
    *count_out_a = int32_t(plan.a_kept.size());
    return true;
  } catch (const std::exception& e) {
    ReportCaught(e);
    return false;
  }
}

bool AveragePointsWithinRadius(Vec3f* a, Vec3f* b, int32_t count_a, int32_t* count_out_a,
                               int32_t* count_b, double radius) {
  try {
    const OverlapPlan plan = PlanOverlap(a, count_a, b, *count_b, radius, true);
    ApplyToPositions(plan, a, b);
    *count_out_a = int32_t(plan.a_kept.size());
    *count_b = int32_t(plan.b_kept.size() + plan.means.size());
    return true;
  } catch (const std::exception& e) {
    ReportCaught(e);
    return false;
  }
}

namespace {

// One per-vertex array of the model rewritten by the plan: A's survivors
// first, then B's new contents (which may outnumber B: two points of A can
// share one point of B, which leaves once while each makes a mean).
template <typename T, typename Mean>
void RewriteModelArray(T* array, const OverlapPlan& plan, int32_t a0, int32_t na, int32_t b0,
                       int32_t nb, Mean mean) {
  if (!array) return;
  std::vector<T> a(array + a0, array + a0 + na);
  std::vector<T> b(array + b0, array + b0 + nb);
  b.resize(std::max(b.size(), plan.b_kept.size() + plan.means.size()));
  ApplyOverlapPlan(plan, a.data(), b.data(), mean);
  std::copy(a.begin(), a.begin() + int64_t(plan.a_kept.size()), array);
  std::copy(b.begin(), b.begin() + int64_t(plan.b_kept.size() + plan.means.size()),
            array + plan.a_kept.size());
}

// A vertex's normal line (two per vertex while shown).
struct NormalLine {
  Vec3f from, to;
};

}  // namespace

bool RemoveOverlapPoints(double radius, bool average) {
  MeshRecordState& m = MeshRecord;
  if (!m.Positions || m.VertexCount < 2) return false;
  if (m.TriangleCount > 0) {
    // The triangles would index points that moved or went.
    platform::ShowWarning("Warning", kOverlapMeshRefusedText);
    return false;
  }
  const int32_t c1 = std::clamp(m.BaseVertexCount, 0, m.VertexCount);
  const int32_t c2 = m.VertexCount - c1;
  // The smaller part is A; the first on a tie.
  const bool swap = c1 > c2;
  const int32_t na = swap ? c2 : c1, nb = swap ? c1 : c2;
  const int32_t a0 = swap ? c1 : 0, b0 = swap ? 0 : c1;
  OverlapPlan plan;
  try {
    plan = PlanOverlap(m.Positions + a0, na, m.Positions + b0, nb, radius, average);
  } catch (const std::exception& e) {
    ReportCaught(e);
    return false;
  }
  const int32_t kept_a = int32_t(plan.a_kept.size());
  const int32_t new_b = int32_t(plan.b_kept.size() + plan.means.size());
  ModelLoaded = 0;
  // Every per-point value follows its point; a mean takes the mean of two
  // (of a direction, the direction of their sum).
  const auto mean_color = [](const ColorRGBA& p, const ColorRGBA& q) {
    return ColorRGBA((p.r + q.r) * 0.5f, (p.g + q.g) * 0.5f, (p.b + q.b) * 0.5f,
                     (p.a + q.a) * 0.5f);
  };
  const auto mean_uv = [](const TexCoord& p, const TexCoord& q) {
    return TexCoord{(p.u + q.u) * 0.5f, (p.v + q.v) * 0.5f};
  };
  const auto mean_normal = [](const Vec3f& p, const Vec3f& q) {
    const Vec3f sum(p.x + q.x, p.y + q.y, p.z + q.z);
    const float length = Length(sum);
    return length > 0 ? sum * (1.0f / length) : sum;
  };
  RewriteModelArray(m.Positions, plan, a0, na, b0, nb, MeanPoint);
  RewriteModelArray(m.Colors, plan, a0, na, b0, nb, mean_color);
  RewriteModelArray(m.VertexNormals, plan, a0, na, b0, nb, mean_normal);
  RewriteModelArray(m.TexCoords, plan, a0, na, b0, nb, mean_uv);
  RewriteModelArray(m.GeneratedTexCoords, plan, a0, na, b0, nb, MeanPoint);
  RewriteModelArray(m.OffsetSurface, plan, a0, na, b0, nb, MeanPoint);
  if (m.VertexNormalLines) {
    std::vector<NormalLine> lines(size_t(m.VertexCount));
    std::memcpy(static_cast<void*>(lines.data()), m.VertexNormalLines,
                sizeof(NormalLine) * lines.size());
    RewriteModelArray(lines.data(), plan, a0, na, b0, nb, [](const NormalLine& p, const NormalLine& q) {
      return NormalLine{MeanPoint(p.from, q.from), MeanPoint(p.to, q.to)};
    });
    std::memcpy(static_cast<void*>(m.VertexNormalLines), lines.data(),
                sizeof(NormalLine) * lines.size());
  }
  m.BaseVertexCount = kept_a;
  m.VertexCount = kept_a + new_b;
  m.VertexAdjacencyStale = 1;
  m.TriangleAdjacencyStale = 1;
  RefreshBoundsCenterExtent();
  unsigned buffers = kBufferPositions | kBufferVertexNormals;
  if (m.Colors) buffers |= kBufferColors;
  HookUploadBuffers(buffers);
  ModelLoaded = 1;
  return true;
}

namespace {

// A point set with the object each point came from.
struct OwnedPoints {
  std::vector<Vec3f> points;
  std::vector<int32_t> owners;
};

std::vector<Vec3f> PointsOf(vtkPolyData* pd) {
  const vtkIdType n = pd ? pd->GetNumberOfPoints() : 0;
  std::vector<Vec3f> p(static_cast<size_t>(n));
  if (n > 0) MeshFromPolyData(pd, nullptr, p.data(), nullptr);
  return p;
}

vtkSmartPointer<vtkPolyData> PointsPolyData(const std::vector<Vec3f>& p) {
  vtkSmartPointer<vtkPolyData> pd;
  if (!PolyDataFromMesh(nullptr, pd, p.data(), nullptr, int32_t(p.size()), 0))
    pd = vtkSmartPointer<vtkPolyData>::New();
  return pd;
}

// The core on two owned sets: `a` becomes the smaller (the first on a tie)
// after the core, `b` the larger; `a_was_first` says which input `a` is now.
void MergeOwned(bool average, double radius, OwnedPoints& a, OwnedPoints& b, bool& a_was_first) {
  a_was_first = a.points.size() <= b.points.size();
  if (!a_was_first) std::swap(a, b);
  const OverlapPlan plan = PlanOverlap(a.points.data(), int32_t(a.points.size()), b.points.data(),
                                       int32_t(b.points.size()), radius, average);
  const size_t nb = plan.b_kept.size() + plan.means.size();
  b.points.resize(std::max(nb, b.points.size()));
  b.owners.resize(b.points.size());
  ApplyOverlapPlan(plan, a.points.data(), b.points.data(), MeanPoint);
  // A mean stands where its point of B stood.
  ApplyOverlapPlan(plan, a.owners.data(), b.owners.data(),
                   [](int32_t, int32_t owner_b) { return owner_b; });
  a.points.resize(plan.a_kept.size());
  a.owners.resize(plan.a_kept.size());
  b.points.resize(nb);
  b.owners.resize(nb);
}

OwnedPoints Joined(const OwnedPoints& a, const OwnedPoints& b) {
  OwnedPoints u = a;
  u.points.insert(u.points.end(), b.points.begin(), b.points.end());
  u.owners.insert(u.owners.end(), b.owners.begin(), b.owners.end());
  return u;
}

}  // namespace

bool MergeTwoPointClouds(bool average, vtkPolyData* a, vtkPolyData* b,
                         vtkSmartPointer<vtkPolyData>& a_out, vtkSmartPointer<vtkPolyData>& b_out,
                         vtkSmartPointer<vtkPolyData>& joined, double radius) {
  OwnedPoints pa{PointsOf(a), {}}, pb{PointsOf(b), {}};
  pa.owners.assign(pa.points.size(), 0);
  pb.owners.assign(pb.points.size(), 1);
  bool a_first = true;
  MergeOwned(average, radius, pa, pb, a_first);
  a_out = PointsPolyData(pa.points);
  b_out = PointsPolyData(pb.points);
  joined = PointsPolyData(Joined(pa, pb).points);
  return true;
}

void MergePointCloudObjects(bool average, double radius) {
  if (!SceneObjectList || SceneObjectCount < 2) return;
  OwnedPoints joined;
  try {
    for (int32_t i = 1; i < SceneObjectCount; ++i) {
      OwnedPoints a, b;
      int32_t owner_a, owner_b;
      if (i == 1) {
        a.points = PointsOf(SceneObjectList[0].PolyData);
        b.points = PointsOf(SceneObjectList[1].PolyData);
        owner_a = 0;
        owner_b = 1;
      } else {
        // The union is the first argument only when object i is larger.
        OwnedPoints object{PointsOf(SceneObjectList[i].PolyData), {}};
        object.owners.assign(object.points.size(), i);
        if (object.points.size() > joined.points.size()) {
          a = joined;
          b = std::move(object);
          owner_a = -1;
          owner_b = i;
        } else {
          a = std::move(object);
          b = joined;
          owner_a = i;
          owner_b = -1;
        }
      }
      if (owner_a >= 0) a.owners.assign(a.points.size(), owner_a);
      if (owner_b >= 0) b.owners.assign(b.points.size(), owner_b);
      bool a_first = true;
      MergeOwned(average, radius, a, b, a_first);
      // Each object takes what is left of it; the union only exists in `joined`.
      const OwnedPoints& from_a = a_first ? a : b;  // what the first argument became
      const OwnedPoints& from_b = a_first ? b : a;
      if (owner_a >= 0) SceneObjectList[owner_a].PolyData = PointsPolyData(from_a.points);
      if (owner_b >= 0) SceneObjectList[owner_b].PolyData = PointsPolyData(from_b.points);
      joined = Joined(a, b);
    }
  } catch (const std::exception& e) {
    ReportCaught(e);
    return;
  }
  if (joined.points.empty()) return;
  // Painted before small objects leave the list, by the index each object
  // keeps (points of a dropped object stay grey).
  std::vector<int32_t> new_index(size_t(SceneObjectCount), -1);
  bool small = false;
  for (int32_t i = 0; i < SceneObjectCount; ++i)
    if (SceneObjectList[i].PolyData->GetNumberOfPoints() < 3) small = true;
  {
    int32_t k = 0;
    for (int32_t i = 0; i < SceneObjectCount; ++i)
      if (!small || SceneObjectList[i].PolyData->GetNumberOfPoints() > 10) new_index[size_t(i)] = k++;
  }
  if (small) RemoveSmallSceneObjects();
  if (joined.points.size() < 2) return;
  std::vector<ColorRGBA> colors(joined.points.size(), ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
  if (SceneObjectCount > 1)
    for (size_t j = 0; j < colors.size(); ++j) {
      const int32_t owner = new_index[size_t(joined.owners[j])];
      if (owner >= 0) colors[j] = PaletteOrRandomColor(owner);
    }
  vtkSmartPointer<vtkPolyData> cloud;
  if (!PolyDataFromMesh(colors.data(), cloud, joined.points.data(), nullptr,
                        int32_t(joined.points.size()), 0))
    return;
  vtkNew<vtkAppendFilter> append;
  append->AddInputData(cloud);
  append->Update();
  ReplaceModelWithCloud(append);
  // The objects' colours are the point of the painting: shown.
  ColorsShown = 1;
  HookSetMenuCheck(kColorsMenuPath, true);
  HookUploadBuffers(kBufferColors);
}
