#pragma once
// What every reader's fuzz target shares: the readers registered as the
// program registers them, boxes and questions answered without a display,
// each input written to a file of its own (the readers take paths), and the
// checks that turn a broken promise of a reader into a crash the fuzzer sees.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"

namespace fuzz_support {

// Once per process: the reset steps and the import, append and export
// readers (images too), a dialog service that shows nothing, answers every
// question Yes (so the STL unify question merges) and every prompt with its
// default, no progress sink.
void Setup();

// Writes the input to `name` in the process's own temporary folder (removed
// at exit) and returns its path.
std::string WriteInput(const uint8_t* data, size_t size, const std::string& name);

// A small model in place of the current one: a triangle, or (points) three
// points made by a points-only import.
void LoadTriangle();
void LoadPoints();

// The model's counts, positions and triangles, to prove a refusal left it
// as it was.
struct Snapshot {
  int32_t vertex_count = 0, triangle_count = 0;
  std::vector<Vec3f> positions;
  std::vector<Triangle> triangles;
  bool operator==(const Snapshot& o) const;
};
Snapshot TakeSnapshot();

// Aborts (a crash for the fuzzer) with the reason on the error stream.
[[noreturn]] void Fail(const char* what);
// Aborts unless the model is one a reader may leave: counts not negative,
// arrays present for them, finite positions and colours, every triangle's
// corners among the vertices.
void CheckModel();

}  // namespace fuzz_support
