// Materials, lights and the overlays of the 3D view under Xvfb with Mesa:
// each preset's lit pixel against the fixed-function lighting equation
// evaluated here, the light and material state read back from GL, the
// Lighting dialog's effects, the shapes other subsystems draw, and overlay
// pixels (normal lines, border edges, grid, labels, corner axes, the view
// without buffer objects). Frames of the common modes are kept as PNG files
// in the build's test-artefacts folder.
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Light_Button.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "model/adjacency.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "settings/state.h"
#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/lighting_dialog.h"
#include "app/view/material.h"
#include "app/view/normal_lines.h"
#include "app/view/scene_drawing.h"
#include "app/view/scene_shapes.h"
#include "app/view/view_hooks.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
#include "app/view/view_windows.h"
#include "support/scripted_dialogs.h"
#include "view_harness.h"

namespace {

using namespace view_harness;
using testing_support::Box;
using testing_support::Icosphere;
using testing_support::MeshData;

struct V3 {
  double x, y, z;
};
double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Normalized(const V3& v) {
  const double n = std::sqrt(Dot(v, v));
  return {v.x / n, v.y / n, v.z / n};
}

// A square of side 2 in the xy plane facing +z.
MeshData Patch() {
  MeshData m;
  m.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  m.triangles = {{0, 1, 2}, {0, 2, 3}};
  return m;
}

// The view with a blue background, so that a black surface shows.
void ShowOnBlue(const MeshData& mesh) {
  ShowModel(mesh);
  Settings.BackgroundTop[2] = Settings.BackgroundBottom[2] = 1.0f;
}

// The window pixel of a model point in the last frame.
void ProjectToWindow(const V3& p, int& x, int& y) {
  GLint viewport[4];
  GLdouble projection[16], scene[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  for (int i = 0; i < 16; ++i) scene[i] = ViewState.SceneMatrix[i];
  double wx = 0, wy = 0, wz = 0;
  gluProject(p.x, p.y, p.z, scene, projection, viewport, &wx, &wy, &wz);
  x = int(wx);
  y = viewport[3] - 1 - int(wy);
}

// The scene transform applied to a model direction (a rotation here).
V3 ToEye(const V3& n) {
  const float* m = ViewState.SceneMatrix;
  return Normalized({m[0] * n.x + m[4] * n.y + m[8] * n.z, m[1] * n.x + m[5] * n.y + m[9] * n.z,
                     m[2] * n.x + m[6] * n.y + m[10] * n.z});
}

// The fixed-function lighting equation (directional lights, viewer at
// infinity, no emission, black global ambient) for the lights the material
// set-up brings: light 1 white with the material's ambient and specular,
// lights 2 to 5 diffuse 0.3 only. `diffuse1` replaces light 1's diffuse.
struct Lit {
  double rgb[3];
};
Lit LightingEquation(const MaterialRecord& m, const V3& normal, const int enabled[5],
                     const float* diffuse1 = nullptr) {
  static const V3 directions[5] = {{0.5, 0.5, 10000}, {10000, 0.5, 0.5}, {-10000, 0.5, 0.5},
                                   {0.5, -10000, 100}, {0.5, 10000, -100}};
  Lit out{{0, 0, 0}};
  for (int c = 0; c < 3; ++c) {
    double v = 0.0;
    for (int i = 0; i < 5; ++i) {
      if (!enabled[i]) continue;
      const double ambient = i == 0 ? m.ambient[c] : 0.0;
      const double diffuse = i == 0 ? (diffuse1 ? diffuse1[c] : 1.0) : 0.3;
      const double specular = i == 0 ? m.specular[c] : 0.0;
      const V3 l = Normalized(directions[i]);
      v += m.ambient[c] * ambient;
      const double nl = Dot(normal, l);
      if (nl <= 0.0) continue;
      v += nl * m.diffuse[c] * diffuse;
      const V3 h = Normalized({l.x, l.y, l.z + 1.0});
      const double nh = std::max(0.0, Dot(normal, h));
      v += std::pow(nh, double(m.shininess)) * m.specular[c] * specular;
    }
    out.rgb[c] = v;
  }
  return out;
}

// Compares each channel that does not saturate with the pixel.
void ExpectPixelLit(const unsigned char* p, const Lit& e, const std::string& what) {
  for (int c = 0; c < 3; ++c) {
    if (e.rgb[c] > 0.985) continue;
    EXPECT_NEAR(int(p[c]), std::lround(std::max(0.0, e.rgb[c]) * 255.0), 2)
        << what << " channel " << c << " expected " << e.rgb[c];
  }
}

void ExpectGl4(GLenum light_or_face, GLenum what, const float* expected, bool material,
               const std::string& label) {
  float v[4] = {-9, -9, -9, -9};
  if (material)
    glGetMaterialfv(light_or_face, what, v);
  else
    glGetLightfv(light_or_face, what, v);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v[k], expected[k]) << label << " " << k;
}

// The material of the front (and back) faces and light 1 as a record sets them.
void ExpectMaterialInForce(const MaterialRecord& r, const std::string& label) {
  for (GLenum face : {GL_FRONT, GL_BACK}) {
    ExpectGl4(face, GL_AMBIENT, r.ambient, true, label);
    ExpectGl4(face, GL_DIFFUSE, r.diffuse, true, label);
    ExpectGl4(face, GL_SPECULAR, r.specular, true, label);
    float s = -1;
    glGetMaterialfv(face, GL_SHININESS, &s);
    EXPECT_FLOAT_EQ(s, r.shininess) << label;
  }
  ExpectGl4(GL_LIGHT0, GL_AMBIENT, r.ambient, false, label);
  ExpectGl4(GL_LIGHT0, GL_SPECULAR, r.specular, false, label);
}

class Lighting : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenView();
    RegisterViewWindowCommands();
    ShowOnBlue(Patch());
    MakeViewCurrent();
  }
  void TearDown() override {
    CloseLightingDialog();
    RunValueCommand("ApplyMaterialPresetCallback", 1);
    ResetLights();
  }
  // The frame's pixel of model point (0.3, -0.3, 0), clear of the patch's
  // diagonal, and the patch's normal in eye space.
  const unsigned char* PatchPixel(const Frame& f, V3* normal = nullptr) {
    int x = 0, y = 0;
    ProjectToWindow({0.3, -0.3, 0}, x, y);
    if (normal) *normal = ToEye({0, 0, 1});
    return f.At(x, y);
  }
};

TEST_F(Lighting, EveryPresetLightsAPatchAsTheEquationSays) {
  // Two turns of the patch: light 1 (and with all lights, lights 2 to 5)
  // falls on it at different angles.
  struct Turn {
    float rot_x, rot_y;
  } turns[] = {{-30.0f, 40.0f}, {20.0f, -15.0f}};
  int count = 0;
  const MaterialPreset* presets = MaterialPresets(&count);
  for (int i = 0; i < count; ++i) {
    const MaterialPreset& p = presets[i];
    ASSERT_TRUE(RunValueCommand("ApplyMaterialPresetCallback", p.number));
    ExpectMaterialInForce(p.record, p.label);
    for (const Turn& t : turns) {
      for (bool all_lights : {false, true}) {
        for (int k = 0; k < 5; ++k) LightEnabled[k] = (k == 0 || all_lights) ? 1 : 0;
        ViewState.RotX = t.rot_x;
        ViewState.RotY = t.rot_y;
        const Frame f = RenderFrame();
        V3 n;
        const unsigned char* px = PatchPixel(f, &n);
        ExpectPixelLit(px, LightingEquation(p.record, n, LightEnabled),
                       std::string(p.label) + (all_lights ? " five lights" : " light 1"));
      }
    }
  }
  // "22.  NoNe" draws the patch black.
  RunValueCommand("ApplyMaterialPresetCallback", 22);
  const Frame f = RenderFrame();
  const unsigned char* px = PatchPixel(f);
  EXPECT_EQ(px[0] + px[1] + px[2], 0);
  EXPECT_GT(f.At(2, 2)[2], 200) << "the blue background around it";
}

TEST_F(Lighting, TheFiveLightsAsEveryMaterialSetsThemUp) {
  RunValueCommand("ApplyMaterialPresetCallback", 9);
  const float white[4] = {1, 1, 1, 1}, dim[4] = {0.3f, 0.3f, 0.3f, 1};
  const float positions[5][4] = {{0.5f, 0.5f, 10000, 0},
                                 {10000, 0.5f, 0.5f, 0},
                                 {-10000, 0.5f, 0.5f, 0},
                                 {0.5f, -10000, 100, 0},
                                 {0.5f, 10000, -100, 0}};
  for (int i = 0; i < 5; ++i) {
    ExpectGl4(GL_LIGHT0 + i, GL_DIFFUSE, i == 0 ? white : dim, false, "light");
    ExpectGl4(GL_LIGHT0 + i, GL_POSITION, positions[i], false, "light");
  }
  float ambient[4];
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ambient[k], AmbientLightColor[k]);
  EXPECT_EQ(AmbientLightColor[3], 1.0f);
  EXPECT_EQ(AmbientLightColor[0] + AmbientLightColor[1] + AmbientLightColor[2], 0.0f);
}

TEST_F(Lighting, OptimizedShinesLastUntilTheNextPreset) {
  RunValueCommand("ApplyMaterialPresetCallback", 12);  // Silver
  ASSERT_TRUE(RunCommand("AddOptimizedShines"));
  const float shine[4] = {0.6f, 0.6f, 0.6f, 1};
  ExpectGl4(GL_FRONT, GL_SPECULAR, shine, true, "shines");
  ExpectGl4(GL_BACK, GL_SPECULAR, shine, true, "shines");
  ExpectGl4(GL_LIGHT0, GL_SPECULAR, shine, false, "shines");
  float s = 0;
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &s);
  EXPECT_EQ(s, 64.0f);
  // The stored material is unchanged.
  EXPECT_EQ(CurrentMaterial().shininess, MaterialPresetRecord(12)->shininess);
  // Lit as silver with the stronger highlight, facing the light (n = l).
  ViewState.RotX = ViewState.RotY = 0;
  const Frame shiny = RenderFrame();
  MaterialRecord with_shines = *MaterialPresetRecord(12);
  for (int k = 0; k < 3; ++k) with_shines.specular[k] = 0.6f;
  with_shines.shininess = 64;
  V3 n;
  const unsigned char* px = PatchPixel(shiny, &n);
  ExpectPixelLit(px, LightingEquation(with_shines, n, LightEnabled), "silver with shines");

  RunValueCommand("ApplyMaterialPresetCallback", 12);
  ExpectMaterialInForce(*MaterialPresetRecord(12), "silver again");
  const Frame plain = RenderFrame();
  ExpectPixelLit(PatchPixel(plain, &n), LightingEquation(*MaterialPresetRecord(12), n, LightEnabled),
                 "silver again");
}

TEST_F(Lighting, AChosenLightColourIsUndoneByAPreset) {
  testing_support::ScopedScriptedDialogs dialogs;
  dialogs->color_answers.push_back(platform::ChosenColor{255, 0, 0});
  ChooseLightColor(2);  // "Color-3"
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  const auto& box = dialogs->boxes[0];
  EXPECT_EQ(box.kind, testing_support::RecordedBox::ColorChooser);
  EXPECT_EQ(box.title, "New color:");
  EXPECT_EQ(box.color_request.mode, platform::ColorChooserMode::Hsv);
  EXPECT_EQ(box.color_request.r, 76);
  EXPECT_EQ(box.color_request.g, 76);
  EXPECT_EQ(box.color_request.b, 76);
  const float red[4] = {1, 0, 0, 1};
  ExpectGl4(GL_LIGHT2, GL_DIFFUSE, red, false, "light 3 red");
  // Cancel changes nothing; light 1's chooser starts from white.
  ChooseLightColor(0);
  EXPECT_EQ(dialogs->boxes[1].color_request.r, 255);
  const float white[4] = {1, 1, 1, 1};
  ExpectGl4(GL_LIGHT0, GL_DIFFUSE, white, false, "light 1 kept");

  RunValueCommand("ApplyMaterialPresetCallback", 4);
  const float dim[4] = {0.3f, 0.3f, 0.3f, 1};
  ExpectGl4(GL_LIGHT2, GL_DIFFUSE, dim, false, "light 3 after a preset");
}

TEST_F(Lighting, ADimmedLightOneDrawsAsTheEquationSays) {
  testing_support::ScopedScriptedDialogs dialogs;
  dialogs->color_answers.push_back(platform::ChosenColor{255, 128, 0});
  ChooseLightColor(0);
  ViewState.RotX = 25.0f;
  ViewState.RotY = 35.0f;
  const Frame f = RenderFrame();
  V3 n;
  const unsigned char* px = PatchPixel(f, &n);
  const float orange[3] = {1.0f, 128 / 255.0f, 0.0f};
  ExpectPixelLit(px, LightingEquation(DiffusedMaterial(), n, LightEnabled, orange), "orange light");
  EXPECT_GT(px[0], px[1]);
  EXPECT_GT(px[1], px[2]);
}

TEST_F(Lighting, APresetTurnsTwoSidedLightingBackOnForBackFaces) {
  ShowLightingDialog();
  const LightingDialogWidgets& d = LightingDialog();
  ASSERT_NE(d.window, nullptr);
  EXPECT_EQ(d.two_sided->value(), 1);
  d.two_sided->value(0);
  d.two_sided->do_callback();
  EXPECT_EQ(TwoSidedLighting, 0);
  GLint two_sided = -1;
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &two_sided);
  EXPECT_EQ(two_sided, 0);

  // The back of the patch: dark with one-sided lighting (Diffused has no
  // ambient), lit again once a preset has been applied.
  ViewState.RotX = 10.0f;
  ViewState.RotY = 170.0f;
  const Frame dark = RenderFrame();
  V3 n;
  const unsigned char* px = PatchPixel(dark, &n);
  EXPECT_LT(n.z, 0.0);  // the back faces the viewer
  EXPECT_EQ(px[0] + px[1] + px[2], 0);

  RunValueCommand("ApplyMaterialPresetCallback", 1);
  EXPECT_EQ(TwoSidedLighting, 1);
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &two_sided);
  EXPECT_EQ(two_sided, 1);
  EXPECT_EQ(d.two_sided->value(), 1) << "the open dialog follows";
  const Frame lit = RenderFrame();
  px = PatchPixel(lit, &n);
  const V3 flipped{-n.x, -n.y, -n.z};
  ExpectPixelLit(px, LightingEquation(DiffusedMaterial(), flipped, LightEnabled), "back face");
  EXPECT_GT(px[0], 100);

  CloseLightingDialog();
  ShowLightingDialog();
  ASSERT_NE(LightingDialog().window, nullptr);
  EXPECT_EQ(LightingDialog().two_sided->value(), 1) << "the reopened dialog";
}

TEST_F(Lighting, DialogButtonsSwitchLightsAndResetRestoresThem) {
  ShowLightingDialog();
  const LightingDialogWidgets d = LightingDialog();
  ASSERT_NE(d.window, nullptr);
  EXPECT_STREQ(d.window->label(), "Lighting");
  EXPECT_EQ(d.window->w(), 210);
  EXPECT_EQ(d.window->h(), 205);
  EXPECT_STREQ(d.lights[2]->label(), "Light-3");
  EXPECT_STREQ(d.lights[2]->tooltip(), "If it is checked, 3rd light will be on.");
  EXPECT_EQ(d.lights[4]->tooltip(), nullptr);
  EXPECT_STREQ(d.colors[0]->tooltip(), "Apply color to Light-1.");
  EXPECT_STREQ(d.reset->tooltip(), "Reset to default.");
  ShowLightingDialog();  // a second pick: the same dialog
  EXPECT_EQ(LightingDialog().window, d.window);

  d.lights[2]->value(1);
  d.lights[2]->do_callback();
  EXPECT_EQ(LightEnabled[2], 1);
  CloseLightingDialog();
  ShowLightingDialog();
  EXPECT_EQ(LightingDialog().lights[2]->value(), 1) << "the reopened dialog shows light 3 on";

  // Light 3 shines from -x: a patch turned towards -x gets brighter.
  ViewState.RotX = 0.0f;
  ViewState.RotY = -60.0f;
  const Frame three = RenderFrame();
  V3 n;
  const unsigned char* px = PatchPixel(three, &n);
  ExpectPixelLit(px, LightingEquation(DiffusedMaterial(), n, LightEnabled), "lights 1 and 3");

  ResetLights();
  EXPECT_EQ(LightEnabled[0], 1);
  EXPECT_EQ(LightEnabled[2], 0);
  EXPECT_EQ(LightingDialog().lights[2]->value(), 0);
  const float defaults[5][4] = {{1, 1, 1, 1},
                                {0.3f, 0.3f, 0.3f, 1},
                                {0.3f, 0.3f, 0.3f, 1},
                                {0.1f, 0.1f, 0.1f, 1},
                                {0.1f, 0.1f, 0.1f, 1}};
  for (int i = 0; i < 5; ++i) ExpectGl4(GL_LIGHT0 + i, GL_DIFFUSE, defaults[i], false, "reset");
}

TEST_F(Lighting, TheGlobalResetReturnsToLightOneAndDiffused) {
  for (int& on : LightEnabled) on = 1;
  ShowLightingDialog();
  RunValueCommand("ApplyMaterialPresetCallback", 17);
  ResetSystem(true);
  EXPECT_EQ(LightEnabled[0], 1);
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(LightEnabled[i], 0) << i;
    EXPECT_EQ(LightingDialog().lights[i]->value(), 0) << "the open dialog follows " << i;
  }
  ExpectMaterialInForce(DiffusedMaterial(), "after the reset");
  // The model hook applies a preset by its name.
  RunValueCommand("ApplyMaterialPresetCallback", 17);
  HookApplyMaterial("Diffused");
  ExpectMaterialInForce(DiffusedMaterial(), "by name");
  HookApplyMaterial("3.   Brass");
  ExpectMaterialInForce(*MaterialPresetRecord(3), "by label");
}

// --- Shapes other subsystems draw --------------------------------------------

// Draws with an orthographic window-pixel projection on black and returns the
// pixels; the GL state stacks must be as before.
Frame DrawAlone(const std::function<void()>& draw) {
  MakeViewCurrent();
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  draw();
  Frame f;
  f.width = kWidth;
  f.height = kHeight;
  f.rgb.assign(size_t(kWidth) * kHeight * 3, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
  GLint depth = -1;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 0);
  glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 0);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  return f;
}

// Window pixel (x, y from the top) in the ortho frame of DrawAlone.
const unsigned char* PixelAt(const Frame& f, int x, int y_up) { return f.At(x, kHeight - 1 - y_up); }

TEST(Shapes, TriangleListLightsEachTriangleByItsOwnNormal) {
  ShowOnBlue(Patch());
  MakeViewCurrent();
  ApplyMaterial(DiffusedMaterial());
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  const Vec3f positions[6] = {{20, 20, 0},  {120, 20, 0},  {20, 120, 0},
                              {200, 20, 0}, {300, 20, 0}, {200, 120, 0}};
  const Vec3f normals[2] = {{0, 0, 1}, {0, 0, -1}};
  const Triangle triangles[2] = {{0, 1, 2}, {3, 4, 5}};
  const Frame f = DrawAlone([&] {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    DrawTriangleList(2, positions, normals, triangles, 6);
  });
  EXPECT_GT(PixelAt(f, 40, 40)[0], 150) << "facing the light";
  EXPECT_EQ(PixelAt(f, 220, 40)[0], 0) << "facing away, one-sided";
  EXPECT_EQ(PixelAt(f, 110, 110)[0], 0) << "outside";
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
}

TEST(Shapes, SegmentsAndLinesDrawInTheirColourAndRestoreTheState) {
  OpenView();
  MakeViewCurrent();
  auto segment = [] {
    glDisable(GL_LIGHTING);
    glColor3f(0, 1, 0);
    DrawSegment(Vec3f(10, 100.5f, 0), Vec3f(300, 100.5f, 0));
  };
  BuffersEnabled = 1;
  const Frame from_array = DrawAlone(segment);
  BuffersEnabled = 0;
  const Frame immediate = DrawAlone(segment);
  BuffersEnabled = 1;
  EXPECT_GT(PixelAt(from_array, 150, 100)[1], 200);
  EXPECT_EQ(from_array.rgb, immediate.rgb);

  const Frame line = DrawAlone([] {
    glEnable(GL_LIGHTING);
    glColor3f(0.2f, 0.2f, 0.2f);
    DrawLine(10, 50.5f, 0, 300, 50.5f, 0, 1, 0.5f, 0);
    // The caller's lighting and colour are back.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    float c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[0], 0.2f);
  });
  const unsigned char* p = PixelAt(line, 150, 50);
  EXPECT_GT(p[0], 200);
  EXPECT_NEAR(p[1], p[0] / 2, 20);
  EXPECT_LT(p[2], 20);
}

TEST(Shapes, TranslucentBoxBlendsWithoutWritingDepth) {
  OpenView();
  MakeViewCurrent();
  // Viewed along z: the front and back faces overlap.
  const float a = 100, b = 200;
  const Vec3f c[8] = {{a, a, -50}, {b, a, -50}, {a, b, -50}, {b, b, -50},
                      {a, a, 50},  {b, a, 50},  {a, b, 50},  {b, b, 50}};
  float depth = 0;
  const Frame f = DrawAlone([&] {
    glEnable(GL_DEPTH_TEST);
    DrawTranslucentBox(c, 1.0f, 0.0f, 0.5f, 0.5f);  // drawn as (1, 0.5, 0, 0.5)
    glReadPixels(150, 150, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
  });
  EXPECT_EQ(depth, 1.0f) << "no depth written";
  const unsigned char* p = PixelAt(f, 150, 150);
  // Two layers of alpha 0.5 over black: 0.75 of the colour.
  EXPECT_NEAR(p[0], 0.75 * 255, 3);
  EXPECT_NEAR(p[1], 0.75 * 0.5 * 255, 3);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(PixelAt(f, 50, 50)[0], 0);
}

TEST(Shapes, PickedTrianglesOutlineOnlyValidPickedTriangles) {
  ShowModel(Patch());
  ViewState.RotY = 0.0f;
  std::vector<int32_t> picked = {1, 99, -3};  // 99 and -3 are not triangles
  RegisterDisplayStep(DisplaySlot::MeshOverlays, "test picked",
                      [&] { DrawPickedTriangles(picked.data(), int32_t(picked.size())); });
  const Frame f = RenderFrame();
  RemoveDisplayStep("test picked");
  auto red = [&](const V3& p) {
    int x = 0, y = 0;
    ProjectToWindow(p, x, y);
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const unsigned char* q = f.At(x + dx, y + dy);
        n += q[0] > 150 && q[1] < 120;
      }
    return n > 0;
  };
  // Triangle 1 is (0, 2, 3): its edges x = -1 and y = 1 and the diagonal.
  EXPECT_TRUE(red({-0.99, 0.2, 0}));
  EXPECT_TRUE(red({0.2, 0.99, 0}));
  EXPECT_TRUE(red({0.1, 0.1, 0}));
  // Triangle 0's own edges x = 1 and y = -1 stay unmarked.
  EXPECT_FALSE(red({0.99, -0.2, 0}));
  EXPECT_FALSE(red({-0.2, -0.99, 0}));
}

// --- Overlay pixels ------------------------------------------------------------

struct Extent2 {
  int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1, count = 0;
};
template <class Pred>
Extent2 PixelsWhere(const Frame& f, Pred pred) {
  Extent2 e;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (pred(f.At(x, y))) {
        e.min_x = std::min(e.min_x, x);
        e.max_x = std::max(e.max_x, x);
        e.min_y = std::min(e.min_y, y);
        e.max_y = std::max(e.max_y, y);
        ++e.count;
      }
  return e;
}
bool Cyan(const unsigned char* p) { return p[0] < 60 && p[1] > 90 && p[2] > 90; }
bool Yellow(const unsigned char* p) { return p[0] > 90 && p[1] > 90 && p[2] < 60; }

// A unit cube seen straight along z in parallel projection at 100 pixels per
// unit: the normal lines of its side faces reach out sideways.
void ShowCubeFlat(float pixels_per_unit) {
  ShowModel(Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}));  // S = 3
  ViewState.RotY = 0.0f;
  ViewState.Parallel = 1;
  ViewState.Zoom = 1000.0f / pixels_per_unit - 3.0f;  // distance d: 1 px = 0.001 d
}

TEST(Overlays, NormalLinesAreCyanAndYellowOfTheirSettingsLength) {
  ShowCubeFlat(100.0f);
  Settings.FaceNormalLength = 2.0f;    // |Extent| / 2 = 0.866
  Settings.VertexNormalLength = 2.0f;
  const double length = std::sqrt(3.0) / 2.0;
  FaceNormalToggleCallback(true);
  SetRenderToggle(kToggleFNorm, true);
  const Frame faces = RenderFrame();
  const Extent2 cyan = PixelsWhere(faces, Cyan);
  ASSERT_GT(cyan.count, 50);
  // From the side faces' centroids at x = +-0.5 out to 0.5 + L.
  EXPECT_NEAR(cyan.max_x, kWidth / 2 + 100.0 * (0.5 + length), 2.0);
  EXPECT_NEAR(cyan.min_x, kWidth / 2 - 100.0 * (0.5 + length), 2.0);
  EXPECT_NEAR(cyan.min_y, kHeight / 2 - 100.0 * (0.5 + length), 2.0);
  EXPECT_EQ(PixelsWhere(faces, Yellow).count, 0);
  FaceNormalToggleCallback(false);
  SetRenderToggle(kToggleFNorm, false);

  VertexNormalToggleCallback(true);
  SetRenderToggle(kToggleVNorm, true);
  const Frame vertices = RenderFrame();
  const Extent2 yellow = PixelsWhere(vertices, Yellow);
  ASSERT_GT(yellow.count, 50);
  // From the corners along their normals: the tips reach as far as the
  // farthest corner plus L times its unit normal.
  double right = -1e9, bottom = 1e9;
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    const V3 n = Normalized({MeshRecord.VertexNormals[v].x, MeshRecord.VertexNormals[v].y,
                             MeshRecord.VertexNormals[v].z});
    right = std::max(right, MeshRecord.Positions[v].x + length * n.x);
    bottom = std::min(bottom, MeshRecord.Positions[v].y + length * n.y);
  }
  EXPECT_GT(right, 0.9);  // well outside the cube
  EXPECT_NEAR(yellow.max_x, kWidth / 2 + 100.0 * right, 2.0);
  EXPECT_NEAR(yellow.max_y, kHeight / 2 - 100.0 * bottom, 2.0);
  EXPECT_EQ(PixelsWhere(vertices, Cyan).count, 0);
  VertexNormalToggleCallback(false);
  SetRenderToggle(kToggleVNorm, false);
  Settings = SettingsRecord();
}

// The red across a row through a vertical border edge, in pixels of full red.
double RedWidthAcross(const Frame& f, int y, int x0, int x1) {
  double sum = 0;
  for (int x = x0; x <= x1; ++x) {
    // Red over grey, white or black: the excess of red is the coverage.
    const unsigned char* p = f.At(x, y);
    const int excess = int(p[0]) - std::max(p[1], p[2]);
    if (excess > 0) sum += excess / 255.0;
  }
  return sum;
}

TEST(Overlays, BorderEdgesAreTwoPixelsWideAndThreeWithMeshEdges) {
  ShowModel(testing_support::Grid(4, 4, 0.5f));  // 2 x 2, z = 0
  ViewState.RotY = 0.0f;
  ViewState.Parallel = 1;
  ViewState.Zoom = 10.0f - 4.0f;  // 100 pixels per unit
  RebuildBorderEdges();
  ASSERT_GT(MeshRecord.BorderEdgeCount, 0);
  SetRenderToggle(kToggleEdges, true);
  const Frame two = RenderFrame();
  SetRenderToggle(kToggleMesh, true);
  const Frame three = RenderFrame();
  SetRenderToggle(kToggleMesh, false);
  SetRenderToggle(kToggleEdges, false);
  int x = 0, y = 0;
  ProjectToWindow({0.0, 1.0, 0.0}, x, y);  // the left border at half height
  EXPECT_NEAR(RedWidthAcross(two, y, x - 8, x + 8), 2.0, 0.5);
  EXPECT_NEAR(RedWidthAcross(three, y, x - 8, x + 8), 3.0, 0.5);
}

TEST(Overlays, TheGridLiesAtTheLowestYOfAModelAboveZero) {
  ShowModel(Box({-1, 2, -1}, {1, 3, 1}));  // S = 2 + 5 + 2
  ViewState.RotY = 0.0f;
  ViewState.Parallel = 1;
  ViewState.Zoom = 30.0f - 9.0f;  // 33.3 pixels per unit: the grid plane edge-on
  const Frame without = RenderFrame();
  SetRenderToggle(kToggleGrids, true);
  const Frame with = RenderFrame();
  SetRenderToggle(kToggleGrids, false);
  int x = 0, y2 = 0, y0 = 0;
  ProjectToWindow({0, 2, 0}, x, y2);
  ProjectToWindow({0, 0, 0}, x, y0);
  auto lit_rows = [&](const Frame& f, int row) {
    int n = 0;
    for (int r = row - 1; r <= row + 1; ++r)
      for (int c = 5; c < 60; ++c) n += f.Lit(c, r, 8);
    return n;
  };
  // Left of the box, where only the grid can be.
  EXPECT_GT(lit_rows(with, y2), 40);
  EXPECT_EQ(lit_rows(without, y2), 0);
  EXPECT_EQ(lit_rows(with, y0), 0);
}

TEST(Overlays, DimensionLabelsShowOnlyWithTheBoxAndReadItsSize) {
  ShowModel(Box({10, -1, -1}, {12, 1, 1}));
  const Frame plain = RenderFrame();
  SetRenderToggle(kToggleBBdim, true);
  EXPECT_EQ(RenderFrame().rgb, plain.rgb) << "no labels without the box";
  SetRenderToggle(kToggleBBox, true);
  const Frame labelled = RenderFrame();
  SetRenderToggle(kToggleBBdim, false);
  const Frame box_only = RenderFrame();
  SetRenderToggle(kToggleBBox, false);
  auto white = [](const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
  EXPECT_GT(PixelsWhere(labelled, white).count, PixelsWhere(box_only, white).count + 100);

  const std::vector<PlacedText> texts =
      BoundingBoxDimensionTexts(Vec3f(10, 2, -1), Vec3f(12, 5, 3));
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "Length=2.00");
  EXPECT_EQ(texts[0].at, Vec3f(10, 3.5f, -1));
  EXPECT_EQ(texts[1].text, "Width=3.00");
  EXPECT_EQ(texts[1].at, Vec3f(12, 3.5f, -1));
  EXPECT_EQ(texts[2].text, "Depth=4.00");
  EXPECT_EQ(texts[2].at, Vec3f(11, 5, -1));
}

TEST(Overlays, CornerAxesEndInCones) {
  ShowModel(Icosphere(1));
  ModelLoaded = 0;  // the axes alone
  ViewState.RotY = 0.0f;
  SetRenderToggle(kToggle3DAxis, true);
  const Frame f = RenderFrame();
  SetRenderToggle(kToggle3DAxis, false);
  ModelLoaded = 1;
  // The x arrow from (35, 65) (from the bottom left) to x = 65: a shaft of
  // radius 2, then a cone of base radius 4 from x = 57.
  auto red_rows = [&](int x) {
    int n = 0;
    for (int y = 40; y < 90; ++y) {
      const unsigned char* p = f.At(x, kHeight - 1 - y);
      n += p[0] > 40 && p[0] > 2 * p[1] && p[0] > 2 * p[2];
    }
    return n;
  };
  const int shaft = red_rows(48), cone_base = red_rows(58), tip = red_rows(64);
  EXPECT_GE(shaft, 3);
  EXPECT_LE(shaft, 5);
  EXPECT_GE(cone_base, shaft + 3);
  EXPECT_LT(tip, cone_base);
  EXPECT_EQ(red_rows(70), 0);
  // The y arrow likewise, in green, upwards.
  auto green_cols = [&](int y_up) {
    int n = 0;
    for (int x = 20; x < 50; ++x) {
      const unsigned char* p = f.At(x, kHeight - 1 - y_up);
      n += p[1] > 40 && p[1] > 2 * p[0] && p[1] > 2 * p[2];
    }
    return n;
  };
  EXPECT_GE(green_cols(88), green_cols(78) + 3);
}

TEST(Overlays, WithoutBufferObjectsTheBufferOverlaysVanishAndTheRestStays) {
  ShowModel(Icosphere(2));
  ViewState.RotY = 25.0f;
  // A closed sphere has no border; two segments of our own.
  MeshRecord.BorderEdgeSegments = ModelAllocateZeroed<Vec3f>(4);
  MeshRecord.BorderEdgeSegments[0] = Vec3f(-1.5f, 0, 0);
  MeshRecord.BorderEdgeSegments[1] = Vec3f(1.5f, 0, 0);
  MeshRecord.BorderEdgeSegments[2] = Vec3f(0, -1.5f, 0);
  MeshRecord.BorderEdgeSegments[3] = Vec3f(0, 1.5f, 0);
  MeshRecord.BorderEdgeCount = 2;
  for (int t : {kToggleBBox, kToggleGrids, kToggleBBdim, kToggleInfo}) SetRenderToggle(t, true);
  Settings.AxisSize = 1.0f;
  RenderFrame();
  const Frame rest = RenderFrame();
  const int buffer_toggles[] = {kToggleDots, kToggleFNorm, kToggleVNorm, kToggleEdges, kToggleMesh};
  FaceNormalToggleCallback(true);
  VertexNormalToggleCallback(true);
  for (int t : buffer_toggles) SetRenderToggle(t, true);
  const Frame all = RenderFrame();
  EXPECT_GT(PixelsWhere(all, Cyan).count, 20);
  BuffersEnabled = 0;
  const Frame without = RenderFrame();
  BuffersEnabled = 1;
  for (int t : buffer_toggles) SetRenderToggle(t, false);
  FaceNormalToggleCallback(false);
  VertexNormalToggleCallback(false);
  for (int t : {kToggleBBox, kToggleGrids, kToggleBBdim, kToggleInfo}) SetRenderToggle(t, false);
  // The information texts change from frame to frame (frame rate); compare
  // the view above them.
  int differing = 0;
  for (int y = 0; y < kHeight - 40; ++y)
    for (int x = 0; x < kWidth - 70; ++x)
      for (int c = 0; c < 3; ++c) differing += without.At(x, y)[c] != rest.At(x, y)[c];
  EXPECT_EQ(differing, 0);
  EXPECT_NE(all.rgb, rest.rgb);
}

// --- Screenshots of the common modes (artefacts, not checked) -----------------

void SaveArtefact(const std::string& name, const Frame& f) {
  cv::Mat image(f.height, f.width, CV_8UC3);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const unsigned char* p = f.At(x, y);
      image.at<cv::Vec3b>(y, x) = cv::Vec3b(p[2], p[1], p[0]);
    }
  cv::imwrite(std::string(SORVANE_ARTEFACT_DIR) + "/view_" + name + ".png", image);
}

TEST(Screenshots, CommonModesAreKeptAsArtefacts) {
  ShowModel(Icosphere(2));
  Settings = SettingsRecord();
  struct Mode {
    const char* name;
    std::vector<int> toggles;
    int silhouette;
  } modes[] = {
      {"flat", {}, 0},
      {"smooth", {kToggleShading}, 0},
      {"wireframe", {kToggleWireframe}, 0},
      {"points", {kTogglePoints}, 0},
      {"mesh_edges", {kToggleShading, kToggleMesh}, 0},
      {"box_grid_labels", {kToggleBBox, kToggleGrids, kToggleBBdim, kToggle3DAxis}, 0},
      {"dots_info", {kToggleDots, kToggleInfo}, 0},
      {"silhouette", {}, 1},
  };
  for (const Mode& m : modes) {
    for (int t : m.toggles) SetRenderToggle(t, true);
    SilhouetteShown = m.silhouette;
    RenderFrame();
    const Frame f = RenderFrame();
    EXPECT_GT(f.CountLit(), 1000) << m.name;
    SaveArtefact(m.name, f);
    for (int t : m.toggles) SetRenderToggle(t, false);
    SilhouetteShown = 0;
  }
  SetRenderToggle(kToggleShading, true);
  for (int n : {3, 9, 14, 17}) {
    ApplyMaterialPreset(n);
    const Frame f = RenderFrame();
    SaveArtefact(std::string("material_") + std::to_string(n), f);
  }
  ApplyMaterialPreset(1);
  SetRenderToggle(kToggleShading, false);
}

}  // namespace
