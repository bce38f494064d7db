#include "reconstruction/greedy_surface_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkPolygon.h>
#include <vtkPriorityQueue.h>

#include "reconstruction/library_pipeline.h"

namespace {

// The triangle connectivity of the fast road's meshes, or null when the
// mesh is not one: only polygons, all triangles of three distinct ids in
// range over float points, in the cell array's 64-bit storage.
const vtkIdType* PlainTriangles(vtkPolyData* raw, vtkIdType& cells) {
  vtkPoints* points = raw->GetPoints();
  vtkCellArray* polys = raw->GetPolys();
  if (!points || points->GetDataType() != VTK_FLOAT || !polys || raw->GetNumberOfVerts() != 0 ||
      raw->GetNumberOfLines() != 0 || raw->GetNumberOfStrips() != 0)
    return nullptr;
  const vtkIdType n = points->GetNumberOfPoints();
  cells = polys->GetNumberOfCells();
  if (cells < 1 || n > INT32_MAX || cells > INT32_MAX / 3 || polys->IsHomogeneous() != 3 ||
      !polys->IsStorage64Bit())
    return nullptr;
  const vtkIdType* ids = polys->GetConnectivityArray64()->GetPointer(0);
  for (vtkIdType c = 0; c < cells; ++c) {
    const vtkIdType* t = ids + 3 * c;
    for (int k = 0; k < 3; ++k)
      if (t[k] < 0 || t[k] >= n) return nullptr;
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return nullptr;
  }
  return ids;
}

// Point -> cells using it, each list in increasing cell order (as the
// library's links hold them).
struct Links {
  std::vector<int32_t> start, cells;
  Links(const vtkIdType* triangles, vtkIdType count, vtkIdType points)
      : start(std::size_t(points) + 1, 0), cells(std::size_t(3 * count)) {
    for (vtkIdType i = 0; i < 3 * count; ++i) ++start[std::size_t(triangles[i]) + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (vtkIdType i = 0; i < 3 * count; ++i)
      cells[std::size_t(fill[std::size_t(triangles[i])]++)] = int32_t(i / 3);
  }
  const int32_t* begin(vtkIdType p) const { return cells.data() + start[std::size_t(p)]; }
  const int32_t* end(vtkIdType p) const { return cells.data() + start[std::size_t(p) + 1]; }
};

// The normals filter's ordering: seeds at the leftmost points (a seed whose
// normal points to +x is reversed), then waves over edge neighbours, each
// unvisited neighbour reversed unless it runs the shared edge the other
// way. Non-manifold edges are crossed, as the filter does by default.
// Returns one flag per triangle: reversed.
std::vector<char> OrientLikeNormalsFilter(vtkPoints* points, const vtkIdType* original,
                                          vtkIdType cells) {
  const vtkIdType n = points->GetNumberOfPoints();
  const Links links(original, cells, n);
  std::vector<char> visited(std::size_t(cells), 0), reversed(std::size_t(cells), 0);
  vtkIdType unvisited = cells;
  // The corners of a triangle in its present order.
  auto corners = [&](vtkIdType c, vtkIdType out[3]) {
    const vtkIdType* t = original + 3 * c;
    const bool r = reversed[std::size_t(c)];
    out[0] = t[r ? 2 : 0];
    out[1] = t[1];
    out[2] = t[r ? 0 : 2];
  };
  std::vector<int32_t> wave, next;
  auto traverse = [&] {
    while (!wave.empty()) {
      for (int32_t cell : wave) {
        vtkIdType pts[3];
        corners(cell, pts);
        for (int j = 0; j < 3; ++j) {
          const vtkIdType p1 = pts[j], p2 = pts[(j + 1) % 3];
          for (const int32_t* c = links.begin(p1); c != links.end(p1); ++c) {
            const int32_t neighbour = *c;
            if (neighbour == cell || visited[std::size_t(neighbour)]) continue;
            if (std::find(links.begin(p2), links.end(p2), neighbour) == links.end(p2)) continue;
            vtkIdType nei[3];
            corners(neighbour, nei);
            int l = 0;
            while (l < 3 && nei[l] != p2) ++l;
            if (nei[(l + 1) % 3] != p1) reversed[std::size_t(neighbour)] ^= 1;
            visited[std::size_t(neighbour)] = 1;
            --unvisited;
            next.push_back(neighbour);
          }
        }
      }
      wave.swap(next);
      next.clear();
    }
  };

  // The filter's own queue, so that points of equal x come out in its order.
  // Once every triangle is visited, the rest of the queue seeds nothing.
  vtkNew<vtkPriorityQueue> leftmost;
  leftmost->Allocate(n);
  const float* xyz = static_cast<vtkFloatArray*>(points->GetData())->GetPointer(0);
  for (vtkIdType p = 0; p < n; ++p) leftmost->Insert(xyz[3 * p], p);
  while (unvisited > 0 && leftmost->GetNumberOfItems() > 0) {
    bool found = false;
    int32_t seed = -1;
    bool flip = false;
    do {
      const vtkIdType p = leftmost->Pop();
      double best = 0.0;
      for (const int32_t* c = links.begin(p); c != links.end(p); ++c) {
        if (visited[std::size_t(*c)]) continue;
        double normal[3];
        vtkPolygon::ComputeNormal(points, 3, original + 3 * *c, normal);
        if (std::fabs(normal[0]) > best) {
          best = std::fabs(normal[0]);
          seed = *c;
          flip = normal[0] > 0;
          found = true;
        }
      }
    } while (leftmost->GetNumberOfItems() > 0 && !found);
    if (!found) continue;
    if (flip) reversed[std::size_t(seed)] ^= 1;
    visited[std::size_t(seed)] = 1;
    --unvisited;
    wave.assign(1, seed);
    traverse();
  }
  return reversed;
}

// The clean pass for triangles over finite, distinct points: the used
// points in order of first use, nothing merged. Null when a used point is
// not finite or two used points coincide (the library then merges them).
vtkSmartPointer<vtkPolyData> CompactUsedPoints(vtkPolyData* raw, const vtkIdType* original,
                                               vtkIdType cells,
                                               const std::vector<char>& reversed) {
  vtkPoints* points = raw->GetPoints();
  const vtkIdType n = points->GetNumberOfPoints();
  const float* xyz = static_cast<vtkFloatArray*>(points->GetData())->GetPointer(0);
  std::vector<vtkIdType> map(std::size_t(n), -1), used;
  vtkNew<vtkIdTypeArray> connectivity;
  connectivity->SetNumberOfValues(3 * cells);
  vtkIdType* out_ids = connectivity->GetPointer(0);
  for (vtkIdType c = 0; c < cells; ++c) {
    const vtkIdType* t = original + 3 * c;
    const bool r = reversed[std::size_t(c)];
    const vtkIdType corner[3] = {t[r ? 2 : 0], t[1], t[r ? 0 : 2]};
    for (int k = 0; k < 3; ++k) {
      vtkIdType& m = map[std::size_t(corner[k])];
      if (m < 0) {
        const float* p = xyz + 3 * corner[k];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return nullptr;
        m = vtkIdType(used.size());
        used.push_back(corner[k]);
      }
      out_ids[3 * c + k] = m;
    }
  }
  if (AnyCoincidentPoints(xyz, used)) return nullptr;

  const vtkIdType count = vtkIdType(used.size());
  vtkNew<vtkPoints> out_points;
  out_points->SetDataTypeToFloat();
  out_points->SetNumberOfPoints(count);
  float* out_xyz = static_cast<vtkFloatArray*>(out_points->GetData())->GetPointer(0);
  vtkNew<vtkIdList> from, to;
  from->SetNumberOfIds(count);
  to->SetNumberOfIds(count);
  for (vtkIdType i = 0; i < count; ++i) {
    std::memcpy(out_xyz + 3 * i, xyz + 3 * used[std::size_t(i)], 3 * sizeof(float));
    from->SetId(i, used[std::size_t(i)]);
    to->SetId(i, i);
  }

  vtkNew<vtkIdTypeArray> offsets;
  offsets->SetNumberOfValues(cells + 1);
  for (vtkIdType c = 0; c <= cells; ++c) offsets->SetValue(c, 3 * c);
  vtkNew<vtkCellArray> polys;
  polys->SetData(offsets, connectivity);

  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->SetPoints(out_points);
  out->SetPolys(polys);
  vtkPointData* in_pd = raw->GetPointData();
  vtkPointData* out_pd = out->GetPointData();
  out_pd->CopyNormalsOff();
  out_pd->CopyAllocate(in_pd, count);
  out_pd->CopyData(in_pd, from, to);
  out->GetFieldData()->PassData(raw->GetFieldData());
  return out;
}

}  // namespace

vtkSmartPointer<vtkPolyData> OrientAndCleanWithFilters(vtkPolyData* raw) {
  vtkNew<vtkPolyDataNormals> normals;
  normals->SetInputData(raw);
  normals->SplittingOff();
  normals->SetFeatureAngle(50);
  normals->ComputePointNormalsOn();
  normals->ComputeCellNormalsOff();
  normals->AutoOrientNormalsOn();
  normals->ConsistencyOn();
  vtkSmartPointer<vtkCleanPolyData> clean = MakeCleanPass(normals->GetOutputPort(), nullptr);
  clean->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->ShallowCopy(clean->GetOutput());
  return out;
}

vtkSmartPointer<vtkPolyData> OrientAndCleanGreedySurface(vtkPolyData* raw) {
  vtkIdType cells = 0;
  const vtkIdType* original = PlainTriangles(raw, cells);
  if (!original) return OrientAndCleanWithFilters(raw);
  const std::vector<char> reversed = OrientLikeNormalsFilter(raw->GetPoints(), original, cells);
  vtkSmartPointer<vtkPolyData> out = CompactUsedPoints(raw, original, cells, reversed);
  return out ? out : OrientAndCleanWithFilters(raw);
}
