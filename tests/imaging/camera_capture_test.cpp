// The camera's start, capture thread and stop headless, with stand-in
// cameras and the scripted dialog seam: the ROI check, a missing camera, a
// video file to its end, saved frames, recording, a library refusal in the
// loop, the 3D display grid and start/stop cycles.
#include "imaging/camera_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "imaging/state.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "settings/state.h"
#include "support/read_only_folders.h"
#include "support/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;

class CameraCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unlike the calibration fixture, the folder is per process only; SetUp and TearDown still
    // clear it around each test.
    folder_ = (fs::temp_directory_path() / ("camera_capture_" + std::to_string(getpid()))).string();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    setenv("XDG_DOCUMENTS_DIR", folder_.c_str(), 1);
    CameraTimings = CameraTimingSet{0.0, true};
    // A 400 x 400 ROI, which explains the 400 x 400 saved frames, recorded frames and texture
    // below.
    CameraState.RoiWidth = CameraState.RoiHeight = 400;
    CameraState.RequestedWidth = CameraState.RequestedHeight = 0;
    CameraState.ColorMode = CameraColorMode::Rgb;
    CameraState.Filter = CameraFilter::None;
    SetCameraPanelValues(CameraPanelValues{});
    posts_ = 0;
    CameraGuiHooks = CameraGuiHookSet{};
    // The GUI's handlers take what was posted (here on the posting thread).
    CameraGuiHooks.post = [this](CameraPost kind) {
      if (kind == CameraPost::Preview) {
        ++posts_;
        CameraState.PreviewMail.Take(shown_preview_);
      } else if (kind == CameraPost::LiveWindow) {
        CameraState.LiveWindowMail.Take(shown_live_);
      }
      return true;
    };
    // Sets the grid resolution that DisplayGridAndKeptFrame checks.
    Settings.ImageToMeshResolution = 20;
  }
  void TearDown() override {
    // Stop runs before the hooks are cleared, because the post hook captures this and may
    // otherwise run during teardown.
    StopCameraCallback();
    CameraGuiHooks = CameraGuiHookSet{};
    CameraTimings = CameraTimingSet{};
    unsetenv("SORVANE_CAMERA0");
    unsetenv("XDG_DOCUMENTS_DIR");
    CurrentImage.release();
    fs::remove_all(folder_);
  }

  void UseCamera(const std::string& stand_in) { setenv("SORVANE_CAMERA0", stand_in.c_str(), 1); }
  // Starts the camera (answering "No": a camera, not a file).
  void Start() {
    dialogs_->answers.push_back(platform::Answer::No);
    StartCameraCallback();
  }
  // Waits until the thread has ended on its own.
  bool WaitForThreadEnd(double seconds = 60) {
    // Polls every 2 ms; returns false once the deadline passes, which defaults to 60 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!CameraState.ThreadDone) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Lets the loop run until `n` frames have been posted to the preview.
  void WaitForPosts(int n) {
    // Also stops when the thread ends, so a run that posts fewer than n frames cannot hang the
    // test.
    while (posts_ < n && !CameraState.ThreadDone)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::vector<std::string> Messages() { return dialogs_->MessageLog(); }

  testing_support::ScopedScriptedDialogs dialogs_;
  std::string folder_;
  std::atomic<int> posts_{0};
  cv::Mat shown_preview_, shown_live_;
};

TEST_F(CameraCaptureTest, RoiOutsideTheFrameIsRefusedAndReleased) {
  UseCamera("synthetic:640x480@30");
  CameraPanelValues panel;
  // roi_x = 300 plus a 400-wide ROI reaches 700 > 640, past the frame's right edge.
  panel.roi_x = 300;
  SetCameraPanelValues(panel);
  Start();
  EXPECT_EQ(Messages(), std::vector<std::string>{std::string("Warning|") + kCameraRoiBiggerText});
  EXPECT_EQ(dialogs_->boxes.back().icon, platform::BoxIcon::Warning);
  EXPECT_EQ(CameraState.Capture, nullptr);
  EXPECT_FALSE(CameraState.Thread.joinable());

  // At (0, 0) it fits, and so does a ROI as large as the frame.
  dialogs_->Clear();
  panel.roi_x = 0;
  SetCameraPanelValues(panel);
  Start();
  EXPECT_TRUE(Messages().empty());
  ASSERT_NE(CameraState.Capture, nullptr);
  // Waits for two posts but requires only one, in case the loop ends early.
  WaitForPosts(2);
  EXPECT_GE(posts_, 1);
  StopCameraCallback();
  EXPECT_EQ(CameraState.Capture, nullptr);
  // A ROI exactly the frame's 640 x 480 is accepted, so the bound is inclusive; the camera is left
  // running for TearDown to stop.
  CameraState.RoiWidth = 640;
  CameraState.RoiHeight = 480;
  Start();
  EXPECT_NE(CameraState.Capture, nullptr);
}

TEST_F(CameraCaptureTest, MissingCameraThroughTheV4l2Road) {
  // No stand-in and no video node here: the real road finds nothing. A
  // node number far beyond any machine's keeps the test true on one with
  // a camera.
  CameraPanelValues panel;
  // Node 99 is chosen so that no real device answers.
  panel.cam_argument = 99;
  SetCameraPanelValues(panel);
  Start();
  EXPECT_EQ(Messages(), std::vector<std::string>{std::string("Warning|") + kCameraInitText});
  EXPECT_EQ(CameraState.Capture, nullptr);
  EXPECT_EQ(CameraState.VideoFileMode, 0);

  // The 3D start opens the camera first, so the model stays.
  dialogs_->Clear();
  // MeshRecord is global state, so its path is saved here and restored at the end.
  const std::string title_before = MeshRecord.CurrentPath;
  MeshRecord.CurrentPath = "kept.png";
  StartCameraIn3DCallback();
  // A distinct 3D init warning, with the model's path untouched.
  EXPECT_EQ(Messages(), std::vector<std::string>{std::string("Warning|") + kCamera3DInitText});
  EXPECT_EQ(MeshRecord.CurrentPath, "kept.png");
  MeshRecord.CurrentPath = title_before;
}

TEST_F(CameraCaptureTest, EndOfFramesShowsOneMessageAndStopReleases) {
  UseCamera("synthetic:640x480@30,fail=4");
  Start();
  ASSERT_TRUE(WaitForThreadEnd());
  EXPECT_EQ(Messages(), std::vector<std::string>{std::string("Error|") + kCameraNoFrameText});
  EXPECT_NE(CameraState.Capture, nullptr) << "stalled: open until Stop";
  StopCameraCallback();
  EXPECT_EQ(CameraState.Capture, nullptr);
  EXPECT_TRUE(CameraState.ColorFrame.empty());
  // Stopping releases the capture and clears the frame without adding a second box.
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(CameraCaptureTest, SavedFramesAreNumbered) {
  UseCamera("synthetic:640x480@30");
  Start();
  const int first = CameraState.SavedImageCounter;
  for (int i = 0; i < 11; ++i) {
    const int before = CameraState.SavedImageCounter;
    SaveCameraImageCallback();
    while (CameraState.SaveRequested) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CameraState.SavedImageCounter, before + 1);
  }
  StopCameraCallback();
  const std::string images = folder_ + "/SORVANE SCANNER/CapturedImages/";
  EXPECT_EQ(first, 0);
  // The file name is "C_100000" followed by the counter in plain decimal: the eleventh save,
  // counter 10, writes "C_10000010.png".
  const cv::Mat eleventh = cv::imread(images + "C_10000010.png", cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(eleventh.empty());
  EXPECT_EQ(eleventh.size(), cv::Size(400, 400));
  // Counters 0 to 10 only: exactly eleven files.
  EXPECT_FALSE(fs::exists(images + "C_10000011.png"));
  EXPECT_EQ(Messages().size(), 11u);
  EXPECT_EQ(Messages()[0], "Information|Image has been saved.");
}

// The capture makes its two folders when they are missing (above); where
// one cannot be written in (a regular file of its name, which stops root
// too, or a read-only folder) a save and a recording say so, naming the file.
TEST_F(CameraCaptureTest, SavesWhereNothingCanBeWrittenSaySo) {
  UseCamera("synthetic:640x480@30");
  const std::string data = folder_ + "/SORVANE SCANNER/";
  std::vector<std::string> ways = {"a file"};
  // Root with its override of file modes writes there.
  if (testing_support::ReadOnlyFoldersRefuse()) ways.push_back("a read-only folder");
  for (const std::string& way : ways) {
    SCOPED_TRACE(way);
    fs::remove_all(data);
    fs::create_directories(data);
    // Puts a blocker in place of each folder the capture writes into.
    for (const char* name : {"CapturedImages", "CapturedVideos"}) {
      if (way == "a file") {
        std::ofstream(data + name) << "x";
      } else {
        fs::create_directory(data + name);
        fs::permissions(data + name, fs::perms::owner_read | fs::perms::owner_exec);
      }
    }
    dialogs_->Clear();
    const int saved = CameraState.SavedImageCounter;
    Start();
    SaveCameraImageCallback();
    while (CameraState.SaveRequested) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    StopCameraCallback();
    // A failed save leaves the counter unchanged, and the error names the path built from that
    // same counter.
    EXPECT_EQ(CameraState.SavedImageCounter, saved);
    const std::string image = data + "CapturedImages/C_100000" + std::to_string(saved) + ".png";
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error|" + platform::WriteFailureText(image)});
    EXPECT_EQ(dialogs_->boxes.back().icon, platform::BoxIcon::Error);

    dialogs_->Clear();
    CameraPanelValues panel;
    panel.record_video = panel.record_on = true;
    SetCameraPanelValues(panel);
    // The counter as it stands before Start names the file the recording would write.
    const std::string video =
        data + "CapturedVideos/CVideo" + std::to_string(CameraState.VideoCounter) + ".avi";
    Start();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error|" + platform::WriteFailureText(video)});
    EXPECT_EQ(CameraState.Capture, nullptr);
    // A recording that cannot open its file refuses the start entirely: no capture and no thread.
    EXPECT_FALSE(CameraState.Thread.joinable());
    // Resets the panel, so the next iteration's plain save run does not record.
    SetCameraPanelValues(CameraPanelValues{});
    for (const char* name : {"CapturedImages", "CapturedVideos"})
      if (fs::is_directory(data + name)) fs::permissions(data + name, fs::perms::owner_all);
  }
}

TEST_F(CameraCaptureTest, RecordingIsMjpgWithEveryFrameInRgbAndGray) {
  for (CameraColorMode mode : {CameraColorMode::Rgb, CameraColorMode::Gray}) {
    SCOPED_TRACE(int(mode));
    UseCamera("synthetic:640x480@30,fail=13");
    CameraState.ColorMode = mode;
    CameraPanelValues panel;
    panel.record_video = panel.record_on = true;
    SetCameraPanelValues(panel);
    // Read before Start, so the path below names the file this run writes.
    const int number = CameraState.VideoCounter;
    Start();
    ASSERT_TRUE(WaitForThreadEnd());
    StopCameraCallback();
    const std::string path = folder_ + "/SORVANE SCANNER/CapturedVideos/CVideo" +
                             std::to_string(number) + ".avi";
    // Forces the FFmpeg backend to read the AVI back.
    cv::VideoCapture video(path, cv::CAP_FFMPEG);
    ASSERT_TRUE(video.isOpened()) << path;
    const int fourcc = int(video.get(cv::CAP_PROP_FOURCC));
    EXPECT_EQ(fourcc, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'));
    int frames = 0;
    cv::Mat frame;
    while (video.read(frame)) {
      ++frames;
      EXPECT_EQ(frame.size(), cv::Size(400, 400));
    }
    EXPECT_EQ(frames, 12);
  }
}

TEST_F(CameraCaptureTest, LibraryRefusalInTheLoopEndsItAndANewStartWorks) {
  UseCamera("synthetic:640x480@30");
  CameraState.ColorMode = CameraColorMode::Gray;
  CameraState.Filter = CameraFilter::AdaptiveThreshold;
  CameraPanelValues panel;
  // An adaptive threshold with strength 4 makes the library call inside the loop fail; strength 5
  // runs.
  panel.filter_strength = 4;
  SetCameraPanelValues(panel);
  testing::internal::CaptureStdout();
  Start();
  ASSERT_TRUE(WaitForThreadEnd());
  // The library's complaint is printed to stdout, and this capture swallows it.
  EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
  EXPECT_EQ(Messages(),
            std::vector<std::string>{std::string("Error|") + kCameraSomethingWrongText});
  EXPECT_EQ(CameraState.Capture, nullptr) << "the thread released it";
  panel.filter_strength = 5;
  SetCameraPanelValues(panel);
  // Resets the count so the restarted loop must post three frames of its own.
  posts_ = 0;
  Start();
  ASSERT_NE(CameraState.Capture, nullptr);
  WaitForPosts(3);
  EXPECT_GE(posts_, 3);
}

TEST_F(CameraCaptureTest, DisplayGridAndKeptFrame) {
  UseCamera("synthetic:640x480@30");
  // A 5 x 5 sentinel that lets the test tell whether the capture overwrote the user's image.
  CurrentImage = cv::Mat(5, 5, CV_8UC1, cv::Scalar(7));
  // A plain run leaves the user's image alone.
  Start();
  WaitForPosts(1);
  StopCameraCallback();
  ASSERT_EQ(CurrentImage.size(), cv::Size(5, 5));

  StartCameraIn3DCallback();
  EXPECT_TRUE(Messages().empty());
  // A 20 by 20 grid: 400 vertices and 2 * 19 * 19 = 722 triangles.
  EXPECT_EQ(MeshRecord.VertexCount, 400);
  EXPECT_EQ(MeshRecord.TriangleCount, 722);
  EXPECT_TRUE(MeshRecord.CurrentPath.empty());
  // Polls until a texture frame has been taken or the thread has ended.
  while (CameraState.TextureMail.Take(CurrentImage) == false && !CameraState.ThreadDone)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  StopCameraCallback();
  ASSERT_EQ(CurrentImage.size(), cv::Size(400, 400));
  ASSERT_EQ(CurrentImage.type(), CV_8UC3);
  cv::Mat upright;
  cv::flip(CurrentImage, upright, 0);
  EXPECT_GE(SyntheticMarker(upright), 0) << "kept as the texture copy, bottom row first";
}

TEST_F(CameraCaptureTest, StartStopCycles) {
  UseCamera("synthetic:640x480@200");
  for (int i = 0; i < 100; ++i) {
    // Every tenth cycle (i = 9, 19, ...) uses the 3D start instead.
    if (i % 10 == 9) StartCameraIn3DCallback();
    else Start();
    ASSERT_NE(CameraState.Capture, nullptr) << i;
    // "InV" and "OutV" toggled while it runs.
    CameraState.InWindowPreview = i % 2;
    CameraState.LiveWindowShown = (i / 2) % 2;
    // Every third cycle lets the loop run 5 ms before stopping; the rest stop at once.
    if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    StopCameraCallback();
    ASSERT_EQ(CameraState.Capture, nullptr) << i;
  }
  EXPECT_TRUE(Messages().empty());
}

}  // namespace

namespace {

TEST_F(CameraCaptureTest, VideoFileIsPacedAtItsRateAndEndsWithOneMessage) {
  const std::string megamind = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";
  if (!fs::exists(megamind)) GTEST_SKIP() << "Debian's opencv-doc is not installed";
  // "Yes" answers that a file is wanted, and the queued file answer supplies the path.
  dialogs_->answers.push_back(platform::Answer::Yes);
  dialogs_->file_answers.push_back({megamind});
  const auto started = std::chrono::steady_clock::now();
  StartCameraCallback();
  ASSERT_NE(CameraState.Capture, nullptr);
  EXPECT_EQ(CameraState.VideoFileMode, 1);
  // The file's own rate is read and used for pacing.
  EXPECT_NEAR(CameraState.FileFps, 23.976, 0.001);
  ASSERT_TRUE(WaitForThreadEnd(120));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // 270 frames at trunc(1000 / 23.976) = 41 ms each.
  EXPECT_GE(seconds, 270 * 0.041);
  EXPECT_EQ(Messages(), std::vector<std::string>{std::string("Error|") + kCameraNoFrameText});
  // Box 0 is the camera-or-file question, and box 1 is the file dialog with this filter.
  EXPECT_EQ(dialogs_->boxes[1].request.filter, "AVI (*.avi)\t*.avi");
  // Each of the 270 frames is posted exactly once.
  EXPECT_EQ(posts_, 270);
  StopCameraCallback();
  EXPECT_EQ(CameraState.Capture, nullptr);
}

}  // namespace
