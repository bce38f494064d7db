/*
 * Turns failed allocations into numbered error boxes. The exit helpers show the box, wait one
 * second and call ShutDownApplication(1). The warn helpers show the box and return 0 so the caller
 * can carry on.
 */
#include "model/out_of_memory.h"

#include <string>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/progress.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

namespace {
// Example: site 6 gives "Memory Allocation Error - #6".
std::string Caption(int site) { return "Memory Allocation Error - #" + std::to_string(site); }
}  // namespace

void ShowOutOfMemoryBox(int site) { platform::ShowError(Caption(site), kOutOfMemoryText); }

void ExitOutOfMemory(int site) {
  ShowOutOfMemoryBox(site);
  platform::SleepMilliseconds(1000);
  ShutDownApplication(1);
}

void CheckAllocationOrExit0(const void* p) {
  if (!p) ExitOutOfMemory(0);
}
void CheckAllocationOrExit1(const void* p) {
  if (!p) ExitOutOfMemory(1);
}
void CheckAllocationOrExit2(const void* p) {
  if (!p) ExitOutOfMemory(2);
}
void CheckTexCoordsOrExit3() {
  if (!MeshRecord.GeneratedTexCoords) ExitOutOfMemory(3);
}
void ExitOutOfMemory4() { ExitOutOfMemory(4); }
void CheckAllocationOrExit6(const void* p) {
  if (!p) ExitOutOfMemory(6);
}

int CheckAllocationOrWarn1(const void* p) {
  // Returns 1 on success so callers can test the result directly.
  if (p) return 1;
  ShowOutOfMemoryBox(1);
  return 0;
}

int CheckAllocationOrWarn6(const void* p) {
  if (p) return 1;
  ShowOutOfMemoryBox(6);
  return 0;
}

// A nonzero shut_down never returns.
int ReportOutOfMemory1(int shut_down) {
  if (shut_down) ExitOutOfMemory(1);
  ShowOutOfMemoryBox(1);
  return 0;
}

void ReportProcessingFailure(int shut_down) {
  platform::ShowError(Caption(11), kProcessingFailureText);
  // The progress display is closed in both cases, before any shutdown.
  ProgressEnd();
  if (shut_down) {
    platform::SleepMilliseconds(1000);
    ShutDownApplication(1);
  }
}
