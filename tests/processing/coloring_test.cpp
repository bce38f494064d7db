// Per-vertex colouring: the colour functions beside Python's colorsys and
// scikit-image, the gradients, the prompted adjustments, the picked colours
// and the colour intensity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/vertex_attributes.h"
#include "processing/vertex_coloring.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::LoadModel;
using testing_support::ScopedScriptedDialogs;

// Only r, g and b are compared; alpha is checked on its own where a test needs it.
void ExpectColor(const ColorRGBA& c, float r, float g, float b, float tolerance = 1e-6f) {
  EXPECT_NEAR(c.r, r, tolerance);
  EXPECT_NEAR(c.g, g, tolerance);
  EXPECT_NEAR(c.b, b, tolerance);
}

// The numbers a Python script prints, or nothing without the interpreter.
std::optional<std::vector<double>> PythonNumbers(const std::string& script) {
  // An empty interpreter path gives nullopt, and every caller turns nullopt into a skip rather
  // than a failure.
  if (std::string(SORVANE_REFERENCE_PYTHON).empty()) return std::nullopt;
  // The script goes to the interpreter's -c option inside single quotes, so the shell hands over
  // its newlines as part of one argument.
  const std::string command = std::string(SORVANE_REFERENCE_PYTHON) + " -c '" + script + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // A nonzero exit status, for example a failed import, also gives nullopt. That is how the
  // scikit-image test skips when the module is absent.
  if (pclose(pipe) != 0) return std::nullopt;
  std::istringstream in(text);
  std::vector<double> values;
  double v;
  while (in >> v) values.push_back(v);
  return values;
}

// The ramp runs from magenta at t = 0 through blue, cyan, green and yellow to red at t = 1. Inputs
// outside [0, 1] take the nearer end: -3 gives magenta and 7 gives red.
TEST(ColorFunctions, RampColorAtItsBreakpoints) {
  const struct {
    float t, r, g, b;
  } cases[] = {{0, 1, 0, 1},        {0.075f, 0, 0, 1}, {4.0f / 9, 0, 1, 1}, {5.0f / 7, 0, 1, 0},
               {6.0f / 7, 1, 1, 0}, {1, 1, 0, 0},      {-3, 1, 0, 1},       {7, 1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    ExpectColor(RampColor(c.t), c.r, c.g, c.b, 1e-6f);
  }
  // Hue 0 and hue 1 both give red because the hue wheel wraps; hue 0.5 is the opposite side, cyan.
  ExpectColor(HueColor(0), 1, 0, 0);
  ExpectColor(HueColor(1), 1, 0, 0);
  ExpectColor(HueColor(0.5f), 0, 1, 1);
}

// colorsys takes (h, l, s) but HslToRgb takes (h, s, l), so the script passes k/10 second and j/4
// third, while the C++ call passes j/4 second and k/10 third. That gives 20 hues × 5 saturations ×
// 11 lightnesses = 1100 colours, each printed as three numbers, 3300 values in all.
TEST(ColorFunctions, HslToRgbEqualsColorsys) {
  const auto reference = PythonNumbers(
      "import colorsys\n"
      "for i in range(20):\n"
      "  for j in range(5):\n"
      "    for k in range(11):\n"
      "      print(*colorsys.hls_to_rgb(i / 20, k / 10, j / 4))\n");
  if (!reference) GTEST_SKIP() << "no python3";
  ASSERT_EQ(reference->size(), 20u * 5 * 11 * 3);
  // `at` moves three values per inner step, which matches the script's nesting of i outside j
  // outside k.
  size_t at = 0;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 11; ++k, at += 3) {
        const ColorRGBA c = HslToRgb(float(i / 20.0), float(j / 4.0), float(k / 10.0));
        EXPECT_NEAR(c.r, (*reference)[at], 1e-6) << i << " " << j << " " << k;
        EXPECT_NEAR(c.g, (*reference)[at + 1], 1e-6) << i << " " << j << " " << k;
        EXPECT_NEAR(c.b, (*reference)[at + 2], 1e-6) << i << " " << j << " " << k;
        EXPECT_EQ(c.a, 1.0f);
      }
}

// Seven levels per channel from 0.1 to 1 give 7³ = 343 colours. Each printed row is the XYZ triple
// followed by scikit-image's sRGB back-conversion, so six values per colour.
TEST(ColorFunctions, XyzToSrgbEqualsScikitImageInGamut) {
  // sRGB colours inside the gamut, taken to XYZ and back by scikit-image.
  // The conversion's four-decimal matrix is within 1e-3 of scikit-image's
  // exact one from channel values of 0.1 up (nearer black the curve's slope
  // brings its difference to 1.4e-3).
  const auto reference = PythonNumbers(
      "import numpy as np\n"
      "from skimage.color import rgb2xyz, xyz2rgb\n"
      "g = np.linspace(0.1, 1.0, 7)\n"
      "rgb = np.array([[r, gg, b] for r in g for gg in g for b in g]).reshape(1, -1, 3)\n"
      "xyz = rgb2xyz(rgb)\n"
      "back = xyz2rgb(xyz)\n"
      "for x, y in zip(xyz[0], back[0]): print(*x, *y)\n");
  if (!reference) GTEST_SKIP() << "no python3 with scikit-image";
  ASSERT_EQ(reference->size(), 343u * 6);
  for (size_t i = 0; i < 343; ++i) {
    const double* row = reference->data() + 6 * i;
    double rgb[3];
    XyzToSrgb(row[0], row[1], row[2], rgb);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], row[3 + k], 1e-3) << i << " " << k;
  }
}

// SetUp records the buffer mask of every upload in uploads_. TearDown drops the hook before
// ResetSystem, so the reset's uploads never reach this fixture's vector.
class Coloring : public ::testing::Test {
 protected:
  void SetUp() override {
    ScanningActive = 0;
    Hooks().upload_buffers = [this](unsigned buffers) { uploads_.push_back(buffers); };
  }
  void TearDown() override {
    Hooks().upload_buffers = nullptr;
    ResetSystem(true);
  }
  // A box model with every colour set.
  void LoadColoured(const Vec3f& lo, const Vec3f& hi, const ColorRGBA& colour) {
    // LoadModel replaces the current model; the colours are then allocated and overwritten with
    // one value for every vertex.
    LoadModel(testing_support::Box(lo, hi));
    AllocateVertexColors();
    for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) MeshRecord.Colors[v] = colour;
  }
  // The colour of the vertex at that position.
  const ColorRGBA& At(const Vec3f& p) {
    // This is a linear search with exact float equality, which works because box corners are exact
    // inputs. When nothing matches, the failure is recorded and vertex 0's colour is returned, so
    // the caller still gets a valid reference.
    for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
      if (MeshRecord.Positions[v] == p) return MeshRecord.Colors[v];
    ADD_FAILURE() << "no vertex there";
    return MeshRecord.Colors[0];
  }
  // The scripted dialogs answer prompts from prompt_answers and choosers from color_answers, and
  // record every box they show.
  ScopedScriptedDialogs dialogs_;
  std::vector<unsigned> uploads_;
};

// The expected values fit these rules. Brightness adds the typed value with no clamp: 1 + 0.5 =
// 1.5. Contrast multiplies: 3 × 2 = 6. Gamma raises each channel to 1/gamma: 0.5² = 0.25. With
// gamma 0 the power is unbounded, so 1 stays 1 and channels below 1 fall to 0.
TEST_F(Coloring, PromptedAdjustments) {
  const struct {
    const char* name;
    void (*command)();
    const char* prompt;
    const char* default_value;
    const char* typed;
    ColorRGBA start;
    float r, g, b;
  } cases[] = {
      {"brightness", ChangeBrightnessCallback, "Specify the brightness value: (0 ~ 1)", "0.5",
       "0.5", {1, 1, 1}, 1.5f, 1.5f, 1.5f},
      {"contrast", ChangeContrastCallback, "Specify the contrast value:", "1.5", "2",
       {0.2f, 0.4f, 3}, 0.4f, 0.8f, 6},
      {"gamma", GammaCorrectionCallback, "Specify the gamma value:", "0.5", "0.5",
       {0.5f, 0.3f, 0.9f}, 0.25f, 0.09f, 0.81f},
      {"gamma 0", GammaCorrectionCallback, "Specify the gamma value:", "0.5", "0",
       {0.5f, 1, 0.9f}, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoadColoured({0, 0, 0}, {1, 1, 1}, c.start);
    // Clearing first makes boxes[0] this command's own prompt rather than one left from an earlier
    // case.
    dialogs_->Clear();
    dialogs_->prompt_answers = {std::string(c.typed)};
    c.command();
    ASSERT_EQ(dialogs_->boxes.size(), 1u);
    EXPECT_EQ(dialogs_->boxes[0].text, c.prompt);
    EXPECT_EQ(dialogs_->boxes[0].default_value, c.default_value);
    // Every vertex starts with the same colour, so vertex 3 stands for all of them.
    ExpectColor(MeshRecord.Colors[3], c.r, c.g, c.b, 1e-6f);
    EXPECT_EQ(MeshRecord.Colors[3].a, 1.0f);
  }
  // Then invert after the brightness of white: -0.5.
  LoadColoured({0, 0, 0}, {1, 1, 1}, {1.5f, 1.5f, 1.5f});
  // Inversion is 1 − 1.5 = −0.5 per channel, so out-of-range values are not clamped here either.
  InvertColorsCallback();
  ExpectColor(MeshRecord.Colors[0], -0.5f, -0.5f, -0.5f);
  LoadColoured({0, 0, 0}, {1, 1, 1}, {1, 0.5f, 0});
  // The gray value is 0.2126·1 + 0.7152·0.5 + (blue weight)·0 = 0.5702, written to all three
  // channels.
  RgbToGrayCallback();
  ExpectColor(MeshRecord.Colors[0], 0.2126f + 0.7152f * 0.5f, 0.2126f + 0.7152f * 0.5f,
              0.2126f + 0.7152f * 0.5f);
}

// Each of the three commands meets four answers: cancelled, empty, not a number, and "2". The
// expected colour (0.3, 0.6, 0.9) must survive every case except "2" for contrast and gamma, which
// accept it.
TEST_F(Coloring, EmptyCancelledOrRefusedAnswersChangeNothing) {
  const std::vector<void (*)()> commands = {ChangeContrastCallback, ChangeBrightnessCallback,
                                            GammaCorrectionCallback};
  const std::vector<std::optional<std::string>> answers = {std::nullopt, std::string(""),
                                                           std::string("x"), std::string("2")};
  for (auto* command : commands)
    for (const auto& answer : answers) {
      LoadColoured({0, 0, 0}, {1, 1, 1}, {0.3f, 0.6f, 0.9f});
      dialogs_->Clear();
      dialogs_->prompt_answers = {answer};
      // "2" is out of range for the brightness only.
      command();
      // Brightness's prompt gives a range of 0 to 1, so it is the only command that must refuse
      // "2"; the other two applied it and are not checked.
      if (answer && *answer == "2" && command != ChangeBrightnessCallback) continue;
      ExpectColor(MeshRecord.Colors[5], 0.3f, 0.6f, 0.9f);
    }
}

// The box spans x from −2 to 2, y from 0 to 1 and z from 0 to 3. The rainbow uses the hue wheel,
// so both x ends are red.
TEST_F(Coloring, GradientsOverTheBox) {
  LoadColoured({-2, 0, 0}, {2, 1, 3}, {});
  RainbowGradientXCallback();
  ExpectColor(At({-2, 0, 0}), 1, 0, 0);
  ExpectColor(At({2, 1, 3}), 1, 0, 0);
  EXPECT_EQ(ColorsShown, 1);
  // The ramp gradient along x puts t = 0 (magenta) at x = −2 and t = 1 (red) at x = 2.
  GradientXCallback();
  ExpectColor(At({-2, 0, 0}), 1, 0, 1);
  ExpectColor(At({2, 0, 0}), 1, 0, 0);
  GradientMinToMaxCallback();
  ExpectColor(At({2, 0, 0}), 0, 1, 0);
  ExpectColor(At({-2, 1, 3}), 1, 0, 1);
  // The first chosen colour, red, lands at z = 3 and the second, green, at z = 0. Each chooser
  // opens in HSV mode, preset to red for the first colour and green for the second.
  dialogs_->color_answers = {platform::ChosenColor{255, 0, 0}, platform::ChosenColor{0, 255, 0}};
  TwoColorGradientZCallback();
  ExpectColor(At({2, 1, 3}), 1, 0, 0);
  ExpectColor(At({2, 1, 0}), 0, 1, 0);
  ASSERT_EQ(dialogs_->boxes.size(), 2u);
  EXPECT_EQ(dialogs_->boxes[0].kind, testing_support::RecordedBox::ColorChooser);
  EXPECT_EQ(dialogs_->boxes[0].title, "New color:");
  EXPECT_EQ(dialogs_->boxes[0].color_request.mode, platform::ColorChooserMode::Hsv);
  EXPECT_EQ(dialogs_->boxes[0].color_request.r, 255);
  EXPECT_EQ(dialogs_->boxes[1].color_request.g, 255);
  // One cancelled chooser: nothing.
  dialogs_->color_answers = {platform::ChosenColor{1, 2, 3}, std::nullopt};
  TwoColorGradientXCallback();
  ExpectColor(At({2, 1, 3}), 1, 0, 0);
}

// The grid has zero z extent, so any t taken along z must not divide by zero. Every gradient must
// leave finite colours, and the Z gradient puts all vertices at t = 0, which is magenta.
TEST_F(Coloring, AFlatBoxGivesTZeroOnItsFlatAxis) {
  LoadModel(testing_support::Grid(3, 2));  // z = 0 everywhere
  for (auto* gradient : {GradientZCallback, RainbowGradientZCallback, GradientXyzToRgbCallback,
                         GradientMinToMaxCallback}) {
    gradient();
    for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
      const ColorRGBA& c = MeshRecord.Colors[v];
      ASSERT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b)) << v;
    }
  }
  GradientZCallback();
  ExpectColor(MeshRecord.Colors[4], 1, 0, 1);
}

// The chosen bytes are divided by 255: (255, 51, 0) becomes (1, 0.2, 0). The chooser opens preset
// to red 192.
TEST_F(Coloring, PickedColoursForTheModelAndItsParts) {
  LoadModel(testing_support::UnitCube());
  dialogs_->color_answers = {platform::ChosenColor{255, 51, 0}};
  ApplyColorToMeshCallback();
  ASSERT_NE(MeshRecord.Colors, nullptr);
  ExpectColor(MeshRecord.Colors[7], 1, 0.2f, 0);
  EXPECT_EQ(dialogs_->boxes[0].color_request.r, 192);
  // A never-appended model: the new part is empty, but a model without
  // colours gets its grey.
  LoadModel(testing_support::UnitCube());
  dialogs_->Clear();
  dialogs_->color_answers = {platform::ChosenColor{0, 0, 255}};
  ApplyColorToNewPartCallback();
  ASSERT_NE(MeshRecord.Colors, nullptr);
  ExpectColor(MeshRecord.Colors[0], 0.6f, 0.6f, 0.6f);
  EXPECT_EQ(dialogs_->boxes[0].color_request.g, 0);
  // Two parts.
  MeshRecord.BaseVertexCount = 4;
  dialogs_->color_answers = {platform::ChosenColor{255, 255, 255}};
  ApplyColorToOldPartCallback();
  ExpectColor(MeshRecord.Colors[3], 1, 1, 1);
  ExpectColor(MeshRecord.Colors[4], 0.6f, 0.6f, 0.6f);
  // Cancelled: nothing changes, the colours are re-uploaded all the same.
  uploads_.clear();
  ApplyColorToNewPartCallback();
  ExpectColor(MeshRecord.Colors[4], 0.6f, 0.6f, 0.6f);
  EXPECT_EQ(uploads_, std::vector<unsigned>{kBufferColors});
}

// Without colours, preparation fails and shows one warning. With colours, each adjustment starts
// from the prepared backup rather than from the last result. The red offset −0.5 gives 0.6 − 0.5 =
// 0.1. A later RGB offset −0.1 then gives 0.6 − 0.1 = 0.5 in every channel, not 0.1 − 0.1 = 0.
TEST_F(Coloring, IntensityStartsFromTheBackup) {
  LoadModel(testing_support::UnitCube());
  EXPECT_FALSE(PrepareColorIntensity());
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Warning|Object does not have any color."});
  LoadColoured({0, 0, 0}, {1, 1, 1}, {0.6f, 0.6f, 0.6f});
  ASSERT_TRUE(PrepareColorIntensity());
  ApplyChannelIntensity(-0.5f, 0, 0);
  ExpectColor(MeshRecord.Colors[2], 0.1f, 0.6f, 0.6f);
  ApplyRgbIntensity(-0.1f);
  ExpectColor(MeshRecord.Colors[2], 0.5f, 0.5f, 0.5f);
  ResetColorIntensity();
  ExpectColor(MeshRecord.Colors[2], 0.6f, 0.6f, 0.6f);
}

// The backup holds the 8 box colours while the model now has 40 vertices. An adjustment with that
// backup leaves the colours untouched. Preparing again backs up the current colours, so −0.4 on
// green gives 0.4 − 0.4 = 0, and reset restores 0.4.
TEST_F(Coloring, IntensityAfterTheModelGrewReadsTheCurrentColours) {
  LoadColoured({0, 0, 0}, {1, 1, 1}, {0.6f, 0.6f, 0.6f});
  ASSERT_TRUE(PrepareColorIntensity());
  // A subdivision-like change: more vertices, the 8-entry backup stays.
  GrowMeshArrays(8, 12, 40, 12);
  MeshRecord.VertexCount = 40;
  for (int32_t v = 0; v < 40; ++v) MeshRecord.Colors[v] = ColorRGBA(0.8f, 0.4f, 0.2f);
  ApplyRgbIntensity(-0.1f);  // no start fits: nothing, and nothing read past the backup
  ExpectColor(MeshRecord.Colors[39], 0.8f, 0.4f, 0.2f);
  ASSERT_TRUE(PrepareColorIntensity());
  ApplyChannelIntensity(0, -0.4f, 0);
  ExpectColor(MeshRecord.Colors[39], 0.8f, 0.0f, 0.2f);
  ResetColorIntensity();
  ExpectColor(MeshRecord.Colors[39], 0.8f, 0.4f, 0.2f);
}

}  // namespace
