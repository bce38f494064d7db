#include "reconstruction/model_reduction.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include "model/adjacency.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/model_replacement.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"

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
  // The first part can only have shrunk.
  m.BaseVertexCount = std::min(m.BaseVertexCount, m.VertexCount);
  m.BaseTriangleCount = std::min(m.BaseTriangleCount, m.TriangleCount);

  // Tables built on the old numbering are void.
  ClearVertexAdjacencyLists();
  FreeTriangleAdjacency();
  m.VertexAdjacencyStale = 1;
  m.TriangleAdjacencyStale = 1;
  RefreshBoundsCenterExtent();
  ComputeFaceNormals(m.FaceNormals, m.TriangleCount, m.Positions, m.Triangles);
  UpdateVertexNormals();
  if (BorderEdgesReady) RebuildBorderEdges();
  unsigned buffers = kBufferMesh;
  if (m.Colors) buffers |= kBufferColors;
  if (m.TexCoords) buffers |= kBufferTexCoords;
  if (m.GeneratedTexCoords) buffers |= kBufferGeneratedTexCoords;
  if (m.OffsetSurface) buffers |= kBufferOffsetSurface;
  HookUploadBuffers(buffers);
  ModelLoaded = 1;
  return true;
}
