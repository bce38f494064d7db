/*
 * Keeps one 64-byte-aligned block per Scratch slot that only grows. ScratchMemory reallocates only
 * when a request exceeds the stored size, and ReleaseScratchMemory frees every block.
 */
#include "scanning/scratch.h"

#include <cstdlib>
#include <new>

namespace {

struct Block {
  void* data = nullptr;
  size_t size = 0;
};
Block blocks[static_cast<size_t>(Scratch::Count)];

}  // namespace

void* ScratchMemory(Scratch slot, size_t bytes) {
  Block& b = blocks[static_cast<size_t>(slot)];
  // A zero request is treated as one byte, so the slot still gets a block.
  if (bytes == 0) bytes = 1;
  if (b.size < bytes) {
    std::free(b.data);
    b.data = nullptr;
    b.size = 0;
    // aligned_alloc needs a size that is a multiple of the alignment, so a request for 100 bytes
    // allocates 128.
    void* p = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    if (!p) throw std::bad_alloc();
    b.data = p;
    b.size = bytes;
  }
  return b.data;
}

void ReleaseScratchMemory() {
  for (Block& b : blocks) {
    std::free(b.data);
    b = Block{};
  }
}
