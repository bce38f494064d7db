#pragma once
// The virtual scanner's headless side: its set-up (VirtualRig), its own
// imported model (VirtualModel), the camera and projector matrices of a
// frame, the frame schedule of the capture cycle, the cycle's processing of
// the nine captured images into the PhaseMapSet, and the per-pass conversion
// into the scan's points. The window that renders the frames lives in
// scanning/ui/virtual_scanner_dialog.
#include <cstdint>
#include <string>

#include <opencv2/core/mat.hpp>

#include "model/types.h"

// The camera that renders the window.
enum class VirtualView : int { Camera1 = 0, Camera2, Camera3, Camera4 };

struct VirtualRigState {
  Vec3f CameraPosition{0, 0, 200};
  Vec3f ProjectorPosition{-60, 0, 200};
  Vec3f ObjectOffset{0, 0, 0};
  float ObjectDepth = 0.0f;  // z the model is drawn at (far away for the reference frames)
  float LightIntensity = 0.6f;
  int ImageWidth = 512;
  int ImageHeight = 512;
  float PlaneHalfSize = 6.0f;
  int Horizontal = 0;  // the baseline runs along y
  VirtualView View = VirtualView::Camera1;
  int SaveNextCycle = 0;
  int Delay = 4;  // frames per step, reloaded from "Delay" at the end of each cycle
  int FrameCounter = 0;
  // Recomputed by every frame; column-major.
  float CameraProjectionMatrix[16] = {};
  float CameraViewMatrix[16] = {};
  float ProjectorProjectionMatrix[16] = {};
  float ProjectorViewMatrix[16] = {};
};
extern VirtualRigState VirtualRig;

// The scanner's own model, apart from MeshRecord. Arrays come from the model
// allocator; Colors is null for a model without colours. BoundsMin/Max: the
// box after centring, before fitting into the scene.
struct VirtualModelState {
  Vec3f* Positions = nullptr;
  Triangle* Triangles = nullptr;
  Vec3f* FaceNormals = nullptr;
  Vec3f* VertexNormals = nullptr;
  ColorRGBA* Colors = nullptr;
  int32_t VertexCount = 0;
  int32_t TriangleCount = 0;
  Vec3f BoundsMin, BoundsMax;
};
extern VirtualModelState VirtualModel;

// The "Start/Stop" check: the capture cycle runs while it is 1.
extern int VirtualScanRunning;

// The nine captured images (8-bit BGR, GL row order): 0..3 the object under
// patterns 0..3, 4 the object without a pattern, 5..8 the bare plane under
// patterns 0..3.
inline constexpr int kVirtualCaptureCount = 9;
extern cv::Mat VirtualCaptureImages[kVirtualCaptureCount];

// Frees the model's arrays and zeroes its counts.
void FreeVirtualModel();

// ---- geometry of a frame ----------------------------------------------------

// The smallest camera and projector z a frame uses (0 made the matrices NaN).
inline constexpr float kVirtualMinimumZ = 1.0f;
// The vertical field of view (degrees) that just covers the plane's half
// height at the origin from distance z (z below kVirtualMinimumZ counts as
// that), and its near plane, 1 / tan(fov / 2) of the half height.
float VirtualFieldOfView(float z);
float VirtualNearPlane(float z);
// gluPerspective, gluOrtho and gluLookAt (up (0, 1, 0), towards the origin)
// as column-major matrices.
void VirtualPerspective(float fovy_degrees, float aspect, float near_plane, float far_plane,
                        float* out);
void VirtualOrtho(float left, float right, float bottom, float top, float near_plane,
                  float far_plane, float* out);
void VirtualLookAtOrigin(const Vec3f& eye, float* out);
// The four matrices of a frame from the rig's positions, View and the
// Collimating flag.
void ComputeVirtualMatrices(VirtualRigState& rig, bool collimating);
// "D: ": the camera-projector distance along the baseline's axis.
float VirtualBaseline(const VirtualRigState& rig);

// The set-up choice: item 1..6 of the choice (0, the title, changes nothing)
// sets the ConversionModel flags, Horizontal and both positions. False for
// the title or an unknown item.
bool ApplyVirtualSetup(VirtualRigState& rig, int item);
// What the dialog's close puts back: model 2, default positions, offset 0.
void ResetVirtualSetup(VirtualRigState& rig);

// ---- the model --------------------------------------------------------------

// Reads a PLY or OBJ file (chosen by the extension, as the import names them)
// into a new model: centred on its mean vertex, BoundsMin/Max of that, fitted
// into the unit box and scaled by 4 (8 units along its longest axis), face and
// vertex normals computed. The file is read completely before the old model is
// freed; on failure the old model stays and `error` holds the message box's
// text. Returns false for an unknown extension (error empty) or a failure.
enum class VirtualImportResult { Loaded, NotAMeshFile, BadFile, OutOfMemory };
VirtualImportResult LoadVirtualModel(const std::string& path, std::string* error);
// |BoundsMin| + |BoundsMax| per axis: the size "Original" shows.
Vec3f VirtualModelSize();
// "Apply" of the scaling dialog: every position scaled, then turned about x,
// y and z (degrees); normals recomputed. Nothing without vertices and
// triangles.
void TransformVirtualModel(float factor, float rx, float ry, float rz);

// ---- the capture cycle ------------------------------------------------------

// Delay as the schedule uses it: below 2 counts as 2, so that every image is
// read from a frame after the last change of the scene.
int EffectiveVirtualDelay(int delay);
// What frame c of a cycle with delay D does. bind: the pattern texture to
// bind before drawing (0..3), kUnbind to clear the binding, kKeep to leave it.
// read: the capture image read back from this frame's back buffer after
// drawing (-1: none). Image k is taken at frame (k + 1) D of the schedule,
// which shows the frame before it; the back buffer of frame (k + 1) D - 1 is
// that frame. move_away: the model goes far away after this frame (5 D).
// process: the cycle's processing runs after this frame (10 D).
struct VirtualFrameStep {
  static constexpr int kKeep = -2;
  static constexpr int kUnbind = -1;
  int bind = kKeep;
  int read = -1;
  bool move_away = false;
  bool process = false;
};
VirtualFrameStep VirtualScheduleAt(int c, int delay);

// The processing at the end of a cycle: the nine images (written to
// CapturedImages/o_1000000.bmp ... first when `save`), grey conversion, the
// four-step wrap of object and reference with ratio 0.1 and `range`, both
// phases unwrapped by UnwrapAlgorithm, the object's fringe order aligned to
// the reference. The PhaseMapSet must hold maps of the images' size.
void ProcessVirtualCapture(float range);
// Writes the nine images, each flipped upright, as o_1000000.bmp ..
// o_1000008.bmp in the folder (with a trailing '/'). False when one fails;
// `failed` then names it.
bool SaveVirtualCaptureImages(const std::string& folder, std::string* failed = nullptr);

// The values the point update reads from the dialog.
struct VirtualScanValues {
  float P = 32, D = 60, L = 200, W = 12, H = 12, X = 1, Y = 1, Z = 1;
  int step = 2;        // "Render"
  int remove_ref = 1;  // "On-Off RP"
  int barycenter = 1;  // "Barycenter"
};
// The idle pass's conversion (only while ScanPointUpdate and ScanRenderingOn
// are set and the view is "Camera - 1"): ScanPoints and the model's colours
// from the phase difference, RenderStep, the scan fitted back into the
// imported model's box (not for an empty scan or without a model), the
// model's bounds, centre and extent. Returns ScanVertexCount.
int UpdateVirtualScanCloud(const VirtualScanValues& v);

// ---- the start ----------------------------------------------------------------

// " Step-2" without its window: needs generated patterns in slots 0..3 (else
// false, nothing changed). Clears PatternsGenerated, resets the system, takes
// the image size from the generated set, hands the four patterns back as
// 8-bit images (for the window's textures), makes the capture images, the
// pattern slots, the phase maps, the model's point and colour arrays (0.6
// grey), the scan buffers and IndexGrid of that size, and switches the point
// display on (title " - Untitled.pts"). A failed allocation is the scanner's
// report and shut-down.
bool BeginVirtualScan(cv::Mat patterns[4]);
// The fringe slots, every phase map and the capture images released.
void ReleaseVirtualScanImages();
// The idle pass while VirtualScanActive: the conversion, the points and
// colours into the model (not in multi-patch mode), and the live mesh while
// ScanningActive and the cycle runs.
void VirtualScannerIdleStep(const VirtualScanValues& v);

// Registers the virtual scanner's part of the global reset: View back to
// "Camera - 1", the cycle stopped.
void RegisterVirtualScannerResetSteps();
