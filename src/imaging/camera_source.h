#pragma once
// Where the capture thread's frames come from: a camera through the V4L2
// back end, a video file through FFmpeg, or a stand-in for camera N named by
// the environment variable SORVANE_CAMERA<N> (there is no camera on a build
// machine):
//   video:<path>               a video file, read at its own frame rate
//   series:<printf pattern>    an image series, e.g. /tmp/f_%03d.png
//   synthetic:<W>x<H>@<fps>[,fail=<n>][,throw=<n>][,paced]
//                              a generated pattern with a marker; grab n
//                              fails (fail=) or throws (throw=), counted from 1;
//                              paced: a grab waits for the next frame at the
//                              rate, as a camera's does (else it never waits)
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

// The capture library's property numbers.
constexpr int kCapturePropFrameWidth = 3;
constexpr int kCapturePropFrameHeight = 4;
constexpr int kCapturePropFps = 5;
constexpr int kCapturePropExposure = 15;
constexpr int kCapturePropConvertRgb = 16;
constexpr int kCapturePropAutoExposure = 21;
constexpr int kCapturePropSettings = 37;

// One driver control as the device describes it (VIDIOC_QUERYCTRL, its menu
// items from VIDIOC_QUERYMENU).
struct CameraControl {
  enum class Kind { Integer, Boolean, Menu, Other };
  unsigned id = 0;
  std::string name;
  Kind kind = Kind::Integer;
  int minimum = 0, maximum = 0, step = 1, default_value = 0, value = 0;
  bool disabled = false, read_only = false;
  std::vector<std::pair<int, std::string>> items;  // menus: index and name
};
// The controls a settings window offers: enabled, writable integers,
// booleans and menus, in the device's order.
std::vector<CameraControl> EditableControls(const std::vector<CameraControl>& all);

class CameraSource {
 public:
  virtual ~CameraSource() = default;
  // The next frame (owned by the source until the next grab); false when
  // none comes.
  virtual bool Grab(cv::Mat& frame) = 0;
  // A property by the library's number; 0 when it has none.
  virtual double Get(int property) const = 0;
  virtual bool Set(int property, double value) = 0;
  // The driver's controls; false when the source has no driver (a video
  // file, an image series).
  virtual bool Controls(std::vector<CameraControl>& controls) const {
    controls.clear();
    return false;
  }
  virtual bool SetControl(unsigned id, int value) {
    (void)id, (void)value;
    return false;
  }
};

// The V4L2 back end's reading of the settings dialog's properties: "convert
// to RGB" is never sent (the back end then stops decoding), auto exposure 0/1
// is manual/aperture priority (1/3), and exposure in log2 seconds is the
// absolute exposure in 100 us units.
bool V4l2PropertySent(int property);
double V4l2ToDriver(int property, double value);
double V4l2FromDriver(int property, double value);
// The controls of an open V4L2 descriptor.
std::vector<CameraControl> QueryV4l2Controls(int fd);

// Camera `index` ("Cam Argument"): its stand-in when SORVANE_CAMERA<index>
// is set, else the index-th video node that offers capture; null when
// nothing opens.
std::unique_ptr<CameraSource> OpenCameraSource(int index);
// A video file; null when it does not open.
std::unique_ptr<CameraSource> OpenVideoFileSource(const std::string& path);
// A stand-in from its description (above); null when it is malformed or
// does not open.
std::unique_ptr<CameraSource> OpenStandInSource(const std::string& description);
// Further stand-in kinds ("<kind>:<rest>"), which parts of the program above
// this layer provide (the scanner's camera that sees the projector).
using StandInFactory = std::function<std::unique_ptr<CameraSource>(const std::string& rest)>;
void RegisterStandInKind(const std::string& kind, StandInFactory factory);

// What a video node says of itself (VIDIOC_QUERYCAP).
struct VideoNodeCaps {
  int node = 0;  // N of /dev/videoN
  unsigned capabilities = 0;
  unsigned device_caps = 0;
};
// The node number of the index-th node (counted from 0, in node order) that
// offers video capture, or -1. Metadata nodes, which the same camera adds
// beside its capture node, are skipped.
int SelectCaptureNode(std::vector<VideoNodeCaps> nodes, int index);
// The /dev/video* nodes of this machine with their capabilities.
std::vector<VideoNodeCaps> ListVideoNodes();

// The synthetic source's frame n (from 0): a smooth pattern with a marker
// square at the top left whose blue and green tell n (n & 255, n >> 8 &
// 255) and whose red is 250. Tests read frames back with it.
cv::Mat SyntheticFrame(int width, int height, int n);
// The frame number the marker of a frame (in its own orientation) tells.
int SyntheticMarker(const cv::Mat& frame);
