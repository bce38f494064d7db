#pragma once
// A rendered scanning rig for tests of the offline road: a spherical cap on a
// plane, the project's fringe patterns cast on it by a pinhole or collimated
// projector, seen by a pinhole camera looking straight down; an object of
// unequal caps standing in a given pose for scans from several poses; and the
// depth score of a scanned mesh against the true surface.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "scanning/fringe_patterns.h"

namespace offline_rig {

// The rig, in millimetres on the reference plane z = 0. One camera pixel
// spans kPixel mm of the plane; so does one projector pixel.
constexpr int kCols = 200, kRows = 150;
constexpr double kPixel = 1.0;
constexpr int kPitch = 12;  // fringe period in projector (and plane) pixels
// Pinhole rig: camera at (0, 0, L), projector at (D, 0, L), both looking
// straight down.
constexpr double kL = 600, kD = 300;
// Collimated rig for the reference-free road: the camera looks straight down,
// the projector's parallel rays lean by atan(kLean) along x.
constexpr double kLean = 0.5;
// The cap: base radius and height.
constexpr double kCapRadius = 45, kCapHeight = 22;
inline const double kSphereRadius = (kCapRadius * kCapRadius + kCapHeight * kCapHeight) / (2 * kCapHeight);
inline const double kSphereCentre = kCapHeight - kSphereRadius;  // z of the sphere's centre

// The plane position of image pixel (row 0 at the top of the photograph).
inline double PlaneX(int c) { return (c - (kCols - 1) / 2.0) * kPixel; }
inline double PlaneY(int r) { return ((kRows - 1) / 2.0 - r) * kPixel; }

// A spherical cap: its base centre, base radius and height.
struct CapShape {
  double x, y, radius, height;
};
inline double CapShapeHeightAt(const CapShape& cap, double x, double y) {
  const double R = (cap.radius * cap.radius + cap.height * cap.height) / (2 * cap.height);
  const double dx = x - cap.x, dy = y - cap.y, q = R * R - dx * dx - dy * dy;
  if (dx * dx + dy * dy >= cap.radius * cap.radius || q <= 0) return 0.0;
  return std::max(0.0, cap.height - R + std::sqrt(q));
}

inline double CapHeightAt(double x, double y) {
  return CapShapeHeightAt({0, 0, kCapRadius, kCapHeight}, x, y);
}

// Where the pixel's ray meets the surface: (x, y, h).
inline cv::Vec3d SurfacePoint(int r, int c, bool pinhole, bool cap) {
  const double X = PlaneX(c), Y = PlaneY(r);
  if (!cap) return {X, Y, 0.0};
  if (!pinhole) return {X, Y, CapHeightAt(X, Y)};
  // Ray (X, Y, 0) + h (-X / L, -Y / L, 1) against the sphere; the upper root.
  const cv::Vec3d o(X, Y, -kSphereCentre), d(-X / kL, -Y / kL, 1.0);
  const double a = d.dot(d), b = o.dot(d), k = o.dot(o) - kSphereRadius * kSphereRadius;
  const double disc = b * b - a * k;
  double h = 0;
  if (disc >= 0) h = std::max(0.0, (-b + std::sqrt(disc)) / a);
  if (h > 0 && CapHeightAt(X * (1 - h / kL), Y * (1 - h / kL)) <= 0) h = 0;
  return {X * (1 - h / kL), Y * (1 - h / kL), h};
}

// The projector pixel (u, v) that lights the surface point.
inline cv::Point2d ProjectorPixel(const cv::Vec3d& p, bool pinhole, double u0, double v0) {
  double xp = p[0], yp = p[1];
  if (pinhole) {
    xp = kD + (p[0] - kD) * kL / (kL - p[2]);
    yp = p[1] * kL / (kL - p[2]);
  } else {
    xp = p[0] + p[2] * kLean;
  }
  return {xp / kPixel + u0, v0 - yp / kPixel};
}

constexpr double kDark = 10;  // grey level where no fringe falls

// The camera's grey level where the projector pixel `at` lands: a bilinear
// sample of the float pattern, fading to dark over the outer 4 pixels of the
// projector's field (its lens is not perfectly sharp) and dark outside it.
inline double Sample(const cv::Mat& pattern, cv::Point2d at) {
  const int u = static_cast<int>(std::floor(at.x)), v = static_cast<int>(std::floor(at.y));
  if (u < 0 || v < 0 || u + 1 >= pattern.cols || v + 1 >= pattern.rows) return kDark;
  const double fu = at.x - u, fv = at.y - v;
  auto p = [&](int y, int x) { return static_cast<double>(pattern.at<float>(y, x)); };
  const double value = (1 - fv) * ((1 - fu) * p(v, u) + fu * p(v, u + 1)) +
                       fv * ((1 - fu) * p(v + 1, u) + fu * p(v + 1, u + 1));
  const double edge = std::min({at.x, at.y, pattern.cols - 1 - at.x, pattern.rows - 1 - at.y});
  const double w = std::min(1.0, edge / 4.0);
  return kDark + w * (value - kDark);
}

struct Rig {
  bool pinhole = true;
  // The projector's field on the plane leaves this many pixels unlit on each
  // side of the camera's view. A whole number of fringes, so that the
  // collimated rig's phase is 0 at the camera's column 0 up to whole cycles,
  // as the reference-free ramp expects.
  int unlit_margin = kPitch;
};

// The N images of a surface (the point each camera pixel's ray meets, as
// `surface(r, c)`; dark where its z is NaN) lit by the project's N-step
// patterns, as a camera would record them (8-bit).
template <class Surface>
std::vector<cv::Mat> RenderSurface(const Rig& rig, int steps, Surface surface) {
  const int margin = rig.unlit_margin;
  const int pw = kCols - 2 * margin, ph = kRows - 2 * margin;
  // Projector pixel 0 lights the plane at the camera's column `margin`.
  const double u0 = -PlaneX(margin) / kPixel, v0 = PlaneY(margin) / kPixel;
  std::vector<cv::Mat> images;
  for (int k = 0; k < steps; ++k) {
    cv::Mat pattern(ph, pw, CV_32FC1);
    GenerateSinusoidalPattern(pattern, true, kPitch, pw, ph, FringePhaseShift(steps, k), 120.0,
                              100.0);
    cv::Mat image(kRows, kCols, CV_8UC1);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const cv::Vec3d p = surface(r, c);
        image.at<uint8_t>(r, c) = cv::saturate_cast<uint8_t>(
            std::isfinite(p[2]) ? Sample(pattern, ProjectorPixel(p, rig.pinhole, u0, v0)) : kDark);
      }
    images.push_back(image);
  }
  return images;
}

// The N images of the scene (with or without the cap).
inline std::vector<cv::Mat> RenderSet(const Rig& rig, int steps, bool cap) {
  return RenderSurface(rig, steps,
                       [&](int r, int c) { return SurfacePoint(r, c, rig.pinhole, cap); });
}

// ---- an object that shows its turn ------------------------------------------
// The centred cap looks the same after any turn about z; caps of different
// sizes away from the object's origin do not. They stand on a flat plate, a
// white board on a table that reflects nothing: a scan holds the object
// alone, its border turning with it (the border of the camera's view would
// not).

// Caps (centres in the object's frame) on the plate |x| <= half_width,
// |y| <= half_height of the object's frame.
struct CapObject {
  std::vector<CapShape> caps;
  double half_width, half_height;
};
inline const CapObject kCapsOnAPlate = {
    {{-30, 10, 20, 12}, {10, -15, 14, 8}, {40, 14, 10, 6}}, 65, 42};

// Where the object stands: its frame turned by `degrees` about the z axis
// (the camera's), then shifted by (tx, ty) on the plane.
struct Pose {
  double degrees = 0, tx = 0, ty = 0;
};

// The object's frame position of the plane point (x, y).
inline cv::Point2d ObjectFrame(const Pose& pose, double x, double y) {
  const double a = pose.degrees * M_PI / 180, dx = x - pose.tx, dy = y - pose.ty;
  return {std::cos(a) * dx + std::sin(a) * dy, -std::sin(a) * dx + std::cos(a) * dy};
}

inline double ObjectHeightAt(const CapObject& object, const Pose& pose, double x, double y) {
  const cv::Point2d o = ObjectFrame(pose, x, y);
  double h = 0;
  for (const CapShape& cap : object.caps) h = std::max(h, CapShapeHeightAt(cap, o.x, o.y));
  return h;
}

// Where the pixel's ray meets the posed object; a z of NaN where it meets
// the dark table.
inline cv::Vec3d PosedSurfacePoint(int r, int c, bool pinhole, const CapObject& object,
                                   const Pose& pose) {
  const double X = PlaneX(c), Y = PlaneY(r);
  // The ray's height where it meets the surface, by fixed-point steps: each
  // contracts by the slope times |X| / L, well below 1 for these caps.
  double h = 0;
  if (pinhole)
    for (int i = 0; i < 60; ++i)
      h = ObjectHeightAt(object, pose, X * (1 - h / kL), Y * (1 - h / kL));
  else
    h = ObjectHeightAt(object, pose, X, Y);
  const double x = pinhole ? X * (1 - h / kL) : X, y = pinhole ? Y * (1 - h / kL) : Y;
  const cv::Point2d o = ObjectFrame(pose, x, y);
  if (std::fabs(o.x) > object.half_width || std::fabs(o.y) > object.half_height)
    return {x, y, std::nan("")};
  return {x, y, h};
}

inline std::vector<cv::Mat> RenderPosedSet(const Rig& rig, int steps, const CapObject& object,
                                           const Pose& pose) {
  // The ray search once per pixel, not once per image.
  std::vector<cv::Vec3d> points(size_t(kRows) * kCols);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      points[size_t(r) * kCols + size_t(c)] = PosedSurfacePoint(r, c, rig.pinhole, object, pose);
  return RenderSurface(rig, steps,
                       [&](int r, int c) { return points[size_t(r) * kCols + size_t(c)]; });
}

// An exported vertex and the image pixel it came from (row 0 at the top of
// the photograph).
struct Vertex {
  int r, c;
  cv::Vec3d p;
};

// Depth errors over every vertex, as a share of the cap's height, after the
// constant the road leaves free: whole multiples of `unit` when it is above
// 0, nothing when it is 0, any value (the median) when below 0.
struct DepthScore {
  double within_1 = 0, worst = 0;
  size_t vertices = 0, on_cap = 0;
};
inline DepthScore ScoreDepths(const std::vector<Vertex>& vertices, bool pinhole, double unit) {
  DepthScore s;
  s.vertices = vertices.size();
  if (vertices.empty()) return s;
  std::vector<double> differences;
  std::vector<double> truth;
  for (const Vertex& v : vertices) {
    const double h = SurfacePoint(v.r, v.c, pinhole, true)[2];
    truth.push_back(h);
    differences.push_back(v.p[2] - h);
    s.on_cap += h > 0;
  }
  std::vector<double> sorted = differences;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  double k = 0;
  if (unit < 0) k = sorted[sorted.size() / 2];
  if (unit > 0) k = std::round(sorted[sorted.size() / 2] / unit) * unit;
  size_t within = 0;
  for (double d : differences) {
    const double e = std::fabs(d - k) / kCapHeight;
    s.worst = std::max(s.worst, e);
    within += e < 0.01;
  }
  s.within_1 = double(within) / differences.size();
  return s;
}

}  // namespace offline_rig
