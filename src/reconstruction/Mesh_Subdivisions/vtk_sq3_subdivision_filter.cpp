/*
 * Runs √3 subdivision of a poly data's triangles, one Sqrt3SubdivideLevel per level, from a
 * working copy into a new poly data. A level first builds a Level holding the triangles, edge
 * index, point links and positions. It then writes each input point's relaxed copy at that point's
 * own id, using StencilOf's weights. Next it walks the triangles, making face points on first need
 * through EnsureFacePoint. Each pair of triangles across an interior edge is replaced once by two
 * triangles through both face points; a border edge yields one. Point data is interpolated with
 * the same weights, and new triangles copy their source cell's data when there is any.
 */
#include "reconstruction/Mesh_Subdivisions/vtk_sq3_subdivision_filter.h"

#include <cmath>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkIdList.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "reconstruction/Mesh_Subdivisions/mesh_edges.h"

// Asks the object factory first, like the library's own classes.
vtkObjectFactoryNewMacro(vtkSQ3SubdivisionFilter);

namespace {

// Not exactly a third each: the face point is this weighted sum.
constexpr double kFaceWeights[3] = {0.33333, 0.33333, 0.33334};

}  // namespace

// The triangles of one level with their edges and point links.
struct vtkSQ3SubdivisionFilter::Level {
  // Triangles only, because Build reads with triangles_only.
  PolygonList triangles;
  std::vector<vtkIdType> source_cell;  // the triangle's cell id in the level's input
  EdgeIndex edges;
  PointCells links;
  LargeVector<vtkIdType> face_point;  // -1 until made
  LargeVector<double> positions;       // the input's, 3 per point
  // The new points, 3 floats each, written straight into the output's
  // coordinates: every point gets a relaxed copy and every triangle a face
  // point, so their number is known before the level is made.
  float* out = nullptr;
  // The next free slot in out; it ends at the point count plus the triangle count.
  vtkIdType out_count = 0;
  LargeVector<vtkIdType> out_cells;    // the new triangles, 3 ids each
  bool point_data = false;             // whether there is point data to carry
  // The stencil's scratch, kept from vertex to vertex.
  mutable std::vector<vtkIdType> around, ring;

  // Sum of weight x position over the ids, appended; its id.
  vtkIdType Insert(const vtkIdType* ids, vtkIdType n, const double* weights) {
    // There is no bounds check here, so the caller must size out before any insert; the face
    // weights over three corners give their near-mean.
    double sum[3] = {0, 0, 0};
    for (vtkIdType i = 0; i < n; ++i) {
      const double* x = &positions[3 * size_t(ids[i])];
      for (int a = 0; a < 3; ++a) sum[a] += weights[i] * x[a];
    }
    float* o = out + 3 * out_count;
    o[0] = float(sum[0]);
    o[1] = float(sum[1]);
    o[2] = float(sum[2]);
    return out_count++;
  }

  // Resets every member the level reads; triangle ids are valid point ids because ReadPolygons
  // drops the others.
  void Build(vtkPolyData* input) {
    ReadPolygons(input, true, triangles, &source_cell);
    const vtkIdType n = input->GetNumberOfPoints();
    positions.resize(3 * size_t(n));
    for (vtkIdType i = 0; i < n; ++i) input->GetPoint(i, &positions[3 * size_t(i)]);
    out_cells.clear();
    // A closed mesh of T triangles gives 3T new triangles, which is 9T ids.
    out_cells.reserve(9 * size_t(triangles.CellCount()));
    point_data = input->GetPointData()->GetNumberOfArrays() > 0;
    BuildEdgeIndex(triangles, input->GetNumberOfPoints(), edges);
    BuildPointCells(triangles, input->GetNumberOfPoints(), links);
    face_point.assign(size_t(triangles.CellCount()), -1);
  }
  bool Has(vtkIdType t, vtkIdType p) const {
    const vtkIdType* q = triangles.Points(t);
    return q[0] == p || q[1] == p || q[2] == p;
  }
  // The triangles around v that also use x, except `skip`, ascending.
  void EdgeCells(vtkIdType v, vtkIdType x, vtkIdType skip, std::vector<vtkIdType>& out) const {
    // The links list a cell once per use of v, so a triangle holding v twice can appear twice.
    out.clear();
    const vtkIdType* cells = links.Cells(v);
    for (vtkIdType i = 0; i < links.Count(v); ++i)
      if (cells[i] != skip && Has(cells[i], x)) out.push_back(cells[i]);
  }
  // The first point of t that is neither a nor b.
  vtkIdType ThirdPoint(vtkIdType t, vtkIdType a, vtkIdType b) const {
    // With a == b this is the first point other than a; a triangle with no such point returns its
    // first point.
    const vtkIdType* q = triangles.Points(t);
    for (int k = 0; k < 3; ++k)
      if (q[k] != a && q[k] != b) return q[k];
    return q[0];
  }
};

void vtkSQ3SubdivisionFilter::PrintSelf(ostream& os, vtkIndent indent) {
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Number of subdivisions: " << this->NumberOfSubdivisions << endl;
}

int vtkSQ3SubdivisionFilter::RequestData(vtkInformation*, vtkInformationVector** inputVector,
                                         vtkInformationVector* outputVector) {
  vtkPolyData* input = vtkPolyData::GetData(inputVector[0]);
  vtkPolyData* output = vtkPolyData::GetData(outputVector);
  if (!input) {
    vtkErrorMacro(<< "Input is NULL");
    return 0;
  }
  if (!output) return 0;
  // Without points or cells, the output is left as it was.
  if (input->GetNumberOfPoints() < 1 || input->GetNumberOfCells() < 1) return 1;

  auto working = vtkSmartPointer<vtkPolyData>::New();
  // The levels read and replace this copy, never the input.
  working->CopyStructure(input);
  working->GetPointData()->PassData(input->GetPointData());
  working->GetCellData()->PassData(input->GetCellData());

  for (int level = 0; level < this->NumberOfSubdivisions; ++level) {
    const vtkIdType points = working->GetNumberOfPoints();
    const vtkIdType cells = working->GetNumberOfCells();
    vtkNew<vtkPoints> new_points;
    vtkNew<vtkPointData> new_point_data;
    // These are initial sizes only; both arrays grow in steps of 1000 when new ids pass them.
    new_point_data->InterpolateAllocate(working->GetPointData(), 2 * points, 1000);
    vtkNew<vtkCellData> new_cell_data;
    new_cell_data->CopyAllocate(working->GetCellData(), 3 * cells, 1000);
    vtkNew<vtkCellArray> new_cells;
    Sqrt3SubdivideLevel(new_points, new_point_data, new_cells, working, new_cell_data);

    auto next = vtkSmartPointer<vtkPolyData>::New();
    next->SetPoints(new_points);
    next->SetPolys(new_cells);
    next->GetPointData()->PassData(new_point_data);
    next->GetCellData()->PassData(new_cell_data);
    next->Squeeze();
    working = next;
  }

  // Only points and polygons reach the output; with no levels these come from the copy of the
  // input.
  output->SetPoints(working->GetPoints());
  output->SetPolys(working->GetPolys());
  output->GetPointData()->PassData(working->GetPointData());
  output->GetCellData()->PassData(working->GetCellData());
  return 1;
}

void vtkSQ3SubdivisionFilter::Sqrt3SubdivideLevel(vtkPoints* new_points,
                                                  vtkPointData* new_point_data,
                                                  vtkCellArray* new_cells, vtkPolyData* input,
                                                  vtkCellData* new_cell_data) {
  Level level;
  level.Build(input);
  vtkPointData* point_data = input->GetPointData();
  vtkCellData* cell_data = input->GetCellData();
  const vtkIdType point_count = input->GetNumberOfPoints();
  const vtkIdType triangle_count = level.triangles.CellCount();
  const double total = double(point_count + triangle_count);
  vtkNew<vtkFloatArray> coordinates;
  coordinates->SetNumberOfComponents(3);
  coordinates->SetNumberOfTuples(point_count + triangle_count);
  AdviseOutputHugePages(coordinates);
  // Insert writes through this pointer straight into the coordinates array.
  level.out = coordinates->GetPointer(0);

  // The relaxed copy of point i gets id i.
  vtkNew<vtkIdList> ids;
  std::vector<double> weights;
  // Points are appended in id order to an empty array, so point i's copy gets id i and the old
  // triangles' ids still name the relaxed points.
  for (vtkIdType i = 0; i < point_count; ++i) {
    if (i % 4096 == 0) this->UpdateProgress(double(i) / total);
    StencilOf(level, i, ids, weights);
    const vtkIdType id = level.Insert(ids->GetPointer(0), ids->GetNumberOfIds(), weights.data());
    if (level.point_data) new_point_data->InterpolatePoint(point_data, id, ids, weights.data());
  }

  // Each new triangle copies the cell data of the triangle it comes from.
  const bool cell_copy = cell_data->GetNumberOfArrays() > 0;
  // The new triangle's id is the number already stored, so its cell data lands at the matching
  // index.
  auto add = [&](vtkIdType a, vtkIdType b, vtkIdType c, vtkIdType source) {
    if (cell_copy)
      new_cell_data->CopyData(cell_data, source, vtkIdType(level.out_cells.size() / 3));
    level.out_cells.push_back(a);
    level.out_cells.push_back(b);
    level.out_cells.push_back(c);
  };
  const EdgeIndex& edges = level.edges;
  for (vtkIdType c = 0; c < triangle_count; ++c) {
    if (c % 4096 == 0) this->UpdateProgress(double(point_count + c) / total);
    const vtkIdType* p = level.triangles.Points(c);
    const vtkIdType source = level.source_cell[size_t(c)];
    const vtkIdType fc = EnsureFacePoint(p, c, level, input, new_point_data, nullptr);
    // Edges (p2, p0), (p0, p1), (p1, p2): corners 2, 0, 1.
    static constexpr int kCorner[3] = {2, 0, 1};
    for (int k : kCorner) {
      const vtkIdType a = p[k], b = p[(k + 1) % 3];
      const vtkIdType e = edges.corner_edge[size_t(level.triangles.offsets[c] + k)];
      const vtkIdType d = edges.FirstOther(e, c);
      // A border edge keeps its two ends and gains one triangle (a, b, fc).
      if (d < 0) {
        add(a, b, fc, source);
        continue;
      }
      // The pair (c, d) was joined before when d came first and one of its
      // edges led to c, or when an earlier edge of c led to d.
      bool joined = false;
      // For example, take triangles 0 and 1 sharing an edge. At c = 0 the pair is new and adds two
      // triangles. At c = 1, d = 0 < 1 and an edge of 0 leads to 1, so nothing is added.
      if (d < c)
        for (int j = 0; j < 3 && !joined; ++j)
          joined = edges.FirstOther(edges.corner_edge[size_t(level.triangles.offsets[d] + j)], d) == c;
      for (int j : kCorner) {
        if (j == k || joined) break;
        joined = edges.FirstOther(edges.corner_edge[size_t(level.triangles.offsets[c] + j)], c) == d;
      }
      // EnsureFacePoint returns the cached id when d's point exists, so this adds nothing for an
      // already joined pair.
      const vtkIdType fd =
          EnsureFacePoint(level.triangles.Points(d), d, level, input, new_point_data, nullptr);
      if (joined) continue;
      // The shared edge (a, b) is replaced by (fc, fd); both triangles take the cell data of c's
      // source cell.
      add(a, fd, fc, source);
      add(fc, fd, b, source);
    }
  }

  new_points->SetData(coordinates);
  const vtkIdType triangles_out = vtkIdType(level.out_cells.size() / 3);
  vtkNew<vtkIdTypeArray> offsets, connectivity;
  offsets->SetNumberOfValues(triangles_out + 1);
  connectivity->SetNumberOfValues(3 * triangles_out);
  AdviseOutputHugePages(offsets);
  AdviseOutputHugePages(connectivity);
  // Every output cell is a triangle, so offsets step by 3.
  for (vtkIdType t = 0; t <= triangles_out; ++t) offsets->SetValue(t, 3 * t);
  std::copy(level.out_cells.begin(), level.out_cells.end(), connectivity->GetPointer(0));
  new_cells->SetData(offsets, connectivity);
  this->UpdateProgress(1.0);
}

vtkIdType vtkSQ3SubdivisionFilter::EnsureFacePoint(const vtkIdType* p, vtkIdType cell,
                                                   Level& level, vtkPolyData* input,
                                                   vtkPointData* new_point_data,
                                                   vtkPoints* new_points) {
  // This is a reference into the cache, so the assignment below records the id.
  vtkIdType& id = level.face_point[size_t(cell)];
  if (id >= 0) return id;
  static const vtkIdType kCorners = 3;
  id = level.Insert(p, kCorners, kFaceWeights);
  if (level.point_data) {
    vtkPointData* point_data = input->GetPointData();
    // The relaxed vertices keep the input's point data.
    for (int k = 0; k < 3; ++k) new_point_data->CopyData(point_data, p[k], p[k]);
    vtkNew<vtkIdList> ids;
    ids->SetNumberOfIds(3);
    for (int k = 0; k < 3; ++k) ids->SetId(k, p[k]);
    // Point data uses the same weights as the position, so the data follows the point.
    double weights[3] = {kFaceWeights[0], kFaceWeights[1], kFaceWeights[2]};
    new_point_data->InterpolatePoint(point_data, id, ids, weights);
  }
  return id;
}

vtkIdType vtkSQ3SubdivisionFilter::InsertWeightedPoint(vtkIdList* ids, vtkPoints* source,
                                                       vtkPoints* target, const double* weights) {
  // weights needs one entry per id; unlike Level::Insert, this reads and appends through vtkPoints
  // and returns the new id.
  double sum[3] = {0, 0, 0};
  double x[3];
  for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) {
    source->GetPoint(ids->GetId(i), x);
    for (int a = 0; a < 3; ++a) sum[a] += weights[i] * x[a];
  }
  return target->InsertNextPoint(sum);
}

void vtkSQ3SubdivisionFilter::ComputeVertexStencil(vtkIdType v, vtkPolyData* input, vtkIdList* ids,
                                                   std::vector<double>& weights) {
  // Builds a whole Level for one vertex, so each call pays for the edge index and links of the
  // entire input.
  Level level;
  level.Build(input);
  StencilOf(level, v, ids, weights);
}

void vtkSQ3SubdivisionFilter::StencilOf(const Level& level, vtkIdType v, vtkIdList* ids,
                                        std::vector<double>& weights) {
  ids->Reset();
  weights.clear();
  // loop is the number of uses of v.
  const vtkIdType loop = level.links.Count(v);
  if (loop < 1) {
    vtkWarningMacro(<< "numCellsInLoop < 1: " << loop);
    // Unused points stay where they are rather than fall to the origin.
    ids->InsertNextId(v);
    weights.push_back(1.0);
    return;
  }
  // The walk starts at the lowest cell using v, from its first point other than v.
  const vtkIdType first_cell = level.links.Cells(v)[0];
  const vtkIdType start = level.ThirdPoint(first_cell, v, v);
  std::vector<vtkIdType>& around = level.around;
  // around holds every cell using both v and start, lowest first: the walk goes forward through
  // around[0], and for a border it goes back through around[1].
  level.EdgeCells(v, start, -1, around);
  vtkIdType d = around.empty() ? first_cell : around[0];
  const vtkIdType backward = around.size() > 1 ? around[1] : -1;

  std::vector<vtkIdType>& ring = level.ring;
  ring.assign(1, start);
  vtkIdType c = start;
  bool border = false;
  vtkIdType first_border = -1;
  // Each step crosses triangle d from edge (v, c) to its third point l, then looks for the single
  // other triangle on edge (v, l); zero or several mark a border. The use count bounds the steps.
  for (vtkIdType step = 0; step < loop; ++step) {
    const vtkIdType l = level.ThirdPoint(d, v, c);
    ring.push_back(l);
    if (l == start) break;  // the ring closed
    level.EdgeCells(v, l, d, around);
    if (around.size() != 1) {
      border = true;
      first_border = l;
      break;
    }
    d = around[0];
    c = l;
  }

  // A border vertex keeps 3/4 of itself plus 1/8 of each border end; the other end is start itself
  // when the edge (v, start) has one triangle.
  if (border) {
    vtkIdType second_border = start;
    if (backward >= 0) {
      d = backward;
      c = start;
      for (vtkIdType step = 0; step < loop; ++step) {
        const vtkIdType l = level.ThirdPoint(d, v, c);
        second_border = l;
        level.EdgeCells(v, l, d, around);
        if (around.size() != 1) break;
        d = around[0];
        c = l;
      }
    }
    ids->InsertNextId(first_border);
    ids->InsertNextId(second_border);
    ids->InsertNextId(v);
    weights = {0.125, 0.125, 0.75};
    return;
  }

  // A closed ring holds start at both ends, so n is the neighbour count.
  const vtkIdType n = vtkIdType(ring.size()) - 1;
  // For n ≤ 3, beta is 3/16; otherwise beta = (5/8 − t²)/n with t = 3/8 + cos(2π/n)/4. For n = 6,
  // t = 0.5 and beta = 0.0625, so v keeps 0.625; for n = 3, v keeps 0.4375.
  float beta = 0.1875f;
  if (n > 3) {
    const float t = 0.375f + 0.25f * std::cos(6.28318530717958f / float(n));
    beta = (0.625f - t * t) / float(n);
  }
  for (vtkIdType i = 0; i < n; ++i) {
    ids->InsertNextId(ring[size_t(i)]);
    weights.push_back(beta);
  }
  ids->InsertNextId(v);
  weights.push_back(1.0 - double(n) * double(beta));
}
