/*
 * Runs the geometry library's hole filler and its two smoothers on the current mesh, each inside
 * the menu-command frame of RunLibraryCommand. Hole filling cleans the model's poly data, fills
 * the holes, turns the filler's new triangles to agree with their neighbours and replaces the
 * model. Smoothing builds poly data from the model's arrays, runs one filter and copies the moved
 * points back in place, putting border points back when asked. Each filter runs through a
 * ProgressRelay between ProgressBegin and ProgressEnd.
 */
#include "reconstruction/library_smoothing.h"

#include <algorithm>
#include <deque>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFillHolesFilter.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_replacement.h"
#include "model/poly_data_bridge.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "reconstruction/Mesh_Subdivisions/mesh_edges.h"
#include "reconstruction/library_pipeline.h"
#include "reconstruction/model_reduction.h"

namespace {

// The filler appends its triangles after the mesh's own, in no particular
// turning sense: each new triangle takes the sense of a neighbour already
// in place (an edge is run in opposite directions by its two triangles),
// spreading from the rim inwards.
void OrientFilledTriangles(vtkPolyData* result, vtkIdType original) {
  PolygonList cells;
  ReadPolygons(result, false, cells);
  const vtkIdType count = cells.CellCount();
  // The filler added no cells, so every polygon is the mesh's own and keeps its sense.
  if (original >= count) return;
  EdgeIndex edges;
  BuildEdgeIndex(cells, result->GetNumberOfPoints(), edges);
  // placed marks cells whose sense is settled, and flipped marks those to be reversed. The mesh's
  // own cells are seeded as placed and never flipped, so the breadth-first search spreads only
  // into the filler's cells.
  std::vector<char> placed(size_t(count), 0), flipped(size_t(count), 0);
  std::deque<vtkIdType> queue;
  for (vtkIdType c = 0; c < original; ++c) {
    placed[size_t(c)] = 1;
    queue.push_back(c);
  }
  // Whether cell c, as read, runs from a to b.
  auto runs = [&](vtkIdType c, vtkIdType a, vtkIdType b) {
    const vtkIdType m = cells.Size(c);
    const vtkIdType* p = cells.Points(c);
    for (vtkIdType k = 0; k < m; ++k)
      if (p[k] == a && p[(k + 1) % m] == b) return true;
    return false;
  };
  while (!queue.empty()) {
    const vtkIdType c = queue.front();
    queue.pop_front();
    const vtkIdType m = cells.Size(c);
    const vtkIdType* p = cells.Points(c);
    for (vtkIdType k = 0; k < m; ++k) {
      vtkIdType a = p[k], b = p[(k + 1) % m];
      // A flipped cell's edges are read backwards, as they will run once it is reversed.
      if (flipped[size_t(c)]) std::swap(a, b);
      const vtkIdType e = edges.corner_edge[size_t(cells.offsets[c] + k)];
      // Only an edge of two polygons says how the other must turn.
      if (edges.CellCount(e) != 2) continue;
      const vtkIdType d = edges.FirstOther(e, c);
      if (placed[size_t(d)]) continue;
      // Two neighbours agree when they run their shared edge in opposite directions. With c
      // running 3 to 7, a neighbour read as 7 to 3 stays as it is, and one read as 3 to 7 is
      // flipped.
      flipped[size_t(d)] = runs(d, a, b) ? 1 : 0;
      placed[size_t(d)] = 1;
      queue.push_back(d);
    }
  }
  // Only cells from original on can be flipped. A new triangle that no two-cell edge reaches stays
  // as read.
  for (vtkIdType c = original; c < count; ++c)
    if (flipped[size_t(c)]) {
      vtkIdType* q = cells.connectivity.data() + cells.offsets[c];
      std::reverse(q, q + cells.Size(c));
    }
  // The polygons are written back from the edited lists, replacing the result's cell array.
  vtkNew<vtkCellArray> polys;
  polys->AllocateExact(count, vtkIdType(cells.connectivity.size()));
  for (vtkIdType c = 0; c < count; ++c) polys->InsertNextCell(cells.Size(c), cells.Points(c));
  result->SetPolys(polys);
}

}  // namespace

void FillMeshHoles(double hole_size) {
  const MeshRecordState& m = MeshRecord;
  // Nothing is done, and no busy flag is set, without triangles or vertices.
  if (!m.Triangles || m.TriangleCount < 1 || m.VertexCount < 1) return;
  RunLibraryCommand(BusyFlags.FillingHoles, false, [hole_size] {
    vtkSmartPointer<vtkPolyData> input = ModelPolyData();
    if (!input) return;
    // This is read before the work, so the replacement keeps colours only when the model had them.
    const bool had_colors = MeshRecord.Colors != nullptr;
    ProgressBegin();
    ProgressRelay progress;
    vtkSmartPointer<vtkCleanPolyData> clean = MakeCleanPass(nullptr, input);
    progress.Prepare(clean, false);
    progress.Update(clean);
    // The filler appends after the cleaned mesh's polygons, so this count divides the old cells
    // from the new ones for OrientFilledTriangles.
    const vtkIdType original = clean->GetOutput()->GetNumberOfPolys();
    vtkNew<vtkFillHolesFilter> fill;
    fill->SetInputConnection(clean->GetOutputPort());
    fill->SetHoleSize(hole_size);
    progress.Prepare(fill);
    progress.Update(fill);
    auto result = vtkSmartPointer<vtkPolyData>::New();
    // The shallow copy holds its own reference to the output, so it stays valid after the filters
    // go out of scope.
    result->ShallowCopy(fill->GetOutput());
    ProgressEnd();
    // The model's poly data is let go before the model is replaced.
    input = nullptr;
    // Orientation needs at least two points and one polygon. Smaller results go to the replacement
    // as they are.
    if (result->GetNumberOfPoints() >= 2 && result->GetNumberOfPolys() >= 1)
      OrientFilledTriangles(result, original);
    if (!ReplaceModelWithPolyData(result, false, had_colors))
      platform::ShowError("Error", kNoHoleFilledText);
  });
}

void SmoothMeshVtk(bool laplacian, const VtkSmoothingParameters& p) {
  if (ScanningActive) {
    platform::ShowInformation("Warning", kStopScanningFirstText);
    return;
  }
  MeshRecordState& m = MeshRecord;
  if (!m.Positions || !m.Triangles || m.VertexCount < 2 || m.TriangleCount < 1) return;
  vtkSmartPointer<vtkPolyData> input;
  // A failed build leaves the model untouched and shows nothing.
  if (!PolyDataFromMesh(nullptr, input, m.Positions, m.Triangles, m.VertexCount, m.TriangleCount))
    return;
  vtkSmartPointer<vtkPolyDataAlgorithm> filter;
  if (laplacian) {
    auto f = vtkSmartPointer<vtkSmoothPolyDataFilter>::New();
    f->SetNumberOfIterations(p.iterations);
    f->SetFeatureAngle(p.feature_angle);
    f->SetEdgeAngle(p.edge_angle);
    f->SetRelaxationFactor(p.factor);
    f->SetFeatureEdgeSmoothing(p.smooth_edge);
    f->SetBoundarySmoothing(!p.exclude_border);
    filter = f;
  } else {
    auto f = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    f->SetNumberOfIterations(p.iterations);
    f->SetFeatureAngle(p.feature_angle);
    f->SetEdgeAngle(p.edge_angle);
    f->SetPassBand(p.factor);
    f->NonManifoldSmoothingOn();
    f->NormalizeCoordinatesOn();
    f->SetFeatureEdgeSmoothing(p.smooth_edge);
    f->SetBoundarySmoothing(!p.exclude_border);
    filter = f;
  }
  filter->SetInputData(input);
  ProgressBegin();
  ProgressRelay progress;
  progress.Prepare(filter);
  progress.Update(filter);
  ProgressEnd();
  vtkPolyData* output = filter->GetOutput();
  // The smoothers move points and keep them all, in order.
  if (output->GetNumberOfPoints() != m.VertexCount) return;
  // "Exclude Border" promises borders that stay: the library's windowed-sinc
  // filter moves them even with boundary smoothing off, so they are put back.
  std::vector<char> keep;
  // The border flags come from the input, which still holds the unmoved positions and the
  // triangles.
  if (p.exclude_border) keep = BorderPointFlags(input);
  // The border positions are saved before the output overwrites m.Positions. With exclude_border
  // off, keep is empty and both loops do nothing.
  std::vector<Vec3f> kept;
  for (size_t v = 0; v < keep.size(); ++v)
    if (keep[v]) kept.push_back(m.Positions[v]);
  PointsFromVtkPoints(output->GetPoints(), m.Positions);
  // kept is consumed in the same vertex order in which it was filled, so each border vertex gets
  // its own position back.
  auto next = kept.begin();
  for (size_t v = 0; v < keep.size(); ++v)
    if (keep[v]) m.Positions[v] = *next++;
  // Counts and triangles are unchanged, so the model is refreshed in place rather than replaced.
  RefreshAfterInPlaceEdit();
}

void ApplyVtkSmoothing(bool laplacian, const VtkSmoothingParameters& parameters) {
  // This is not refused while scanning here, because SmoothMeshVtk shows its own warning then.
  RunLibraryCommand(BusyFlags.Smoothing, false,
                    [&] { SmoothMeshVtk(laplacian, parameters); });
}
