/*
 * Builds library references for two scanner mesh steps. One turns a row-ordered grid cloud into
 * triangles with PCL's OrganizedFastMesh. The other deletes chosen triangles by passing the arrays
 * into a vtkPolyData and back through PolyDataFromMesh and MeshFromPolyData.
 */
#include "scan_mesh_references.h"

#include <pcl/PolygonMesh.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/surface/organized_fast_mesh.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "model/poly_data_bridge.h"

std::vector<Triangle> OrganizedFastMeshTriangles(const std::vector<Vec3f>& cloud, int width,
                                                 int height) {
  // The loop writes cloud.size() entries into a width x height organized cloud, so the cloud must
  // hold width * height points in row order.
  auto input = pcl::make_shared<pcl::PointCloud<pcl::PointXYZ>>(width, height);
  for (size_t i = 0; i < cloud.size(); ++i)
    (*input)[i] = pcl::PointXYZ(cloud[i].x, cloud[i].y, cloud[i].z);
  pcl::OrganizedFastMesh<pcl::PointXYZ> mesher;
  mesher.setInputCloud(input);
  mesher.setTrianglePixelSize(1);
  mesher.setTriangulationType(pcl::OrganizedFastMesh<pcl::PointXYZ>::TRIANGLE_RIGHT_CUT);
  std::vector<pcl::Vertices> polygons;
  mesher.reconstruct(polygons);
  std::vector<Triangle> out;
  out.reserve(polygons.size());
  for (const pcl::Vertices& v : polygons)
    out.push_back(Triangle(int32_t(v.vertices[0]), int32_t(v.vertices[1]), int32_t(v.vertices[2])));
  return out;
}

int32_t DeleteTrianglesThroughVtk(const int32_t* selected, int32_t selected_count, Vec3f* points,
                                  Triangle* triangles, ColorRGBA* colors, int32_t vertex_count,
                                  int32_t triangle_count) {
  // With nothing selected, the arrays are left as they are and the count comes back unchanged.
  if (!selected || selected_count < 1) return triangle_count;
  vtkSmartPointer<vtkPolyData> pd;
  if (!PolyDataFromMesh(colors, pd, points, triangles, vertex_count, triangle_count)) return -1;
  // RemoveCellReference needs the point-to-cell links built here. DeleteCell only marks a cell,
  // and RemoveDeletedCells then compacts the list.
  pd->BuildLinks();
  for (int32_t i = 0; i < selected_count; ++i) {
    pd->RemoveCellReference(selected[i]);
    pd->DeleteCell(selected[i]);
  }
  pd->RemoveDeletedCells();
  const int32_t kept = int32_t(pd->GetNumberOfPolys());
  // The kept triangles, points and colours are copied back into the caller's arrays in place.
  MeshFromPolyData(pd, colors, points, triangles);
  if (colors)
    for (int32_t v = 0; v < int32_t(pd->GetNumberOfPoints()); ++v) colors[v].a = 1.0f;
  return kept;
}
