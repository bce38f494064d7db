/*
 * Runs the virtual scanner without its window: it keeps the rig and an imported model in globals,
 * builds each frame's camera and projector matrices, and schedules a capture cycle whose nine
 * images become wrapped, unwrapped and order-aligned phase maps. BeginVirtualScan must run first,
 * sizing the capture images, phase maps, mesh record and scan cloud from the generated patterns.
 * VirtualScheduleAt then tells each frame what to bind, read back, move and process, and
 * ProcessVirtualCapture fills PhaseMapSet at the cycle's end. VirtualScannerIdleStep turns the
 * phase difference into scan points on each idle pass and fits them into the imported model's box.
 */
#include "scanning/virtual_scanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "meshio/obj_io.h"
#include "meshio/ply_mesh.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "platform/paths.h"
#include "scanning/flood_fill_unwrap.h"
#include "scanning/fringe_patterns.h"
#include "scanning/live_scan.h"
#include "scanning/phase_maps.h"
#include "scanning/scan_buffers.h"
#include "scanning/least_squares_unwrap.h"
#include "scanning/multilevel_unwrap.h"
#include "scanning/offline_processing.h"
#include "scanning/phase_to_points.h"
#include "scanning/phase_wrapping.h"
#include "scanning/quality_unwrap.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/scan_grid.h"
#include "scanning/scan_takeover.h"
#include "scanning/state.h"

VirtualRigState VirtualRig;
VirtualModelState VirtualModel;
int VirtualScanRunning = 0;
cv::Mat VirtualCaptureImages[kVirtualCaptureCount];

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr float kReferenceDepth = -30000.0f;
constexpr float kRatioThreshold = 0.1f;

// Values are written to out in the list's order, so out must hold as many floats as the list has
// values: 16 for each matrix here, column by column.
void SetMatrix(float* out, std::initializer_list<double> column_major) {
  int i = 0;
  for (double v : column_major) out[i++] = static_cast<float>(v);
}

// A model being read, freed unless handed over.
struct ModelArrays {
  Vec3f* positions = nullptr;
  Triangle* triangles = nullptr;
  Vec3f* face_normals = nullptr;
  Vec3f* vertex_normals = nullptr;
  ColorRGBA* colors = nullptr;
  int32_t vertices = 0, triangle_count = 0;
  // Frees every array still held, so an early return from either reader releases what it had
  // allocated.
  ~ModelArrays() {
    ModelFree(positions);
    ModelFree(triangles);
    ModelFree(face_normals);
    ModelFree(vertex_normals);
    ModelFree(colors);
  }
  // All four arrays are requested even when one fails; the caller sees false and the destructor
  // frees those that succeeded. Colours are requested separately by ReadPly.
  bool Allocate(int32_t v, int32_t t) {
    vertices = v;
    triangle_count = t;
    positions = ModelAllocateZeroed<Vec3f>(v);
    vertex_normals = ModelAllocateZeroed<Vec3f>(v);
    triangles = ModelAllocateZeroed<Triangle>(t);
    face_normals = ModelAllocateZeroed<Vec3f>(t);
    return positions && vertex_normals && triangles && face_normals;
  }
};

VirtualImportResult ReadPly(const std::string& path, ModelArrays& m, std::string* error) {
  int32_t vertices = 0, faces = 0;
  int colour = 0;
  if (!ReadPlyHeader(path, &vertices, &faces, &colour)) {
    *error = kPlyFileErrorText;
    return VirtualImportResult::BadFile;
  }
  int32_t triangles = faces;
  // Below kPlyCountPassFaceLimit faces a counting pass replaces the face count with a triangle
  // count (and may update vertices and colour); for larger files the face count stands and the
  // mesh reader may report a larger capacity.
  if (faces < kPlyCountPassFaceLimit &&
      !CountPlyTriangles(path, &vertices, &triangles, &colour)) {
    *error = kPlyFileErrorText;
    return VirtualImportResult::BadFile;
  }
  if (vertices < 3 || triangles < 1) {
    *error = kPlyFileErrorText;
    return VirtualImportResult::BadFile;
  }
  if (!m.Allocate(vertices, triangles)) return VirtualImportResult::OutOfMemory;
  if (colour) {
    m.colors = ModelAllocateZeroed<ColorRGBA>(vertices);
    // A failed colour allocation ends the program through ExitOutOfMemory instead of returning
    // OutOfMemory.
    if (!m.colors) ExitOutOfMemory(2);
  }
  // capacity goes in as the triangle array's size and comes back as its size after reading; read
  // is the number of triangles stored.
  int32_t capacity = triangles, read = 0;
  if (!ReadPlyMesh(path, m.positions, m.colors, colour, m.triangles, vertices, &capacity, &read) ||
      read < 1) {
    *error = kPlyFileErrorText;
    return VirtualImportResult::BadFile;
  }
  if (capacity != triangles) {  // the reader grew the triangles: the normals follow
    ModelFree(m.face_normals);
    m.face_normals = ModelAllocateZeroed<Vec3f>(capacity);
    if (!m.face_normals) return VirtualImportResult::OutOfMemory;
  }
  // Only the triangles read count, though the array may hold capacity of them.
  m.triangle_count = read;
  return VirtualImportResult::Loaded;
}

VirtualImportResult ReadObjFile(const std::string& path, ModelArrays& m, std::string* error) {
  static const char* const kText =
      "File data doesn't match or incompatible. Please try to match your file with the sample "
      "obj file of this software.";
  ObjCounts counts;
  if (CountObj(path, &counts) != kObjRead || counts.VertexCount < 3 || counts.TriangleCount < 1) {
    *error = kText;
    return VirtualImportResult::BadFile;
  }
  if (!m.Allocate(counts.VertexCount, counts.TriangleCount))
    return VirtualImportResult::OutOfMemory;
  TexCoord* scratch = nullptr;
  if (counts.TexCoordCount > 0) {
    // Scratch is sized to the larger of the texture-coordinate and vertex counts and is freed
    // right after ReadObj, whether or not it succeeded; an OBJ model keeps Colors null.
    scratch = ModelAllocateZeroed<TexCoord>(std::max(counts.TexCoordCount, counts.VertexCount));
    if (!scratch) return VirtualImportResult::OutOfMemory;
  }
  const bool ok = ReadObj(m.positions, m.triangles, path, scratch, counts);
  ModelFree(scratch);
  if (!ok) {
    *error = kText;
    return VirtualImportResult::BadFile;
  }
  return VirtualImportResult::Loaded;
}

void RecomputeVirtualNormals() {
  VirtualModelState& m = VirtualModel;
  // Face normals come first because the vertex normals are built from them.
  ComputeFaceNormals(m.FaceNormals, m.TriangleCount, m.Positions, m.Triangles);
  ComputeVertexNormals(m.FaceNormals, m.Triangles, m.VertexCount, m.TriangleCount,
                       m.VertexNormals);
}

}  // namespace

void FreeVirtualModel() {
  VirtualModelState& m = VirtualModel;
  ModelFree(m.Positions);
  ModelFree(m.Triangles);
  ModelFree(m.FaceNormals);
  ModelFree(m.VertexNormals);
  ModelFree(m.Colors);
  m.VertexCount = 0;
  m.TriangleCount = 0;
}

// ---- geometry of a frame ------------------------------------------------------

float VirtualFieldOfView(float z) {
  // z is clamped to kVirtualMinimumZ, then fov = 2 atan(half / z) in degrees: with PlaneHalfSize 6
  // and z 200, atan(0.03) is about 0.03 radians and the field of view about 3.44 degrees.
  const double zz = std::max(z, kVirtualMinimumZ);
  return static_cast<float>(2.0 * std::atan(VirtualRig.PlaneHalfSize / zz) * kDegreesPerRadian);
}

float VirtualNearPlane(float z) {
  const double half = VirtualFieldOfView(z) / 2.0 / kDegreesPerRadian;
  // 1 / tan(fov / 2) equals z / PlaneHalfSize, so z 200 with half size 6 gives a near plane of
  // about 33.3.
  return static_cast<float>(1.0 / std::tan(half));
}

void VirtualPerspective(float fovy_degrees, float aspect, float near_plane, float far_plane,
                        float* out) {
  const double f = 1.0 / std::tan(fovy_degrees / 2.0 / kDegreesPerRadian);
  const double n = near_plane, fa = far_plane;
  // Columns: (f / aspect, 0, 0, 0), (0, f, 0, 0), (0, 0, (far + near) / (near - far), -1), (0, 0,
  // 2 far near / (near - far), 0).
  SetMatrix(out, {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1, 0, 0,
                  2.0 * fa * n / (n - fa), 0});
}

void VirtualOrtho(float left, float right, float bottom, float top, float near_plane,
                  float far_plane, float* out) {
  const double l = left, r = right, b = bottom, t = top, n = near_plane, f = far_plane;
  // The last column holds the translation that maps the box's centre to the origin; z is negated,
  // as in gluOrtho.
  SetMatrix(out, {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (f - n), 0,
                  -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1});
}

void VirtualLookAtOrigin(const Vec3f& eye, float* out) {
  // gluLookAt: forward towards the origin, side = forward x up, up' = side x forward.
  double F[3] = {-eye.x, -eye.y, -eye.z};
  const double fl = std::sqrt(F[0] * F[0] + F[1] * F[1] + F[2] * F[2]);
  // An eye at the origin leaves F zero rather than dividing by zero.
  if (fl > 0)
    for (double& v : F) v /= fl;
  // S = F x (0, 1, 0) written out; an eye on the y axis makes F parallel to up and S zero, which
  // the sl check leaves unnormalised.
  double S[3] = {F[1] * 0 - F[2] * 1, F[2] * 0 - F[0] * 0, F[0] * 1 - F[1] * 0};
  const double sl = std::sqrt(S[0] * S[0] + S[1] * S[1] + S[2] * S[2]);
  if (sl > 0)
    for (double& v : S) v /= sl;
  const double U[3] = {S[1] * F[2] - S[2] * F[1], S[2] * F[0] - S[0] * F[2],
                       S[0] * F[1] - S[1] * F[0]};
  const double e[3] = {eye.x, eye.y, eye.z};
  auto dot = [&](const double* a) { return a[0] * e[0] + a[1] * e[1] + a[2] * e[2]; };
  // Rows S, U and -F are stored as columns, and the translation is -R eye; dot(F) has a plus sign
  // because the third row is -F.
  SetMatrix(out, {S[0], U[0], -F[0], 0, S[1], U[1], -F[1], 0, S[2], U[2], -F[2], 0, -dot(S),
                  -dot(U), dot(F), 1});
}

void ComputeVirtualMatrices(VirtualRigState& rig, bool collimating) {
  // max with 1 keeps a zero height from dividing by zero.
  const float aspect = float(rig.ImageWidth) / float(std::max(rig.ImageHeight, 1));
  const float pz = std::max(rig.ProjectorPosition.z, kVirtualMinimumZ);
  const float cz = std::max(rig.CameraPosition.z, kVirtualMinimumZ);
  const float fp = VirtualFieldOfView(pz), np = VirtualNearPlane(pz);
  const float fc = VirtualFieldOfView(cz), nc = VirtualNearPlane(cz);
  Vec3f camera = rig.CameraPosition;
  // Camera 1 looks from the clamped z so that its view matches the field of view computed from cz.
  camera.z = cz;
  switch (rig.View) {
    case VirtualView::Camera1:
      VirtualPerspective(fc, aspect, nc, nc + 10000, rig.CameraProjectionMatrix);
      VirtualLookAtOrigin(camera, rig.CameraViewMatrix);
      break;
    case VirtualView::Camera2:
      // Views 2 to 4 use fixed eyes and an 11-degree field of view, with the near plane still
      // taken from the camera's z.
      VirtualPerspective(11, aspect, nc, nc + 10000, rig.CameraProjectionMatrix);
      VirtualLookAtOrigin({0, 55, 150}, rig.CameraViewMatrix);
      break;
    case VirtualView::Camera3:
      VirtualPerspective(11, aspect, nc, nc + 10000, rig.CameraProjectionMatrix);
      VirtualLookAtOrigin({-23, 30, 120}, rig.CameraViewMatrix);
      break;
    case VirtualView::Camera4:
      VirtualPerspective(11, aspect, nc, nc + 10000, rig.CameraProjectionMatrix);
      VirtualLookAtOrigin({30, 200, 200}, rig.CameraViewMatrix);
      break;
  }
  if (collimating) {
    // Collimated light: an orthographic box of half-extent PlaneHalfSize times aspect on both
    // axes, 6 for a 512 x 512 image.
    const float e = rig.PlaneHalfSize * aspect;
    VirtualOrtho(-e, e, -e, e, 0.01f, 100000.0f, rig.ProjectorProjectionMatrix);
  } else {
    VirtualPerspective(fp, aspect, np, np + 10000, rig.ProjectorProjectionMatrix);
  }
  Vec3f projector = rig.ProjectorPosition;
  projector.z = pz;
  VirtualLookAtOrigin(projector, rig.ProjectorViewMatrix);
}

float VirtualBaseline(const VirtualRigState& rig) {
  // With Horizontal set the distance is taken along y: set-up item 6 puts the projector at y -60
  // and the camera at 0, giving 60.
  return rig.Horizontal ? std::fabs(rig.ProjectorPosition.y - rig.CameraPosition.y)
                        : std::fabs(rig.ProjectorPosition.x - rig.CameraPosition.x);
}

bool ApplyVirtualSetup(VirtualRigState& rig, int item) {
  struct Row {
    int model;
    bool collimating;
    Vec3f camera, projector;
    int horizontal;
  };
  // Each row: conversion model number, Collimating, camera position, projector position,
  // Horizontal; item k uses row k - 1.
  static const Row kRows[6] = {
      {1, false, {0, 0, 200}, {-60, 0, 200}, 0}, {2, false, {0, 0, 200}, {-60, 0, 200}, 0},
      {3, false, {-60, 0, 200}, {0, 0, 200}, 0}, {4, true, {0, 0, 200}, {-60, 0, 200}, 0},
      {5, true, {-60, 0, 200}, {0, 0, 200}, 0},  {1, false, {0, 0, 200}, {0, -60, 200}, 1},
  };
  if (item < 1 || item > 6) return false;
  const Row& r = kRows[item - 1];
  // Every flag is cleared first so that only the row's model flag and Collimating end up set.
  ConversionModel = ConversionModelFlags{};
  ConversionModel.Model1 = r.model == 1;
  ConversionModel.Model2 = r.model == 2;
  ConversionModel.Model3 = r.model == 3;
  ConversionModel.Model4 = r.model == 4;
  ConversionModel.Model5 = r.model == 5;
  ConversionModel.Collimating = r.collimating;
  rig.CameraPosition = r.camera;
  rig.ProjectorPosition = r.projector;
  rig.Horizontal = r.horizontal;
  return true;
}

void ResetVirtualSetup(VirtualRigState& rig) {
  // Only the flags, both positions and the offset are reset; Horizontal, View and the matrices
  // keep their values.
  ConversionModel = ConversionModelFlags{};
  rig.CameraPosition = {0, 0, 200};
  rig.ProjectorPosition = {-60, 0, 200};
  rig.ObjectOffset = {0, 0, 0};
}

// ---- the model ----------------------------------------------------------------

VirtualImportResult LoadVirtualModel(const std::string& path, std::string* error) {
  std::string text;
  // A local string takes the message when the caller passes null, so the readers can always write
  // through error.
  if (!error) error = &text;
  error->clear();
  ModelArrays m;
  // A path ending in neither ply nor obj returns NotAMeshFile with error left empty.
  VirtualImportResult result = VirtualImportResult::NotAMeshFile;
  if (HasExtension(path, "ply"))
    result = ReadPly(path, m, error);
  else if (HasExtension(path, "obj"))
    result = ReadObjFile(path, m, error);
  if (result != VirtualImportResult::Loaded) return result;

  // The new model is whole: the old one goes.
  FreeVirtualModel();
  VirtualModelState& v = VirtualModel;
  // Swapping hands the new arrays to VirtualModel and leaves m holding the pointers VirtualModel
  // had before.
  std::swap(v.Positions, m.positions);
  std::swap(v.Triangles, m.triangles);
  std::swap(v.FaceNormals, m.face_normals);
  std::swap(v.VertexNormals, m.vertex_normals);
  std::swap(v.Colors, m.colors);
  v.VertexCount = m.vertices;
  v.TriangleCount = m.triangle_count;
  // Centring works in place (source and destination are the same array), and the bounds are taken
  // after it, which is what BoundsMin and BoundsMax keep.
  CenterPoints(v.VertexCount, v.Positions, v.Positions);
  ComputeBoundingBox(v.BoundsMax, v.BoundsMin, v.Positions, v.VertexCount);
  // A model of one point has no size to fit.
  if (std::max({v.BoundsMax.x - v.BoundsMin.x, v.BoundsMax.y - v.BoundsMin.y,
                v.BoundsMax.z - v.BoundsMin.z}) > 0.0f) {
    FitPointsInUnitBox(v.VertexCount, v.Positions, v.BoundsMin, v.BoundsMax);
    ScalePoints(v.VertexCount, v.Positions, 4.0f);
  }
  RecomputeVirtualNormals();
  return VirtualImportResult::Loaded;
}

Vec3f VirtualModelSize() {
  // Summing absolute bounds gives the full width of a box that straddles 0, as a centred one does:
  // bounds -2 and 3 give 5.
  return AbsVector(VirtualModel.BoundsMin) + AbsVector(VirtualModel.BoundsMax);
}

void TransformVirtualModel(float factor, float rx, float ry, float rz) {
  VirtualModelState& m = VirtualModel;
  if (m.VertexCount < 1 || m.TriangleCount < 1 || !m.Positions) return;
  // Degrees to radians, per axis.
  const double a = rx / kDegreesPerRadian, b = ry / kDegreesPerRadian, c = rz / kDegreesPerRadian;
  const float ca = float(std::cos(a)), sa = float(std::sin(a));
  const float cb = float(std::cos(b)), sb = float(std::sin(b));
  const float cc = float(std::cos(c)), sc = float(std::sin(c));
  for (int32_t i = 0; i < m.VertexCount; ++i) {
    Vec3f p = m.Positions[i] * factor;
    // Turned about x, then y, then z, each on the point already turned; temporaries keep the old
    // coordinates until both new ones are computed.
    float y = p.y * ca + p.z * sa, z = p.z * ca - p.y * sa;
    p.y = y;
    p.z = z;
    float x = p.x * cb - p.z * sb;
    z = p.z * cb + p.x * sb;
    p.x = x;
    p.z = z;
    x = p.x * cc + p.y * sc;
    y = p.y * cc - p.x * sc;
    p.x = x;
    p.y = y;
    m.Positions[i] = p;
  }
  // Scaling and turning change the faces, so both normal sets are rebuilt.
  RecomputeVirtualNormals();
}

// ---- the start --------------------------------------------------------------

bool BeginVirtualScan(cv::Mat patterns[4]) {
  FringePatternSetState& set = FringePatternSet;
  // Returns false with nothing changed unless a generated set with all four slots present exists.
  if (!set.PatternsGenerated) return false;
  for (int k = 0; k < 4; ++k)
    if (!FringeSlotPresent(k)) return false;
  set.PatternsGenerated = 0;
  ModelLoaded = 0;
  // The generated set's own size: the dialog's spinners may have moved since.
  const int w = set.Slots[0].cols, h = set.Slots[0].rows;
  // Each slot is converted to 8-bit with scale 1 and offset 0, saturating values outside 0..255.
  for (int k = 0; k < 4; ++k) set.Slots[k].convertTo(patterns[k], CV_8U, 1, 0);
  ResetSystem(true);
  VirtualRig.ImageWidth = w;
  VirtualRig.ImageHeight = h;
  PhaseMapSet.Width = w;
  PhaseMapSet.Height = h;
  // create keeps an existing buffer of the same size and type without clearing it, so setTo zeroes
  // the images in every case.
  for (cv::Mat& image : VirtualCaptureImages) image.create(h, w, CV_8UC3);
  for (cv::Mat& image : VirtualCaptureImages) image.setTo(cv::Scalar::all(0));
  // Each release comes before its allocation at h rows by w columns.
  ReleaseFringeImages();
  CreateVirtualPatternImages(w, h);
  ReleasePhaseMaps();
  AllocatePhaseMaps(h, w);
  ReleaseReferencePhaseMaps();
  AllocateReferencePhaseMaps(h, w);
  ReleasePhaseDisplayCopies();
  AllocatePhaseDisplayCopies(h, w);
  ReleaseWrappedReferenceCopy();
  AllocateWrappedReferenceCopy(h, w);

  // The pixel count is taken in 64 bits: 50000 x 50000 would pass the int range.
  const int64_t n = int64_t(w) * h;
  MeshRecord.Positions = ModelAllocateZeroed<Vec3f>(n);
  MeshRecord.Colors = ModelAllocateFilled<ColorRGBA>(n, ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
  // A failed allocation of either array ends the run through ExitScanBufferOutOfMemory.
  if (!MeshRecord.Positions || !MeshRecord.Colors) ExitScanBufferOutOfMemory();
  AllocateScanCloud(n, true);
  AdoptLiveModelArrays(n, n);
  HookUploadBuffers(kBufferColors);
  RecreateIndexGrid(h, w);
  SetWindowTitle(" - Untitled.pts");
  ModelLoaded = 1;
  ScanRenderingOn = 1;
  ScanPointDisplay = 1;
  ScanPointUpdate = 1;
  ReferenceMode = 0;
  ReferenceFreeMode = 0;
  IdleScanUpdate = 0;
  // The state hook is optional and is called only when set.
  if (ScanModuleHooks().show_scanner_state) ScanModuleHooks().show_scanner_state();
  ColorsShown = 1;
  HookSetMenuCheck(kColorsMenuPath, true);
  VirtualRig.FrameCounter = 0;
  // Every start puts Delay back to 4 and the model's depth at the offset's z.
  VirtualRig.Delay = 4;
  VirtualRig.ObjectDepth = VirtualRig.ObjectOffset.z;
  return true;
}

void ReleaseVirtualScanImages() {
  ReleaseScannerImages();
  for (cv::Mat& image : VirtualCaptureImages) image.release();
}

void VirtualScannerIdleStep(const VirtualScanValues& v) {
  if (!VirtualScanActive) return;
  ScanCloud.ScanVertexCount = UpdateVirtualScanCloud(v);
  // Points and colours reach the model only from a scan of at least 3 points and not in
  // multi-patch mode.
  if (!MultiPatchMode && ScanCloud.ScanVertexCount >= 3) {
    CopyScanColorsToModel();
    CopyScanPointsToModel();
  }
  if (ScanningActive && VirtualScanRunning) RunLiveMeshCycle();
}

// ---- the capture cycle ----------------------------------------------------------

int EffectiveVirtualDelay(int delay) { return std::max(delay, 2); }

VirtualFrameStep VirtualScheduleAt(int c, int delay) {
  // With delay 4 a cycle spans frames 0..40: pattern 1 is bound at 4, 2 at 8, 3 at 12, none at 16,
  // 0 at 20 (the model moves away), 1 to 3 at 24 to 32, 0 at 36; images 0 to 8 are read at 3, 7,
  // ..., 35, and processing runs at 40.
  const int D = EffectiveVirtualDelay(delay);
  VirtualFrameStep s;
  if (c > 0 && c % D == 0 && c <= 9 * D) {
    const int k = c / D;  // 1..9
    // Patterns 1, 2, 3 for the object, none for the texture image, then 0..3
    // again for the plane (0 at 5 D and 9 D).
    static const int kBind[10] = {0, 1, 2, 3, VirtualFrameStep::kUnbind, 0, 1, 2, 3, 0};
    s.bind = kBind[k];
  }
  // Nothing in this schedule binds at frames 0..D - 1, so image 0, read at D - 1, sees whatever
  // binding came before it, such as pattern 0 from 9 D.
  if ((c + 1) % D == 0 && c + 1 <= 9 * D) s.read = (c + 1) / D - 1;
  s.move_away = c == 5 * D;
  s.process = c == 10 * D;
  return s;
}

bool SaveVirtualCaptureImages(const std::string& folder, std::string* failed) {
  // The names are numbered on from the template, one per capture image; fewer names than images
  // fails on the template's name.
  const std::vector<std::string> names =
      MakeNumberedFileNames(folder + "o_1000000.bmp", kVirtualCaptureCount);
  if (names.size() != size_t(kVirtualCaptureCount)) {
    if (failed) *failed = folder + "o_1000000.bmp";
    return false;
  }
  for (int k = 0; k < kVirtualCaptureCount; ++k) {
    // An empty image fails the save and is named as the failing file.
    bool ok = !VirtualCaptureImages[k].empty();
    if (ok) {
      cv::Mat upright;
      // Flipped about the horizontal axis, because the images are in GL row order, bottom row
      // first.
      cv::flip(VirtualCaptureImages[k], upright, 0);
      // An exception from imwrite counts as a failed write of that file.
      try {
        ok = cv::imwrite(names[size_t(k)], upright);
      } catch (const cv::Exception&) {
        ok = false;
      }
    }
    if (!ok) {
      if (failed) *failed = names[size_t(k)];
      return false;
    }
  }
  return true;
}

void ProcessVirtualCapture(float range) {
  cv::Mat grey[kVirtualCaptureCount];
  for (int k = 0; k < kVirtualCaptureCount; ++k)
    if (k != 4) cv::cvtColor(VirtualCaptureImages[k], grey[k], cv::COLOR_BGR2GRAY);
  // Object images 0..3 and plane images 5..8 go in that order.
  WrappedPhase4StepWithReference(&VirtualCaptureImages[4], grey[0], grey[1], grey[2], grey[3],
                                 grey[5], grey[6], grey[7], grey[8], kRatioThreshold, range);
  PhaseMapSetState& m = PhaseMapSet;
  bool unwrapped = true;
  // The first set flag wins in the order QualityG, FloodFill, MultiLevel, Linear; with none set
  // the phases stay wrapped and no alignment runs.
  if (UnwrapAlgorithm.QualityG) {
    UnwrapQualityGuided(m.ObjectPhase, m.ObjectValidMask, m.ObjectLowModulationMask, true);
    UnwrapQualityGuided(m.ReferencePhase, m.ReferenceValidMask, m.ReferenceLowModulationMask,
                        false);
  } else if (UnwrapAlgorithm.FloodFill) {
    UnwrapFloodFill(m.ObjectPhase, m.ObjectValidMask, m.ObjectLowModulationMask, true);
    UnwrapFloodFill(m.ReferencePhase, m.ReferenceValidMask, m.ReferenceLowModulationMask, false);
  } else if (UnwrapAlgorithm.MultiLevel) {
    // One quality buffer serves both maps, and the levels are recomputed for each.
    cv::Mat q(m.ObjectPhase.rows, m.ObjectPhase.cols, CV_32FC1);
    QualityLevels levels;
    PhaseQualityMap(m.ObjectPhase, m.ObjectValidMask, q);
    ComputeQualityLevels(q, levels);
    UnwrapMultiLevel(m.ObjectPhase, m.ObjectValidMask, m.ObjectLowModulationMask, true, q, levels);
    PhaseQualityMap(m.ReferencePhase, m.ReferenceValidMask, q);
    ComputeQualityLevels(q, levels);
    UnwrapMultiLevel(m.ReferencePhase, m.ReferenceValidMask, m.ReferenceLowModulationMask, false,
                     q, levels);
  } else if (UnwrapAlgorithm.Linear) {
    // The least-squares unwraps share one work buffer and take different parameters for object and
    // reference.
    cv::Mat work(m.ObjectPhase.rows, m.ObjectPhase.cols, CV_32FC1);
    UnwrapPhaseLeastSquares(m.ObjectPhase, m.ObjectValidMask, m.ObjectLowModulationMask, work,
                            true, 1, 4, 20, 0.0f, true, 0);
    UnwrapPhaseLeastSquares(m.ReferencePhase, m.ReferenceValidMask, m.ReferenceLowModulationMask,
                            work, false, 1, 1, 20, 0.0001f, false, 0);
  } else {
    unwrapped = false;
  }
  // The two unwraps start from their own seeds: a model over the seed puts
  // the object whole fringes off the plane unless the orders are aligned.
  if (unwrapped) AlignFringeOrder(m.ObjectPhase, m.ReferencePhase, m.UnwrapStateMap);
}

int UpdateVirtualScanCloud(const VirtualScanValues& v) {
  // Outside these conditions the previous count is returned and nothing changes.
  if (!ScanPointUpdate || !ScanRenderingOn || VirtualRig.View != VirtualView::Camera1)
    return ScanCloud.ScanVertexCount;
  const PhaseMapSetState& maps = PhaseMapSet;
  Vec3f* points = ScanCloud.ScanPoints;
  if (points && !maps.ObjectPhase.empty()) {
    // Reference and object maps of different sizes give 0 points rather than a conversion.
    ScanCloud.ScanVertexCount =
        maps.ReferencePhase.size() == maps.ObjectPhase.size()
            ? PhaseDifferenceToPoints(points, ScanCloud.ScanColors, maps.ReferencePhase, v.P, v.D,
                                      0.0f, v.L, v.W, v.H, v.X, v.Y, v.Z, v.step, v.remove_ref)
            : 0;
  }
  RenderStep = v.step;
  // n is read after the conversion has updated the count.
  const int32_t n = ScanCloud.ScanVertexCount;
  MeshRecordState& model = MeshRecord;
  // Fitting an empty scan, or into the box of no model, would collapse the
  // points or give infinite bounds.
  if (points && n > 0 && VirtualModel.VertexCount > 0) {
    FitPointsIntoBox(n, points, v.barycenter != 0, VirtualModel.BoundsMin, VirtualModel.BoundsMax,
                     points);
  } else if (points && n > 0) {
    ComputeBoundingBox(model.BoundsMax, model.BoundsMin, points, n);
  } else {
    model.BoundsMax = model.BoundsMin = Vec3f();
  }
  // The centre and extent come from the record's bounds, zero when the scan is empty.
  model.Center = (model.BoundsMin + model.BoundsMax) * 0.5f;
  model.Extent = AbsVector(model.BoundsMin) + AbsVector(model.BoundsMax);
  return n;
}

void RegisterVirtualScannerResetSteps() {
  // The reset step ignores its flag and always puts back Camera 1 and a stopped cycle.
  RegisterResetStep(ResetSlot::Scanner, "scanning.virtual", [](bool) {
    VirtualRig.View = VirtualView::Camera1;
    VirtualScanRunning = 0;
  });
}
