/*
 * Translates, rotates, scales and mirrors the current model's positions in place; each command
 * first passes the scanning refusal and ends in RefreshAfterMove. Translation and rotation go to
 * the scene objects whenever any exist, and otherwise to the vertex range that RangeOf picks from
 * the part. Scaling works on that range; the extreme translation and the mirrors work on every
 * vertex. Reflections reach ReverseWinding, which flips the triangles and, when present, the
 * triangle neighbour table together, so the table needs no rebuild.
 */
#include "processing/transforms.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/command_registry.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/scene_objects.h"
#include "platform/dialogs.h"

namespace {

bool RefusedWhileScanning() {
  if (!ScanningActive) return false;
  platform::ShowMessage(platform::BoxIcon::Information, "Warning", kScanningOnText);
  return true;
}

bool HasPositions() { return MeshRecord.Positions && MeshRecord.VertexCount > 0; }

bool HasSceneObjects() { return SceneObjectList && SceneObjectCount > 0; }

struct VertexRange {
  int32_t begin = 0, end = 0;
};

VertexRange RangeOf(ModelPart part) {
  const int32_t n = MeshRecord.VertexCount;
  // The base count is clamped to the vertex count, so an out-of-range base still gives a valid
  // range: with 100 vertices and base 60, Old is 0..60 and New is 60..100; with base 150, New is
  // empty.
  const int32_t base = std::clamp(MeshRecord.BaseVertexCount, 0, n);
  switch (part) {
    case ModelPart::Old:
      return {0, base};
    case ModelPart::New:
      return {base, n};
    case ModelPart::All:
      break;
  }
  return {0, n};
}

// The end of every change of positions: bounds, centre and extent first (the
// extreme translations, the fit and the gradients read them), then the
// normals and buffers of a mesh, or the positions alone of a point cloud.
void RefreshAfterMove() {
  if (!HasPositions()) return;
  RefreshBoundsCenterExtent();
  if (MeshRecord.Triangles && MeshRecord.TriangleCount > 0 && HasPositions())
    RefreshAfterInPlaceEdit();
  else
    HookUploadBuffers(kBufferPositions);
}

// A reflection turns a surface inside out unless its triangles change
// winding too. Swapping corners 1 and 2 exchanges edges 0 and 2, so the
// neighbour table is permuted with it and stays current.
void ReverseWinding(const VertexRange& range) {
  if (!MeshRecord.Triangles) return;
  TriangleNeighbors* table = MeshRecord.TriangleNeighborTable;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    Triangle& tri = MeshRecord.Triangles[t];
    // A triangle belongs to the range by its first corner alone, so a triangle straddling the base
    // boundary flips with the part that holds that corner.
    if (tri[0] < range.begin || tri[0] >= range.end) continue;
    std::swap(tri.v[1], tri.v[2]);
    if (table) {
      std::swap(table[t].Neighbor[0], table[t].Neighbor[2]);
      std::swap(table[t].Opposite[0], table[t].Opposite[2]);
    }
  }
}

void RotateRange(const VertexRange& range, float a, float b, float c) {
  const float sa = std::sin(a), ca = std::cos(a);
  const float sb = std::sin(b), cb = std::cos(b);
  const float sc = std::sin(c), cc = std::cos(c);
  Vec3f* p = MeshRecord.Positions;
  for (int32_t i = range.begin; i < range.end; ++i) {
    const float x = p[i].x, y = p[i].y, z = p[i].z;
    // Three successive turns, each by minus its angle: about X on (y, z), then about Y using the
    // new z, then about Z on the new x and y, so the order of the angles matters.
    const float y1 = y * ca + z * sa;
    const float z1 = z * ca - y * sa;
    const float x1 = x * cb - z1 * sb;
    const float z2 = z1 * cb + x * sb;
    const float x2 = x1 * cc + y1 * sc;
    const float y2 = y1 * cc - x1 * sc;
    p[i] = Vec3f(x2, y2, z2);
  }
}

}  // namespace

ModelPart PartFromChecks(bool old_mesh, bool new_mesh) {
  if (old_mesh) return ModelPart::Old;
  if (new_mesh) return ModelPart::New;
  return ModelPart::All;
}

void TranslateModel(ModelPart part, double x, double y, double z) {
  if (RefusedWhileScanning()) return;
  if (HasSceneObjects()) {
    TransformSceneObjects(false, x, y, z, 0.0);
  } else if (HasPositions()) {
    const VertexRange r = RangeOf(part);
    Vec3f* p = MeshRecord.Positions;
    for (int32_t i = r.begin; i < r.end; ++i)
      p[i] = Vec3f(float(p[i].x + x), float(p[i].y + y), float(p[i].z + z));
  }
  RefreshAfterMove();
}

void RotateModel(ModelPart part, double x_degrees, double y_degrees, double z_degrees) {
  if (RefusedWhileScanning()) return;
  if (HasSceneObjects()) {
    // The model path turns by minus the angle; the objects turn the same way.
    const double angles[3] = {x_degrees, y_degrees, z_degrees};
    // Each non-zero axis becomes its own call, in X, Y, Z order, with the unit axis as the three
    // coordinates and the negated angle.
    for (int k = 0; k < 3; ++k)
      if (angles[k] != 0.0)
        TransformSceneObjects(true, k == 0, k == 1, k == 2, -angles[k]);
  } else if (HasPositions()) {
    // Dividing degrees by this number of degrees per radian gives radians: 90 becomes about
    // 1.5708.
    const float to_radians = 57.29577951308232f;
    RotateRange(RangeOf(part), float(x_degrees) / to_radians, float(y_degrees) / to_radians,
                float(z_degrees) / to_radians);
  }
  RefreshAfterMove();
}

void ScaleModel(ModelPart part, double factor) {
  if (RefusedWhileScanning()) return;
  if (!MeshRecord.Positions) return;
  if (MeshRecord.VertexCount > 0) {
    const float k = float(factor);
    const VertexRange r = RangeOf(part);
    ScalePoints(r.end - r.begin, MeshRecord.Positions + r.begin, k);
    // Only a negative factor reflects; a factor of 0 collapses the range without flipping it.
    if (k < 0.0f) ReverseWinding(r);
  }
  RefreshAfterMove();
}

void TranslateExtremeToOrigin(int type) {
  if (RefusedWhileScanning()) return;
  if (!MeshRecord.Positions || type < 0 || type > 5) return;
  // Types 0 to 2 read the minimum and 3 to 5 the maximum, and type % 3 picks the axis: type 4
  // subtracts BoundsMax.y from every y, so the largest y becomes 0. The shift is read before the
  // loop, and RefreshAfterMove updates the bounds afterwards.
  const Vec3f& bound = type < 3 ? MeshRecord.BoundsMin : MeshRecord.BoundsMax;
  const int axis = type % 3;
  const float shift = axis == 0 ? bound.x : axis == 1 ? bound.y : bound.z;
  Vec3f* p = MeshRecord.Positions;
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
    float& c = axis == 0 ? p[i].x : axis == 1 ? p[i].y : p[i].z;
    c -= shift;
  }
  RefreshAfterMove();
}

bool FitModelInUnitBox() {
  if (RefusedWhileScanning()) return false;
  if (!HasPositions()) return true;
  const Vec3f size = MeshRecord.BoundsMax - MeshRecord.BoundsMin;
  const float largest = std::max({size.x, size.y, size.z});
  // A single point (or a box that is not finite) has no scale to fit.
  if (!(largest > 0.0f) || !std::isfinite(2.0f / largest)) return true;
  FitPointsInUnitBox(MeshRecord.VertexCount, MeshRecord.Positions, MeshRecord.BoundsMin,
                     MeshRecord.BoundsMax);
  RefreshAfterMove();
  return true;
}

void MirrorModel(int axis) {
  if (RefusedWhileScanning()) return;
  if (!MeshRecord.Positions || axis < 0 || axis > 2) return;
  Vec3f* p = MeshRecord.Positions;
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
    float& c = axis == 0 ? p[i].x : axis == 1 ? p[i].y : p[i].z;
    c = -c;
  }
  ReverseWinding(RangeOf(ModelPart::All));
  RefreshAfterMove();
}

void MirrorYZCallback() { MirrorModel(0); }
void MirrorXZCallback() { MirrorModel(1); }
void MirrorXYCallback() { MirrorModel(2); }

void RegisterTransformCommands() {
  RegisterCommand("MirrorYZCallback", MirrorYZCallback);
  RegisterCommand("MirrorXZCallback", MirrorXZCallback);
  RegisterCommand("MirrorXYCallback", MirrorXYCallback);
  RegisterValueCommand("TranslateExtremeToOrigin", TranslateExtremeToOrigin);
}
