/*
 * Builds closed triangle meshes for the simulator's tests and measures the loaded model's volume
 * in two independent ways. The two shape builders push grid or ring positions and index triangles
 * into a MeshData, then hand it to OrientOutward with a point inside the solid so that each face's
 * winding faces away from that point. ResetSimulator replaces the parameter, state and hook
 * records with default-constructed ones and registers the steps again. The volume helpers read
 * whatever model is currently in MeshRecord, so a model must be loaded first.
 */
#include "cnc/cnc_fixtures.h"

#include <cmath>
#include <utility>

#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "cnc/state.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/poly_data_bridge.h"

namespace cnc_testing {

using testing_support::MeshData;

namespace {

// Every triangle of a convex solid turned to face away from a point inside.
void OrientOutward(MeshData& m, const Vec3f& inside) {
  for (Triangle& t : m.triangles) {
    const Vec3f& a = m.positions[size_t(t[0])];
    const Vec3f& b = m.positions[size_t(t[1])];
    const Vec3f& c = m.positions[size_t(t[2])];
    const Vec3f centroid = (a + b + c) * (1.0f / 3.0f);
    // The cross product gives the face normal implied by the winding; if it points back toward the
    // inside point, swapping two corners reverses the winding.
    if (Dot(Cross(b - a, c - a), centroid - inside) < 0.0f) std::swap(t.v[1], t.v[2]);
  }
}

}  // namespace

void ResetSimulator() {
  CncParameters = CncParameterRecord();
  CncState = CncStateRecord();
  CncHooks = CncHookSet();
  ReleaseGCodeBuffer();
  // The count is zeroed after the release so that the buffer reads as empty.
  GCodeBuffer.Count = 0;
  RegisterCncSteps();
}

MeshData CylinderAlongX(float radius, float x0, float x1, int sides, float spacing) {
  MeshData m;
  // The ring count includes both ends: x0 = 0, x1 = 60 and spacing 0.25 give 240 + 1 = 241 rings.
  // lround absorbs float error in the division.
  const int rings = int(std::lround((x1 - x0) / spacing)) + 1;
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const double a = 2.0 * M_PI * j / sides;
      m.positions.push_back(Vec3f(x0 + spacing * float(i), float(radius * std::cos(a)),
                                  float(radius * std::sin(a))));
    }
  // Gives the index of vertex j on ring i. The j % sides wraps j = sides back to 0, so the last
  // quad of each ring closes it.
  auto v = [sides](int i, int j) { return int32_t(i * sides + (j % sides)); };
  for (int i = 0; i + 1 < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      // Each quad between ring i and ring i + 1 is split into two triangles.
      m.triangles.push_back(Triangle(v(i, j), v(i + 1, j), v(i + 1, j + 1)));
      m.triangles.push_back(Triangle(v(i, j), v(i + 1, j + 1), v(i, j + 1)));
    }
  // The two cap centres come after all ring vertices. The far one sits at the last ring's X, which
  // after rounding may differ slightly from x1.
  const int32_t c0 = int32_t(m.positions.size());
  m.positions.push_back(Vec3f(x0, 0, 0));
  m.positions.push_back(Vec3f(x0 + spacing * float(rings - 1), 0, 0));
  for (int j = 0; j < sides; ++j) {
    m.triangles.push_back(Triangle(c0, v(0, j), v(0, j + 1)));
    m.triangles.push_back(Triangle(c0 + 1, v(rings - 1, j), v(rings - 1, j + 1)));
  }
  // The axis midpoint lies inside the convex cylinder, so this fixes every face's winding,
  // whatever order the corners were pushed in.
  OrientOutward(m, Vec3f((x0 + x1) / 2, 0, 0));
  return m;
}

MeshData GridTopBlock(float x0, float x1, float z0, float z1, float bottom, float spacing) {
  MeshData m;
  // nx and nz count grid cells, so the top has (nx + 1)(nz + 1) vertices at y = 0. For example,
  // -10 to 10 at 0.05 gives nx = 400.
  const int nx = int(std::lround((x1 - x0) / spacing)), nz = int(std::lround((z1 - z0) / spacing));
  // Row-major index with nz + 1 vertices per row along Z.
  auto top = [nz](int i, int k) { return int32_t(i * (nz + 1) + k); };
  for (int i = 0; i <= nx; ++i)
    for (int k = 0; k <= nz; ++k)
      m.positions.push_back(Vec3f(x0 + spacing * float(i), 0.0f, z0 + spacing * float(k)));
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < nz; ++k) {
      m.triangles.push_back(Triangle(top(i, k), top(i, k + 1), top(i + 1, k + 1)));
      m.triangles.push_back(Triangle(top(i, k), top(i + 1, k + 1), top(i + 1, k)));
    }
  // The top's border loop, a copy of it at the bottom, walls between them and
  // a fan under the bottom.
  std::vector<int32_t> loop;
  // The four walks each stop one short of the next corner, so each border vertex appears once.
  // With nx = nz = 1 the loop is top(0,0), top(0,1), top(1,1), top(1,0).
  for (int k = 0; k < nz; ++k) loop.push_back(top(0, k));
  for (int i = 0; i < nx; ++i) loop.push_back(top(i, nz));
  for (int k = nz; k > 0; --k) loop.push_back(top(nx, k));
  for (int i = nx; i > 0; --i) loop.push_back(top(i, 0));
  // Bottom vertex first_bottom + k lies directly under loop[k]; the wall triangles below depend on
  // this pairing.
  const int32_t first_bottom = int32_t(m.positions.size());
  for (int32_t t : loop) {
    const Vec3f p = m.positions[size_t(t)];
    m.positions.push_back(Vec3f(p.x, bottom, p.z));
  }
  const int32_t centre = int32_t(m.positions.size());
  m.positions.push_back(Vec3f((x0 + x1) / 2, bottom, (z0 + z1) / 2));
  const int32_t n = int32_t(loop.size());
  // Each border edge gets two wall triangles and one fan triangle to the bottom centre. The % n
  // joins the last loop entry back to the first.
  for (int32_t k = 0; k < n; ++k) {
    const int32_t a = loop[size_t(k)], b = loop[size_t((k + 1) % n)];
    const int32_t qa = first_bottom + k, qb = first_bottom + (k + 1) % n;
    m.triangles.push_back(Triangle(a, qa, qb));
    m.triangles.push_back(Triangle(a, qb, b));
    m.triangles.push_back(Triangle(centre, qb, qa));
  }
  // The point halfway down the convex block is inside it, so every winding comes out facing
  // outward.
  OrientOutward(m, Vec3f((x0 + x1) / 2, bottom / 2, (z0 + z1) / 2));
  return m;
}

double ModelVolume() {
  float volume = 0, area = 0;
  Vec3f centre;
  // Area and centroid are filled by the same call and discarded.
  ComputeVolumeAreaCentroid(volume, area, centre);
  return volume;
}

double VtkModelVolume() {
  vtkSmartPointer<vtkPolyData> poly;
  // Converts the current MeshRecord arrays to VTK poly data, so that vtkMassProperties gives a
  // volume computed independently of the project's routine.
  PolyDataFromMesh(nullptr, poly, MeshRecord.Positions, MeshRecord.Triangles,
                   MeshRecord.VertexCount, MeshRecord.TriangleCount);
  vtkNew<vtkMassProperties> mass;
  mass->SetInputData(poly);
  mass->Update();
  return mass->GetVolume();
}

}  // namespace cnc_testing
