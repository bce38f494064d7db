#include "cnc/cutting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "cnc/state.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"

Vec3f CutterBox[8];
Vec3f CutterBoxMin;
Vec3f CutterBoxMax;

namespace {

constexpr float kEdgeMargin = 1e-5f;

struct Interval {
  float lo, hi;
  bool margin;  // also at least kEdgeMargin from both ends
};
struct PassBox {
  Interval x, y, z;
};

inline bool Reaches(float c, const Interval& i) {
  return i.margin ? IsStrictlyBetween(c, i.hi, i.lo, kEdgeMargin) : (i.lo < c && c < i.hi);
}

// On each axis one of the corners (not necessarily the same) lies inside.
// Y first: the cutters stand above the work piece, so most triangles of the
// walked runs are already out by their height.
inline bool TakesPart(const Vec3f& a, const Vec3f& b, const Vec3f& c, const PassBox& box) {
  return (Reaches(a.y, box.y) || Reaches(b.y, box.y) || Reaches(c.y, box.y)) &&
         (Reaches(a.x, box.x) || Reaches(b.x, box.x) || Reaches(c.x, box.x)) &&
         (Reaches(a.z, box.z) || Reaches(b.z, box.z) || Reaches(c.z, box.z));
}

// Runs of kBlock consecutive triangles with the X range of their corners.
// The work piece turns about X, so the spindle never changes X and the ranges
// stay true from frame to frame; a cut that moves a vertex along X widens the
// ranges of every run that uses the vertex (found through the vertex's run
// list). A walk skips a run whose range cannot reach the pass's open X
// interval, which changes nothing of what the literal walk would do.
constexpr int32_t kBlock = 64;

struct TriangleBlocks {
  bool valid = false;
  // The model the runs were built for.
  const Vec3f* positions = nullptr;
  const Triangle* triangles = nullptr;
  int32_t vertex_count = 0, triangle_count = 0;
  uint64_t uploads = 0;
  std::vector<float> x_min, x_max;
  // The runs that use vertex v: run_of_vertex[first_run[v] .. first_run[v + 1]).
  std::vector<int32_t> first_run, run_of_vertex;
};
TriangleBlocks blocks;

inline bool ValidTriangle(const Triangle& t, int32_t vertex_count) {
  const uint32_t n = uint32_t(vertex_count);
  return uint32_t(t[0]) < n && uint32_t(t[1]) < n && uint32_t(t[2]) < n;
}

void BuildBlocks() {
  TriangleBlocks& b = blocks;
  const int32_t nv = MeshRecord.VertexCount, nt = MeshRecord.TriangleCount;
  const Vec3f* p = MeshRecord.Positions;
  const Triangle* tri = MeshRecord.Triangles;
  b.valid = false;
  b.positions = p;
  b.triangles = tri;
  b.vertex_count = nv;
  b.triangle_count = nt;
  b.uploads = PositionUploadCount();
  if (!p || !tri || nv <= 0 || nt <= 0) return;
  const int32_t runs = (nt + kBlock - 1) / kBlock;
  try {
    b.x_min.assign(size_t(runs), std::numeric_limits<float>::infinity());
    b.x_max.assign(size_t(runs), -std::numeric_limits<float>::infinity());
    b.first_run.assign(size_t(nv) + 1, 0);
    std::vector<int32_t> last(size_t(nv), -1);
    // Runs arrive in increasing order, so a vertex's repeats are consecutive.
    for (int32_t t = 0; t < nt; ++t) {
      if (!ValidTriangle(tri[t], nv)) continue;
      const int32_t r = t / kBlock;
      for (int k = 0; k < 3; ++k) {
        const int32_t v = tri[t][k];
        b.x_min[size_t(r)] = std::min(b.x_min[size_t(r)], p[v].x);
        b.x_max[size_t(r)] = std::max(b.x_max[size_t(r)], p[v].x);
        if (last[size_t(v)] != r) {
          last[size_t(v)] = r;
          ++b.first_run[size_t(v) + 1];
        }
      }
    }
    for (int32_t v = 0; v < nv; ++v) b.first_run[size_t(v) + 1] += b.first_run[size_t(v)];
    b.run_of_vertex.assign(size_t(b.first_run[size_t(nv)]), 0);
    std::vector<int32_t> fill(b.first_run.begin(), b.first_run.end() - 1);
    std::fill(last.begin(), last.end(), -1);
    for (int32_t t = 0; t < nt; ++t) {
      if (!ValidTriangle(tri[t], nv)) continue;
      const int32_t r = t / kBlock;
      for (int k = 0; k < 3; ++k) {
        const int32_t v = tri[t][k];
        if (last[size_t(v)] == r) continue;
        last[size_t(v)] = r;
        b.run_of_vertex[size_t(fill[size_t(v)]++)] = r;
      }
    }
  } catch (const std::bad_alloc&) {
    // Without the runs every walk goes through all triangles.
    b.x_min = {};
    b.x_max = {};
    b.first_run = {};
    b.run_of_vertex = {};
    return;
  }
  b.valid = true;
}

// True when the runs describe the current model.
bool BlocksReady() {
  const TriangleBlocks& b = blocks;
  if (b.positions != MeshRecord.Positions || b.triangles != MeshRecord.Triangles ||
      b.vertex_count != MeshRecord.VertexCount || b.triangle_count != MeshRecord.TriangleCount ||
      b.uploads != PositionUploadCount())
    BuildBlocks();
  return blocks.valid;
}

inline void WidenRuns(int32_t v, float x) {
  TriangleBlocks& b = blocks;
  for (int32_t i = b.first_run[size_t(v)], e = b.first_run[size_t(v) + 1]; i < e; ++i) {
    const size_t r = size_t(b.run_of_vertex[size_t(i)]);
    if (x < b.x_min[r]) b.x_min[r] = x;
    if (x > b.x_max[r]) b.x_max[r] = x;
  }
}

// One walk: every triangle that takes part moves its first corner for which
// move(p, out) says the corner lies inside (out: where it goes).
template <class Move>
void Walk(const PassBox& box, Move move) {
  Vec3f* p = MeshRecord.Positions;
  const Triangle* tri = MeshRecord.Triangles;
  const int32_t nv = MeshRecord.VertexCount, nt = MeshRecord.TriangleCount;
  if (!p || !tri || nv <= 0 || nt <= 0) return;
  const bool runs = BlocksReady();
  for (int32_t first = 0; first < nt; first += kBlock) {
    if (runs) {
      const size_t r = size_t(first / kBlock);
      // No corner of the run lies strictly inside the X interval.
      if (!(blocks.x_max[r] > box.x.lo && blocks.x_min[r] < box.x.hi)) continue;
    }
    const int32_t last = std::min(nt, first + kBlock);
    for (int32_t t = first; t < last; ++t) {
      const Triangle& c = tri[t];
      if (!ValidTriangle(c, nv)) continue;
      if (!TakesPart(p[c[0]], p[c[1]], p[c[2]], box)) continue;
      for (int k = 0; k < 3; ++k) {
        const int32_t v = c[k];
        Vec3f moved;
        if (!move(p[v], moved)) continue;
        const float old_x = p[v].x;
        p[v] = moved;
        if (runs && moved.x != old_x) WidenRuns(v, moved.x);
        break;
      }
    }
  }
}

inline Vec3f Apply(const float* m, float x, float y, float z) {
  return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
          m[2] * x + m[6] * y + m[10] * z + m[14]};
}

PassBox FrameBox() {
  return {{CutterBoxMin.x, CutterBoxMax.x, true},
          {CutterBoxMin.y, CutterBoxMax.y, true},
          {CutterBoxMin.z, CutterBoxMax.z, true}};
}

// A corner inside the cutter's solid: within the radius of the axis and
// between its end face and its far end.
inline bool InsideCylinder(float x, float y, float z, float radius) {
  return std::sqrt(x * x + y * y) < radius && z >= 0.0f && z <= kCutterLength;
}

// End faces: what lies inside the cylinder goes to local z = face (0 for the
// end mill's flat end, -radius / 2 under the ball mill's shank).
void EndPass(const CutterFrame& frame, float radius, float face) {
  float inverse[16];
  InvertRigidMatrix(frame.m, inverse);
  const float* m = frame.m;
  Walk(FrameBox(), [&](const Vec3f& p, Vec3f& out) {
    const Vec3f l = Apply(inverse, p.x, p.y, p.z);
    if (!InsideCylinder(l.x, l.y, l.z, radius)) return false;
    out = Apply(m, l.x, l.y, face);
    return true;
  });
}

// A bit's side in its frame: what lies inside goes radially onto the side.
void FrameSidePass(const CutterFrame& frame, float radius) {
  float inverse[16];
  InvertRigidMatrix(frame.m, inverse);
  const float* m = frame.m;
  Walk(FrameBox(), [&](const Vec3f& p, Vec3f& out) {
    const Vec3f l = Apply(inverse, p.x, p.y, p.z);
    if (!InsideCylinder(l.x, l.y, l.z, radius)) return false;
    const float a = std::atan2(l.y, l.x);
    out = Apply(m, radius * std::cos(a), radius * std::sin(a), l.z);
    return true;
  });
}

// A bit along world +Z from (cx, cy, cz): radially onto its side.
void AxisSidePass(float cx, float cy, float cz, float radius) {
  const PassBox box = {{cx - radius, cx + radius, true},
                       {cy - radius, cy + radius, true},
                       {cz, cz + kCutterLength, false}};
  Walk(box, [&](const Vec3f& p, Vec3f& out) {
    const float dx = p.x - cx, dy = p.y - cy;
    if (!InsideCylinder(dx, dy, p.z - cz, radius)) return false;
    const float a = std::atan2(dy, dx);
    out = Vec3f(cx + radius * std::cos(a), cy + radius * std::sin(a), p.z);
    return true;
  });
}

// The lower half of a sphere: what lies inside goes radially onto it; a
// corner at the centre has no direction and goes to the lowest point.
void SpherePass(const Vec3f& c, float radius) {
  const PassBox box = {{c.x - radius, c.x + radius, true},
                       {c.y - radius, c.y, true},
                       {c.z - radius, c.z + radius, true}};
  Walk(box, [&](const Vec3f& p, Vec3f& out) {
    const Vec3f d = p - c;
    const float length = Length(d);
    if (!(length < radius)) return false;
    if (!(length > 0.0f)) {
      out = Vec3f(c.x, c.y - radius, c.z);
      return true;
    }
    Vec3f u = d * (1.0f / length);
    u = u * (1.0f / Length(u));
    out = c + u * radius;
    return true;
  });
}

// sin and cos of an angle in degrees; quarter turns exact.
void SinCosDegrees(float degrees, float& s, float& c) {
  const double turns = double(degrees) / 90.0;
  if (turns == std::floor(turns)) {
    static const float kSin[4] = {0, 1, 0, -1}, kCos[4] = {1, 0, -1, 0};
    const int q = int(((long long)(turns) % 4 + 4) % 4);
    s = kSin[q];
    c = kCos[q];
    return;
  }
  const double r = double(degrees) * (M_PI / 180.0);
  s = float(std::sin(r));
  c = float(std::cos(r));
}

}  // namespace

CutterFrame VerticalCutterFrame(const Vec3f& point) {
  float s, c;
  SinCosDegrees(-90.0f, s, c);
  CutterFrame f;
  SetIdentityMatrix(f.m);
  f.m[5] = c;
  f.m[6] = s;
  f.m[9] = -s;
  f.m[10] = c;
  f.m[12] = point.x;
  f.m[13] = point.y;
  f.m[14] = point.z;
  return f;
}

CutterFrame RotatedBitFrame(const Vec3f& point, float angle_degrees) {
  float s, c;
  SinCosDegrees(-angle_degrees, s, c);
  CutterFrame f;
  SetIdentityMatrix(f.m);
  f.m[0] = c;
  f.m[2] = -s;
  f.m[8] = s;
  f.m[10] = c;
  f.m[12] = point.x;
  f.m[13] = point.y;
  f.m[14] = point.z;
  return f;
}

void ComputeToolBounds(const CutterFrame& frame, float r) {
  for (int k = 0; k < 8; ++k)
    CutterBox[k] = Apply(frame.m, (k & 1) ? r : -r, (k & 2) ? r : -r, (k & 4) ? kCutterLength : 0.0f);
  CutterBoxMin = CutterBoxMax = CutterBox[0];
  for (int k = 1; k < 8; ++k) {
    const Vec3f& q = CutterBox[k];
    CutterBoxMin = Vec3f(std::min(CutterBoxMin.x, q.x), std::min(CutterBoxMin.y, q.y),
                         std::min(CutterBoxMin.z, q.z));
    CutterBoxMax = Vec3f(std::max(CutterBoxMax.x, q.x), std::max(CutterBoxMax.y, q.y),
                         std::max(CutterBoxMax.z, q.z));
  }
}

void CutSingleTool(const CutterFrame& frame) {
  const float r = CncParameters.Cutter1Radius;
  const Vec3f point(CncParameters.Cutter1X, CncState.Cutter1Y, CncParameters.Cutter1Z);
  switch (CncState.Kind) {
    case CutterKind::BallMill:
      EndPass(frame, r, -r / 2.0f);
      SpherePass(point, r);
      break;
    case CutterKind::EndMill:
      EndPass(frame, r, 0.0f);
      break;
    case CutterKind::AlignedBit:
      AxisSidePass(point.x, point.y, point.z, r);
      break;
    case CutterKind::RotatedBit:
      FrameSidePass(frame, r);
      break;
    default:
      break;
  }
}

void CutTwoTools(const CutterFrame& second_frame) {
  if (!IsTwoCutterKind(CncState.Kind)) return;
  AxisSidePass(CncParameters.TwoToolX, CncState.TwoToolY, CncState.TwoToolZ,
               CncParameters.Cutter1Radius);
  const float r2 = CncParameters.Cutter2Radius;
  EndPass(second_frame, r2, CncState.Kind == CutterKind::TwoToolsBallMill ? -r2 / 2.0f : 0.0f);
}

void CutSecondTool() {
  if (CncState.Kind != CutterKind::TwoToolsBallMill) return;
  SpherePass(Vec3f(CncState.Cutter2X, CncState.Cutter2Y, CncState.Cutter2Z),
             CncParameters.Cutter2Radius);
}

void InvalidateCuttingBlocks() {
  blocks.valid = false;
  blocks.positions = nullptr;
  blocks.triangles = nullptr;
}

void NoteSpindleUpload(uint64_t uploads_before) {
  if (blocks.uploads == uploads_before) blocks.uploads = PositionUploadCount();
}
