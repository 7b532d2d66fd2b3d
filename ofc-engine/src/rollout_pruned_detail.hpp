// Pieces of the pruned racing solver, exposed for tests: batch sizes, the
// split of a batch over workers, one sample's hits, the line table and the
// racing loop with its pruning rules and batch evaluation passed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ofc_engine/heuristic.hpp"
#include "prune_detail.hpp"
#include "rollout_detail.hpp"
#include "ofc_engine/rollout.hpp"
#include "ofc_engine/rollout_pruned.hpp"

namespace ofc_engine::rollout::detail {

// Warm-up before the reference line is chosen, the quick cut and the paired cut.
inline constexpr uint32_t kReferenceSamples = 24;
inline constexpr uint32_t kQuickSamples = 48;
inline constexpr uint32_t kPairedSamples = 96;

// Samples per batch: about 2000 line outcomes, 1 to 200 samples; 2 for a fast
// policy while 61 or more lines are live.
uint32_t chunk_limit(size_t live, bool any_dead, bool fast) noexcept;

// One worker's contiguous share of a batch, as positions in the batch.
struct WorkerRange {
  size_t begin = 0;
  size_t end = 0;
  friend bool operator==(const WorkerRange&, const WorkerRange&) = default;
};
// The shares of a batch of `len` indices on `threads` workers. A single share
// means the driver's thread does it all.
std::vector<WorkerRange> worker_ranges(size_t len, uint32_t threads);

using SampleHits = std::optional<std::vector<LineHit>>;  // absent: no world
using SampleResults = std::vector<SampleHits>;

// Runs `per_index` for every index of the batch, on scoped workers when asked
// to, and returns the results in batch order. A worker that fails contributes
// nothing: its indices are missing from the list.
SampleResults sample_hits(std::span<const uint32_t> batch, uint32_t threads,
                          const std::function<SampleHits(uint32_t)>& per_index);

// One sample's hits, one per candidate: dead lines share the fouled outcome,
// live lines are played, pruned lines get an absent (all-zero) hit.
SampleHits one_sample(const Rules& rules, std::span<const Candidate> candidates,
                      std::span<const uint8_t> dead, std::span<const uint8_t> live, double fl,
                      Policy policy, double stack, std::span<const double> stacks,
                      uint32_t seed, uint32_t index, const WorldFn& build);

// The world of a sample seed built into kept buffers, as WorldFn builds it;
// false when it cannot be dealt.
using WorldInto = std::function<bool(uint32_t sample_seed, Prepared& out, WorldScratch& scratch)>;

struct BatchInputs {
  const Rules* rules = nullptr;
  std::span<const Candidate> candidates;
  std::span<const uint8_t> dead;
  double fl = 0.0;
  Policy policy;
  double stack = 0.0;
  std::span<const double> stacks;
  uint32_t seed = 0;
  const WorldFn* build = nullptr;
  const WorldInto* build_into = nullptr;  // the same worlds without new buffers; may be null
};

// A batch's hits without the lines that were not played: one row per sample
// in batch order (a lost share has no rows), each with a hit per played line
// and the one hit all dead lines share.
struct HitTable {
  struct Row {
    bool world = false;  // false: the sample's world could not be dealt
    size_t at = 0;       // row of `hits` (played.size() each) and of `dead_hits`
  };
  std::vector<size_t> played;  // live lines that are not dead, ascending
  std::vector<size_t> dead;
  std::vector<Row> rows;
  std::vector<LineHit> hits;
  std::vector<LineHit> dead_hits;
};
HitTable table_of_rows(const SampleResults& rows, std::span<const uint8_t> dead,
                       std::span<const uint8_t> live);
SampleResults rows_of_table(const HitTable& table, size_t lines);

// The same samples as one_sample over `sample_hits`: on the calling thread
// for one thread, else by helpers that play (sample, line) tasks, so every
// worker is busy even in batches of two samples. The results, failures
// included, are those of the per-worker split.
HitTable batch_table(const BatchInputs& in, std::span<const uint32_t> batch,
                     std::span<const uint8_t> live, uint32_t threads);
// batch_table with a full row of hits per sample, as one_sample gives them.
SampleResults batch_hits(const BatchInputs& in, std::span<const uint32_t> batch,
                         std::span<const uint8_t> live, uint32_t threads);

// score_pruned with the worlds also offered into kept buffers, which helpers
// working ahead use.
std::optional<PrunedScores> score_pruned_into(const Rules& rules, std::vector<Candidate> candidates,
                                              int32_t profile_streets, const TableSettings& table,
                                              const SamplePlan& plan, const WorldFn& build,
                                              const WorldInto* build_into);

// The line table of one run, one slot per candidate in every list.
struct RaceLines {
  std::vector<uint8_t> dead, live, prot;
  std::vector<uint32_t> n, paired;
  std::vector<double> sum, sum2, foul, oppFoul, flq, roy, rowPts, royNet, flNet, winT, winM, winB;
  std::vector<double> flw;  // sum of flWeight100
  std::vector<double> dsum, dsq;
  std::vector<std::vector<double>> history;  // nets until the reference is chosen
  explicit RaceLines(std::span<const uint8_t> dead_flags);
  size_t size() const noexcept { return dead.size(); }
};

// The smallest n over lines that are live and not dead; 0 when there is none.
uint32_t min_active(std::span<const uint32_t> n, std::span<const uint8_t> dead,
                    std::span<const uint8_t> live) noexcept;

// One pruning record per candidate, dead and pruned lines included.
std::vector<PruneLine> prune_view(const RaceLines& lines, std::span<const V4Profile> profiles);

using PruneRule = std::function<std::vector<size_t>(const std::vector<PruneLine>&, int32_t)>;
using BatchFn =
    std::function<HitTable(std::span<const uint32_t> batch, std::span<const uint8_t> live)>;
using PublishFn = std::function<void(uint32_t done, uint32_t total, const RaceLines&)>;

// What the loop can tell a batch evaluator that works ahead: the lines live
// now, the next batch, and how far no prune can reach. Samples below
// `prune_free` are needed for every live line; work beyond it may be lost to
// a prune.
struct AheadPlan {
  std::span<const uint8_t> live;
  uint32_t next = 0;        // first index of the next batch
  uint32_t batch = 0;       // its size
  uint32_t prune_free = 0;  // no line is removed before this many indices are drawn
};
using AheadFn = std::function<void(const AheadPlan&)>;

struct RaceHooks {
  BatchFn hits;
  PruneRule quick = v4_quick_prune;
  PruneRule paired = paired_prune;
  PublishFn publish;  // after every completed batch; may be empty
  AheadFn ahead;      // before the first batch and after every step after a batch; may be empty
  // Every sample's row, after the race has counted it; may be empty.
  std::function<void(const HitTable&, const HitTable::Row&)> row;
};

// A line's hit in one row of a batch table; nothing when the row did not play it.
const LineHit* hit_of(const HitTable& table, const HitTable::Row& row, size_t line) noexcept;

// The end of the first batch at which a prune step could remove a line, with
// every batch at `batch` indices from `next` on: m is at most the indices
// drawn, and a lost share only delays a prune. `samples` when none can.
uint32_t prune_free_until(bool fast, size_t live, bool reference, bool quick_done, uint32_t next,
                          uint32_t batch, uint32_t samples) noexcept;

struct RaceOutcome {
  RaceLines lines;
  std::vector<size_t> pruned;  // ascending
};

// The racing loop over a non-empty candidate list. Nothing when the gate
// answered false.
std::optional<RaceOutcome> race(std::span<const V4Profile> profiles, std::span<const uint8_t> dead,
                                bool fast, uint32_t samples, const SampleGate& gate,
                                const RaceHooks& hooks);

}  // namespace ofc_engine::rollout::detail
