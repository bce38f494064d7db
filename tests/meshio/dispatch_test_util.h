#pragma once
// The dispatcher tests' fixture: the program's readers and writers
// registered, recording fakes put in their place where a test wants one, a
// recording progress sink, and everything put back afterwards.
#include <functional>
#include <string>
#include <vector>

#include "model/progress.h"
#include "meshio_test_util.h"

namespace meshio_test {

class RecordingProgress : public ProgressSink {
 public:
  void Begin() override { ++begins; }
  void Show(float, const std::string&) override {}
  void End() override { ++ends; }
  int begins = 0, ends = 0;
};

class DispatchTest : public MeshioTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An import reader that logs "<name> <file name>" and answers `result`;
  // with 1 it first makes `loaded` the model (as a reader would).
  void FakeImport(const char* name, int result);
  // Removes every reader and writer of the three tables, fakes included.
  static void RemoveAllReadersAndWriters();

  std::string Write(const std::string& bytes, const std::string& name) {
    const std::string path = dir.Path(name);
    WriteFile(path, bytes);
    return path;
  }

  std::vector<std::string> log;
  RecordingProgress progress;
  ProgressSink* previous_progress = nullptr;
  TempDir dir;
};

// "Done|File has been exported at ..." and the like, for the box list.
std::string Box(const std::string& title, const std::string& text);

}  // namespace meshio_test
