/*
 * Turns requests to score openings, positions and Fantasyland tables into runs of the shared
 * sample loop, and its sums back into candidate scores. A driver pairs a world-building function
 * with a context, the loop calls that function with a seed for each world, and finish converts the
 * totals. The contexts borrow boards, cards and rules, so whatever they point to must outlive the
 * run. The `_until` forms return nothing when the gate stops them; the plain forms remove the gate
 * and return scores directly. The simulate functions bypass the loop and play one world from the
 * caller's generator.
 */
#include <algorithm>

#include "rollout_detail.hpp"

namespace ofc_engine::rollout {
namespace {

using detail::WorldScratch;

struct SharedCtx {
  const Rules* rules;
  const Board* hero;
  std::span<const uint8_t> tray;
  double fl;
  Policy policy;
};

// The context arrives untyped, so this builder must be installed only together with a SharedCtx;
// the cast cannot detect a mismatch. A new generator per seed keeps a world's draws independent of
// the worlds built before it.
bool build_shared_world(const void* ctx, uint32_t seed, Prepared& out, WorldScratch& scratch) {
  const auto& c = *static_cast<const SharedCtx*>(ctx);
  Mulberry32 gen(seed);
  return detail::build_shared(out, scratch, *c.rules, *c.hero, c.tray, 4, 1, c.fl, c.policy, gen);
}

struct PositionCtx {
  const Rules* rules;
  detail::PositionDeal deal;
  double fl;
  Policy policy;
};

// The counterpart for PositionCtx, under the same pairing rule.
bool build_position_world(const void* ctx, uint32_t seed, Prepared& out, WorldScratch& scratch) {
  const auto& c = *static_cast<const PositionCtx*>(ctx);
  Mulberry32 gen(seed);
  return detail::build_position(out, scratch, *c.rules, c.deal, c.fl, c.policy, gen);
}

// Empties sums.sum and sums.sum2 by moving them out, so anything else that reads the sums has to
// run first.
std::vector<CandidateScore> finish(std::vector<Candidate> candidates, detail::RunSums& sums) {
  return finish_scores(std::move(candidates), std::move(sums.sum), std::move(sums.sum2), sums.n,
                       sums.stats);
}

// A gateless run: the plan's samples and shard, common random numbers, no gate.
SamplePlan gateless(const SamplePlan& plan) {
  // Fields not named here take their defaults, so a pair request in the plan is not carried over.
  return SamplePlan{.samples = plan.samples,
                    .seed = plan.seed,
                    .shard = plan.shard,
                    .shards = plan.shards,
                    .crn = true,
                    .threads = plan.threads,
                    .gate = {}};
}

// The plan's whole run: shard 0 of 1.
SamplePlan whole_run(const SamplePlan& plan) {
  SamplePlan whole = plan;
  whole.shard = 0;
  whole.shards = 1;
  return whole;
}

// A position without unknown or known discards.
Position without_discards(const Position& position) {
  // Works on a copy, leaving the caller's position as it was.
  Position p = position;
  p.unknown_discards = 0;
  p.known_discards.clear();
  return p;
}

}  // namespace

// Unlisted counts become 0 instead of being removed, so the length and order stay. If the format's
// sizes were 14 to 17, {14, 3} would become {14, 0}.
std::vector<int32_t> detail::format_counts(const Rules& rules, std::span<const int32_t> fl_counts) {
  std::vector<int32_t> counts(fl_counts.begin(), fl_counts.end());
  for (int32_t& c : counts)
    if (std::find(rules.fl_counts.begin(), rules.fl_counts.end(), c) == rules.fl_counts.end())
      c = 0;
  return counts;
}

std::optional<ListedScores> score_listed_checked(const Rules& rules, ListedLines lines,
                                                 const TableSettings& table,
                                                 const SamplePlan& plan) {
  return detail::score_listed(rules, std::move(lines), table, detail::RunInputs(rules, table, plan));
}

namespace {

// The worlds of listed lines: a shared deal, or a position with the one
// placed opponent.
struct ListedWorld {
  // The run inputs receive the address of one of these members, so the object must stay in place,
  // neither moved nor destroyed, until the run ends. Both contexts exist, but only the chosen one
  // is wired in.
  SharedCtx shared;
  PositionCtx position;

  ListedWorld(const Rules& rules, const ListedLines& lines, const TableSettings& table,
              detail::RunInputs& in)
      : shared{&rules, &lines.hero, lines.cards, table.fl, table.policy},
        position{&rules, {}, table.fl, table.policy} {
    // The constructor also writes to the caller's inputs, so it has to run before they are handed
    // to the sample loop.
    in.pairs = lines.pairs;
    if (lines.opponent) {
      // One placed opponent, nothing dead, no Fantasyland: its stacks do not
      // reach the deal.
      position.deal.hero = &lines.hero;
      position.deal.tray = lines.cards;
      position.deal.opponents = std::span<const Board>(&*lines.opponent, 1);
      position.deal.hero_streets = 4;
      in.build = &build_position_world;
      in.build_ctx = &position;
    } else {
      in.build = &build_shared_world;
      in.build_ctx = &shared;
    }
  }
};

// The pair statistics come first because finish moves from both the sums and the candidates they
// are read from.
ListedScores listed_of(std::vector<Candidate> candidates, detail::RunSums& sums) {
  std::vector<PairStat> pair_stats = detail::pair_list(sums, candidates.size());
  return ListedScores{finish(std::move(candidates), sums), std::move(pair_stats)};
}

}  // namespace

std::optional<ListedScores> detail::score_listed(const Rules& rules, ListedLines lines,
                                                 const TableSettings& table, RunInputs in) {
  // Borrows from `lines`, which is why the candidates are moved out only after the run is over.
  const ListedWorld world(rules, lines, table, in);
  std::optional<detail::RunSums> sums = detail::run_samples(in, lines.candidates);
  if (!sums) return std::nullopt;
  return listed_of(std::move(lines.candidates), *sums);
}

std::optional<std::vector<ListedScores>> detail::score_listed_shards(const Rules& rules,
                                                                     const ListedLines& lines,
                                                                     const TableSettings& table,
                                                                     RunInputs in,
                                                                     uint32_t shards) {
  // One context serves all shards; the builders reach it through a const pointer and keep their
  // changing buffers in the scratch argument.
  const ListedWorld world(rules, lines, table, in);
  std::optional<std::vector<detail::RunSums>> sums =
      detail::run_shards(in, lines.candidates, shards);
  if (!sums) return std::nullopt;
  std::vector<ListedScores> out;
  out.reserve(sums->size());
  // The candidates are copied for each shard, since every result owns its list and `lines` is
  // const.
  for (detail::RunSums& s : *sums) out.push_back(listed_of(lines.candidates, s));
  return out;
}

std::optional<Scores> score_opening_shard_until(const Rules& rules, std::span<const uint8_t> tray,
                                                const TableSettings& table,
                                                const SamplePlan& plan) {
  const Board empty{};
  auto scored = score_listed_checked(
      rules, ListedLines{.hero = empty, .cards = tray, .candidates = opening_candidates(empty, tray)},
      table, plan);
  if (!scored) return std::nullopt;
  return std::move(scored->first);
}

std::optional<Scores> score_position_configured(const Rules& rules, const Position& position,
                                                const TableSettings& table,
                                                const std::optional<Calibration>& calibration,
                                                const SamplePlan& plan) {
  // A position without opponents is played against one who starts empty.
  std::vector<Board> opponents = position.opponents;
  // The list is then padded to at least one board per Fantasyland count: one opponent with two
  // counts gets a second, empty board. The deal borrows this local vector, so it must live until
  // the run returns.
  if (opponents.empty()) opponents.emplace_back();
  while (opponents.size() < table.fl_counts.size()) opponents.emplace_back();

  std::vector<Candidate> candidates = opening_candidates(position.hero, position.tray);
  // An empty result means there was nothing to place, while nullopt is kept for a run the gate
  // stopped.
  if (candidates.empty()) return Scores{};

  // The calibration is passed as a pointer into the caller's optional, null when there is none.
  const PositionCtx ctx{&rules,
                        detail::deal_of(position, opponents, table,
                                        calibration ? &*calibration : nullptr),
                        table.fl, table.policy};
  detail::RunInputs in(rules, table, plan);
  in.build = &build_position_world;
  in.build_ctx = &ctx;
  std::optional<detail::RunSums> sums = detail::run_samples(in, candidates);
  if (!sums) return std::nullopt;
  return finish(std::move(candidates), *sums);
}

std::optional<Scores> score_position_fantasyland_until(const Rules& rules,
                                                       const Position& position,
                                                       const TableSettings& table,
                                                       const SamplePlan& plan) {
  const std::vector<int32_t> counts = detail::format_counts(rules, table.fl_counts);
  // The first seat's stack, or 100 without any, stands in for missing seats and also replaces
  // table.stack.
  const double stack = table.seat_stacks.empty() ? 100.0 : table.seat_stacks[0];
  TableSettings at_stack = table;
  at_stack.stack = stack;
  const bool any = std::any_of(counts.begin(), counts.end(), [](int32_t c) { return c >= 1; });
  // With no usable count left the position is scored as an ordinary one, which avoids building a
  // calibration.
  if (!any) {
    at_stack.fl_counts = {};
    return score_position_configured(rules, position, at_stack, std::nullopt, plan);
  }
  // The number of opponents, at least one; the hero makes m + 1 seats. One opponent with two
  // counts gives m = 2, so stacks of {80} grow to {80, 80, 80}. A longer list is not cut.
  const size_t m = std::max<size_t>({position.opponents.size(), counts.size(), 1});
  std::vector<double> stacks(table.seat_stacks.begin(), table.seat_stacks.end());
  if (stacks.size() < m + 1) stacks.resize(m + 1, stack);
  at_stack.seat_stacks = stacks;
  at_stack.fl_counts = counts;
  // The seed comes from the plan's seed and not from its shard, so all shards of a run ask for the
  // same calibration.
  const std::optional<Calibration> calibration =
      build_calibration(rules, 24, calibration_seed(plan.seed), static_cast<unsigned>(m + 1));
  return score_position_configured(rules, position, at_stack, calibration, plan);
}

std::optional<Scores> score_position_shard_until(const Rules& rules, const Position& position,
                                                 const TableSettings& table,
                                                 const SamplePlan& plan) {
  // Drops the Fantasyland counts but keeps the seat stacks, which still reach the settlement.
  TableSettings no_counts = table;
  no_counts.fl_counts = {};
  return score_position_configured(rules, position, no_counts, std::nullopt, plan);
}

Scores score_opening_shard(const Rules& rules, std::span<const uint8_t> tray,
                           const TableSettings& table, const SamplePlan& plan) {
  // Without seat stacks, every seat falls back to table.stack. With the gate removed too, the
  // empty Scores at the end only satisfies the optional type.
  TableSettings every_seat_at_stack = table;
  every_seat_at_stack.seat_stacks = {};
  auto scored = score_opening_shard_until(rules, tray, every_seat_at_stack, gateless(plan));
  return scored ? std::move(*scored) : Scores{};
}

Scores score_opening(const Rules& rules, std::span<const uint8_t> tray, const TableSettings& table,
                     const SamplePlan& plan) {
  // Overrides any shard in the plan, so the result covers all its samples.
  return score_opening_shard(rules, tray, table, whole_run(plan));
}

Scores score_position_shard(const Rules& rules, const Position& position,
                            const TableSettings& table, const SamplePlan& plan) {
  // Also clears the discards, so both unknown and known ones in the position have no effect here.
  TableSettings every_seat_at_stack = table;
  every_seat_at_stack.seat_stacks = {};
  auto out = score_position_shard_until(rules, without_discards(position), every_seat_at_stack,
                                        gateless(plan));
  return out ? std::move(*out) : Scores{};
}

Scores score_position(const Rules& rules, const Position& position, const TableSettings& table,
                      const SamplePlan& plan) {
  return score_position_shard(rules, position, table, whole_run(plan));
}

Scores score_position_fantasyland(const Rules& rules, const Position& position,
                                  const TableSettings& table, const SamplePlan& plan) {
  // Unlike score_position_shard this keeps the seat stacks. The plan's shard is kept as well, so a
  // plan split into shards yields only its own part.
  auto out =
      score_position_fantasyland_until(rules, without_discards(position), table, gateless(plan));
  return out ? std::move(*out) : Scores{};
}

double simulate_table(const Rules& rules, const Board& hero, size_t opponents,
                      const TableSettings& table, Mulberry32& gen) {
  // Clamped to one or two: 0 opponents are played as 1, and 5 as 2.
  const size_t m = opponents <= 1 ? 1 : 2;
  Prepared world;
  detail::WorldScratch scratch;
  // The tray is empty because the hero's board is taken as already placed. The draws advance the
  // caller's generator, so repeated calls see new worlds. A deck that runs short yields 0.0, which
  // a caller cannot tell from an even result.
  if (!detail::build_shared(world, scratch, rules, hero, {}, 4, m, table.fl, table.policy, gen))
    return 0.0;
  const Board finished = play(rules, table.policy, hero, world.hero_events, table.fl, world.deck,
                              world.hero_seed);
  // The hero goes in first, which is what makes nets[0] the hero's net.
  std::vector<Analysis> entries{analyze_board(rules, finished)};
  entries.insert(entries.end(), world.opponents.begin(), world.opponents.end());
  const std::vector<double> stacks{table.stack};
  const Settlement s = settle_table(rules, entries, table.fl, stacks);
  return s.nets.empty() ? 0.0 : s.nets[0];
}

double simulate_heads_up(const Rules& rules, const Board& hero, const TableSettings& table,
                         Mulberry32& gen) {
  return simulate_table(rules, hero, 1, table, gen);
}

}  // namespace ofc_engine::rollout
