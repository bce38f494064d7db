/*
 * Defines the view's shared globals with their start values, and three functions that put parts of
 * them back. ResetViewTransform restores zoom, pan and the turns. ResetCameraState does the same
 * and also zeroes ProjectorZoom and the preset flags. ResetDisplayState resets only the
 * projection, texture and render flags and leaves the camera alone.
 */
#include "app/view/view_state.h"

ViewStateRecord ViewState;
DragStateRecord DragState;

// All four matrices start as the 4 x 4 identity.
float ProjectorProjectionMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float ProjectorViewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float CameraProjectionMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float CameraViewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

int ViewWidth = 1024;
int ViewHeight = 768 - 45;

// VNorm, FNorm, Points, 3DAxis, Shading, BBox, Wireframe, Mesh, HLines, Info,
// Grids, Edges, BBdim, Animate, Dots.
int ToolbarToggles[kToggleCount] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};

RenderStateRecord RenderState;
// Starts in flat mode, the same value ResetDisplayState restores.
int FlatMode = 1;
int BuffersEnabled = 0;
int SilhouetteShown = 0;
int TriangleIdsShown = 0;
int Transparency = 0;
int AdditiveBlending = 0;
int UvTextureActive = 0;
int TexCoordAxisSwap = 1;
int PointDetailStep = 1;

unsigned ModelTexture = 0;
unsigned BackgroundTexture = 0;
int BackgroundHasAlpha = 0;

int LightEnabled[5] = {1, 0, 0, 0, 0};
int TwoSidedLighting = 1;
float AmbientLightColor[4] = {0, 0, 0, 1};

MeshBufferNames MeshBuffers;
std::unordered_map<unsigned, size_t> BufferByteSizes;
int32_t IndexBufferVertexCount = 0;
std::vector<IndexRun> IndexBufferRuns;

SelectionRectangle SelectionRect;
int SelectionDragging = 0;
Vec3f CutPickPoint;

FpsCounterRecord FpsCounter;
IdleClockRecord IdleClock;
NormalLineSource FaceNormalLineSource;
NormalLineSource VertexNormalLineSource;

Fl_Gl_Window* ViewWindow = nullptr;
int ViewGlReady = 0;

void ResetDisplayState() {
  ViewState.PlainProjection = 1;
  ViewState.Parallel = 0;
  TexCoordAxisSwap = 1;
  UvTextureActive = 0;
  FlatMode = 1;
  // Assigning a fresh record sets every shown-flag in RenderState back to 0.
  RenderState = RenderStateRecord();
  Transparency = 0;
}

void ResetViewTransform() {
  ViewState.Zoom = 0.0f;
  ViewState.PanX = 0.0f;
  ViewState.PanY = 0.0f;
  ViewState.RotX = 0.0f;
  // RotY returns to 15 degrees, the same start value ViewStateRecord gives it.
  ViewState.RotY = 15.0f;
  ViewState.RotZ = 0.0f;
}

void ResetCameraState() {
  ViewState.Zoom = 0.0f;
  ViewState.ProjectorZoom = 0.0f;
  ViewState.PanX = 0.0f;
  ViewState.PanY = 0.0f;
  ViewState.RotX = 0.0f;
  ViewState.RotY = 15.0f;
  ViewState.RotZ = 0.0f;
  for (auto& f : ViewState.PresetFlags) f = 0;
}
