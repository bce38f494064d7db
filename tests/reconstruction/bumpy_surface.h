#pragma once
// A square plane with irregular bumps (random centres, heights and signs,
// radius 1.5), as a triangulated grid in float precision, and rigid motions
// of it: the registration tests' and benchmark's known-motion pair.
#include <cmath>
#include <random>
#include <vector>

#include <vtkCellArray.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace testing_support {

// n x n vertices over side x side centred at the origin; 2 (n - 1)^2 triangles.
// `area_per_bump`: the plane's area over the number of bumps.
inline vtkSmartPointer<vtkPolyData> BumpySurface(int n, double side, unsigned seed = 11,
                                                double area_per_bump = 16) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> at(-side / 2, side / 2), height(0.4, 1.2);
  struct Bump {
    double x, y, h;
  };
  std::vector<Bump> bumps;
  const int count = int(side * side / area_per_bump);
  for (int k = 0; k < count; ++k)
    bumps.push_back({at(rng), at(rng), (k % 3 == 0 ? -1 : 1) * height(rng)});
  const double sigma = 1.5 / 2;
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double x = -side / 2 + side * i / (n - 1), y = -side / 2 + side * j / (n - 1);
      double z = 0;
      for (const Bump& b : bumps) {
        const double r2 = (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y);
        if (r2 < 16 * sigma * sigma) z += b.h * std::exp(-r2 / (2 * sigma * sigma));
      }
      points->InsertNextPoint(x, y, z);
    }
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      const vtkIdType a = j * n + i, b = a + 1, c = a + n, d = c + 1;
      const vtkIdType t0[3] = {a, b, d}, t1[3] = {a, d, c};
      polys->InsertNextCell(3, t0);
      polys->InsertNextCell(3, t1);
    }
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPoints(points);
  mesh->SetPolys(polys);
  return mesh;
}

// A turn by `degrees` about z, then the shift (x, y, z).
inline vtkSmartPointer<vtkMatrix4x4> TurnAboutZThenShift(double degrees, double x, double y,
                                                        double z) {
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  auto m = vtkSmartPointer<vtkMatrix4x4>::New();
  const double e[16] = {c, -s, 0, x, s, c, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
  m->DeepCopy(e);
  return m;
}

// A copy of `mesh` (cells shared) with its points moved by `m`.
inline vtkSmartPointer<vtkPolyData> Moved(vtkPolyData* mesh, vtkMatrix4x4* m) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  double p[4] = {0, 0, 0, 1}, q[4];
  for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
    mesh->GetPoint(i, p);
    p[3] = 1;
    m->MultiplyPoint(p, q);
    points->InsertNextPoint(q);
  }
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->SetPoints(points);
  out->SetPolys(mesh->GetPolys());
  return out;
}

// The RMS distance between corresponding points of two copies.
inline double RmsDistance(vtkPolyData* a, vtkPolyData* b) {
  double sum = 0, p[3], q[3];
  const vtkIdType n = a->GetNumberOfPoints();
  for (vtkIdType i = 0; i < n; ++i) {
    a->GetPoint(i, p);
    b->GetPoint(i, q);
    sum += (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
           (p[2] - q[2]) * (p[2] - q[2]);
  }
  return n > 0 ? std::sqrt(sum / double(n)) : 0;
}

}  // namespace testing_support
