// The cell rule against PCL's organized mesher: on a full grid both cut every
// cell along the same diagonal into the same two triangles (PCL winds them
// the other way round).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scan_grid_fixture.h"
#include "scan_mesh_references.h"

namespace {

using scanning_fixtures::GridPicture;

// The triangle with its corners in the opposite order, started at its least
// corner: equal for the same face whatever the starting corner.
Triangle Reversed(const Triangle& t) {
  Triangle r(t[0], t[2], t[1]);
  while (r[0] != std::min({r[0], r[1], r[2]})) r = Triangle(r[1], r[2], r[0]);
  return r;
}
Triangle Canonical(const Triangle& t) {
  Triangle r = t;
  while (r[0] != std::min({r[0], r[1], r[2]})) r = Triangle(r[1], r[2], r[0]);
  return r;
}
bool Less(const Triangle& a, const Triangle& b) {
  return std::lexicographical_compare(a.v, a.v + 3, b.v, b.v + 3);
}

TEST(ScanGridCrossCheck, AFullGridMeshesAsPclsOrganizedFastMesh) {
  const int w = 37, h = 23;
  GridPicture picture(std::vector<std::string>(size_t(h), std::string(size_t(w), '#')));
  // A wavy surface in front of the viewpoint at the origin.
  for (Vec3f& p : picture.points())
    p = Vec3f(p.x, p.y, 100.0f + 3.0f * std::sin(0.3f * p.x) * std::cos(0.2f * p.y));

  std::vector<Triangle> own;
  ForEachScanGridTriangle(picture.Source(), [&](int32_t a, int32_t b, int32_t c) {
    own.push_back(Reversed(Triangle(a, b, c)));
  });
  std::vector<Triangle> pcl = OrganizedFastMeshTriangles(picture.points(), w, h);
  for (Triangle& t : pcl) t = Canonical(t);
  ASSERT_EQ(own.size(), size_t(2 * (w - 1) * (h - 1)));
  std::sort(own.begin(), own.end(), Less);
  std::sort(pcl.begin(), pcl.end(), Less);
  EXPECT_EQ(own, pcl);
}

}  // namespace
