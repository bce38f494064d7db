/*
 * Builds a cylinder, sphere, box or torus as the new current model. Geometry is generated into
 * WorkBuffers first: positions and triangles, or for the sphere a soup of corner coordinates.
 * AllocateModel then releases the old arrays and sizes new ones to the counts, and the data is
 * copied in. The sphere and torus generators emit repeated corners or seam points, which
 * UniquePoints merges before the triangles are re-pointed. On success each Create calls
 * RefreshNewModel for bounds, normals and buffers, then sets the title and ModelLoaded. The Apply
 * wrappers check the dialog values first.
 */
#include "processing/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/adjacency.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "model/triangle_soup.h"
#include "model/vertex_attributes.h"
#include "platform/dialogs.h"
#include "processing/duplicates.h"

namespace {

// Releases a work buffer on every way out.
template <class T>
struct WorkBuffer {
  // The buffer is zero-filled and `data` is null when allocation fails, so callers test it;
  // copying is deleted so only one destructor frees the pointer.
  explicit WorkBuffer(int64_t count) : data(ModelAllocateZeroed<T>(count)) {}
  ~WorkBuffer() { ModelFree(data); }
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  T* data;
};

// The new model's counts and arrays after the reset.
void AllocateModel(int32_t vertex_count, int32_t triangle_count) {
  // The adjacency tables describe the old mesh and are freed with its arrays; the counts are
  // stored before AllocateMeshArrays, which takes no sizes of its own.
  FreeMeshArrays();
  FreeAdjacencyTables();
  MeshRecord.VertexCount = vertex_count;
  MeshRecord.TriangleCount = triangle_count;
  AllocateMeshArrays();
}

// Bounds, centre and extent, face and vertex normals, the mesh buffers (the
// reset released them; an upload creates a missing buffer).
void RefreshNewModel() {
  RefreshBoundsCenterExtent();
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  HookUploadBuffers(kBufferMesh);
}

void FinishNewModel(const char* file_name) {
  SetWindowTitle(std::string(" - ") + file_name);
  SetupViewAfterImport(true);
  ModelLoaded = 1;
}

// The mean of a and b is projected back onto the unit sphere. For (1, 0, 0) and (0, 1, 0), m =
// (0.5, 0.5, 0) has length 0.7071, giving (0.7071, 0.7071, 0). Opposite points give a zero mean
// and return the origin.
Vec3f Midpoint(const Vec3f& a, const Vec3f& b) {
  const Vec3f m = (a + b) * 0.5f;
  const float length = Length(m);
  if (length == 0.0f) return Vec3f();
  return Vec3f(m.x / length, m.y / length, m.z / length);
}

void StoreTriangle(float* soup, int64_t index, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  // Writes only the first nine floats of the triangle's kSoupFloatsPerTriangle-float record, as x,
  // y, z per corner.
  float* s = soup + kSoupFloatsPerTriangle * index;
  const Vec3f corners[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    s[3 * k] = corners[k].x;
    s[3 * k + 1] = corners[k].y;
    s[3 * k + 2] = corners[k].z;
  }
}

Vec3f SoupCorner(const float* soup, int64_t index, int k) {
  const float* s = soup + kSoupFloatsPerTriangle * index + 3 * k;
  return Vec3f(s[0], s[1], s[2]);
}

}  // namespace

// For 6 sides: 12 ring vertices plus two cap centres make 14, and 12 side triangles plus 6 + 6 cap
// triangles make 24, which is exactly what MakeCylinder writes with both caps.
int64_t CylinderVertexRoom(int sides) { return 2 * int64_t(std::abs(int64_t(sides))) + 2; }
int64_t CylinderTriangleRoom(int sides) { return 4 * int64_t(std::abs(int64_t(sides))); }

bool CylinderValuesValid(int sides, float length, float top_radius, float bottom_radius) {
  // Signs of sides, radii and length are dropped downstream, so only zeros and fewer than four
  // sides are refused. Sides is widened before std::abs, and the last test keeps the triangle
  // count within int32_t.
  return std::abs(int64_t(sides)) >= 4 && top_radius != 0.0f && bottom_radius != 0.0f &&
         length != 0.0f && CylinderTriangleRoom(sides) <= INT32_MAX;
}

bool MakeCylinder(Vec3f* positions, Triangle* triangles, int sides, float length,
                  float top_radius, float bottom_radius, int cap_mode, int32_t& vertex_count,
                  int32_t& triangle_count) {
  if (!CylinderValuesValid(sides, length, top_radius, bottom_radius) || !positions ||
      !triangles)
    return false;
  const int64_t n = std::abs(int64_t(sides));
  const float L = std::fabs(length);
  const float top = std::fabs(top_radius), bottom = std::fabs(bottom_radius);
  // The 2 pi / n step is summed in float, so later ring positions carry the accumulated rounding
  // rather than an exact angle.
  const float d = static_cast<float>(double(1.0f / float(n)) * 6.283185307179586);
  float a = 0.0f;
  for (int64_t i = 0; i < n; ++i) {
    const float s = std::sin(a), c = std::cos(a);
    // Even indices hold the ring at y = -L with top_radius, and odd indices the ring at y = +L
    // with bottom_radius; both start on +z at angle 0.
    positions[2 * i] = Vec3f(top * s, -L, top * c);
    positions[2 * i + 1] = Vec3f(bottom * s, L, bottom * c);
    a += d;
  }
  const int32_t m = int32_t(2 * n);
  int32_t t = 0;
  // Each step joins ring columns k / 2 and k / 2 + 1 with two triangles; the pair after the loop
  // wraps back to vertices 0 and 1, giving 2n side triangles.
  for (int32_t k = 0; k <= m - 4; k += 2) {
    triangles[t++] = Triangle(k + 1, k, k + 2);
    triangles[t++] = Triangle(k + 3, k + 1, k + 2);
  }
  triangles[t++] = Triangle(m - 1, m - 2, 0);
  triangles[t++] = Triangle(1, m - 1, 0);
  // Vertex m centres a fan of n triangles over the even ring at y = -L; this cap is built whatever
  // cap_mode is.
  positions[m] = Vec3f(0.0f, -L, 0.0f);
  for (int32_t k = 0; k <= m - 4; k += 2) triangles[t++] = Triangle(m, k + 2, k);
  triangles[t++] = Triangle(m, 0, m - 2);
  int32_t v = m + 1;
  // Only cap_mode 1 adds vertex m + 1 and the fan over the odd ring at y = +L; otherwise that end
  // stays open, with counts 2n + 1 and 3n.
  if (cap_mode == 1) {
    positions[m + 1] = Vec3f(0.0f, L, 0.0f);
    for (int32_t j = 3; j <= m - 1; j += 2) triangles[t++] = Triangle(m + 1, j - 2, j);
    triangles[t++] = Triangle(m + 1, m - 1, 1);
    v = m + 2;
  }
  vertex_count = v;
  triangle_count = t;
  return true;
}

int32_t MakeSubdividedOctahedron(float* soup, int n) {
  if (n < 0 || !soup) return 0;
  // The equator points have unit length, so all six starting corners lie on the unit sphere, as
  // every Midpoint result does.
  const float s = 0.70710677f;
  const Vec3f P(0, 0, 1), Q(0, 0, -1);
  const Vec3f E[4] = {{s, -s, 0}, {s, s, 0}, {-s, s, 0}, {-s, -s, 0}};
  const Vec3f start[8][3] = {{P, E[0], E[1]}, {P, E[1], E[2]}, {P, E[2], E[3]},
                             {P, E[3], E[0]}, {Q, E[1], E[0]}, {Q, E[2], E[1]},
                             {Q, E[3], E[2]}, {Q, E[0], E[3]}};
  int64_t count = 0;
  for (const auto& t : start) StoreTriangle(soup, count++, t[0], t[1], t[2]);
  for (int pass = 0; pass < n; ++pass) {
    // Only triangles present at the start of a pass are split: each becomes its middle triangle in
    // place, and its three corner triangles are appended. The count therefore quadruples, so n = 1
    // gives 32 and n = 6 gives 32768, matching the 8 << 2n room CreateSphere allocates.
    const int64_t present = count;
    for (int64_t i = 0; i < present; ++i) {
      const Vec3f A = SoupCorner(soup, i, 0), B = SoupCorner(soup, i, 1),
                  C = SoupCorner(soup, i, 2);
      const Vec3f ab = Midpoint(A, B), bc = Midpoint(B, C), ca = Midpoint(C, A);
      StoreTriangle(soup, i, ab, bc, ca);
      StoreTriangle(soup, count++, A, ab, ca);
      StoreTriangle(soup, count++, ab, B, bc);
      StoreTriangle(soup, count++, bc, C, ca);
    }
  }
  return int32_t(count);
}

void MakeBoxGeometry(const Vec3f& lo, const Vec3f& hi) {
  // Refuses arrays too small for a box; CreateBox sizes them with AllocateModel(8, 12).
  if (!MeshRecord.Positions || !MeshRecord.Triangles || MeshRecord.VertexCount < 8 ||
      MeshRecord.TriangleCount < 12)
    return;
  const Vec3f corners[8] = {{hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, lo.z},
                            {hi.x, lo.y, hi.z}, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z},
                            {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}};
  // Two triangles per box face, indexing the corner order above.
  const Triangle faces[12] = {{0, 1, 2}, {3, 2, 1}, {2, 3, 4}, {5, 4, 3}, {4, 5, 6}, {7, 6, 5},
                              {6, 7, 0}, {1, 0, 7}, {0, 2, 4}, {4, 6, 0}, {1, 5, 3}, {5, 1, 7}};
  std::copy(corners, corners + 8, MeshRecord.Positions);
  std::copy(faces, faces + 12, MeshRecord.Triangles);
}

Vec3f RotatePointAboutZ(float x, float y, float z, double angle_degrees) {
  // A zero angle returns the input exactly. At 90 degrees the float cosine is about 6e-17 rather
  // than 0, so (1, 0, z) becomes roughly (6e-17, 1, z).
  if (angle_degrees == 0.0) return Vec3f(x, y, z);
  const double radians = angle_degrees * 3.141592653589793 / 180.0;
  const float s = static_cast<float>(std::sin(radians)), c = static_cast<float>(std::cos(radians));
  return Vec3f(x * c - y * s, y * c + x * s, z);
}

bool MakeTorusGeometry(Vec3f* positions, Triangle* triangles, int n, float R, float r) {
  if (n < 3 || !positions || !triangles) return false;
  // With row = n + 1, profile point n repeats point 0 at 360 degrees and ring n repeats ring 0, so
  // the grid closes without wrap-around indexing. CreateTorus merges these seam repeats.
  const int64_t row = int64_t(n) + 1;
  WorkBuffer<Vec3f> profile(row);
  if (!profile.data) return false;
  for (int64_t s = 0; s < row; ++s) {
    const float t = static_cast<float>(double(s) * 360.0 / n);
    // The profile is a circle of radius r in the XY plane, centred at (R, 0, 0).
    const Vec3f p = RotatePointAboutZ(r, 0.0f, 0.0f, t) + Vec3f(R, 0.0f, 0.0f);
    profile.data[s] = p;
    positions[s] = p;
  }
  for (int64_t i = 1; i <= n; ++i) {
    const double u = double(i) * 360.0 / n;
    const double radians = u * 3.141592653589793 / 180.0;
    const float su = static_cast<float>(std::sin(radians));
    const float cu = static_cast<float>(std::cos(radians));
    for (int64_t s = 0; s < row; ++s) {
      const Vec3f& p = profile.data[s];
      // Ring i is the profile rotated about the Y axis by i x 360 / n degrees.
      positions[i * row + s] =
          u != 0.0 ? Vec3f(p.x * cu + p.z * su, p.y, p.z * cu - p.x * su) : p;
    }
  }
  auto snap = [](float& v) {
    if (std::fabs(v) < 1e-10f) v = 0.0f;
  };
  // Turns residues such as the 6e-17 above into exact zeros.
  for (int64_t k = 0; k < row * row; ++k) {
    snap(positions[k].x);
    snap(positions[k].y);
    snap(positions[k].z);
  }
  int64_t t = 0;
  for (int64_t i = 0; i < n; ++i)
    for (int64_t s = 0; s < n; ++s) {
      // Each grid cell (i, s) becomes two triangles between ring i and ring i + 1, 2n² in all.
      // Indices stay below (n + 1)², which CreateTorus has checked against INT32_MAX.
      const int32_t k = int32_t(i * row + s), k2 = int32_t(k + row);
      triangles[t++] = Triangle(k, k2, k + 1);
      triangles[t++] = Triangle(k + 1, k2, k2 + 1);
    }
  return true;
}

void CreateCylinder(float top_radius, float bottom_radius, float length, int sides,
                    bool closed) {
  // Refused values keep the model.
  if (!CylinderValuesValid(sides, length, top_radius, bottom_radius)) return;
  int32_t v = 0, t = 0;
  ResetSystem(true);
  WorkBuffer<Vec3f> positions(CylinderVertexRoom(sides));
  WorkBuffer<Triangle> triangles(CylinderTriangleRoom(sides));
  CheckAllocationOrExit0(positions.data);
  CheckAllocationOrExit1(triangles.data);
  MakeCylinder(positions.data, triangles.data, sides, length, top_radius, bottom_radius,
               closed ? 1 : 0, v, t);
  AllocateModel(v, t);
  CopyPoints(v, positions.data, MeshRecord.Positions);
  CopyTriangles(t, triangles.data, MeshRecord.Triangles);
  // The axis along X: (x, y) becomes (y, -x).
  const float s = std::sin(1.5707964f), c = std::cos(1.5707964f);
  // 1.5707964f is the float nearest pi / 2, so c is tiny but not zero and the swap is exact only
  // up to that.
  for (int32_t i = 0; i < v; ++i) {
    Vec3f& p = MeshRecord.Positions[i];
    p = Vec3f(p.y * s + p.x * c, p.y * c - p.x * s, p.z);
  }
  RefreshNewModel();
  // Adjacency is rebuilt only below 20000 triangles, that is at most 4999 sides closed (4 per
  // side) or 6666 open (3 per side).
  if (t < 20000) RebuildStaleAdjacencyTables();
  const Vec3f lo = MeshRecord.BoundsMin, hi = MeshRecord.BoundsMax;
  // After the rotation the length runs along X. A length of 5 gives x bounds -5 and 5, so the
  // second size is 10; the first is the rings' extent in y.
  HookSetWorkpieceSize(std::fabs(lo.y) + std::fabs(hi.y), std::fabs(lo.x) + std::fabs(hi.x));
  SetWindowTitle(" - Cylinder.stl");
  ResetColors();
  ModelLoaded = 1;
}

void CreateSphere(int iterations, float radius) {
  ResetColors();
  ResetSystem(true);
  if (iterations < 0) return;
  // 8 x 4^iterations triangles, the exact count MakeSubdividedOctahedron produces; through
  // CreateSphereApply this is at most 32768.
  const int64_t soup_triangles = int64_t(8) << (2 * iterations);
  WorkBuffer<float> soup(kSoupFloatsPerTriangle * soup_triangles);
  CheckAllocationOrExit0(soup.data);
  const int32_t t = MakeSubdividedOctahedron(soup.data, iterations);
  if (t <= 0) return;
  // Starts with one vertex per soup corner, 3t in all, before merging.
  AllocateModel(3 * t, t);
  SoupToIndexedMesh(MeshRecord.Positions, MeshRecord.Triangles, soup.data, t);
  // Keeps the first occurrence of each position. For iterations 0 the octahedron's 24 corners
  // reduce to 6 points; a closed sphere of t triangles keeps t / 2 + 2, so 32768 triangles keep
  // 16386.
  const int32_t distinct = UniquePoints(3 * t, MeshRecord.Positions);
  ReindexSoupVertices(distinct, soup.data);
  // The vertex arrays shrink from 3t to the distinct count once the triangles point at distinct
  // vertices.
  ResizeMeshVertexArrays(3 * t, distinct);
  MeshRecord.VertexCount = distinct;
  MeshRecord.BaseVertexCount = distinct;
  ComputeFaceNormals(MeshRecord.FaceNormals, t, MeshRecord.Positions, MeshRecord.Triangles);
  // The generator works on the unit sphere; this scales it to `radius`.
  ScalePoints(distinct, MeshRecord.Positions, radius);
  RefreshNewModel();
  FinishNewModel("Sphere.stl");
}

void CreateBox(float hx, float hy, float hz) {
  ResetColors();
  ResetSystem(true);
  AllocateModel(8, 12);
  MakeBoxGeometry(Vec3f(-hx, -hy, -hz), Vec3f(hx, hy, hz));
  // Per-vertex colours replace any the model had; if allocation fails, the error is shown and the
  // refresh is skipped.
  ModelFree(MeshRecord.Colors);
  MeshRecord.Colors = ModelAllocateUninitialized<ColorRGBA>(8);
  if (!MeshRecord.Colors) {
    platform::ShowError("Memory Allocation Error - #1", kOutOfMemoryText);
    return;
  }
  // One colour per corner, in the corner order of MakeBoxGeometry.
  const ColorRGBA colours[8] = {{0, 1, 0}, {0, 1, 1}, {0, 1, 0}, {0, 1, 0},
                                {0.7f, 0.7f, 0.7f}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}};
  std::copy(colours, colours + 8, MeshRecord.Colors);
  ShowVertexColors();
  RefreshNewModel();
  FinishNewModel("Rectangle.stl");
}

void CreateTorus(int n, float inner_radius, float outer_radius) {
  ResetColors();
  ResetSystem(true);
  if (n < 3) return;
  // For n = 3 this gives 16 grid points and 18 triangles; merging the seam row and column leaves 9
  // distinct points.
  const int64_t points = (int64_t(n) + 1) * (int64_t(n) + 1);
  const int64_t t = 2 * int64_t(n) * n;
  if (points > INT32_MAX || t > INT32_MAX) return;
  WorkBuffer<Vec3f> positions(points);
  WorkBuffer<Triangle> triangles(t);
  CheckAllocationOrExit0(positions.data);
  CheckAllocationOrExit1(triangles.data);
  // inner_radius is passed as R, the distance of the tube's centre circle from the Y axis, and
  // outer_radius as the tube radius r.
  if (!MakeTorusGeometry(positions.data, triangles.data, n, inner_radius, outer_radius)) return;
  // UniquePoints compacts `positions` in place, so this copy keeps each grid index's original
  // position for the later matching.
  WorkBuffer<Vec3f> copy(points);
  CheckAllocationOrExit0(copy.data);
  CopyPoints(int32_t(points), positions.data, copy.data);
  const int32_t v = UniquePoints(int32_t(points), positions.data);
  AllocateModel(v, int32_t(t));
  CopyPoints(v, positions.data, MeshRecord.Positions);
  CopyTriangles(int32_t(t), triangles.data, MeshRecord.Triangles);
  // The triangles still index the (n + 1)² grid; each corner is re-pointed to the distinct point
  // at its original position, which closes the seams.
  ReindexTrianglesToPoints(int32_t(t), MeshRecord.Positions, copy.data, triangles.data);
  ProgressEnd();
  RefreshNewModel();
  FinishNewModel("Torus.stl");
}

void CreateSphereApply(int iterations, float radius) {
  // Iterations 0 to 6 are accepted; 6 already yields 32768 triangles.
  if (iterations > 6) {
    platform::ShowError("Error", "Iterations must be less than 7.");
    return;
  }
  // A zero radius returns before CreateSphere, so the current model is not reset.
  if (radius == 0.0f) return;
  ProgressBegin();
  CreateSphere(iterations, radius);
  ProgressEnd();
}

void CreateBoxApply(float width, float height, float depth) {
  // Full sizes are halved into each corner's distance from the origin, so the box is centred
  // there.
  if (width == 0.0f || height == 0.0f || depth == 0.0f) return;
  CreateBox(width / 2.0f, height / 2.0f, depth / 2.0f);
}
