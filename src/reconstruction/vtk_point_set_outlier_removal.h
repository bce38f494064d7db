#pragma once
// Thins a point set by dropping the given fraction of its points that lie
// farthest from their nearest neighbour (isolated points go first). The
// output holds the kept points in ascending order of that distance (ties in
// input order), one vertex cell per point, and no point or cell data.

#include <vtkPolyDataAlgorithm.h>

class vtkPointSetOutlierRemoval : public vtkPolyDataAlgorithm {
 public:
  static vtkPointSetOutlierRemoval* New();
  vtkTypeMacro(vtkPointSetOutlierRemoval, vtkPolyDataAlgorithm);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // The fraction of the input points to drop, 0 to 1.
  vtkSetClampMacro(OutlierFraction, double, 0.0, 1.0);

 protected:
  vtkPointSetOutlierRemoval() = default;
  ~vtkPointSetOutlierRemoval() override = default;

  int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

  double OutlierFraction = 0.0;

 private:
  vtkPointSetOutlierRemoval(const vtkPointSetOutlierRemoval&) = delete;
  void operator=(const vtkPointSetOutlierRemoval&) = delete;
};
