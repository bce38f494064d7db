// The camera calibration of 15 rendered 640 x 480 boards (16 x 13 squares)
// against the same OpenCV calls alone (reading, corner search and
// refinement, drawing, calibration, the extrinsics image's pose and its
// undistortion), without the reports, the boxes and the bookkeeping.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "chessboard_render.h"
#include "imaging/camera_calibration.h"
#include "platform/dialogs.h"

namespace {

namespace fs = std::filesystem;

// Gives the non-interactive answer to everything: no message is shown, every question gets No,
// every prompt gets no text and every file chooser gets an empty list. Calibration therefore never
// waits for input.
class SilentDialogs : public platform::DialogService {
 public:
  void Message(platform::BoxIcon, const std::string&, const std::string&) override {}
  platform::Answer Ask(platform::BoxIcon, const std::string&, const std::string&, bool) override {
    return platform::Answer::No;
  }
  std::optional<std::string> Prompt(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> ChooseFiles(const platform::FileRequest&) override { return {}; }
};

// Writes the rendered boards into a temporary folder named by process id, so concurrent runs do
// not collide. It points XDG_DOCUMENTS_DIR at a docs folder inside it, overwriting any value. It
// then installs its own dialogs member by address, so the service stays valid only while this
// object lives.
struct Series {
  Series() {
    fs::create_directories(folder / "docs");
    ::setenv("XDG_DOCUMENTS_DIR", (folder / "docs").c_str(), 1);
    names = chessboard_render::WriteSeries(folder.string(), "img", "png");
    platform::InstallDialogService(&dialogs);
  }
  // Removing the folder also removes the board images and anything written under docs.
  ~Series() { fs::remove_all(folder); }
  fs::path folder = fs::temp_directory_path() / ("sorvane_bench_boards_" + std::to_string(::getpid()));
  std::vector<std::string> names;
  SilentDialogs dialogs;
};

// The static is built on the first call, before either timing loop starts, so writing the boards
// is never timed. Both benchmarks then share it until program exit.
const Series& Boards() {
  static const Series series;
  return series;
}

void BM_CalibrateIntrinsics(benchmark::State& state) {
  const Series& s = Boards();
  for (auto _ : state) {
    cv::Mat k;
    // The 15 and 12 are the inner corners of the 16 x 13 squares (one fewer each way), and 14.0 is
    // the same square size that the direct path gives to FillChessboardObjectPoints.
    CalibrateIntrinsics(2, s.names, 15, 640, 480, 15, 12, 14.0f, &k);
    benchmark::DoNotOptimize(k.data);
  }
}
BENCHMARK(BM_CalibrateIntrinsics)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCvCallsAlone(benchmark::State& state) {
  const Series& s = Boards();
  const cv::Size pattern(15, 12);
  const cv::TermCriteria refine(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.1);
  // 15 x 12 = 180 corners. The reshape turns the points into 180 rows of 3 channels, one row per
  // corner, in the form calibrateCamera and solvePnP accept.
  const cv::Mat board = FillChessboardObjectPoints(1, 15, 12, 14.0f).reshape(3, 180);
  for (auto _ : state) {
    std::vector<cv::Mat> objects;
    std::vector<std::vector<cv::Point2f>> images;
    cv::Mat gray, drawing;
    for (const std::string& name : s.names) {
      const cv::Mat color = cv::imread(name, cv::IMREAD_COLOR);
      color.copyTo(drawing);
      cv::cvtColor(color, gray, cv::COLOR_BGR2GRAY);
      std::vector<cv::Point2f> corners;
      // Flag 7 combines adaptive threshold, image normalisation and quad filtering. A board where
      // no corners are found is skipped, so calibration may get fewer than 15 views.
      if (!cv::findChessboardCorners(gray, pattern, corners, 7)) continue;
      cv::cornerSubPix(gray, corners, pattern, cv::Size(-1, -1), refine);
      cv::drawChessboardCorners(drawing, pattern, corners, true);
      images.push_back(corners);
      objects.push_back(board);
    }
    cv::Mat k, d, rvec, tvec, rotation, undistorted;
    std::vector<cv::Mat> rvecs, tvecs;
    // CALIB_FIX_K3 keeps k3 at zero, so taking columns 0 to 3 below passes k1, k2, p1 and p2 to
    // solvePnP and undistort.
    cv::calibrateCamera(objects, images, cv::Size(640, 480), k, d, rvecs, tvecs, cv::CALIB_FIX_K3,
                        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, DBL_EPSILON));
    // The extrinsics image is the third board (index 2). It is read and searched again, as the
    // calibration does, and the result of the search is not checked.
    const cv::Mat color = cv::imread(s.names[2], cv::IMREAD_COLOR);
    cv::cvtColor(color, gray, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point2f> corners;
    cv::findChessboardCorners(gray, pattern, corners, 7);
    cv::cornerSubPix(gray, corners, pattern, cv::Size(-1, -1), refine);
    cv::solvePnP(board, corners, k, d.colRange(0, 4), rvec, tvec);
    cv::Rodrigues(rvec, rotation);
    cv::undistort(gray, undistorted, k, d.colRange(0, 4));
    benchmark::DoNotOptimize(undistorted.data);
  }
}
BENCHMARK(BM_OpenCvCallsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
