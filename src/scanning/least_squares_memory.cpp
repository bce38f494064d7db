/*
 * Gets the least-squares solver's helper blocks through the model allocator and ends the process
 * when one cannot be had. Allocate asks for 64 extra bytes and rounds the start up to a multiple
 * of 64. WithText and ForItem differ only in the message printed before the exit.
 */
#include "scanning/least_squares_memory.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "model/model_alloc.h"

void ExitForLeastSquaresMemory(const char* text) {
  // Standard output is flushed first, so the solver's progress lines appear before the error text.
  std::fflush(stdout);
  std::fputs(text, stderr);
  std::fflush(stderr);
  std::exit(kLeastSquaresMemoryExitCode);
}

bool ExitBlock::Allocate(size_t bytes) {
  constexpr size_t kAlignment = 64;
  // This limit also keeps bytes + kAlignment from wrapping around.
  if (bytes > size_t(-1) / 2) return false;
  void* raw = ModelAllocateBytes(bytes + kAlignment, true);
  if (!raw) return false;
  block_.reset(raw);
  const uintptr_t p = reinterpret_cast<uintptr_t>(raw);
  // Rounds up to the next multiple of 64: a raw address 0x1008 gives 0x1040, and 0x1040 stays as
  // it is.
  data_ = reinterpret_cast<void*>((p + kAlignment - 1) & ~uintptr_t(kAlignment - 1));
  return true;
}

ExitBlock ExitBlock::WithText(size_t bytes, const char* failure_text) {
  ExitBlock b;
  if (!b.Allocate(bytes)) ExitForLeastSquaresMemory(failure_text);
  return b;
}

ExitBlock ExitBlock::ForItem(size_t bytes, const char* item) {
  ExitBlock b;
  if (!b.Allocate(bytes)) {
    const std::string text = std::string("Cannot allocate memory\nItem: ") + item + "\n";
    ExitForLeastSquaresMemory(text.c_str());
  }
  return b;
}
