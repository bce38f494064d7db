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
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

// The capture library's property numbers.
constexpr int kCapturePropFrameWidth = 3;
constexpr int kCapturePropFrameHeight = 4;
constexpr int kCapturePropFps = 5;

class CameraSource {
 public:
  virtual ~CameraSource() = default;
  // The next frame (owned by the source until the next grab); false when
  // none comes.
  virtual bool Grab(cv::Mat& frame) = 0;
  // A property by the library's number; 0 when it has none.
  virtual double Get(int property) const = 0;
  virtual bool Set(int property, double value) = 0;
};

// Camera `index` ("Cam Argument"): its stand-in when SORVANE_CAMERA<index>
// is set, else the index-th video node that offers capture; null when
// nothing opens.
std::unique_ptr<CameraSource> OpenCameraSource(int index);
// A video file; null when it does not open.
std::unique_ptr<CameraSource> OpenVideoFileSource(const std::string& path);
// A stand-in from its description (above); null when it is malformed or
// does not open.
std::unique_ptr<CameraSource> OpenStandInSource(const std::string& description);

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
