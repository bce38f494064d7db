/*
 * Creates and frees the PhaseMapSet matrices in four separate groups: object maps, reference maps,
 * the wrapped object copy and the wrapped reference copy. It also forms the depth as object minus
 * reference phase. cv::Mat::create keeps existing memory when size and type already match, so
 * freshly created maps hold leftover or undefined values. The exception is the reference
 * low-modulation mask, which is zeroed.
 */
#include "scanning/phase_maps.h"

#include <opencv2/core.hpp>

#include "scanning/scratch.h"
#include "scanning/state.h"

void AllocatePhaseMaps(int rows, int cols) {
  PhaseMapSet.TextureMap.create(rows, cols, CV_32FC3);
  PhaseMapSet.ObjectPhase.create(rows, cols, CV_32FC1);
  PhaseMapSet.ObjectValidMask.create(rows, cols, CV_8UC1);
  PhaseMapSet.ObjectLowModulationMask.create(rows, cols, CV_8UC1);
  PhaseMapSet.UnwrapStateMap.create(rows, cols, CV_32FC1);
}

// Scratch memory is freed before the maps, together with them.
void ReleasePhaseMaps() {
  // The unwrappers' work memory was sized for these maps.
  ReleaseScratchMemory();
  PhaseMapSet.TextureMap.release();
  PhaseMapSet.ObjectPhase.release();
  PhaseMapSet.ObjectValidMask.release();
  PhaseMapSet.ObjectLowModulationMask.release();
  PhaseMapSet.UnwrapStateMap.release();
}

void AllocateReferencePhaseMaps(int rows, int cols) {
  PhaseMapSet.ReferencePhase.create(rows, cols, CV_32FC1);
  PhaseMapSet.ReferenceValidMask.create(rows, cols, CV_8UC1);
  PhaseMapSet.ReferenceLowModulationMask.create(rows, cols, CV_8UC1);
  // The conversion reads the reference mask: nothing is rejected before a
  // set is wrapped into it.
  PhaseMapSet.ReferenceLowModulationMask.setTo(0);
}

void ReleaseReferencePhaseMaps() {
  PhaseMapSet.ReferencePhase.release();
  PhaseMapSet.ReferenceValidMask.release();
  PhaseMapSet.ReferenceLowModulationMask.release();
}

void AllocatePhaseDisplayCopies(int rows, int cols) {
  PhaseMapSet.WrappedObjectPhase.create(rows, cols, CV_32FC1);
}

void ReleasePhaseDisplayCopies() { PhaseMapSet.WrappedObjectPhase.release(); }

void AllocateWrappedReferenceCopy(int rows, int cols) {
  PhaseMapSet.WrappedReferencePhase.create(rows, cols, CV_32FC1);
}

void ReleaseWrappedReferenceCopy() { PhaseMapSet.WrappedReferencePhase.release(); }

// The CV_Assert checks throw cv::Exception when either map is empty, is not one-channel float, or
// differs in size. MakePhaseImage checks emptiness and size before calling. Example: object phase
// 3.25 and reference phase 1.0 give 2.25.
void ComputePhaseDepth(cv::Mat& destination) {
  const cv::Mat& object = PhaseMapSet.ObjectPhase;
  const cv::Mat& reference = PhaseMapSet.ReferencePhase;
  CV_Assert(!object.empty() && !reference.empty());
  CV_Assert(object.type() == CV_32FC1 && reference.type() == CV_32FC1);
  CV_Assert(object.size() == reference.size());
  destination.create(object.size(), CV_32FC1);
  for (int r = 0; r < object.rows; ++r) {
    const float* o = object.ptr<float>(r);
    const float* f = reference.ptr<float>(r);
    float* d = destination.ptr<float>(r);
    for (int c = 0; c < object.cols; ++c) d[c] = o[c] - f[c];
  }
}
