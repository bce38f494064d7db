// The capture sources: the stand-ins chosen by SORVANE_CAMERA<N>, their
// refusals, and the V4L2 node choice on a recorded capability list.
#include "imaging/camera_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <linux/videodev2.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

// With fail=3 the third grab returns false and with throw=5 the fifth throws. The failed grab
// still uses frame number 2, so the grab after it carries marker 3.
TEST(CameraSource, SyntheticFramesAndRequests) {
  auto source = OpenStandInSource("synthetic:640x480@30,fail=3,throw=5");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Get(kCapturePropFrameWidth), 640);
  EXPECT_EQ(source->Get(kCapturePropFrameHeight), 480);
  EXPECT_EQ(source->Get(kCapturePropFps), 30);
  cv::Mat frame;
  ASSERT_TRUE(source->Grab(frame));
  EXPECT_EQ(frame.size(), cv::Size(640, 480));
  EXPECT_EQ(SyntheticMarker(frame), 0);
  ASSERT_TRUE(source->Grab(frame));
  EXPECT_EQ(SyntheticMarker(frame), 1);
  EXPECT_FALSE(source->Grab(frame)) << "grab 3 fails on request";
  ASSERT_TRUE(source->Grab(frame));
  EXPECT_EQ(SyntheticMarker(frame), 3);
  EXPECT_THROW(source->Grab(frame), std::runtime_error);
  // A requested size is taken, as a camera would.
  EXPECT_TRUE(source->Set(kCapturePropFrameWidth, 320));
  EXPECT_TRUE(source->Set(kCapturePropFrameHeight, 240));
  // Both sides are set before this grab, which then comes out at 320 x 240.
  ASSERT_TRUE(source->Grab(frame));
  EXPECT_EQ(frame.size(), cv::Size(320, 240));
  cv::Mat flipped;
  cv::flip(frame, flipped, 0);
  EXPECT_EQ(SyntheticMarker(flipped), -1) << "the marker tells which way is up";
}

TEST(CameraSource, PacedSyntheticGrabsWaitForTheirFrameTime) {
  auto source = OpenStandInSource("synthetic:64x48@20,paced");
  ASSERT_NE(source, nullptr);
  cv::Mat frame;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(source->Grab(frame));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // At 20 frames per second the period is 0.05 s. The first grab is immediate, so five grabs take
  // at least 4 x 0.05 = 0.2 s; the bound leaves 0.01 s for clock rounding.
  EXPECT_GE(seconds, 0.19) << "five frames at 20 per second span four periods";
  // Pacing delays grabs but drops none: the fifth frame is still number 4.
  EXPECT_EQ(SyntheticMarker(frame), 4);
}

TEST(CameraSource, MalformedStandInsOpenNothing) {
  // The rejects, in order: no rate, a zero width, an unknown option, a failure at grab 0, an
  // unknown scheme, no scheme at all, and video and series files that do not exist.
  for (const char* bad : {"synthetic:640x480", "synthetic:0x480@30", "synthetic:640x480@30,x=1",
                          "synthetic:640x480@30,fail=0", "webcam:1", "nothing",
                          "video:/no/such/file.avi", "series:/no/such/f_%03d.png"}) {
    EXPECT_EQ(OpenStandInSource(bad), nullptr) << bad;
  }
}

TEST(CameraSource, CameraIndexPicksItsStandIn) {
  // The process id keeps parallel runs of the suite out of each other's folder.
  const std::string folder = (std::filesystem::temp_directory_path() /
                              ("camera_series_" + std::to_string(getpid())))
                                 .string();
  std::filesystem::create_directories(folder);
  for (int i = 0; i < 3; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/f_%03d.png", i);
    // The frames carry markers 10, 11 and 12, so each grab can be matched to its file in order.
    ASSERT_TRUE(cv::imwrite(folder + name, SyntheticFrame(96, 64, 10 + i)));
  }
  setenv("SORVANE_CAMERA7", ("series:" + folder + "/f_%03d.png").c_str(), 1);
  auto source = OpenCameraSource(7);
  ASSERT_NE(source, nullptr);
  cv::Mat frame;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(source->Grab(frame));
    EXPECT_EQ(SyntheticMarker(frame), 10 + i);
  }
  EXPECT_FALSE(source->Grab(frame)) << "the series has ended";
  unsetenv("SORVANE_CAMERA7");
  std::filesystem::remove_all(folder);
  // A negative index opens nothing.
  EXPECT_EQ(OpenCameraSource(-1), nullptr);
}

TEST(CameraSource, CaptureNodeChoice) {
  // A laptop's webcam (capture node and its metadata node), a USB camera
  // likewise, an output-only loopback and an old driver without device caps.
  const unsigned all = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING |
                       V4L2_CAP_DEVICE_CAPS;
  // Each entry gives the node's number, the capabilities reported for the whole device, then the
  // node's own device capabilities.
  const std::vector<VideoNodeCaps> nodes = {
      {3, all, V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING},
      {0, all, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING},
      {1, all, V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING},
      {2, all, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING},
      {5, V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_DEVICE_CAPS, V4L2_CAP_VIDEO_OUTPUT},
      {7, V4L2_CAP_VIDEO_CAPTURE, 0},
  };
  // The choice goes by node number, not by list order. The capture nodes are 0, 2 and 7, so camera
  // indices 0, 1 and 2 land on them. Metadata nodes 1 and 3 and output node 5 are skipped. Node 7
  // counts through its overall capabilities, because it reports no device caps.
  EXPECT_EQ(SelectCaptureNode(nodes, 0), 0);
  EXPECT_EQ(SelectCaptureNode(nodes, 1), 2);
  EXPECT_EQ(SelectCaptureNode(nodes, 2), 7);
  // A fourth capture node does not exist, and an empty list has none at all.
  EXPECT_EQ(SelectCaptureNode(nodes, 3), -1);
  EXPECT_EQ(SelectCaptureNode({}, 0), -1);
}

}  // namespace
