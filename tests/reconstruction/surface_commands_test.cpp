/*
 * Tests the surface commands through scripted dialogs. The fixture loads a point cloud as the
 * current model, queues the prompt answers, and swaps the event hook for one that records
 * BusyFlags.Generating each time events are pumped. Each case then checks the command's return
 * value, the message boxes shown, the mesh record's counts, and that the busy flag is back to 0.
 * DirectTriangles runs the reconstruction directly to get the triangle counts the prompt cases
 * compare against.
 */
#include "reconstruction/surface_commands.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/poly_data_bridge.h"
#include "reconstruction/surface_from_points.h"
#include "reconstruction/sphere_points.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::SpherePoints;

// Triangle count of mode 1 on the points with that neighbourhood.
vtkIdType DirectTriangles(const std::vector<Vec3f>& points, int neighbors) {
  vtkSmartPointer<vtkPolyData> input;
  EXPECT_TRUE(PolyDataFromMesh(nullptr, input, points.data(), nullptr, int32_t(points.size()), 0));
  vtkNew<vtkPolyData> output;
  // Only the neighbourhood size changes between calls, so two results differ through it alone.
  EXPECT_TRUE(GenerateMeshFromPoints(kSurfaceReconstruction, 0, 0, 0, input, output, neighbors, 0,
                                     0, 0));
  return output->GetNumberOfPolys();
}

class SurfaceCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved here so TearDown can put the hook back. The replacement logs the busy flag at every
    // event pump, which shows whether work ran while the flag was set.
    saved_ = Hooks().process_events;
    Hooks().process_events = [this] { busy_during_events_.push_back(BusyFlags.Generating); };
  }
  void TearDown() override {
    Hooks().process_events = saved_;
    // Scanning is cleared and the system reset, so one test's state does not carry into the next.
    ScanningActive = 0;
    ResetSystem(true);
  }
  void LoadCloud(const std::vector<Vec3f>& points) {
    testing_support::MeshData cloud;
    cloud.positions = points;
    testing_support::LoadModel(cloud);
    ModelLoaded = 1;
  }
  std::function<void()> saved_;
  std::vector<int> busy_during_events_;
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(SurfaceCommandsTest, UnorganizedPointsPromptAnswers) {
  const auto points = SpherePoints(600, 50.0f);
  const vtkIdType with20 = DirectTriangles(points, 20);
  const vtkIdType with12 = DirectTriangles(points, 12);
  // If these matched, the cases could not show which neighbourhood an answer chose.
  ASSERT_NE(with20, with12);
  const std::string refused = "Error|Why don't you insert a positive numerical number?";
  struct Case {
    std::optional<std::string> answer;
    bool replaced;
    vtkIdType triangles;
    std::vector<std::string> boxes;
  };
  // A cancel (nullopt) leaves the cloud with 0 triangles. An empty answer, "2" and "-1" all give
  // the count for 20, with "-1" also showing the refusal. "12.7" gives the count for 12.
  const Case cases[] = {
      {std::nullopt, false, 0, {}},
      {std::string(""), true, with20, {}},
      {std::string("2"), true, with20, {}},
      {std::string("12.7"), true, with12, {}},
      {std::string("20"), true, with20, {}},
      {std::string("-1"), true, with20, {refused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.value_or("<cancel>"));
    LoadCloud(points);
    dialogs_->Clear();
    busy_during_events_.clear();
    dialogs_->prompt_answers.push_back(c.answer);
    EXPECT_EQ(TriangulateUnorganizedPoints(), c.replaced);
    // The first box is always the prompt, so there is one more box than there are messages.
    ASSERT_EQ(dialogs_->boxes.size(), c.boxes.size() + 1);
    EXPECT_EQ(dialogs_->boxes[0].kind, testing_support::RecordedBox::Prompt);
    EXPECT_EQ(dialogs_->boxes[0].text, kNeighborsPrompt);
    EXPECT_EQ(dialogs_->boxes[0].default_value, "20");
    EXPECT_EQ(dialogs_->MessageLog(), c.boxes);
    EXPECT_EQ(MeshRecord.TriangleCount, c.triangles);
    // The vertex count stays at the loaded 600 only when the cloud was not replaced.
    EXPECT_EQ(MeshRecord.VertexCount == 600, !c.replaced);
    // A run pumps events exactly once, with Generating set to 1. A cancel pumps none.
    EXPECT_EQ(busy_during_events_, c.replaced ? std::vector<int>{1} : std::vector<int>{});
    EXPECT_EQ(BusyFlags.Generating, 0);
  }
}

TEST_F(SurfaceCommandsTest, RefusalsAndTheImportCheck) {
  const std::string scanning = std::string("Warning|") + kStopScanningFirstText;
  const std::string import = std::string("Information|") + kImportModelFirstText;
  struct Case {
    const char* name;
    std::function<bool()> run;
    bool scanning;
    int vertices;
    std::vector<std::string> boxes;
  };
  SurfaceCommand splat{kGaussianSplat};
  SurfaceCommand delaunay{kDelaunay3D};
  delaunay.check_import = false;
  // Scanning cases load 600 points and show the scanning warning. Cases without a model load 0 or
  // 1 points and show the import notice. The Delaunay command has check_import off, so it fails
  // silently.
  const Case cases[] = {
      {"unorganized, scanning", TriangulateUnorganizedPoints, true, 600, {scanning}},
      {"power crust, scanning", PowerCrustMesh, true, 600, {scanning}},
      {"splat, scanning", [&] { return RunSurfaceCommand(splat); }, true, 600, {scanning}},
      {"3D, scanning", [&] { return RunSurfaceCommand(delaunay); }, true, 600, {scanning}},
      {"unorganized, no model", TriangulateUnorganizedPoints, false, 1, {import}},
      {"power crust, no model", PowerCrustMesh, false, 0, {import}},
      {"splat, no model", [&] { return RunSurfaceCommand(splat); }, false, 1, {import}},
      {"3D, no model", [&] { return RunSurfaceCommand(delaunay); }, false, 1, {}},
  };
  const auto sphere = SpherePoints(600, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadCloud(std::vector<Vec3f>(sphere.begin(), sphere.begin() + c.vertices));
    dialogs_->Clear();
    ScanningActive = c.scanning ? 1 : 0;
    EXPECT_FALSE(c.run());
    EXPECT_EQ(dialogs_->MessageLog(), c.boxes);
    EXPECT_EQ(dialogs_->unanswered, 0);  // no prompt was shown
    // An unchanged vertex count shows the refusal left the model untouched.
    EXPECT_EQ(MeshRecord.VertexCount, c.vertices);
    EXPECT_EQ(BusyFlags.Generating, 0);
  }
}

TEST_F(SurfaceCommandsTest, PowerCrustToleranceAnswers) {
  struct Case {
    std::optional<std::string> answer;
    bool runs;
    std::vector<std::string> boxes;
  };
  // A cancel skips the run. An empty answer or "-1" still runs, with "-1" adding the refusal box.
  const Case cases[] = {
      {std::nullopt, false, {}},
      {std::string(""), true, {}},
      {std::string("-1"), true, {"Error|Why don't you insert a positive numerical number?"}},
      {std::string("0.6"), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.value_or("<cancel>"));
    LoadCloud(SpherePoints(300, 1.0f));
    dialogs_->Clear();
    busy_during_events_.clear();
    dialogs_->prompt_answers.push_back(c.answer);
    EXPECT_EQ(PowerCrustMesh(), c.runs);
    // at(0) makes a missing prompt fail the test instead of reading past the end.
    EXPECT_EQ(dialogs_->boxes.at(0).text, kPowerCrustPrompt);
    EXPECT_EQ(dialogs_->boxes.at(0).default_value, "0.6");
    EXPECT_EQ(dialogs_->MessageLog(), c.boxes);
    EXPECT_EQ(busy_during_events_.size(), c.runs ? 1u : 0u);
    EXPECT_EQ(MeshRecord.TriangleCount > 0, c.runs);
  }
}

}  // namespace
