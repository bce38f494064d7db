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
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace {

constexpr int kMarkerOrigin = 8, kMarkerSide = 32;

// A camera, a video file or an image series through the capture library.
class LibrarySource : public CameraSource {
 public:
  explicit LibrarySource(cv::VideoCapture capture) : capture_(std::move(capture)) {}
  bool Grab(cv::Mat& frame) override { return capture_.read(frame_) && !(frame = frame_).empty(); }
  double Get(int property) const override { return capture_.get(property); }
  bool Set(int property, double value) override { return capture_.set(property, value); }

 private:
  mutable cv::VideoCapture capture_;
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
      if (grabs_ == 0) next_ = now;
      if (next_ > now) std::this_thread::sleep_until(next_);
      next_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(1.0 / fps_));
    }
    ++grabs_;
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
      default: return 0.0;
    }
  }
  // Like a camera, it takes a requested size it can make.
  bool Set(int property, double value) override {
    if (property == kCapturePropFrameWidth && value >= 1) width_ = int(value);
    else if (property == kCapturePropFrameHeight && value >= 1) height_ = int(value);
    else if (property == kCapturePropFps && value > 0) fps_ = value;
    else return false;
    return true;
  }

 private:
  int width_, height_;
  double fps_;
  long fail_at_, throw_at_;
  bool paced_;
  long grabs_ = 0;
  std::chrono::steady_clock::time_point next_;
  cv::Mat frame_;
};

std::unique_ptr<CameraSource> Wrap(cv::VideoCapture capture) {
  if (!capture.isOpened()) return nullptr;
  return std::make_unique<LibrarySource>(std::move(capture));
}

std::unique_ptr<CameraSource> ParseSynthetic(const std::string& spec) {
  int width = 0, height = 0, consumed = 0;
  double fps = 0.0;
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
    if (std::sscanf(option.c_str(), "fail=%ld%c", &n, &tail) == 1 && n > 0) fail_at = n;
    else if (std::sscanf(option.c_str(), "throw=%ld%c", &n, &tail) == 1 && n > 0) throw_at = n;
    else if (option == "paced") paced = true;
    else return nullptr;
  }
  return std::make_unique<SyntheticSource>(width, height, fps, fail_at, throw_at, paced);
}

}  // namespace

std::unique_ptr<CameraSource> OpenStandInSource(const std::string& description) {
  const size_t colon = description.find(':');
  if (colon == std::string::npos) return nullptr;
  const std::string kind = description.substr(0, colon), rest = description.substr(colon + 1);
  if (kind == "video") return OpenVideoFileSource(rest);
  if (kind == "series") return Wrap(cv::VideoCapture(rest, cv::CAP_IMAGES));
  if (kind == "synthetic") return ParseSynthetic(rest);
  return nullptr;
}

std::unique_ptr<CameraSource> OpenVideoFileSource(const std::string& path) {
  return Wrap(cv::VideoCapture(path, cv::CAP_FFMPEG));
}

std::unique_ptr<CameraSource> OpenCameraSource(int index) {
  if (index < 0) return nullptr;
  const std::string variable = "SORVANE_CAMERA" + std::to_string(index);
  if (const char* stand_in = std::getenv(variable.c_str()); stand_in && *stand_in)
    return OpenStandInSource(stand_in);
  const int node = SelectCaptureNode(ListVideoNodes(), index);
  if (node < 0) return nullptr;
  return Wrap(cv::VideoCapture(node, cv::CAP_V4L2));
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
    if (seen++ == index) return n.node;
  }
  return -1;
}

std::vector<VideoNodeCaps> ListVideoNodes() {
  std::vector<VideoNodeCaps> nodes;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("video", 0) != 0) continue;
    char* end = nullptr;
    const long number = std::strtol(name.c_str() + 5, &end, 10);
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
    const uchar g = uchar(y * 255 / height);
    for (int x = 0; x < width; ++x) row[x] = cv::Vec3b(uchar(x * 255 / width), g, 60);
  }
  const cv::Rect marker =
      cv::Rect(kMarkerOrigin, kMarkerOrigin, kMarkerSide, kMarkerSide) & cv::Rect(0, 0, width, height);
  frame(marker).setTo(cv::Scalar(n & 255, (n >> 8) & 255, 250));
  return frame;
}

int SyntheticMarker(const cv::Mat& frame) {
  const int c = kMarkerOrigin + kMarkerSide / 2;
  if (frame.cols <= c || frame.rows <= c || frame.type() != CV_8UC3) return -1;
  const cv::Vec3b p = frame.at<cv::Vec3b>(c, c);
  if (p[2] < 240) return -1;
  return p[0] + 256 * p[1];
}
