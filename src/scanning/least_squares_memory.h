#pragma once
// Helper arrays of the least-squares unwrapper (its dilations, its quality
// work array, its cosine tables and the cosine transform's buffers). Unlike
// every other allocation of the system, a failure here is not reported in a
// box: the unwrapper prints what it could not get on standard error and ends
// the process at once with exit code 20. The memory comes through the model
// allocator, so the allocation-failure seam reaches it.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <utility>

inline constexpr int kLeastSquaresMemoryExitCode = 20;

// Prints text to standard error and ends the process with exit code 20.
[[noreturn]] void ExitForLeastSquaresMemory(const char* text);

// An owned block of memory, 64-byte aligned (the transform's FFT plans are
// made for such memory), every byte zero at creation.
class ExitBlock {
 public:
  ExitBlock() = default;
  // bytes, or failure_text on standard error and exit code 20.
  static ExitBlock WithText(size_t bytes, const char* failure_text);
  // bytes, or "Cannot allocate memory\nItem: " + item + "\n" and exit code 20.
  static ExitBlock ForItem(size_t bytes, const char* item);
  void* data() const { return data_; }

 private:
  // False when the memory cannot be had.
  bool Allocate(size_t bytes);
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<void, Free> block_;
  void* data_ = nullptr;
};

template <class T>
class ExitArray {
 public:
  ExitArray() = default;
  explicit ExitArray(ExitBlock block) : block_(std::move(block)) {}
  T* get() const { return static_cast<T*>(block_.data()); }
  T& operator[](size_t i) const { return get()[i]; }

 private:
  ExitBlock block_;
};

// The bytes of count elements of T; a count that overflows asks for more
// than any machine has.
template <class T>
size_t ExitArrayBytes(size_t count) {
  return count > size_t(-1) / 2 / sizeof(T) ? size_t(-1) / 2 : count * sizeof(T);
}

// AllocateOrExit: count zeroed elements, or the item's message and exit 20.
template <class T>
ExitArray<T> AllocateOrExit(size_t count, const char* item) {
  return ExitArray<T>(ExitBlock::ForItem(ExitArrayBytes<T>(count), item));
}

// count zeroed elements, or failure_text and exit 20.
template <class T>
ExitArray<T> AllocateOrExitWithText(size_t count, const char* failure_text) {
  return ExitArray<T>(ExitBlock::WithText(ExitArrayBytes<T>(count), failure_text));
}
