/*
 * Builds, installs and tears down the single GLSL program the mesh is drawn with, held in the
 * globals ShaderProgram, VertexShader and FragmentShader. LoadDefaultShader and ApplyShaderFile
 * release the old program first, check OpenGL 2.0 support, take sources from the built-in pairs or
 * from files, and pass them to CompileShaderProgram, which keeps the shader names only after a
 * successful link. The registered display steps bind ShaderProgram around the mesh each frame, and
 * the reset step releases it. After a release, a failed build leaves ShaderProgram 0, so the mesh
 * draws with the fixed pipeline.
 */
#include "app/view/shaders.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/vertex_attributes.h"
#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/mesh_buffers.h"
#include "app/view/shader_sources.h"
#include "app/view/shaders_window.h"
#include "app/view/view_hooks.h"
#include "app/view/view_state.h"
#include "platform/dialogs.h"
#include "platform/folders.h"
#include "processing/vertex_coloring.h"

unsigned ShaderProgram = 0;
unsigned VertexShader = 0;
unsigned FragmentShader = 0;

namespace {

void ShowShaderError(const char* text) { platform::ShowError("Error", text); }

// The driver's reasons go to standard error: the box only says that it failed.
void PrintInfoLog(const char* what, GLuint name, bool program) {
  // GL_INFO_LOG_LENGTH counts the terminating NUL, so a length of 1 or less means an empty log and
  // nothing is printed.
  GLint length = 0;
  if (program)
    glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
  else
    glGetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
  if (length <= 1) return;
  // One byte beyond length keeps the buffer NUL-terminated even if the driver fills all length
  // characters.
  std::vector<char> log(size_t(length) + 1, '\0');
  if (program)
    glGetProgramInfoLog(name, length, nullptr, log.data());
  else
    glGetShaderInfoLog(name, length, nullptr, log.data());
  std::fprintf(stderr, "%s:\n%s\n", what, log.data());
}

// The alpha prompt of the colouring tools; a value taken returns blending to
// "one minus source alpha".
void PromptAlpha() {
  // Only when PromptColorAlpha reports true is AdditiveBlending reset; otherwise the blending mode
  // stays as it was.
  if (PromptColorAlpha()) AdditiveBlending = 0;
}

bool Compiled(GLuint shader, const char* what) {
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_TRUE) return true;
  PrintInfoLog(what, shader, false);
  return false;
}

}  // namespace

bool ShadersSupported() {
  if (!MakeViewCurrent()) return false;
  // atoi reads the leading major number, so "2.1 ..." gives 2 and "1.5" gives 1. The null tests on
  // the function pointers also reject a version string whose shader functions are not available.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return version && std::atoi(version) >= 2 && glCreateShader && glCreateProgram &&
         glUseProgram;
}

bool CompileShaderProgram(const char* vertex_source, const char* fragment_source) {
  // A driver without the entry points cannot create shaders either.
  const GLuint vertex = glCreateShader ? glCreateShader(GL_VERTEX_SHADER) : 0;
  if (vertex == 0) {
    ShowShaderError("System could not create vertex shader. Graphics Card or GPU is not compatible.");
    return false;
  }
  const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
  if (fragment == 0) {
    // The vertex shader already exists, so it is deleted before returning to leave no object
    // behind.
    glDeleteShader(vertex);
    ShowShaderError(
        "System could not create fragment shader. Graphics Card or GPU is not compatible.");
    return false;
  }
  glShaderSource(vertex, 1, &vertex_source, nullptr);
  glShaderSource(fragment, 1, &fragment_source, nullptr);
  // Shared clean-up for compile and link failures: both shader objects are deleted before the box
  // is shown.
  auto fail = [&](const char* text) {
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    ShowShaderError(text);
    return false;
  };
  if (!Compiled(vertex, "vertex shader"))
    return fail("System could not compile Vertex shader. Graphics Card or GPU is not compatible.");
  if (!Compiled(fragment, "fragment shader"))
    return fail(
        "System could not compile fragment shader. Graphics Card or GPU is not compatible.");
  const GLuint program = glCreateProgram();
  // ShaderProgram is set as soon as the program exists and cleared again below if linking fails.
  ShaderProgram = program;
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    PrintInfoLog("shader program", program, true);
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteProgram(program);
    ShaderProgram = 0;
    return fail("System could not link shader program. Graphics Card or GPU is not compatible.");
  }
  // The shader names are kept only on success, so ReleaseShaderProgram can detach and delete them
  // later.
  VertexShader = vertex;
  FragmentShader = fragment;
  return true;
}

void ReleaseShaderProgram() {
  if (ShaderProgram == 0) return;
  // Without a current context no GL call is made, but the names are still zeroed, so the program
  // is forgotten rather than deleted.
  if (MakeViewCurrent()) {
    glDetachShader(ShaderProgram, VertexShader);
    glDetachShader(ShaderProgram, FragmentShader);
    glDeleteShader(VertexShader);
    glDeleteShader(FragmentShader);
    glDeleteProgram(ShaderProgram);
  }
  ShaderProgram = 0;
  VertexShader = 0;
  FragmentShader = 0;
}

bool LoadShaderFiles(const char* vertex_path, const char* fragment_path) {
  if (!ShadersSupported()) {
    ShowShaderError(kShadersNeedGl20Text);
    return false;
  }
  // Both files are read before any GL object is created, so a missing fragment file creates
  // nothing.
  const std::optional<std::string> vertex = ReadTextFile(vertex_path);
  if (!vertex) {
    ShowShaderError("System could not find the vertex shader file.");
    return false;
  }
  const std::optional<std::string> fragment = ReadTextFile(fragment_path);
  if (!fragment) {
    ShowShaderError("System could not find the fragment shader file.");
    return false;
  }
  return CompileShaderProgram(vertex->c_str(), fragment->c_str());
}

bool LoadDefaultShader() {
  ReleaseShaderProgram();
  // Offered for every large model: a driver without shaders must get a box,
  // not a call through a missing entry point.
  if (!ShadersSupported()) {
    ShowShaderError(kShadersNeedGl20Text);
    return false;
  }
  // The flags are read at build time; a later change to ModelTexture or ColorsShown keeps the
  // compiled pair until this runs again.
  const ShaderSourcePair pair = BuiltinShaderSources(ModelTexture != 0, ColorsShown != 0);
  return CompileShaderProgram(pair.vertex, pair.fragment);
}

void ApplyShaderFile(int effect) {
  // A bad effect returns before the release, so the current program survives it.
  if (effect < 0 || effect >= kShaderEffectCount) return;
  const ShaderEffect& e = ShaderEffectAt(effect);
  ReleaseShaderProgram();
  const std::string folder = platform::UserDataFolder();
  // The relative file name is appended directly to the folder string, so the folder must end with
  // its separator for "Shaders/toon.vert" to land inside it.
  const std::string vertex = folder + e.vertex_file;
  const std::string fragment = folder + e.fragment_file;
  if (!LoadShaderFiles(vertex.c_str(), fragment.c_str())) return;
  // Grey colours, Transparency and AdditiveBlending change only after a successful build. On
  // failure the program is already released and these settings are left as they were.
  if (e.grey_colors_first) EnsureGreyVertexColors();
  Transparency = e.transparent ? 1 : 0;
  if (e.additive) AdditiveBlending = 1;
}

void EnsureGreyVertexColors() {
  // A model that already has colours keeps them as they are, whatever ColorsShown says.
  if (MeshRecord.Colors) return;
  HookSetMenuCheck(kColorsMenuPath, false);
  ColorsShown = 0;
  AllocateVertexColors();
  // Every vertex gets 0.6 grey with alpha 1. Under the colour shaders' 0.7 offset, that adds -0.1
  // per channel.
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
    MeshRecord.Colors[v] = ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f);
  if (MakeViewCurrent()) {
    // With a context the colours are uploaded now, and ColorsShown and the menu check stay off.
    UploadColorBuffer(MeshRecord.VertexCount);
  } else {
    // Without a context the draw path uploads the colours it finds missing.
    ColorsShown = 1;
    HookSetMenuCheck(kColorsMenuPath, true);
  }
}

void DisableShaders() {
  ReleaseShaderProgram();
  Transparency = 0;
  // glUseProgram is tested as a pointer because this can run on a driver without shader entry
  // points.
  if (MakeViewCurrent() && glUseProgram) glUseProgram(0);
}

void MakeTransparent(bool additive) {
  EnsureGreyVertexColors();
  PromptAlpha();
  // AdditiveBlending is only ever switched on here; the non-additive button leaves it as the alpha
  // prompt left it.
  if (additive) AdditiveBlending = 1;
  Transparency = 1;
  RequestViewRedraw();  // the model is drawn see-through from the next frame
}

void RegisterShaderCommands() {
  RegisterCommand("LoadDefaultShader", [] { LoadDefaultShader(); });
  RegisterValueCommand("ApplyShaderFileCallback", [](int effect) { ApplyShaderFile(effect); });
  RegisterCommand("DisableShaders", [] { DisableShaders(); });
  RegisterCommand("EnsureGreyVertexColors", [] { EnsureGreyVertexColors(); });
  RegisterCommand("PromptColorAlpha", PromptAlpha);
  // Any nonzero value turns Transparency on.
  RegisterValueCommand("SetTransparency", [](int on) { Transparency = on ? 1 : 0; });
  RegisterCommand("ShowShadersWindow", [] { ShowShadersWindow(); });

  // Both steps act only when a program exists, so ShaderProgram 0 leaves the mesh on the fixed
  // pipeline without any glUseProgram call.
  RegisterDisplayStep(DisplaySlot::MeshBegin, "shader program bound", [] {
    if (ShaderProgram != 0) glUseProgram(ShaderProgram);
  });
  RegisterDisplayStep(DisplaySlot::MeshEnd, "shader program unbound", [] {
    if (ShaderProgram != 0) glUseProgram(0);
  });
  // The bool argument is ignored; every reset releases the program and unbinds it.
  RegisterResetStep(ResetSlot::Shader, "shader program", [](bool) {
    ReleaseShaderProgram();
    if (MakeViewCurrent() && glUseProgram) glUseProgram(0);
  });
}
