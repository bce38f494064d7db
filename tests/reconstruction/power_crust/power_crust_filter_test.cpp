// The VTK filter: outputs, repeatability, errors.
#include "reconstruction/power_crust/vtk_power_crust_surface_reconstruction.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <string>

#include "crust_checks.h"
#include "reconstruction/power_crust/power_crust.h"

namespace {

// Observer that keeps the text of each event it receives; the call data is read as a C string.
class ErrorCatcher : public vtkCommand {
 public:
  static ErrorCatcher* New() { return new ErrorCatcher; }
  void Execute(vtkObject*, unsigned long, void* data) override {
    texts.push_back(static_cast<const char*>(data));
  }
  std::vector<std::string> texts;
};

// Places n points on a sphere about (cx, 0, 0) on a golden-angle spiral. z steps evenly from 1 -
// 1/n down to -1 + 1/n, and each point turns by pi (3 - sqrt 5) about the z axis. For n = 1000,
// point 0 has z = 0.999.
void AddSphere(vtkPoints* points, int n, double radius, double cx) {
  const double golden = M_PI * (3 - std::sqrt(5.0));
  for (int i = 0; i < n; ++i) {
    double z = 1 - 2 * (i + 0.5) / n, r = std::sqrt(1 - z * z), phi = golden * i;
    points->InsertNextPoint(cx + radius * r * std::cos(phi), radius * r * std::sin(phi), radius * z);
  }
}

// The members are initialised before the constructor body runs. The catcher is attached before
// Update, so any error raised during the run is kept.
struct FilterRun {
  vtkSmartPointer<vtkPowerCrustSurfaceReconstruction> filter =
      vtkSmartPointer<vtkPowerCrustSurfaceReconstruction>::New();
  vtkSmartPointer<ErrorCatcher> errors = vtkSmartPointer<ErrorCatcher>::New();
  explicit FilterRun(vtkPoints* points, double tolerance = 0.6) {
    auto input = vtkSmartPointer<vtkPolyData>::New();
    input->SetPoints(points);
    filter->AddObserver(vtkCommand::ErrorEvent, errors);
    filter->SetInputData(input);
    filter->Tolerance = tolerance;
    filter->Update();
  }
  vtkPolyData* Output() { return filter->GetOutput(); }
};


// Unit spheres 3 apart do not touch, so the output must be two closed pieces with Euler
// characteristic 2 each, giving 4.
TEST(PowerCrustFilter, TwoSpheresGiveTwoClosedPieces) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  AddSphere(points, 1000, 1.0, 0);
  AddSphere(points, 1000, 1.0, 3.0);
  FilterRun run(points);
  auto facts = power_crust_test::Examine(run.Output());
  EXPECT_EQ(facts.pieces, 2);
  EXPECT_EQ(facts.edges_not_in_two, 0);
  EXPECT_EQ(facts.Euler(), 4);
  EXPECT_GT(facts.volume, 0);
  vtkPolyData* medial = run.filter->GetMedialSurface();
  EXPECT_GT(medial->GetNumberOfPoints(), 2000);
  ASSERT_NE(medial->GetPointData()->GetScalars(), nullptr);
  // The medial surface must carry one scalar per point.
  EXPECT_EQ(medial->GetPointData()->GetScalars()->GetNumberOfTuples(), medial->GetNumberOfPoints());
  EXPECT_TRUE(run.errors->texts.empty());
}

// Two separate filters on the same points must give bitwise-equal points. After Modified the first
// filter reruns and must still match.
TEST(PowerCrustFilter, RunsRepeatExactly) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  AddSphere(points, 800, 2.0, 10);
  FilterRun first(points), second(points);
  ASSERT_GT(first.Output()->GetNumberOfPoints(), 0);
  ASSERT_EQ(first.Output()->GetNumberOfPoints(), second.Output()->GetNumberOfPoints());
  ASSERT_EQ(first.Output()->GetNumberOfPolys(), second.Output()->GetNumberOfPolys());
  for (vtkIdType i = 0; i < first.Output()->GetNumberOfPoints(); ++i) {
    double a[3], b[3];
    first.Output()->GetPoint(i, a);
    second.Output()->GetPoint(i, b);
    ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]);
  }
  // The same filter updated again after a change gives the same output too.
  first.filter->Modified();
  first.filter->Update();
  EXPECT_EQ(first.Output()->GetNumberOfPolys(), second.Output()->GetNumberOfPolys());
}

// Runs the pipeline directly at tolerances 0.9 and 100, which must give no bad poles. The run at
// 0.6 is only required to succeed. The filter at tolerance 100 must still produce polygons.
TEST(PowerCrustFilter, TolerancesAtTheEnds) {
  std::vector<double> xyz;
  auto points = vtkSmartPointer<vtkPoints>::New();
  AddSphere(points, 1000, 1.0, 0);
  for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
    double p[3];
    points->GetPoint(i, p);
    xyz.insert(xyz.end(), p, p + 3);
  }
  power_crust::PowerCrustOutput out;
  ASSERT_TRUE(power_crust::RunPowerCrust(xyz.data(), 1000, 0.9, &out));
  EXPECT_EQ(out.bad_poles, 0);
  ASSERT_TRUE(power_crust::RunPowerCrust(xyz.data(), 1000, 100, &out));
  EXPECT_EQ(out.bad_poles, 0);
  ASSERT_TRUE(power_crust::RunPowerCrust(xyz.data(), 1000, 0.6, &out));
  FilterRun wide(points, 100);
  EXPECT_GT(wide.Output()->GetNumberOfPolys(), 0);
}

// None of these inputs spans a volume. Each must leave both outputs empty and raise an error whose
// first text contains "ASSERT:".
TEST(PowerCrustFilter, OpenCasesGiveEmptyOutputsAndAnError) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 3>> points;
  };
  std::vector<Case> cases = {
      {"three points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {"coplanar", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, 0.3, 0}}},
      {"one place", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
  };
  for (const Case& c : cases) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : c.points) points->InsertNextPoint(p.data());
    FilterRun run(points);
    EXPECT_EQ(run.Output()->GetNumberOfPolys(), 0) << c.name;
    EXPECT_EQ(run.filter->GetMedialSurface()->GetNumberOfPoints(), 0) << c.name;
    ASSERT_FALSE(run.errors->texts.empty()) << c.name;
    EXPECT_NE(run.errors->texts[0].find("ASSERT:"), std::string::npos) << c.name;
  }
}

// With no input set, Update must raise an error. Tolerance still reads as 0.6.
TEST(PowerCrustFilter, NoInputIsAnError) {
  auto filter = vtkSmartPointer<vtkPowerCrustSurfaceReconstruction>::New();
  auto errors = vtkSmartPointer<ErrorCatcher>::New();
  filter->AddObserver(vtkCommand::ErrorEvent, errors);
  filter->Update();
  EXPECT_EQ(filter->Tolerance, 0.6);
  ASSERT_FALSE(errors->texts.empty());
}

}  // namespace
