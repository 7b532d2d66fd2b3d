// Rules that drop candidate lines while the pruned solver samples them.
// Pure functions over one statistics record per candidate line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ofc_engine {

// One candidate line's statistics, in candidate order. `is_protected` marks
// the solver's reference line ("protected" is a C++ keyword).
struct PruneLine {
  double pct0 = 0.0;         // foul share, percent
  double pct1 = 0.0;         // Fantasyland-qualification share, percent
  double avg = 0.0;          // mean Fantasyland weight per sample
  double diff_sum = 0.0;     // sum of (line - reference) over paired samples
  double diff_sumsq = 0.0;   // sum of squares of the same
  double prior = 0.0;        // from the candidate's profile
  double fl_potential = 0.0;
  double pressure = 0.0;
  uint32_t samples = 0;
  uint32_t paired = 0;
  bool dead = false;
  bool is_protected = false;
  bool fl_flag = false;
};

struct DiffSummary {
  double mean = 0.0;
  double half_width = 0.0;
  uint32_t paired = 0;
};

struct Live {
  size_t index = 0;
  double mean = 0.0;
  double half_width = 0.0;
  double pct0 = 0.0;
  double pct1 = 0.0;
  double avg = 0.0;
  double prior = 0.0;
  double fl_potential = 0.0;
  double pressure = 0.0;
  double rank_score = 0.0;
  bool fl_flag = false;
};

// Paired mean and a 4.5-standard-error half width (+inf with fewer than two pairs).
DiffSummary diff_summary(const PruneLine& line);

// Lines not dead with at least `min_samples` samples and paired samples.
// A negative minimum admits no line.
std::vector<Live> live_lines(const std::vector<PruneLine>& lines, int32_t min_samples);

// Indices (ascending) of lines whose paired interval lies wholly below the best one's.
std::vector<size_t> paired_prune(const std::vector<PruneLine>& lines, int32_t min_paired);

// Indices (ascending) dropped by the one-time early cut.
std::vector<size_t> v4_quick_prune(const std::vector<PruneLine>& lines, int32_t min_samples);

}  // namespace ofc_engine
