/*
 * Applies the one cleaning method chosen in the dialog to either the model or the scene objects.
 * When triangles exist, the pass-through, statistical and radius filters name vertices to remove,
 * and every triangle touching one of them is deleted after a confirmation when all would go. For
 * point clouds, FilterColoredCloud rewrites the position and colour arrays in place and returns an
 * "into" map from old to new point index. The other per-vertex arrays use that map to follow the
 * points. ApplyCleaningFilter is the entry point: with no scene objects it cleans the model, and
 * otherwise it cleans each object's mesh or cloud, then rebuilds the model.
 */
#include "reconstruction/cleaning_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unordered_map>

#include <pcl/filters/passthrough.h>
#include <pcl/filters/radius_outlier_removal.h>
#include <pcl/filters/statistical_outlier_removal.h>
#include <pcl/filters/voxel_grid.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyDataNormals.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "platform/dialogs.h"
#include "processing/state.h"
#include "processing/triangle_deletion.h"
#include "reconstruction/pcl_conversions.h"
#include "reconstruction/vtk_point_set_outlier_removal.h"

namespace {

void ReportCaught(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReportProcessingFailure(0);
}

// The removal filters of the point-cloud library, configured from the
// settings; `removed` gets what the filter takes out, `kept` what it leaves.
template <typename PointT>
bool RunIndexFilter(const CleaningFilterSettings& s,
                    const typename pcl::PointCloud<PointT>::Ptr& cloud, pcl::Indices& kept,
                    pcl::Indices* removed) {
  if (s.pass_through) {
    // The true argument makes each filter record removed indices, which getRemovedIndices needs.
    pcl::PassThrough<PointT> f(true);
    f.setInputCloud(cloud);
    f.setFilterFieldName(s.axis);
    f.setFilterLimits(float(s.minimum), float(s.maximum));
    f.filter(kept);
    if (removed) *removed = *f.getRemovedIndices();
    return true;
  }
  if (s.statistical) {
    pcl::StatisticalOutlierRemoval<PointT> f(true);
    f.setInputCloud(cloud);
    f.setMeanK(s.n_points);
    f.setStddevMulThresh(s.threshold);
    f.filter(kept);
    if (removed) *removed = *f.getRemovedIndices();
    return true;
  }
  if (s.radius_outlier) {
    pcl::RadiusOutlierRemoval<PointT> f(true);
    f.setInputCloud(cloud);
    f.setRadiusSearch(s.radius);
    f.setMinNeighborsInRadius(s.min_neighbors);
    f.filter(kept);
    if (removed) *removed = *f.getRemovedIndices();
    return true;
  }
  // Voxel grid, downsampling and outlier removal are not index filters, so false tells the caller
  // nothing ran.
  return false;
}

enum class CleaningMethod { None, PassThrough, Statistical, Radius, VoxelGrid, Downsampling,
                            OutlierRemoval };

// The dialog lets one method be on; should several be, the first of this
// order runs.
CleaningMethod FirstMethod(const CleaningFilterSettings& s) {
  if (s.pass_through) return CleaningMethod::PassThrough;
  if (s.statistical) return CleaningMethod::Statistical;
  if (s.radius_outlier) return CleaningMethod::Radius;
  if (s.voxel_grid) return CleaningMethod::VoxelGrid;
  if (s.downsampling) return CleaningMethod::Downsampling;
  if (s.outlier_removal) return CleaningMethod::OutlierRemoval;
  return CleaningMethod::None;
}

// The input points with one poly-vertex cell over them (the clean pass keeps
// only points that a cell uses) and the colours as "Colors".
vtkSmartPointer<vtkPolyData> PointSetPolyData(const Vec3f* positions, const ColorRGBA* colors,
                                              int32_t count) {
  // Returns null when the conversion fails.
  vtkSmartPointer<vtkPolyData> pd;
  if (!PolyDataFromMesh(colors, pd, positions, nullptr, count, 0)) return nullptr;
  vtkNew<vtkCellArray> verts;
  verts->InsertNextCell(count);
  for (int32_t i = 0; i < count; ++i) verts->InsertCellPoint(i);
  pd->SetVerts(verts);
  return pd;
}

// Which input points the outlier removal kept: its output holds copies of
// them in its own order, matched back by exact position (coincident copies
// are taken in input order).
std::vector<int32_t> OutlierKept(const Vec3f* positions, int32_t count, double fraction) {
  // A null input gives an empty list, which the caller treats as failure.
  vtkSmartPointer<vtkPolyData> input = PointSetPolyData(positions, nullptr, count);
  if (!input) return {};
  vtkNew<vtkPointSetOutlierRemoval> filter;
  filter->SetInputData(input);
  filter->SetOutlierFraction(fraction);
  filter->Update();
  vtkPolyData* out = filter->GetOutput();
  struct Key {
    float x, y, z;
    bool operator==(const Key& o) const {
      // Keys compare by bit pattern. Output coordinates come back as doubles and are rounded to
      // float before matching.
      return std::memcmp(this, &o, sizeof(Key)) == 0;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint32_t b[3];
      std::memcpy(b, &k, sizeof b);
      // Mixes the three coordinate bit patterns with XOR of prime multiples.
      return (size_t(b[0]) * 73856093u) ^ (size_t(b[1]) * 19349663u) ^ (size_t(b[2]) * 83492791u);
    }
  };
  std::unordered_multimap<Key, int32_t, KeyHash> where;
  where.reserve(size_t(count));
  // Each input index is inserted, so coincident points each have their own entry.
  for (int32_t i = count - 1; i >= 0; --i)
    where.emplace(Key{positions[i].x, positions[i].y, positions[i].z}, i);
  std::vector<char> flag(size_t(count), 0);
  double p[3];
  for (vtkIdType j = 0; j < out->GetNumberOfPoints(); ++j) {
    out->GetPoint(j, p);
    const Key k{float(p[0]), float(p[1]), float(p[2])};
    // The lowest unused index of that position.
    auto range = where.equal_range(k);
    auto best = where.end();
    for (auto it = range.first; it != range.second; ++it)
      if (best == where.end() || it->second < best->second) best = it;
    // Output points with no remaining input match are ignored.
    if (best == where.end()) continue;
    flag[size_t(best->second)] = 1;
    where.erase(best);
  }
  std::vector<int32_t> kept;
  // Scanning the flags returns kept indices in ascending order.
  for (int32_t i = 0; i < count; ++i)
    if (flag[size_t(i)]) kept.push_back(i);
  return kept;
}

// Keeps the listed points, in order, at the front of the arrays.
void Compact(Vec3f* positions, ColorRGBA* colors, const std::vector<int32_t>& kept) {
  // kept must be ascending, so kept[j] >= j and no source entry is overwritten before it is read.
  // For example, kept {0,2,5} moves entry 2 to 1 and entry 5 to 2.
  for (size_t j = 0; j < kept.size(); ++j) {
    positions[j] = positions[size_t(kept[j])];
    if (colors) colors[j] = colors[size_t(kept[j])];
  }
}

}  // namespace

std::string CleaningAxisName(bool x, bool y, bool z) {
  // The first true axis wins, in the order x, y, z.
  if (x) return "x";
  if (y) return "y";
  if (z) return "z";
  return "";
}

// Reduces the points in place and sets *count to the number left. For index methods, kept_out
// lists the surviving old indices. into maps every old index to its new one, or -1 when it maps to
// nothing.
bool FilterColoredCloud(const CleaningFilterSettings& s, Vec3f* positions, ColorRGBA* colors,
                        int32_t* count, std::vector<int32_t>* kept_out,
                        std::vector<int32_t>* into) {
  // The outputs are cleared first, so a failed call leaves no stale mapping.
  if (kept_out) kept_out->clear();
  if (into) into->clear();
  const int32_t n = *count;
  if (!positions || n < 1) return false;
  const CleaningMethod method = FirstMethod(s);
  // A leaf of 0 has no inverse.
  if (method == CleaningMethod::None || (method == CleaningMethod::VoxelGrid && s.leaf_size <= 0))
    return false;
  try {
    if (method != CleaningMethod::VoxelGrid && method != CleaningMethod::Downsampling) {
      std::vector<int32_t> kept;
      if (method == CleaningMethod::OutlierRemoval) {
        kept = OutlierKept(positions, n, s.fraction);
      } else {
        auto cloud = pcl::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
        MeshToCloudXyz(*cloud, positions, n);
        pcl::Indices indices;
        RunIndexFilter<pcl::PointXYZ>(s, cloud, indices, nullptr);
        kept.assign(indices.begin(), indices.end());
        // Sorting meets Compact's ascending precondition, and keeps the survivors in their input
        // order.
        std::sort(kept.begin(), kept.end());
      }
      if (kept.empty()) return false;
      Compact(positions, colors, kept);
      *count = int32_t(kept.size());
      if (into) {
        // For example, with n = 4 and kept {1,3}, into becomes {-1,0,-1,1}.
        into->assign(size_t(n), -1);
        for (size_t j = 0; j < kept.size(); ++j) (*into)[size_t(kept[j])] = int32_t(j);
      }
      if (kept_out) *kept_out = std::move(kept);
      return true;
    }
    if (method == CleaningMethod::VoxelGrid) {
      auto cloud = pcl::make_shared<pcl::PointCloud<pcl::PointXYZRGB>>();
      MeshToCloudXyzRgb(*cloud, positions, colors, n);
      pcl::PointCloud<pcl::PointXYZRGB> result;
      pcl::VoxelGrid<pcl::PointXYZRGB> f;
      f.setInputCloud(cloud);
      const float leaf = float(s.leaf_size);
      f.setLeafSize(leaf, leaf, leaf);
      // The voxels' layout tells which voxel each input point fell in.
      f.setSaveLeafLayout(into != nullptr);
      f.filter(result);
      // The centroids are written back into the input arrays, so there may be no more of them than
      // there were points.
      if (result.empty() || result.size() > size_t(n)) return false;
      if (into) {
        into->assign(size_t(n), -1);
        for (int32_t i = 0; i < n; ++i) {
          const pcl::PointXYZRGB& p = (*cloud)[size_t(i)];
          // Points with non-finite coordinates stay -1, because no voxel is looked up for them.
          if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
          const int voxel = f.getCentroidIndex(p);
          if (voxel >= 0 && size_t(voxel) < result.size()) (*into)[size_t(i)] = voxel;
        }
      }
      int32_t written = n;
      CloudXyzRgbToMesh(result, positions, colors, &written);
      *count = written;
      return true;
    }
    // Downsampling: points within the tolerance (of the box diagonal) merge.
    vtkSmartPointer<vtkPolyData> input = PointSetPolyData(positions, colors, n);
    if (!input) return false;
    // Each merged group keeps its first point, and that point's values:
    // its input index travels with it.
    vtkNew<vtkIdTypeArray> origin;
    origin->SetName("Origin");
    origin->SetNumberOfTuples(n);
    for (int32_t i = 0; i < n; ++i) origin->SetValue(i, i);
    input->GetPointData()->AddArray(origin);
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(input);
    clean->SetTolerance(s.tolerance);
    clean->Update();
    vtkPolyData* out = clean->GetOutput();
    const vtkIdType m = out->GetNumberOfPoints();
    // The merged points must fit into the input arrays they are written back to.
    if (m < 1 || m > n) return false;
    if (into) {
      into->assign(size_t(n), -1);
      vtkIdTypeArray* kept_origin =
          vtkIdTypeArray::SafeDownCast(out->GetPointData()->GetArray("Origin"));
      // Without the Origin array in the output, every entry stays -1.
      for (vtkIdType j = 0; kept_origin && j < m; ++j) {
        const vtkIdType i = kept_origin->GetValue(j);
        if (i >= 0 && i < n) (*into)[size_t(i)] = int32_t(j);
      }
    }
    // Positions, and colours when present, are overwritten with the merged points in output order.
    MeshFromPolyData(out, colors, positions, nullptr);
    *count = int32_t(m);
    return true;
  } catch (const std::exception& e) {
    ReportCaught(e);
    return false;
  }
}

// Filters a cloud's points and replaces the poly data with the result. The result has points only,
// and colours only if the input had a colour array.
bool FilterColoredCloud(const CleaningFilterSettings& s, vtkPolyData* poly_data) {
  if (!poly_data || poly_data->GetNumberOfPoints() < 1 ||
      poly_data->GetNumberOfPoints() > INT32_MAX)
    return false;
  int32_t n = int32_t(poly_data->GetNumberOfPoints());
  const bool with_colors = HasColorArray(poly_data) != 0;
  std::vector<Vec3f> positions(static_cast<size_t>(n));
  std::vector<ColorRGBA> colors(with_colors ? static_cast<size_t>(n) : 0);
  if (MeshFromPolyData(poly_data, with_colors ? colors.data() : nullptr, positions.data(),
                       nullptr) < 0)
    return false;
  if (!FilterColoredCloud(s, positions.data(), with_colors ? colors.data() : nullptr, &n))
    return false;
  vtkSmartPointer<vtkPolyData> result;
  if (!PolyDataFromMesh(with_colors ? colors.data() : nullptr, result, positions.data(), nullptr,
                        n, 0))
    return false;
  // Initialize drops the old cells and arrays before the filtered points are shared in.
  poly_data->Initialize();
  poly_data->ShallowCopy(result);
  return true;
}

std::vector<int32_t> FilterCloud(const CleaningFilterSettings& s, const Vec3f* positions,
                                 int32_t count) {
  // Only the three index filters can name vertices to remove, so the other methods return nothing
  // here.
  if (!positions || count < 1 || !(s.pass_through || s.statistical || s.radius_outlier))
    return {};
  try {
    auto cloud = pcl::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
    MeshToCloudXyz(*cloud, positions, count);
    pcl::Indices kept, removed;
    RunIndexFilter<pcl::PointXYZ>(s, cloud, kept, &removed);
    // Nothing kept: the mesh stays whole rather than vanishing.
    if (kept.empty() || removed.empty()) return {};
    // Removed vertices are returned sorted ascending.
    std::vector<int32_t> out(removed.begin(), removed.end());
    std::sort(out.begin(), out.end());
    return out;
  } catch (const std::exception& e) {
    ReportCaught(e);
    return {};
  }
}

std::vector<int32_t> FilterCloud(const CleaningFilterSettings& s, vtkPolyData* poly_data) {
  if (!poly_data || poly_data->GetNumberOfPoints() < 1 ||
      poly_data->GetNumberOfPoints() > INT32_MAX)
    return {};
  const int32_t n = int32_t(poly_data->GetNumberOfPoints());
  std::vector<Vec3f> positions(static_cast<size_t>(n));
  if (MeshFromPolyData(poly_data, nullptr, positions.data(), nullptr) < 0) return {};
  return FilterCloud(s, positions.data(), n);
}

namespace {

// Asked when the listed triangles are all there are: true to go on.
bool ConfirmAllTriangles(size_t found, int64_t total) {
  // Asks only when every triangle would go. In every other case it returns true without asking.
  if (int64_t(found) != total) return true;
  return platform::AskYesNo("Warning", kAllTrianglesRemovedQuestion);
}

std::vector<char> VertexFlags(const std::vector<int32_t>& vertices, int64_t vertex_count) {
  std::vector<char> flag(size_t(vertex_count), 0);
  // Out-of-range ids are ignored, and duplicates only set the same flag again.
  for (int32_t v : vertices)
    if (v >= 0 && v < vertex_count) flag[size_t(v)] = 1;
  return flag;
}

}  // namespace

std::vector<int32_t> FindTrianglesUsingVertices(const Triangle* triangles, int32_t triangle_count,
                                                int32_t vertex_count,
                                                const std::vector<int32_t>& vertices) {
  if (!triangles || triangle_count < 1 || vertices.empty()) return {};
  const std::vector<char> flag = VertexFlags(vertices, vertex_count);
  std::vector<int32_t> found;
  // A triangle is listed once if any of its corners is flagged.
  for (int32_t t = 0; t < triangle_count; ++t) {
    const Triangle& tri = triangles[t];
    for (int k = 0; k < 3; ++k) {
      const int32_t v = tri.v[k];
      if (v >= 0 && v < vertex_count && flag[size_t(v)]) {
        found.push_back(t);
        break;
      }
    }
  }
  // An empty result means either nothing was found or the user declined.
  if (found.empty() || !ConfirmAllTriangles(found.size(), triangle_count)) return {};
  return found;
}

std::vector<int32_t> FindPolyDataTrianglesUsingVertices(vtkPolyData* poly_data,
                                                        const std::vector<int32_t>& vertices) {
  if (!poly_data || vertices.empty()) return {};
  const vtkIdType cells = poly_data->GetNumberOfCells();
  const vtkIdType polys = poly_data->GetNumberOfPolys();
  if (polys < 1) return {};
  const std::vector<char> flag = VertexFlags(vertices, poly_data->GetNumberOfPoints());
  const vtkIdType points = poly_data->GetNumberOfPoints();
  std::vector<int32_t> found;
  vtkNew<vtkIdList> ids;
  // Cell ids, as the cell deletion takes them; only polygons can be found.
  const vtkIdType first_poly = poly_data->GetNumberOfVerts() + poly_data->GetNumberOfLines();
  for (vtkIdType c = first_poly; c < cells && c < first_poly + polys; ++c) {
    poly_data->GetCellPoints(c, ids);
    // Polygons of any size are tested, and each is listed once, at its first flagged point.
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
      const vtkIdType v = ids->GetId(k);
      if (v >= 0 && v < points && flag[size_t(v)]) {
        found.push_back(int32_t(c));
        break;
      }
    }
  }
  if (found.empty() || !ConfirmAllTriangles(found.size(), polys)) return {};
  return found;
}

namespace {

// One per-vertex array of the model (`per` values a vertex) rewritten for
// `count` new points: each the mean of the old points that went into it
// (`into`), or as it was when none did.
template <typename T, typename Add, typename Finish>
void MapVertexArray(T* array, int per, const std::vector<int32_t>& into, int32_t count, Add add,
                    Finish finish) {
  // array must hold at least into.size() times per values. Sums are built apart from the array and
  // written only at the end, so no old value is read after being replaced.
  if (!array) return;
  std::vector<T> sum(size_t(count) * size_t(per));
  std::vector<int32_t> members(size_t(count), 0);
  for (size_t i = 0; i < into.size(); ++i) {
    const int32_t j = into[i];
    if (j < 0 || j >= count) continue;
    for (int k = 0; k < per; ++k) {
      T& s = sum[size_t(j) * size_t(per) + size_t(k)];
      // The first member is copied rather than added, so no zero value of T is needed. For
      // example, if old points 4 and 9 go into 2, array[2] becomes the sum of their values divided
      // by 2.
      s = members[size_t(j)] == 0 ? array[i * size_t(per) + size_t(k)]
                                  : add(s, array[i * size_t(per) + size_t(k)]);
    }
    ++members[size_t(j)];
  }
  for (int32_t j = 0; j < count; ++j)
    if (members[size_t(j)] > 0)
      for (int k = 0; k < per; ++k)
        array[size_t(j) * size_t(per) + size_t(k)] =
            finish(sum[size_t(j) * size_t(per) + size_t(k)], members[size_t(j)]);
}

// The model's per-vertex arrays other than positions and colours (which the
// filter makes) follow the points: normals as the direction of their sum,
// the rest as means.
void MapOtherVertexArrays(const std::vector<int32_t>& into, int32_t count) {
  MeshRecordState& m = MeshRecord;
  const auto add3 = [](const Vec3f& a, const Vec3f& b) { return a + b; };
  const auto mean3 = [](const Vec3f& v, int32_t k) { return v * (1.0f / float(k)); };
  const auto direction = [](const Vec3f& v, int32_t) {
    const float length = Length(v);
    // A zero sum stays zero instead of being divided by zero.
    return length > 0 ? v * (1.0f / length) : v;
  };
  MapVertexArray(m.VertexNormals, 1, into, count, add3, direction);
  MapVertexArray(
      m.TexCoords, 1, into, count,
      [](const TexCoord& a, const TexCoord& b) { return TexCoord{a.u + b.u, a.v + b.v}; },
      [](const TexCoord& t, int32_t k) { return TexCoord{t.u / float(k), t.v / float(k)}; });
  MapVertexArray(m.GeneratedTexCoords, 1, into, count, add3, mean3);
  MapVertexArray(m.OffsetSurface, 1, into, count, add3, mean3);
  // Normal lines store two values per vertex, and each is averaged on its own.
  MapVertexArray(m.VertexNormalLines, 2, into, count, add3, mean3);
}

// The model alone.
void CleanModel(const CleaningFilterSettings& s) {
  MeshRecordState& m = MeshRecord;
  if (m.VertexCount < 3 || !m.Positions) return;
  // Meshes are not reduced. Their vertices stay, and the triangles using removed vertices are
  // deleted.
  if (m.Triangles && m.TriangleCount > 0) {
    const std::vector<int32_t> removed = FilterCloud(s, m.Positions, m.VertexCount);
    if (removed.empty()) return;
    PickedTriangleCount = 0;
    const std::vector<int32_t> triangles =
        FindTrianglesUsingVertices(m.Triangles, m.TriangleCount, m.VertexCount, removed);
    if (triangles.empty()) return;
    if (DeleteModelTriangles(triangles.data(), int32_t(triangles.size())))
      PickedTriangleCount = int32_t(triangles.size());
    return;
  }
  const int32_t n = m.VertexCount;
  int32_t count = n;
  std::vector<int32_t> kept, into;
  // The filter works on copies: the model's arrays change together below.
  std::vector<Vec3f> positions(m.Positions, m.Positions + n);
  std::vector<ColorRGBA> colors;
  if (m.Colors) colors.assign(m.Colors, m.Colors + n);
  if (!FilterColoredCloud(s, positions.data(), m.Colors ? colors.data() : nullptr, &count, &kept,
                          &into))
    return;
  // The other arrays are mapped before positions are copied back, while the old vertex count still
  // describes them.
  MapOtherVertexArrays(into, count);
  std::copy(positions.begin(), positions.begin() + count, m.Positions);
  if (m.Colors) std::copy(colors.begin(), colors.begin() + count, m.Colors);
  // The appended part still starts where its first survivor now stands; new
  // points (voxels, merged points) make one part.
  if (kept.empty()) {
    m.BaseVertexCount = count;
  } else {
    // The kept indices below the old base are counted. For example, with kept {0,2,5,7} and base
    // 5, lower_bound gives 2, so the appended part now starts at index 2.
    m.BaseVertexCount = int32_t(std::lower_bound(kept.begin(), kept.end(), m.BaseVertexCount) -
                                kept.begin());
  }
  m.VertexCount = count;
  // The vertex order has changed, so both adjacency tables must be rebuilt.
  m.VertexAdjacencyStale = 1;
  m.TriangleAdjacencyStale = 1;
  RefreshBoundsCenterExtent();
  unsigned buffers = kBufferPositions | kBufferVertexNormals;
  if (m.Colors) buffers |= kBufferColors;
  if (m.TexCoords) buffers |= kBufferTexCoords;
  if (m.GeneratedTexCoords) buffers |= kBufferGeneratedTexCoords;
  if (m.OffsetSurface) buffers |= kBufferOffsetSurface;
  HookUploadBuffers(buffers);
}

void CleanSceneObjectMeshes(const CleaningFilterSettings& s) {
  // Only the first object is checked for a mesh. The loop below uses every object's normals
  // filter.
  vtkPolyData* first = SceneObjectList[0].Normals->GetOutput();
  if (!first->GetPoints() || first->GetNumberOfPolys() < 1) return;
  PickedTriangleCount = 0;
  int32_t total = 0;
  for (int32_t i = 0; i < SceneObjectCount; ++i) {
    SceneObject& o = SceneObjectList[i];
    if (o.Normals->GetNumberOfInputConnections(0) > 0) o.Normals->Update();
    vtkPolyData* shown = o.Normals->GetOutput();
    // Each object asks for its own confirmation when all of its triangles would go.
    const std::vector<int32_t> removed = FilterCloud(s, shown);
    if (removed.empty()) continue;
    const std::vector<int32_t> cells = FindPolyDataTrianglesUsingVertices(shown, removed);
    if (cells.empty()) continue;
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(shown);
    DeleteCellsFromPolyData(mesh, cells.data(), int32_t(cells.size()));
    // The cleaned mesh is the filter's input from now on, so the next update
    // cannot bring the deleted cells back.
    ShowSceneObjectMesh(o, mesh);
    total += int32_t(cells.size());
  }
  // The total is reported only when the model could be refilled from the objects.
  if (RefillModelFromSceneObjects()) PickedTriangleCount = total;
}

void CleanSceneObjectClouds(const CleaningFilterSettings& s) {
  std::vector<int32_t> drop;
  for (int32_t i = 0; i < SceneObjectCount; ++i) {
    vtkPolyData* pd = SceneObjectList[i].PolyData;
    // Clouds with 2 points or fewer are left as they are.
    if (!pd || pd->GetNumberOfPoints() <= 2) continue;
    FilterColoredCloud(s, pd);
    // Objects left with fewer than 10 points are dropped.
    if (pd->GetNumberOfPoints() < 10) drop.push_back(i);
  }
  // Removing from the highest index down keeps the earlier indices valid. RemoveSceneObject
  // returns the new count.
  for (auto it = drop.rbegin(); it != drop.rend(); ++it) SceneObjectCount = RemoveSceneObject(*it);
  RefillModelFromSceneObjects();
}

}  // namespace

void ApplyCleaningFilter(const CleaningFilterSettings& s) {
  // The busy flag is set, and events are processed, before the possibly long filter runs.
  BusyFlags.Filtering = 1;
  HookProcessEvents();
  try {
    if (!SceneObjectList || SceneObjectCount <= 0) {
      CleanModel(s);
    } else if (SceneObjectList[0].PolyData && SceneObjectList[0].PolyData->GetPoints()) {
      // The model's triangle count decides whether the objects are treated as meshes or as clouds.
      if (MeshRecord.TriangleCount >= 1)
        CleanSceneObjectMeshes(s);
      else
        CleanSceneObjectClouds(s);
    }
  } catch (const std::exception& e) {
    ReportCaught(e);
  }
  // The flag is cleared and the view redrawn after success or after a caught std::exception.
  BusyFlags.Filtering = 0;
  HookRedraw();
}
