#include "reconstruction/library_pipeline.h"

#include <vtkAlgorithm.h>
#include <vtkAlgorithmOutput.h>
#include <vtkCleanPolyData.h>
#include <vtkObjectFactory.h>
#include <vtkProgressObserver.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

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

void ProgressRelay::Forward(vtkAlgorithm* algorithm, double amount) {
  if (failure_) return;
  const int step = static_cast<int>(amount * kProgressScale);
  // The same step again shows nothing new; a step back (the next filter of
  // a pipeline) starts the bar's steps again.
  if (step == last_step_) return;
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

bool AnyCoincidentPoints(const float* xyz, const std::vector<vtkIdType>& ids) {
  // An open-addressing set of exact coordinates.
  std::size_t size = 16;
  while (size < 2 * ids.size()) size *= 2;
  std::vector<int32_t> slots(size, -1);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const float* p = xyz + 3 * ids[i];
    const float key[3] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
    std::uint32_t bits[3];
    std::memcpy(bits, key, sizeof bits);
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t b : bits) h = (h ^ b) * 1099511628211ull;
    for (std::size_t s = std::size_t(h ^ (h >> 31)) & (size - 1);; s = (s + 1) & (size - 1)) {
      if (slots[s] < 0) {
        slots[s] = int32_t(i);
        break;
      }
      const float* q = xyz + 3 * ids[std::size_t(slots[s])];
      if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) return true;
    }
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
