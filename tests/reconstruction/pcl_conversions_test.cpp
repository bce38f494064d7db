/*
 * Tests how points and colours cross between the model's position and colour arrays, VTK poly data
 * and the point-cloud library's clouds and polygon meshes. Model colours become bytes by
 * multiplying by 255, truncating and clamping; bytes come back as byte over 255, and the caller's
 * alpha is kept. Poly data colour arrays are read only when their name, storage type and component
 * count fit, and polygon meshes whose fields or polygons fail checks lose those parts. The shared
 * three points and colours, and the helpers Cloud, ColouredMesh and Field, build the small inputs.
 * The last test compares the results with the library's own VTK bridge.
 */
#include "reconstruction/pcl_conversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pcl/PolygonMesh.h>
#include <pcl/conversions.h>
#include <pcl/common/io.h>
#include <pcl/io/vtk_lib_io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include "model/poly_data_bridge.h"
#include "support/scripted_dialogs.h"

namespace {

// Three positions with fractional coordinates, reused as the vertices of every small cloud, mesh
// and poly data in this file.
const std::vector<Vec3f> kPoints = {{1, 2, 3}, {-4, 5.5f, 6}, {7, -8, 9.25f}};
// Channels chosen to exercise the byte rule: 0.5 gives 127.5, which truncates, 1.2 lies above the
// range and -0.5 below it; 0.2 x 255 = 51 exactly.
const std::vector<ColorRGBA> kColors = {{1.0f, 0.5f, 0.0f, 0.3f}, {0.2f, 1.2f, -0.5f}, {0, 0, 1}};

TEST(PclConversions, ColoursCrossAsTruncatedClampedBytes) {
  pcl::PointCloud<pcl::PointXYZRGB> cloud;
  MeshToCloudXyzRgb(cloud, kPoints.data(), kColors.data(), 3);
  ASSERT_EQ(cloud.size(), 3u);
  // 0.5 x 255 = 127.5 truncates; 1.2 would wrap to 50 in a byte: clamped.
  const int expected[3][3] = {{255, 127, 0}, {51, 255, 0}, {0, 0, 255}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cloud[i].x, kPoints[i].x);
    EXPECT_EQ(cloud[i].z, kPoints[i].z);
    EXPECT_EQ(cloud[i].r, expected[i][0]) << i;
    EXPECT_EQ(cloud[i].g, expected[i][1]) << i;
    EXPECT_EQ(cloud[i].b, expected[i][2]) << i;
  }
  std::vector<Vec3f> positions(3);
  // Prefilled with 9s and alpha 0.75, so the test can tell which fields the conversion rewrites:
  // r, g and b change, alpha does not.
  std::vector<ColorRGBA> colors(3, ColorRGBA(9, 9, 9, 0.75f));
  // Starts at -1 so the test can see that the count was written.
  int32_t count = -1;
  CloudXyzRgbToMesh(cloud, positions.data(), colors.data(), &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(positions[1], kPoints[1]);
  EXPECT_FLOAT_EQ(colors[0].r, 1.0f);
  // The byte 127 returns as 127/255, not 0.5, so the lost half step stays lost.
  EXPECT_FLOAT_EQ(colors[0].g, 127 / 255.0f);
  EXPECT_FLOAT_EQ(colors[0].b, 0.0f);
  EXPECT_EQ(colors[0].a, 0.75f);  // alpha is the caller's
}

TEST(PclConversions, CloudShapeAndEmptySources) {
  // An organised 640 x 480 cloud. A point count equal to width times height keeps that shape.
  pcl::PointCloud<pcl::PointXYZ> cloud(640, 480);
  std::vector<Vec3f> many(640 * 480, Vec3f(1, 1, 1));
  MeshToCloudXyz(cloud, many.data(), int32_t(many.size()));
  EXPECT_EQ(cloud.width, 640u);
  EXPECT_EQ(cloud.height, 480u);
  // A different count turns the cloud into a single row: 1000 x 1.
  MeshToCloudXyz(cloud, many.data(), 1000);
  EXPECT_EQ(cloud.width, 1000u);
  EXPECT_EQ(cloud.height, 1u);
  // A count of zero leaves the cloud as it was, 1000 points, rather than emptying it.
  MeshToCloudXyz(cloud, many.data(), 0);
  EXPECT_EQ(cloud.size(), 1000u);

  pcl::PointCloud<pcl::PointXYZ> empty;
  // Sentinel 42: an empty cloud writes no count and no positions, so a null positions pointer is
  // acceptable here.
  int32_t count = 42;
  CloudXyzToMesh(empty, nullptr, &count);
  EXPECT_EQ(count, 42);
  vtkNew<vtkPolyData> untouched;
  CloudXyzToPolyData(empty, untouched);
  EXPECT_EQ(untouched->GetPoints(), nullptr);
}

// Builds poly data from kPoints without triangles. When it is given an array, every component is
// set to 0.5 (byte 127) and the array is added to the point data by name only, not as the active
// scalars.
vtkSmartPointer<vtkPolyData> Cloud(vtkDataArray* colours) {
  vtkSmartPointer<vtkPolyData> poly;
  PolyDataFromMesh(nullptr, poly, kPoints.data(), nullptr, 3, 0);
  if (colours) {
    colours->SetNumberOfTuples(3);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < colours->GetNumberOfComponents(); ++k) colours->SetComponent(i, k, 0.5);
    poly->GetPointData()->AddArray(colours);
  }
  return poly;
}

TEST(PclConversions, PolyDataColourArraysThatCount) {
  struct Case {
    const char* name;
    bool is_float;
    int components;
    int byte;
  };
  // 127 means the array was read (0.5 x 255 truncated); 0 means it was ignored. Only float arrays
  // with three components named Colors, scalars or RGB are read.
  const Case cases[] = {{"Colors", true, 3, 127}, {"scalars", true, 3, 127}, {"RGB", true, 3, 127},
                        {"Colors", false, 3, 0},  {"Colors", true, 4, 0},     {"Other", true, 3, 0},
                        {nullptr, true, 3, 0}};
  for (const Case& c : cases) {
    // A null name stands for no colour array at all.
    SCOPED_TRACE(c.name ? c.name : "none");
    vtkSmartPointer<vtkDataArray> a;
    if (c.name) {
      if (c.is_float) a = vtkSmartPointer<vtkFloatArray>::New();
      else a = vtkSmartPointer<vtkDoubleArray>::New();
      a->SetName(c.name);
      a->SetNumberOfComponents(c.components);
    }
    auto poly = Cloud(a);
    pcl::PointCloud<pcl::PointXYZRGB> cloud;
    PolyDataToCloudXyzRgb(cloud, poly);
    ASSERT_EQ(cloud.size(), 3u);
    EXPECT_EQ(cloud[2].y, -8.0f);
    EXPECT_EQ(cloud[1].r, c.byte);
    EXPECT_EQ(cloud[1].b, c.byte);
  }
}

// Points stored as float or double are read from their storage, other types
// through the generic accessor; a colour array shorter than the points leaves
// the rest black; a cloud keeps its shape only when it already fits.
TEST(PclConversions, PolyDataPointStorageTypesAndShortColours) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (int type : {VTK_FLOAT, VTK_DOUBLE, VTK_INT}) {
    SCOPED_TRACE(type);
    vtkNew<vtkPoints> points;
    points->SetDataType(type);
    points->InsertNextPoint(1, 2, 3);
    points->InsertNextPoint(-4, 5, 6);
    points->InsertNextPoint(16777217, -8, 9);  // 2^24 + 1: rounds to float
    vtkNew<vtkPolyData> poly;
    poly->SetPoints(points);
    vtkNew<vtkFloatArray> colours;
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    // NaN gives 0 and +inf clamps to 255. -inf gives 0, and 0.999 x 255 = 254.745 truncates to
    // 254.
    colours->InsertNextTuple3(nan, 0.5, inf);
    colours->InsertNextTuple3(-inf, 1.0, 0.999);
    poly->GetPointData()->AddArray(colours);

    // The 1 x 3 cloud already holds three points, so it keeps its shape. The stale red 77 on point
    // 2 must give way to black, because only two colour tuples exist.
    pcl::PointCloud<pcl::PointXYZRGB> cloud(1, 3);
    cloud[2].r = 77;
    PolyDataToCloudXyzRgb(cloud, poly);
    ASSERT_EQ(cloud.size(), 3u);
    EXPECT_EQ(cloud.width, 1u);
    EXPECT_EQ(cloud.height, 3u);
    EXPECT_EQ(cloud[1].x, -4.0f);
    // 2^24 + 1 becomes 16777216 whichever storage type holds the point, because the cloud stores
    // float.
    EXPECT_EQ(cloud[2].x, 16777216.0f);
    EXPECT_EQ(cloud[2].z, 9.0f);
    const int expected[3][3] = {{0, 127, 255}, {0, 255, 254}, {0, 0, 0}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(cloud[i].r, expected[i][0]) << i;
      EXPECT_EQ(cloud[i].g, expected[i][1]) << i;
      EXPECT_EQ(cloud[i].b, expected[i][2]) << i;
    }

    // A 2 x 2 cloud holds four points, not three, so it is reshaped to 3 x 1.
    pcl::PointCloud<pcl::PointXYZ> plain(2, 2);
    PolyDataToCloudXyz(plain, poly);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain.width, 3u);
    EXPECT_EQ(plain.height, 1u);
    EXPECT_EQ(plain[0].y, 2.0f);
    EXPECT_EQ(plain[2].y, -8.0f);
  }
}

// Clouds of more than one block of points: every point as the byte rule
// gives it (channels just below and at a byte's edge, outside 0..1, NaN),
// whole default points otherwise (w 1, alpha 255), black past a colour array
// that ends anywhere inside a run of points or reaches past the last one; and
// nothing left over from what the cloud held before, whether it is refilled
// in place, grows inside its storage, or needs new storage.
TEST(PclConversions, PolyDataToCloudOverManyBlocks) {
  constexpr int kPointCount = 1537;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Eleven channel values. The value just below 1/255 gives 0.999..., which truncates to 0, and
  // 254.99/255 stays below 255.
  const float channel_values[] = {
      0.0f, 1.0f,  0.5f, 127 / 255.0f,     std::nextafter(1 / 255.0f, 0.0f),
      1.2f, -0.3f, nan,  254.99f / 255.0f, 0.999f,
      0.25f};
  // The reference byte rule: the product is taken in double and truncated, with at most 255. NaN
  // and negatives give 0, because NaN > 0 is false.
  const auto byte = [](float c) {
    const double v = double(c) * 255.0;
    return v > 0 ? int(std::min(v, 255.0)) : 0;
  };
  // A point no conversion writes: every field off its default.
  pcl::PointXYZRGB stale(9, 9, 9, 200, 200, 200);
  // data[3] is the w slot, which the conversion should leave at 1.
  stale.data[3] = 7;
  stale.a = 3;

  struct Case {
    int coloured;  // colour tuples
    int held;      // points the cloud holds before
    int reserved;  // its storage before
  };
  // The coloured counts end inside the points (1100 to 1103), cover them exactly, or exceed them
  // (1600, whose extra tuples are ignored); 0 means no colours. The held and reserved counts
  // shrink a full cloud, grow one from nothing, grow within reserved storage, or grow past it.
  const Case cases[] = {{1100, 2000, 2000}, {1101, 0, 0},        {1103, 1000, 2000},
                        {1600, 513, 513},   {kPointCount, 3, 3}, {0, 1537, 1537}};
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.coloured << " colours, " << t.held << " held");
    vtkNew<vtkPoints> points;
    vtkNew<vtkFloatArray> colours;
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    for (int i = 0; i < kPointCount; ++i) points->InsertNextPoint(i * 0.5, -i, 1e6 + i);
    // i % 11, (i / 11) % 11 and (i / 121) % 11 walk through all 1331 combinations of the eleven
    // values across the three channels.
    for (int i = 0; i < t.coloured; ++i)
      colours->InsertNextTuple3(channel_values[i % 11], channel_values[(i / 11) % 11],
                                channel_values[(i / 121) % 11]);
    vtkNew<vtkPolyData> poly;
    poly->SetPoints(points);
    poly->GetPointData()->AddArray(colours);

    pcl::PointCloud<pcl::PointXYZRGB> cloud;
    cloud.points.reserve(size_t(t.reserved));
    // Fills the cloud with stale points, so that any field left unwritten shows up as 9, 200, 7 or
    // 3.
    cloud.points.assign(size_t(t.held), stale);
    PolyDataToCloudXyzRgb(cloud, poly);
    ASSERT_EQ(cloud.size(), size_t(kPointCount));
    EXPECT_EQ(cloud.width, unsigned(kPointCount));
    EXPECT_EQ(cloud.height, 1u);
    for (int i = 0; i < kPointCount; ++i) {
      const pcl::PointXYZRGB& p = cloud[i];
      ASSERT_EQ(p.x, float(i * 0.5)) << i;
      ASSERT_EQ(p.y, float(-i)) << i;
      ASSERT_EQ(p.z, float(1e6 + i)) << i;
      ASSERT_EQ(p.data[3], 1.0f) << i;
      ASSERT_EQ(p.a, 255) << i;
      // The expected colour is read back from the array itself. Points past the coloured count
      // expect black.
      const float* c = i < t.coloured ? colours->GetPointer(3 * i) : nullptr;
      ASSERT_EQ(p.r, c ? byte(c[0]) : 0) << i;
      ASSERT_EQ(p.g, c ? byte(c[1]) : 0) << i;
      ASSERT_EQ(p.b, c ? byte(c[2]) : 0) << i;
    }
  }
}

// Positions only, from float, double and integer points: whole points (w 1)
// over a cloud that held other points, refilled in place or grown.
TEST(PclConversions, PolyDataToCloudXyzWritesWholePoints) {
  for (int type : {VTK_FLOAT, VTK_DOUBLE, VTK_INT}) {
    for (int held : {700, 100}) {
      SCOPED_TRACE(testing::Message() << type << ", " << held << " held");
      vtkNew<vtkPoints> points;
      points->SetDataType(type);
      for (int i = 0; i < 600; ++i) points->InsertNextPoint(i, -2 * i, 3);
      vtkNew<vtkPolyData> poly;
      poly->SetPoints(points);
      pcl::PointXYZ stale(5, 5, 5);
      stale.data[3] = 9;
      pcl::PointCloud<pcl::PointXYZ> cloud;
      // 700 stale points must shrink to 600, and 100 must grow to 600. In both cases w must be
      // reset from 9 to 1.
      cloud.points.assign(size_t(held), stale);
      PolyDataToCloudXyz(cloud, poly);
      ASSERT_EQ(cloud.size(), 600u);
      for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(cloud[i].x, float(i)) << i;
        ASSERT_EQ(cloud[i].y, float(-2 * i)) << i;
        ASSERT_EQ(cloud[i].data[3], 1.0f) << i;
      }
    }
  }
}

TEST(PclConversions, CloudRgbIntoPolyDataSetsColoursOnlyWhereThereWere) {
  pcl::PointCloud<pcl::PointXYZRGB> cloud;
  MeshToCloudXyzRgb(cloud, kPoints.data(), kColors.data(), 3);
  // Poly data without a colour array receives the points, but no Colors array is created.
  auto plain = Cloud(nullptr);
  CloudXyzRgbToPolyData(cloud, plain);
  EXPECT_EQ(plain->GetPointData()->GetArray("Colors"), nullptr);
  EXPECT_EQ(plain->GetNumberOfPoints(), 3);

  vtkNew<vtkFloatArray> scalars;
  scalars->SetName("scalars");
  scalars->SetNumberOfComponents(3);
  // A colour array named scalars marks the poly data as coloured. Afterwards the active scalars
  // are the Colors array.
  auto coloured = Cloud(scalars);
  CloudXyzRgbToPolyData(cloud, coloured);
  vtkDataArray* active = coloured->GetPointData()->GetScalars();
  ASSERT_NE(active, nullptr);
  EXPECT_STREQ(active->GetName(), "Colors");
  // Point 2 was (0, 0, 1), giving byte 255 on blue, which reads back as 1.0.
  EXPECT_FLOAT_EQ(float(active->GetComponent(2, 2)), 1.0f);
  EXPECT_FLOAT_EQ(float(active->GetComponent(0, 1)), 127 / 255.0f);

  // The round trip through poly data keeps positions and colours.
  pcl::PointCloud<pcl::PointXYZRGB> back;
  PolyDataToCloudXyzRgb(back, coloured);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].x, cloud[i].x);
    // Masking with 0xffffff compares r, g and b only, leaving out the alpha byte.
    EXPECT_EQ(back[i].rgba & 0xffffff, cloud[i].rgba & 0xffffff);
  }
}

// A mesh of three coloured points with normals and the given polygons, as
// the point-cloud library builds it.
pcl::PolygonMesh ColouredMesh(std::vector<std::vector<int>> polygons) {
  pcl::PointCloud<pcl::PointXYZRGBNormal> cloud;
  for (int i = 0; i < 3; ++i) {
    pcl::PointXYZRGBNormal p;
    p.x = kPoints[i].x;
    p.y = kPoints[i].y;
    p.z = kPoints[i].z;
    // Red is 0, 10 and 20, so each point's colour identifies its index after conversion.
    p.r = std::uint8_t(10 * i);
    p.g = 200;
    p.b = 255;
    p.normal_x = 0;
    p.normal_y = 0;
    p.normal_z = float(i);
    cloud.push_back(p);
  }
  pcl::PolygonMesh mesh;
  // Serialises the points into the mesh's byte blob, described by named fields that the Field
  // helper can then alter.
  pcl::toPCLPointCloud2(cloud, mesh.cloud);
  for (const auto& poly : polygons) {
    pcl::Vertices v;
    v.vertices.assign(poly.begin(), poly.end());
    mesh.polygons.push_back(v);
  }
  return mesh;
}

// Returns a pointer into the mesh's fields, so callers can rename or retype a field in place. It
// returns null when the name is absent, and the callers here dereference it unchecked.
pcl::PCLPointField* Field(pcl::PolygonMesh& mesh, const std::string& name) {
  for (auto& f : mesh.cloud.fields)
    if (f.name == name) return &f;
  return nullptr;
}

TEST(PclConversions, PolygonMeshToPolyDataReadsPointsColoursNormals) {
  pcl::PolygonMesh mesh = ColouredMesh({{0, 1, 2}, {2, 1, 0}});
  vtkSmartPointer<vtkPolyData> out;
  // The returned value is the number of points taken. Both polygons are kept, the reversed one
  // included.
  EXPECT_EQ(PolygonMeshToPolyData(mesh, out), 3);
  EXPECT_EQ(out->GetNumberOfPolys(), 2);
  double p[3];
  out->GetPoint(1, p);
  EXPECT_EQ(p[1], 5.5);
  vtkDataArray* colours = out->GetPointData()->GetScalars();
  ASSERT_NE(colours, nullptr);
  EXPECT_STREQ(colours->GetName(), "Colors");
  EXPECT_FLOAT_EQ(float(colours->GetComponent(2, 0)), 20 / 255.0f);
  EXPECT_FLOAT_EQ(float(colours->GetComponent(2, 1)), 200 / 255.0f);
  ASSERT_NE(out->GetPointData()->GetNormals(), nullptr);
  EXPECT_EQ(out->GetPointData()->GetNormals()->GetComponent(2, 2), 2.0);
}

TEST(PclConversions, PolygonMeshToPolyDataRefusesWhatItCannotTrust) {
  struct Case {
    const char* what;
    std::function<void(pcl::PolygonMesh&)> spoil;
    int points;
    int polygons;
    bool colours;
  };
  // Polygon {0,1,3} reaches past the three points and {-1,1,2} is negative, so both are dropped
  // and the original triangle remains. Faults in the field layout lose every point, and with them
  // every polygon, yet the output still gets a points object.
  const Case cases[] = {
      {"index outside the points dropped", [](pcl::PolygonMesh& m) {
         m.polygons.push_back(pcl::Vertices());
         m.polygons.back().vertices = {0, 1, 3};
         m.polygons.push_back(pcl::Vertices());
         m.polygons.back().vertices = {-1, 1, 2};
       }, 3, 1, true},
      {"no x field: no points, so no polygon", [](pcl::PolygonMesh& m) { Field(m, "x")->name = "q"; }, 0, 0, true},
      {"x of type double", [](pcl::PolygonMesh& m) {
         Field(m, "x")->datatype = pcl::PCLPointField::FLOAT64;
       }, 0, 0, true},
      {"z past the record", [](pcl::PolygonMesh& m) {
         // A 4-byte float at point_step - 2 would cross the end of its record.
         Field(m, "z")->offset = m.cloud.point_step - 2;
       }, 0, 0, true},
      {"blob short of the records", [](pcl::PolygonMesh& m) {
         m.cloud.data.resize(m.cloud.data.size() - 1);
       }, 0, 0, true},
      {"width overstated", [](pcl::PolygonMesh& m) { m.cloud.width = 1000000; }, 0, 0, true},
      {"rgb of type uint8", [](pcl::PolygonMesh& m) {
         // A byte-sized rgb field keeps the points and polygons but yields no colours.
         Field(m, "rgb")->datatype = pcl::PCLPointField::UINT8;
       }, 3, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pcl::PolygonMesh mesh = ColouredMesh({{0, 1, 2}});
    c.spoil(mesh);
    vtkSmartPointer<vtkPolyData> out;
    EXPECT_EQ(PolygonMeshToPolyData(mesh, out), c.points);
    ASSERT_NE(out->GetPoints(), nullptr);
    EXPECT_EQ(out->GetNumberOfPoints(), c.points);
    EXPECT_EQ(out->GetNumberOfPolys(), c.polygons);
    EXPECT_EQ(out->GetPointData()->GetArray("Colors") != nullptr, c.colours);
  }
}

TEST(PclConversions, RgbaFieldServesWhenRgbIsMissing) {
  pcl::PolygonMesh mesh = ColouredMesh({{0, 1, 2}});
  Field(mesh, "rgb")->name = "rgba";
  // With rgb renamed, a UINT32 rgba field supplies the colours: point 1 keeps red 10.
  Field(mesh, "rgba")->datatype = pcl::PCLPointField::UINT32;
  vtkSmartPointer<vtkPolyData> out;
  PolygonMeshToPolyData(mesh, out);
  ASSERT_NE(out->GetPointData()->GetScalars(), nullptr);
  EXPECT_FLOAT_EQ(float(out->GetPointData()->GetScalars()->GetComponent(1, 0)), 10 / 255.0f);
}

TEST(PclConversions, EveryByteRoundTripsThroughTheModel) {
  pcl::PointCloud<pcl::PointXYZRGB> cloud;
  for (int b = 0; b < 256; ++b) {
    pcl::PointXYZRGB p;
    p.r = std::uint8_t(b);
    p.g = std::uint8_t(255 - b);
    // The uint8 cast wraps b * 7 modulo 256, so blue covers scattered byte values.
    p.b = std::uint8_t(b * 7);
    cloud.push_back(p);
  }
  std::vector<Vec3f> positions(256);
  std::vector<ColorRGBA> colors(256);
  int32_t count = 0;
  CloudXyzRgbToMesh(cloud, positions.data(), colors.data(), &count);
  pcl::PointCloud<pcl::PointXYZRGB> back;
  // Going to byte / 255 and back by truncation must reproduce every byte. A float product landing
  // just under the whole number would lose one.
  MeshToCloudXyzRgb(back, positions.data(), colors.data(), count);
  ASSERT_EQ(back.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(back[b].r, cloud[b].r) << b;
    EXPECT_EQ(back[b].g, cloud[b].g) << b;
    EXPECT_EQ(back[b].b, cloud[b].b) << b;
  }
}

// A reconstructed-looking mesh of many points: ours beside the library's own
// bridge to the geometry library.
TEST(PclConversions, AgreeWithTheLibrarysVtkBridge) {
  pcl::PointCloud<pcl::PointXYZRGBNormal> cloud;
  for (int i = 0; i < 500; ++i) {
    pcl::PointXYZRGBNormal p;
    p.x = 0.37f * float(i);
    p.y = std::sin(0.1f * float(i));
    p.z = -1.5f * float(i % 17);
    p.r = std::uint8_t(i);
    p.g = std::uint8_t(3 * i);
    p.b = std::uint8_t(255 - i % 256);
    p.normal_x = 1;
    p.normal_y = float(i % 5);
    p.normal_z = -0.5f;
    cloud.push_back(p);
  }
  pcl::PolygonMesh mesh;
  pcl::toPCLPointCloud2(cloud, mesh.cloud);
  // Steps of 3 while i + 2 < 500 give 166 triangles ending at 495..497. Points 498 and 499 belong
  // to no polygon.
  for (int i = 0; i + 2 < 500; i += 3) {
    pcl::Vertices v;
    v.vertices = {i, i + 1, i + 2};
    mesh.polygons.push_back(v);
  }
  vtkSmartPointer<vtkPolyData> ours, theirs;
  ASSERT_EQ(PolygonMeshToPolyData(mesh, ours), 500);
  pcl::io::mesh2vtk(mesh, theirs);
  ASSERT_EQ(theirs->GetNumberOfPoints(), 500);
  ASSERT_EQ(ours->GetNumberOfPolys(), theirs->GetNumberOfPolys());
  // The library stores bytes, while ours are floats from 0 to 1, rescaled with + 0.5 before
  // comparing.
  auto* their_colours = vtkUnsignedCharArray::SafeDownCast(theirs->GetPointData()->GetScalars());
  ASSERT_NE(their_colours, nullptr);
  vtkDataArray* our_colours = ours->GetPointData()->GetScalars();
  for (vtkIdType i = 0; i < 500; ++i) {
    double a[3], b[3];
    ours->GetPoint(i, a);
    theirs->GetPoint(i, b);
    ASSERT_EQ(a[0], b[0]);
    ASSERT_EQ(a[2], b[2]);
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(int(our_colours->GetComponent(i, c) * 255.0 + 0.5), int(their_colours->GetComponent(i, c)))
          << i << " " << c;
    ASSERT_EQ(ours->GetPointData()->GetNormals()->GetComponent(i, 1),
              theirs->GetPointData()->GetNormals()->GetComponent(i, 1));
  }
  vtkNew<vtkIdList> a, b;
  // Cell 100 is the triangle over points 300, 301 and 302.
  ours->GetPolys()->GetCellAtId(100, a);
  theirs->GetPolys()->GetCellAtId(100, b);
  ASSERT_EQ(a->GetNumberOfIds(), 3);
  EXPECT_EQ(a->GetId(2), b->GetId(2));

  // Back through the library's vtk2mesh: read again by ours, the same.
  pcl::PolygonMesh again;
  // Writes our poly data back to a polygon mesh with the library's converter, then reads that mesh
  // again with ours.
  pcl::io::vtk2mesh(ours, again);
  vtkSmartPointer<vtkPolyData> twice;
  ASSERT_EQ(PolygonMeshToPolyData(again, twice), 500);
  EXPECT_EQ(twice->GetNumberOfPolys(), ours->GetNumberOfPolys());
  double p[3];
  twice->GetPoint(499, p);
  EXPECT_EQ(float(p[0]), cloud[499].x);

  // A coloured cloud into poly data, beside pointCloudTovtkPolyData.
  pcl::PointCloud<pcl::PointXYZRGB> rgb;
  pcl::copyPointCloud(cloud, rgb);
  vtkSmartPointer<vtkPolyData> mine;
  // Starts as three black points, so the conversion must replace both the geometry and the
  // existing colours with the 500-point cloud.
  PolyDataFromMesh(nullptr, mine, kPoints.data(), nullptr, 3, 0);
  SetUniformColors(mine, 0, 0, 0);
  CloudXyzRgbToPolyData(rgb, mine);
  auto library = vtkSmartPointer<vtkPolyData>::New();
  pcl::io::pointCloudTovtkPolyData(rgb, library.Get());
  ASSERT_EQ(mine->GetNumberOfPoints(), library->GetNumberOfPoints());
  // The library names its colour array RGB and stores bytes.
  vtkDataArray* library_colours = library->GetPointData()->GetArray("RGB");
  ASSERT_NE(library_colours, nullptr);
  // Checks every seventh point.
  for (vtkIdType i = 0; i < 500; i += 7) {
    double a3[3], b3[3];
    mine->GetPoint(i, a3);
    library->GetPoint(i, b3);
    EXPECT_EQ(a3[1], b3[1]);
    EXPECT_EQ(int(mine->GetPointData()->GetScalars()->GetComponent(i, 0) * 255.0 + 0.5),
              int(library_colours->GetComponent(i, 0)));
  }
}

}  // namespace
