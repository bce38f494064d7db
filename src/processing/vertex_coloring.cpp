/*
 * Colours the current model's vertices by writing float RGBA values from 0 to 1 into
 * MeshRecord.Colors. Picked colours come from the platform chooser, whose start and result bytes
 * are scaled from and to that range. Gradients map positions, normalised over the stored bounds,
 * through a ramp, a hue, an XYZ conversion or a blend of two colours. Adjustments change the
 * existing colours in place through EditColors. The intensity functions need PrepareColorIntensity
 * first. Later offsets are always added to a fixed start array (the backup or a fresh copy), so
 * repeated calls replace each other instead of adding up. Every change ends with a colour buffer
 * upload or ShowVertexColors.
 */
#include "processing/vertex_coloring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "model/backup_colors.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/vertex_attributes.h"
#include "platform/dialogs.h"
#include "platform/text_helpers.h"
#include "processing/state.h"

namespace {

// Both checks guard the loops, which index up to VertexCount.
bool HasVertices() { return MeshRecord.Positions && MeshRecord.VertexCount > 0; }
bool HasColors() { return MeshRecord.Colors && MeshRecord.VertexCount > 0; }

void ReuploadColors() { HookUploadBuffers(kBufferColors); }

// The typed value of a prompt, or nothing when it should change nothing: a
// cancelled or empty answer, a text IsPositiveNumber refuses (with its box), a
// value outside [low, high].
std::optional<float> PromptValue(const char* text, const char* default_value, float low,
                                 float high) {
  const std::optional<std::string> typed = platform::PromptText("", text, default_value);
  // A text that IsPositiveNumber accepts is then parsed by strtof; the default "1.5" for contrast,
  // for example, gives 1.5.
  if (!typed || !IsPositiveNumber(typed->c_str()) || typed->empty()) return std::nullopt;
  const float value = std::strtof(typed->c_str(), nullptr);
  // Written as a negated range test so that a NaN result is rejected as well.
  if (!(value >= low && value <= high)) return std::nullopt;
  return value;
}

// Applies edit to each vertex colour in turn and then uploads the colour buffer once. Callers
// check HasColors first, because the loop reads MeshRecord.Colors directly.
template <class Edit>
void EditColors(Edit edit) {
  ColorRGBA* c = MeshRecord.Colors;
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) edit(c[v]);
  ReuploadColors();
}

// (x - min) / (max - min) in single precision; 0 where the box is flat.
float Normalised(float x, float min, float max) {
  // For example, x 3 with min 1 and max 5 gives 2 / 4 = 0.5.
  const float size = max - min;
  // The negated test also sends a NaN box size to 0.
  if (!(size != 0.0f)) return 0.0f;
  const float t = (x - min) / size;
  // A division that overflows to infinity or NaN gives 0 instead.
  return std::isfinite(t) ? t : 0.0f;
}

// The old part is vertices [0, base) and the new part is [base, n). With n 100 and base 60, old
// covers 0 to 59 and new covers 60 to 99. A model without colours first gets grey 0.6 everywhere
// so the other part has a defined colour.
void PartColor(bool old_part) {
  if (!HasVertices()) return;
  if (!MeshRecord.Colors) {
    AllocateVertexColors();
    std::fill(MeshRecord.Colors, MeshRecord.Colors + MeshRecord.VertexCount,
              ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
    ShowVertexColors();
  }
  // The chooser starts at light grey (192, 192, 192) for the old part and at (192, 0, 0) for the
  // new part.
  const float start[3] = {192, old_part ? 192.0f : 0.0f, old_part ? 192.0f : 0.0f};
  float chosen[3];
  if (PickColor(start, chosen)) {
    const int32_t n = MeshRecord.VertexCount;
    // Clamping keeps both ranges inside the array: a base above n gives an empty new part, and a
    // negative base gives an empty old part.
    const int32_t base = std::clamp(MeshRecord.BaseVertexCount, 0, n);
    const int32_t begin = old_part ? 0 : base, end = old_part ? base : n;
    for (int32_t v = begin; v < end; ++v) {
      MeshRecord.Colors[v].r = chosen[0];
      MeshRecord.Colors[v].g = chosen[1];
      MeshRecord.Colors[v].b = chosen[2];
    }
  }
  // Uploads even when the pick is cancelled, because the grey array may have just been created.
  ReuploadColors();
}

void TwoColorGradient(GradientMode mode, const float first_start[3],
                      const float second_start[3]) {
  float first[3], second[3];
  // When the first chooser is cancelled the second never opens; cancelling either one leaves the
  // colours unchanged.
  if (!PickColor(first_start, first) || !PickColor(second_start, second)) return;
  ApplyColorGradient(mode, ColorRGBA(first[0], first[1], first[2]),
                     ColorRGBA(second[0], second[1], second[2]));
}

// The colours the intensity offsets start from, or null when none fits the
// model.
const ColorRGBA* IntensityStart() {
  // Prefers the dedicated start copy and falls back to the backup. Each is used only when its
  // count matches the current vertex count, so an array from another model is never read.
  const int32_t n = MeshRecord.VertexCount;
  if (IntensityStartColors && IntensityStartCount == n) return IntensityStartColors;
  if (MeshRecord.BackupColors && BackupColorCount == n) return MeshRecord.BackupColors;
  return nullptr;
}

void ReleaseIntensityStart() {
  ModelFree(IntensityStartColors);
  // The zero count makes IntensityStart skip the dedicated copy from here on.
  IntensityStartCount = 0;
}

// A copy of the current colours, or null after the #1 warning.
ColorRGBA* CopyOfColors() {
  // Allocated without initialising, since the memcpy below overwrites every element.
  ColorRGBA* copy = ModelAllocateUninitialized<ColorRGBA>(MeshRecord.VertexCount);
  if (!CheckAllocationOrWarn1(copy)) return nullptr;
  std::memcpy(copy, MeshRecord.Colors, sizeof(ColorRGBA) * size_t(MeshRecord.VertexCount));
  return copy;
}

}  // namespace

bool PickColor(const float start[3], float out[3]) {
  platform::ColorRequest request;
  request.title = "New color:";
  request.mode = platform::ColorChooserMode::Hsv;
  // Clamps to 0 to 255 and then truncates, so 192.7 becomes 192 and 300 becomes 255.
  auto byte = [](float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f)); };
  request.r = byte(start[0]);
  request.g = byte(start[1]);
  request.b = byte(start[2]);
  const std::optional<platform::ChosenColor> chosen = platform::ChooseColor(request);
  if (!chosen) return false;
  // Bytes become channels from 0 to 1; 192, for example, becomes about 0.753.
  out[0] = chosen->r / 255.0f;
  out[1] = chosen->g / 255.0f;
  out[2] = chosen->b / 255.0f;
  return true;
}

// Linear in each of five segments between the breakpoints. At t 0 the colour is (1, 0, 1); at t
// 0.5, in the third segment, b = (5/7 - 0.5) / (5/7 - 4/9) ≈ 0.79, giving (0, 1, 0.79).
ColorRGBA RampColor(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const float b1 = 0.075f, b2 = 4.0f / 9.0f, b3 = 5.0f / 7.0f, b4 = 6.0f / 7.0f;
  float r, g, b;
  if (t <= b1) {
    r = (b1 - t) / b1, g = 0, b = 1;
  } else if (t <= b2) {
    r = 0, g = (t - b1) / (b2 - b1), b = 1;
  } else if (t <= b3) {
    r = 0, g = 1, b = (b3 - t) / (b3 - b2);
  } else if (t <= b4) {
    r = (t - b3) / (b4 - b3), g = 1, b = 0;
  } else {
    r = 1, g = (1 - t) / (1 - b4), b = 0;
  }
  return ColorRGBA(std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f),
                   std::clamp(b, 0.0f, 1.0f), 1.0f);
}

ColorRGBA HueColor(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // Reversing the hue makes t 0 give hue 1, which wraps to red, while t 0.5 gives cyan.
  return HslToRgb(1.0f - t, 1.0f, 0.5f);
}

ColorRGBA HslToRgb(float h, float s, float l) {
  // v is the largest channel and m = 2l - v the smallest; for example, h 0.5, s 1, l 0.5 gives v 1
  // and m 0, which is sextant 3 with f 0, that is (0, 1, 1).
  const float v = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
  if (v <= 0.0f) return ColorRGBA(l, l, l, 1.0f);
  // Hue 1 is the same angle as hue 0, so without this it would fall into sextant 6.
  if (h == 1.0f) h = 0.0f;
  const float m = 2.0f * l - v;
  int k = static_cast<int>(6.0f * h);
  const float f = 6.0f * h - static_cast<float>(k);
  const float w = (v - m) * f;
  // A hue just below 1 may round to sextant 6, which is sextant 0 (f is 0).
  if (k == 6) k = 0;
  switch (k) {
    case 0:
      return ColorRGBA(v, m + w, m, 1.0f);
    case 1:
      return ColorRGBA(v - w, v, m, 1.0f);
    case 2:
      return ColorRGBA(m, v, m + w, 1.0f);
    case 3:
      return ColorRGBA(m, v - w, v, 1.0f);
    case 4:
      return ColorRGBA(m + w, m, v, 1.0f);
    case 5:
      return ColorRGBA(v, m, v - w, 1.0f);
    default:
      // A hue outside 0..1 has no sextant.
      return ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
  }
}

void XyzToSrgb(double x, double y, double z, double rgb[3]) {
  // The linear XYZ to linear RGB matrix for sRGB primaries.
  rgb[0] = 3.2406 * x - 1.5372 * y - 0.4986 * z;
  rgb[1] = -0.9689 * x + 1.8758 * y + 0.0415 * z;
  rgb[2] = 0.0557 * x - 0.204 * y + 1.057 * z;
  for (int k = 0; k < 3; ++k)
    rgb[k] = rgb[k] > 0.0031308 ? 1.055 * std::pow(rgb[k], 1.0 / 2.4) - 0.055 : 12.92 * rgb[k];
  const double largest = std::max({rgb[0], rgb[1], rgb[2]});
  // Dividing by the largest channel keeps the channel ratios; for example, (1.2, 0.6, 0.3) becomes
  // (1, 0.5, 0.25).
  if (largest > 1.0)
    for (int k = 0; k < 3; ++k) rgb[k] /= largest;
  // Negatives are clamped only after the scaling, so they play no part in choosing the divisor.
  for (int k = 0; k < 3; ++k) rgb[k] = std::max(rgb[k], 0.0);
}

void ApplyColorGradient(GradientMode mode, const ColorRGBA& first, const ColorRGBA& second) {
  if (!HasVertices()) return;
  AllocateVertexColors();
  // Normalises over the stored bounds without recomputing them. A position outside them gives a
  // value outside 0 to 1, which the ramp, hue and two-colour modes clamp but the XYZ and MinToMax
  // modes pass on.
  const Vec3f lo = MeshRecord.BoundsMin, hi = MeshRecord.BoundsMax;
  const Vec3f* p = MeshRecord.Positions;
  ColorRGBA* out = MeshRecord.Colors;
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    const float nx = Normalised(p[v].x, lo.x, hi.x);
    const float ny = Normalised(p[v].y, lo.y, hi.y);
    const float nz = Normalised(p[v].z, lo.z, hi.z);
    ColorRGBA c;
    switch (mode) {
      case GradientMode::XyzToRgb: {
        double rgb[3];
        XyzToSrgb(nx, ny, nz, rgb);
        // The channels are stored with red taking the second converted value and green the first.
        c = ColorRGBA(float(rgb[1]), float(rgb[0]), float(rgb[2]));
        break;
      }
      case GradientMode::MinToMax:
        // Red comes from y, green from x and blue from z.
        c = ColorRGBA(ny, nx, nz);
        break;
      case GradientMode::X:
        c = RampColor(nx);
        break;
      case GradientMode::Y:
        c = RampColor(ny);
        break;
      case GradientMode::Z:
        c = RampColor(nz);
        break;
      case GradientMode::RainbowX:
        c = HueColor(nx);
        break;
      case GradientMode::RainbowY:
        c = HueColor(ny);
        break;
      case GradientMode::RainbowZ:
        c = HueColor(nz);
        break;
      case GradientMode::TwoColorX:
      case GradientMode::TwoColorY:
      case GradientMode::TwoColorZ: {
        const float t = mode == GradientMode::TwoColorX   ? nx
                        : mode == GradientMode::TwoColorY ? ny
                                                          : nz;
        // s 1 gives first and s 0 gives second; a vertex halfway along the axis gets an even mix
        // of the two.
        const float s = std::clamp(t, 0.0f, 1.0f);
        c = ColorRGBA(s * first.r + (1 - s) * second.r, s * first.g + (1 - s) * second.g,
                      s * first.b + (1 - s) * second.b);
        break;
      }
    }
    // Every mode ends with alpha 1, whatever its constructor set.
    c.a = 1.0f;
    out[v] = c;
  }
  ShowVertexColors();
}

void ApplyColorToMeshCallback() {
  if (!HasVertices()) return;
  const float start[3] = {192, 192, 192};
  float chosen[3];
  // The colour array is allocated only after the pick is confirmed, so cancelling changes nothing.
  if (!PickColor(start, chosen)) return;
  AllocateVertexColors();
  std::fill(MeshRecord.Colors, MeshRecord.Colors + MeshRecord.VertexCount,
            ColorRGBA(chosen[0], chosen[1], chosen[2], 1.0f));
  ShowVertexColors();
}

void ApplyColorToOldPartCallback() { PartColor(true); }
void ApplyColorToNewPartCallback() { PartColor(false); }

void GradientXyzToRgbCallback() { ApplyColorGradient(GradientMode::XyzToRgb, {}, {}); }
void GradientMinToMaxCallback() { ApplyColorGradient(GradientMode::MinToMax, {}, {}); }
void GradientXCallback() { ApplyColorGradient(GradientMode::X, {}, {}); }
void GradientYCallback() { ApplyColorGradient(GradientMode::Y, {}, {}); }
void GradientZCallback() { ApplyColorGradient(GradientMode::Z, {}, {}); }
void RainbowGradientXCallback() { ApplyColorGradient(GradientMode::RainbowX, {}, {}); }
void RainbowGradientYCallback() { ApplyColorGradient(GradientMode::RainbowY, {}, {}); }
void RainbowGradientZCallback() { ApplyColorGradient(GradientMode::RainbowZ, {}, {}); }

void TwoColorGradientXCallback() {
  // Chooser start values are bytes: the first colour starts green and the second starts blue.
  const float first[3] = {0, 255, 0}, second[3] = {0, 0, 255};
  TwoColorGradient(GradientMode::TwoColorX, first, second);
}
void TwoColorGradientYCallback() {
  const float first[3] = {255, 255, 0}, second[3] = {0, 0, 255};
  TwoColorGradient(GradientMode::TwoColorY, first, second);
}
void TwoColorGradientZCallback() {
  const float first[3] = {255, 0, 0}, second[3] = {0, 255, 0};
  TwoColorGradient(GradientMode::TwoColorZ, first, second);
}

void ChangeContrastCallback() {
  if (!HasColors()) return;
  const auto value = PromptValue("Specify the contrast value:", "1.5", 0.0f, 100000.0f);
  if (!value) return;
  const float k = *value;
  // Nothing is clamped here, so 0.8 with contrast 1.5 becomes 1.2.
  EditColors([k](ColorRGBA& c) {
    c.r *= k;
    c.g *= k;
    c.b *= k;
  });
}

void ChangeBrightnessCallback() {
  if (!HasColors()) return;
  const auto value = PromptValue("Specify the brightness value: (0 ~ 1)", "0.5", 0.0f, 1.0f);
  if (!value) return;
  const float k = *value;
  // Adds the same amount to each channel with no clamp, so 0.7 + 0.5 stays 1.2.
  EditColors([k](ColorRGBA& c) {
    c.r += k;
    c.g += k;
    c.b += k;
  });
}

void GammaCorrectionCallback() {
  if (!HasColors()) return;
  const auto value = PromptValue("Specify the gamma value:", "0.5", 0.0f, 10000.0f);
  if (!value) return;
  // The exponent is 1 / gamma; gamma 0.5 gives exponent 2, which turns 0.5 into 0.25.
  const float e = 1.0f / *value;
  // The clamp brings values pushed outside 0 to 1, for example by brightness, back into range.
  auto correct = [e](float v) { return std::clamp(std::pow(v, e), 0.0f, 1.0f); };
  EditColors([&](ColorRGBA& c) {
    c.r = correct(c.r);
    c.g = correct(c.g);
    c.b = correct(c.b);
  });
}

void RgbToGrayCallback() {
  if (!HasColors()) return;
  EditColors([](ColorRGBA& c) {
    // Rec. 709 luma weights; pure red (1, 0, 0), for example, becomes grey 0.2126.
    const float grey = 0.7152f * c.g + 0.2126f * c.r + 0.0722f * c.b;
    c.r = c.g = c.b = grey;
  });
}

void InvertColorsCallback() {
  if (!HasColors()) return;
  EditColors([](ColorRGBA& c) {
    // With no clamp, a channel above 1 becomes negative.
    c.r = 1.0f - c.r;
    c.g = 1.0f - c.g;
    c.b = 1.0f - c.b;
  });
}

bool PromptColorAlpha() {
  if (!HasColors()) return false;
  const auto alpha = PromptValue("Enter the Value of Alpha (0 ~ 1):", "0.5", 0.0f, 1.0f);
  if (!alpha) return false;
  const float a = *alpha;
  // Only alpha changes, while red, green and blue stay as they are.
  EditColors([a](ColorRGBA& c) { c.a = a; });
  return true;
}

bool PrepareColorIntensity() {
  if (!HasColors()) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning",
                          "Object does not have any color.");
    return false;
  }
  const int32_t n = MeshRecord.VertexCount;
  // The backup is made only once, so later calls keep measuring the offsets from the colours at
  // the first call.
  if (!MeshRecord.BackupColors) {
    MeshRecord.BackupColors = CopyOfColors();
    if (!MeshRecord.BackupColors) return false;
    BackupColorCount = n;
  }
  // Any earlier start copy is dropped on every call, so a copy from a previous model cannot hide a
  // backup that now fits.
  ReleaseIntensityStart();
  if (BackupColorCount != n) {
    // The backup belongs to an earlier model: never read past it.
    IntensityStartColors = CopyOfColors();
    if (!IntensityStartColors) return false;
    IntensityStartCount = n;
  }
  return true;
}

void ApplyRgbIntensity(float value) {
  const ColorRGBA* start = IntensityStart();
  if (!HasColors() || !start) return;
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    ColorRGBA& c = MeshRecord.Colors[v];
    // The offset is added to the start and not to the current colour: start 0.4 with value 0.2
    // gives 0.6, and calling again with 0.2 still gives 0.6.
    c.r = start[v].r + value;
    c.g = start[v].g + value;
    c.b = start[v].b + value;
  }
  ReuploadColors();
}

void ApplyChannelIntensity(float red, float green, float blue) {
  const ColorRGBA* start = IntensityStart();
  if (!HasColors() || !start) return;
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    ColorRGBA& c = MeshRecord.Colors[v];
    c.r = start[v].r + red;
    c.g = start[v].g + green;
    c.b = start[v].b + blue;
  }
  ReuploadColors();
}

void ResetColorIntensity() {
  const ColorRGBA* start = IntensityStart();
  if (!HasColors() || !start) return;
  // Copies all four channels, alpha included, from the start array.
  std::memcpy(MeshRecord.Colors, start, sizeof(ColorRGBA) * size_t(MeshRecord.VertexCount));
  ReuploadColors();
}

void RegisterColoringCommands() {
  const struct {
    const char* name;
    void (*command)();
  } commands[] = {
      {"ApplyColorToMeshCallback", ApplyColorToMeshCallback},
      {"ApplyColorToOldPartCallback", ApplyColorToOldPartCallback},
      {"ApplyColorToNewPartCallback", ApplyColorToNewPartCallback},
      {"GradientXyzToRgbCallback", GradientXyzToRgbCallback},
      {"GradientMinToMaxCallback", GradientMinToMaxCallback},
      {"GradientXCallback", GradientXCallback},
      {"GradientYCallback", GradientYCallback},
      {"GradientZCallback", GradientZCallback},
      {"RainbowGradientXCallback", RainbowGradientXCallback},
      {"RainbowGradientYCallback", RainbowGradientYCallback},
      {"RainbowGradientZCallback", RainbowGradientZCallback},
      {"TwoColorGradientXCallback", TwoColorGradientXCallback},
      {"TwoColorGradientYCallback", TwoColorGradientYCallback},
      {"TwoColorGradientZCallback", TwoColorGradientZCallback},
      {"ChangeContrastCallback", ChangeContrastCallback},
      {"ChangeBrightnessCallback", ChangeBrightnessCallback},
      {"GammaCorrectionCallback", GammaCorrectionCallback},
      {"RgbToGrayCallback", RgbToGrayCallback},
      {"InvertColorsCallback", InvertColorsCallback},
  };
  for (const auto& c : commands) RegisterCommand(c.name, c.command);
  // Frees the start copy through the Release slot of the global reset; the callback ignores its
  // boolean argument.
  RegisterResetStep(ResetSlot::Release, "processing.intensity-start",
                    [](bool) { ReleaseIntensityStart(); });
}
