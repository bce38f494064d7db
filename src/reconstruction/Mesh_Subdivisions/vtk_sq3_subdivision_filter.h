#pragma once
// Square-root-of-three subdivision of a poly data's triangles: per level
// every triangle gets its face point, every vertex is relaxed with Loop's
// weights (border vertices with 1/8, 1/8, 3/4 of their border neighbours and
// themselves), and the triangles are rebuilt by joining the face points of
// neighbouring triangles across each edge: a closed mesh triples its
// triangles. Other cells are dropped. Point data is interpolated with the
// same weights; new triangles copy the cell data of the triangle they come
// from.
#include <vector>

#include <vtkPolyDataAlgorithm.h>

class vtkCellArray;
class vtkCellData;
class vtkIdList;
class vtkPointData;
class vtkPoints;
struct EdgeIndex;
struct PointCells;
struct PolygonList;

class vtkSQ3SubdivisionFilter : public vtkPolyDataAlgorithm {
 public:
  static vtkSQ3SubdivisionFilter* New();
  vtkTypeMacro(vtkSQ3SubdivisionFilter, vtkPolyDataAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  vtkSetMacro(NumberOfSubdivisions, int);
  vtkGetMacro(NumberOfSubdivisions, int);

  // One level of `input` into the new points, point data, cells and cell data.
  void Sqrt3SubdivideLevel(vtkPoints* new_points, vtkPointData* new_point_data,
                           vtkCellArray* new_cells, vtkPolyData* input,
                           vtkCellData* new_cell_data);
  // The ids and weights of the relaxed position of v. A point that no
  // triangle uses keeps its place (after a warning).
  void ComputeVertexStencil(vtkIdType v, vtkPolyData* input, vtkIdList* ids,
                            std::vector<double>& weights);
  // Inserts the weighted sum of the points and returns its id.
  static vtkIdType InsertWeightedPoint(vtkIdList* ids, vtkPoints* source, vtkPoints* target,
                                       const double* weights);

 protected:
  vtkSQ3SubdivisionFilter() = default;
  ~vtkSQ3SubdivisionFilter() override = default;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  int NumberOfSubdivisions = 1;

 private:
  struct Level;
  void StencilOf(const Level& level, vtkIdType v, vtkIdList* ids, std::vector<double>& weights);
  vtkIdType EnsureFacePoint(const vtkIdType* p, vtkIdType cell, Level& level, vtkPolyData* input,
                            vtkPointData* new_point_data, vtkPoints* new_points);

  vtkSQ3SubdivisionFilter(const vtkSQ3SubdivisionFilter&) = delete;
  void operator=(const vtkSQ3SubdivisionFilter&) = delete;
};
