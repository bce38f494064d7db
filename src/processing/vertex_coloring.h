#pragma once
// Per-vertex colouring of the current model (Rendering > Colorize): picked
// colours for the model or one part of an appended model, gradients over the
// bounding box, and adjustments of the existing colours. Commands change
// MeshRecord.Colors and upload the colour buffer object.
#include <cstdint>

#include "model/types.h"

// The toolkit's colour chooser titled "New color:" in its HSV mode, starting
// from `start` (r, g, b from 0 to 255). True with the chosen colour in `out`
// (byte / 255) when confirmed, false when cancelled.
bool PickColor(const float start[3], float out[3]);

// The colour ramp (t clamped to 0..1): magenta, blue, cyan, green, yellow, red.
ColorRGBA RampColor(float t);
// HslToRgb(1 - t, 1, 0.5) of t clamped to 0..1: red at both ends, cyan between.
ColorRGBA HueColor(float t);
ColorRGBA HslToRgb(float hue, float saturation, float lightness);
// CIE XYZ to gamma-encoded sRGB, scaled down when a channel exceeds 1,
// negatives to 0.
void XyzToSrgb(double x, double y, double z, double rgb_out[3]);

enum class GradientMode {
  XyzToRgb,
  MinToMax,
  X,
  Y,
  Z,
  RainbowX,
  RainbowY,
  RainbowZ,
  TwoColorX,
  TwoColorY,
  TwoColorZ
};
// A new colour array from the stored bounds: per vertex the coordinates
// normalised to 0..1 over the box (0 on an axis where the box is flat), then
// the mode's colour, alpha 1; the two-colour modes blend `first` (at the
// maximum) and `second` (at the minimum). Nothing without vertices.
void ApplyColorGradient(GradientMode mode, const ColorRGBA& first, const ColorRGBA& second);

// Menu and button commands.
void ApplyColorToMeshCallback();
void ApplyColorToOldPartCallback();
void ApplyColorToNewPartCallback();
void GradientXyzToRgbCallback();
void GradientMinToMaxCallback();
void GradientXCallback();
void GradientYCallback();
void GradientZCallback();
void RainbowGradientXCallback();
void RainbowGradientYCallback();
void RainbowGradientZCallback();
void TwoColorGradientXCallback();
void TwoColorGradientYCallback();
void TwoColorGradientZCallback();
// The prompted adjustments: a cancelled or empty answer, a text that is not a
// positive number (its "Error" box) or a value out of range changes nothing.
void ChangeContrastCallback();
void ChangeBrightnessCallback();
void GammaCorrectionCallback();
void RgbToGrayCallback();
void InvertColorsCallback();

// The alpha prompt ("Enter the Value of Alpha (0 ~ 1):", default "0.5"): with
// a colour array and at least one vertex, a typed value from 0 to 1 becomes
// the alpha of every vertex colour and the colour buffer is re-uploaded. A
// cancelled or empty prompt, a text that is not a positive number (its
// "Error" box) or a value outside 0 to 1 changes nothing. True when the alpha
// was set; the caller then returns blending to "one minus source alpha".
bool PromptColorAlpha();

// The colour intensity's start: without colours the "Warning" box "Object
// does not have any color." and false. Without a colour backup one is made
// from the current colours (its failure: the #1 warning and false). When the
// backup does not hold one colour per vertex (the model changed since), the
// offsets start from a copy of the current colours instead.
bool PrepareColorIntensity();
// r, g, b = start + value (alpha kept).
void ApplyRgbIntensity(float value);
// Each channel = start + its own offset.
void ApplyChannelIntensity(float red, float green, float blue);
// The start colours copied back over the colours (all four channels).
void ResetColorIntensity();

// Registers every colouring command under its menu callback name, and the
// release of the intensity's start copy with the global reset.
void RegisterColoringCommands();
