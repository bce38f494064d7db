/*
 * Smooths the model's points with the point-cloud library's moving least squares, moving each
 * point onto a locally fitted plane or quadratic. MlsProjectPoints runs the fit and pairs each
 * result with its input index. RefineSmooth picks the scene-object path when objects exist, else
 * the model path, and turns any exception into a processing-failure report. Meshes take new
 * positions only when every point came back; point clouds shrink to the points the fit kept, with
 * their per-vertex data gathered along. The radius and feature setting are globals read on each
 * smoothing call.
 */
#include "reconstruction/refine_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/mls.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include "model/duplicate_vertices.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "reconstruction/pcl_conversions.h"

// Nonzero RefinePreserveFeature picks the second-order polynomial fit.
float RefineSearchRadius = 5.0f;
int32_t RefinePreserveFeature = 0;

void MlsProjectPoints(const Vec3f* points, int32_t count, double radius, bool polynomial,
                      std::vector<Vec3f>& smoothed, std::vector<int32_t>& sources) {
  smoothed.clear();
  sources.clear();
  // Null or empty input leaves both outputs empty.
  if (!points || count < 1) return;
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  MeshToCloudXyz(*cloud, points, count);
  pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>(true));
  pcl::MovingLeastSquares<pcl::PointXYZ, pcl::PointXYZ> mls;
  mls.setInputCloud(cloud);
  mls.setComputeNormals(false);
  mls.setPolynomialOrder(polynomial ? 2 : 1);
  mls.setSearchMethod(tree);
  mls.setSearchRadius(radius);
  mls.setNumberOfThreads(1);
  pcl::PointCloud<pcl::PointXYZ> out;
  mls.process(out);
  // Maps each output point to its input index; without it, or with a size mismatch, both outputs
  // stay empty and callers see nothing came back.
  const pcl::PointIndicesPtr kept = mls.getCorrespondingIndices();
  if (!kept || kept->indices.size() != out.size()) return;
  smoothed.reserve(out.size());
  sources.reserve(out.size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    const pcl::PointXYZ& p = out[k];
    const auto v = kept->indices[k];
    // Skips results with an out-of-range source or a non-finite coordinate, so smoothed can be
    // shorter than the library's output.
    if (v < 0 || v >= count || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      continue;
    smoothed.emplace_back(p.x, p.y, p.z);
    sources.push_back(int32_t(v));
  }
}

namespace {

struct Smoothed {
  std::vector<Vec3f> points;
  std::vector<int32_t> sources;
  // Judged by count only: the same number back means positions are copied over in order.
  bool Whole(int32_t count) const { return int32_t(points.size()) == count; }
};

Smoothed Smooth(const Vec3f* points, int32_t count) {
  Smoothed s;
  MlsProjectPoints(points, count, RefineSearchRadius, RefinePreserveFeature != 0, s.points,
                   s.sources);
  return s;
}

std::vector<Vec3f> PointsOf(vtkPolyData* data) {
  std::vector<Vec3f> points(size_t(data->GetNumberOfPoints()));
  // Filled only when there are points.
  if (!points.empty()) PointsFromVtkPoints(data->GetPoints(), points.data());
  return points;
}

vtkSmartPointer<vtkPoints> VtkPoints(const std::vector<Vec3f>& points) {
  auto out = vtkSmartPointer<vtkPoints>::New();
  out->SetNumberOfPoints(vtkIdType(points.size()));
  for (size_t i = 0; i < points.size(); ++i)
    out->SetPoint(vtkIdType(i), points[i].x, points[i].y, points[i].z);
  return out;
}

// The model without scene objects.
void RefineModel() {
  const int32_t nv = MeshRecord.VertexCount;
  const Smoothed s = Smooth(MeshRecord.Positions, nv);
  // Fewer than 3 points back changes nothing, for meshes and point clouds alike.
  if (s.points.size() < 3) return;
  const bool mesh = MeshRecord.Triangles && MeshRecord.TriangleCount >= 1;
  if (mesh) {
    // Triangles index every vertex: a mesh moves only when all came back.
    if (!s.Whole(nv)) return;
    // Positions first, because face and vertex normals, bounds and the uploaded buffers are all
    // worked out from them.
    std::copy(s.points.begin(), s.points.end(), MeshRecord.Positions);
    if (MeshRecord.FaceNormals)
      ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                         MeshRecord.Triangles);
    if (MeshRecord.VertexNormals) UpdateVertexNormals();
    RefreshBoundsCenterExtent();
    HookUploadBuffers(kBufferPositions | kBufferVertexNormals);
    return;
  }
  // A point cloud keeps the points the fit kept, each with its colour (and
  // every other per-vertex value).
  if (!s.Whole(nv)) {
    // The kept source indices go to GatherModelVertexArrays as a LargeVector, with a scratch
    // buffer; the arrays are then resized from the old count nv to MeshRecord.VertexCount.
    LargeVector<int32_t> sources(s.sources.size());
    std::copy(s.sources.begin(), s.sources.end(), sources.begin());
    LargeVector<unsigned char> scratch;
    GatherModelVertexArrays(sources, scratch);
    ResizeMeshVertexArrays(nv, MeshRecord.VertexCount);
    // Vertex indices shifted, so the base count follows and adjacency must be rebuilt.
    MeshRecord.BaseVertexCount = MeshRecord.VertexCount;
    MeshRecord.VertexAdjacencyStale = 1;
  }
  // Kept points land at the front in source order, e.g. 1000 points with 990 kept fill positions 0
  // to 989.
  std::copy(s.points.begin(), s.points.end(), MeshRecord.Positions);
  RefreshBoundsCenterExtent();
  // Colours are uploaded only when the model has them.
  HookUploadBuffers(MeshRecord.Colors ? kBufferPositions | kBufferColors : kBufferPositions);
}

// A point-cloud object keeps the points the fit kept, with their point data;
// one vertex cell per point when it had vertex cells.
void KeepSmoothedPoints(vtkPolyData* data, const Smoothed& s) {
  // A whole result swaps only the points; point data and cells stay as they were.
  if (s.Whole(int32_t(data->GetNumberOfPoints()))) {
    data->SetPoints(VtkPoints(s.points));
    return;
  }
  const bool had_vertices = data->GetNumberOfVerts() > 0;
  vtkNew<vtkPolyData> kept;
  kept->SetPoints(VtkPoints(s.points));
  vtkPointData* from = data->GetPointData();
  vtkPointData* to = kept->GetPointData();
  // Kept point k takes the data of point sources[k], e.g. sources {0, 2, 3} give kept point 1 the
  // data of old point 2.
  to->CopyAllocate(from, vtkIdType(s.points.size()));
  for (size_t k = 0; k < s.sources.size(); ++k) to->CopyData(from, s.sources[k], vtkIdType(k));
  if (had_vertices) {
    vtkNew<vtkCellArray> cells;
    // Old vertex cells name old ids, so one cell per kept point is rebuilt; other cell types are
    // not carried over.
    for (vtkIdType k = 0; k < vtkIdType(s.points.size()); ++k) cells->InsertNextCell(1, &k);
    kept->SetVerts(cells);
  }
  // Copied into the existing object, so every holder of o.PolyData sees the kept points.
  data->ShallowCopy(kept);
}

void RefineSceneObjects() {
  SceneObject& first = SceneObjectList[0];
  const bool mesh_model = MeshRecord.Triangles && MeshRecord.TriangleCount > 1;
  if (mesh_model) {
    // Mesh objects smooth the points of their normals filter's output, the mesh as shown, not
    // PolyData.
    vtkPolyData* shown = first.Normals ? first.Normals->GetOutput() : nullptr;
    if (!shown || shown->GetNumberOfPoints() < 1) return;
    for (int32_t i = 0; i < SceneObjectCount; ++i) {
      SceneObject& o = SceneObjectList[i];
      if (!o.PolyData || o.PolyData->GetNumberOfPoints() < 1) continue;
      vtkPolyData* source = ShownMeshSource(o);
      if (!source) continue;
      const std::vector<Vec3f> points = PointsOf(o.Normals->GetOutput());
      const Smoothed s = Smooth(points.data(), int32_t(points.size()));
      // The shown mesh's triangles index every point.
      if (!s.Whole(int32_t(points.size()))) continue;
      SetShownMeshPoints(o, VtkPoints(s.points));
    }
  } else if (!MeshRecord.Triangles || MeshRecord.TriangleCount == 0) {
    if (!first.PolyData || first.PolyData->GetNumberOfPoints() < 1) return;
    for (int32_t i = 0; i < SceneObjectCount; ++i) {
      SceneObject& o = SceneObjectList[i];
      if (!o.PolyData || o.PolyData->GetNumberOfPoints() < 1) continue;
      const std::vector<Vec3f> points = PointsOf(o.PolyData);
      const Smoothed s = Smooth(points.data(), int32_t(points.size()));
      // An object the fit leaves empty keeps its points rather than leave
      // the model.
      if (s.points.empty()) continue;
      KeepSmoothedPoints(o.PolyData, s);
    }
  } else {
    return;
  }
  // The model is rebuilt from the changed objects; both early returns skip it.
  RefillModelFromSceneObjects();
}

}  // namespace

void RefineSmooth() {
  // Below 3 vertices there is nothing to fit.
  if (!MeshRecord.Positions || MeshRecord.VertexCount < 3) return;
  try {
    if (SceneObjectList && SceneObjectCount > 0)
      RefineSceneObjects();
    else
      RefineModel();
  } catch (const std::exception& e) {
    // The exception stops the remaining steps; objects already changed keep their new points.
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
  } catch (...) {
    ReportProcessingFailure(0);
  }
}
