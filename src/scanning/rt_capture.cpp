#include "scanning/rt_capture.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "scanning/live_scan.h"
#include "scanning/offline_processing.h"
#include "scanning/phase_maps.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/scan_grid.h"
#include "scanning/scan_mesh_filter.h"
#include "scanning/state.h"

CaptureImageSetState CaptureImageSet;
RtCaptureHookSet RtCaptureHooks;
int AlignPatchesOn = 0;
int OptimizedAlign = 1;
float PatchRadius = 5.0f;
float PatchIterations = 100.0f;

int ScanImageSize[2] = {640, 480};
int ScanRoiOffset[2] = {0, 0};
int ScanRenderSize[2] = {40000, 40000};

const char* const kResolutionChangedText =
    "Image resolution is changed. In order to start rendering again, press 'Start Point Cloud "
    "Rendering'.";

const char* const kReferenceResolutionText =
    "The reference image resolution should be same as the selected real-time camera image "
    "resolution.";

namespace {

const char* const kMissingReferenceText =
    "Ops! one of the phase images is missing! \n\nNote: the image sequence should be "
    "_1000000.jpg _1000001.jpg _1000002.jpg _1000003.jpg _1000004.jpg...";

// The capture thread's set (CaptureImageSet's slots) is guarded by FillMutex
// for the length of one hook call, so a release never pulls images from under
// a grab. A completed set is swapped into Pending under HandOffMutex; the GUI
// swaps it out into Work, which only it touches.
std::mutex FillMutex;
std::mutex HandOffMutex;
std::vector<cv::Mat> PendingSlots, WorkSlots;
cv::Mat PendingTexture, WorkTexture;
bool PendingFresh = false;
// The capture thread's memory of the last frame: its counter (a switch is
// posted once per frame number) and whether it waits at a switching frame.
int LastSwitchCounter = -1;
bool WaitingForSwitch = false;
// "Run Scan" asked for a set of its own: the next frame starts one.
std::atomic<bool> FreshSetAsked{false};
std::atomic<bool> ProcessingPosted{false};
int ProcessedSets = 0;
std::atomic<long> FramesRun{0}, FramesWaited{0}, SetsCompleted{0}, SetsSkipped{0};

ScanSetupValues ScanSetup() {
  ScanSetupValues v;
  if (ScanModuleHooks().read_setup) ScanModuleHooks().read_setup(v);
  return v;
}

void ZeroedSet(std::vector<cv::Mat>& slots, cv::Mat& texture, int steps, int width, int height) {
  slots.assign(size_t(steps), cv::Mat());
  for (cv::Mat& slot : slots) slot = cv::Mat::zeros(height, width, CV_8UC1);
  texture = cv::Mat::zeros(height, width, CV_8UC3);
}

void CaptureSize(int& width, int& height) {
  width = 400, height = 400;
  if (RtCaptureHooks.capture_size) RtCaptureHooks.capture_size(width, height);
}

void StoreScanPatch() {
  if (!MultiPatchMode || ScanCloud.ScanTriangleCount < 11) return;
  if (!RtCaptureHooks.multi_patches_on || !RtCaptureHooks.multi_patches_on()) return;
  if (RtCaptureHooks.store_patch) RtCaptureHooks.store_patch();
}

// The live mesh of the set; in multi-patch mode it stays out of the model.
void TriangulateSet() {
  if (!MultiPatchMode) {
    RunLiveMeshCycle();
    return;
  }
  ScanCloud.ScanTriangleCount = TriangulateScanStaging(TriangleAngleThreshold);
  if (MeshFilterOn)
    FilterScanMeshTriangles(TriangleAngleThreshold, kScanFilterOrientationCosine,
                            ScanCloud.ScanColors);
}

void ConvertSet(int steps, float range) {
  PhaseMapSetState& m = PhaseMapSet;
  for (const cv::Mat& slot : WorkSlots)
    if (slot.size() != m.ObjectPhase.size()) return;  // maps of another set: nothing to write into
  if (WorkTexture.size() != m.ObjectPhase.size() ||
      m.WrappedObjectPhase.size() != m.ObjectPhase.size())
    return;
  // The marks of the last set (or of whatever the maps' memory held) must
  // not mark pixels this set's unwrapping does not reach.
  m.UnwrapStateMap.setTo(0);
  WrapPhaseSteps(steps, WorkSlots, &WorkTexture, m.ObjectPhase, &m.TextureMap, m.ObjectValidMask,
                 m.ObjectLowModulationMask, &m.WrappedObjectPhase, 0.5f, range);
  const bool unwrapped = !UnwrapObjectPhaseByChoice(steps).empty();
  // Object and reference are unwrapped from seeds of their own: the object
  // carries its fringe order at the seed, which would lift the plane by whole
  // cycles.
  if (unwrapped && ReferenceMode && m.ReferencePhase.size() == m.ObjectPhase.size())
    AlignFringeOrder(m.ObjectPhase, m.ReferencePhase, m.UnwrapStateMap);
  ScanCloud.ScanVertexCount = UpdateScanCloud();
  if (!MultiPatchMode) {
    CopyScanColorsToModel();
    CopyScanPointsToModel();
  }
  if (ScanningActive && ScanPointUpdate) TriangulateSet();
  HookRedraw();
}

}  // namespace

int CaptureStepCount() {
  const CaptureImageSetState& s = CaptureImageSet;
  return s.Step3 ? 3 : s.Step4 ? 4 : s.Step5 ? 5 : s.Step7 ? 7 : 0;
}

void SetCaptureStepCount(int steps) {
  CaptureImageSet.Step3 = steps == 3;
  CaptureImageSet.Step4 = steps == 4;
  CaptureImageSet.Step5 = steps == 5;
  CaptureImageSet.Step7 = steps == 7;
}

PatternFrameStep PatternScheduleAt(int c, int steps, int delay) {
  PatternFrameStep step;
  if (steps <= 0 || delay <= 0) return step;
  const int end = (steps + 1) * delay;
  if (c >= end) {
    if (c == end) step.pattern = -1;
    step.grab = steps - 1;
    step.complete = true;
    return step;
  }
  if (c > 0 && c % delay == 0) {
    const int k = c / delay;  // 1..N
    step.pattern = k - 1;
    step.grab = k == 1 ? PatternFrameStep::kTexture : k - 2;
  }
  return step;
}

void SwitchPatternFrame(int counter) {
  const int steps = CaptureStepCount();
  if (!CaptureImageSet.RtScanning || steps == 0) return;
  const PatternFrameStep step = PatternScheduleAt(counter, steps, CaptureImageSet.PatternDelay);
  const bool again = counter == LastSwitchCounter;
  LastSwitchCounter = counter;
  if (again) return;
  if (step.pattern != PatternFrameStep::kNoSwitch && RtCaptureHooks.show_pattern)
    RtCaptureHooks.show_pattern(step.pattern);
}

void GrabPatternFrame(int* counter, const cv::Mat& color, const cv::Mat& gray) {
  std::lock_guard<std::mutex> fill(FillMutex);
  CaptureImageSetState& s = CaptureImageSet;
  const int steps = CaptureStepCount();
  if (!s.RtScanning || steps == 0 || int(s.CaptureSlots.size()) < steps) return;
  // A set taken for "Run Scan" holds frames taken after the press only:
  // frames of a set left half way when the capture stopped (the live scan
  // before "Multi-Patches", or a patch the object has since been moved from)
  // stay out of it. The screen goes blank for the texture frame, as after a
  // set.
  if (FreshSetAsked.exchange(false) && *counter != 0) {
    *counter = 0;
    LastSwitchCounter = -1;
    WaitingForSwitch = false;
    if (RtCaptureHooks.show_pattern) RtCaptureHooks.show_pattern(-1);
    return;
  }
  const PatternFrameStep step = PatternScheduleAt(*counter, steps, s.PatternDelay);
  ++FramesRun;
  const auto grab = [&] {
    if (step.grab == PatternFrameStep::kTexture) {
      if (color.size() == s.CaptureTexture.size() && color.type() == CV_8UC3)
        color.copyTo(s.CaptureTexture);
    } else if (step.grab >= 0) {
      cv::Mat& slot = s.CaptureSlots[size_t(step.grab)];
      if (gray.size() == slot.size() && gray.type() == CV_8UC1) gray.copyTo(slot);
    }
  };
  // A switching frame whose pattern is not on the screen yet: this frame
  // (still of the previous pattern) is grabbed once, and the counter waits.
  if (step.pattern != PatternFrameStep::kNoSwitch && RtCaptureHooks.pattern_on_show &&
      RtCaptureHooks.pattern_on_show() != step.pattern) {
    if (!WaitingForSwitch) grab();
    WaitingForSwitch = true;
    ++FramesWaited;
    return;
  }
  if (!WaitingForSwitch) grab();
  WaitingForSwitch = false;
  if (step.complete) {
    {
      std::lock_guard<std::mutex> lock(HandOffMutex);
      std::swap(s.CaptureSlots, PendingSlots);
      cv::swap(s.CaptureTexture, PendingTexture);
      if (PendingFresh) ++SetsSkipped;
      PendingFresh = true;
    }
    ++SetsCompleted;
    if (!ProcessingPosted.exchange(true))
      if (!RtCaptureHooks.post_processing || !RtCaptureHooks.post_processing())
        ProcessingPosted = false;
    // One set per "Run Scan" in multi-patch mode.
    if (MultiPatchMode) s.RtScanning = 0;
    *counter = -1;
  }
  ++*counter;
}

void AllocateCaptureImages(int width, int height) {
  const int steps = CaptureStepCount();
  if (steps == 0 || width <= 0 || height <= 0) return;
  {
    std::lock_guard<std::mutex> fill(FillMutex);
    std::lock_guard<std::mutex> lock(HandOffMutex);
    ZeroedSet(CaptureImageSet.CaptureSlots, CaptureImageSet.CaptureTexture, steps, width, height);
    ZeroedSet(PendingSlots, PendingTexture, steps, width, height);
    ZeroedSet(WorkSlots, WorkTexture, steps, width, height);
    PendingFresh = false;
    LastSwitchCounter = -1;
    WaitingForSwitch = false;
  }
  ReleasePhaseMaps();
  ReleasePhaseDisplayCopies();
  PhaseMapSet.Width = width;
  PhaseMapSet.Height = height;
  AllocatePhaseMaps(height, width);
  AllocatePhaseDisplayCopies(height, width);
}

void ReleaseCaptureImages() {
  if (CaptureStepCount() == 0) return;
  std::lock_guard<std::mutex> fill(FillMutex);
  std::lock_guard<std::mutex> lock(HandOffMutex);
  CaptureImageSet.CaptureSlots.clear();
  CaptureImageSet.CaptureTexture.release();
  PendingSlots.clear();
  PendingTexture.release();
  WorkSlots.clear();
  WorkTexture.release();
  PendingFresh = false;
}

bool ProcessCapturedSet() {
  ProcessingPosted = false;
  {
    std::lock_guard<std::mutex> lock(HandOffMutex);
    if (!PendingFresh) return false;
    std::swap(PendingSlots, WorkSlots);
    cv::swap(PendingTexture, WorkTexture);
    PendingFresh = false;
  }
  ++ProcessedSets;
  const int steps = CaptureStepCount();
  if (int(WorkSlots.size()) < steps || steps == 0) return true;
  try {
    if (ReferenceMode || ReferenceFreeMode) {
      const ScanSetupValues setup = ScanSetup();
      const bool with_reference =
          RtCaptureHooks.with_reference_on && RtCaptureHooks.with_reference_on();
      ConvertSet(steps, with_reference ? setup.reference_range : setup.range);
    }
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  bool saved = true;
  std::string folder;
  if (CaptureImageSet.SaveNextSet) {
    CaptureImageSet.SaveNextSet = 0;
    folder = platform::UserDataFolder() + "CapturedImages/";
    saved = SaveCaptureSet(folder, WorkSlots, WorkTexture);
  }
  StoreScanPatch();
  // Last: the box handles events while it is up, and the next sets are
  // processed meanwhile, in these same slots.
  if (!saved)
    platform::ShowError("Error", "The phase-shifting images could not be saved in " + folder);
  return true;
}

int ProcessedSetCount() { return ProcessedSets; }

RtCaptureCounts RtCaptureCounters() {
  RtCaptureCounts c;
  c.frames = FramesRun;
  c.waits = FramesWaited;
  c.completed = SetsCompleted;
  c.skipped = SetsSkipped;
  c.processed = ProcessedSets;
  return c;
}

bool SaveCaptureSet(const std::string& folder, const std::vector<cv::Mat>& slots,
                    const cv::Mat& texture) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const int n = int(slots.size());
  for (int k = 0; k <= n; ++k) {
    const cv::Mat& image = k < n ? slots[size_t(k)] : texture;
    const std::string name =
        folder + "step" + std::to_string(n) + "_" + std::to_string(1000000 + k) + ".bmp";
    bool written = false;
    try {
      written = !image.empty() && cv::imwrite(name, image);
    } catch (const cv::Exception&) {
      written = false;
    }
    if (!written) return false;
  }
  return true;
}

void SavePsImagesCallback() { CaptureImageSet.SaveNextSet = 1; }

void SetPatternDelay(int delay) { CaptureImageSet.PatternDelay = delay; }

void ProcessReferenceFileSet(float ratio, float range, int steps,
                             const std::vector<std::string>& names) {
  if ((steps != 3 && steps != 4 && steps != 5 && steps != 7) || int(names.size()) < steps) return;
  try {
    std::vector<cv::Mat> images(static_cast<size_t>(steps));
    for (int k = 0; k < steps; ++k) {
      images[size_t(k)] = cv::imread(names[size_t(k)], cv::IMREAD_GRAYSCALE);
      if (images[size_t(k)].empty()) {
        platform::ShowMessage(platform::BoxIcon::Information, "Error", kMissingReferenceText);
        return;
      }
    }
    // The maps are converted with the live object maps of the capture size;
    // a set of another size would be read past them.
    int width = 0, height = 0;
    CaptureSize(width, height);
    for (const cv::Mat& image : images)
      if (image.cols != width || image.rows != height) {
        platform::ShowError("Error", kReferenceResolutionText);
        return;
      }
    double gn = ScanSetup().gn;
    if (!(gn >= 0)) gn = 0;
    const int kernel = int(std::min(gn, 99.0));
    if (kernel % 2 == 1)
      for (cv::Mat& image : images)
        cv::GaussianBlur(image, image, cv::Size(kernel, kernel), 0, 0, cv::BORDER_REPLICATE);
    ReleaseReferencePhaseMaps();
    AllocateReferencePhaseMaps(height, width);
    ReleaseWrappedReferenceCopy();
    AllocateWrappedReferenceCopy(height, width);
    PhaseMapSetState& m = PhaseMapSet;
    WrapPhaseSteps(steps, images, nullptr, m.ReferencePhase, nullptr, m.ReferenceValidMask,
                   m.ReferenceLowModulationMask, &m.WrappedReferencePhase, ratio, range);
    std::vector<cv::Mat>().swap(images);
    UnwrapReferenceMapsByChoice();
    platform::ShowMessage(
        platform::BoxIcon::Information, "Done",
        "Phase of Reference images have been wrapped and unwrapped successfully!");
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    platform::ShowError("Error",
                        std::string("Ops! the phase images could not be processed: ") + e.err);
  }
}

void ProcessReferenceFiles(float ratio, float range, int steps) {
  ResetFileDialog();
  FileDialogRecord.Filter = FileTypeFilter(ImageFileTypeList());
  if (!ShowOpenFileDialog()) return;
  ProcessReferenceFileSet(ratio, range, steps, MakeNumberedFileNames(FileDialogRecord.Path, steps));
}

void PrepareScanImageSize(int x, int y, int width, int height) {
  ScanRoiOffset[0] = x, ScanRoiOffset[1] = y;
  ScanImageSize[0] = width, ScanImageSize[1] = height;
  if (width > ScanRenderSize[0] || height > ScanRenderSize[1]) {
    // The live maps and grid were made for the smaller size.
    ScanRenderingOn = ScanPointDisplay = ScanPointUpdate = 0;
    ReferenceMode = ReferenceFreeMode = VirtualScanActive = 0;
    if (IdleScanUpdate)
      platform::ShowMessage(platform::BoxIcon::Information, "Warning", kResolutionChangedText);
  }
  ScanRenderSize[0] = width, ScanRenderSize[1] = height;
}

void RunScanCallback() {
  FreshSetAsked = true;
  CaptureImageSet.RtScanning = 1;
}

void RegisterRtCaptureSteps() {
  RegisterShutdownStep("scanning.capture_images", [] {
    ReleaseCaptureImages();
    SetCaptureStepCount(0);
  });
}
