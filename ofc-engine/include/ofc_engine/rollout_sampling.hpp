// Sample gates, shards, sample seeds and the statistics derived from sums:
// the pieces every rollout driver shares and that need nothing of the game.
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace ofc_engine::rollout {

// Asked before every sample (or hand): true to go on, false to stop. The
// staged search asks it from several threads at once, so a gate handed there
// must be safe for that; it may block (a paused generation job).
using SampleGate = std::function<bool()>;
// The go-on check of the baseline and the Fantasyland searches: same shape.
using GoOnCheck = std::function<bool()>;

// The sums of one pair of lines' per-sample difference (first's net minus
// second's) over the samples that played both.
struct PairSums {
  uint32_t n = 0;
  double sum = 0.0;
  double sum2 = 0.0;
};
// Two lines (indices in the full candidate list) to pair, and where their sums go.
struct PairRequest {
  size_t first = 0;
  size_t second = 0;
  PairSums* out = nullptr;
  // The full-sample drivers play the two lines alone: the pair's sums are the
  // same, the other lines' rows hold nothing of theirs (zero sums over the
  // run's count) and no line snapshot is published. The pruned race always
  // plays every line (its drops depend on them all).
  bool only = false;
};

// Which samples a run draws and how. A shard driver runs on the calling
// thread and reads `shard` and `shards`; the pruned and staged drivers start
// workers of their own and read `threads`. Every driver says which fields it
// fixes itself.
struct SamplePlan {
  uint32_t samples = 0;  // sample indices in the whole run
  uint32_t seed = 0;     // base of the sample seeds
  uint32_t shard = 0;    // this run's shard of `shards` (0 counts as 1)
  uint32_t shards = 1;
  bool crn = true;       // common random numbers: every line plays each sample's one world
  uint32_t threads = 1;  // worker threads of the drivers that start their own
  SampleGate gate{};     // asked before every sample; empty: always go on
  // The pair's sums, filled beside the run without changing it, by the pruned
  // drivers (over the samples both lines played) and the full-sample drivers
  // (every line plays every sample of the shard; with `crn` off each line
  // plays its own world of a sample, so the samples are common but the
  // worlds are not). The staged search does not read it. Empty: none.
  std::optional<PairRequest> pair{};
};

// Shard `shard` of `shards` (0 counts as 1): indices shard mod k, then every
// k-th after it, below `samples`, ascending.
std::vector<uint32_t> shard_samples(uint32_t samples, uint32_t shard, uint32_t shards);
// How many indices shard_samples would list, without listing them.
uint32_t shard_sample_count(uint32_t samples, uint32_t shard, uint32_t shards);

// World seeds. All arithmetic wraps at 32 bits; `index` is the sample's index
// in the whole run, never its place within a shard.
constexpr uint32_t sample_seed(uint32_t seed, uint64_t index) noexcept {
  return seed + static_cast<uint32_t>(index) * 0x9E3779B1u;
}
// Independent streams: the world of live line `line` (its index in the full
// candidate list) and the one world shared by the dead lines.
constexpr uint32_t line_seed(uint32_t sample, uint64_t line) noexcept {
  return sample + static_cast<uint32_t>(line) * 0x9E37u;
}
constexpr uint32_t dead_seed(uint32_t sample) noexcept { return sample + 0x2611501u; }

// Means and 95 % half-widths, derived only at the end from the sums:
// mean = sum / n (0 when n is 0); half-width = 1.96 * sqrt(max(v, 0) / n) with
// v = (sum2 - sum^2 / n) / (n - 1), and 0 when n <= 1.
double mean_of(double sum, uint64_t n) noexcept;
double half_width_95(double sum, double sum2, uint64_t n) noexcept;

}  // namespace ofc_engine::rollout
