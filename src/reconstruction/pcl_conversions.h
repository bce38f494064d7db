#pragma once
// The only crossing between the model (and the geometry library's poly data)
// and the point-cloud library's clouds and polygon meshes.
//
// Colours cross as bytes: a channel c (0 to 1) becomes c x 255 truncated and
// clamped to 0..255 (NaN gives 0); a byte comes back as byte / 255. The
// model's alpha is never written. A cloud filled with N points keeps an
// organised shape only when width x height is already N, else it becomes
// N x 1.
//
// The routines that allocate catch a standard exception themselves: the text
// goes to the console, the processing-failure report (#11) is shown without
// shut-down, and the routine returns with what it had filled.
#include <cstdint>

#include <vtkSmartPointer.h>

#include "model/types.h"

class vtkPolyData;

namespace pcl {
template <typename PointT>
class PointCloud;
struct PointXYZ;
struct PointXYZRGB;
struct PolygonMesh;
}  // namespace pcl

// A new poly data in `out`: the mesh's points (from float "x", "y", "z"
// fields), its polygons, "Colors" from an "rgb" (else "rgba") field and point
// normals when all three normal fields exist. Fields of the wrong type or
// reaching past a point record are treated as missing; a data blob shorter
// than width x height records gives 0 points; polygons with an index outside
// the points are dropped. Returns the point count.
int PolygonMeshToPolyData(const pcl::PolygonMesh& mesh, vtkSmartPointer<vtkPolyData>& out);

// Points of the poly data (nothing when it has none).
void PolyDataToCloudXyz(pcl::PointCloud<pcl::PointXYZ>& cloud, vtkPolyData* poly_data);
// Points and, from the first float array named "Colors", "scalars" or "RGB"
// with three components, the colours (else black).
void PolyDataToCloudXyzRgb(pcl::PointCloud<pcl::PointXYZRGB>& cloud, vtkPolyData* poly_data);
// Replaces the poly data's points (cells and arrays stay); nothing for an
// empty cloud.
void CloudXyzToPolyData(const pcl::PointCloud<pcl::PointXYZ>& cloud, vtkPolyData* poly_data);
// As CloudXyzToPolyData, and a new "Colors" array as the point scalars only
// when the poly data already has a colour array.
void CloudXyzRgbToPolyData(const pcl::PointCloud<pcl::PointXYZRGB>& cloud,
                           vtkPolyData* poly_data);

// Model arrays to a cloud (nothing when count is below 1).
void MeshToCloudXyz(pcl::PointCloud<pcl::PointXYZ>& cloud, const Vec3f* positions, int32_t count);
void MeshToCloudXyzRgb(pcl::PointCloud<pcl::PointXYZRGB>& cloud, const Vec3f* positions,
                       const ColorRGBA* colors, int32_t count);
// A cloud into arrays sized by the caller for its points (either may be
// null); the count is written only for a cloud with points.
void CloudXyzToMesh(const pcl::PointCloud<pcl::PointXYZ>& cloud, Vec3f* positions,
                    int32_t* count);
void CloudXyzRgbToMesh(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, Vec3f* positions,
                       ColorRGBA* colors, int32_t* count);
