#pragma once
// Creation and release of the PhaseMapSet groups, and the phase-difference
// (depth) map. Creating a group does not release the old one: callers release
// first. Matrix creation failures surface as the image library's exception.
#include <opencv2/core/mat.hpp>

// TextureMap, ObjectPhase, ObjectValidMask, ObjectLowModulationMask and
// UnwrapStateMap at rows x cols.
void AllocatePhaseMaps(int rows, int cols);
void ReleasePhaseMaps();
// ReferencePhase, ReferenceValidMask, ReferenceLowModulationMask.
void AllocateReferencePhaseMaps(int rows, int cols);
void ReleaseReferencePhaseMaps();
// WrappedObjectPhase.
void AllocatePhaseDisplayCopies(int rows, int cols);
void ReleasePhaseDisplayCopies();
// WrappedReferencePhase.
void AllocateWrappedReferenceCopy(int rows, int cols);
void ReleaseWrappedReferenceCopy();

// destination = ObjectPhase - ReferencePhase, element by element. Both maps
// must exist with the same size; the destination is (re)made a one-channel
// float matrix of that size.
void ComputePhaseDepth(cv::Mat& destination);
