#include "reconstruction/model_reduction.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "model/adjacency.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/model_replacement.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "reconstruction/library_pipeline.h"

namespace {

// The per-vertex arrays besides positions and colours, by point-data name.
constexpr const char* kTexCoordsName = "TexCoords";
constexpr const char* kGeneratedName = "GeneratedTexCoords";
constexpr const char* kOffsetName = "OffsetSurface";

void AttachFloats(vtkPolyData* poly_data, const char* name, const float* values, int components) {
  if (!values) return;
  const vtkIdType n = MeshRecord.VertexCount;
  vtkNew<vtkFloatArray> array;
  array->SetName(name);
  array->SetNumberOfComponents(components);
  array->SetNumberOfTuples(n);
  std::copy(values, values + n * components, array->GetPointer(0));
  poly_data->GetPointData()->AddArray(array);
}

// The array of that name back into the model array, or the model array
// dropped when the result lacks it.
template <typename T>
void TakeBack(vtkPolyData* result, const char* name, T*& values, int components) {
  if (!values) return;
  vtkDataArray* array = result->GetPointData()->GetArray(name);
  if (!array || array->GetNumberOfComponents() != components ||
      array->GetNumberOfTuples() != result->GetNumberOfPoints()) {
    ModelFree(values);
    return;
  }
  auto* out = reinterpret_cast<float*>(values);
  double tuple[3];
  for (vtkIdType i = 0; i < array->GetNumberOfTuples(); ++i) {
    array->GetTuple(i, tuple);
    for (int c = 0; c < components; ++c) out[i * components + c] = float(tuple[c]);
  }
}

// The listed entries of the array in that order (none without the array).
template <typename T>
std::vector<T> Gathered(const T* values, const std::vector<vtkIdType>& used) {
  std::vector<T> kept;
  if (!values) return kept;
  kept.resize(used.size());
  for (std::size_t i = 0; i < used.size(); ++i) kept[i] = values[used[i]];
  return kept;
}

template <typename T>
void CopyBack(const std::vector<T>& kept, T* values) {
  if (values) std::copy(kept.begin(), kept.end(), values);
}

// The model's used points numbered in order of first use (the clean pass's
// numbering), each point's new number in `map` (-1 for none), when the
// clean pass would only drop and renumber points: triangles of three
// distinct valid ids over finite points (whether two of them coincide is
// the caller's check). `new_point(v, number, key)` is called at each
// point's first use. False otherwise. With `renumbered`, the
// triangles' new ids are written there as they are found (three per
// triangle; undefined when false).
template <typename NewPoint>
bool FirstUseNumbering(std::vector<int32_t>& map, NewPoint&& new_point,
                       vtkIdType* renumbered = nullptr) {
  const MeshRecordState& m = MeshRecord;
  const int32_t n = m.VertexCount;
  if (!m.Positions || !m.Triangles || n < 1 || m.TriangleCount < 1) return false;
  const float* xyz = reinterpret_cast<const float*>(m.Positions);
  map.assign(std::size_t(n), -1);
  int32_t count = 0;
  const auto limit = uint32_t(n);
  for (int32_t t = 0; t < m.TriangleCount; ++t) {
    const Triangle& tri = m.Triangles[t];
    const auto a = uint32_t(tri.v[0]), b = uint32_t(tri.v[1]), c = uint32_t(tri.v[2]);
    // One test for the usual triangle: ids valid (negative ones as large
    // unsigned) and distinct.
    if ((a >= limit) | (b >= limit) | (c >= limit) | (a == b) | (b == c) | (a == c)) return false;
    for (int k = 0; k < 3; ++k) {
      const int32_t v = tri.v[k];
      int32_t& number = map[std::size_t(v)];
      if (number < 0) {
        const PointKey key(xyz + 3 * std::size_t(v));
        if (!key.Finite()) return false;
        number = count++;
        new_point(v, number, key);
      }
      if (renumbered) renumbered[3 * std::size_t(t) + std::size_t(k)] = number;
    }
  }
  return true;
}

// FirstUseNumbering with the used points listed in order and no two of them
// coinciding.
bool FirstUseList(std::vector<int32_t>& map, std::vector<vtkIdType>& used) {
  used.clear();
  used.reserve(std::size_t(MeshRecord.VertexCount));
  // Each point keyed once, as it is numbered.
  CoincidenceCheck coincidence{std::size_t(MeshRecord.VertexCount)};
  return FirstUseNumbering(map,
                           [&](int32_t v, int32_t number, const PointKey& key) {
                             used.push_back(v);
                             coincidence.Add(std::size_t(number), key);
                           }) &&
         !coincidence.Any(reinterpret_cast<const float*>(MeshRecord.Positions), used.size(),
                          used.data());
}

// What follows the new counts and arrays: the base counts clamped, the
// tables on the old numbering dropped, bounds, normals (unless the caller
// carried them over), border edges and buffers redone.
void FinishReducedModel(bool normals_carried = false);

}  // namespace

vtkSmartPointer<vtkPolyData> ModelPolyData() {
  vtkSmartPointer<vtkPolyData> poly_data;
  const MeshRecordState& m = MeshRecord;
  if (!PolyDataFromMesh(m.Colors, poly_data, m.Positions, m.Triangles, m.VertexCount,
                        m.TriangleCount))
    return nullptr;
  return poly_data;
}

vtkSmartPointer<vtkPolyData> ModelPolyDataWithVertexArrays() {
  vtkSmartPointer<vtkPolyData> poly_data = ModelPolyData();
  if (!poly_data) return nullptr;
  const MeshRecordState& m = MeshRecord;
  try {
    AttachFloats(poly_data, kTexCoordsName, reinterpret_cast<const float*>(m.TexCoords), 2);
    AttachFloats(poly_data, kGeneratedName, reinterpret_cast<const float*>(m.GeneratedTexCoords), 3);
    AttachFloats(poly_data, kOffsetName, reinterpret_cast<const float*>(m.OffsetSurface), 3);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
    return nullptr;
  }
  return poly_data;
}

bool StoreReducedModel(vtkPolyData* result) {
  if (!result) return false;
  const vtkIdType points = result->GetNumberOfPoints();
  const vtkIdType polygons = result->GetNumberOfPolys();
  if (points < 2 || polygons < 1) return false;
  MeshRecordState& m = MeshRecord;
  if (points > m.VertexCount || polygons > m.TriangleCount)
    return ReplaceModelWithPolyData(result, true, m.Colors != nullptr);

  ModelLoaded = 0;
  m.VertexCount = int32_t(points);
  if (m.Colors && !HasColorArray(result)) {
    ResetColors();
  } else if (m.Colors) {
    for (int32_t v = 0; v < m.VertexCount; ++v) m.Colors[v].a = 1.0f;
  }
  const int32_t written = MeshFromPolyData(result, m.Colors, m.Positions, m.Triangles);
  m.TriangleCount = std::max(written, 0);
  TakeBack(result, kTexCoordsName, m.TexCoords, 2);
  TakeBack(result, kGeneratedName, m.GeneratedTexCoords, 3);
  TakeBack(result, kOffsetName, m.OffsetSurface, 3);
  FinishReducedModel();
  return true;
}

bool CompactModelUsedPoints(bool normals_current) {
  MeshRecordState& m = MeshRecord;
  std::vector<int32_t> map;
  std::vector<vtkIdType> used;
  if (!FirstUseList(map, used)) return false;
  const int32_t n = m.VertexCount;

  const int32_t count = int32_t(used.size());
  bool identity = count == n;
  for (int32_t i = 0; identity && i < count; ++i) identity = used[std::size_t(i)] == i;
  // As the colours come back from the library: opaque, a non-finite
  // channel as 0.
  const auto finite = [](float c) { return std::isfinite(c) ? c : 0.0f; };
  const auto as_returned = [&finite](const ColorRGBA& c) {
    return ColorRGBA(finite(c.r), finite(c.g), finite(c.b), 1.0f);
  };
  if (identity && m.BaseVertexCount <= count && m.BaseTriangleCount <= m.TriangleCount &&
      (!m.Colors || std::all_of(m.Colors, m.Colors + count, [&](const ColorRGBA& c) {
        const ColorRGBA r = as_returned(c);
        return std::memcmp(&r, &c, sizeof c) == 0;
      }))) {
    // Nothing to remove, renumber or repaint: the arrays stay as they are,
    // and with them the bounds, tables and buffers made from them; the
    // normals too when they are current.
    if (!normals_current) {
      ComputeFaceAndVertexNormals();
      HookUploadBuffers(kBufferVertexNormals);
    }
    ModelLoaded = 1;
    return true;
  }

  ModelLoaded = 0;
  if (!identity) {
    // Everything gathered before the model changes, so that running out of
    // memory leaves it whole.
    const auto positions = Gathered(m.Positions, used);
    const auto colors = Gathered(m.Colors, used);
    const auto tex_coords = Gathered(m.TexCoords, used);
    const auto generated = Gathered(m.GeneratedTexCoords, used);
    const auto offset = Gathered(m.OffsetSurface, used);
    const auto normals = Gathered(normals_current ? m.VertexNormals : nullptr, used);
    for (int32_t t = 0; t < m.TriangleCount; ++t)
      for (int k = 0; k < 3; ++k) m.Triangles[t].v[k] = map[std::size_t(m.Triangles[t].v[k])];
    CopyBack(positions, m.Positions);
    CopyBack(colors, m.Colors);
    CopyBack(tex_coords, m.TexCoords);
    CopyBack(generated, m.GeneratedTexCoords);
    CopyBack(offset, m.OffsetSurface);
    CopyBack(normals, m.VertexNormals);
  }
  m.VertexCount = count;
  if (m.Colors)
    for (int32_t v = 0; v < count; ++v) m.Colors[v] = as_returned(m.Colors[v]);
  // The triangles are the same ones, in the same order, on the same points:
  // current face normals stand, and each kept vertex's normal (its
  // triangles' sum, normalised) moved with it.
  FinishReducedModel(normals_current);
  return true;
}

vtkSmartPointer<vtkPolyData> UsedPointsPolyData() {
  const MeshRecordState& m = MeshRecord;
  if (!m.Positions || !m.Triangles || m.VertexCount < 1 || m.TriangleCount < 1) return nullptr;
  const vtkIdType triangles = m.TriangleCount;
  const vtkIdType n = m.VertexCount;
  // The cells are written, and the points gathered and checked, while the
  // points are numbered: room for every point, the arrays cut to the used
  // ones at the end.
  vtkNew<vtkIdTypeArray> offsets, connectivity;
  offsets->SetNumberOfValues(triangles + 1);
  connectivity->SetNumberOfValues(3 * triangles);
  vtkIdType* o = offsets->GetPointer(0);
  vtkIdType* c = connectivity->GetPointer(0);
  vtkNew<vtkPoints> points;  // single precision
  points->SetNumberOfPoints(n);
  auto* p = reinterpret_cast<Vec3f*>(vtkFloatArray::FastDownCast(points->GetData())->GetPointer(0));
  vtkNew<vtkFloatArray> rgb;
  float* f = nullptr;
  if (m.Colors) {
    rgb->SetNumberOfComponents(3);
    rgb->SetName("Colors");
    rgb->SetNumberOfTuples(n);
    f = rgb->GetPointer(0);
    if (!f) throw std::bad_alloc();
  }
  if (!o || !c || !p) throw std::bad_alloc();
  // Fresh and untouched: huge pages before the first write, as for the
  // model's own arrays.
  AdviseHugePages(o, sizeof(vtkIdType) * std::size_t(triangles + 1));
  AdviseHugePages(c, sizeof(vtkIdType) * 3 * std::size_t(triangles));
  AdviseHugePages(p, sizeof(Vec3f) * std::size_t(n));
  const ColorRGBA* colors = m.Colors;
  // As the clean pass returns them: a non-finite channel as 0.
  const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  CoincidenceCheck coincidence{std::size_t(n)};
  std::vector<int32_t> map;
  int32_t count = 0;
  const bool numbered = FirstUseNumbering(
      map,
      [&](int32_t v, int32_t number, const PointKey& key) {
        p[number] = m.Positions[v];
        if (colors) {
          const ColorRGBA& k = colors[v];
          float* rgb_of = f + 3 * std::size_t(number);
          rgb_of[0] = finite(k.r);
          rgb_of[1] = finite(k.g);
          rgb_of[2] = finite(k.b);
        }
        coincidence.Add(std::size_t(number), key);
        count = number + 1;
      },
      c);
  if (!numbered || coincidence.Any(reinterpret_cast<const float*>(p), std::size_t(count)))
    return nullptr;
  for (vtkIdType t = 0; t <= triangles; ++t) o[t] = 3 * t;
  vtkNew<vtkCellArray> polys;
  polys->SetData(offsets, connectivity);
  if (count < n) {
    points->SetNumberOfPoints(count);
    if (colors) rgb->SetNumberOfTuples(count);
  }
  auto poly_data = vtkSmartPointer<vtkPolyData>::New();
  poly_data->SetPoints(points);
  poly_data->SetPolys(polys);
  if (colors) poly_data->GetPointData()->SetScalars(rgb);
  return poly_data;
}

namespace {

void FinishReducedModel(bool normals_carried) {
  MeshRecordState& m = MeshRecord;
  // The first part can only have shrunk.
  m.BaseVertexCount = std::min(m.BaseVertexCount, m.VertexCount);
  m.BaseTriangleCount = std::min(m.BaseTriangleCount, m.TriangleCount);

  // Tables built on the old numbering are void.
  ClearVertexAdjacencyLists();
  FreeTriangleAdjacency();
  m.VertexAdjacencyStale = 1;
  m.TriangleAdjacencyStale = 1;
  RefreshBoundsCenterExtent();
  if (!normals_carried) ComputeFaceAndVertexNormals();
  if (BorderEdgesReady) RebuildBorderEdges();
  unsigned buffers = kBufferMesh;
  if (m.Colors) buffers |= kBufferColors;
  if (m.TexCoords) buffers |= kBufferTexCoords;
  if (m.GeneratedTexCoords) buffers |= kBufferGeneratedTexCoords;
  if (m.OffsetSurface) buffers |= kBufferOffsetSurface;
  HookUploadBuffers(buffers);
  ModelLoaded = 1;
}

}  // namespace
