// The shader and texturing commands in a real GL context under Xvfb with
// Mesa, driven through the scripted dialog seam: every box's exact text, the
// flags and arrays each command leaves, the programs the driver builds, and
// the textures it holds.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "meshio/import_dispatch.h"
#include "meshio/state.h"
#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/shader_sources.h"
#include "app/view/shaders.h"
#include "app/view/shaders_window.h"
#include "app/view/texture_projection_window.h"
#include "app/view/texturing.h"
#include "app/view/view_state.h"
#include "support/scripted_dialogs.h"
#include "view_harness.h"

namespace {

using platform::Answer;
using testing_support::Grid;
using testing_support::Icosphere;
using testing_support::MeshData;
using testing_support::ScopedScriptedDialogs;
using namespace view_harness;

// Boxes are logged as "title|text", the form in which MessageLog entries are compared.
const std::string kStopScanning =
    "Warning|Stop scanning first by pressing 'OFF Scanning' button OR go to Menu->3D "
    "Scanning->Triangulate Scanned PointCloud.";

// Reads the whole file in binary mode; a missing file yields an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates the file and writes the bytes unchanged; an empty text leaves an empty file.
void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Shader and program names alive in the context (names are small integers).
int LiveShaderObjects() {
  int n = 0;
  // glIsShader and glIsProgram return 1 or 0, so the sum counts live objects among names 1 to
  // 1999.
  for (GLuint name = 1; name < 2000; ++name) n += glIsShader(name) + glIsProgram(name);
  return n;
}

std::string AttachedSource(GLuint shader) {
  GLint length = 0;
  // The reported length counts the terminating null, or is 0 when no source is attached.
  glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
  // At least one byte, so &text[0] is valid even when the length is 0.
  std::string text(size_t(std::max(length, 1)), '\0');
  glGetShaderSource(shader, length, nullptr, &text[0]);
  // Drops the null: a source "ab\n" reports 4 and returns 3 characters.
  text.resize(size_t(std::max(length - 1, 0)));
  return text;
}

// A user-data folder of our own holding the effects as the start command
// copies them.
class Shading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Runs once per suite, so RunCommand and RunValueCommand can find these commands by name.
    RegisterShaderCommands();
    RegisterTexturingCommands();
  }
  void SetUp() override {
    char pattern[] = "/tmp/sorvane-shading-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // The tooltip check later expects exactly this folder under the documents directory.
    shaders_ = folder_ + "/SORVANE SCANNER/Shaders/";
    ASSERT_EQ(mkdir((folder_ + "/SORVANE SCANNER").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(shaders_.c_str(), 0700), 0);
    for (int i = 0; i < kShaderEffectCount; ++i)
      for (const char* file : {ShaderEffectAt(i).vertex_file, ShaderEffectAt(i).fragment_file}) {
        // substr(8) cuts off the eight characters of "Shaders/".
        const std::string name = std::string(file).substr(8);  // after "Shaders/"
        // Copies each effect file from the build's shader folder, so a test can delete or break
        // its copy without touching the originals.
        WriteAll(shaders_ + name, ReadAll(std::string(SORVANE_SHADERS_DIR) + "/" + name));
      }
    // Points the documents directory at the temporary folder, so the commands read these copies.
    setenv("XDG_DOCUMENTS_DIR", folder_.c_str(), 1);
    ShowModel(Icosphere(3));
    // Clears globals that an earlier test may have left set.
    ScanningActive = 0;
    Transparency = 0;
    AdditiveBlending = 0;
  }
  void TearDown() override {
    // Drops any program and background texture, so the next test starts from the fixed pipeline.
    DisableShaders();
    UnloadBackgroundImageCallback();
    ScanningActive = 0;
    // Removes the whole user-data folder, including any edited shader files.
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  // Writes the picture into the folder and returns its path for use as a scripted file answer.
  std::string Image(const std::string& name, const cv::Mat& image) {
    const std::string path = folder_ + "/" + name;
    EXPECT_TRUE(cv::imwrite(path, image)) << path;
    return path;
  }

  std::string folder_, shaders_;
  // Records every box and hands out the queued answers.
  ScopedScriptedDialogs dialogs_;
};

TEST_F(Shading, EveryEffectBuildsAndSetsItsFlags) {
  for (int i = 0; i < kShaderEffectCount; ++i) {
    const ShaderEffect& e = ShaderEffectAt(i);
    SCOPED_TRACE(e.menu_label);
    // Runs with both flags off and then on, to tell which effects set them and which leave them.
    for (int before : {0, 1}) {
      // A fresh model without colours each time, so every run reaches the grey-colour step.
      ShowModel(Icosphere(2));  // no colours
      Transparency = before;
      AdditiveBlending = before;
      ASSERT_TRUE(RunValueCommand("ApplyShaderFileCallback", i));
      // The streamed entry is evaluated only on failure, when the log has at least one entry.
      EXPECT_TRUE(dialogs_->MessageLog().empty()) << dialogs_->MessageLog()[0];
      ASSERT_NE(ShaderProgram, 0u);
      GLint linked = 0;
      glGetProgramiv(ShaderProgram, GL_LINK_STATUS, &linked);
      EXPECT_EQ(linked, GL_TRUE);
      const bool see_through = std::string(e.menu_label) == "Transparent" ||
                               std::string(e.menu_label) == "Glass";
      EXPECT_EQ(Transparency, see_through ? 1 : 0);
      // Every effect other than Transparent and Glass leaves AdditiveBlending at its earlier
      // value.
      EXPECT_EQ(AdditiveBlending, see_through ? 1 : before) << "left alone by the others";
      // Grey colours only for a model without any, and never for Toon.
      if (std::string(e.menu_label) == "Toon") {
        EXPECT_EQ(MeshRecord.Colors, nullptr);
      } else {
        ASSERT_NE(MeshRecord.Colors, nullptr);
        EXPECT_EQ(ColorsShown, 1);
        for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
          ASSERT_EQ(MeshRecord.Colors[v], ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
      }
      // Drains earlier GL errors, so the check after the frame sees only errors from that frame.
      while (glGetError() != GL_NO_ERROR) {
      }
      RenderFrame();
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }
  // A model with colours keeps them.
  ShowModel(Icosphere(1));
  EnsureGreyVertexColors();
  // A red first vertex tells kept colours apart from a fresh grey fill.
  MeshRecord.Colors[0] = ColorRGBA(1, 0, 0, 1);
  // Effect 1 is Color Gradient, which puts grey on models without colours.
  ApplyShaderFile(1);
  EXPECT_EQ(MeshRecord.Colors[0], ColorRGBA(1, 0, 0, 1));
}

TEST_F(Shading, AMissingOrBrokenFileLeavesTheFixedPipeline) {
  // Reference image from the fixed pipeline, taken before any program exists.
  const Frame fixed = RenderFrame();
  // Index 0 is Transparent.
  ApplyShaderFile(0);  // a program to lose
  ASSERT_NE(ShaderProgram, 0u);
  const int live_before = LiveShaderObjects();

  // Deletes Toon's fragment file (effect 6).
  std::remove((shaders_ + "toon.frag").c_str());
  dialogs_->Clear();
  ApplyShaderFile(6);
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Error|System could not find the fragment shader file."});
  EXPECT_EQ(dialogs_->boxes[0].icon, platform::BoxIcon::Error);
  EXPECT_EQ(ShaderProgram, 0u);
  // Three objects, the program and its vertex and fragment shaders, go even though the new load
  // fails.
  EXPECT_EQ(LiveShaderObjects(), live_before - 3) << "the old program and its shaders are gone";
  // Transparent left Transparency at 1; clearing it makes the frame comparable with the reference.
  Transparency = 0;
  EXPECT_EQ(RenderFrame().rgb, fixed.rgb) << "drawn by the fixed pipeline";

  // An empty file counts as missing; so does the vertex file.
  WriteAll(shaders_ + "toon.frag", "");
  // Toon's fragment file now exists but is empty, and Gold (effect 8) loses its vertex file.
  std::remove((shaders_ + "gold.vert").c_str());
  dialogs_->Clear();
  ApplyShaderFile(6);
  // Boxes arrive in call order, so Toon's fragment message comes first.
  ApplyShaderFile(8);
  EXPECT_EQ(dialogs_->MessageLog(),
            (std::vector<std::string>{"Error|System could not find the fragment shader file.",
                                      "Error|System could not find the vertex shader file."}));

  // Syntax errors: the box names the stage, the driver's log goes to stderr,
  // and nothing is left behind.
  const int live = LiveShaderObjects();
  // The count taken just above lets the checks below prove that failed builds delete what they
  // created.
  WriteAll(shaders_ + "toon.frag", "void main(void) { gl_FragColor = vec4(1.0) }\n");
  dialogs_->Clear();
  // Captures stderr, where the driver's compile log is printed.
  testing::internal::CaptureStderr();
  ApplyShaderFile(6);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Error|System could not compile fragment shader. Graphics "
                                     "Card or GPU is not compatible."});
  EXPECT_NE(log.find("fragment shader"), std::string::npos) << log;
  // Output longer than a bare header means the driver's own text follows it.
  EXPECT_GT(log.size(), std::string("fragment shader:\n").size()) << "the driver's reasons";
  EXPECT_EQ(LiveShaderObjects(), live);
  EXPECT_EQ(ShaderProgram, 0u);

  // Color Gradient's vertex file (effect 1) gets a stray token.
  WriteAll(shaders_ + "colors.vert", "void main(void) { gl_Position = gl_Vertex; x }\n");
  dialogs_->Clear();
  testing::internal::CaptureStderr();
  ApplyShaderFile(1);
  // Captured only to keep the log out of the test output.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Error|System could not compile Vertex shader. Graphics Card "
                                     "or GPU is not compatible."});
  EXPECT_EQ(LiveShaderObjects(), live);

  // Both compile, the link fails (no main in the fragment stage).
  ShowModel(Icosphere(3));  // without the grey colours of the first effect
  // Dots (effect 3): this fragment stage compiles but has no main, so only the link fails.
  WriteAll(shaders_ + "dots.frag", "void helper(void) {}\n");
  dialogs_->Clear();
  testing::internal::CaptureStderr();
  ApplyShaderFile(3);
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Error|System could not link shader program. Graphics Card "
                                     "or GPU is not compatible."});
  EXPECT_EQ(ShaderProgram, 0u);
  EXPECT_EQ(LiveShaderObjects(), live);
  EXPECT_EQ(MeshRecord.Colors, nullptr) << "no grey colours after a failure";
}

TEST_F(Shading, TheDefaultProgramFollowsTextureAndColours) {
  // Any valid texture name works, because the program choice reads only whether ModelTexture is
  // nonzero.
  GLuint texture = 0;
  glGenTextures(1, &texture);
  const struct {
    bool textured, colours;
  } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.textured) + std::to_string(c.colours));
    // ModelTexture and ColorsShown are the two inputs that pick the built-in pair.
    ModelTexture = c.textured ? texture : 0;
    ColorsShown = c.colours;
    ASSERT_TRUE(RunCommand("LoadDefaultShader"));
    ASSERT_NE(ShaderProgram, 0u);
    const ShaderSourcePair expected = BuiltinShaderSources(c.textured, c.colours);
    // The attached sources must equal the built-in pair byte for byte.
    EXPECT_EQ(AttachedSource(VertexShader), expected.vertex);
    EXPECT_EQ(AttachedSource(FragmentShader), expected.fragment);
    EXPECT_TRUE(dialogs_->MessageLog().empty());
  }
  // Turning the colours off later does not rebuild it.
  ModelTexture = 0;
  ColorsShown = 1;
  // Built with colours on.
  LoadDefaultShader();
  ColorsShown = 0;
  // Drawing with colours off keeps the program that was built with them.
  RenderFrame();
  EXPECT_EQ(AttachedSource(FragmentShader), BuiltinShaderSources(false, true).fragment);
  ModelTexture = 0;
  ColorsShown = 0;
  glDeleteTextures(1, &texture);

  // The flags and colours stay as they were.
  Transparency = 1;
  AdditiveBlending = 1;
  // The flags set just above show that the default program leaves them alone.
  LoadDefaultShader();
  EXPECT_EQ(Transparency, 1);
  EXPECT_EQ(AdditiveBlending, 1);
  // No grey colours are added, unlike with the file effects.
  EXPECT_EQ(MeshRecord.Colors, nullptr);

  // Reset and the global reset return to the fixed pipeline.
  RunCommand("DisableShaders");
  EXPECT_EQ(ShaderProgram, 0u);
  EXPECT_EQ(Transparency, 0);
  GLint current = -1;
  // DisableShaders also unbinds the program, as GL_CURRENT_PROGRAM reading 0 shows.
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  LoadDefaultShader();
  // The global reset drops the program too.
  ResetSystem(false);
  EXPECT_EQ(ShaderProgram, 0u);
}

TEST_F(Shading, TheAlphaPromptAndTheTransparencyButtons) {
  // "Make Transparent" on a model without colours: grey first, then alpha.
  dialogs_->prompt_answers = {std::string("0.5")};
  // Set beforehand, so the plain button can be seen to clear it.
  AdditiveBlending = 1;
  MakeTransparent(false);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].kind, testing_support::RecordedBox::Prompt);
  EXPECT_EQ(dialogs_->boxes[0].text, "Enter the Value of Alpha (0 ~ 1):");
  // The prompt offers 0.5 as its default text.
  EXPECT_EQ(dialogs_->boxes[0].default_value, "0.5");
  ASSERT_NE(MeshRecord.Colors, nullptr);
  // Vertex 3 stands for all of them: grey 0.6 with the typed alpha 0.5.
  EXPECT_EQ(MeshRecord.Colors[3], ColorRGBA(0.6f, 0.6f, 0.6f, 0.5f));
  EXPECT_EQ(Transparency, 1);
  EXPECT_EQ(AdditiveBlending, 0) << "the taken alpha returns to one minus source alpha";

  // The additive button: a cancelled prompt changes no colour, the flags are set anyway.
  Transparency = 0;
  // nullopt stands for a cancelled prompt.
  dialogs_->prompt_answers = {std::nullopt};
  MakeTransparent(true);
  EXPECT_EQ(MeshRecord.Colors[3].a, 0.5f);
  EXPECT_EQ(Transparency, 1);
  EXPECT_EQ(AdditiveBlending, 1);

  // Out of range and not a number: nothing changes ("abc" gets its box).
  for (const char* typed : {"1.5", "abc"}) {
    dialogs_->Clear();
    dialogs_->prompt_answers = {std::string(typed)};
    // 1.5 is refused without a box, while "abc" gets the only box, as the log check after the loop
    // shows.
    RunCommand("PromptColorAlpha");
    EXPECT_EQ(MeshRecord.Colors[3].a, 0.5f) << typed;
    EXPECT_EQ(AdditiveBlending, 1) << typed;
  }
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Error|Why don't you insert a positive numerical number?"});
  // The colour buffer on the card follows the array.
  dialogs_->prompt_answers = {std::string("0.25")};
  RunCommand("PromptColorAlpha");
  // Reads the colour buffer back from the card.
  std::vector<ColorRGBA> uploaded(size_t(MeshRecord.VertexCount));
  glBindBuffer(GL_ARRAY_BUFFER, MeshBuffers.Color);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(uploaded.size() * sizeof(ColorRGBA)),
                     uploaded.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Vertex 7 shows that the upload covered more than the first vertex.
  EXPECT_EQ(uploaded[7].a, 0.25f);
}

// Run with MESA_GL_VERSION_OVERRIDE=1.5: the large-model offer's program must
// be refused with a box, never built through a missing entry point.
TEST_F(Shading, BelowOpenGl20NoProgramIsBuilt) {
  // atoi reads the leading major number, so "1.5 ..." gives 1.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // Skipped when the string is missing or the driver is at OpenGL 2.0 or newer.
  if (!version || std::atoi(version) >= 2) GTEST_SKIP() << "needs a driver below OpenGL 2.0";
  EXPECT_FALSE(ShadersSupported());
  EXPECT_FALSE(LoadDefaultShader());
  ApplyShaderFile(6);
  const std::string text = "Error|" + std::string(kShadersNeedGl20Text);
  // Two identical boxes, one from LoadDefaultShader and one from ApplyShaderFile.
  EXPECT_EQ(dialogs_->MessageLog(), (std::vector<std::string>{text, text}));
  EXPECT_EQ(ShaderProgram, 0u);
  // Drawing must still succeed on the fixed pipeline.
  RenderFrame();
}

TEST_F(Shading, TheLargeModelOfferReachesTheDefaultProgram) {
  // A real model of the given size behind the import's PLY row.
  MeshData big = Grid(500, 1000, 0.01f);  // 1,000,000 triangles
  const std::string path = folder_ + "/big.ply";
  // Only the path needs to exist, because the scripted reader supplies the mesh.
  WriteAll(path, "ply\n");
  // At exactly 1,000,000 triangles no offer appears; one more triangle brings it.
  for (const size_t triangles : {size_t(1000000), size_t(1000001)}) {
    SCOPED_TRACE(triangles);
    // Resizing to 1,000,000 leaves the grid as it is; 1,000,001 appends one copy of this triangle.
    big.triangles.resize(triangles, Triangle(0, 1, 502));
    // Swaps the PLY reader for one that loads the prepared mesh and returns 1.
    SetImportReader(kReaderPly, [&big](const std::string&) {
      testing_support::LoadModel(big);
      return 1;
    });
    dialogs_->Clear();
    dialogs_->file_answers = {{path}};
    // Yes answers the offer when it comes.
    dialogs_->answers = {Answer::Yes};
    ImportCallback();  // File > Import
    ASSERT_EQ(MeshRecord.TriangleCount, int32_t(triangles));
    std::vector<testing_support::RecordedBox> questions;
    // Only question boxes count as the offer; other boxes are ignored.
    for (const auto& box : dialogs_->boxes)
      if (box.kind == testing_support::RecordedBox::Question) questions.push_back(box);
    if (triangles == 1000000) {
      EXPECT_TRUE(questions.empty());
      EXPECT_EQ(ShaderProgram, 0u);
    } else {
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_EQ(questions[0].title, "Warning");
      EXPECT_EQ(questions[0].text,
                "Mesh is too large having more than 1 million triangles. It is recommended to "
                "enable the OGL Shaders for maximum performance. Do you want to enable?");
      EXPECT_NE(ShaderProgram, 0u) << "Yes built the default program";
      EXPECT_EQ(AttachedSource(FragmentShader), BuiltinShaderSources(false, false).fragment);
      const Frame frame = RenderFrame();
      // More than 1000 lit pixels shows the model was drawn through the program.
      EXPECT_GT(frame.CountLit(), 1000) << "the large model is drawn through it";
    }
  }
  // Restores the PLY reader and loads a small model so the large arrays are released.
  SetImportReader(kReaderPly, nullptr);
  ShowModel(Icosphere(1));
}

TEST_F(Shading, TheModuleWindowHoldsItsButtonsAndRunsThem) {
  ShowShadersWindow();
  ShadersWindowRecord* w = ShadersWindow;
  ASSERT_NE(w, nullptr);
  // A second call returns the same window.
  ShowShadersWindow();
  EXPECT_EQ(ShadersWindow, w) << "one at a time";
  EXPECT_STREQ(w->label(), "OpenGL Shaders");
  EXPECT_EQ(w->w(), 230);
  EXPECT_EQ(w->h(), 360);
  // The window is placed 10 pixels right of and 60 pixels below the view window's corner.
  EXPECT_EQ(w->x(), ViewWindow->x() + 10);
  EXPECT_EQ(w->y(), ViewWindow->y() + 60);
  // Default sits at button 6, between Kill and Toon, so from 6 on the button index differs from
  // the effect index.
  const char* labels[] = {"Transparent", "Color Gradient", "Normal Gradient", "Dots",
                          "Glass",       "Kill",           "Default",         "Toon",
                          "Wood",        "Gold",           "Shiny"};
  // The tooltip names the temporary folder set through XDG_DOCUMENTS_DIR.
  const std::string tooltip =
      "Apply shader to 3D object. You can even create your own shader. Parameters of shader will "
      "be needed to change from two files *.vert and *.frag which can be found here " +
      folder_ + "/SORVANE SCANNER/Shaders/.";
  for (int k = 0; k < ShadersWindowRecord::kEffectButtonCount; ++k) {
    Fl_Button* b = w->effect_buttons[k];
    EXPECT_STREQ(b->label(), labels[k]);
    EXPECT_EQ(b->x(), 20);
    // Buttons are 22 pixels apart, so button 10 is at y 240 and the transparency pair at 262 takes
    // the next row.
    EXPECT_EQ(b->y(), 20 + 22 * k);
    EXPECT_EQ(b->w(), 190);
    EXPECT_EQ(b->h(), 20);
    EXPECT_EQ(b->tooltip(), tooltip);
  }
  EXPECT_STREQ(w->transparent_button->label(), "Make Transparent");
  EXPECT_STREQ(w->transparent_button->tooltip(),
               "Apply transparency to 3D object with GL_ONE_MINUS_SRC_ALPHA.");
  EXPECT_EQ(w->transparent_button->x(), 20);
  EXPECT_EQ(w->transparent_button->y(), 262);
  EXPECT_EQ(w->transparent_button->w(), 95);
  EXPECT_STREQ(w->additive_button->tooltip(), "Apply transparency to 3D object with GL_ONE.");
  // The additive button sits right of the 95-wide plain one: 20 + 95 = 115.
  EXPECT_EQ(w->additive_button->x(), 115);
  EXPECT_STREQ(w->reset_button->label(), "Reset");
  EXPECT_STREQ(w->reset_button->tooltip(), "Reset to default.");
  EXPECT_EQ(w->reset_button->x(), 10);
  EXPECT_EQ(w->reset_button->y(), 330);
  EXPECT_EQ(w->reset_button->w(), 210);
  EXPECT_EQ(w->reset_button->labelsize(), 12);

  // The buttons do what their menu items do.
  w->effect_buttons[6]->do_callback();
  // Button 6 is Default, so the untextured program without colours is built.
  EXPECT_EQ(AttachedSource(FragmentShader), BuiltinShaderSources(false, false).fragment);
  // Glass, run through its button, sets both flags just as its menu item does.
  w->effect_buttons[4]->do_callback();  // Glass
  EXPECT_NE(ShaderProgram, 0u);
  EXPECT_EQ(Transparency, 1);
  EXPECT_EQ(AdditiveBlending, 1);
  w->reset_button->do_callback();
  EXPECT_EQ(ShaderProgram, 0u);
  EXPECT_EQ(Transparency, 0);
  // The plain transparency button prompts for alpha; 0.3 is queued.
  dialogs_->prompt_answers = {std::string("0.3")};
  w->transparent_button->do_callback();
  EXPECT_EQ(Transparency, 1);
  EXPECT_EQ(AdditiveBlending, 0);
  EXPECT_EQ(MeshRecord.Colors[0].a, 0.3f);

  // The window's callback acts as its close box and clears the global pointer.
  w->do_callback();  // the close box
  EXPECT_EQ(ShadersWindow, nullptr);
  ShowShadersWindow();
  EXPECT_NE(ShadersWindow, nullptr) << "a fresh one after closing";
  CloseShadersWindow();
  // Lets FLTK handle the pending hides and deletions.
  PumpEvents(0.1);
}

// The model-texture commands' shared steps.
TEST_F(Shading, TextureCommandsCheckScanningTheModelAndTheImage) {
  // A plain red 8 x 8 picture, given in BGR order.
  const std::string quadrants = Image("four.png", cv::Mat(8, 8, CV_8UC3, cv::Scalar(0, 0, 255)));
  // The four commands share their checks; the projection command is reached through its dialog.
  const struct {
    const char* name;
    void (*command)();
  } commands[] = {{"linear", ApplyLinearUvTexture},
                  {"flat", ApplyLinearUvTextureOnFlatSurfaces},
                  {"projection", ShowTextureProjectionDialog},
                  {"uv", ApplyDefaultUvTexture}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    // While scanning: the warning, no dialog.
    ScanningActive = 1;
    dialogs_->Clear();
    // Each command checks for scanning first and shows only the warning.
    c.command();
    EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{kStopScanning});
    EXPECT_EQ(dialogs_->boxes.size(), 1u);
    ScanningActive = 0;

    // The dialog, then nothing for a model of two triangles.
    ShowModel(Grid(1, 1));
    dialogs_->Clear();
    dialogs_->file_answers = {{quadrants}};
    // With two triangles the file dialog opens, but no texture or coordinates follow.
    c.command();
    ASSERT_EQ(dialogs_->boxes.size(), 1u);
    EXPECT_EQ(dialogs_->boxes[0].kind, testing_support::RecordedBox::FileChooser);
    EXPECT_EQ(dialogs_->boxes[0].title, "Open texture image file");
    EXPECT_EQ(ModelTexture, 0u);
    EXPECT_EQ(MeshRecord.GeneratedTexCoords, nullptr);

    // A cancelled dialog, and a file that is no image: nothing, silently.
    ShowModel(Grid(2, 2));
    dialogs_->Clear();
    // The first answer cancels, and the second names a text file that cannot be decoded.
    dialogs_->file_answers = {{}, {folder_ + "/four.txt"}};
    WriteAll(folder_ + "/four.txt", "not an image");
    c.command();
    c.command();
    // Only the two file dialogs appear; neither case shows an error box.
    EXPECT_EQ(dialogs_->boxes.size(), 2u);
    EXPECT_EQ(ModelTexture, 0u);
  }
  // The filter: every supported format, then one entry each.
  ShowModel(Grid(2, 2));
  dialogs_->Clear();
  ApplyLinearUvTexture();
  // Each filter line is a label, a tab and a pattern; the first line lists every extension.
  EXPECT_EQ(dialogs_->boxes[0].request.filter,
            "All Supported Formats \t*.{jpg,jpeg,bmp,png,tif,tiff,pgm,ppm,pbm,dib,ras,sr}\n"
            "jpg (*.jpg)\t*.jpg\njpeg (*.jpeg)\t*.jpeg\nbmp (*.bmp)\t*.bmp\npng (*.png)\t*.png\n"
            "tif (*.tif)\t*.tif\ntiff (*.tiff)\t*.tiff\npgm (*.pgm)\t*.pgm\nppm (*.ppm)\t*.ppm\n"
            "pbm (*.pbm)\t*.pbm\ndib (*.dib)\t*.dib\nras (*.ras)\t*.ras\nsr (*.sr)\t*.sr");
}

TEST_F(Shading, TheDriversLargestTextureIsRefused) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  // The test needs llvmpipe's limit and fails on any other value.
  ASSERT_EQ(largest, 16384) << "llvmpipe's limit";
  // One image exactly at the limit in width, one a pixel below it, and one at the limit in height.
  const std::string wide = Image("wide.png", cv::Mat(1, largest, CV_8UC1, cv::Scalar(200)));
  const std::string fits = Image("fits.png", cv::Mat(1, largest - 1, CV_8UC1, cv::Scalar(200)));
  const std::string tall = Image("tall.png", cv::Mat(largest, 1, CV_8UC1, cv::Scalar(200)));
  ShowModel(Grid(2, 2));
  dialogs_->Clear();
  dialogs_->file_answers = {{fits}};
  ApplyLinearUvTexture();
  const unsigned kept = ModelTexture;
  ASSERT_NE(kept, 0u) << "one less than the limit is taken";
  EXPECT_TRUE(dialogs_->MessageLog().empty());
  for (const std::string& path : {wide, tall}) {
    // The same refusal holds for both the model texture and the background.
    for (void (*command)() : {ApplyLinearUvTexture, LoadBackgroundImage}) {
      dialogs_->Clear();
      dialogs_->file_answers = {{path}};
      command();
      EXPECT_EQ(dialogs_->MessageLog(),
                std::vector<std::string>{"Error|System could not upload the image file. Image "
                                         "is too large or image width is invalid."})
          << path;
      // The box's icon is Information even though its title is Error.
      EXPECT_EQ(dialogs_->boxes.back().icon, platform::BoxIcon::Information);
    }
  }
  // A refused image leaves the earlier texture in place and loads no background.
  EXPECT_EQ(ModelTexture, kept) << "the previous texture stays";
  EXPECT_EQ(BackgroundTexture, 0u);
}

TEST_F(Shading, EachTextureCommandLeavesItsFlags) {
  const std::string image = Image("grey.png", cv::Mat(4, 4, CV_8UC3, cv::Scalar(90, 90, 90)));
  ShowModel(Grid(2, 2));
  struct Expected {
    // Expected values of PlainProjection, TexCoordAxisSwap and UvTextureActive, and whether
    // coordinates are generated.
    int plain, swap, uv;
    bool generated;
  };
  const struct {
    const char* name;
    void (*command)();
    Expected flags;
  } steps[] = {
      {"linear", ApplyLinearUvTexture, {1, 0, 0, true}},
      {"flat", ApplyLinearUvTextureOnFlatSurfaces, {1, 1, 0, true}},
      {"projection", ShowTextureProjectionDialog, {0, 0, 0, true}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    // Each command gets the grey image from the scripted file dialog.
    dialogs_->file_answers = {{image}};
    s.command();
    EXPECT_NE(ModelTexture, 0u);
    // Only the projection command clears PlainProjection.
    EXPECT_EQ(ViewState.PlainProjection, s.flags.plain);
    EXPECT_EQ(TexCoordAxisSwap, s.flags.swap);
    EXPECT_EQ(UvTextureActive, s.flags.uv);
    ASSERT_NE(MeshRecord.GeneratedTexCoords, nullptr);
    // The bounding box scaled to 0..1 (the grid spans x and y; z is flat).
    EXPECT_EQ(MeshRecord.GeneratedTexCoords[0], Vec3f(0, 0, 0));
    EXPECT_EQ(MeshRecord.GeneratedTexCoords[8], Vec3f(1, 1, 0));
    EXPECT_EQ(glIsTexture(ModelTexture), GL_TRUE);
  }
  // Unload after the projection: the normal camera; the coordinates stay.
  UnloadTexture();
  EXPECT_EQ(ModelTexture, 0u);
  // Unloading restores PlainProjection but keeps the generated coordinates.
  EXPECT_EQ(ViewState.PlainProjection, 1);
  EXPECT_NE(MeshRecord.GeneratedTexCoords, nullptr);

  // The file's UVs: nothing without them; with them the generated ones go.
  dialogs_->file_answers = {{image}};
  // The model has no file UVs yet, so no texture is made.
  ApplyDefaultUvTexture();
  EXPECT_EQ(ModelTexture, 0u);
  // Zeroed file UVs are enough for the command to go ahead.
  MeshRecord.TexCoords = ModelAllocateZeroed<TexCoord>(MeshRecord.VertexCount);
  dialogs_->file_answers = {{image}};
  ApplyDefaultUvTexture();
  EXPECT_NE(ModelTexture, 0u);
  EXPECT_EQ(MeshRecord.GeneratedTexCoords, nullptr);
  EXPECT_EQ(UvTextureActive, 1);
  EXPECT_EQ(TexCoordAxisSwap, 0);
  EXPECT_EQ(ViewState.PlainProjection, 1);
  // A frame must still draw with the file's UVs.
  RenderFrame();
  // A later unload and linear texture make the coordinates anew.
  UnloadTexture();
  dialogs_->file_answers = {{image}};
  ApplyLinearUvTexture();
  EXPECT_NE(MeshRecord.GeneratedTexCoords, nullptr);
  EXPECT_NE(ModelTexture, 0u);

  // Every projection pick opens another projector window.
  int windows = 0;
  // Only one projection step ran here, so exactly one projector window may be open.
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    windows += std::string(w->label() ? w->label() : "") == "Translate Projector/Light Source";
  EXPECT_EQ(windows, 1);
}

TEST_F(Shading, TheProjectorWindowMovesTheProjector) {
  ShowModel(Grid(2, 2));
  // Zoom 0, so the slider's starting value is known.
  ViewState.ProjectorZoom = 0;
  TextureProjectionWindow* w = ShowTextureProjectionWindow();
  EXPECT_STREQ(w->label(), "Translate Projector/Light Source");
  EXPECT_EQ(w->w(), 85);
  EXPECT_EQ(w->h(), 320);
  EXPECT_STREQ(w->slider->label(), "Near/Far");
  EXPECT_EQ(w->slider->minimum(), -1000);
  EXPECT_EQ(w->slider->maximum(), 1000);
  EXPECT_EQ(w->slider->x(), 30);
  EXPECT_EQ(w->slider->y(), 40);
  EXPECT_EQ(w->slider->w(), 40);
  EXPECT_EQ(w->slider->h(), 260);
  EXPECT_EQ(w->slider->labelsize(), 10);
  EXPECT_EQ(w->slider->selection_color(), FL_RED);
  EXPECT_STREQ(w->slider->tooltip(),
               "Move the slider Up and Down in order to translate the projector/light source. It "
               "means you are translating the projector pupil from where the current texture is "
               "projecting to the model.");
  w->slider->value(250);
  // The callback copies the slider's value into ProjectorZoom.
  w->slider->do_callback();
  EXPECT_EQ(ViewState.ProjectorZoom, 250.0f);
  // Each call opens a new window, and the second starts at the current zoom.
  TextureProjectionWindow* second = ShowTextureProjectionWindow();
  EXPECT_NE(second, w);
  EXPECT_EQ(second->slider->value(), 250) << "starts where the projector is";
  // Closes both windows through their close boxes.
  w->do_callback();
  second->do_callback();
  PumpEvents(0.1);
}

// The background keeps the picture's channels and depth is brought to 8 bits.
TEST_F(Shading, BackgroundPicturesAreUploadedAsTheyLook) {
  // 16 bits: a grey ramp down the rows, stretched from its own lowest to
  // its highest sample.
  cv::Mat deep(4, 4, CV_16UC1);  // power-of-two sides: the mip-map builder keeps them
  // Rows hold 1000, 21000, 41000 and 61000; stretching 1000..61000 to 0..255 gives row r the value
  // r * 85.
  for (int r = 0; r < 4; ++r) deep.row(r).setTo(cv::Scalar(r * 20000 + 1000));
  dialogs_->file_answers = {{Image("deep.png", deep)}};
  RunCommand("LoadBackgroundImage");
  ASSERT_NE(BackgroundTexture, 0u);
  glBindTexture(GL_TEXTURE_2D, BackgroundTexture);
  std::vector<unsigned char> grey(16);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, grey.data());
  // grey[0] is image row 3, with value 255, and grey[12] is image row 0, with value 0.
  for (int row = 0; row < 4; ++row)  // texture rows bottom first: the image's last row first
    EXPECT_EQ(grey[size_t(row) * 4], (3 - row) * 85) << row;

  // Four channels: kept, alpha included, in the picture's colours.
  cv::Mat rgba(2, 2, CV_8UC4, cv::Scalar(255, 0, 0, 128));  // blue, half transparent
  rgba.row(0).setTo(cv::Scalar(0, 0, 255, 255));            // top row red
  dialogs_->file_answers = {{Image("alpha.png", rgba)}};
  const unsigned before = BackgroundTexture;
  RunCommand("LoadBackgroundImage");
  EXPECT_NE(BackgroundTexture, 0u);
  // Loading over a picture deletes the old texture name.
  EXPECT_EQ(glIsTexture(before), GL_FALSE) << "the old picture is deleted";
  glBindTexture(GL_TEXTURE_2D, BackgroundTexture);
  std::vector<unsigned char> pixels(16);
  // Read back as RGBA, so each texture row is 2 texels, or 8 bytes.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(std::vector<unsigned char>(pixels.begin(), pixels.begin() + 4),
            (std::vector<unsigned char>{0, 0, 255, 128}))
      << "bottom row: blue with its alpha";
  // Bytes 8 to 11 start the second texture row, which holds the image's top row.
  EXPECT_EQ(std::vector<unsigned char>(pixels.begin() + 8, pixels.begin() + 12),
            (std::vector<unsigned char>{255, 0, 0, 255}))
      << "top row: red";

  // The toggle's other half and Alt + U.
  RunCommand("UnloadBackgroundImageCallback");
  // Unloading sets BackgroundTexture back to 0.
  EXPECT_EQ(BackgroundTexture, 0u);
  // No scanning check for the background.
  ScanningActive = 1;
  dialogs_->Clear();
  dialogs_->file_answers = {{Image("alpha2.png", rgba)}};
  LoadBackgroundImage();
  EXPECT_NE(BackgroundTexture, 0u);
}

}  // namespace
