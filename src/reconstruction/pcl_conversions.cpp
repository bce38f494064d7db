#include "reconstruction/pcl_conversions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <array>
#include <exception>

#include <pcl/PolygonMesh.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"

namespace {

void ReportFailure(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReportProcessingFailure(0);
}

template <typename PointT>
void Resize(pcl::PointCloud<PointT>& cloud, std::size_t n) {
  cloud.points.resize(n);
  if (static_cast<std::size_t>(cloud.width) * cloud.height != n) {
    cloud.width = static_cast<std::uint32_t>(n);
    cloud.height = 1;
  }
}

// A channel above 1 would wrap in a byte (1.2 -> 50), so it is clamped.
std::uint8_t ToByte(float c) {
  const double v = static_cast<double>(c) * 255.0;
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<std::uint8_t>(v);
}

float FromByte(std::uint8_t b) { return static_cast<float>(b / 255.0); }

// The first float array named "Colors", "scalars" or "RGB"; used only with
// three components.
vtkFloatArray* FindFloatColors(vtkPolyData* poly_data) {
  vtkPointData* pd = poly_data->GetPointData();
  for (const char* name : {"Colors", "scalars", "RGB"}) {
    vtkFloatArray* a = vtkFloatArray::SafeDownCast(pd->GetArray(name));
    if (a) return a->GetNumberOfComponents() == 3 ? a : nullptr;
  }
  return nullptr;
}

template <typename PointT>
void SetCloudPoints(pcl::PointCloud<PointT>& cloud, vtkPolyData* poly_data) {
  const vtkIdType n = poly_data->GetNumberOfPoints();
  Resize(cloud, static_cast<std::size_t>(n));
  vtkPoints* points = poly_data->GetPoints();
  for (vtkIdType i = 0; i < n; ++i) {
    double p[3];
    points->GetPoint(i, p);
    cloud.points[i].x = static_cast<float>(p[0]);
    cloud.points[i].y = static_cast<float>(p[1]);
    cloud.points[i].z = static_cast<float>(p[2]);
  }
}

template <typename PointT>
void SetPolyDataPoints(const pcl::PointCloud<PointT>& cloud, vtkPolyData* poly_data) {
  vtkNew<vtkPoints> points;
  points->SetNumberOfPoints(static_cast<vtkIdType>(cloud.points.size()));
  for (std::size_t i = 0; i < cloud.points.size(); ++i)
    points->SetPoint(static_cast<vtkIdType>(i), cloud.points[i].x, cloud.points[i].y,
                     cloud.points[i].z);
  poly_data->SetPoints(points);
}

// The field's index when it is a 32-bit field of that type lying wholly
// inside a point record, else -1.
int UsableField(const pcl::PCLPointCloud2& cloud, int index, std::uint8_t type1,
                std::uint8_t type2) {
  if (index < 0) return -1;
  const pcl::PCLPointField& f = cloud.fields[index];
  if (f.datatype != type1 && f.datatype != type2) return -1;
  if (f.count < 1 || static_cast<std::uint64_t>(f.offset) + 4 > cloud.point_step) return -1;
  return index;
}

float FloatAt(const std::uint8_t* record, std::uint32_t offset) {
  float v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}

}  // namespace

int PolygonMeshToPolyData(const pcl::PolygonMesh& mesh, vtkSmartPointer<vtkPolyData>& out) {
  try {
    out = vtkSmartPointer<vtkPolyData>::New();
    const pcl::PCLPointCloud2& cloud = mesh.cloud;
    std::uint64_t n = static_cast<std::uint64_t>(cloud.width) * cloud.height;

    enum { kX, kY, kZ, kRgb, kRgba, kNx, kNy, kNz, kFields };
    static const char* const kNames[kFields] = {"x",   "y",        "z",        "rgb",
                                                "rgba", "normal_x", "normal_y", "normal_z"};
    int field[kFields];
    for (int& f : field) f = -1;
    for (std::size_t i = 0; i < cloud.fields.size(); ++i)
      for (int k = 0; k < kFields; ++k)
        if (cloud.fields[i].name == kNames[k]) field[k] = static_cast<int>(i);
    constexpr std::uint8_t kF32 = pcl::PCLPointField::FLOAT32;
    constexpr std::uint8_t kU32 = pcl::PCLPointField::UINT32;
    for (int k : {kX, kY, kZ, kNx, kNy, kNz}) field[k] = UsableField(cloud, field[k], kF32, kF32);
    for (int k : {kRgb, kRgba}) field[k] = UsableField(cloud, field[k], kF32, kU32);

    if (field[kX] < 0 || field[kY] < 0 || field[kZ] < 0) n = 0;
    // A blob too short for the records it claims holds no points we can trust.
    if (n > 0 && (cloud.point_step == 0 || cloud.data.size() / cloud.point_step < n)) n = 0;

    const auto* data = cloud.data.data();
    const std::uint32_t step = cloud.point_step;
    vtkNew<vtkPoints> points;
    out->SetPoints(points);
    points->SetNumberOfPoints(static_cast<vtkIdType>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint8_t* r = data + i * step;
      points->SetPoint(static_cast<vtkIdType>(i), FloatAt(r, cloud.fields[field[kX]].offset),
                       FloatAt(r, cloud.fields[field[kY]].offset),
                       FloatAt(r, cloud.fields[field[kZ]].offset));
    }

    if (!mesh.polygons.empty()) {
      // Offsets and connectivity written straight into the cell array's
      // storage (counted first): cell by cell insertion is a large share of
      // the conversion on big meshes.
      auto inside = [n](const pcl::Vertices& poly) {
        for (auto v : poly.vertices)
          if (v < 0 || static_cast<std::uint64_t>(v) >= n) return false;
        return !poly.vertices.empty();
      };
      vtkIdType cells = 0, corners = 0;
      for (const pcl::Vertices& poly : mesh.polygons)
        if (inside(poly)) {
          ++cells;
          corners += static_cast<vtkIdType>(poly.vertices.size());
        }
      vtkNew<vtkIdTypeArray> offsets, connectivity;
      offsets->SetNumberOfValues(cells + 1);
      connectivity->SetNumberOfValues(corners);
      vtkIdType* offset = offsets->GetPointer(0);
      vtkIdType* id = connectivity->GetPointer(0);
      *offset = 0;
      for (const pcl::Vertices& poly : mesh.polygons) {
        if (!inside(poly)) continue;
        for (auto v : poly.vertices) *id++ = static_cast<vtkIdType>(v);
        offset[1] = offset[0] + static_cast<vtkIdType>(poly.vertices.size());
        ++offset;
      }
      vtkNew<vtkCellArray> polys;
      polys->SetData(offsets, connectivity);
      out->SetPolys(polys);
    }

    const int colour = field[kRgb] >= 0 ? field[kRgb] : field[kRgba];
    if (colour >= 0) {
      vtkNew<vtkFloatArray> rgb;
      rgb->SetName("Colors");
      rgb->SetNumberOfComponents(3);
      rgb->SetNumberOfTuples(static_cast<vtkIdType>(n));
      const std::uint32_t offset = cloud.fields[colour].offset;
      for (std::uint64_t i = 0; i < n; ++i) {
        std::uint32_t word;
        std::memcpy(&word, data + i * step + offset, sizeof word);
        rgb->SetTypedTuple(static_cast<vtkIdType>(i),
                           std::array<float, 3>{FromByte((word >> 16) & 0xff),
                                                FromByte((word >> 8) & 0xff), FromByte(word & 0xff)}
                               .data());
      }
      out->GetPointData()->SetScalars(rgb);
    }

    if (field[kNx] >= 0 && field[kNy] >= 0 && field[kNz] >= 0) {
      vtkNew<vtkFloatArray> normals;
      normals->SetNumberOfComponents(3);
      normals->SetNumberOfTuples(static_cast<vtkIdType>(n));
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint8_t* r = data + i * step;
        const float t[3] = {FloatAt(r, cloud.fields[field[kNx]].offset),
                            FloatAt(r, cloud.fields[field[kNy]].offset),
                            FloatAt(r, cloud.fields[field[kNz]].offset)};
        normals->SetTypedTuple(static_cast<vtkIdType>(i), t);
      }
      out->GetPointData()->SetNormals(normals);
    }
    return out->GetPoints() ? static_cast<int>(out->GetNumberOfPoints()) : 0;
  } catch (const std::exception& e) {
    ReportFailure(e);
    return 0;
  }
}

void PolyDataToCloudXyz(pcl::PointCloud<pcl::PointXYZ>& cloud, vtkPolyData* poly_data) {
  if (!poly_data || !poly_data->GetPoints() || poly_data->GetNumberOfPoints() < 1) return;
  try {
    SetCloudPoints(cloud, poly_data);
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
}

void PolyDataToCloudXyzRgb(pcl::PointCloud<pcl::PointXYZRGB>& cloud, vtkPolyData* poly_data) {
  if (!poly_data || !poly_data->GetPoints() || poly_data->GetNumberOfPoints() < 1) return;
  try {
    SetCloudPoints(cloud, poly_data);
    vtkFloatArray* colours = FindFloatColors(poly_data);
    const vtkIdType n = poly_data->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
      pcl::PointXYZRGB& p = cloud.points[i];
      if (colours && i < colours->GetNumberOfTuples()) {
        float t[3];
        colours->GetTypedTuple(i, t);
        p.r = ToByte(t[0]);
        p.g = ToByte(t[1]);
        p.b = ToByte(t[2]);
      } else {
        p.r = p.g = p.b = 0;
      }
    }
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
}

void CloudXyzToPolyData(const pcl::PointCloud<pcl::PointXYZ>& cloud, vtkPolyData* poly_data) {
  if (!poly_data || cloud.points.empty()) return;
  try {
    SetPolyDataPoints(cloud, poly_data);
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
}

void CloudXyzRgbToPolyData(const pcl::PointCloud<pcl::PointXYZRGB>& cloud,
                           vtkPolyData* poly_data) {
  if (!poly_data || cloud.points.empty()) return;
  try {
    SetPolyDataPoints(cloud, poly_data);
    if (!HasColorArray(poly_data)) return;
    vtkNew<vtkFloatArray> rgb;
    rgb->SetName("Colors");
    rgb->SetNumberOfComponents(3);
    rgb->SetNumberOfTuples(static_cast<vtkIdType>(cloud.points.size()));
    for (std::size_t i = 0; i < cloud.points.size(); ++i) {
      const pcl::PointXYZRGB& p = cloud.points[i];
      const float t[3] = {FromByte(p.r), FromByte(p.g), FromByte(p.b)};
      rgb->SetTypedTuple(static_cast<vtkIdType>(i), t);
    }
    poly_data->GetPointData()->SetScalars(rgb);
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
}

void MeshToCloudXyz(pcl::PointCloud<pcl::PointXYZ>& cloud, const Vec3f* positions,
                    int32_t count) {
  if (count < 1 || !positions) return;
  try {
    Resize(cloud, static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i)
      cloud.points[i] = pcl::PointXYZ(positions[i].x, positions[i].y, positions[i].z);
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
}

void MeshToCloudXyzRgb(pcl::PointCloud<pcl::PointXYZRGB>& cloud, const Vec3f* positions,
                       const ColorRGBA* colors, int32_t count) {
  if (count < 1) return;
  try {
    Resize(cloud, static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      pcl::PointXYZRGB& p = cloud.points[i];
      if (positions) {
        p.x = positions[i].x;
        p.y = positions[i].y;
        p.z = positions[i].z;
      }
      if (colors) {
        p.r = ToByte(colors[i].r);
        p.g = ToByte(colors[i].g);
        p.b = ToByte(colors[i].b);
      }
    }
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
}

void CloudXyzToMesh(const pcl::PointCloud<pcl::PointXYZ>& cloud, Vec3f* positions,
                    int32_t* count) {
  if (cloud.points.empty()) return;
  if (positions)
    for (std::size_t i = 0; i < cloud.points.size(); ++i)
      positions[i] = Vec3f(cloud.points[i].x, cloud.points[i].y, cloud.points[i].z);
  if (count) *count = static_cast<int32_t>(cloud.points.size());
}

void CloudXyzRgbToMesh(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, Vec3f* positions,
                       ColorRGBA* colors, int32_t* count) {
  if (cloud.points.empty()) return;
  for (std::size_t i = 0; i < cloud.points.size(); ++i) {
    const pcl::PointXYZRGB& p = cloud.points[i];
    if (positions) positions[i] = Vec3f(p.x, p.y, p.z);
    if (colors) {
      colors[i].r = FromByte(p.r);
      colors[i].g = FromByte(p.g);
      colors[i].b = FromByte(p.b);
    }
  }
  if (count) *count = static_cast<int32_t>(cloud.points.size());
}
