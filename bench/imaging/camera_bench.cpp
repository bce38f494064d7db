// The camera's frame work at 640 x 480 on one core against the same OpenCV
// calls made directly, brightness and contrast against cv::add + convertTo
// and a 256-entry table, and the capture loop without its pause on the
// synthetic camera (frames per second as items per second).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/camera_capture.h"
#include "imaging/camera_frame.h"
#include "imaging/camera_source.h"
#include "platform/dialogs.h"

namespace {

// Built once on first use. The first call also limits OpenCV to one thread for every benchmark
// after it. Adding noise in [0, 40) to the synthetic frame saturates at the type's maximum, as
// OpenCV matrix addition does.
const cv::Mat& Grabbed() {
  static const cv::Mat frame = [] {
    cv::setNumThreads(1);
    cv::Mat f = SyntheticFrame(640, 480, 5);
    cv::Mat noise(f.size(), f.type());
    cv::randu(noise, 0, 40);
    return cv::Mat(f + noise);
  }();
  return frame;
}

// Indexed by state.range(0). DenseRange(0, 3) covers all four entries, and the cases in
// BM_DirectOpenCv follow the same order.
const CameraFilter kFilters[] = {CameraFilter::None, CameraFilter::Gaussian,
                                 CameraFilter::Bilateral, CameraFilter::HardEmboss};

void BM_FrameWork(benchmark::State& state) {
  const cv::Mat& grabbed = Grabbed();
  CameraFrameSettings settings;
  settings.filter = kFilters[state.range(0)];
  settings.filter_strength = 5;
  cv::Mat colour, grey;
  for (auto _ : state) {
    PrepareCameraFrame(grabbed, cv::Rect(0, 0, 640, 480), settings, colour, grey);
    benchmark::DoNotOptimize(colour.data);
  }
}
BENCHMARK(BM_FrameWork)->DenseRange(0, 3);

void BM_DirectOpenCv(benchmark::State& state) {
  const cv::Mat& grabbed = Grabbed();
  // The 5 x 5 kernel is used by case 3, applied by filter2D with an offset of 128 added to every
  // output.
  const cv::Mat k5 = (cv::Mat_<float>(5, 5) << -1, -1, -1, -1, 0, -1, -1, -1, 0, 1, -1, -1, 0, 1,
                      1, -1, 0, 1, 1, 1, 0, 1, 1, 1, 1);
  cv::Mat colour, out;
  for (auto _ : state) {
    // Copying the frame on every pass gives the in-place Gaussian the same input each time.
    grabbed(cv::Rect(0, 0, 640, 480)).copyTo(colour);
    switch (state.range(0)) {
      case 1: cv::GaussianBlur(colour, colour, cv::Size(5, 5), 0, 0, cv::BORDER_REPLICATE); break;
      case 2:
        // The bilateral filter cannot work in place, so it writes to out and the result is copied
        // back.
        cv::bilateralFilter(colour, out, 5, 10, 2, cv::BORDER_REPLICATE);
        out.copyTo(colour);
        break;
      case 3: cv::filter2D(colour, out, -1, k5, cv::Point(-1, -1), 128); out.copyTo(colour); break;
      default: break;
    }
    benchmark::DoNotOptimize(colour.data);
  }
}
BENCHMARK(BM_DirectOpenCv)->DenseRange(0, 3);

void BM_BrightnessContrast(benchmark::State& state) {
  cv::Mat frame = Grabbed().clone();
  for (auto _ : state) {
    Grabbed().copyTo(frame);
    AdjustBrightnessContrast(frame, 10, -50);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_BrightnessContrast);

// Adds 10 with saturation and then scales by 0.5 with rounding: 100 becomes 110, then 55.
void BM_AddConvertTo(benchmark::State& state) {
  cv::Mat frame = Grabbed().clone();
  for (auto _ : state) {
    Grabbed().copyTo(frame);
    cv::add(frame, cv::Scalar::all(10), frame);
    frame.convertTo(frame, -1, 0.5);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_AddConvertTo);

void BM_TableLookup(benchmark::State& state) {
  cv::Mat table(1, 256, CV_8U);
  // The table holds the same arithmetic precomputed per value: entry 0 is 5 and entry 100 is 55.
  for (int i = 0; i < 256; ++i) table.at<uchar>(i) = cv::saturate_cast<uchar>((i + 10) * 0.5);
  cv::Mat frame = Grabbed().clone();
  for (auto _ : state) {
    Grabbed().copyTo(frame);
    cv::LUT(frame, table, frame);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_TableLookup);

// The same do-nothing dialog service as in the calibration benchmark, installed only for the
// capture loop.
class SilentDialogs : public platform::DialogService {
 public:
  void Message(platform::BoxIcon, const std::string&, const std::string&) override {}
  platform::Answer Ask(platform::BoxIcon, const std::string&, const std::string&, bool) override {
    return platform::Answer::No;
  }
  std::optional<std::string> Prompt(const std::string&, const std::string&,
                                    const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> ChooseFiles(const platform::FileRequest&) override { return {}; }
};

// The real loop on this thread; the source fails after `frames` grabs,
// which ends it.
void BM_CaptureLoopUnpaced(benchmark::State& state) {
  cv::setNumThreads(1);
  SilentDialogs dialogs;
  platform::DialogService* previous = platform::InstallDialogService(&dialogs);
  // Without pacing, the loop runs as fast as the frames are produced, so the rate reflects the
  // frame work alone.
  CameraTimings.pace_passes = false;
  const int frames = 200;
  // The region matches the 400 x 400 passed to CameraCaptureLoop, and the previews are allocated
  // at the preview size for that region.
  CameraState.RoiWidth = CameraState.RoiHeight = 400;
  CameraState.InWindowPreview = 1;
  const cv::Size preview = CameraPreviewSize(400, 400);
  CameraState.ColorPreview = cv::Mat::zeros(preview, CV_8UC3);
  CameraState.GrayPreview = cv::Mat::zeros(preview, CV_8UC1);
  cv::Mat shown;
  // Stands in for the GUI thread: each post takes the mailed preview into shown, so the mailbox is
  // drained every frame.
  CameraGuiHooks.post = [&shown](CameraPost) { return CameraState.PreviewMail.Take(shown); };
  for (auto _ : state) {
    // Opens a fresh source every pass, because the previous one ended the loop by failing. The
    // fail count is frames + 1.
    CameraState.Capture =
        OpenStandInSource("synthetic:640x480@30,fail=" + std::to_string(frames + 1));
    CameraState.Running = 1;
    CameraCaptureLoop(0, 0, 400, 400);
  }
  // Each pass is counted as 200 frames, so items per second reads as frames per second.
  state.SetItemsProcessed(state.iterations() * frames);
  // Releases the source and restores the default hooks, timings and the previous dialog service,
  // so later benchmarks do not inherit this setup.
  CameraState.Capture.reset();
  CameraGuiHooks = CameraGuiHookSet{};
  CameraTimings = CameraTimingSet{};
  platform::InstallDialogService(previous);
}
BENCHMARK(BM_CaptureLoopUnpaced)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
