// The offset surface through the scripted dialogs: the shell of a sphere
// against VTK's vtkWarpVector on the same normals, the refusals with their
// boxes, rebuilding, the menu commands and the release with the model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkWarpVector.h>

#include "cnc/cnc_fixtures.h"
#include "cnc/offset_surface.h"
#include "cnc/state.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::LoadModel;
using testing_support::ScopedScriptedDialogs;

// Each test starts from a freshly loaded model whose positions are scaled tenfold; the first
// test's expectation of radius 15 after a thickness of 5 implies a sphere of radius 10.
class OffsetSurface : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSystem(true);
    cnc_testing::ResetSimulator();
    RegisterCncCommands();
    testing_support::MeshData sphere = testing_support::Icosphere(5);
    for (Vec3f& p : sphere.positions) p = p * 10.0f;
    LoadModel(sphere);
  }
  // Tests replace the upload hook and set ScanningActive, so both are restored here; otherwise a
  // test that stops early would leave them set for the next one.
  void TearDown() override {
    ResetSystem(true);
    cnc_testing::ResetSimulator();
    Hooks() = ModelHooks();
    ScanningActive = 0;
  }
  // GenerateOffsetSurface answering the prompt; the boxes it showed.
  bool Generate(const std::optional<std::string>& answer, std::vector<std::string>* boxes = nullptr) {
    // The queued answer is what the prompt returns, and std::nullopt is the cancelled prompt, as
    // the "cancel" refusal uses it.
    ScopedScriptedDialogs dialogs;
    dialogs->prompt_answers.push_back(answer);
    ::testing::internal::CaptureStdout();
    const bool built = GenerateOffsetSurface();
    stdout_ = ::testing::internal::GetCapturedStdout();
    if (boxes) *boxes = dialogs->MessageLog();
    // prompts_ counts only the prompts shown by this call, so a refusal before asking leaves it at
    // 0, and each prompt must carry the same text and default "5".
    prompts_ = 0;
    for (const auto& b : dialogs->boxes)
      if (b.kind == testing_support::RecordedBox::Prompt) {
        ++prompts_;
        EXPECT_EQ(b.title, "");
        EXPECT_EQ(b.text, "Specify the offset thickness:");
        EXPECT_EQ(b.default_value, "5");
      }
    return built;
  }
  std::string stdout_;
  int prompts_ = 0;
};

// The sum is taken in double so float rounding of the squares stays well below the 1e-4 tolerance
// on the radius.
double Radius(const Vec3f& p) { return std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z); }

TEST_F(OffsetSurface, ASphereOfTenGrowsToFifteenLikeVtkWarpVector) {
  std::vector<unsigned> uploads;
  // Recording every upload proves the build refreshes the offset-surface buffer exactly once.
  Hooks().upload_buffers = [&](unsigned b) { uploads.push_back(b); };
  ASSERT_TRUE(Generate(std::string("5")));
  EXPECT_EQ(stdout_,
            "\n\n---------------------------------------\n"
            "   Offset surface has been generated successfully.\n"
            "--------------------------------------\n\n\n");
  EXPECT_EQ(CncState.OffsetSurfaceShown, 1);
  EXPECT_EQ(CncState.OffsetThickness, 5.0f);
  // The shift is the thickness negated: 5 gives -5.
  EXPECT_EQ(CncState.OffsetShift, -5.0f);
  EXPECT_EQ(uploads, std::vector<unsigned>{kBufferOffsetSurface});

  // The reference is vtkWarpVector fed the model's own positions and vertex normals, so with scale
  // 5 each point should become p + 5n, landing on radius 10 + 5 = 15.
  const int32_t n = MeshRecord.VertexCount;
  vtkNew<vtkPoints> points;
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  for (int32_t v = 0; v < n; ++v) {
    points->InsertNextPoint(MeshRecord.Positions[v].x, MeshRecord.Positions[v].y, MeshRecord.Positions[v].z);
    normals->InsertNextTuple(&MeshRecord.VertexNormals[v].x);
  }
  vtkNew<vtkPolyData> poly;
  poly->SetPoints(points);
  poly->GetPointData()->SetVectors(normals);
  vtkNew<vtkWarpVector> warp;
  warp->SetInputData(poly);
  warp->SetScaleFactor(5.0);
  warp->Update();
  vtkPoints* warped = warp->GetOutput()->GetPoints();
  for (int32_t v = 0; v < n; ++v) {
    const Vec3f& o = MeshRecord.OffsetSurface[v];
    EXPECT_NEAR(Radius(o), 15.0, 1e-4) << v;
    double w[3];
    warped->GetPoint(v, w);
    EXPECT_NEAR(o.x, w[0], 2e-5);
    EXPECT_NEAR(o.y, w[1], 2e-5);
    EXPECT_NEAR(o.z, w[2], 2e-5);
  }
}

TEST_F(OffsetSurface, RebuildingMeasuresFromTheModelAgain) {
  ASSERT_TRUE(Generate(std::string("5")));
  // The second build must start from the model, not from the first shell: 2.5 must give radius 10
  // + 2.5 = 12.5, not 15 + 2.5 = 17.5.
  const Vec3f* first = MeshRecord.OffsetSurface;
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(Generate(std::string("2.5")));
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
    ASSERT_NEAR(Radius(MeshRecord.OffsetSurface[v]), 12.5, 1e-4) << v;
  EXPECT_EQ(CncState.OffsetShift, -2.5f);
}

TEST_F(OffsetSurface, Refusals) {
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    std::vector<std::string> boxes;
    float thickness;
  };
  const Case cases[] = {
      {"cancel", std::nullopt, {}, 0.0f},
      {"letters", std::string("abc"), {"Error|Why don't you insert a positive numerical number?"}, 0.0f},
      {"a sign", std::string("-3"), {"Error|Why don't you insert a positive numerical number?"}, 0.0f},
      {"empty: passes the check and becomes 0", std::string(""), {}, 0.0f},
      {"zero", std::string("0"), {}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CncState.OffsetThickness = 7.0f;
    std::vector<std::string> boxes;
    EXPECT_FALSE(Generate(c.answer, &boxes));
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(MeshRecord.OffsetSurface, nullptr);
    EXPECT_EQ(CncState.OffsetSurfaceShown, 0);
    // The thickness stays 7 only when the prompt was cancelled or a box refused the answer; for
    // example "abc" keeps 7, while "" and "0" pass the check and set 0.
    EXPECT_EQ(CncState.OffsetThickness, c.answer && c.boxes.empty() ? c.thickness : 7.0f);
  }
}

// A number that is not above 0 still becomes the thickness, which hides the
// surface built before (the display needs a thickness above 0).
TEST_F(OffsetSurface, AZeroAnswerKeepsTheOldSurfaceButHidesIt) {
  ASSERT_TRUE(Generate(std::string("5")));
  // The shell is copied by value because the pointer alone could not show that the vertices were
  // left unchanged.
  const std::vector<Vec3f> shell(MeshRecord.OffsetSurface, MeshRecord.OffsetSurface + MeshRecord.VertexCount);
  EXPECT_FALSE(Generate(std::string("0")));
  EXPECT_EQ(CncState.OffsetThickness, 0.0f);
  EXPECT_EQ(std::vector<Vec3f>(MeshRecord.OffsetSurface, MeshRecord.OffsetSurface + MeshRecord.VertexCount),
            shell);
}

TEST_F(OffsetSurface, NothingWithoutAMeshAndAWarningWhileScanning) {
  // While scanning, the warning comes before any prompt, so prompts_ must stay 0.
  ScanningActive = 1;
  std::vector<std::string> boxes;
  EXPECT_FALSE(Generate(std::string("5"), &boxes));
  EXPECT_EQ(boxes, std::vector<std::string>{std::string("Warning|") + kStopScanningFirstText});
  EXPECT_EQ(prompts_, 0);
  ScanningActive = 0;
  // After the reset there is no mesh, so nothing is asked and no box is shown.
  ResetSystem(true);  // no model: refused without a word
  EXPECT_FALSE(Generate(std::string("5"), &boxes));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(prompts_, 0);
}

TEST_F(OffsetSurface, MenuCommandsAndRelease) {
  ScopedScriptedDialogs dialogs;
  dialogs->prompt_answers.push_back(std::string("5"));
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(RunCommand("GenerateOffsetSurface"));
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(MeshRecord.OffsetSurface, nullptr);
  EXPECT_TRUE(RunValueCommand("ShowOffsetSurface", 0));
  EXPECT_EQ(CncState.OffsetSurfaceShown, 0);
  EXPECT_TRUE(RunValueCommand("ShowOffsetSurface", 1));
  EXPECT_EQ(CncState.OffsetSurfaceShown, 1);
  // Releasing the model's arrays must also drop the offset surface.
  FreeMeshArrays();
  EXPECT_EQ(MeshRecord.OffsetSurface, nullptr);
}

}  // namespace
