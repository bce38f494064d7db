#pragma once
// Allocation of model-sized arrays. Every allocation of the model and of the
// scanner buffers goes through here so that failure is a null result (never an
// exception) and can be provoked in tests: with the environment variable
// SORVANE_FAIL_ALLOCATION=N the N-th call (counted from 1 in the process) fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Raw bytes; zero bytes give a valid (non-null) empty allocation.
void* ModelAllocateBytes(size_t bytes, bool zeroed);

// Asks the kernel to back the 2 MiB-aligned interior of a large array with
// huge pages: a model-sized array then costs a few hundred page faults on
// first touch instead of hundreds of thousands. Arrays under 4 MiB are left
// alone. ModelAllocateBytes does it for every large allocation.
void AdviseHugePages(void* p, size_t bytes);

// The number of allocations made so far (for tests of the failure seam).
int64_t ModelAllocationCount();
// Counts one allocation without making it: false when the armed failure falls
// on it. For blocks that are handed out again instead of allocated, so that
// the seam numbers the allocations as if they were fresh.
bool CountModelAllocation();
// Overrides SORVANE_FAIL_ALLOCATION: fail the n-th allocation from now on
// (0 disables).
void SetModelAllocationFailure(int64_t nth_from_now);

// count elements, all bytes zero.
template <class T>
T* ModelAllocateZeroed(int64_t count) {
  if (count < 0) return nullptr;
  return static_cast<T*>(ModelAllocateBytes(sizeof(T) * static_cast<size_t>(count), true));
}

// count elements, each set to value.
template <class T>
T* ModelAllocateFilled(int64_t count, const T& value) {
  if (count < 0) return nullptr;
  T* p = static_cast<T*>(ModelAllocateBytes(sizeof(T) * static_cast<size_t>(count), false));
  if (p)
    for (int64_t i = 0; i < count; ++i) p[i] = value;
  return p;
}

// count elements, contents undefined (for arrays about to be overwritten).
template <class T>
T* ModelAllocateUninitialized(int64_t count) {
  if (count < 0) return nullptr;
  return static_cast<T*>(ModelAllocateBytes(sizeof(T) * static_cast<size_t>(count), false));
}

template <class T>
void ModelFree(T*& p) {
  std::free(p);
  p = nullptr;
}

// One freed model block held for the next allocation it can serve: a
// model-sized table that is freed and built again (the triangle table after
// every edit) then reuses pages that are already mapped instead of faulting,
// and having the kernel clear, fresh ones. Allocate counts as one allocation
// of the failure seam, returns undefined contents (null on failure) and hands
// out the held block when the request fits in it and fills at least half of
// it; otherwise the held block is freed first. Keep takes a malloc'd block,
// freeing the one held before (null changes nothing). A held block lives until the
// next Allocate that cannot use it, Drop, or the holder's end.
class RecycledModelBlock {
 public:
  RecycledModelBlock() = default;
  RecycledModelBlock(const RecycledModelBlock&) = delete;
  RecycledModelBlock& operator=(const RecycledModelBlock&) = delete;
  ~RecycledModelBlock() { Drop(); }
  void* Allocate(size_t bytes);
  void Keep(void* p);
  void Drop();
  const void* held() const { return held_; }

 private:
  void* held_ = nullptr;
  size_t capacity_ = 0;
};
