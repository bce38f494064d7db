#include "model/poly_data_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <vtkAOSDataArrayTemplate.h>
#include <vtkAppendFilter.h>
#include <vtkBuffer.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTypeInt64Array.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/out_of_memory.h"

namespace {

const char* const kColorArrayNames[] = {"Colors", "scalars", "RGB"};

void ReportFailure(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  ReportProcessingFailure(0);
}

inline float Finite(double v) { return std::isfinite(v) ? static_cast<float>(v) : 0.0f; }

// Finite over an array in place: infinities and NaNs to +0, the rest (-0
// too) as they were.
void ZeroNonFinite(float* values, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  for (; i + 4 <= count; i += 4) {
    const __m128 v = _mm_loadu_ps(values + i);
    // v - v is 0 for finite v and NaN otherwise.
    const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(v, v), zero);
    if (_mm_movemask_ps(finite) != 0xF) _mm_storeu_ps(values + i, _mm_and_ps(v, finite));
  }
#endif
  for (; i < count; ++i) values[i] = Finite(values[i]);
}

// The first accepted colour array: named as above, float or unsigned char.
vtkDataArray* FindColorArray(vtkPointData* point_data) {
  if (!point_data) return nullptr;
  for (const char* name : kColorArrayNames) {
    vtkDataArray* a = point_data->GetArray(name);
    if (a && (vtkFloatArray::SafeDownCast(a) || vtkUnsignedCharArray::SafeDownCast(a))) return a;
  }
  return nullptr;
}

void CopyColorsOut(vtkDataArray* array, vtkIdType n, ColorRGBA* colors) {
  if (!array || array->GetNumberOfComponents() != 3) return;
  n = std::min(n, array->GetNumberOfTuples());
  if (auto* f = vtkFloatArray::SafeDownCast(array)) {
    const float* p = f->GetPointer(0);
    for (vtkIdType i = 0; i < n; ++i) {
      colors[i].r = Finite(p[3 * i]);
      colors[i].g = Finite(p[3 * i + 1]);
      colors[i].b = Finite(p[3 * i + 2]);
    }
  } else if (auto* u = vtkUnsignedCharArray::SafeDownCast(array)) {
    const unsigned char* p = u->GetPointer(0);
    for (vtkIdType i = 0; i < n; ++i) {
      colors[i].r = p[3 * i] / 255.0f;
      colors[i].g = p[3 * i + 1] / 255.0f;
      colors[i].b = p[3 * i + 2] / 255.0f;
    }
  }
}

void CopyPointsOut(vtkPoints* points, Vec3f* positions, vtkIdType n) {
  if (auto* f = vtkFloatArray::FastDownCast(points->GetData())) {
    const float* p = f->GetPointer(0);
    for (vtkIdType i = 0; i < n; ++i)
      positions[i] = Vec3f(Finite(p[3 * i]), Finite(p[3 * i + 1]), Finite(p[3 * i + 2]));
    return;
  }
  double x[3];
  for (vtkIdType i = 0; i < n; ++i) {
    points->GetPoint(i, x);
    positions[i] = Vec3f(Finite(x[0]), Finite(x[1]), Finite(x[2]));
  }
}

// The cells of a connectivity array of three ids each, those whose ids all
// lie below n, packed into triangles; returns how many.
template <class Array>
int32_t CopyTriangleCells(Array* connectivity, vtkIdType n, Triangle* triangles) {
  const auto* ids = connectivity->GetPointer(0);
  const vtkIdType cells = connectivity->GetNumberOfValues() / 3;
  int32_t written = 0;
  for (vtkIdType c = 0; c < cells; ++c) {
    const auto* t = ids + 3 * c;
    if (static_cast<uint64_t>(t[0]) >= static_cast<uint64_t>(n) ||
        static_cast<uint64_t>(t[1]) >= static_cast<uint64_t>(n) ||
        static_cast<uint64_t>(t[2]) >= static_cast<uint64_t>(n))
      continue;
    triangles[written++] = Triangle(int32_t(t[0]), int32_t(t[1]), int32_t(t[2]));
  }
  return written;
}

// The storage an array's values live in (shallow copies of the array share
// it) and the function that frees it: both protected, reached through
// pointers to members named in derived classes.
template <class Value>
struct ArrayStorage : vtkAOSDataArrayTemplate<Value> {
  static vtkBuffer<Value>* Of(vtkAOSDataArrayTemplate<Value>* array) {
    return array->*(&ArrayStorage::Buffer);
  }
};

template <class Value>
struct StorageRelease : vtkBuffer<Value> {
  static vtkFreeingFunction Of(vtkBuffer<Value>* buffer) {
    return buffer->*(&StorageRelease::DeleteFunction);
  }
};

// Whether the array alone holds its values, in a buffer it frees with free()
// (so one from malloc or realloc, not memkind's heap nor a caller's memory).
template <class Value>
bool SoleMallocBuffer(vtkAOSDataArrayTemplate<Value>* array) {
  vtkBuffer<Value>* buffer = ArrayStorage<Value>::Of(array);
  return buffer && buffer->GetReferenceCount() == 1 && buffer->GetBuffer() &&
         StorageRelease<Value>::Of(buffer) == &std::free;
}

// Whether the offsets are 0, 3, 6, ... 3 * cells: every cell a triangle.
bool AllTriangleOffsets(vtkTypeInt64Array* offsets, vtkIdType cells) {
  if (!offsets || offsets->GetNumberOfValues() != cells + 1) return false;
  const vtkTypeInt64* o = offsets->GetPointer(0);
  vtkIdType i = 0;
#if defined(__SSE2__)
  // Two offsets at a time, equal when all four 32-bit halves are.
  __m128i expected = _mm_set_epi64x(3, 0);
  const __m128i step = _mm_set1_epi64x(6);
  __m128i all = _mm_set1_epi32(-1);
  for (; i + 2 <= cells + 1; i += 2) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i));
    all = _mm_and_si128(all, _mm_cmpeq_epi32(v, expected));
    expected = _mm_add_epi64(expected, step);
  }
  if (_mm_movemask_epi8(all) != 0xFFFF) return false;
#endif
  for (; i <= cells; ++i)
    if (o[i] != 3 * i) return false;
  return true;
}

#if defined(__SSE2__)
// The in-place narrowing of 64-bit triangle ids to Triangles, four cells
// (twelve ids) at a time while all their ids are valid (below n): the low
// 32-bit halves of the ids packed into three vectors. Stops at the first
// group holding an invalid id, or where fewer than four cells remain;
// returns the triangles written and leaves `cell` at the next cell to read.
// The triangles are stored past the cache (streaming stores, so 16-byte
// aligned ids only, as malloc gives them; none written otherwise): each
// store lands on a line read long before and since evicted, which a plain
// store would first fetch again.
int32_t NarrowTriangleGroups(vtkTypeInt64* ids, vtkIdType cells, int32_t n, vtkIdType& cell) {
  cell = 0;
  if (reinterpret_cast<uintptr_t>(ids) % 16 != 0) return 0;
  auto* out = reinterpret_cast<int32_t*>(ids);
  const __m128i sign = _mm_set1_epi32(INT32_MIN);
  const __m128i limit = _mm_set1_epi32(n ^ INT32_MIN);
  vtkIdType c = 0;
  for (; c + 4 <= cells; c += 4) {
    const auto* in = reinterpret_cast<const __m128i*>(ids + 3 * c);
    __m128i lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      // Ids 4k .. 4k + 3 of the group: low halves, then high halves.
      const __m128i a = _mm_shuffle_epi32(_mm_loadu_si128(in + 2 * k), _MM_SHUFFLE(3, 1, 2, 0));
      const __m128i b = _mm_shuffle_epi32(_mm_loadu_si128(in + 2 * k + 1), _MM_SHUFFLE(3, 1, 2, 0));
      lo[k] = _mm_unpacklo_epi64(a, b);
      hi[k] = _mm_unpackhi_epi64(a, b);
    }
    // Valid: high half 0 and low half below n, compared unsigned (signs
    // flipped for the signed comparison).
    const __m128i high = _mm_or_si128(_mm_or_si128(hi[0], hi[1]), hi[2]);
    __m128i below = _mm_cmplt_epi32(_mm_xor_si128(lo[0], sign), limit);
    below = _mm_and_si128(below, _mm_cmplt_epi32(_mm_xor_si128(lo[1], sign), limit));
    below = _mm_and_si128(below, _mm_cmplt_epi32(_mm_xor_si128(lo[2], sign), limit));
    const __m128i valid = _mm_and_si128(below, _mm_cmpeq_epi32(high, _mm_setzero_si128()));
    if (_mm_movemask_epi8(valid) != 0xFFFF) break;
    // Twelve ids read; the 48 bytes written lie at or before them, 16-byte
    // aligned as the ids are.
    auto* slot = reinterpret_cast<__m128i*>(out + 3 * c);
    _mm_stream_si128(slot, lo[0]);
    _mm_stream_si128(slot + 1, lo[1]);
    _mm_stream_si128(slot + 2, lo[2]);
  }
  // The streamed triangles ordered before anything written after.
  _mm_sfence();
  cell = c;
  return int32_t(c);
}
#endif

}  // namespace

bool PolyDataFromMesh(const ColorRGBA* colors, vtkSmartPointer<vtkPolyData>& poly_data,
                      const Vec3f* positions, const Triangle* triangles, int32_t vertex_count,
                      int32_t triangle_count) {
  try {
    poly_data = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;  // single precision
    vtkNew<vtkCellArray> polys;
    if (positions && vertex_count > 0) {
      points->SetNumberOfPoints(vertex_count);
      float* p = vtkFloatArray::FastDownCast(points->GetData())->GetPointer(0);
      // Fresh and untouched: huge pages before the first write, as for the
      // model's own arrays.
      AdviseHugePages(p, sizeof(Vec3f) * size_t(vertex_count));
      std::memcpy(p, positions, sizeof(Vec3f) * size_t(vertex_count));
    }
    poly_data->SetPoints(points);
    if (triangles && triangle_count > 0) {
      vtkNew<vtkIdTypeArray> offsets, connectivity;
      offsets->SetNumberOfValues(vtkIdType(triangle_count) + 1);
      connectivity->SetNumberOfValues(3 * vtkIdType(triangle_count));
      vtkIdType* o = offsets->GetPointer(0);
      vtkIdType* c = connectivity->GetPointer(0);
      AdviseHugePages(o, sizeof(vtkIdType) * (size_t(triangle_count) + 1));
      AdviseHugePages(c, sizeof(vtkIdType) * 3 * size_t(triangle_count));
      for (int32_t t = 0; t < triangle_count; ++t) {
        o[t] = 3 * vtkIdType(t);
        c[3 * t] = triangles[t][0];
        c[3 * t + 1] = triangles[t][1];
        c[3 * t + 2] = triangles[t][2];
      }
      o[triangle_count] = 3 * vtkIdType(triangle_count);
      polys->SetData(offsets, connectivity);
      poly_data->SetPolys(polys);
    }
    if (colors && vertex_count > 0) {
      vtkNew<vtkFloatArray> rgb;
      rgb->SetNumberOfComponents(3);
      rgb->SetName("Colors");
      rgb->SetNumberOfTuples(vertex_count);
      float* p = rgb->GetPointer(0);
      for (int32_t i = 0; i < vertex_count; ++i) {
        p[3 * i] = colors[i].r;
        p[3 * i + 1] = colors[i].g;
        p[3 * i + 2] = colors[i].b;
      }
      poly_data->GetPointData()->SetScalars(rgb);
    }
    return poly_data->GetPoints() != nullptr;
  } catch (const std::exception& e) {
    ReportFailure(e);
    return false;
  }
}

int32_t MeshFromPolyData(vtkPolyData* poly_data, ColorRGBA* colors, Vec3f* positions,
                         Triangle* triangles) {
  if (!poly_data) return 0;
  try {
    vtkPoints* points = poly_data->GetPoints();
    const vtkIdType n = points ? points->GetNumberOfPoints() : 0;
    if (positions && n > 0) CopyPointsOut(points, positions, n);
    if (colors && n > 0) CopyColorsOut(FindColorArray(poly_data->GetPointData()), n, colors);
    int32_t written = 0;
    vtkCellArray* polys = poly_data->GetPolys();
    if (triangles && polys && polys->IsHomogeneous() == 3) {
      // Triangles only: straight from the connectivity array.
      written = polys->IsStorage64Bit()
                    ? CopyTriangleCells(polys->GetConnectivityArray64(), n, triangles)
                    : CopyTriangleCells(polys->GetConnectivityArray32(), n, triangles);
    } else if (triangles && polys) {
      vtkIdType npts = 0;
      const vtkIdType* ids = nullptr;
      for (polys->InitTraversal(); polys->GetNextCell(npts, ids);) {
        if (npts != 3) continue;
        if (static_cast<uint64_t>(ids[0]) >= static_cast<uint64_t>(n) ||
            static_cast<uint64_t>(ids[1]) >= static_cast<uint64_t>(n) ||
            static_cast<uint64_t>(ids[2]) >= static_cast<uint64_t>(n))
          continue;
        triangles[written++] = Triangle(int32_t(ids[0]), int32_t(ids[1]), int32_t(ids[2]));
      }
    }
    return written;
  } catch (const std::exception& e) {
    ReportFailure(e);
    return -1;
  }
}

bool TakeMeshFromPolyData(vtkPolyData* poly_data, Vec3f*& positions, Triangle*& triangles,
                          int32_t& triangle_count) {
  if (!poly_data) return false;
  vtkPoints* points = poly_data->GetPoints();
  vtkCellArray* polys = poly_data->GetPolys();
  if (!points || !polys || !polys->IsStorage64Bit()) return false;
  auto* xyz = vtkFloatArray::FastDownCast(points->GetData());
  auto* connectivity = polys->GetConnectivityArray64();
  const vtkIdType n = points->GetNumberOfPoints();
  if (!xyz || xyz->GetNumberOfComponents() != 3 || n < 1 || n > INT32_MAX || !connectivity)
    return false;
  const vtkIdType cells = connectivity->GetNumberOfValues() / 3;
  if (cells < 1 || cells > INT32_MAX) return false;
  // Nobody else may be holding them: not through the objects, nor through
  // a shallow copy of an array, which shares its buffer.
  if (points->GetReferenceCount() != 1 || xyz->GetReferenceCount() != 1 ||
      polys->GetReferenceCount() != 1 || connectivity->GetReferenceCount() != 1 ||
      !SoleMallocBuffer(xyz) || !SoleMallocBuffer(connectivity))
    return false;
  if (!AllTriangleOffsets(polys->GetOffsetsArray64(), cells)) return false;
  static_assert(sizeof(Vec3f) == 3 * sizeof(float) && sizeof(Triangle) == 3 * sizeof(int32_t) &&
                    sizeof(*connectivity->GetPointer(0)) == 2 * sizeof(int32_t),
                "packed model elements");
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "ids packed low word first");
  // Both buffers are freed with free(), as the model's arrays are: once the
  // arrays no longer free them, they are the caller's.
  const bool spare_points = xyz->GetSize() > 3 * n;
  float* p = xyz->GetPointer(0);
  auto* ids = connectivity->GetPointer(0);
  xyz->SetArray(p, xyz->GetNumberOfValues(), 1);
  connectivity->SetArray(ids, connectivity->GetNumberOfValues(), 1);
  points->Initialize();
  polys->Initialize();

  ZeroNonFinite(p, size_t(3 * n));
  // Each triangle is written no further on than the cell it is read from,
  // and after its three ids are read.
  auto* out = reinterpret_cast<unsigned char*>(ids);
  const auto limit = static_cast<uint64_t>(n);
  vtkIdType c = 0;
  int32_t written = 0;
#if defined(__SSE2__)
  written = NarrowTriangleGroups(ids, cells, int32_t(n), c);
#endif
  for (; c < cells; ++c) {
    const vtkIdType a = ids[3 * c], b = ids[3 * c + 1], d = ids[3 * c + 2];
    // No id exceeds the three or'ed together: one test for the usual cell.
    if ((static_cast<uint64_t>(a) | static_cast<uint64_t>(b) | static_cast<uint64_t>(d)) >= limit &&
        (static_cast<uint64_t>(a) >= limit || static_cast<uint64_t>(b) >= limit ||
         static_cast<uint64_t>(d) >= limit))
      continue;
    // The first two ids as one 8-byte word, built in registers: a Triangle
    // assembled in memory and copied out stalled each store on reading
    // back the three 4-byte writes that made it.
    const uint64_t first_two = uint64_t(uint32_t(a)) | uint64_t(uint32_t(b)) << 32;
    const uint32_t third = uint32_t(d);
    unsigned char* slot = out + sizeof(Triangle) * size_t(written++);
    std::memcpy(slot, &first_two, sizeof first_two);
    std::memcpy(slot + sizeof first_two, &third, sizeof third);
  }
  // The narrowed triangles need half the buffer: give the rest back.
  void* shrunk = std::realloc(ids, sizeof(Triangle) * size_t(std::max(written, 1)));
  if (spare_points) {
    void* fitted = std::realloc(p, sizeof(Vec3f) * size_t(n));
    if (fitted) p = static_cast<float*>(fitted);
  }
  positions = reinterpret_cast<Vec3f*>(p);
  triangles = static_cast<Triangle*>(shrunk ? shrunk : ids);
  triangle_count = written;
  return true;
}

int HasColorArray(vtkPolyData* poly_data) {
  if (!poly_data) return 0;
  try {
    vtkPointData* pd = poly_data->GetPointData();
    for (const char* name : kColorArrayNames)
      if (pd->HasArray(name)) return 1;
    return 0;
  } catch (const std::exception& e) {
    ReportFailure(e);
    return 0;
  }
}

void SetUniformColors(vtkPolyData* poly_data, float red, float green, float blue) {
  if (!poly_data) return;
  try {
    const vtkIdType n = poly_data->GetNumberOfPoints();
    vtkNew<vtkFloatArray> rgb;
    rgb->SetNumberOfComponents(3);
    rgb->SetName("Colors");
    rgb->SetNumberOfTuples(n);
    float* p = rgb->GetPointer(0);
    for (vtkIdType i = 0; i < n; ++i) {
      p[3 * i] = red;
      p[3 * i + 1] = green;
      p[3 * i + 2] = blue;
    }
    poly_data->GetPointData()->SetScalars(rgb);
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
}

void SetPolyDataPoints(const Vec3f* positions, int32_t count, vtkPolyData* poly_data) {
  if (!positions || !poly_data || !poly_data->GetPoints()) return;
  vtkPoints* points = poly_data->GetPoints();
  if (vtkIdType(count) != points->GetNumberOfPoints()) return;
  for (int32_t i = 0; i < count; ++i)
    points->SetPoint(i, positions[i].x, positions[i].y, positions[i].z);
  points->Modified();
  poly_data->Modified();
}

bool PointsFromVtkPoints(vtkPoints* points, Vec3f* positions) {
  if (!points || !positions) return true;
  try {
    CopyPointsOut(points, positions, points->GetNumberOfPoints());
    return true;
  } catch (const std::exception& e) {
    ReportFailure(e);
    return false;
  }
}

bool MeshFromAppendedGrid(vtkAppendFilter* append) {
  if (!append) return false;
  try {
    vtkUnstructuredGrid* grid = append->GetOutput();
    vtkPoints* points = grid ? grid->GetPoints() : nullptr;
    // Never past the model arrays, which the caller sized for VertexCount.
    const vtkIdType n =
        points ? std::min<vtkIdType>(points->GetNumberOfPoints(), MeshRecord.VertexCount) : 0;
    if (MeshRecord.Positions && n > 0) CopyPointsOut(points, MeshRecord.Positions, n);
    if (MeshRecord.Colors && n > 0) {
      vtkDataArray* a = grid->GetPointData()->GetArray("Colors");
      if (auto* f = vtkFloatArray::SafeDownCast(a)) {
        const int nc = f->GetNumberOfComponents();
        const vtkIdType m = std::min(n, f->GetNumberOfTuples());
        if (nc >= 3)
          for (vtkIdType i = 0; i < m; ++i) {
            const float* t = f->GetPointer(i * nc);
            MeshRecord.Colors[i].r = Finite(t[0]);
            MeshRecord.Colors[i].g = Finite(t[1]);
            MeshRecord.Colors[i].b = Finite(t[2]);
          }
      }
    }
    return true;
  } catch (const std::exception& e) {
    ReportFailure(e);
    return false;
  }
}

void SplitModelPoints(Vec3f* first_group, Vec3f* second_group) {
  if (!MeshRecord.Positions) return;
  const int32_t n = MeshRecord.VertexCount;
  const int32_t base = std::clamp(MeshRecord.BaseVertexCount, 0, n);
  if (first_group && base > 0)
    std::memcpy(first_group, MeshRecord.Positions, sizeof(Vec3f) * size_t(base));
  if (second_group && n > base)
    std::memcpy(second_group, MeshRecord.Positions + base, sizeof(Vec3f) * size_t(n - base));
}

void StoreModelPointGroups(int32_t first_count, const Vec3f* first_group,
                           const Vec3f* second_group, int32_t second_count) {
  if (!first_group || !MeshRecord.Positions) return;
  first_count = std::max(first_count, 0);
  second_count = second_group ? std::max(second_count, 0) : 0;
  const int32_t n = MeshRecord.VertexCount;
  if (int64_t(first_count) + second_count > n) return;  // the arrays are not grown here
  ColorRGBA* colors = MeshRecord.Colors;
  ColorRGBA a, b;
  if (colors && n > 0) {
    a = ColorRGBA(colors[0].r, colors[0].g, colors[0].b, 1.0f);
    b = ColorRGBA(colors[n - 1].r, colors[n - 1].g, colors[n - 1].b, 1.0f);
  }
  if (first_count > 0) std::memcpy(MeshRecord.Positions, first_group, sizeof(Vec3f) * size_t(first_count));
  if (second_count > 0)
    std::memcpy(MeshRecord.Positions + first_count, second_group,
                sizeof(Vec3f) * size_t(second_count));
  if (colors) {
    for (int32_t i = 0; i < first_count; ++i) colors[i] = a;
    for (int32_t i = 0; i < second_count; ++i) colors[first_count + i] = b;
  }
}
