#pragma once
// The power crust's one process-wide run context: every stage keeps its
// working state here, and each run starts from ResetRunState. GUI thread only;
// runs are not reentrant.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <array>
#include <deque>

#include "reconstruction/power_crust/hull_engine.h"
#include "reconstruction/power_crust/poles.h"

namespace power_crust {

// Fixed-size records: records given back are handed out again first, the
// others are taken in block order. A reset to the same record size keeps the
// blocks for the next build, so the second pass reuses the first one's pages
// instead of faulting in fresh ones.
class RecordPool {
 public:
  void Reset(size_t record_size, const char* exhausted_log);
  // A zeroed record.
  void* Take();
  // A record the caller overwrites whole at once: not zeroed first.
  void* TakeForCopy();
  // The record is handed out again; its memory stays readable until then.
  void Give(void* record) { free_.push_back(record); }
  // Calls f on every record taken from the blocks so far.
  template <class F>
  void ForEachTaken(F f) {
    for (size_t b = 0; b <= bump_block_ && b < blocks_.size(); ++b) {
      const long n = b < bump_block_ ? kRecordsPerBlock : bump_record_;
      for (long i = 0; i < n; ++i) f(blocks_[b].get() + i * record_size_);
    }
  }
  void Release();
  size_t BlockCount() const { return blocks_.size(); }

 private:
  size_t record_size_ = 0;
  // Next unused record: block index and record index within it.
  size_t bump_block_ = 0;
  long bump_record_ = 0;
  const char* exhausted_log_ = "";
  struct FreeBlock {
    void operator()(unsigned char* p) const { std::free(p); }
  };
  std::vector<std::unique_ptr<unsigned char[], FreeBlock>> blocks_;
  std::vector<void*> free_;
};

// A facet a walk may start from, with the serial it had when stored.
struct StartHint {
  HullSimplex* simplex = nullptr;
  int32_t serial = -1;
};

struct PowerCrustRunContext {
  // Diagnostic log: none unless a caller sets one.
  std::FILE* log = nullptr;
  // Library error report (the filter installs ReportPowerCrustError).
  std::function<void(const std::string&)> report_error;
  bool failed = false;

  // Hull engine.
  int pdim = 3;
  int rdim = 4;
  int curdim = 0;
  bool lifting = true;
  bool power = false;
  uint16_t random_words[3] = {0, 10000, 0};
  std::vector<std::unique_ptr<double[]>> site_blocks;
  long site_count = 0;
  std::vector<long> permutation;
  size_t next_in_order = 0;
  RecordPool basis_pool;
  RecordPool simplex_pool;
  BasisVector* infinity_basis = nullptr;
  BasisVector* sees_scratch = nullptr;
  BasisVector* flat_scratch = nullptr;
  BasisVector* normal_scratch = nullptr;
  // Basis vectors of the simplex whose normal is being worked out (slot 0
  // has none).
  BasisVector* slot_bases[MAXDIM] = {};
  HullSimplex* root = nullptr;
  HullSimplex* last_created = nullptr;
  double* current_site = nullptr;
  long current_index = -1;
  int32_t insertion_mark = 0;
  int32_t walk_mark = 0;
  std::vector<HullSimplex*> search_stack;
  std::vector<HullSimplex*> walk_stack;
  double max_scale = 0;
  double basis_norm_sum = 0;
  double log_det_bound = 0;
  int reduce_failures = 0;
  int overshoots = 0;
  // Walk starts: the sites in space-filling-curve order, each site's place in
  // it, a facet made when each site was inserted, and the last facet made.
  bool hints_on = false;
  std::vector<long> curve_order;
  std::vector<long> curve_position;
  std::vector<StartHint> site_hints;
  HullSimplex* walk_hint = nullptr;
  // Once the walk locates sites, the simplices a site removes are handed
  // back to the pool. Their links live on in `history_links` (by serial,
  // which a simplex holds in `index` during the build: the parent, then the
  // slots' neighbours, or kFinalLink while final), enough to find the same
  // first final simplex as a search of the whole history would.
  bool recycling = false;
  int32_t next_serial = 0;
  std::deque<std::array<int32_t, 5>> history_links;
  std::vector<HullSimplex*> removed;
  HullSimplex* first_final = nullptr;
  // Called after every 1,000 insertions with (inserted, total).
  std::function<void(long, long)> on_insertions;

  // Samples: input points, moved to their box midpoint and scaled so that the
  // largest extent becomes `scale` units before rounding.
  double scale = 1e6;
  double r = 0.6;
  const double* input_xyz = nullptr;
  long sample_count = 0;
  double input_centre[3] = {0, 0, 0};
  double input_extent = 1;
  double bounds_min[3];
  double bounds_max[3];
  double data_box_min[3];
  double data_box_max[3];
  std::vector<HullSimplex*> first_pole;
  std::vector<HullSimplex*> second_pole;
  std::vector<double> distance_bound;
  std::deque<std::array<double, 3>> centres;
  int bad_poles = 0;
  // Orient3d's constants.
  double epsilon = 0;
  double splitter = 0;
  double orient3d_bound = 0;

  // Poles, in pole-index order (normalised units, double precision).
  std::vector<PoleRecord> poles;
  std::vector<double> pole_xyz;
  std::vector<double> pole_radius2;

  // Labelling heap (position 0 unused) and the outputs (normalised units).
  std::vector<std::pair<long, double>> heap;
  long heap_count = 0;
  std::vector<double> out_points;
  std::vector<std::vector<long>> out_polygons;
  std::vector<std::array<long, 3>> medial_triangles;
};

extern PowerCrustRunContext PowerCrustRun;

// Writes a diagnostic line when the run has a log stream.
void LogLine(const char* format, ...);
// Reports through the installed error report and marks the run failed.
void ReportPowerCrustFailure(const std::string& message);

// Clears all run state and sets the generator to its start value.
void ResetRunState();
// Releases every per-run array (the outputs stay).
void ReleaseRunArrays();

}  // namespace power_crust
