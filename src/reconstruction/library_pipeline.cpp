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

  void Attach(ProgressRelay* relay, vtkAlgorithm* algorithm) {
    relay_ = relay;
    algorithm_ = algorithm;
  }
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

ProgressRelay::~ProgressRelay() {
  for (auto& observer : observers_)
    static_cast<RelayingObserver*>(observer.Get())->Attach(nullptr, nullptr);
}

void ProgressRelay::Prepare(vtkAlgorithm* algorithm, bool release) {
  vtkNew<RelayingObserver> observer;
  observer->Attach(this, algorithm);
  algorithm->SetProgressObserver(observer);
  observers_.emplace_back(observer.Get());
  if (release) algorithm->ReleaseDataFlagOn();
}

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
    ticker_.Tick(step);
  } catch (...) {
    failure_ = std::current_exception();
    algorithm->SetAbortExecute(1);
  }
}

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

// The exact coordinates of a point as a key: -0 as +0, so that the two
// compare equal as the clean pass compares them.
struct PointKey {
  std::uint32_t bits[3];
  explicit PointKey(const float* p) {
    const float key[3] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
    std::memcpy(bits, key, sizeof bits);
  }
  std::uint64_t Hash() const {
    return HashMix64((std::uint64_t(bits[0]) << 32 | bits[1]) ^
                     std::uint64_t(bits[2]) * 0x9e3779b97f4a7c15ULL);
  }
};

// An open-addressing set of the listed points' hashes (slots of `size`, a
// power of two, at least twice the count): true at the first two points of
// equal coordinates.
bool AnyCoincidentInTable(const float* xyz, const std::vector<vtkIdType>& ids,
                          const std::uint64_t* hashes, const std::uint32_t* members,
                          std::size_t count, std::size_t size, std::uint32_t* slots) {
  std::fill(slots, slots + size, UINT32_MAX);
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint64_t h = hashes[j];
    for (std::size_t s = std::size_t(h) & (size - 1);; s = (s + 1) & (size - 1)) {
      if (slots[s] == UINT32_MAX) {
        slots[s] = std::uint32_t(j);
        break;
      }
      if (hashes[slots[s]] != h) continue;
      const float* p = xyz + 3 * ids[members[j]];
      const float* q = xyz + 3 * ids[members[slots[s]]];
      if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) return true;
    }
  }
  return false;
}

}  // namespace

bool AnyCoincidentPoints(const float* xyz, const std::vector<vtkIdType>& ids) {
  const std::size_t n = ids.size();
  if (n < 2) return false;
  // The points split by the top bits of their hashes into groups of about a
  // thousand, each group then checked in a table that stays in the cache: a
  // table over all of a large model's points missed the cache on nearly
  // every insert.
  int shift_bits = 0;
  while ((n >> shift_bits) > 1024 && shift_bits < 12) ++shift_bits;
  const std::size_t groups = std::size_t(1) << shift_bits;
  const auto group_of = [shift_bits](std::uint64_t h) {
    return shift_bits ? std::size_t(h >> (64 - shift_bits)) : std::size_t(0);
  };
  // Written in full before they are read.
  const std::unique_ptr<std::uint64_t[]> hashes(new std::uint64_t[n]),
      grouped(new std::uint64_t[n]);
  const std::unique_ptr<std::uint32_t[]> members(new std::uint32_t[n]);
  std::vector<std::size_t> start(groups + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = PointKey(xyz + 3 * ids[i]).Hash();
    ++start[group_of(hashes[i]) + 1];
  }
  for (std::size_t g = 0; g < groups; ++g) start[g + 1] += start[g];
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = next[group_of(hashes[i])]++;
    grouped[at] = hashes[i];
    members[at] = std::uint32_t(i);
  }
  std::vector<std::uint32_t> slots;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t count = start[g + 1] - start[g];
    if (count < 2) continue;
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    if (slots.size() < size) slots.resize(size);
    if (AnyCoincidentInTable(xyz, ids, grouped.get() + start[g], members.get() + start[g], count,
                             size, slots.data()))
      return true;
  }
  return false;
}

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
  busy_flag = 0;
  HookRedraw();
  return true;
}
