#include "scanning/ui/projector_camera.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "imaging/camera_source.h"
#include "scanning/ui/pattern_window.h"

namespace {

// The rig: both look at the origin; tan of half the vertical field.
constexpr double kCameraZ = 200, kProjectorX = -60, kProjectorZ = 200, kHalfHeight = 6;

struct V3 {
  double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V3 Unit(V3 a) { return (1.0 / std::sqrt(Dot(a, a))) * a; }

// Nearest hit of the ray o + t d (t > eps) with the scene; false for none.
bool Hit(V3 o, V3 d, bool sphere, double& t_hit) {
  double best = 1e30;
  if (std::fabs(d.z) > 1e-12) {
    const double t = -o.z / d.z;
    if (t > 1e-6) best = t;
  }
  if (sphere) {
    const double r = kProjectorSceneSphereRadius;
    const double b = Dot(o, d), c = Dot(o, o) - r * r, a = Dot(d, d);
    const double disc = b * b - a * c;
    if (disc >= 0) {
      // The quadratic is in half-b form, with b = o·d. The smaller root is the sphere's front
      // surface.
      const double t = (-b - std::sqrt(disc)) / a;
      if (t > 1e-6 && t < best) best = t;
    }
  }
  if (best >= 1e30) return false;
  t_hit = best;
  return true;
}

class ProjectorCamera : public CameraSource {
 public:
  ProjectorCamera(int width, int height, std::string scene_file)
      : width_(width), height_(height), scene_file_(std::move(scene_file)) {
    display_ = XOpenDisplay(nullptr);
  }
  ~ProjectorCamera() override {
    if (display_) XCloseDisplay(display_);
  }
  bool Grab(cv::Mat& frame) override {
    // A camera delivers a frame exposed before the grab was asked for: what
    // the window showed at the previous grab.
    // The scene stands still: where each pixel meets the pattern is worked
    // out once per scene and pattern size, and each frame only samples it.
    // The frame and the pattern keep their memory from grab to grab (a fresh
    // one each time cost the page faults of a megabyte per frame).
    const bool sphere = SceneIsSphere();
    // On the first grab no pattern has been read yet, so the frame comes out uniformly dark.
    if (seen_.empty()) {
      frame = RenderProjectedScene(seen_, sphere, width_, height_);
    } else {
      if (!map_.Fits(sphere, width_, height_, seen_))
        map_.Build(sphere, width_, height_, seen_.cols, seen_.rows);
      map_.RenderInto(seen_, frame);
    }
    // The pattern is read after rendering, so the next grab shows what is on screen now, one frame
    // late, like a real exposure.
    ReadPattern(seen_);
    return true;
  }
  double Get(int property) const override {
    if (property == kCapturePropFrameWidth) return width_;
    if (property == kCapturePropFrameHeight) return height_;
    // A fixed 50 fps is reported; no setting is accepted.
    if (property == kCapturePropFps) return 50;
    return 0;
  }
  bool Set(int, double) override { return false; }

 private:
  // The scene file is read again on every grab. A missing file, or any first word other than
  // "sphere", means the plane alone.
  bool SceneIsSphere() const {
    std::ifstream in(scene_file_);
    std::string word;
    in >> word;
    return word == "sphere";
  }
  // Depth-first search of the X window tree for an exact title match, returning 0 if nothing
  // matches.
  static Window Find(Display* d, Window w) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
      const bool match = std::string(name) == kPatternWindowTitle;
      XFree(name);
      if (match) return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = Find(d, children[i]);
    if (children) XFree(children);
    return found;
  }
  // What the pattern box shows, grey, into `grey`; empty without a window.
  void ReadPattern(cv::Mat& grey) {
    if (!display_) return grey.release();
    const Window window = Find(display_, DefaultRootWindow(display_));
    if (!window) return grey.release();
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, window, &a) || a.width <= 10 || a.height <= 10)
      return grey.release();
    // The 5-pixel margin around the pattern box is skipped.
    const int w = a.width - 10, h = a.height - 10;
    XImage* image = XGetImage(display_, window, 5, 5, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return grey.release();
    grey.create(h, w, CV_8UC1);
    const auto luma = [](unsigned long p) {
      // Pixels are converted to grey with the Rec. 601 luma weights.
      return uint8_t(((p >> 16) & 255) * 0.299 + ((p >> 8) & 255) * 0.587 + (p & 255) * 0.114);
    };
    // 32-bit pixels in the machine's byte order are read in place; other
    // layouts through Xlib's pixel reader.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                        image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                        image->blue_mask == 0xff;
    for (int r = 0; r < h; ++r) {
      uint8_t* row = grey.ptr<uint8_t>(r);
      if (direct) {
        const auto* pixels =
            reinterpret_cast<const uint32_t*>(image->data + size_t(r) * image->bytes_per_line);
        for (int c = 0; c < w; ++c) row[c] = luma(pixels[c]);
      } else {
        for (int c = 0; c < w; ++c) row[c] = luma(XGetPixel(image, c, r));
      }
    }
    XDestroyImage(image);
  }

  int width_, height_;
  std::string scene_file_;
  Display* display_ = nullptr;
  cv::Mat seen_;
  ProjectedSceneMap map_;
};

}  // namespace

// For each frame pixel, records the top-left pattern texel (u0, v0) and the fractions (fu, fv) for
// bilinear sampling. A u0 of -1 marks a pixel that the projector does not light.
void ProjectedSceneMap::Build(bool sphere_scene, int frame_width, int frame_height,
                              int pattern_cols, int pattern_rows) {
  sphere = sphere_scene, width = frame_width, height = frame_height;
  cols = pattern_cols, rows = pattern_rows;
  const size_t n = size_t(width) * size_t(height);
  u0.assign(n, -1);
  v0.assign(n, -1);
  fu.assign(n, 0.0);
  fv.assign(n, 0.0);
  // A pattern smaller than 2 by 2 cannot be interpolated, so every pixel stays unlit.
  if (cols < 2 || rows < 2) return;
  const V3 camera{0, 0, kCameraZ}, projector{kProjectorX, 0, kProjectorZ};
  const double tc = kHalfHeight / kCameraZ, aspect = double(width) / height;
  const double tp_z = kHalfHeight / kProjectorZ;  // as the virtual scanner: from its height
  const double paspect = double(cols) / rows;
  // The projector's look-at frame.
  const V3 f = Unit(V3{0, 0, 0} - projector), s = Unit(Cross(f, V3{0, 1, 0})), u = Cross(s, f);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      // Maps pixel centres to the image plane. With width 640, column 0 gives (1/640 - 1) ≈ -0.998
      // times tc·aspect.
      const double xn = (2.0 * (c + 0.5) / width - 1.0) * tc * aspect;
      const double yn = (1.0 - 2.0 * (r + 0.5) / height) * tc;
      const V3 d{xn, yn, -1};
      double t = 0;
      if (!Hit(camera, d, sphere, t)) continue;
      const V3 p = camera + t * d;
      // Lit only where the projector sees the point first.
      const V3 to = p - projector;
      double tq = 0;
      // The point lies at tq = 1 along `to`. A hit closer than that is the sphere blocking the
      // projector, so the pixel is in shadow.
      if (!Hit(projector, to, sphere, tq) || tq < 1 - 1e-6) continue;
      const double ze = Dot(to, f);
      if (ze <= 0) continue;
      const double px = Dot(to, s) / (ze * tp_z * paspect), py = Dot(to, u) / (ze * tp_z);
      // Maps the projector's normalised coordinates to pattern pixels: px = -1 gives -0.5 and px =
      // 1 gives cols - 0.5. Points that land outside 0..cols-1 are dropped.
      const double pu = (px + 1) / 2 * cols - 0.5, pv = (1 - py) / 2 * rows - 0.5;
      if (pu < 0 || pv < 0 || pu > cols - 1 || pv > rows - 1) continue;
      const size_t i = size_t(r) * width + c;
      // Clamping to cols - 2 keeps u0 + 1 inside the pattern. pu = cols - 1 becomes u0 = cols - 2
      // with fu = 1.
      u0[i] = std::min(int(pu), cols - 2);
      v0[i] = std::min(int(pv), rows - 2);
      fu[i] = pu - u0[i];
      fv[i] = pv - v0[i];
    }
  }
}

bool ProjectedSceneMap::Fits(bool sphere_scene, int frame_width, int frame_height,
                             const cv::Mat& pattern) const {
  // An empty u0 means the map was never built, so it never fits.
  return sphere == sphere_scene && width == frame_width && height == frame_height &&
         cols == pattern.cols && rows == pattern.rows && !u0.empty();
}

cv::Mat ProjectedSceneMap::Render(const cv::Mat& pattern) const {
  cv::Mat frame;
  RenderInto(pattern, frame);
  return frame;
}

void ProjectedSceneMap::RenderInto(const cv::Mat& pattern, cv::Mat& frame) const {
  frame.create(height, width, CV_8UC3);
  // A pattern of the wrong size renders a uniform level of 8.
  if (pattern.empty() || pattern.cols != cols || pattern.rows != rows) {
    frame.setTo(cv::Scalar::all(8));
    return;
  }
  for (int r = 0; r < height; ++r) {
    cv::Vec3b* row = frame.ptr<cv::Vec3b>(r);
    const size_t base = size_t(r) * width;
    for (int c = 0; c < width; ++c) {
      const size_t i = base + c;
      if (u0[i] < 0) {
        row[c] = cv::Vec3b(8, 8, 8);
        continue;
      }
      const uint8_t* top = pattern.ptr<uint8_t>(v0[i]) + u0[i];
      const uint8_t* bottom = pattern.ptr<uint8_t>(v0[i] + 1) + u0[i];
      const double a = fu[i], b = fv[i];
      const double value = (1 - b) * ((1 - a) * double(top[0]) + a * double(top[1])) +
                           b * ((1 - a) * double(bottom[0]) + a * double(bottom[1]));
      // Pattern values 0..255 map to 8..238 (255 gives 237.5, rounded). Unlit pixels use the same
      // floor of 8.
      const uint8_t g = cv::saturate_cast<uint8_t>(8 + 0.9 * value);
      row[c] = cv::Vec3b(g, g, g);
    }
  }
}

cv::Mat RenderProjectedScene(const cv::Mat& pattern, bool sphere, int width, int height) {
  if (pattern.empty()) return cv::Mat(height, width, CV_8UC3, cv::Scalar::all(8));
  ProjectedSceneMap map;
  map.Build(sphere, width, height, pattern.cols, pattern.rows);
  return map.Render(pattern);
}

void RegisterProjectorCameraStandIn() {
  RegisterStandInKind("projector", [](const std::string& rest) -> std::unique_ptr<CameraSource> {
    int w = 0, h = 0, used = 0;
    // The spec is "WxH,scene". For "640x480,scene.txt", %n records the offset just past the comma,
    // which leaves "scene.txt" as the scene file; %n does not count toward the 2 matched fields.
    if (std::sscanf(rest.c_str(), "%dx%d,%n", &w, &h, &used) != 2 || used == 0 || w <= 0 || h <= 0)
      return nullptr;
    auto camera = std::make_unique<ProjectorCamera>(w, h, rest.substr(size_t(used)));
    return camera;
  });
}
