/*
 * A pipeline filter that keeps the points lying closest to their nearest neighbour. It reads the
 * input coordinates as floats in place or through a double copy, and gets each point's squared
 * nearest-neighbour distance. It then sorts (distance, index) pairs and writes the first kept
 * points into a new float point set with one vertex cell each.
 */
#include "reconstruction/vtk_point_set_outlier_removal.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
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
  // The model's float points are read in place; others through a double copy.
  vtkFloatArray* floats =
      n > 0 ? vtkFloatArray::FastDownCast(input->GetPoints()->GetData()) : nullptr;
  std::vector<double> copy;
  // With no points, floats is null and the copy stays empty, so every later loop runs zero times
  // and the output is empty.
  if (!floats) {
    copy.resize(3 * static_cast<size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) input->GetPoint(i, &copy[3 * i]);
  }
  const float* in_floats = floats ? floats->GetPointer(0) : nullptr;
  const std::vector<double> distance = floats ? NearestNeighborSquaredDistances(in_floats, n)
                                              : NearestNeighborSquaredDistances(copy.data(), n);

  // Ascending distance, ties in input order: sorting (distance, index) pairs
  // gives that order and keeps the comparisons on contiguous memory.
  std::vector<std::pair<double, vtkIdType>> order(n);
  for (vtkIdType i = 0; i < n; ++i) order[i] = {distance[i], i};
  std::sort(order.begin(), order.end());

  // The count truncates: n = 10 with fraction 0.25 gives 7.5, so 7 points are kept; fraction 0
  // keeps all, fraction 1 keeps none.
  const auto kept = static_cast<vtkIdType>(static_cast<double>(n) * (1.0 - this->OutlierFraction));
  vtkNew<vtkPoints> points;
  points->SetNumberOfPoints(kept);
  vtkNew<vtkIdTypeArray> offsets, connectivity;
  // Cell k spans connectivity[offsets[k] .. offsets[k+1]), here just point k, so the last offset
  // must equal kept.
  offsets->SetNumberOfValues(kept + 1);
  connectivity->SetNumberOfValues(kept);
  // New vtkPoints default to float storage, which is why the output is written through a raw float
  // pointer.
  float* out = vtkFloatArray::FastDownCast(points->GetData())->GetPointer(0);
  for (vtkIdType k = 0; k < kept; ++k) {
    const vtkIdType i = order[k].second;
    for (int a = 0; a < 3; ++a)
      out[3 * k + a] = in_floats ? in_floats[3 * i + a] : static_cast<float>(copy[3 * i + a]);
    offsets->SetValue(k, k);
    connectivity->SetValue(k, k);
  }
  offsets->SetValue(kept, kept);
  vtkNew<vtkCellArray> vertices;
  vertices->SetData(offsets, connectivity);
  vtkNew<vtkPolyData> result;
  result->SetPoints(points);
  result->SetVerts(vertices);
  // Only the new points and vertices reach the output; the input's point and cell data are not
  // carried over.
  output->ShallowCopy(result);
  return 1;
}
