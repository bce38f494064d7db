#include "reconstruction/vtk_point_set_outlier_removal.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include <vtkCellArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "reconstruction/nearest_neighbor.h"

// Asks the object factory first, like the library's own classes.
vtkObjectFactoryNewMacro(vtkPointSetOutlierRemoval);

void vtkPointSetOutlierRemoval::PrintSelf(ostream& os, vtkIndent indent) {
  this->Superclass::PrintSelf(os, indent);
}

int vtkPointSetOutlierRemoval::RequestData(vtkInformation*, vtkInformationVector** inputVector,
                                           vtkInformationVector* outputVector) {
  vtkPolyData* input = vtkPolyData::GetData(inputVector[0]);
  vtkPolyData* output = vtkPolyData::GetData(outputVector);
  if (!input || !output) return 0;

  const vtkIdType n = input->GetNumberOfPoints();
  std::vector<double> xyz(3 * static_cast<size_t>(n));
  for (vtkIdType i = 0; i < n; ++i) input->GetPoint(i, &xyz[3 * i]);
  const std::vector<double> distance = NearestNeighborSquaredDistances(xyz.data(), n);

  std::vector<vtkIdType> order(n);
  std::iota(order.begin(), order.end(), vtkIdType{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](vtkIdType a, vtkIdType b) { return distance[a] < distance[b]; });

  const auto kept = static_cast<vtkIdType>(static_cast<double>(n) * (1.0 - this->OutlierFraction));
  vtkNew<vtkPoints> points;
  points->SetNumberOfPoints(kept);
  vtkNew<vtkCellArray> vertices;
  vertices->AllocateExact(kept, kept);
  for (vtkIdType k = 0; k < kept; ++k) {
    points->SetPoint(k, &xyz[3 * order[k]]);
    vertices->InsertNextCell(1, &k);
  }
  vtkNew<vtkPolyData> result;
  result->SetPoints(points);
  result->SetVerts(vertices);
  output->ShallowCopy(result);
  return 1;
}
