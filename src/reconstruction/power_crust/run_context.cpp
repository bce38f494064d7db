/*
 * Holds the one process-wide run context, a pool that hands out fixed-size records from malloc'd
 * blocks, the log and error-report helpers, and the reset that puts every stage's state back to
 * its start values. A pool record comes from the given-back list first, else from the next unused
 * slot in block order, with a new block allocated only when the slots run past the last one. When
 * the block cap is reached or malloc fails, the pool logs and throws HullAbort. ResetRunState
 * frees the hull and sites, then the per-run arrays, then clears the outputs.
 */
#include "reconstruction/power_crust/run_context.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace power_crust {

PowerCrustRunContext PowerCrustRun;

void RecordPool::Reset(size_t record_size, const char* exhausted_log) {
  // Only a change of record size frees the blocks; with the same size they stay, and rewinding the
  // bump position hands their memory out again from the start.
  if (record_size != record_size_) Release();
  record_size_ = record_size;
  exhausted_log_ = exhausted_log;
  free_.clear();
  bump_block_ = 0;
  bump_record_ = 0;
}

void* RecordPool::Take() {
  void* record = TakeForCopy();
  std::memset(record, 0, record_size_);
  return record;
}

void* RecordPool::TakeForCopy() {
  if (!free_.empty()) {
    void* record = free_.back();
    free_.pop_back();
    return record;
  }
  // A full block moves the bump to the next index; that block is allocated below only if it is not
  // already kept from an earlier build.
  if (bump_record_ == kRecordsPerBlock) {
    ++bump_block_;
    bump_record_ = 0;
  }
  if (bump_block_ == blocks_.size()) {
    std::unique_ptr<unsigned char[], FreeBlock> block;
    // At kMaxBlocks no allocation is tried, so the block stays null and takes the same path as a
    // failed malloc.
    if (static_cast<long>(blocks_.size()) < kMaxBlocks)
      block.reset(static_cast<unsigned char*>(std::malloc(kRecordsPerBlock * record_size_)));
    if (!block) {
      // The pool's log text is the format, with the block count passed as a double.
      LogLine(exhausted_log_, static_cast<double>(blocks_.size()));
      throw HullAbort{};
    }
    blocks_.push_back(std::move(block));
  }
  return blocks_[bump_block_].get() + bump_record_++ * record_size_;
}

void RecordPool::Release() {
  blocks_.clear();
  free_ = {};
  bump_block_ = 0;
  bump_record_ = 0;
}

void LogLine(const char* format, ...) {
  // Without a log stream the line is dropped.
  if (!PowerCrustRun.log) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(PowerCrustRun.log, format, args);
  va_end(args);
}

void ReportPowerCrustFailure(const std::string& message) {
  // With no report installed the message goes nowhere.
  if (PowerCrustRun.report_error) PowerCrustRun.report_error(message);
}

void ResetRunState() {
  PowerCrustRunContext& r = PowerCrustRun;
  ReleaseHull();
  ReleaseSites();
  r.failed = false;
  r.pdim = 3;
  r.rdim = 4;
  r.curdim = 0;
  r.lifting = true;
  r.power = false;
  // The same start words every run, so the same input sees the same random sequence.
  r.random_words[0] = 0;
  r.random_words[1] = 10000;
  r.random_words[2] = 0;
  r.permutation.clear();
  r.next_in_order = 0;
  r.root = nullptr;
  r.last_created = nullptr;
  r.current_site = nullptr;
  r.current_index = -1;
  r.insertion_mark = 0;
  r.walk_mark = 0;
  r.reduce_failures = 0;
  r.overshoots = 0;
  for (int k = 0; k < 3; ++k) {
    // Boxes start inverted, min at the largest double and max at its negative, so any coordinate
    // compared against them replaces both.
    r.bounds_min[k] = r.data_box_min[k] = std::numeric_limits<double>::max();
    r.bounds_max[k] = r.data_box_max[k] = -std::numeric_limits<double>::max();
  }
  r.bad_poles = 0;
  // Pole arrays, heap and permutation go before the outputs are cleared.
  ReleaseRunArrays();
  r.out_points.clear();
  r.out_polygons.clear();
  r.medial_triangles.clear();
}

void ReleaseRunArrays() {
  PowerCrustRunContext& r = PowerCrustRun;
  r.first_pole = {};
  r.second_pole = {};
  r.distance_bound = {};
  r.centres = {};
  r.poles = {};
  r.pole_xyz = {};
  r.pole_radius2 = {};
  r.heap = {};
  r.heap_count = 0;
  r.permutation = {};
}

}  // namespace power_crust
