/*
 * Turns a camera index, a video path or a source description into a CameraSource that the capture
 * thread grabs frames from. OpenCameraSource first looks for a per-index environment variable that
 * names a source description. Without one, it lists the /dev/video nodes, picks the index-th
 * capture node and opens it through the V4L2 back end. LibrarySource wraps the capture library,
 * converts dialog properties for cameras and reads driver controls over its own descriptor.
 * SyntheticSource generates numbered frames whose marker SyntheticMarker reads back. Further
 * description kinds come from RegisterStandInKind, kept in one list that later opens search.
 */
#include "imaging/camera_source.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace {

constexpr int kMarkerOrigin = 8, kMarkerSide = 32;

// The synthetic camera's control list has every widget kind once, plus a read-only gain and a
// disabled focus, so EditableControls drops exactly those two and keeps five.
std::vector<CameraControl> SyntheticControls() {
  using Kind = CameraControl::Kind;
  auto control = [](unsigned id, const char* name, Kind kind, int lo, int hi, int value) {
    CameraControl c;
    c.id = id;
    c.name = name;
    c.kind = kind;
    c.minimum = lo;
    c.maximum = hi;
    c.default_value = c.value = value;
    return c;
  };
  std::vector<CameraControl> list;
  list.push_back(control(V4L2_CID_BRIGHTNESS, "Brightness", Kind::Integer, -64, 64, 0));
  list.push_back(control(V4L2_CID_CONTRAST, "Contrast", Kind::Integer, 0, 95, 32));
  list.push_back(control(V4L2_CID_AUTO_WHITE_BALANCE, "White Balance, Automatic", Kind::Boolean, 0, 1, 1));
  CameraControl gain = control(V4L2_CID_GAIN, "Gain", Kind::Integer, 0, 100, 10);
  gain.read_only = true;
  list.push_back(gain);
  CameraControl power = control(V4L2_CID_POWER_LINE_FREQUENCY, "Power Line Frequency", Kind::Menu, 0, 2, 1);
  power.items = {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}};
  list.push_back(power);
  // Its range is 1 to 3 but only items 1 and 3 exist, like a driver menu with a gap.
  CameraControl exposure = control(V4L2_CID_EXPOSURE_AUTO, "Auto Exposure", Kind::Menu, 1, 3, 3);
  exposure.items = {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}};
  list.push_back(exposure);
  CameraControl focus = control(V4L2_CID_FOCUS_ABSOLUTE, "Focus, Absolute", Kind::Integer, 0, 250, 0);
  focus.disabled = true;
  list.push_back(focus);
  return list;
}

// A camera, a video file or an image series through the capture library. A
// camera (node >= 0) has its driver's controls, read on a second descriptor
// of its node, and the V4L2 reading of the dialog's properties.
class LibrarySource : public CameraSource {
 public:
  LibrarySource(cv::VideoCapture capture, int node) : capture_(std::move(capture)), node_(node) {}
  ~LibrarySource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  // The frame goes into frame_ first and is then shared with the caller, so the buffer stays owned
  // by the source until the next read; an empty read counts as a failure.
  bool Grab(cv::Mat& frame) override { return capture_.read(frame_) && !(frame = frame_).empty(); }
  double Get(int property) const override {
    const double value = capture_.get(property);
    // Only a camera (node_ >= 0) converts driver values back into the dialog's units; video files
    // and image series return the library's value unchanged.
    return node_ >= 0 ? V4l2FromDriver(property, value) : value;
  }
  bool Set(int property, double value) override {
    if (node_ < 0) return capture_.set(property, value);
    if (!V4l2PropertySent(property)) return false;
    return capture_.set(property, V4l2ToDriver(property, value));
  }
  bool Controls(std::vector<CameraControl>& controls) const override {
    controls.clear();
    if (!OpenControls()) return false;
    controls = QueryV4l2Controls(fd_);
    return true;
  }
  bool SetControl(unsigned id, int value) override {
    if (!OpenControls()) return false;
    v4l2_control control{};
    control.id = id;
    control.value = value;
    return ::ioctl(fd_, VIDIOC_S_CTRL, &control) == 0;
  }

 private:
  // Opens the second descriptor on first use and keeps it until destruction. A failed open leaves
  // fd_ at -1, so each later call tries again. It is const (with fd_ mutable) because Controls is
  // const.
  bool OpenControls() const {
    if (node_ < 0) return false;
    if (fd_ < 0) fd_ = ::open(("/dev/video" + std::to_string(node_)).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd_ >= 0;
  }
  mutable cv::VideoCapture capture_;
  int node_;
  mutable int fd_ = -1;
  cv::Mat frame_;
};

class SyntheticSource : public CameraSource {
 public:
  SyntheticSource(int width, int height, double fps, long fail_at, long throw_at, bool paced)
      : width_(width), height_(height), fps_(fps), fail_at_(fail_at), throw_at_(throw_at),
        paced_(paced) {}

  bool Grab(cv::Mat& frame) override {
    // Paced like a camera: a grab waits for the next frame time.
    if (paced_) {
      const auto now = std::chrono::steady_clock::now();
      // The schedule starts at the first grab. Each grab then moves the deadline on by one frame
      // period, whenever it ran, so a caller that falls behind catches up without sleeping instead
      // of drifting.
      if (grabs_ == 0) next_ = now;
      if (next_ > now) std::this_thread::sleep_until(next_);
      next_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(1.0 / fps_));
    }
    ++grabs_;
    // grabs_ is raised first, so the counts in throw= and fail= start at 1, and throw wins when
    // both name the same grab. A failed grab still uses up its number: with fail=3, the fourth
    // grab delivers frame 3.
    if (grabs_ == throw_at_) throw std::runtime_error("synthetic camera: grab failed on request");
    if (grabs_ == fail_at_) return false;
    frame_ = SyntheticFrame(width_, height_, int(grabs_ - 1));
    frame = frame_;
    return true;
  }
  double Get(int property) const override {
    switch (property) {
      case kCapturePropFrameWidth: return width_;
      case kCapturePropFrameHeight: return height_;
      case kCapturePropFps: return fps_;
      default: {
        const auto found = properties_.find(property);
        return found == properties_.end() ? 0.0 : found->second;
      }
    }
  }
  // Like a camera, it takes a requested size it can make; other properties
  // are kept as set, so they read back.
  bool Set(int property, double value) override {
    if (property == kCapturePropFrameWidth) {
      if (value < 1) return false;
      width_ = int(value);
    } else if (property == kCapturePropFrameHeight) {
      if (value < 1) return false;
      height_ = int(value);
    } else if (property == kCapturePropFps) {
      if (value <= 0) return false;
      fps_ = value;
    } else {
      properties_[property] = value;
    }
    return true;
  }
  // A driver's kind of list: one of each widget kind, and one control that
  // is disabled and one that is read-only, which settings windows leave out.
  bool Controls(std::vector<CameraControl>& controls) const override {
    controls = controls_;
    return true;
  }
  bool SetControl(unsigned id, int value) override {
    // Only an enabled, writable control with a matching id takes the value; any other id returns
    // false.
    for (CameraControl& c : controls_)
      if (c.id == id && !c.disabled && !c.read_only) {
        c.value = value;
        return true;
      }
    return false;
  }

 private:
  int width_, height_;
  double fps_;
  long fail_at_, throw_at_;
  bool paced_;
  long grabs_ = 0;
  std::chrono::steady_clock::time_point next_;
  cv::Mat frame_;
  std::map<int, double> properties_;
  std::vector<CameraControl> controls_ = SyntheticControls();
};

// A capture that did not open yields null rather than a source, so callers test only the pointer.
std::unique_ptr<CameraSource> Wrap(cv::VideoCapture capture, int node = -1) {
  if (!capture.isOpened()) return nullptr;
  return std::make_unique<LibrarySource>(std::move(capture), node);
}

std::unique_ptr<CameraSource> ParseSynthetic(const std::string& spec) {
  int width = 0, height = 0, consumed = 0;
  double fps = 0.0;
  // %n records how many characters the size and rate used, and the options start there:
  // 640x480@30,paced leaves ,paced as the rest.
  if (std::sscanf(spec.c_str(), "%dx%d@%lf%n", &width, &height, &fps, &consumed) != 3 ||
      width < 1 || height < 1 || fps <= 0.0)
    return nullptr;
  long fail_at = -1, throw_at = -1;
  bool paced = false;
  std::string rest = spec.substr(size_t(consumed));
  while (!rest.empty()) {
    if (rest[0] != ',') return nullptr;
    rest.erase(0, 1);
    const size_t end = rest.find(',');
    const std::string option = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
    long n = 0;
    char tail = 0;
    // The trailing %c catches extra characters: fail=5 converts one item and is accepted, while
    // fail=5x converts two and falls through to rejection. Counts of zero or below are rejected as
    // well.
    if (std::sscanf(option.c_str(), "fail=%ld%c", &n, &tail) == 1 && n > 0) fail_at = n;
    else if (std::sscanf(option.c_str(), "throw=%ld%c", &n, &tail) == 1 && n > 0) throw_at = n;
    else if (option == "paced") paced = true;
    else return nullptr;
  }
  return std::make_unique<SyntheticSource>(width, height, fps, fail_at, throw_at, paced);
}

}  // namespace

namespace {
// A function-local static is built on first use, so a registration made from another file's static
// initialiser finds the list ready.
std::vector<std::pair<std::string, StandInFactory>>& StandInKinds() {
  static std::vector<std::pair<std::string, StandInFactory>> kinds;
  return kinds;
}
}  // namespace

std::unique_ptr<CameraSource> OpenStandInSource(const std::string& description) {
  // The description is split at its first colon, so the rest may hold further colons:
  // synthetic:64x48@30 gives the kind synthetic and the rest 64x48@30.
  const size_t colon = description.find(':');
  if (colon == std::string::npos) return nullptr;
  const std::string kind = description.substr(0, colon), rest = description.substr(colon + 1);
  if (kind == "video") return OpenVideoFileSource(rest);
  if (kind == "series") return Wrap(cv::VideoCapture(rest, cv::CAP_IMAGES));
  if (kind == "synthetic") return ParseSynthetic(rest);
  // Built-in kinds are tried first and registered ones in registration order. The first
  // registration of a name therefore wins, and a registered name equal to a built-in kind is never
  // reached.
  for (const auto& [name, factory] : StandInKinds())
    if (name == kind) return factory(rest);
  return nullptr;
}

void RegisterStandInKind(const std::string& kind, StandInFactory factory) {
  StandInKinds().emplace_back(kind, std::move(factory));
}

std::unique_ptr<CameraSource> OpenVideoFileSource(const std::string& path) {
  return Wrap(cv::VideoCapture(path, cv::CAP_FFMPEG));
}

std::unique_ptr<CameraSource> OpenCameraSource(int index) {
  if (index < 0) return nullptr;
  const std::string variable = "SORVANE_CAMERA" + std::to_string(index);
  // A set, non-empty variable replaces the device search entirely; if its description does not
  // open, null is returned and no real node is tried.
  if (const char* stand_in = std::getenv(variable.c_str()); stand_in && *stand_in)
    return OpenStandInSource(stand_in);
  const int node = SelectCaptureNode(ListVideoNodes(), index);
  if (node < 0) return nullptr;
  return Wrap(cv::VideoCapture(node, cv::CAP_V4L2), node);
}

int SelectCaptureNode(std::vector<VideoNodeCaps> nodes, int index) {
  std::sort(nodes.begin(), nodes.end(),
            [](const VideoNodeCaps& a, const VideoNodeCaps& b) { return a.node < b.node; });
  int seen = 0;
  for (const VideoNodeCaps& n : nodes) {
    // A driver that fills device_caps says so; it then describes this node
    // alone, where capabilities describes the whole device.
    const unsigned caps = (n.capabilities & V4L2_CAP_DEVICE_CAPS) ? n.device_caps : n.capabilities;
    if (!(caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE))) continue;
    // Example: nodes 0 (capture), 1 (metadata only) and 2 (capture) map index 0 to node 0 and
    // index 1 to node 2, and index 2 gives -1.
    if (seen++ == index) return n.node;
  }
  return -1;
}

std::vector<VideoNodeCaps> ListVideoNodes() {
  std::vector<VideoNodeCaps> nodes;
  std::error_code error;
  // Because an error code is passed, a /dev that cannot be opened gives an empty list instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("video", 0) != 0) continue;
    char* end = nullptr;
    const long number = std::strtol(name.c_str() + 5, &end, 10);
    // Only names that are video followed by nothing but digits pass: video12 gives 12, while video
    // and video0a are skipped.
    if (end == name.c_str() + 5 || *end != '\0') continue;
    const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability cap;
    std::memset(&cap, 0, sizeof cap);
    if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0)
      nodes.push_back(VideoNodeCaps{int(number), cap.capabilities, cap.device_caps});
    ::close(fd);
  }
  return nodes;
}

cv::Mat SyntheticFrame(int width, int height, int n) {
  cv::Mat frame(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    auto* row = frame.ptr<cv::Vec3b>(y);
    // Blue rises with x and green with y while red stays at 60, far below the marker's 250, so the
    // background never reads as a marker.
    const uchar g = uchar(y * 255 / height);
    for (int x = 0; x < width; ++x) row[x] = cv::Vec3b(uchar(x * 255 / width), g, 60);
  }
  const cv::Rect marker =
      cv::Rect(kMarkerOrigin, kMarkerOrigin, kMarkerSide, kMarkerSide) & cv::Rect(0, 0, width, height);
  frame(marker).setTo(cv::Scalar(n & 255, (n >> 8) & 255, 250));
  return frame;
}

int SyntheticMarker(const cv::Mat& frame) {
  // The marker is sampled at its centre, pixel (24, 24), so a frame needs at least 25 rows and
  // columns. Example: frame 300 is stored as blue 44 and green 1, and reads back as 44 + 256.
  const int c = kMarkerOrigin + kMarkerSide / 2;
  if (frame.cols <= c || frame.rows <= c || frame.type() != CV_8UC3) return -1;
  const cv::Vec3b p = frame.at<cv::Vec3b>(c, c);
  // Any red below 240 means no marker is there, as with the background's 60.
  if (p[2] < 240) return -1;
  return p[0] + 256 * p[1];
}

std::vector<CameraControl> EditableControls(const std::vector<CameraControl>& all) {
  std::vector<CameraControl> editable;
  for (const CameraControl& c : all)
    if (!c.disabled && !c.read_only && c.kind != CameraControl::Kind::Other) editable.push_back(c);
  return editable;
}

bool V4l2PropertySent(int property) { return property != kCapturePropConvertRgb; }

double V4l2ToDriver(int property, double value) {
  // Any value from 0.5 up selects aperture priority; anything below it selects manual.
  if (property == kCapturePropAutoExposure) return value >= 0.5 ? V4L2_EXPOSURE_APERTURE_PRIORITY : V4L2_EXPOSURE_MANUAL;
  // Example: exposure -5 (1/32 s) becomes 2^-5 x 10000 = 312.5 driver units.
  if (property == kCapturePropExposure) return std::exp2(value) * 10000.0;
  return value;
}

double V4l2FromDriver(int property, double value) {
  if (property == kCapturePropAutoExposure) return value == V4L2_EXPOSURE_MANUAL || value == 0 ? 0.0 : 1.0;
  // An exposure the driver does not report (0) stays 0.
  if (property == kCapturePropExposure) return value > 0 ? std::log2(value / 10000.0) : 0.0;
  return value;
}

std::vector<CameraControl> QueryV4l2Controls(int fd) {
  std::vector<CameraControl> list;
  v4l2_queryctrl query{};
  // V4L2_CTRL_FLAG_NEXT_CTRL asks the driver for the first control above the given id, so the loop
  // walks every control until the ioctl fails past the last one.
  query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  while (::ioctl(fd, VIDIOC_QUERYCTRL, &query) == 0) {
    CameraControl c;
    c.id = query.id;
    c.name.assign(reinterpret_cast<const char*>(query.name),
                  strnlen(reinterpret_cast<const char*>(query.name), sizeof query.name));
    c.minimum = query.minimum;
    c.maximum = query.maximum;
    c.step = query.step > 0 ? query.step : 1;
    c.default_value = query.default_value;
    c.disabled = (query.flags & V4L2_CTRL_FLAG_DISABLED) != 0;
    // A control that another handle has grabbed counts as read-only too, because it cannot be
    // changed at the moment.
    c.read_only = (query.flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED)) != 0;
    switch (query.type) {
      case V4L2_CTRL_TYPE_INTEGER: c.kind = CameraControl::Kind::Integer; break;
      case V4L2_CTRL_TYPE_BOOLEAN: c.kind = CameraControl::Kind::Boolean; break;
      case V4L2_CTRL_TYPE_MENU:
      case V4L2_CTRL_TYPE_INTEGER_MENU: c.kind = CameraControl::Kind::Menu; break;
      default: c.kind = CameraControl::Kind::Other; break;
    }
    if (c.kind == CameraControl::Kind::Menu) {
      // Each item keeps its driver index rather than a running count, so the list can be sparse;
      // integer menus are named by their value in decimal.
      for (int index = query.minimum; index <= query.maximum; ++index) {
        v4l2_querymenu item{};
        item.id = query.id;
        item.index = unsigned(index);
        if (::ioctl(fd, VIDIOC_QUERYMENU, &item) != 0) continue;  // gaps are allowed
        if (query.type == V4L2_CTRL_TYPE_MENU)
          c.items.emplace_back(index, std::string(reinterpret_cast<const char*>(item.name),
                                                  strnlen(reinterpret_cast<const char*>(item.name), sizeof item.name)));
        else
          c.items.emplace_back(index, std::to_string(static_cast<long long>(item.value)));
      }
    }
    if (c.kind != CameraControl::Kind::Other && !c.disabled) {
      v4l2_control current{};
      current.id = query.id;
      // The current value is read only for enabled controls of a usable kind; if the read fails,
      // the default is used.
      c.value = ::ioctl(fd, VIDIOC_G_CTRL, &current) == 0 ? current.value : query.default_value;
    }
    list.push_back(std::move(c));
    // The id now holds the control just returned; setting the flag again asks for the one after
    // it.
    query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
  }
  return list;
}
