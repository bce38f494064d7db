#include "model/model_alloc.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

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

void* ModelAllocateBytes(size_t bytes, bool zeroed) {
  ReadFailureSetting();
  ++allocation_count;
  if (fail_at > 0 && allocation_count == fail_at) return nullptr;
  if (bytes == 0) bytes = 1;
  void* p = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
  if (p) AdviseHugePages(p, bytes);
  return p;
}

void AdviseHugePages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr size_t kHuge = size_t(2) << 20;
  if (!p || bytes < 2 * kHuge) return;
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
  fail_at = nth_from_now > 0 ? allocation_count + nth_from_now : 0;
}
