#include "reconstruction/pcl_conversions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>

#include <emmintrin.h>

#include <pcl/PolygonMesh.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "model/model_alloc.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"

namespace {

void ReportFailure(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReportProcessingFailure(0);
}

// The shape rule: width x height stays only when it already counts n points.
template <typename PointT>
void Shape(pcl::PointCloud<PointT>& cloud, std::size_t n) {
  if (static_cast<std::size_t>(cloud.width) * cloud.height != n) {
    cloud.width = static_cast<std::uint32_t>(n);
    cloud.height = 1;
  }
}

template <typename PointT>
void Resize(pcl::PointCloud<PointT>& cloud, std::size_t n) {
  cloud.points.resize(n);
  Shape(cloud, n);
}

// A channel above 1 would wrap in a byte (1.2 -> 50), so it is clamped.
std::uint8_t ToByte(float c) {
  // NaN and below 0 give 0 (max keeps its first operand when unordered).
  const double v = std::min(std::max(0.0, static_cast<double>(c) * 255.0), 255.0);
  return static_cast<std::uint8_t>(v);
}

float FromByte(std::uint8_t b) { return static_cast<float>(b / 255.0); }

// FromByte of every byte: a division per channel is most of a million-point
// conversion.
const std::array<float, 256>& ByteToFloat() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = FromByte(static_cast<std::uint8_t>(b));
    return t;
  }();
  return table;
}

// ToByte of four channels: clamped to 0..1 first (NaN gives 0, as max takes
// its second operand when unordered), then the product with 255 taken
// exactly in double and truncated.
inline __m128i FourBytes(__m128 c) {
  c = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  const __m128d top = _mm_set1_pd(255.0);
  const __m128i low = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(c), top));
  const __m128i high = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(c, c)), top));
  return _mm_unpacklo_epi64(low, high);
}

// Four whole points from four float positions and colours (x y z 1 | rgba,
// then zeros) into p[0 .. 3], 16-byte aligned. The position loads read one
// float past the fourth point.
inline void FourPoints(const float* xyz, const float* rgb, pcl::PointXYZRGB* p) {
  // The channels r0 g0 b0 r1 | g1 b1 r2 g2 | b2 r3 g3 b3 as r, g and b of
  // the four points.
  const __m128 c0 = _mm_loadu_ps(rgb), c1 = _mm_loadu_ps(rgb + 4), c2 = _mm_loadu_ps(rgb + 8);
  const __m128 r =
      _mm_shuffle_ps(c0, _mm_shuffle_ps(c1, c2, _MM_SHUFFLE(0, 1, 0, 2)), _MM_SHUFFLE(2, 0, 3, 0));
  const __m128 g =
      _mm_shuffle_ps(_mm_shuffle_ps(c0, c1, _MM_SHUFFLE(0, 0, 0, 1)),
                     _mm_shuffle_ps(c1, c2, _MM_SHUFFLE(0, 2, 0, 3)), _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 b =
      _mm_shuffle_ps(_mm_shuffle_ps(c0, c1, _MM_SHUFFLE(0, 1, 0, 2)), c2, _MM_SHUFFLE(3, 0, 2, 0));
  // The rgba words (alpha 255), each then alone in the low lane.
  const __m128i word =
      _mm_or_si128(_mm_or_si128(_mm_slli_epi32(FourBytes(r), 16), _mm_slli_epi32(FourBytes(g), 8)),
                   _mm_or_si128(FourBytes(b), _mm_set1_epi32(static_cast<int>(0xff000000u))));
  const __m128i zero = _mm_setzero_si128();
  const __m128i words01 = _mm_unpacklo_epi32(word, zero), words23 = _mm_unpackhi_epi32(word, zero);
  const __m128i rgba[4] = {_mm_move_epi64(words01), _mm_srli_si128(words01, 8),
                           _mm_move_epi64(words23), _mm_srli_si128(words23, 8)};
  const __m128 keep_xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 one_w = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
  for (int k = 0; k < 4; ++k) {
    _mm_store_ps(p[k].data, _mm_or_ps(_mm_and_ps(_mm_loadu_ps(xyz + 3 * k), keep_xyz), one_w));
    _mm_store_si128(reinterpret_cast<__m128i*>(&p[k].rgba), rgba[k]);
  }
}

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

// Points in blocks small enough to stay in cache while they are built.
constexpr std::size_t kBlock = 512;
// Points built at a time for a cloud that grows.
constexpr std::size_t kGrowBlock = 64;

// Yields the points [i, ...) of a refill, built kGrowBlock at a time by
// fill(start, end, buffer) into a small buffer. Read once and in order (as
// the vector's range insert does), each point is then copied straight into
// its place in the cloud.
template <typename PointT, typename Fill>
class BuiltPoints {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = PointT;
  using difference_type = std::ptrdiff_t;
  using pointer = const PointT*;
  using reference = const PointT&;

  // Points [first, n) from i on.
  BuiltPoints(std::size_t i, std::size_t first, std::size_t n, Fill* fill, PointT* buffer)
      : i_(i), first_(first), n_(n), fill_(fill), buffer_(buffer) {}
  reference operator*() const {
    const std::size_t k = (i_ - first_) % kGrowBlock;
    if (k == 0) (*fill_)(i_, std::min(n_, i_ + kGrowBlock), buffer_);
    return buffer_[k];
  }
  BuiltPoints& operator++() {
    ++i_;
    return *this;
  }
  BuiltPoints operator++(int) {
    BuiltPoints before = *this;
    ++i_;
    return before;
  }
  bool operator==(const BuiltPoints& o) const { return i_ == o.i_; }
  bool operator!=(const BuiltPoints& o) const { return i_ != o.i_; }

 private:
  std::size_t i_, first_, n_;
  Fill* fill_;
  PointT* buffer_;
};

// Refills the cloud with n points and shapes it. fill(start, end, p) writes
// the whole points [start, end) to p[0 .. end - start): every field, for p
// holds either points of the cloud's previous contents or scratch points.
// Points the cloud already holds are overwritten in place; the rest are
// appended as they are built (a cloud value-initialised first and then
// overwritten costs a second pass over its memory). A cloud's storage that
// has to grow is new memory (the old contents are not worth a copy): advised
// onto huge pages before its first write, it takes a page fault per 2 MiB
// instead of one per 4 KiB.
template <typename PointT, typename Fill>
void RefillCloud(pcl::PointCloud<PointT>& cloud, std::size_t n, Fill fill) {
  if (cloud.points.capacity() < n) {
    decltype(cloud.points) fresh;
    fresh.reserve(n);
    AdviseHugePages(fresh.data(), n * sizeof(PointT));
    cloud.points.swap(fresh);
  }
  const std::size_t kept = std::min(cloud.points.size(), n);
  cloud.points.resize(kept);
  for (std::size_t start = 0; start < kept; start += kBlock)
    fill(start, std::min(kept, start + kBlock), cloud.points.data() + start);
  if (kept < n) {
    alignas(16) std::array<PointT, kGrowBlock> buffer;
    cloud.points.insert(cloud.points.end(),
                        BuiltPoints<PointT, Fill>(kept, kept, n, &fill, buffer.data()),
                        BuiltPoints<PointT, Fill>(n, kept, n, &fill, buffer.data()));
  }
  Shape(cloud, n);
}

// The poly data's points into the cloud as whole default points (w 1, black
// with alpha 255), each block then finished by rest(start, end, block).
// Float and double points are read straight from their storage; other point
// types through the generic accessor.
template <typename PointT, typename Rest>
void SetCloudPoints(pcl::PointCloud<PointT>& cloud, vtkPolyData* poly_data, Rest rest) {
  const auto n = static_cast<std::size_t>(poly_data->GetNumberOfPoints());
  vtkPoints* points = poly_data->GetPoints();
  auto copy = [&](const auto* xyz) {
    RefillCloud(cloud, n, [&](std::size_t start, std::size_t end, PointT* p) {
      const auto* q = xyz + 3 * start;
      for (std::size_t k = 0; k < end - start; ++k)
        p[k] = PointT(static_cast<float>(q[3 * k]), static_cast<float>(q[3 * k + 1]),
                      static_cast<float>(q[3 * k + 2]));
      rest(start, end, p);
    });
  };
  if (auto* f = vtkFloatArray::FastDownCast(points->GetData())) return copy(f->GetPointer(0));
  if (auto* d = vtkDoubleArray::FastDownCast(points->GetData())) return copy(d->GetPointer(0));
  RefillCloud(cloud, n, [&](std::size_t start, std::size_t end, PointT* p) {
    for (std::size_t i = start; i < end; ++i) {
      double xyz[3];
      points->GetPoint(static_cast<vtkIdType>(i), xyz);
      p[i - start] = PointT(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]),
                            static_cast<float>(xyz[2]));
    }
    rest(start, end, p);
  });
}

// New single-precision points written straight into their storage.
template <typename PointT>
void SetPolyDataPoints(const pcl::PointCloud<PointT>& cloud, vtkPolyData* poly_data) {
  vtkNew<vtkPoints> points;
  points->SetNumberOfPoints(static_cast<vtkIdType>(cloud.points.size()));
  float* xyz = vtkFloatArray::FastDownCast(points->GetData())->GetPointer(0);
  for (const PointT& p : cloud.points) {
    xyz[0] = p.x;
    xyz[1] = p.y;
    xyz[2] = p.z;
    xyz += 3;
  }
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
    if (n > 0) {
      float* xyz = vtkFloatArray::FastDownCast(points->GetData())->GetPointer(0);
      const std::uint32_t ox = cloud.fields[field[kX]].offset,
                          oy = cloud.fields[field[kY]].offset, oz = cloud.fields[field[kZ]].offset;
      for (std::uint64_t i = 0; i < n; ++i, xyz += 3) {
        const std::uint8_t* r = data + i * step;
        xyz[0] = FloatAt(r, ox);
        xyz[1] = FloatAt(r, oy);
        xyz[2] = FloatAt(r, oz);
      }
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
      const std::array<float, 256>& to_float = ByteToFloat();
      float* t = rgb->GetPointer(0);
      for (std::uint64_t i = 0; i < n; ++i, t += 3) {
        std::uint32_t word;
        std::memcpy(&word, data + i * step + offset, sizeof word);
        t[0] = to_float[(word >> 16) & 0xff];
        t[1] = to_float[(word >> 8) & 0xff];
        t[2] = to_float[word & 0xff];
      }
      out->GetPointData()->SetScalars(rgb);
    }

    if (field[kNx] >= 0 && field[kNy] >= 0 && field[kNz] >= 0) {
      vtkNew<vtkFloatArray> normals;
      normals->SetNumberOfComponents(3);
      normals->SetNumberOfTuples(static_cast<vtkIdType>(n));
      const std::uint32_t ox = cloud.fields[field[kNx]].offset,
                          oy = cloud.fields[field[kNy]].offset,
                          oz = cloud.fields[field[kNz]].offset;
      float* t = normals->GetPointer(0);
      for (std::uint64_t i = 0; i < n; ++i, t += 3) {
        const std::uint8_t* r = data + i * step;
        t[0] = FloatAt(r, ox);
        t[1] = FloatAt(r, oy);
        t[2] = FloatAt(r, oz);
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
    SetCloudPoints(cloud, poly_data, [](std::size_t, std::size_t, pcl::PointXYZ*) {});
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
}

void PolyDataToCloudXyzRgb(pcl::PointCloud<pcl::PointXYZRGB>& cloud, vtkPolyData* poly_data) {
  if (!poly_data || !poly_data->GetPoints() || poly_data->GetNumberOfPoints() < 1) return;
  try {
    vtkFloatArray* colours = FindFloatColors(poly_data);
    const std::size_t coloured =
        colours ? static_cast<std::size_t>(colours->GetNumberOfTuples()) : 0;
    const float* rgb = colours ? colours->GetPointer(0) : nullptr;
    vtkPoints* points = poly_data->GetPoints();
    auto* xyz_array = vtkFloatArray::FastDownCast(points->GetData());
    if (xyz_array && rgb) {
      const float* xyz = xyz_array->GetPointer(0);
      const auto n = static_cast<std::size_t>(poly_data->GetNumberOfPoints());
      // Points in fours where the 16-byte loads stay inside both arrays: up
      // to the last coloured point and short of the last point of all.
      const std::size_t wide = std::min(coloured, n - 1);
      RefillCloud(cloud, n, [&](std::size_t start, std::size_t end, pcl::PointXYZRGB* p) {
        std::size_t i = start;
        for (const std::size_t stop = std::min(end, wide); i + 4 <= stop; i += 4)
          FourPoints(xyz + 3 * i, rgb + 3 * i, p + (i - start));
        for (; i < end; ++i) {
          const float* q = xyz + 3 * i;
          if (i < coloured) {
            const float* c = rgb + 3 * i;
            p[i - start] =
                pcl::PointXYZRGB(q[0], q[1], q[2], ToByte(c[0]), ToByte(c[1]), ToByte(c[2]));
          } else {
            p[i - start] = pcl::PointXYZRGB(q[0], q[1], q[2]);
          }
        }
      });
      return;
    }
    // Points past the colour array are black.
    SetCloudPoints(cloud, poly_data, [&](std::size_t start, std::size_t end, pcl::PointXYZRGB* p) {
      const std::size_t stop = std::max(start, std::min(end, coloured));
      // The channels of the block as one flat run first: that loop
      // vectorises, the per-point one does not.
      std::uint8_t bytes[3 * kBlock];
      const std::size_t channels = 3 * (stop - start);
      if (channels > 0) {
        const float* c = rgb + 3 * start;
        for (std::size_t k = 0; k < channels; ++k) bytes[k] = ToByte(c[k]);
      }
      std::size_t k = 0;
      for (; k < stop - start; ++k) {
        p[k].r = bytes[3 * k];
        p[k].g = bytes[3 * k + 1];
        p[k].b = bytes[3 * k + 2];
      }
    });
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
    const std::array<float, 256>& to_float = ByteToFloat();
    float* t = rgb->GetPointer(0);
    for (const pcl::PointXYZRGB& p : cloud.points) {
      t[0] = to_float[p.r];
      t[1] = to_float[p.g];
      t[2] = to_float[p.b];
      t += 3;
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
  const std::array<float, 256>& to_float = ByteToFloat();
  for (std::size_t i = 0; i < cloud.points.size(); ++i) {
    const pcl::PointXYZRGB& p = cloud.points[i];
    if (positions) positions[i] = Vec3f(p.x, p.y, p.z);
    if (colors) {
      colors[i].r = to_float[p.r];
      colors[i].g = to_float[p.g];
      colors[i].b = to_float[p.b];
    }
  }
  if (count) *count = static_cast<int32_t>(cloud.points.size());
}
