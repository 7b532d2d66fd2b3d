// Internals shared by the rollout sources: checked world builders that reuse
// their buffers, the per-world settlement cache and the one sample loop that
// every full-sample driver and the listed scoring run through.
#pragma once

#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "ofc_engine/rollout.hpp"

namespace ofc_engine::rollout::detail {

// The hero's points against one opponent, as pair_parts gives them.
using PairPoints = PairParts;

[[noreturn]] void fatal(const char* what);

// play() on a board the caller keeps: the line is played out in place, reusing
// the rows' buffers.
void play_into(const Rules& rules, Policy policy, Board& board, std::span<const Event> events,
               double fl, std::span<const uint8_t> deck, uint32_t seed);

// Buffers a builder reuses from one world to the next.
struct WorldScratch {
  std::vector<Board> boards;
  std::vector<int32_t> streets;
  std::vector<std::vector<Event>> events;
  std::vector<uint32_t> seeds;
};

// Heads-up opening deal (and any deal where the opponents start empty).
// False when the deck runs short.
bool build_shared(Prepared& out, WorldScratch& scratch, const Rules& rules, const Board& hero,
                  std::span<const uint8_t> tray, int32_t hero_streets, size_t opponents, double fl,
                  Policy policy, Mulberry32& gen);

// A position as the world builder deals it: the position's cards borrowed,
// and how its opponents in Fantasyland are arranged.
struct PositionDeal {
  const Board* hero = nullptr;
  std::span<const uint8_t> tray;
  std::span<const Board> opponents;
  std::span<const uint8_t> dead;
  uint32_t unknown_discards = 0;
  std::span<const uint32_t> known_discards;
  int32_t hero_streets = 0;
  std::span<const int32_t> fl_counts;
  std::span<const double> stacks;  // handed to the Fantasyland arrangement
  const Calibration* calibration = nullptr;
};

// Fantasyland counts with those that are not among the format's sizes read as 0.
std::vector<int32_t> format_counts(const Rules& rules, std::span<const int32_t> fl_counts);

// The deal of a position whose opponents (padded by the caller) are `opponents`.
inline PositionDeal deal_of(const Position& position, std::span<const Board> opponents,
                            const TableSettings& table, const Calibration* calibration) {
  PositionDeal deal;
  deal.hero = &position.hero;
  deal.tray = position.tray;
  deal.opponents = opponents;
  deal.dead = position.dead;
  deal.unknown_discards = position.unknown_discards;
  deal.known_discards = position.known_discards;
  deal.hero_streets = position.hero_streets;
  deal.fl_counts = table.fl_counts;
  deal.stacks = table.seat_stacks;
  deal.calibration = calibration;
  return deal;
}

bool build_position(Prepared& out, WorldScratch& scratch, const Rules& rules,
                    const PositionDeal& spec, double fl, Policy policy, Mulberry32& gen);

// One world bound for settling lines: seat balances and the opponents' points
// among themselves, which no line changes. Buffers are kept between worlds.
class WorldTable {
 public:
  void bind(const Rules& rules, const Prepared& world, double fl, std::span<const double> stacks,
            double stack);
  // The hero's net against the bound world; `hero_points` receives the
  // hero's points against each opponent (opponents() entries).
  double settle(const Rules& rules, const Analysis& hero, double fl, PairPoints* hero_points) const;
  std::span<const Analysis> opponents() const noexcept { return opponents_; }

 private:
  std::span<const Analysis> opponents_;
  std::vector<double> balances_;
  // Seat pair results d[i * seats + k] for i < k; the opponents' rows are
  // filled once per world, the hero's row once per line.
  mutable std::vector<double> d_;
  mutable std::vector<double> nets_;
};

// note_line with the hero's points against each opponent already settled.
void note_line_points(const Rules& rules, const Analysis& hero, std::span<const Analysis> opponents,
                      const PairPoints* hero_points, size_t c, LineStats& acc);

// The one-line hit of a hero whose shares sit in line 0 of `one`.
LineHit hit_from(const Rules& rules, const Analysis& hero, const LineStats& one, double net);

// Builds the world of a seed into `out`; false when it cannot be dealt.
using WorldBuilder = bool (*)(const void* ctx, uint32_t seed, Prepared& out, WorldScratch& scratch);

// The sample loop's inputs, read from the run's records.
struct RunInputs {
  RunInputs(const Rules& r, const TableSettings& table, const SamplePlan& plan)
      : rules(&r),
        policy(table.policy),
        fl(table.fl),
        stack(table.stack),
        stacks(table.seat_stacks),
        crn(plan.crn),
        samples(plan.samples),
        seed(plan.seed),
        shard(plan.shard),
        shards(plan.shards),
        gate(&plan.gate),
        pair(plan.pair) {}

  const Rules* rules = nullptr;
  Policy policy = Policy::v5;
  double fl = 0.0;
  double stack = 0.0;
  std::span<const double> stacks;  // seat stacks for seat_balances
  bool crn = true;
  bool pairs = false;
  uint32_t samples = 0;
  uint32_t seed = 0;
  uint32_t shard = 0;
  uint32_t shards = 1;
  const SampleGate* gate = nullptr;  // null or empty: always go on
  // Two lines whose per-sample difference run_samples sums into `out` (the lines play every
  // sample, so every sample is common to both); run_shards does not read it. Empty: none.
  std::optional<PairRequest> pair;
  WorldBuilder build = nullptr;
  const void* build_ctx = nullptr;
};

struct RunSums {
  std::vector<double> sum, sum2;
  LineStats stats;
  uint32_t n = 0;
  std::vector<double> pair_sum, pair_sum2;  // lines x lines, row i column j, with pairs only
};

// The sample loop. Nothing when the gate stopped the run.
std::optional<RunSums> run_samples(const RunInputs& in, std::span<const Candidate> candidates);

// The sample loop of every shard of `shards` (in.shard and in.shards are not
// read) on one thread each, common random numbers on. A thread plays its own
// shard first and then helps the others; each shard's sums are added in its
// own sample order, so they are those run_samples gives it (in.pair is not
// read). Nothing when the gate stopped a sample or a thread failed.
std::optional<std::vector<RunSums>> run_shards(const RunInputs& in,
                                               std::span<const Candidate> candidates,
                                               uint32_t shards);

// score_listed_checked over the run the inputs describe (their build and
// pairs are set here).
std::optional<ListedScores> score_listed(const Rules& rules, ListedLines lines,
                                         const TableSettings& table, RunInputs in);
// score_listed of every shard of `shards`, played at once by run_shards.
std::optional<std::vector<ListedScores>> score_listed_shards(const Rules& rules,
                                                             const ListedLines& lines,
                                                             const TableSettings& table,
                                                             RunInputs in, uint32_t shards);

std::vector<PairStat> pair_list(const RunSums& sums, size_t lines);

}  // namespace ofc_engine::rollout::detail
