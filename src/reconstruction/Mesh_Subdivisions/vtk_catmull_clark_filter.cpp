/*
 * Runs the requested number of Catmull-Clark levels, each one a CatmullClarkStep that reads one
 * poly data and writes the next. A step reads the polygons and builds the edge index. One pass
 * over the cells and one over the edges then gather, per vertex, sums of cell centroids, distinct
 * neighbours and border neighbours. A last pass over the cells makes each face, edge and vertex
 * point the first time a cell needs it, writing float coordinates and quads straight into arrays
 * sized beforehand. CollectNeighborVertices stands apart: it uses the poly data's own
 * point-to-cell links, not the edge index.
 */
#include "reconstruction/Mesh_Subdivisions/vtk_catmull_clark_filter.h"

#include <algorithm>
#include <vector>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "reconstruction/Mesh_Subdivisions/mesh_edges.h"

// Asks the object factory first, like the library's own classes.
vtkObjectFactoryNewMacro(vtkCatmullClarkFilter);

void vtkCatmullClarkFilter::PrintSelf(ostream& os, vtkIndent indent) {
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Number of subdivisions: " << this->NumberOfSubdivisions << "\n";
}

int vtkCatmullClarkFilter::RequestData(vtkInformation*, vtkInformationVector** inputVector,
                                       vtkInformationVector* outputVector) {
  vtkPolyData* input = vtkPolyData::GetData(inputVector[0]);
  vtkPolyData* output = vtkPolyData::GetData(outputVector);
  if (!input || !output) return 0;
  const int n = this->NumberOfSubdivisions;
  // Zero or negative levels return success without touching the output.
  if (n <= 0) return 1;
  // Each level reads the one before; the input itself is never released.
  vtkSmartPointer<vtkPolyData> level = input;
  for (int i = 0; i < n; ++i) {
    auto next = vtkSmartPointer<vtkPolyData>::New();
    // Only the last level writes into the output; each earlier one goes into a fresh poly data
    // that the next pass reads, and reassigning the smart pointer frees the level before.
    CatmullClarkStep(level, i + 1 == n ? output : next.Get());
    level = next;
  }
  return 1;
}

namespace {

// A running sum of 3-vectors, starting at zero; the division by a count happens where the sum is
// used.
struct Accumulator {
  double sum[3] = {0, 0, 0};
  void Add(const double* p) {
    sum[0] += p[0];
    sum[1] += p[1];
    sum[2] += p[2];
  }
};

}  // namespace

void vtkCatmullClarkFilter::CatmullClarkStep(vtkPolyData* input, vtkPolyData* output) {
  PolygonList cells;
  ReadPolygons(input, false, cells);
  const vtkIdType point_count = input->GetNumberOfPoints();
  const vtkIdType cell_count = cells.CellCount();
  EdgeIndex edges;
  BuildEdgeIndex(cells, point_count, edges);
  const vtkIdType edge_count = edges.EdgeCount();

  // Positions are copied once into doubles, so the loops below index them as P[3 * id + axis].
  LargeVector<double> position(3 * size_t(point_count));
  for (vtkIdType i = 0; i < point_count; ++i) input->GetPoint(i, &position[3 * size_t(i)]);
  const double* P = position.data();

  // Face points are the cells' centroids.
  LargeVector<double> centroid(3 * size_t(cell_count), 0.0);
  for (vtkIdType c = 0; c < cell_count; ++c) {
    const vtkIdType m = cells.Size(c);
    const vtkIdType* p = cells.Points(c);
    double* f = &centroid[3 * size_t(c)];
    for (vtkIdType k = 0; k < m; ++k)
      for (int a = 0; a < 3; ++a) f[a] += P[3 * p[k] + a];
    // m is at least 3 because ReadPolygons keeps only such polygons, so the division is defined.
    for (int a = 0; a < 3; ++a) f[a] /= double(m);
  }

  // Per vertex: the centroids of its cells, its distinct neighbours and its
  // border neighbours.
  LargeVector<Accumulator> cell_sum(static_cast<size_t>(point_count)),
      neighbor_sum(static_cast<size_t>(point_count)), border_sum(static_cast<size_t>(point_count));
  LargeVector<int> neighbors(size_t(point_count), 0), border_neighbors(size_t(point_count), 0);
  // A centroid is added once per use of the vertex, so a polygon listing a point twice adds its
  // centroid twice.
  for (vtkIdType c = 0; c < cell_count; ++c)
    for (vtkIdType k = cells.offsets[c]; k < cells.offsets[c + 1]; ++k)
      cell_sum[size_t(cells.connectivity[k])].Add(&centroid[3 * size_t(c)]);
  for (vtkIdType e = 0; e < edge_count; ++e) {
    const vtkIdType a = edges.low[e], b = edges.high[e];
    // An edge from a point to itself (a polygon repeating a point back to back) still gets an edge
    // point, but it adds no neighbour.
    if (a == b) continue;
    neighbor_sum[size_t(a)].Add(P + 3 * b);
    neighbor_sum[size_t(b)].Add(P + 3 * a);
    ++neighbors[size_t(a)];
    ++neighbors[size_t(b)];
    // An edge with a single cell is a border edge, and its other end goes into both ends' border
    // sums.
    if (edges.CellCount(e) == 1) {
      border_sum[size_t(a)].Add(P + 3 * b);
      border_sum[size_t(b)].Add(P + 3 * a);
      ++border_neighbors[size_t(a)];
      ++border_neighbors[size_t(b)];
    }
  }

  // Every cell gives a face point and every edge an edge point; every used
  // vertex a vertex point: the output's size is known before it is filled.
  vtkIdType used_vertices = 0;
  {
    std::vector<char> used(static_cast<size_t>(point_count), 0);
    // Counts the distinct used points: the first visit sets the flag and adds 1, and later visits
    // add 0.
    for (vtkIdType v : cells.connectivity) used_vertices += used[size_t(v)] ? 0 : (used[size_t(v)] = 1);
  }
  const vtkIdType corner_count = vtkIdType(cells.connectivity.size());
  auto out_points = vtkSmartPointer<vtkFloatArray>::New();
  out_points->SetNumberOfComponents(3);
  // This size is exact: edge_point and vertex_point let each edge and each vertex be inserted
  // once, and each cell inserts one face point.
  out_points->SetNumberOfTuples(cell_count + edge_count + used_vertices);
  AdviseOutputHugePages(out_points);
  float* out = out_points->GetPointer(0);
  vtkIdType next_point = 0;
  auto insert = [&](const double* x) {
    float* o = out + 3 * next_point;
    o[0] = float(x[0]);
    o[1] = float(x[1]);
    o[2] = float(x[2]);
    return next_point++;
  };
  LargeVector<vtkIdType> edge_point(size_t(edge_count), -1), vertex_point(size_t(point_count), -1);
  // One quad per corner.
  auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
  offsets->SetNumberOfValues(corner_count + 1);
  auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
  connectivity->SetNumberOfValues(4 * corner_count);
  AdviseOutputHugePages(offsets);
  AdviseOutputHugePages(connectivity);
  vtkIdType* quad_offset = offsets->GetPointer(0);
  vtkIdType* quad = connectivity->GetPointer(0);
  // Every output cell is a quad, so quad q starts at 4q; for example, a triangle plus a square
  // give 7 corners and offsets 0, 4, …, 28.
  for (vtkIdType q = 0; q <= corner_count; ++q) quad_offset[q] = 4 * q;
  std::vector<vtkIdType> corner_edge_point;

  for (vtkIdType c = 0; c < cell_count; ++c) {
    if (c % 4096 == 0) this->UpdateProgress(double(c) / double(cell_count));
    const vtkIdType m = cells.Size(c);
    const vtkIdType* p = cells.Points(c);
    const double* F = &centroid[3 * size_t(c)];
    const vtkIdType face_point = insert(F);

    corner_edge_point.resize(size_t(m));
    for (vtkIdType k = 0; k < m; ++k) {
      const vtkIdType e = edges.corner_edge[size_t(cells.offsets[c] + k)];
      // Points are made when a cell first needs them, and later cells reuse the id, so output ids
      // follow the order of the cells.
      if (edge_point[size_t(e)] < 0) {
        const double* A = P + 3 * p[k];
        const double* B = P + 3 * p[(k + 1) % m];
        // Only the first other cell enters the average; on an edge shared by three or more cells,
        // the rest are left out.
        const vtkIdType other = edges.FirstOther(e, c);
        double E[3];
        if (other < 0) {
          for (int a = 0; a < 3; ++a) E[a] = 0.5 * (A[a] + B[a]);
        } else {
          const double* C = &centroid[3 * size_t(other)];
          for (int a = 0; a < 3; ++a) E[a] = (A[a] + B[a] + F[a] + C[a]) * 0.25;
        }
        edge_point[size_t(e)] = insert(E);
      }
      corner_edge_point[size_t(k)] = edge_point[size_t(e)];
    }

    for (vtkIdType k = 0; k < m; ++k) {
      const vtkIdType v = p[k];
      if (vertex_point[size_t(v)] >= 0) continue;
      const double* V = P + 3 * v;
      double X[3];
      // Exactly two border neighbours: for V at 0 with neighbours at −1 and 1 on a line, the
      // result is 0.75·0 + 0.125·(−1 + 1) = 0.
      if (border_neighbors[size_t(v)] == 2) {
        for (int a = 0; a < 3; ++a) X[a] = 0.75 * V[a] + 0.125 * border_sum[size_t(v)].sum[a];
      } else if (border_neighbors[size_t(v)] > 0 || neighbors[size_t(v)] == 0) {
        std::copy(V, V + 3, X);
      } else {
        // With n distinct neighbours, the centroids and the neighbours each weigh 1/n² and the
        // vertex (n − 2)/n. For n = 4 that is 1/16 for each of four centroids and four neighbours
        // and 1/2 for V, summing to 1. The centroids count once per use, so the weights sum to 1
        // only when the uses equal the neighbours.
        const int n = neighbors[size_t(v)];
        const float inverse_square = 1.0f / float(n * n);
        const float own = float(n - 2) / float(n);
        for (int a = 0; a < 3; ++a)
          X[a] = (cell_sum[size_t(v)].sum[a] + neighbor_sum[size_t(v)].sum[a]) * inverse_square +
                 own * V[a];
      }
      vertex_point[size_t(v)] = insert(X);
    }

    // Corner h of (g, h, o): h, then along (h, o) to the face point and back
    // along (g, h): the cell's own turning sense.
    for (vtkIdType k = 0; k < m; ++k) {
      // corner_edge_point[h] is the edge (p[h], p[h+1]) and corner_edge_point[k] is the edge
      // (p[k], p[h]).
      const vtkIdType h = (k + 1) % m;
      quad[0] = vertex_point[size_t(p[h])];
      quad[1] = corner_edge_point[size_t(h)];
      quad[2] = face_point;
      quad[3] = corner_edge_point[size_t(k)];
      quad += 4;
    }
  }

  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetData(out_points);
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  polys->SetData(offsets, connectivity);
  // Initialize drops whatever the output held, so it ends with points and polygons only.
  output->Initialize();
  output->SetPoints(points);
  output->SetPolys(polys);
  this->UpdateProgress(1.0);
}

// Rebuilds the poly data's links on every call. For each cell using v, it adds the far end of each
// edge touching v, and InsertUniqueId drops later repeats.
vtkIdList* vtkCatmullClarkFilter::CollectNeighborVertices(vtkPolyData* input, vtkIdType v) {
  vtkIdList* result = vtkIdList::New();
  input->BuildLinks();
  vtkIdType cell_count;
  vtkIdType* cell_ids;
  input->GetPointCells(v, cell_count, cell_ids);
  for (vtkIdType i = 0; i < cell_count; ++i) {
    vtkIdType m;
    const vtkIdType* p;
    input->GetCellPoints(cell_ids[i], m, p);
    for (vtkIdType k = 0; k < m; ++k) {
      const vtkIdType a = p[k], b = p[(k + 1) % m];
      if (a == v) result->InsertUniqueId(b);
      if (b == v) result->InsertUniqueId(a);
    }
  }
  return result;
}
