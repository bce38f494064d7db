#pragma once
// The model drawn through one GLSL program instead of the fixed pipeline:
// the built-in "Default" program, the ten effects read from the user-data
// folder's "Shaders" files, and switching them off. The mesh drawing binds
// ShaderProgram around the model (the MeshBegin and MeshEnd display steps);
// this module only builds and replaces it. Every box goes through the dialog
// seam. GUI thread only; the commands make the view's context current.

// GL names; 0: the fixed pipeline.
extern unsigned ShaderProgram;
extern unsigned VertexShader;
extern unsigned FragmentShader;

inline constexpr const char* kShadersNeedGl20Text =
    "OpenGL version of THIS PC does not support GLShaders. OpenGL >= 2.0 is required.";

// The view's context has OpenGL 2.0 and its shader entry points.
bool ShadersSupported();

// Compiles and links the two sources into ShaderProgram; on a failure its
// "Error" box, the driver's info log on standard error, nothing left behind
// and false.
bool CompileShaderProgram(const char* vertex_source, const char* fragment_source);
// The two files' texts compiled (OpenGL 2.0 checked first).
bool LoadShaderFiles(const char* vertex_path, const char* fragment_path);
// Detaches and deletes the program and its shaders; ShaderProgram 0.
void ReleaseShaderProgram();
// "Default": the built-in pair chosen by ModelTexture and ColorsShown.
bool LoadDefaultShader();
// Effect 0 to 9 of the effects table, from UserDataFolder + its files.
void ApplyShaderFile(int effect);
// A model without colours gets 0.6 grey ones (alpha 1), shown.
void EnsureGreyVertexColors();
// The fixed pipeline again; Transparency off.
void DisableShaders();
// The module window's "Make Transparent" buttons: grey colours when there are
// none, the alpha prompt, then Transparency (and AdditiveBlending too for the
// additive button).
void MakeTransparent(bool additive);

// Commands "LoadDefaultShader", "ApplyShaderFileCallback" (value 0 to 9),
// "DisableShaders", "EnsureGreyVertexColors", "PromptColorAlpha",
// "SetTransparency" (value), "ShowShadersWindow"; the display steps that bind
// the program around the mesh; the reset step that drops it.
void RegisterShaderCommands();
