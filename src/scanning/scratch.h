#pragma once
// Work memory of the unwrappers, kept between calls so that a run of sets of
// one size (real-time scanning) does not fault in fresh pages on every call.
// It is given back with the object phase maps (ReleasePhaseMaps). GUI thread
// only, like the maps themselves.
#include <cstddef>

enum class Scratch {
  QualityMap,
  VarianceX,
  VarianceY,
  WalkPixels,
  WalkState,
  WalkQueue,
  SweepQuality,
  SweepCycles,
  Count
};

// At least bytes of memory for the slot, contents undefined; the previous
// contents of the slot are gone. Throws std::bad_alloc when it cannot be had.
void* ScratchMemory(Scratch slot, size_t bytes);

template <class T>
T* ScratchArray(Scratch slot, size_t count) {
  return static_cast<T*>(ScratchMemory(slot, count * sizeof(T)));
}

void ReleaseScratchMemory();
