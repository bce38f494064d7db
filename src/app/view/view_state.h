#pragma once
// Process-wide state of the 3D view: the camera, the drag in progress, the
// render state that the bottom toggles select, the model's buffer objects and
// textures, the lights switched on, and the viewer settings the view reads.
// Only the GUI thread touches it. This header has no OpenGL or FLTK in it so
// that the camera arithmetic is testable without a display.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/model_hooks.h"
#include "model/types.h"

class Fl_Gl_Window;

// Indices of ViewState.PresetFlags.
enum ViewPresetFlag : int {
  kPresetTop = 0,
  kPresetBottom,
  kPresetFront,
  kPresetBack,
  kPresetRight,
  kPresetLeft,
  kPresetFlagCount
};

struct ViewStateRecord {
  float Zoom = 0.0f;           // added to the model size S to give the camera distance
  float ProjectorZoom = 0.0f;  // the same for the projector of projective texturing
  float PanX = 0.0f, PanY = 0.0f;
  float RotX = 0.0f, RotY = 15.0f, RotZ = 0.0f;  // degrees
  float AnimationAngle = 0.0f;  // replaces RotY while Animating
  int Animating = 0;
  float SpinAxisSign = 1.0f;  // y of the animation's rotation axis
  int Parallel = 0;           // 1: orthographic projection
  int PlainProjection = 1;    // 0 while projective texturing is active
  unsigned char PresetFlags[kPresetFlagCount] = {0, 0, 0, 0, 0, 0};
  float CubeAngle = 0.0f;
  // The modelview after the scene transform, saved every frame; picking and
  // the corner axes read it.
  float SceneMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
extern ViewStateRecord ViewState;

// Mouse drags; positions in window pixels, y downwards.
struct DragStateRecord {
  int Rotating = 0, Zooming = 0, Panning = 0;
  int RotateLastX = 0, RotateLastY = 0;
  int ZoomLastX = 0, ZoomLastY = 0;
  int PanLastX = 0, PanLastY = 0;
  int MotionLastX = 0, MotionLastY = 0;
};
extern DragStateRecord DragState;

// Projective texturing (shared with the virtual scanner); identity at start.
extern float ProjectorProjectionMatrix[16];
extern float ProjectorViewMatrix[16];
extern float CameraProjectionMatrix[16];
extern float CameraViewMatrix[16];

// Size of the GL view in pixels; the main window's layout sets it (SetViewSize).
extern int ViewWidth;
extern int ViewHeight;

// The view's copy of the fifteen bottom toggles (index as kToggle*), read by
// every frame. The main window keeps its widgets and this copy in step
// (SetRenderToggle and the set_toggle hook).
extern int ToolbarToggles[kToggleCount];

// Copied from the toggles at the start of every frame.
struct RenderStateRecord {
  int BoxShown = 0;
  int VertexNormalsShown = 0;
  int FaceNormalsShown = 0;
  int MeshEdgesShown = 0;
  int CullBackFaces = 0;
  int InfoShown = 0;
  int BorderEdgesShown = 0;
};
extern RenderStateRecord RenderState;

extern int FlatMode;          // 1: the mesh is drawn triangle by triangle
extern int BuffersEnabled;    // the driver has OpenGL 2.0: draw from buffer objects
extern int SilhouetteShown;   // menu "Silhouette Edges"
extern int TriangleIdsShown;  // menu "Triangle IDs"
extern int Transparency;      // menu "Transparency" (with colours)
extern int AdditiveBlending;
extern int UvTextureActive;   // the file UVs carry the model texture
extern int TexCoordAxisSwap;  // generated coordinates permuted by the face normal
extern int PointDetailStep;   // the detail slider (1 to 100): every n-th point

// Texture names (0 = none).
extern unsigned ModelTexture;
extern unsigned BackgroundTexture;
extern int BackgroundHasAlpha;  // the background picture has 4 channels

// Five lights; the first one on.
extern int LightEnabled[5];
// Two-sided lighting is on (1 at start); the Lighting dialog's button.
extern int TwoSidedLighting;
// The global ambient light colour every applied material sets.
extern float AmbientLightColor[4];

// The model's buffer objects, one per model array (0 = none).
struct MeshBufferNames {
  unsigned Position = 0;
  unsigned VertexNormal = 0;
  unsigned Index = 0;
  unsigned OffsetSurface = 0;
  unsigned GeneratedTexCoord = 0;
  unsigned Uv = 0;
  unsigned Color = 0;
};
extern MeshBufferNames MeshBuffers;
// Bytes each live buffer name holds, so that drawing never reads past a
// buffer's end and a changed model size re-specifies the store.
extern std::unordered_map<unsigned, size_t> BufferByteSizes;
// The vertex count the index buffer's indices were checked against.
extern int32_t IndexBufferVertexCount;
// The index buffer in runs of triangles with the range of vertices each run
// uses, so a draw tells the driver which vertices it touches (a software
// driver then shades each vertex once per run instead of once per corner).
struct IndexRun {
  size_t first_index = 0;  // offset in indices
  size_t index_count = 0;
  uint32_t min_vertex = 0, max_vertex = 0;
};
extern std::vector<IndexRun> IndexBufferRuns;

// The rectangle of an Alt-drag selection, in GL window coordinates (y up).
struct SelectionRectangle {
  int AnchorX = 0, AnchorY = 0;
  int CornerX = 0, CornerY = 0;
};
extern SelectionRectangle SelectionRect;
extern int SelectionDragging;
// The model point of the last Ctrl + left click ((0, 0, 0) on the background).
extern Vec3f CutPickPoint;

// Frame-rate line: refreshed once a second while something moves.
struct FpsCounterRecord {
  bool Started = false;
  float LastTime = 0.0f;  // seconds
  int Frames = 0;
  std::string Text;
};
extern FpsCounterRecord FpsCounter;

// Idle clock in milliseconds. It runs while the idle pass moves something;
// at rest it stands still, so that what starts after a rest starts from 0 ms.
struct IdleClockRecord {
  bool Running = false;  // the last pass moved something
  double LastTickMs = 0.0;
};
extern IdleClockRecord IdleClock;

// What the normal lines were built from; lines built for another model are
// rebuilt before they are drawn.
struct NormalLineSource {
  int32_t Count = 0;
  const void* Positions = nullptr;
  const void* Normals = nullptr;
  const void* Triangles = nullptr;
  Vec3f Extent;
  float LengthDivisor = 0.0f;
};
extern NormalLineSource FaceNormalLineSource;
extern NormalLineSource VertexNormalLineSource;

// The GL view window (created by the main window through the GLUT emulation).
extern Fl_Gl_Window* ViewWindow;
// GLEW is initialised in the view's context.
extern int ViewGlReady;

// Start values of the display state (the global reset's display step).
void ResetDisplayState();
// Start values of the camera (the "Reset View" part of a full reset).
void ResetCameraState();
// Zoom, pan and the three turns back to their start values (the Y turn 15
// degrees), nothing else.
void ResetViewTransform();
