/*
 * Implements the allocation seam. Every counted allocation increments a process-wide counter, and
 * the call whose number equals the armed failure index returns null instead of memory. That index
 * is read once from the environment, and it can be re-armed relative to the current count. Large
 * blocks are advised onto huge pages. RecycledModelBlock holds one freed block and hands it back
 * to a later request of similar size.
 */
#include "model/model_alloc.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

int64_t allocation_count = 0;
int64_t fail_at = -1;  // -1: not read from the environment yet; 0: never

void ReadFailureSetting() {
  if (fail_at >= 0) return;
  fail_at = 0;
  if (const char* s = std::getenv("SORVANE_FAIL_ALLOCATION")) {
    long long n = std::atoll(s);
    if (n > 0) fail_at = n;
  }
}

}  // namespace

bool CountModelAllocation() {
  ReadFailureSetting();
  ++allocation_count;
  return !(fail_at > 0 && allocation_count == fail_at);
}

void* ModelAllocateBytes(size_t bytes, bool zeroed) {
  if (!CountModelAllocation()) return nullptr;
  // Zero becomes one byte, so that an empty request never yields null, which would read as
  // failure.
  if (bytes == 0) bytes = 1;
  void* p = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
  if (p) AdviseHugePages(p, bytes);
  return p;
}

void AdviseHugePages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr size_t kHuge = size_t(2) << 20;
  if (!p || bytes < 2 * kHuge) return;
  // The start is rounded up and the end rounded down to 2 MiB. Example: 5 MiB starting at 1 MiB
  // advises 2 to 6 MiB.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

int64_t ModelAllocationCount() { return allocation_count; }

void SetModelAllocationFailure(int64_t nth_from_now) {
  ReadFailureSetting();
  // Example: with a count of 10, nth 3 arms the failure for allocation 13.
  fail_at = nth_from_now > 0 ? allocation_count + nth_from_now : 0;
}

void* RecycledModelBlock::Allocate(size_t bytes) {
  if (!CountModelAllocation()) return nullptr;
  if (bytes == 0) bytes = 1;
  if (held_ && bytes <= capacity_ && bytes >= capacity_ / 2) {
    void* p = held_;
    held_ = nullptr;
    capacity_ = 0;
    return p;
  }
  Drop();
  void* p = std::malloc(bytes);
  if (p) AdviseHugePages(p, bytes);
  return p;
}

void RecycledModelBlock::Keep(void* p) {
  if (!p || p == held_) return;  // freeing an absent table keeps what is held
  Drop();
  held_ = p;
  capacity_ = malloc_usable_size(p);
}

void RecycledModelBlock::Drop() {
  std::free(held_);
  held_ = nullptr;
  capacity_ = 0;
}
