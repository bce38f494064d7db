#pragma once
// std::vector for model-sized scratch arrays: its storage is advised onto
// huge pages (AdviseHugePages) before the vector first writes it, so that
// filling it does not pay a page fault per 4 KiB. Not counted by the model
// allocation seam: scratch failures surface as std::bad_alloc.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "model/model_alloc.h"

template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = std::malloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    AdviseHugePages(p, n * sizeof(T));
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <class U>
  bool operator==(const HugePageAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const HugePageAllocator<U>&) const { return false; }
};

template <class T>
using LargeVector = std::vector<T, HugePageAllocator<T>>;
