#include "cnc/profile_graphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "model/mesh_record.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "platform/float_text.h"
#include "platform/paths.h"

namespace {

const ProfileView kViews[kProfileKindCount] = {
    {0, 2, 1, "X vs Z - Top View", "Y - offset",
     "Graph 'X vs Z' Represents Cross-section of XZ Plane of Top View", "XZ-Top View (*.txt)"},
    {1, 2, 0, "Y vs Z - Top View", "X - offset",
     "Graph 'Y vs Z' Represents Cross-section of YZ Plane of Top View", "YZ-Top View (*.txt)"},
    {0, 1, 2, "X vs Y - Back View", "Z - offset",
     "Graph 'X vs Y' Represents Cross-section of XY Plane of Back View", "XY-Back View (*.txt)"},
    {2, 1, 0, "Z vs Y - Back View", "X - offset",
     "Graph 'Z vs Y' Represents Cross-section of ZY Plane of Back View", "ZY-Back View (*.txt)"},
    {2, 0, 1, "Z vs X - Right View", "Y - offset",
     "Graph 'Z vs X' Represents Cross-section of ZX Plane of Right View", "ZX-Right View (*.txt)"},
    {1, 0, 2, "Y vs X - Right View", "Z - offset",
     "Graph 'Y vs X' Represents Cross-section of YX Plane of Right View", "YX-Right View (*.txt)"},
};

float Axis(const Vec3f& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float& Axis(Vec3f& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

constexpr float kTopTolerance = 0.0001f;

// Twice the signed area of (p, q, x) in the sweep-fixed plane, with the
// edge's ends always taken in the same order (by their coordinates): every
// triangle that shares the edge computes the same number, only its sign
// turned by the triangle's winding. So a line never slips between two
// triangles that share an edge, and a line exactly on the edge or on a
// corner (a value of exactly 0) meets both.
double EdgeSide(double ps, double pf, double qs, double qf, double xs, double xf) {
  const bool swap = qs < ps || (qs == ps && qf < pf);
  if (swap) {
    std::swap(ps, qs);
    std::swap(pf, qf);
  }
  const double side = (qs - ps) * (xf - pf) - (qf - pf) * (xs - ps);
  return swap ? -side : side;
}

// Where the line along the depth axis at (sweep g, fixed offset) meets the
// closed triangle, its edges and corners included (a section plane through
// the model's edges or vertices still finds the surface there). Free of
// scale: no margin in model units. A triangle seen edge-on along the line
// (no area across it) is met, if at all, where its neighbours are. The depth
// comes from the triangle's plane.
bool LineHitsTriangle(const Vec3f& a, const Vec3f& b, const Vec3f& c, int s, int d, int f,
                      float g, float offset, Vec3f& hit) {
  const double as = Axis(a, s), af = Axis(a, f);
  const double bs = Axis(b, s), bf = Axis(b, f);
  const double cs = Axis(c, s), cf = Axis(c, f);
  const double xs = g, xf = offset;
  // Each corner's weight: the line's side of the opposite edge.
  const double wa = EdgeSide(bs, bf, cs, cf, xs, xf);
  const double wb = EdgeSide(cs, cf, as, af, xs, xf);
  const double wc = EdgeSide(as, af, bs, bf, xs, xf);
  const bool inside =
      (wa >= 0.0 && wb >= 0.0 && wc >= 0.0) || (wa <= 0.0 && wb <= 0.0 && wc <= 0.0);
  const double sum = wa + wb + wc;
  if (!inside || sum == 0.0) return false;
  Axis(hit, s) = g;
  Axis(hit, f) = offset;
  const double depth =
      wa * double(Axis(a, d)) + wb * double(Axis(b, d)) + wc * double(Axis(c, d));
  Axis(hit, d) = float(depth / sum);
  return true;
}

bool HasTriangleModel() {
  const MeshRecordState& m = MeshRecord;
  return m.Positions && m.Triangles && m.TriangleCount > 0;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

const ProfileView& ProfileViewOf(ProfileKind kind) { return kViews[int(kind)]; }

int32_t SampleProfile(ProfileKind kind, const Vec3f& min, const Vec3f& max, float offset,
                      int32_t n, Vec3f* out) {
  const MeshRecordState& m = MeshRecord;
  if (n <= 0 || !out || !HasTriangleModel()) return 0;
  const ProfileView& v = kViews[int(kind)];
  const int s = v.sweep, d = v.depth, f = v.fixed;
  const float lo = Axis(min, s), hi = Axis(max, s);
  // A box of no width along the sweep is one line.
  const float step = hi > lo ? (hi - lo) / float(n) : 0.0f;
  const int32_t lines = step > 0.0f ? n + 1 : 1;
  const int64_t capacity = int64_t(n) * 10;

  // Each triangle goes to the lines its sweep range may reach (one line of
  // slack each way; the exact test decides), so a line tests only the
  // triangles across it, still in triangle order.
  std::vector<int32_t> first(size_t(lines) + 1, 0);
  std::vector<std::pair<int32_t, int32_t>> spans;  // per candidate: first and last line
  std::vector<int32_t> candidates;
  for (int32_t t = 0; t < m.TriangleCount; ++t) {
    const Triangle& tri = m.Triangles[t];
    const Vec3f& a = m.Positions[tri[0]];
    const Vec3f& b = m.Positions[tri[1]];
    const Vec3f& c = m.Positions[tri[2]];
    const float fa = Axis(a, f), fb = Axis(b, f), fc = Axis(c, f);
    if (offset < std::min({fa, fb, fc}) || offset > std::max({fa, fb, fc})) continue;
    int32_t i0 = 0, i1 = 0;
    if (step > 0.0f) {
      const float sa = Axis(a, s), sb = Axis(b, s), sc = Axis(c, s);
      const double u0 = std::floor((double(std::min({sa, sb, sc})) - lo) / step) - 1.0;
      const double u1 = std::ceil((double(std::max({sa, sb, sc})) - lo) / step) + 1.0;
      if (!(u1 >= 0.0) || !(u0 <= double(lines - 1))) continue;
      i0 = int32_t(std::max(0.0, u0));
      i1 = int32_t(std::min(double(lines - 1), u1));
    }
    candidates.push_back(t);
    spans.emplace_back(i0, i1);
    for (int32_t i = i0; i <= i1; ++i) ++first[size_t(i) + 1];
  }
  for (int32_t i = 0; i < lines; ++i) first[size_t(i) + 1] += first[size_t(i)];
  std::vector<int32_t> bucket(size_t(first[size_t(lines)]));
  std::vector<int32_t> fill(first.begin(), first.end() - 1);
  for (size_t k = 0; k < candidates.size(); ++k)
    for (int32_t i = spans[k].first; i <= spans[k].second; ++i)
      bucket[size_t(fill[size_t(i)]++)] = candidates[k];

  std::vector<Vec3f> hits;
  int32_t written = 0;
  for (int32_t i = 0; i < lines && written < capacity; ++i) {
    const float g = lo + step * float(i);
    if (g > hi) break;
    hits.clear();
    for (int32_t k = first[size_t(i)]; k < first[size_t(i) + 1]; ++k) {
      const Triangle& tri = m.Triangles[bucket[size_t(k)]];
      Vec3f hit;
      if (LineHitsTriangle(m.Positions[tri[0]], m.Positions[tri[1]], m.Positions[tri[2]], s, d,
                           f, g, offset, hit))
        hits.push_back(hit);
    }
    if (hits.empty()) continue;
    float top = Axis(hits[0], d);
    for (const Vec3f& h : hits) top = std::max(top, Axis(h, d));
    for (const Vec3f& h : hits)
      if (std::fabs(Axis(h, d) - top) <= kTopTolerance) {
        out[written++] = h;
        break;
      }
  }
  return written;
}

int32_t SampleProfileXZ(const Vec3f& a, const Vec3f& b, float o, int32_t n, Vec3f* out) {
  return SampleProfile(ProfileKind::XZ, a, b, o, n, out);
}
int32_t SampleProfileYZ(const Vec3f& a, const Vec3f& b, float o, int32_t n, Vec3f* out) {
  return SampleProfile(ProfileKind::YZ, a, b, o, n, out);
}
int32_t SampleProfileXY(const Vec3f& a, const Vec3f& b, float o, int32_t n, Vec3f* out) {
  return SampleProfile(ProfileKind::XY, a, b, o, n, out);
}
int32_t SampleProfileZY(const Vec3f& a, const Vec3f& b, float o, int32_t n, Vec3f* out) {
  return SampleProfile(ProfileKind::ZY, a, b, o, n, out);
}
int32_t SampleProfileZX(const Vec3f& a, const Vec3f& b, float o, int32_t n, Vec3f* out) {
  return SampleProfile(ProfileKind::ZX, a, b, o, n, out);
}
int32_t SampleProfileYX(const Vec3f& a, const Vec3f& b, float o, int32_t n, Vec3f* out) {
  return SampleProfile(ProfileKind::YX, a, b, o, n, out);
}

ProfileFileResult WriteProfile(ProfileKind kind, const std::string& path, int32_t n,
                               float offset) {
  if (!HasTriangleModel() || n <= 0) return ProfileFileResult::NotWritten;
  std::vector<Vec3f> points(size_t(n) * 10);
  const int32_t count =
      SampleProfile(kind, MeshRecord.BoundsMin, MeshRecord.BoundsMax, offset, n, points.data());
  // An existing file keeps what it holds.
  if (count == 0) return ProfileFileResult::NoPoints;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
  if (!file) return ProfileFileResult::NotWritten;
  const ProfileView& v = kViews[int(kind)];
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i) {
    char line[2 * kFloatTextSize + 2];
    char* end = FloatFixedText(line, Axis(points[size_t(i)], v.sweep));
    *end++ = ' ';
    end = FloatFixedText(end, Axis(points[size_t(i)], v.depth));
    *end++ = '\n';
    ok = std::fwrite(line, 1, size_t(end - line), file.get()) == size_t(end - line);
  }
  if (std::fclose(file.release()) != 0) ok = false;
  return ok ? ProfileFileResult::Written : ProfileFileResult::NotWritten;
}

void SaveProfileGraphs(int32_t n, const float offsets[kProfileKindCount]) {
  if (!MeshRecord.Positions || !MeshRecord.Triangles) {
    platform::ShowError("Error", "Why don't you import a model first.");
    return;
  }
  std::vector<FileType> types;
  for (const ProfileView& v : kViews) types.push_back({v.save_filter, "*.txt"});
  ResetFileDialog();
  FileDialogRecord.Filter = FileTypeFilter(types);
  FileDialogRecord.Title = "Export Text File As";
  if (!ShowSaveFileDialog()) return;
  const int index = FileDialogRecord.FilterIndex;
  if (index < 1 || index > kProfileKindCount) return;
  const std::string& chosen = FileDialogRecord.Path;
  const std::string target = HasExtension(chosen, ".txt") ? chosen : chosen + ".txt";
  switch (WriteProfile(ProfileKind(index - 1), target, n, offsets[index - 1])) {
    case ProfileFileResult::Written:
      platform::ShowInformation("Done", "File has been exported at " + target);
      break;
    case ProfileFileResult::NoPoints: platform::ShowError("Error", kEmptyProfileText); break;
    case ProfileFileResult::NotWritten: platform::ShowError("Error", "File is not saved."); break;
  }
}
