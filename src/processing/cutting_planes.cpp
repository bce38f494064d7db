/*
 * Keeps the part of the mesh that lies in the wedge between two planes through the Z axis and
 * above a depth. PlanCut keeps a triangle when every corner is in range, on the angle-dependent
 * sides of CutPlaneNormals and strictly above the depth, and it numbers the vertices those
 * triangles use in ascending old order. RemapCutTriangles then rewrites the kept triangles through
 * that numbering. ExtractTrianglesBetweenPlanes copies the result into the caller's arrays, while
 * CuttingPlanesApply computes the normals itself and then replaces the model in place.
 * CutPlaneNormals must be set by ComputeCutPlaneNormals before either call reads them.
 */
#include "processing/cutting_planes.h"

#include <cmath>
#include <new>

#include "model/duplicate_vertices.h"
#include "model/large_array.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "processing/state.h"
#include "processing/triangle_deletion.h"

namespace {

// The kept triangles and the renumbering of their vertices.
struct CutPlan {
  LargeVector<int32_t> kept;        // ascending triangle indices
  LargeVector<int32_t> old_to_new;  // per old vertex: its new number, or -1
  LargeVector<int32_t> source;      // per new vertex: its old number
};

// u and v run from the picked point to (0, 0, depth) and (0, 0, top_z), so the plane holds the Z
// axis and the point and passes through the origin. Example: pick (1, 0, 0), depth -1 and top 1
// give n = (0, -2, 0), normalized to (0, -1, 0).
Vec3f PlaneNormal(float px, float py, float pz, float depth, float top_z) {
  const Vec3f u{-px, -py, depth - pz};
  const Vec3f v{-px, -py, top_z - pz};
  const Vec3f n = Cross(v, u);
  const float length = Length(n);
  // Parallel u and v, as with a pick on the Z axis or a depth equal to top_z, give a zero normal.
  // Its dot products are then 0, so the strict tests in PlanCut keep nothing.
  if (length < 1e-6f) return {};
  return {n.x / length, n.y / length, n.z / length};
}

// Throws std::bad_alloc.
void PlanCut(const Vec3f* positions, int32_t nv, const Triangle* triangles, int32_t nt,
             const Vec3f& green, const Vec3f& red, float depth, float angle, CutPlan& plan) {
  const bool positive = angle > 0.0f;
  plan.kept.reserve(size_t(nt));
  const uint32_t n = uint32_t(nv);
  for (int32_t t = 0; t < nt; ++t) {
    const Triangle& tri = triangles[t];
    bool inside = true;
    for (int k = 0; k < 3 && inside; ++k) {
      // A corner index outside the vertex range drops the triangle instead of reading past the
      // positions.
      if (uint32_t(tri[k]) >= n) {
        inside = false;
        break;
      }
      const Vec3f& v = positions[tri[k]];
      const float e1 = Dot(green, v), e2 = Dot(red, v);
      // Both planes pass through the origin, so the sign of a dot product gives the side. The sign
      // of the angle chooses which pair of sides counts as inside.
      inside = (positive ? (e1 < 0.0f && e2 > 0.0f) : (e1 > 0.0f && e2 < 0.0f)) && v.z > depth;
    }
    if (inside) plan.kept.push_back(t);
  }
  plan.old_to_new.assign(size_t(nv), -1);
  // A 0 here only marks a used vertex, and the next loop replaces the marks with numbers. The
  // first used vertex gets number 0, but that loop has already moved past it.
  for (int32_t t : plan.kept)
    for (int k = 0; k < 3; ++k) plan.old_to_new[size_t(triangles[t][k])] = 0;
  // Used vertices numbered in ascending old order.
  for (int32_t v = 0; v < nv; ++v)
    if (plan.old_to_new[size_t(v)] == 0) {
      plan.old_to_new[size_t(v)] = int32_t(plan.source.size());
      plan.source.push_back(v);
    }
}

}  // namespace

void TurnAboutZ(const Vec3f& point, float angle, float& x, float& y) {
  const float c = std::cos(angle), s = std::sin(angle);
  x = c * point.x - s * point.y;
  y = s * point.x + c * point.y;
}

void ComputeCutPlaneNormals(const Vec3f& pick, float depth, float top_z, float angle,
                            Vec3f normals[2]) {
  float rx = 0.0f, ry = 0.0f;
  // The red plane goes through the pick turned by the angle, at the pick's own height.
  TurnAboutZ(pick, angle, rx, ry);
  normals[0] = PlaneNormal(pick.x, pick.y, pick.z, depth, top_z);
  normals[1] = PlaneNormal(rx, ry, pick.z, depth, top_z);
}

std::pair<int32_t, int32_t> ExtractTrianglesBetweenPlanes(Vec3f* positions_out,
                                                          Triangle* triangles_out, float depth,
                                                          float angle) {
  const MeshRecordState& m = MeshRecord;
  if (!m.Positions || !m.Triangles || m.TriangleCount < 1 || m.VertexCount < 1) return {0, 0};
  CutPlan plan;
  PlanCut(m.Positions, m.VertexCount, m.Triangles, m.TriangleCount, CutPlaneNormals[0],
          CutPlaneNormals[1], depth, angle, plan);
  RemapCutTriangles(plan.kept.data(), int32_t(plan.kept.size()), plan.old_to_new.data(),
                    m.Triangles, triangles_out);
  for (size_t r = 0; r < plan.source.size(); ++r)
    positions_out[r] = m.Positions[plan.source[r]];
  return {int32_t(plan.source.size()), int32_t(plan.kept.size())};
}

int32_t RankSortedInts(int32_t count, const int32_t* sorted, int32_t* ranks) {
  int32_t rank = -1;
  for (int32_t i = 0; i < count; ++i) {
    // Example: [3, 3, 7] gives ranks 0, 0, 1 and returns 2, and a count of 0 returns 0.
    if (i == 0 || sorted[i] != sorted[i - 1]) ++rank;
    ranks[i] = rank;
  }
  return rank + 1;
}

void RemapCutTriangles(const int32_t* kept, int32_t n, const int32_t* old_to_new,
                       const Triangle* triangles, Triangle* out) {
  // Writing in place works because kept is ascending. Then kept[i] >= i, so out[i] never
  // overwrites a triangle that is still to be read.
  for (int32_t i = 0; i < n; ++i) {
    const Triangle& t = triangles[kept[i]];
    out[i] = Triangle(old_to_new[t[0]], old_to_new[t[1]], old_to_new[t[2]]);
    ProgressUpdate(i, float(n));
  }
}

int CompareInts(const void* a, const void* b) {
  return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

void CuttingPlanesApply(const Vec3f& pick, float depth) {
  if (ScanningActive) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kStopScanningFirstText);
    return;
  }
  MeshRecordState& m = MeshRecord;
  if (!CutPointPicked || !m.Positions || !m.Triangles || m.TriangleCount <= 0 ||
      m.VertexCount <= 0) {
    platform::ShowMessage(platform::BoxIcon::Information, "Error",
                          "Why don't you press [Ctrl_Key+Left_Mouse_Btn] on model profile first? "
                          "It only works on triangular mesh model.");
    return;
  }
  // ModelLoaded stays 0 while the arrays and counts change.
  ModelLoaded = 0;
  ProgressBegin();
  const float angle = float(CutPlaneAngle);
  ComputeCutPlaneNormals(pick, depth, m.BoundsMax.z, angle, CutPlaneNormals);
  CutPlan plan;
  LargeVector<unsigned char> scratch;
  try {
    PlanCut(m.Positions, m.VertexCount, m.Triangles, m.TriangleCount, CutPlaneNormals[0],
            CutPlaneNormals[1], depth, angle, plan);
    // This is allocated inside the try, so a failed allocation reaches ExitOutOfMemory before the
    // model is touched. Its size is two Vec3f per new vertex.
    if (!plan.kept.empty()) scratch.resize(plan.source.size() * 2 * sizeof(Vec3f));
  } catch (const std::bad_alloc&) {
    ExitOutOfMemory(0);
  }
  if (plan.kept.empty()) {
    platform::ShowMessage(platform::BoxIcon::Error, "Error",
                          "Triangles are not detected inside of cutting planes. Try again...");
  } else {
    const int32_t nt = int32_t(plan.kept.size());
    // The base part keeps what it had below its old counts.
    int32_t base_v = 0, base_t = 0;
    // New vertices keep ascending old order, so those below the old base count come first.
    // Example: source {2, 5, 9} with a base of 6 gives base_v 2.
    for (int32_t v : plan.source) base_v += v < m.BaseVertexCount ? 1 : 0;
    for (int32_t t : plan.kept) base_t += t < m.BaseTriangleCount ? 1 : 0;
    // The triangles are rewritten in place, which relies on kept being ascending.
    RemapCutTriangles(plan.kept.data(), nt, plan.old_to_new.data(), m.Triangles, m.Triangles);
    GatherModelVertexArrays(plan.source, scratch);
    m.TriangleCount = nt;
    m.BaseVertexCount = base_v;
    m.BaseTriangleCount = base_t;
    RefreshAfterModelDeletion();
  }
  ProgressEnd();
  ModelLoaded = 1;
}
