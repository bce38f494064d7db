#pragma once
// Catmull-Clark refinement of a poly data's polygons: per level every m-gon
// becomes m quads around its face point. The output holds points and
// polygons only (no point or cell data). Quads keep the orientation of the
// cell they come from. A border edge's point is its midpoint and a border
// vertex moves to 3/4 of itself plus 1/8 of each border neighbour, so that
// open meshes refine like closed ones (the same result wherever the mesh
// lies); a vertex on more than two border edges stays where it is.
#include <vtkPolyDataAlgorithm.h>

class vtkIdList;

class vtkCatmullClarkFilter : public vtkPolyDataAlgorithm {
 public:
  static vtkCatmullClarkFilter* New();
  vtkTypeMacro(vtkCatmullClarkFilter, vtkPolyDataAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  vtkSetMacro(NumberOfSubdivisions, int);
  vtkGetMacro(NumberOfSubdivisions, int);

  // One level from input into output (which is overwritten).
  void CatmullClarkStep(vtkPolyData* input, vtkPolyData* output);
  // The distinct points joined to v by an edge of a polygon that uses v, in
  // the order the polygons around v meet them; a new list (the caller
  // deletes it).
  static vtkIdList* CollectNeighborVertices(vtkPolyData* input, vtkIdType v);

 protected:
  vtkCatmullClarkFilter() = default;
  ~vtkCatmullClarkFilter() override = default;
  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  int NumberOfSubdivisions = 1;

 private:
  vtkCatmullClarkFilter(const vtkCatmullClarkFilter&) = delete;
  void operator=(const vtkCatmullClarkFilter&) = delete;
};
