#pragma once
// std::vector for model-sized scratch arrays: its storage is advised onto
// huge pages (AdviseHugePages) before the vector first writes it, so that
// filling it does not pay a page fault per 4 KiB. Not counted by the model
// allocation seam: scratch failures surface as std::bad_alloc.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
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

// A grow-only scratch block of trivially copyable elements, kept between
// calls: a model-sized pass that runs again reuses pages that are already
// mapped instead of faulting (and having the kernel clear) fresh ones, and
// nothing is zeroed that is about to be overwritten. Contents are undefined
// after Get. Holds the largest size asked for until it is destroyed (the
// owners are thread_local statics, one per pass). Throws std::bad_alloc.
template <class T>
class ScratchArray {
  static_assert(std::is_trivially_copyable<T>::value, "scratch elements are copied as bytes");

 public:
  ScratchArray() = default;
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  ~ScratchArray() { std::free(data_); }
  T* Get(size_t n) {
    if (n > capacity_) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
      void* p = std::malloc(n * sizeof(T));
      if (!p) throw std::bad_alloc();
      AdviseHugePages(p, n * sizeof(T));
      data_ = static_cast<T*>(p);
      capacity_ = n;
    }
    return data_;
  }

 private:
  T* data_ = nullptr;
  size_t capacity_ = 0;
};
