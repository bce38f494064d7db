#pragma once
// Pieces every geometry-library command of this subsystem shares: the
// filters' progress fed to the progress bar, and the clean pass.
#include <vtkNew.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "model/hash_mix.h"
#include "model/progress.h"

class vtkAlgorithm;
class vtkAlgorithmOutput;
class vtkCleanPolyData;
class vtkDataObject;
class vtkProgressObserver;

// The progress bar's scale for a filter's 0..1 progress: large enough that
// the bar moves in quarters.
inline constexpr float kProgressScale = 100000.0f;

// Feeds the filters' progress to the progress bar. A failure there must not
// unwind through the library's code (which would leak what it holds): it
// aborts the filter and is thrown again once Update returns.
//
// The reports come through a progress observer set on each filter, not
// through progress events: several filters report once per cell, and the
// library's event dispatch (observer lists copied, per call) cost the
// subdivision commands a seventh of their filter's time.
class ProgressRelay {
 public:
  ProgressRelay() = default;
  // The filters' later reports (a filter may outlive the relay) go nowhere.
  ~ProgressRelay();
  ProgressRelay(const ProgressRelay&) = delete;
  ProgressRelay& operator=(const ProgressRelay&) = delete;
  // Progress reports, and (with release) the output freed once the next
  // filter has read it.
  void Prepare(vtkAlgorithm* algorithm, bool release = true);
  // Update, then the failure of a progress report, if any, thrown again.
  void Update(vtkAlgorithm* algorithm);
  // A filter's progress (0..1) to the progress bar; a failure there aborts
  // the filter. The step of the last report again (most reports) shows
  // nothing new and returns here.
  void Forward(vtkAlgorithm* algorithm, double amount) {
    const int step = static_cast<int>(amount * kProgressScale);
    if (step != last_step_) ForwardStep(algorithm, step);
  }

 private:
  void ForwardStep(vtkAlgorithm* algorithm, int step);
  std::vector<vtkSmartPointer<vtkProgressObserver>> observers_;
  std::exception_ptr failure_;
  // The last step forwarded, and the bar's steps: the filters report far
  // more often than the bar can change.
  int last_step_ = -1;
  ProgressTicker ticker_{kProgressScale};
};

// The clean pass, not yet updated: tolerance 0 (only points at exactly the
// same position merge; points no cell uses are dropped), lines of one point
// to vertices, degenerate polygons to lines, strips to polygons. Reads the
// port when given, else the data.
vtkSmartPointer<vtkCleanPolyData> MakeCleanPass(vtkAlgorithmOutput* source, vtkDataObject* data);

// Whether two of the listed points (ids into x, y, z triples) coincide as
// the clean pass compares them (-0 and +0 count as one): when none do, the
// pass merges nothing.
bool AnyCoincidentPoints(const float* xyz, const std::vector<vtkIdType>& ids);

// The exact coordinates of a point as a key: -0 as +0, so that the two
// compare equal as the clean pass compares them.
struct PointKey {
  std::uint32_t bits[3];
  explicit PointKey(const float* p) {
    const float key[3] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
    std::memcpy(bits, key, sizeof bits);
  }
  // No coordinate infinite or NaN (all exponent bits set).
  bool Finite() const {
    constexpr std::uint32_t kExponent = 0x7f800000u;
    return ((bits[0] & kExponent) != kExponent) & ((bits[1] & kExponent) != kExponent) &
           ((bits[2] & kExponent) != kExponent);
  }
  std::uint64_t Hash() const {
    return HashMix64((std::uint64_t(bits[0]) << 32 | bits[1]) ^
                     std::uint64_t(bits[2]) * 0x9e3779b97f4a7c15ULL);
  }
};

// AnyCoincidentPoints in two steps, so that the points are keyed as they
// are gathered: each point's key added under its number (0, 1, ...), then
// the check. The check marks the top bits of each point's hash in a bit
// table of at least sixteen bits per point (and, for a mark already made, a
// second mark beside it), then compares exactly only the points whose marks
// were made twice: about fifteen thousand of a quarter million. The marking
// is a loop of its own with no branch in it, so that many of the table's
// lines are fetched at once (one table of point numbers filled while the
// points were numbered took five times as long, tables per group of a
// thousand points half as long again).
class CoincidenceCheck {
 public:
  // Room for `capacity` points.
  explicit CoincidenceCheck(std::size_t capacity);
  void Add(std::size_t number, const PointKey& key) { hashes_[number] = key.Hash(); }
  // Whether two of the points numbered below `count` (all added) coincide:
  // point i at xyz + 3 * i, or at xyz + 3 * ids[i] with ids. Once.
  bool Any(const float* xyz, std::size_t count, const vtkIdType* ids = nullptr);

 private:
  int shift_ = 0;
  std::unique_ptr<std::uint64_t[]> hashes_;
  // Per 64 marks: those made, then those made twice.
  std::unique_ptr<std::uint64_t[]> marks_;
  std::size_t words_ = 0;
};

// The frame of a menu command that runs library filters on the model: the
// refusal while scanning (when asked), the busy flag set and drawn, the work,
// a library failure (std::exception) printed and reported as #11, the flag
// cleared on every way out and the view redrawn. False when refused.
bool RunLibraryCommand(int& busy_flag, bool refuse_while_scanning, const std::function<void()>& work);
