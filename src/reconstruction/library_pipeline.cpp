/*
 * Connects library filters to the application's progress bar, builds the shared clean pass,
 * detects coincident points by hashing, and runs library commands under a busy flag with exception
 * reporting. ProgressRelay gives each prepared filter its own observer, whose reports reach
 * ForwardStep. ForwardStep ticks a ProgressTicker; on an exception it stores the exception and
 * aborts the filter, and Update rethrows it once the library returns. CoincidenceCheck first marks
 * coarse hash prefixes in a bitmap, and only the points whose prefix repeats go on to an exact
 * open-addressing table.
 */
#include "reconstruction/library_pipeline.h"

#include <vtkAlgorithm.h>
#include <vtkAlgorithmOutput.h>
#include <vtkCleanPolyData.h>
#include <vtkObjectFactory.h>
#include <vtkProgressObserver.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "model/hash_mix.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "platform/dialogs.h"

namespace {

// One filter's progress reports, handed to the relay.
class RelayingObserver : public vtkProgressObserver {
 public:
  static RelayingObserver* New();
  vtkTypeMacro(RelayingObserver, vtkProgressObserver);

  // Attaching nulls detaches the observer, after which reports only update Progress.
  void Attach(ProgressRelay* relay, vtkAlgorithm* algorithm) {
    relay_ = relay;
    algorithm_ = algorithm;
  }
  // Forward receives the filter's own fraction, together with the filter that reported it.
  void UpdateProgress(double amount) override {
    // What the filter's GetProgress returns.
    Progress = amount;
    if (relay_) relay_->Forward(algorithm_, amount);
  }

 private:
  RelayingObserver() = default;
  ProgressRelay* relay_ = nullptr;
  // Not held: the filter holds this observer.
  vtkAlgorithm* algorithm_ = nullptr;
};
vtkStandardNewMacro(RelayingObserver);

}  // namespace

// Every observer made by Prepare is detached, because its filter still holds it and could report
// after this relay is gone.
ProgressRelay::~ProgressRelay() {
  for (auto& observer : observers_)
    static_cast<RelayingObserver*>(observer.Get())->Attach(nullptr, nullptr);
}

// Each call makes a new observer. With release on, the filter's output is freed once the filters
// downstream of it have used it.
void ProgressRelay::Prepare(vtkAlgorithm* algorithm, bool release) {
  vtkNew<RelayingObserver> observer;
  observer->Attach(this, algorithm);
  algorithm->SetProgressObserver(observer);
  observers_.emplace_back(observer.Get());
  if (release) algorithm->ReleaseDataFlagOn();
}

// The step memory and the ticker are reset on each run, so the bar starts from zero. A failure
// caught while the filter ran is rethrown here, outside the library's execution.
void ProgressRelay::Update(vtkAlgorithm* algorithm) {
  last_step_ = -1;
  ticker_ = ProgressTicker(kProgressScale);
  algorithm->Update();
  if (failure_) std::rethrow_exception(failure_);
}

void ProgressRelay::ForwardStep(vtkAlgorithm* algorithm, int step) {
  if (failure_) return;
  // A step back (the next filter of a pipeline) starts the bar's steps
  // again.
  if (step < last_step_) ticker_ = ProgressTicker(kProgressScale);
  last_step_ = step;
  try {
    // An exception from Tick is kept instead of being thrown through the library's code. The
    // filter is told to abort, and all later steps are ignored until Update rethrows it.
    ticker_.Tick(step);
  } catch (...) {
    failure_ = std::current_exception();
    algorithm->SetAbortExecute(1);
  }
}

// The filter takes the upstream port when one is given, otherwise the data object. A tolerance of
// 0 merges only points with identical coordinates, and the three conversions turn degenerate cells
// into cells of a lower kind.
vtkSmartPointer<vtkCleanPolyData> MakeCleanPass(vtkAlgorithmOutput* source, vtkDataObject* data) {
  auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
  if (source)
    clean->SetInputConnection(source);
  else
    clean->SetInputData(data);
  clean->SetTolerance(0.0);
  clean->ConvertLinesToPointsOn();
  clean->ConvertPolysToLinesOn();
  clean->ConvertStripsToPolysOn();
  return clean;
}

namespace {

// An open-addressing set of the listed points' hashes (slots of `size`, a
// power of two, at least twice the count): true at the first two points of
// equal coordinates.
bool AnyCoincidentInTable(const float* xyz, const vtkIdType* ids, const std::uint64_t* hashes,
                          const std::uint32_t* members, std::size_t count, std::size_t size,
                          std::uint32_t* slots) {
  // With ids, member i names point ids[i] in xyz; without them, i is itself the point index.
  const auto point = [xyz, ids](std::uint32_t i) {
    return xyz + 3 * (ids ? std::size_t(ids[i]) : std::size_t(i));
  };
  std::fill(slots, slots + size, UINT32_MAX);
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint64_t h = hashes[j];
    // Linear probing always reaches an empty slot, because the table has at least twice as many
    // slots as entries.
    for (std::size_t s = std::size_t(h) & (size - 1);; s = (s + 1) & (size - 1)) {
      if (slots[s] == UINT32_MAX) {
        slots[s] = std::uint32_t(j);
        break;
      }
      // Only equal hashes lead to the exact comparison; equal hashes with different coordinates
      // keep probing.
      if (hashes[slots[s]] != h) continue;
      const float* p = point(members[j]);
      const float* q = point(members[slots[s]]);
      // Float comparison, so 0.0 and -0.0 count as equal and a NaN never matches.
      if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) return true;
    }
  }
  return false;
}

}  // namespace

// Bits start at 12 and grow until the bitmap has at least 16 marks per point, up to 40. For
// example, a capacity of 1000 needs 16000 marks, so bits becomes 14 (16384 marks) and words_
// becomes 512. Each group of 64 marks has two words: seen once and seen twice.
CoincidenceCheck::CoincidenceCheck(std::size_t capacity) {
  int bits = 12;
  while ((std::size_t(1) << bits) < 16 * capacity && bits < 40) ++bits;
  shift_ = 64 - bits;
  words_ = 2 * (std::size_t(1) << (bits - 6));
  // The hashes are written before they are read; the marks when checked.
  hashes_.reset(new std::uint64_t[std::max<std::size_t>(capacity, 1)]);
  marks_.reset(new std::uint64_t[words_]);
}

// The first count hashes must already be set; AnyCoincidentPoints sets them with Add.
bool CoincidenceCheck::Any(const float* xyz, std::size_t count, const vtkIdType* ids) {
  if (count < 2) return false;
  std::fill(marks_.get(), marks_.get() + words_, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t mark = hashes_[i] >> shift_;
    std::uint64_t* words = marks_.get() + 2 * (mark >> 6);
    const std::uint64_t bit = std::uint64_t(1) << (mark & 63);
    // The second word gets the bit only when the first already held it, so it marks hashes seen at
    // least twice, without a branch.
    words[1] |= words[0] & bit;
    words[0] |= bit;
  }
  // The points whose mark was made twice, checked exactly.
  std::vector<std::uint64_t> hashes;
  std::vector<std::uint32_t> members;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t h = hashes_[i];
    const std::uint64_t mark = h >> shift_;
    // The first point of a repeated mark is kept as well, so the exact table sees both points.
    if (marks_[2 * (mark >> 6) + 1] & std::uint64_t(1) << (mark & 63)) {
      hashes.push_back(h);
      members.push_back(std::uint32_t(i));
    }
  }
  if (hashes.size() < 2) return false;
  // The size is a power of two, at least 16 and at least twice the number of candidates, as the
  // probing mask needs.
  std::size_t size = 16;
  while (size < 2 * hashes.size()) size *= 2;
  std::vector<std::uint32_t> slots(size);
  return AnyCoincidentInTable(xyz, ids, hashes.data(), members.data(), hashes.size(), size,
                              slots.data());
}

// The same id listed twice also counts as coincident, because both entries read the same
// coordinates.
bool AnyCoincidentPoints(const float* xyz, const std::vector<vtkIdType>& ids) {
  const std::size_t n = ids.size();
  if (n < 2) return false;
  CoincidenceCheck check(n);
  for (std::size_t i = 0; i < n; ++i) check.Add(i, PointKey(xyz + 3 * ids[i]));
  return check.Any(xyz, n, ids.data());
}

// Returns false only when the command is refused because scanning is active. A caught
// std::exception is printed, the bar is ended and the failure is reported as 0, and the call still
// returns true.
bool RunLibraryCommand(int& busy_flag, bool refuse_while_scanning,
                       const std::function<void()>& work) {
  if (refuse_while_scanning && ScanningActive) {
    platform::ShowInformation("Warning", kStopScanningFirstText);
    return false;
  }
  busy_flag = 1;
  HookProcessEvents();
  try {
    work();
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ProgressEnd();
    ReportProcessingFailure(0);
  }
  // Cleared and redrawn both after success and after a caught std::exception.
  busy_flag = 0;
  HookRedraw();
  return true;
}
