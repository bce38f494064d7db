// The simulator in the real 3D view under Xvfb: each cutter kind as the view
// draws it against VTK's cylinder and sphere sources drawn through the same
// matrices; the cutter boxes under "BBox"; the loaded cutter models; the
// cutting step run by the frame; the idle pass; the offset shell.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vtkCellArray.h>
#include <vtkCylinderSource.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include "app/view/gl_includes.h"
#include "app/view/render_state.h"
#include "app/view/view_hooks.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
#include "cnc/cutting.h"
#include "cnc/offset_surface.h"
#include "cnc/state.h"
#include "cnc/ui/cnc_view.h"
#include "cnc/ui/cutting_tools.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "platform/clock.h"
#include "support/scripted_dialogs.h"
#include "view_harness.h"

namespace {

using view_harness::Frame;
using view_harness::RenderFrame;

// What a test draws in the cutters' place instead of them.
std::function<void()> reference_drawing;
// Full ambient light while the cutters are drawn: faces turned from the lights
// (and the inside of a cylinder open at its far end) still show, so the masks
// compare shapes, not shading.
bool bright_cutters = false;

class CncView : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool installed = false;
    if (!installed) {
      installed = true;
      view_harness::OpenView();
      RegisterDisplayStep(DisplaySlot::CuttingTools, "test: bright cutters", [] {
        if (!bright_cutters) return;
        static const float white[4] = {1, 1, 1, 1};
        glPushAttrib(GL_LIGHTING_BIT);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
      });
      RegisterCncSteps();
      RegisterCncCommands();
      InstallCncView();
      RegisterDisplayStep(DisplaySlot::CuttingTools, "test: reference", [] {
        if (bright_cutters) glPopAttrib();
        if (reference_drawing) reference_drawing();
      });
    }
    view_harness::ShowModel(testing_support::UnitCube());
    CncParameters = CncParameterRecord();
    CncState = CncStateRecord();
    reference_drawing = nullptr;
  }
  void TearDown() override {
    reference_drawing = nullptr;
    bright_cutters = false;
    ResetSystem(true);
    CncParameters = CncParameterRecord();
    CncState = CncStateRecord();
  }
  // No model drawn; a camera about 100 from the cutters.
  static void CuttersOnly() {
    ModelLoaded = 0;
    MeshRecord.Extent = Vec3f(40, 30, 30);
  }
};

cv::Mat Mask(const Frame& f, int threshold = 10) {
  cv::Mat m(f.height, f.width, CV_8U, cv::Scalar(0));
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (f.Lit(x, y, threshold)) m.at<unsigned char>(y, x) = 255;
  return m;
}

// Pixels of a that are not in b, outlines aside: a is thinned by two pixels
// first.
int Outside(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat thin, extra;
  cv::erode(a, thin, cv::Mat(), cv::Point(-1, -1), 2);
  cv::bitwise_and(thin, ~b, extra);
  return cv::countNonZero(extra);
}

void DrawPolys(vtkPolyData* poly) {
  vtkPoints* points = poly->GetPoints();
  vtkCellArray* polys = poly->GetPolys();
  polys->InitTraversal();
  vtkIdType n;
  const vtkIdType* ids;
  while (polys->GetNextCell(n, ids)) {
    glBegin(GL_POLYGON);
    for (vtkIdType k = 0; k < n; ++k) {
      double p[3];
      points->GetPoint(ids[k], p);
      glVertex3dv(p);
    }
    glEnd();
  }
}

// VTK's cylinder (along Y, centred) moved to the cutters' local frame: base
// on z = 0, 45 long along +z.
void VtkCylinder(float radius) {
  vtkNew<vtkCylinderSource> s;
  s->SetRadius(radius);
  s->SetHeight(45.0);
  s->SetResolution(20);
  s->CappingOn();
  s->Update();
  glPushMatrix();
  glTranslatef(0, 0, 22.5f);
  glRotatef(90, 1, 0, 0);
  DrawPolys(s->GetOutput());
  glPopMatrix();
}

void VtkSphere(float radius) {
  vtkNew<vtkSphereSource> s;
  s->SetRadius(radius);
  s->SetThetaResolution(20);
  s->SetPhiResolution(20);
  s->Update();
  DrawPolys(s->GetOutput());
}

// The cutters of the current kind from VTK's sources, unlit, through the
// frames the simulator builds.
void VtkCutters() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColor3f(1, 1, 1);
  const float r1 = CncParameters.Cutter1Radius, r2 = CncParameters.Cutter2Radius;
  const Vec3f point(CncParameters.Cutter1X, CncState.Cutter1Y, CncParameters.Cutter1Z);
  auto under = [](const CutterFrame& f, const std::function<void()>& draw) {
    glPushMatrix();
    glMultMatrixf(f.m);
    draw();
    glPopMatrix();
  };
  switch (CncState.Kind) {
    case CutterKind::RotatedBit:
      under(RotatedBitFrame(point, CncParameters.CutterAngle), [&] { VtkCylinder(r1); });
      break;
    case CutterKind::EndMill:
      under(VerticalCutterFrame(point), [&] { VtkCylinder(r1); });
      break;
    case CutterKind::BallMill:
      under(VerticalCutterFrame(point), [&] { VtkCylinder(r1); VtkSphere(r1); });
      break;
    case CutterKind::AlignedBit:
      glPushMatrix();
      glTranslatef(point.x, point.y, point.z);
      VtkCylinder(r1);
      glPopMatrix();
      break;
    default: {
      glPushMatrix();
      glTranslatef(CncParameters.TwoToolX, CncState.TwoToolY, CncState.TwoToolZ);
      VtkCylinder(r1);
      glPopMatrix();
      const bool ball = CncState.Kind == CutterKind::TwoToolsBallMill;
      under(VerticalCutterFrame(Vec3f(CncState.Cutter2X, CncState.Cutter2Y, CncState.Cutter2Z)), [&] {
        VtkCylinder(r2);
        if (ball) VtkSphere(r2);
      });
    }
  }
  glPopAttrib();
}

const CutterKind kKinds[] = {CutterKind::BallMill,   CutterKind::EndMill,
                             CutterKind::AlignedBit, CutterKind::RotatedBit,
                             CutterKind::TwoToolsEndMill, CutterKind::TwoToolsBallMill};

void PlaceCutters(CutterKind kind) {
  CncState.Kind = kind;
  CncState.ShowCutters = 1;
  CncParameters.Cutter1X = -12.0f;
  CncState.Cutter1Y = -20.0f;
  CncParameters.Cutter1Z = -6.0f;
  CncParameters.CutterAngle = -30.0f;
  CncParameters.Cutter1Radius = 6.0f;
  CncParameters.Cutter2Radius = 4.0f;
  CncParameters.TwoToolX = -20.0f;
  CncState.TwoToolY = 0.0f;
  CncState.TwoToolZ = -20.0f;
  CncState.Cutter2X = 15.0f;
  CncState.Cutter2Y = -25.0f;
  CncState.Cutter2Z = 0.0f;
}

TEST_F(CncView, EachCutterKindIsDrawnAsVtksCylindersAndSpheres) {
  CuttersOnly();
  for (CutterKind kind : kKinds) {
    SCOPED_TRACE(int(kind));
    PlaceCutters(kind);
    bright_cutters = true;
    const cv::Mat drawn = Mask(RenderFrame());
    bright_cutters = false;
    CncState.ShowCutters = 0;
    reference_drawing = VtkCutters;
    CncParameters.CutterAngle = -30.0f;  // the drawing zeroes it for every kind but the rotated bit
    const cv::Mat reference = Mask(RenderFrame());
    reference_drawing = nullptr;
    EXPECT_GT(cv::countNonZero(reference), 2000);
    EXPECT_EQ(Outside(drawn, reference), 0);
    EXPECT_EQ(Outside(reference, drawn), 0);
  }
}

TEST_F(CncView, DrawingAnyCutterButTheRotatedBitZeroesTheAngle) {
  CuttersOnly();
  for (CutterKind kind : kKinds) {
    PlaceCutters(kind);
    RenderFrame();
    EXPECT_EQ(CncParameters.CutterAngle, kind == CutterKind::RotatedBit ? -30.0f : 0.0f) << int(kind);
  }
}

// With "BBox" only the ball mill and the rotated bit show a box.
TEST_F(CncView, CutterBoxesUnderBBox) {
  CuttersOnly();
  for (CutterKind kind : kKinds) {
    SCOPED_TRACE(int(kind));
    PlaceCutters(kind);
    SetRenderToggle(kToggleBBox, false);
    RenderFrame();
    const cv::Mat without = Mask(RenderFrame(), 3);
    SetRenderToggle(kToggleBBox, true);
    RenderFrame();  // the rotated bit's box is the one of the frame before
    const cv::Mat with = Mask(RenderFrame(), 3);
    SetRenderToggle(kToggleBBox, false);
    cv::Mat extra;
    cv::bitwise_and(with, ~without, extra);
    const bool boxed = kind == CutterKind::BallMill || kind == CutterKind::RotatedBit;
    if (boxed)
      EXPECT_GT(cv::countNonZero(extra), 100);
    else
      EXPECT_EQ(cv::countNonZero(extra), 0);
  }
}

TEST_F(CncView, NothingIsDrawnWithoutLoadToolsOrAKind) {
  CuttersOnly();
  const int empty = RenderFrame().CountLit();
  PlaceCutters(CutterKind::EndMill);
  EXPECT_GT(RenderFrame().CountLit(), empty + 1000);
  CncState.ShowCutters = 0;
  EXPECT_EQ(RenderFrame().CountLit(), empty);
  CncState.ShowCutters = 1;
  CncState.Kind = CutterKind::None;
  EXPECT_EQ(RenderFrame().CountLit(), empty);
}

// The frame runs the cutting step after drawing the cutters, while the
// simulation is on and "Load Tools" is on.
TEST_F(CncView, TheFrameCuts) {
  testing_support::MeshData block = testing_support::Box(Vec3f(-10, -10, -10), Vec3f(10, 0, 10));
  view_harness::ShowModel(block);
  ModelLoaded = 1;
  CncState.Kind = CutterKind::EndMill;
  CncParameters.Cutter1X = 10.0f;  // over the corner (10, 0, 10)
  CncParameters.Cutter1Z = 9.0f;
  CncState.Cutter1Y = -1.0f;
  CncState.ShowCutters = 1;
  auto corner = [] {
    for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
      if (MeshRecord.Positions[v].x == 10 && MeshRecord.Positions[v].z == 10 &&
          MeshRecord.Positions[v].y > -5)
        return MeshRecord.Positions[v].y;
    return -100.0f;
  };
  RenderFrame();
  EXPECT_EQ(corner(), 0.0f) << "the simulation is off";
  CncState.SimulationOn = 1;
  CncState.ShowCutters = 0;
  RenderFrame();
  EXPECT_EQ(corner(), 0.0f) << "\"Load Tools\" is off";
  CncState.ShowCutters = 1;
  RenderFrame();
  EXPECT_EQ(corner(), -1.0f);
}

// The idle pass moves the cutter by the elapsed time and turns the work
// piece; the retract lifts.
TEST_F(CncView, TheIdlePassMovesAndTurns) {
  view_harness::ShowModel(testing_support::UnitCube());
  CncState.Kind = CutterKind::AlignedBit;
  CncState.SimulationOn = 1;
  IdleUpdate();
  const std::vector<Vec3f> before = testing_support::CurrentModel().positions;
  const float x = CncParameters.Cutter1X;
  platform::SleepMilliseconds(100);
  IdleUpdate();
  EXPECT_GT(CncParameters.Cutter1X, x + 0.05f);
  EXPECT_NE(testing_support::CurrentModel().positions, before);
  EXPECT_EQ(CncState.Cutter1Y, 28.0f);
  CncState.SimulationOn = 0;
  CncState.Retracting = 1;
  IdleUpdate();
  EXPECT_FLOAT_EQ(CncState.Cutter1Y, 28.001f);
}

class CutterFiles : public CncView {
 protected:
  void SetUp() override {
    CncView::SetUp();
    char pattern[] = "/tmp/sorvane-cnc-tools-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("XDG_DOCUMENTS_DIR", folder_.c_str(), 1);
    const std::string tools = folder_ + "/SORVANE SCANNER/3DCuttingTools/";
    ASSERT_EQ(system(("mkdir -p '" + tools + "'").c_str()), 0);
    // Two triangles each; the end mill's faces in the other order.
    const char* bit =
        "# bit\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 1 0 0\n"
        "f 1//1 2//2 3//3\nf 1//1 2//2 4//4\n";
    const char* mill = "v 0 0 0\nv 2 0 0\nv 0 2 0\nvn 0 0 -1\nvn 0 0 -1\nvn 0 0 -1\nf 1//1 3//3 2//2\n";
    std::ofstream(tools + "HorizontalBit.obj") << bit;
    std::ofstream(tools + "VerticalEndMill.obj") << mill;
    tools_ = tools;
  }
  void TearDown() override {
    FreeCuttingTools();
    unsetenv("XDG_DOCUMENTS_DIR");
    if (system(("rm -rf '" + folder_ + "'").c_str()) != 0) ADD_FAILURE();
    CncView::TearDown();
  }
  std::string folder_, tools_;
};

TEST_F(CutterFiles, LoadedScaledWithFaceNormals) {
  LoadCuttingTools();
  const CuttingToolMesh& bit = CuttingToolMeshes[0];
  ASSERT_EQ(bit.VertexCount, 4);
  ASSERT_EQ(bit.TriangleCount, 2);
  EXPECT_EQ(bit.Positions[1], Vec3f(1.25f, 0, 0));
  EXPECT_EQ(bit.Positions[3], Vec3f(0, 0, 1.25f));
  EXPECT_EQ(bit.VertexNormals[3], Vec3f(1, 0, 0));
  EXPECT_EQ(bit.Triangles[1], Triangle(0, 1, 3));
  EXPECT_EQ(bit.FaceNormals[0], Vec3f(0, 0, 1));
  EXPECT_EQ(bit.FaceNormals[1], Vec3f(0, -1, 0));
  const CuttingToolMesh& mill = CuttingToolMeshes[1];
  ASSERT_EQ(mill.VertexCount, 3);
  ASSERT_EQ(mill.TriangleCount, 1);
  EXPECT_EQ(mill.Positions[2], Vec3f(0, 5, 0));
  EXPECT_EQ(mill.FaceNormals[0], Vec3f(0, 0, -1));

  // Drawn at the cutter while "Load Tools" is on.
  CuttersOnly();
  PlaceCutters(CutterKind::AlignedBit);
  CncParameters.Cutter1Radius = 0.1f;  // a thin cutter: the model 15 along it shows
  CncState.BitSelected = 1;
  const int with = RenderFrame().CountLit();
  CncState.BitSelected = 0;
  EXPECT_GT(with, RenderFrame().CountLit());

  FreeCuttingTools();
  EXPECT_EQ(CuttingToolMeshes[0].Positions, nullptr);
  EXPECT_EQ(CuttingToolMeshes[1].TriangleCount, 0);
}

TEST_F(CutterFiles, AMissingFileLeavesItsModelEmpty) {
  std::remove((tools_ + "VerticalEndMill.obj").c_str());
  ::testing::internal::CaptureStderr();
  LoadCuttingTools();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("File not found."), std::string::npos) << errors;
  EXPECT_EQ(CuttingToolMeshes[0].TriangleCount, 2);
  EXPECT_EQ(CuttingToolMeshes[1].Positions, nullptr);
  EXPECT_EQ(CuttingToolMeshes[1].TriangleCount, 0);
}

TEST_F(CutterFiles, NoModelNoLoadingAndTheResetReleases) {
  LoadCuttingTools();
  ASSERT_NE(CuttingToolMeshes[0].Positions, nullptr);
  ResetSystem(true);
  EXPECT_EQ(CuttingToolMeshes[0].Positions, nullptr);
  EXPECT_EQ(CncState.CutterMeshesPending, 1);
  testing_support::ScopedScriptedDialogs dialogs;
  LoadCuttingTools();
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Error|Why don't you import a triangular model first?"});
  EXPECT_EQ(CuttingToolMeshes[0].Positions, nullptr);
}

// The offset surface is drawn as a translucent shell in its colour and hides
// with its switch.
TEST_F(CncView, OffsetShell) {
  testing_support::MeshData sphere = testing_support::Icosphere(4);
  for (Vec3f& p : sphere.positions) p = p * 10.0f;
  view_harness::ShowModel(sphere);
  MeshRecord.Extent = Vec3f(40, 40, 40);  // room for the shell
  const int bare = RenderFrame().LitWidth();
  testing_support::ScopedScriptedDialogs dialogs;
  dialogs->prompt_answers.push_back(std::string("5"));
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(GenerateOffsetSurface());
  ::testing::internal::GetCapturedStdout();
  const Frame shell = RenderFrame();
  EXPECT_NEAR(double(shell.LitWidth()) / bare, 1.5, 0.06);
  // Between the sphere and the shell the ray crosses the shell twice: its
  // colour blended at half strength twice over the black background.
  const int x = int(shell.CentroidX()) + int(0.62 * bare);
  const int y = int(shell.CentroidY());
  const unsigned char* p = shell.At(x, y);
  EXPECT_NEAR(p[0], 0.321 * 0.75 * 255, 4);
  EXPECT_NEAR(p[1], 0.687 * 0.75 * 255, 4);
  EXPECT_NEAR(p[2], 0.694 * 0.75 * 255, 4);
  ShowOffsetSurface(0);
  EXPECT_EQ(RenderFrame().LitWidth(), bare);
}

}  // namespace
