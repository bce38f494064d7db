// The whole run on sampled shapes: closed surfaces near the samples, from
// the run itself (with its poles) and through the "PowerCrust Mesh" pipeline.
#include "reconstruction/power_crust/power_crust.h"

#include <gtest/gtest.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>

#include "crust_checks.h"
#include "sample_shapes.h"
#include "reconstruction/surface_from_points.h"

namespace power_crust {
namespace {

using power_crust_test::FibonacciSphere;
using power_crust_test::JitteredTorus;

// The "PowerCrust Mesh" pipeline (the filter, its largest region, the
// clean pass) on the samples.
vtkSmartPointer<vtkPolyData> Mode5(const std::vector<double>& xyz) {
  vtkNew<vtkPoints> points;
  for (size_t i = 0; i < xyz.size(); i += 3) points->InsertNextPoint(&xyz[i]);
  auto input = vtkSmartPointer<vtkPolyData>::New();
  input->SetPoints(points);
  auto output = vtkSmartPointer<vtkPolyData>::New();
  EXPECT_TRUE(GenerateMeshFromPoints(kPowerCrust, 0, 0, 0, input, output, 0.6, 0, 0, 0));
  return output;
}

struct SphereCase {
  const char* name;
  double radius;
  double centre[3];
};

void PrintTo(const SphereCase& c, std::ostream* os) { *os << c.name; }

class SphereCrust : public ::testing::TestWithParam<SphereCase> {};

TEST_P(SphereCrust, ClosedNearTheSphereWithInnerPolesInside) {
  const double* c = GetParam().centre;
  const double radius = GetParam().radius;
  std::vector<double> xyz = FibonacciSphere(2000, radius, c);
  PowerCrustOutput out;
  ASSERT_TRUE(RunPowerCrust(xyz.data(), 2000, 0.6, &out));
  auto facts = power_crust_test::Examine(out.points, out.polygons);
  EXPECT_GT(facts.faces, 1000);
  EXPECT_EQ(facts.edges_not_in_two, 0);
  EXPECT_EQ(facts.Euler(), 2);
  EXPECT_EQ(facts.pieces, 1);
  const double ball = 4 * M_PI / 3 * radius * radius * radius;
  EXPECT_NEAR(facts.volume, ball, 0.05 * ball);
  for (size_t i = 0; i < out.points.size(); i += 3) {
    double r = std::hypot(out.points[i] - c[0], out.points[i + 1] - c[1], out.points[i + 2] - c[2]);
    ASSERT_NEAR(r, radius, 0.01 * radius);
  }
  for (size_t i = 0; i < out.pole_labels.size(); ++i) {
    EXPECT_NE(out.pole_labels[i], 0) << "pole " << i;
    const double* p = &out.poles[3 * i];
    double r = std::hypot(p[0] - c[0], p[1] - c[1], p[2] - c[2]);
    if (out.pole_labels[i] == 2) {
      EXPECT_LT(r, radius);
    }
  }

  // The same surface through the menu's pipeline, in single precision.
  vtkSmartPointer<vtkPolyData> mesh = Mode5(xyz);
  auto piped = power_crust_test::Examine(mesh);
  EXPECT_GE(piped.faces, facts.faces);  // its polygons cut into triangles
  EXPECT_EQ(piped.edges_not_in_two, 0);
  EXPECT_EQ(piped.Euler(), 2);
  EXPECT_NEAR(piped.volume, facts.volume, 1e-4 * ball);
  for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
    double p[3];
    mesh->GetPoint(i, p);
    ASSERT_NEAR(std::hypot(p[0] - c[0], p[1] - c[1], p[2] - c[2]), radius, 0.01 * radius);
  }
}

// A millimetre-sized ball far from the origin is the case exact signs need
// the samples moved and scaled for.
INSTANTIATE_TEST_SUITE_P(Spheres, SphereCrust,
                         ::testing::Values(SphereCase{"unit", 1, {0, 0, 0}},
                                           SphereCase{"far", 50, {0, 0, 500}}),
                         [](const auto& info) { return std::string(info.param.name); });

// 4900 samples about 0.09 apart: dense enough for a surface within 2% of the
// tube and already with hidden poles; the run grows much faster than the
// sample count.
TEST(PowerCrustRun, TorusIsClosedWithOneHandle) {
  std::vector<double> xyz = JitteredTorus(140, 35, 2.0, 0.5);
  PowerCrustOutput out;
  ASSERT_TRUE(RunPowerCrust(xyz.data(), static_cast<long>(xyz.size() / 3), 0.6, &out));
  auto facts = power_crust_test::Examine(out.points, out.polygons);
  EXPECT_EQ(facts.edges_not_in_two, 0);
  EXPECT_EQ(facts.Euler(), 0);
  EXPECT_GT(facts.volume, 0);
  for (size_t i = 0; i < out.points.size(); i += 3) {
    const double* p = &out.points[i];
    double tube = std::hypot(std::hypot(p[0], p[1]) - 2.0, p[2]);
    ASSERT_NEAR(tube, 0.5, 0.01);
  }
  auto piped = power_crust_test::Examine(Mode5(xyz));
  EXPECT_GE(piped.faces, facts.faces);  // its polygons cut into triangles
  EXPECT_EQ(piped.edges_not_in_two, 0);
  EXPECT_EQ(piped.Euler(), 0);
  EXPECT_GT(piped.volume, 0);
  // Every pole labelled, also those hidden in the weighted triangulation
  // without an opposite pole (there are some at this sampling),
  // the inner ones inside the tube and the outer ones outside it.
  for (size_t i = 0; i < out.pole_labels.size(); ++i) {
    ASSERT_NE(out.pole_labels[i], 0) << "pole " << i;
    const double* p = &out.poles[3 * i];
    double tube = std::hypot(std::hypot(p[0], p[1]) - 2.0, p[2]);
    if (out.pole_labels[i] == 2) {
      EXPECT_LT(tube, 0.5) << "inner pole " << i;
    } else {
      EXPECT_GT(tube, 0.5) << "outer pole " << i;
    }
  }
}

}  // namespace
}  // namespace power_crust
