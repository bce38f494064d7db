#include "reconstruction/point_cloud_surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <pcl/common/common.h>
#include <pcl/common/io.h>
#include <pcl/features/normal_3d.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/gp3.h>
#include <pcl/surface/marching_cubes_hoppe.h>
#include <pcl/surface/poisson.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include "model/model_alloc.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/progress.h"
#include "processing/triangle_winding.h"
#include "reconstruction/greedy_surface_pass.h"
#include "reconstruction/pcl_conversions.h"

namespace {

// Points with their K-neighbour normals.
pcl::PointCloud<pcl::PointNormal>::Ptr PointsWithNormals(vtkPolyData* input, int32_t k) {
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  PolyDataToCloudXyz(*cloud, input);
  pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>(true));
  tree->setInputCloud(cloud);
  pcl::NormalEstimation<pcl::PointXYZ, pcl::Normal> estimation;
  estimation.setInputCloud(cloud);
  estimation.setSearchMethod(tree);
  estimation.setKSearch(k);
  pcl::PointCloud<pcl::Normal> normals;
  estimation.compute(normals);
  pcl::PointCloud<pcl::PointNormal>::Ptr joined(new pcl::PointCloud<pcl::PointNormal>);
  pcl::concatenateFields(*cloud, normals, *joined);
  return joined;
}

bool HasMesh(vtkPolyData* poly) {
  return poly && poly->GetNumberOfPoints() >= 2 && poly->GetNumberOfPolys() >= 1;
}

// Winding made consistent by the system's own repair, on model-style arrays.
bool FixNormals(vtkSmartPointer<vtkPolyData>& output) {
  const vtkIdType l = output->GetNumberOfPoints();
  const vtkIdType t = output->GetNumberOfPolys();
  const int32_t n = static_cast<int32_t>(l);
  Vec3f* positions = ModelAllocateZeroed<Vec3f>(l);
  ColorRGBA* colors = ModelAllocateFilled<ColorRGBA>(l, ColorRGBA(0, 0, 0, 1));
  Triangle* triangles = ModelAllocateZeroed<Triangle>(t);
  Vec3f* face_normals = ModelAllocateZeroed<Vec3f>(t);
  Vec3f* vertex_normals = ModelAllocateZeroed<Vec3f>(l);
  bool ok = CheckAllocationOrWarn1(positions) && CheckAllocationOrWarn1(colors) &&
            (triangles || (ReportOutOfMemory1(0), false)) &&
            CheckAllocationOrWarn1(face_normals) && CheckAllocationOrWarn1(vertex_normals);
  if (ok) {
    const int32_t written = MeshFromPolyData(output, colors, positions, triangles);
    ok = written > 0;
    if (ok) {
      OrientTrianglesTowardViewer(positions, triangles, written);
      ComputeFaceNormals(face_normals, written, positions, triangles);
      ComputeVertexNormals(face_normals, triangles, n, written, vertex_normals);
      FlipTrianglesAgainstVertexNormals(10, positions, face_normals, vertex_normals, triangles, n,
                                        written);
      vtkSmartPointer<vtkPolyData> rebuilt;
      ok = PolyDataFromMesh(colors, rebuilt, positions, triangles, n, written);
      if (ok) output = rebuilt;
    }
  }
  ModelFree(positions);
  ModelFree(colors);
  ModelFree(triangles);
  ModelFree(face_normals);
  ModelFree(vertex_normals);
  return ok;
}

// Marching cubes on the Hoppe signed distance, the library's grid values
// and surface, over a grid that reaches past the points. The library's own
// grid spans the points' box (with no extension) and leaves its outermost
// layer of cells out, so a closed surface near the box came out cut open
// there; a percentage of the box, the library's extension, gives a thin
// axis next to nothing. Here the cells the library uses reach, on every
// axis, the iso distance and one voxel past the points. The grid values are
// computed row by row so that the bar shows their progress.
class HoppeCubes : public pcl::MarchingCubesHoppe<pcl::PointNormal> {
 protected:
  // The library's Hoppe distance at every grid point, row by row. The
  // library has placed its grid over the points' box just before (its
  // placement cannot be replaced on its own): the grid is placed anew first.
  void voxelizeData() override {
    PlaceGrid();
    const bool far_ignored = dist_ignore_ > 0.0f;
    ProgressTicker ticker(float(res_x_) * float(res_y_));
    int64_t row = 0;
    pcl::Indices nearest(1, 0);
    std::vector<float> squared(1, 0.0f);
    for (int x = 0; x < res_x_; ++x)
      for (int y = 0; y < res_y_; ++y, ++row) {
        float* out = grid_.data() + (size_t(x) * size_t(res_y_) + size_t(y)) * size_t(res_z_);
        for (int z = 0; z < res_z_; ++z) {
          const Eigen::Array3f index(static_cast<float>(x), static_cast<float>(y),
                                     static_cast<float>(z));
          const Eigen::Vector3f point = (lower_boundary_ + size_voxel_ * index).matrix();
          pcl::PointNormal p;
          p.getVector3fMap() = point;
          tree_->nearestKSearch(p, 1, nearest, squared);
          if (far_ignored && !(squared[0] < dist_ignore_)) continue;
          const Eigen::Vector3f normal = (*input_)[nearest[0]].getNormalVector3fMap();
          if (!std::isnan(normal(0)) && normal.norm() > 0.5f)
            out[z] = normal.dot(point - (*input_)[nearest[0]].getVector3fMap());
        }
        ticker.Tick(row);
      }
  }

 private:
  // Per axis r grid points at the voxel v: the used ones (1 to r - 1) span
  // the points' extent L and a margin of the iso distance and one voxel on
  // each side, (r - 2) v = L + 2 (iso + v).
  void PlaceGrid() {
    pcl::PointNormal min_p, max_p;
    pcl::getMinMax3D(*input_, min_p, max_p);
    const Eigen::Array3f min = min_p.getArray3fMap(), max = max_p.getArray3fMap();
    const int res[3] = {res_x_, res_y_, res_z_};
    for (int a = 0; a < 3; ++a) {
      const float used = float(std::max(res[a] - 4, 1));
      const float voxel = (max[a] - min[a] + 2.0f * iso_level_) / used;
      const float margin = 0.5f * (float(res[a] - 2) * voxel - (max[a] - min[a]));
      lower_boundary_[a] = min[a] - margin - voxel;
      upper_boundary_[a] = lower_boundary_[a] + float(res[a]) * voxel;
      size_voxel_[a] = voxel;
    }
  }
};

}  // namespace

float GreedyAngleRadians(double degrees) {
  return static_cast<float>(static_cast<float>(degrees) / 57.29577951308232);
}

bool GreedyTriangulate(vtkPolyData* input, int32_t k, double search_radius, double mu,
                       int32_t max_neighbors, double max_surface_angle, double min_angle,
                       double max_angle, char fix_normals, char fix_faces,
                       vtkSmartPointer<vtkPolyData>& output) {
  pcl::PointCloud<pcl::PointXYZRGB>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZRGB>);
  PolyDataToCloudXyzRgb(*cloud, input);
  if (cloud->size() < 3) return false;
  pcl::search::KdTree<pcl::PointXYZRGB>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZRGB>(true));
  tree->setInputCloud(cloud);
  pcl::NormalEstimation<pcl::PointXYZRGB, pcl::Normal> estimation;
  estimation.setInputCloud(cloud);
  estimation.setSearchMethod(tree);
  estimation.setKSearch(k);
  pcl::PointCloud<pcl::Normal> normals;
  estimation.compute(normals);
  pcl::PointCloud<pcl::PointXYZRGBNormal>::Ptr joined(new pcl::PointCloud<pcl::PointXYZRGBNormal>);
  pcl::concatenateFields(*cloud, normals, *joined);
  pcl::search::KdTree<pcl::PointXYZRGBNormal>::Ptr tree2(
      new pcl::search::KdTree<pcl::PointXYZRGBNormal>(true));
  tree2->setInputCloud(joined);

  pcl::GreedyProjectionTriangulation<pcl::PointXYZRGBNormal> gp3;
  gp3.setMu(mu);
  gp3.setSearchRadius(search_radius);
  gp3.setMaximumNearestNeighbors(max_neighbors);
  gp3.setMaximumSurfaceAngle(GreedyAngleRadians(max_surface_angle));
  gp3.setMinimumAngle(GreedyAngleRadians(min_angle));
  gp3.setMaximumAngle(GreedyAngleRadians(max_angle));
  if (fix_normals == 0) gp3.setConsistentVertexOrdering(fix_faces != 0);
  gp3.setInputCloud(joined);
  gp3.setSearchMethod(tree2);
  pcl::PolygonMesh mesh;
  gp3.reconstruct(mesh);

  vtkSmartPointer<vtkPolyData> raw;
  PolygonMeshToPolyData(mesh, raw);
  if (!HasMesh(raw)) return false;

  output = OrientAndCleanGreedySurface(raw);
  if (!HasMesh(output)) return false;
  if (fix_normals == 0) return true;
  return FixNormals(output);
}

void PoissonReconstruct(vtkPolyData* input, int32_t k, float depth, float solver_divide,
                        float iso_divide, vtkSmartPointer<vtkPolyData>& output) {
  output = vtkSmartPointer<vtkPolyData>::New();
  int d = static_cast<int>(depth);
  if (d > kMaxPoissonDepth) {
    std::printf("Depth %d is above %d: %d is used.\n", d, kMaxPoissonDepth, kMaxPoissonDepth);
    d = kMaxPoissonDepth;
  }
  pcl::PointCloud<pcl::PointNormal>::Ptr joined = PointsWithNormals(input, k);
  pcl::Poisson<pcl::PointNormal> poisson;
  poisson.setConfidence(true);
  poisson.setManifold(false);
  poisson.setDepth(d);
  poisson.setSolverDivide(static_cast<int>(solver_divide));
  poisson.setIsoDivide(static_cast<int>(iso_divide));
  // This library's defaults moved (scale 1.1, a screened solve): the
  // surface the dialog was made for is the unscreened one at scale 1.25.
  poisson.setScale(1.25f);
  poisson.setPointWeight(0.0f);
  poisson.setInputCloud(joined);
  pcl::PolygonMesh mesh;
  poisson.reconstruct(mesh);
  PolygonMeshToPolyData(mesh, output);
}

void MarchingCubesReconstruct(vtkPolyData* input, int32_t resolution,
                              vtkSmartPointer<vtkPolyData>& output) {
  output = vtkSmartPointer<vtkPolyData>::New();
  int r = resolution;
  if (r > kMaxGridResolution) {
    std::printf("Grid resolution %d is above %d: %d is used.\n", r, kMaxGridResolution,
                kMaxGridResolution);
    r = kMaxGridResolution;
  }
  pcl::PointCloud<pcl::PointNormal>::Ptr joined = PointsWithNormals(input, 100);
  HoppeCubes cubes;
  cubes.setGridResolution(r, r, r);
  cubes.setIsoLevel(0.5f);
  cubes.setInputCloud(joined);
  pcl::PolygonMesh mesh;
  ProgressBegin();
  try {
    cubes.reconstruct(mesh);
  } catch (...) {
    ProgressEnd();
    throw;
  }
  ProgressEnd();
  PolygonMeshToPolyData(mesh, output);
}
