#pragma once
// How far the points of one data set lie from another's surface: for the
// cross-checks that hold two surfaces against each other.
#include <algorithm>
#include <cmath>

#include <vtkCellLocator.h>
#include <vtkDataSet.h>
#include <vtkNew.h>

namespace testing_support {

struct SurfaceGap {
  double mean = 0, max = 0;
};

// From every point of `from` to the nearest point of `to`'s cells.
inline SurfaceGap GapToSurface(vtkDataSet* from, vtkDataSet* to) {
  vtkNew<vtkCellLocator> locator;
  locator->SetDataSet(to);
  locator->BuildLocator();
  SurfaceGap gap;
  for (vtkIdType i = 0; i < from->GetNumberOfPoints(); ++i) {
    double x[3], closest[3], d2;
    vtkIdType cell;
    int sub;
    from->GetPoint(i, x);
    locator->FindClosestPoint(x, closest, cell, sub, d2);
    gap.mean += std::sqrt(d2);
    gap.max = std::max(gap.max, std::sqrt(d2));
  }
  if (from->GetNumberOfPoints() > 0) gap.mean /= double(from->GetNumberOfPoints());
  return gap;
}

}  // namespace testing_support
