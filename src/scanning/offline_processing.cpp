#include "scanning/offline_processing.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "model/command_registry.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "scanning/flood_fill_unwrap.h"
#include "scanning/least_squares_unwrap.h"
#include "scanning/linear_unwrap.h"
#include "scanning/multilevel_unwrap.h"
#include "scanning/phase_maps.h"
#include "scanning/phase_wrapping.h"
#include "scanning/quality_unwrap.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/scratch.h"
#include "scanning/state.h"
#include "model/model_lifecycle.h"

namespace {

constexpr float kRatioThreshold = 0.5f;

const char* const kMissingImageText =
    "Ops! one of the phase images is missing! \n\nNote: the image sequence should be "
    "_1000000.jpg _1000001.jpg _1000002.jpg _1000003.jpg _1000004.jpg...";
const char* const kSizeText = "Ops! the phase images must all have the same size, at least 2 x 2: ";

// The module's values as they stand now; the start values while no module
// window answers.
ScanSetupValues ScanSetup() {
  ScanSetupValues v;
  if (ScanModuleHooks().read_setup) ScanModuleHooks().read_setup(v);
  return v;
}

// GN as the drivers use it: the typed value brought into 0..99, truncated.
int KernelSize(double gn) {
  if (!(gn >= 0)) gn = 0;  // NaN too
  if (gn > 99) gn = 99;
  return static_cast<int>(gn);
}

}  // namespace

void WrapPhaseSteps(int steps, const std::vector<cv::Mat>& p, const cv::Mat* colour,
                    cv::Mat& phase, cv::Mat* texture, cv::Mat& valid, cv::Mat& low, cv::Mat* copy,
                    float ratio, float range) {
  switch (steps) {
    case 3:
      WrappedPhase3Step(p[0], colour, p[1], p[2], phase, texture, valid, low, copy,
                        ratio, range);
      break;
    case 4:
      WrappedPhase4Step(p[0], colour, p[1], p[2], p[3], phase, texture, valid, low, copy,
                        ratio, range);
      break;
    case 5:
      WrappedPhase5Step(p[0], colour, p[1], p[2], p[3], p[4], phase, texture, valid, low, copy,
                        ratio, range);
      break;
    default:
      WrappedPhase7Step(p[0], colour, p[1], p[2], p[3], p[4], p[5], p[6], phase, texture, valid,
                        low, copy, ratio, range);
      break;
  }
}

namespace {

void UnwrapMultiLevelMaps(cv::Mat& phase, cv::Mat& valid, cv::Mat& low, bool write_states,
                          cv::Mat& q, QualityLevels& levels) {
  PhaseQualityMap(phase, valid, q);
  ComputeQualityLevels(q, levels);
  UnwrapMultiLevel(phase, valid, low, write_states, q, levels);
}

// Runs a path unwrapper over the reference maps. The pixels it did not reach
// keep a meaningless phase (0 or the wrapped value) while the object may
// reach them: they are marked low-modulation in the reference, so the
// conversion never subtracts them. The unwrapper records what it reached in
// the shared state map, which is then given back to the object.
template <class Unwrap>
void UnwrapReference(Unwrap unwrap) {
  PhaseMapSetState& m = PhaseMapSet;
  const cv::Mat object_states = m.UnwrapStateMap.clone();
  unwrap();
  m.ReferenceLowModulationMask.setTo(1, m.UnwrapStateMap != UnwrappedMark);
  object_states.copyTo(m.UnwrapStateMap);
}

// Unwraps the object (and the reference) by the first UnwrapAlgorithm flag
// that is set; returns the Done text, empty when no method is chosen.
std::string UnwrapByChoice(int steps, bool with_reference) {
  PhaseMapSetState& m = PhaseMapSet;
  const std::string step = std::to_string(steps) + "-step";
  const std::string head = "Phase has been wrapped using " + step + " and unwrapped using ";
  // The with-reference three-step set names its last two methods in the
  // singular, as it always has.
  const bool singular = with_reference && steps == 3;
  if (UnwrapAlgorithm.QualityG) {
    UnwrapQualityGuided(m.ObjectPhase, m.ObjectValidMask, m.ObjectLowModulationMask, true);
    if (with_reference) {
      UnwrapReference([&] {
        UnwrapQualityGuided(m.ReferencePhase, m.ReferenceValidMask, m.ReferenceLowModulationMask,
                            true);
      });
      AlignFringeOrder(m.ObjectPhase, m.ReferencePhase, m.UnwrapStateMap);
    }
    return head + "quality guided phase unwrapping algorithms!";
  }
  if (UnwrapAlgorithm.FloodFill) {
    UnwrapFloodFill(m.ObjectPhase, m.ObjectValidMask, m.ObjectLowModulationMask, true);
    if (with_reference) {
      UnwrapReference([&] {
        UnwrapFloodFill(m.ReferencePhase, m.ReferenceValidMask, m.ReferenceLowModulationMask, true);
      });
      AlignFringeOrder(m.ObjectPhase, m.ReferencePhase, m.UnwrapStateMap);
    }
    return head + "Flood-fill phase unwrapping algorithms!";
  }
  if (UnwrapAlgorithm.MultiLevel) {
    cv::Mat q(m.Height, m.Width, CV_32FC1);
    QualityLevels levels;
    UnwrapMultiLevelMaps(m.ObjectPhase, m.ObjectValidMask, m.ObjectLowModulationMask, true, q,
                         levels);
    if (with_reference) {
      UnwrapReference([&] {
        UnwrapMultiLevelMaps(m.ReferencePhase, m.ReferenceValidMask,
                             m.ReferenceLowModulationMask, true, q, levels);
      });
      AlignFringeOrder(m.ObjectPhase, m.ReferencePhase, m.UnwrapStateMap);
    }
    if (singular)
      return "Phase has been wrapped using 3-step algorithm and unwrapped using Multi-level "
             "Quality Guided phase unwrapping algorithm!";
    return head + "Multi-level Quality Guided phase unwrapping algorithms!";
  }
  if (UnwrapAlgorithm.Linear) {
    if (with_reference) {
      // With reference images "Linear" is the weighted least-squares solver;
      // its whole cycles are left as the solver leaves them.
      cv::Mat work(m.ObjectPhase.rows, m.ObjectPhase.cols, CV_32FC1);
      UnwrapPhaseLeastSquares(m.ObjectPhase, m.ObjectValidMask, m.ObjectLowModulationMask, work,
                              true, 1, 6, 20, 0.0f, true, 1);
      // The plane gets the object's 20 steps: after a single step parts of a
      // rendered reference plane stay whole cycles off (a third of the cap's
      // depths then miss by up to three times its height).
      UnwrapPhaseLeastSquares(m.ReferencePhase, m.ReferenceValidMask,
                              m.ReferenceLowModulationMask, work, false, 0, 1, 20, 0.0f, false, 0);
      // The solver stops after 20 steps with a smooth bias left, not the same
      // for object and plane (their weights differ): 1 to 3% of a raised
      // object's height in their difference. The measured wrapped phases
      // take it out.
      MakeCongruentToWrapped(m.ObjectPhase, m.WrappedObjectPhase, m.ObjectValidMask);
      MakeCongruentToWrapped(m.ReferencePhase, m.WrappedReferencePhase, m.ReferenceValidMask);
    } else {
      UnwrapLinear(m.ObjectPhase, m.ObjectValidMask, m.ObjectLowModulationMask, true);
    }
    if (singular)
      return "Phase has been wrapped using 3-step algorithm and unwrapped using Linear phase "
             "unwrapping algorithm!";
    return head + "Linear phase unwrapping algorithms!";
  }
  return std::string();
}

}  // namespace

std::string UnwrapObjectPhaseByChoice(int steps) { return UnwrapByChoice(steps, false); }

void UnwrapReferenceMapsByChoice() {
  PhaseMapSetState& m = PhaseMapSet;
  if (m.ReferencePhase.empty()) return;
  // The reached pixels are told through the shared state map: one of the
  // reference's size stands in while the object maps have another (or none).
  cv::Mat kept;
  const bool stand_in = m.UnwrapStateMap.size() != m.ReferencePhase.size() ||
                        m.UnwrapStateMap.type() != CV_32FC1;
  if (stand_in) {
    cv::swap(kept, m.UnwrapStateMap);
    m.UnwrapStateMap = cv::Mat::zeros(m.ReferencePhase.size(), CV_32FC1);
  }
  if (UnwrapAlgorithm.QualityG) {
    UnwrapReference([&] {
      UnwrapQualityGuided(m.ReferencePhase, m.ReferenceValidMask, m.ReferenceLowModulationMask,
                          true);
    });
  } else if (UnwrapAlgorithm.FloodFill) {
    UnwrapReference([&] {
      UnwrapFloodFill(m.ReferencePhase, m.ReferenceValidMask, m.ReferenceLowModulationMask, true);
    });
  } else if (UnwrapAlgorithm.MultiLevel) {
    cv::Mat q(m.ReferencePhase.rows, m.ReferencePhase.cols, CV_32FC1);
    QualityLevels levels;
    UnwrapReference([&] {
      UnwrapMultiLevelMaps(m.ReferencePhase, m.ReferenceValidMask, m.ReferenceLowModulationMask,
                           true, q, levels);
    });
  } else if (UnwrapAlgorithm.Linear) {
    UnwrapReference([&] {
      UnwrapLinear(m.ReferencePhase, m.ReferenceValidMask, m.ReferenceLowModulationMask, true);
    });
  }
  if (stand_in) cv::swap(kept, m.UnwrapStateMap);
}

namespace {

void ProcessChecked(int steps, bool with_reference, const std::vector<std::string>& names,
                    float ratio, float range) {
  const int K = with_reference ? 2 * steps + 1 : steps + 1;
  if (steps != 3 && steps != 4 && steps != 5 && steps != 7) return;
  if (static_cast<int>(names.size()) < K) return;

  // Stages for the progress bar: each file, the wrapping, the unwrapping.
  const float stages = static_cast<float>(K + 2);
  ProgressBegin();
  struct ProgressGuard {
    ~ProgressGuard() { ProgressEnd(); }
  } progress_guard;

  std::vector<cv::Mat> images(static_cast<std::size_t>(K));
  for (int i = 0; i < K; ++i) {
    images[static_cast<std::size_t>(i)] =
        cv::imread(names[static_cast<std::size_t>(i)],
                   i == steps ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
    if (images[static_cast<std::size_t>(i)].empty()) {
      platform::ShowMessage(platform::BoxIcon::Information, "Error", kMissingImageText);
      return;
    }
    ProgressUpdate(i + 1, stages);
  }
  // Every map is addressed at r * Width + c of image 0's size: a set of mixed
  // sizes would be read out of bounds.
  for (int i = 0; i < K; ++i) {
    const cv::Mat& image = images[static_cast<std::size_t>(i)];
    if (image.size() != images[0].size() || image.cols < 2 || image.rows < 2) {
      platform::ShowMessage(platform::BoxIcon::Error, "Error",
                            kSizeText + names[static_cast<std::size_t>(i)]);
      return;
    }
  }
  // Row 0 of every map is the bottom row of the photograph.
  for (cv::Mat& image : images) cv::flip(image, image, 0);

  PhaseMapSetState& m = PhaseMapSet;
  m.Width = images[0].cols;
  m.Height = images[0].rows;

  const int gn = KernelSize(ScanSetup().gn);
  if (gn % 2 == 1)
    for (cv::Mat& image : images)
      cv::GaussianBlur(image, image, cv::Size(gn, gn), 0, 0, cv::BORDER_REPLICATE);

  ReleasePhaseMaps();
  AllocatePhaseMaps(m.Height, m.Width);
  ReleasePhaseDisplayCopies();
  AllocatePhaseDisplayCopies(m.Height, m.Width);
  if (with_reference) {
    ReleaseReferencePhaseMaps();
    AllocateReferencePhaseMaps(m.Height, m.Width);
    ReleaseWrappedReferenceCopy();
    AllocateWrappedReferenceCopy(m.Height, m.Width);
  }

  {
    const std::vector<cv::Mat> object(images.begin(), images.begin() + steps);
    WrapPhaseSteps(steps, object, &images[static_cast<std::size_t>(steps)], m.ObjectPhase,
                   &m.TextureMap, m.ObjectValidMask, m.ObjectLowModulationMask,
                   &m.WrappedObjectPhase, ratio, range);
  }
  if (with_reference) {
    const std::vector<cv::Mat> reference(images.begin() + steps + 1, images.end());
    WrapPhaseSteps(steps, reference, nullptr, m.ReferencePhase, nullptr, m.ReferenceValidMask,
                   m.ReferenceLowModulationMask, &m.WrappedReferencePhase, ratio, range);
  }
  // The decoded images are not needed past the wrapping: released before the
  // unwrapper's scratch comes on top of them.
  std::vector<cv::Mat>().swap(images);
  ProgressUpdate(K + 1, stages);
  const std::string done = UnwrapByChoice(steps, with_reference);
  // The unwrappers keep their work memory for the next frame of a live scan;
  // an offline set is unwrapped once, and the points and the mesh come next.
  // The allocator keeps freed blocks below its (raised) mapping threshold:
  // they go back to the system here, before the scan buffers are made.
  ReleaseScratchMemory();
  malloc_trim(0);
  ProgressUpdate(K + 2, stages);
  if (!done.empty()) platform::ShowMessage(platform::BoxIcon::Information, "Done", done);
}

void ButtonCallback(int steps, bool with_reference) {
  ReferenceFreeMode = 0;
  ReferenceMode = 0;
  VirtualScanActive = 0;
  ScanningActive = 0;
  IdleScanUpdate = 1;
  const ScanSetupValues setup = ScanSetup();
  ProcessPhaseFiles(steps, with_reference, kRatioThreshold,
                    with_reference ? setup.reference_range : setup.range);
}

}  // namespace

std::vector<FileType> ImageFileTypeList(bool with_jpeg) {
  std::vector<FileType> types = {
      {"bmp (*.bmp)", "*.bmp"}, {"png (*.png)", "*.png"}, {"tif (*.tif)", "*.tif"},
      {"tiff (*.tiff)", "*.tiff"}, {"jpg (*.jpg)", "*.jpg"}, {"pgm (*.pgm)", "*.pgm"},
      {"ppm (*.ppm)", "*.ppm"}, {"pbm (*.pbm)", "*.pbm"}, {"dib (*.dib)", "*.dib"},
      {"ras (*.ras)", "*.ras"}, {"sr (*.sr)", "*.sr"},
  };
  if (with_jpeg) types.insert(types.begin() + 5, {"jpeg (*.jpeg)", "*.jpeg"});
  return types;
}

bool ChooseImageSavePath(std::string& path, std::string& extension) {
  ResetFileDialog();
  const std::vector<FileType> types = ImageFileTypeList();
  FileDialogRecord.Filter = FileTypeFilter(types);
  if (!ShowSaveFileDialog()) return false;
  const int index = FileDialogRecord.FilterIndex >= 1 &&
                            FileDialogRecord.FilterIndex <= static_cast<int>(types.size())
                        ? FileDialogRecord.FilterIndex
                        : 1;
  extension = types[static_cast<size_t>(index - 1)].pattern.substr(1);
  path = FileDialogRecord.Path;
  return true;
}

void ProcessPhaseFileSet(int steps, bool with_reference, const std::vector<std::string>& names,
                         float ratio, float range) {
  try {
    ProcessChecked(steps, with_reference, names, ratio, range);
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    platform::ShowError("Error", std::string("Ops! the phase images could not be processed: ") +
                                     e.err);
  }
}

void ProcessPhaseFiles(int steps, bool with_reference, float ratio, float range) {
  ResetFileDialog();
  FileDialogRecord.Filter = FileTypeFilter(ImageFileTypeList(steps == 4 && !with_reference));
  if (!ShowOpenFileDialog()) return;
  const int K = with_reference ? 2 * steps + 1 : steps + 1;
  ProcessPhaseFileSet(steps, with_reference, MakeNumberedFileNames(FileDialogRecord.Path, K), ratio,
                      range);
}

void ProcessPhaseFiles3Step(float r, float g) { ProcessPhaseFiles(3, false, r, g); }
void ProcessPhaseFiles4Step(float r, float g) { ProcessPhaseFiles(4, false, r, g); }
void ProcessPhaseFiles5Step(float r, float g) { ProcessPhaseFiles(5, false, r, g); }
void ProcessPhaseFiles7Step(float r, float g) { ProcessPhaseFiles(7, false, r, g); }
void ProcessPhaseFilesWithReference3Step(float r, float g) { ProcessPhaseFiles(3, true, r, g); }
void ProcessPhaseFilesWithReference4Step(float r, float g) { ProcessPhaseFiles(4, true, r, g); }
void ProcessPhaseFilesWithReference5Step(float r, float g) { ProcessPhaseFiles(5, true, r, g); }
void ProcessPhaseFilesWithReference7Step(float r, float g) { ProcessPhaseFiles(7, true, r, g); }

void ProcessPhaseFiles3StepCallback() { ButtonCallback(3, false); }
void ProcessPhaseFiles4StepCallback() { ButtonCallback(4, false); }
void ProcessPhaseFiles5StepCallback() { ButtonCallback(5, false); }
void ProcessPhaseFiles7StepCallback() { ButtonCallback(7, false); }
void ProcessPhaseFilesWithReference3StepCallback() { ButtonCallback(3, true); }
void ProcessPhaseFilesWithReference4StepCallback() { ButtonCallback(4, true); }
void ProcessPhaseFilesWithReference5StepCallback() { ButtonCallback(5, true); }
void ProcessPhaseFilesWithReference7StepCallback() { ButtonCallback(7, true); }

int AlignFringeOrder(cv::Mat& object_phase, const cv::Mat& reference_phase,
                     const cv::Mat& states) {
  if (object_phase.empty() || object_phase.size() != reference_phase.size() ||
      object_phase.size() != states.size() || object_phase.type() != CV_32FC1 ||
      reference_phase.type() != CV_32FC1 || states.type() != CV_32FC1)
    return 0;
  // The vote runs on every live set. The orders met in practice lie a few
  // cycles either side of 0: they are counted in a table, the rare others in
  // a map.
  constexpr long kSpan = 256;
  std::vector<long> near(2 * kSpan + 1, 0);
  std::map<long, long> far;
  for (int r = 0; r < object_phase.rows; ++r) {
    const float* o = object_phase.ptr<float>(r);
    const float* f = reference_phase.ptr<float>(r);
    const float* s = states.ptr<float>(r);
    for (int c = 0; c < object_phase.cols; ++c) {
      if (s[c] != UnwrappedMark) continue;
      const double d = static_cast<double>(o[c]) - static_cast<double>(f[c]);
      if (!(std::fabs(d) <= 1e9)) continue;  // also drops NaN
      // Rounded half away from zero; the halves are 0.5 from their order and
      // never vote, so how they round does not matter.
      const long n = static_cast<long>(d >= 0 ? d + 0.5 : d - 0.5);
      if (std::fabs(d - static_cast<double>(n)) > 0.05) continue;
      if (n >= -kSpan && n <= kSpan)
        ++near[size_t(n + kSpan)];
      else
        ++far[n];
    }
  }
  // The most votes; of equal counts the lowest order.
  long best = 0, best_votes = 0;
  auto consider = [&](long n, long count) {
    if (count > best_votes || (count == best_votes && count > 0 && n < best))
      best = n, best_votes = count;
  };
  for (long i = 0; i <= 2 * kSpan; ++i) consider(i - kSpan, near[size_t(i)]);
  for (const auto& [n, count] : far) consider(n, count);
  if (best != 0) object_phase -= static_cast<double>(best);
  return static_cast<int>(best);
}

void RegisterOfflineProcessingCommands() {
  RegisterCommand("ProcessPhaseFiles3StepCallback", ProcessPhaseFiles3StepCallback);
  RegisterCommand("ProcessPhaseFiles4StepCallback", ProcessPhaseFiles4StepCallback);
  RegisterCommand("ProcessPhaseFiles5StepCallback", ProcessPhaseFiles5StepCallback);
  RegisterCommand("ProcessPhaseFiles7StepCallback", ProcessPhaseFiles7StepCallback);
  RegisterCommand("ProcessPhaseFilesWithReference3StepCallback",
                  ProcessPhaseFilesWithReference3StepCallback);
  RegisterCommand("ProcessPhaseFilesWithReference4StepCallback",
                  ProcessPhaseFilesWithReference4StepCallback);
  RegisterCommand("ProcessPhaseFilesWithReference5StepCallback",
                  ProcessPhaseFilesWithReference5StepCallback);
  RegisterCommand("ProcessPhaseFilesWithReference7StepCallback",
                  ProcessPhaseFilesWithReference7StepCallback);
}
