#pragma once
// What the shaders are made of, without OpenGL: the built-in "Default"
// program's four source pairs, the ten effects read from the user's "Shaders"
// folder, and the reading of a shader file.
#include <optional>
#include <string>

// The "Default" program's sources for a model with or without a texture and
// with or without its vertex colours shown. Each pair lights with light 0 and
// the front material; colours add (colour - 0.7), a texture multiplies.
struct ShaderSourcePair {
  const char* vertex;
  const char* fragment;
};
ShaderSourcePair BuiltinShaderSources(bool texture_present, bool colors_shown);

// One effect of Rendering > Shaders and of the "OpenGL Shaders" window.
struct ShaderEffect {
  const char* menu_label;     // Rendering > Shaders item
  const char* button_label;   // module window button
  const char* vertex_file;    // under the user-data folder
  const char* fragment_file;
  bool grey_colors_first;     // EnsureGreyVertexColors after a successful build
  bool transparent;           // Transparency set to 1 (else 0)
  bool additive;              // AdditiveBlending set to 1 (else left alone)
};
inline constexpr int kShaderEffectCount = 10;
// The ten effects in menu order (the menu's value 0 to 9).
const ShaderEffect& ShaderEffectAt(int index);

// The file's text with CRLF line ends read as LF; nothing for a null path, a
// file that cannot be opened or read, and an empty file.
std::optional<std::string> ReadTextFile(const char* path);
