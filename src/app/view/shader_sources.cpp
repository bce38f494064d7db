/*
 * Holds the built-in GLSL 1.10 sources and the table of file-based effects as static data, and
 * reads shader files into strings. BuiltinShaderSources picks one of four vertex/fragment pairs
 * from two flags. ShaderEffectAt maps a menu index, clamped, to a row of the effects table.
 * ReadTextFile turns a path into the text that is handed to the compiler. Nothing here calls
 * OpenGL.
 */
#include "app/view/shader_sources.h"

#include <cstdio>

namespace {

// The built-in sources, byte for byte as the "Default" program has always
// compiled them (no #version: GLSL 1.10).
const char kColorTextureVertex[] =
    "varying vec3 N;\n"
    "varying vec3 v;\n"
    "varying vec4 c;\n"
    "varying vec2 tex_coord;\n"
    "void main(void)\n"
    "{\n"
    "v = vec3(gl_ModelViewMatrix * gl_Vertex);\n"
    "N = normalize(gl_NormalMatrix * gl_Normal);\n"
    "c = gl_Color;\n"
    "tex_coord = gl_MultiTexCoord0.xy;\n"
    "gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "}\n";
// Per-fragment lighting with light 0: L runs from the surface to the light, R is L reflected about
// N, and the specular exponent is 0.3 times the shininess (shininess 50 gives an exponent of 15).
// A 0.6 grey vertex colour adds 0.6 - 0.7 = -0.1 per channel to the lit sum before the texture
// sample scales it.
const char kColorTextureFragment[] =
    "varying vec3 N;\n"
    "varying vec3 v;\n"
    "varying vec4 c;\n"
    "uniform sampler2D texture;\n"
    "varying vec2 tex_coord;\n"
    "void main(void)\n"
    "{\n"
    "vec3 L = normalize(gl_LightSource[0].position.xyz - v);\n"
    "vec3 E = normalize(-v);\n"
    "vec3 R = normalize(-reflect(L, N));\n"
    "vec4 Iamb = gl_FrontLightProduct[0].ambient;\n"
    "vec4 Idiff = gl_FrontLightProduct[0].diffuse * max(dot(N, L), 0.0);\n"
    "vec4 Ispec = gl_FrontLightProduct[0].specular * pow(max(dot(R, E), 0.0), 0.3*gl_FrontMaterial.shininess);\n"
    "vec4 finalcolor = c - 0.7 + gl_FrontLightModelProduct.sceneColor + Iamb + Idiff + Ispec;\n"
    "gl_FragColor = finalcolor * texture2D(texture, tex_coord);\n"
    "}\n";
// The colour-texture vertex stage without the texture coordinate.
const char kColorVertex[] =
    "varying vec3 N;\n"
    "varying vec3 v;\n"
    "varying vec4 c;\n"
    "void main(void)\n"
    "{\n"
    "v = vec3(gl_ModelViewMatrix * gl_Vertex);\n"
    "N = normalize(gl_NormalMatrix * gl_Normal);\n"
    "c = gl_Color;\n"
    "gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "}\n";
// The same lighting and colour offset as the colour-texture pair, written out with no sampler.
const char kColorFragment[] =
    "varying vec3 N;\n"
    "varying vec3 v;\n"
    "varying vec4 c;\n"
    "void main(void)\n"
    "{\n"
    "vec3 L = normalize(gl_LightSource[0].position.xyz - v);\n"
    "vec3 E = normalize(-v);\n"
    "vec3 R = normalize(-reflect(L, N));\n"
    "vec4 Iamb = gl_FrontLightProduct[0].ambient;\n"
    "vec4 Idiff = gl_FrontLightProduct[0].diffuse * max(dot(N, L), 0.0);\n"
    "vec4 Ispec = gl_FrontLightProduct[0].specular * pow(max(dot(R, E), 0.0), 0.3*gl_FrontMaterial.shininess);\n"
    "vec4 finalcolor = c - 0.7 + gl_FrontLightModelProduct.sceneColor + Iamb + Idiff + Ispec;\n"
    "gl_FragColor = finalcolor;\n"
    "}\n";
// Texture only: no colour varying is written, so gl_Color is never read.
const char kTextureVertex[] =
    "varying vec3 N;\n"
    "varying vec3 v;\n"
    "varying vec2 tex_coord;\n"
    "void main(void)\n"
    "{\n"
    "v = vec3(gl_ModelViewMatrix * gl_Vertex);\n"
    "N = normalize(gl_NormalMatrix * gl_Normal);\n"
    "tex_coord = gl_MultiTexCoord0.xy;\n"
    "gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "}\n";
// No colour term here: the lit sum alone is scaled by the texture.
const char kTextureFragment[] =
    "varying vec3 N;\n"
    "varying vec3 v;\n"
    "uniform sampler2D texture;\n"
    "varying vec2 tex_coord;\n"
    "void main(void)\n"
    "{\n"
    "vec3 L = normalize(gl_LightSource[0].position.xyz - v);\n"
    "vec3 E = normalize(-v);\n"
    "vec3 R = normalize(-reflect(L, N));\n"
    "vec4 Iamb = gl_FrontLightProduct[0].ambient;\n"
    "vec4 Idiff = gl_FrontLightProduct[0].diffuse * max(dot(N, L), 0.0);\n"
    "vec4 Ispec = gl_FrontLightProduct[0].specular * pow(max(dot(R, E), 0.0), 0.3*gl_FrontMaterial.shininess);\n"
    "vec4 finalcolor = gl_FrontLightModelProduct.sceneColor + Iamb + Idiff + Ispec;\n"
    "gl_FragColor = finalcolor * texture2D(texture, tex_coord);\n"
    "}\n";
// Lighting only, for a model with neither a texture nor shown colours.
const char kPlainVertex[] =
    "varying vec3 N;\n"
    "varying vec3 v;\n"
    "void main(void)\n"
    "{\n"
    "v = vec3(gl_ModelViewMatrix * gl_Vertex);\n"
    "N = normalize(gl_NormalMatrix * gl_Normal);\n"
    "gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "}\n";
// Same light-0 terms as the other fragment stages, with nothing added to or multiplied into the
// sum.
const char kPlainFragment[] =
    "varying vec3 N;\n"
    "varying vec3 v;\n"
    "void main(void)\n"
    "{\n"
    "vec3 L = normalize(gl_LightSource[0].position.xyz - v);\n"
    "vec3 E = normalize(-v);\n"
    "vec3 R = normalize(-reflect(L, N));\n"
    "vec4 Iamb = gl_FrontLightProduct[0].ambient;\n"
    "vec4 Idiff = gl_FrontLightProduct[0].diffuse * max(dot(N, L), 0.0);\n"
    "vec4 Ispec = gl_FrontLightProduct[0].specular * pow(max(dot(R, E), 0.0), 0.3*gl_FrontMaterial.shininess);\n"
    "gl_FragColor = gl_FrontLightModelProduct.sceneColor + Iamb + Idiff + Ispec;\n"
    "}\n";

// The three flags in each row are, in order, grey_colors_first, transparent and additive.
// Transparent and Glass set all three, Toon sets none, and every other row sets only the first.
// Paths are relative; the caller puts the user-data folder in front of them.
const ShaderEffect kEffects[kShaderEffectCount] = {
    {"Transparent", "Transparent", "Shaders/transparent.vert", "Shaders/transparent.frag", true, true, true},
    {"Color Gradient", "Color Gradient", "Shaders/colors.vert", "Shaders/colors.frag", true, false, false},
    {"Normal Gradient", "Normal Gradient", "Shaders/colors2.vert", "Shaders/colors2.frag", true, false, false},
    {"Dots", "Dots", "Shaders/dots.vert", "Shaders/dots.frag", true, false, false},
    {"Glass", "Glass", "Shaders/glass.vert", "Shaders/glass.frag", true, true, true},
    {"Kill", "Kill", "Shaders/kill.vert", "Shaders/kill.frag", true, false, false},
    {"Toon", "Toon", "Shaders/toon.vert", "Shaders/toon.frag", false, false, false},
    {"Wood", "Wood", "Shaders/woodtexture.vert", "Shaders/woodtexture.frag", true, false, false},
    {"Gold", "Gold", "Shaders/gold.vert", "Shaders/gold.frag", true, false, false},
    {"Shiny Surface", "Shiny", "Shaders/shiny_surface.vert", "Shaders/shiny_surface.frag", true, false, false},
};

}  // namespace

// The colours-shown test comes first, so when both flags are set the combined pair wins. Otherwise
// (true, false) gives the texture pair and (false, false) the plain one.
ShaderSourcePair BuiltinShaderSources(bool texture_present, bool colors_shown) {
  if (colors_shown && texture_present) return {kColorTextureVertex, kColorTextureFragment};
  if (colors_shown) return {kColorVertex, kColorFragment};
  if (texture_present) return {kTextureVertex, kTextureFragment};
  return {kPlainVertex, kPlainFragment};
}

// Out-of-range indices clamp instead of failing: -3 gives row 0 and 12 gives row 9, so any int
// yields a valid reference.
const ShaderEffect& ShaderEffectAt(int index) {
  if (index < 0) index = 0;
  if (index >= kShaderEffectCount) index = kShaderEffectCount - 1;
  return kEffects[index];
}

std::optional<std::string> ReadTextFile(const char* path) {
  if (!path) return std::nullopt;
  // Binary mode leaves CR bytes in place for the explicit CRLF handling below, instead of leaving
  // it to the C library's text mode.
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return std::nullopt;
  std::string text;
  char buffer[65536];
  size_t n = 0;
  bool failed = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  if (std::ferror(f)) failed = true;
  std::fclose(f);
  // An empty file counts as a failure, so the compiler is never handed an empty string from here.
  if (failed || text.empty()) return std::nullopt;
  // Text-mode reading: a CR before an LF is dropped.
  std::string out;
  out.reserve(text.size());
  // Only a CR directly followed by LF is removed; a lone CR, or one at the very end, stays. For
  // example, "a\r\nb\r" becomes "a\nb\r".
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}
