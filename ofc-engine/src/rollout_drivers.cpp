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
  std::string_view policy;
};

bool build_shared_world(const void* ctx, uint32_t seed, Prepared& out, WorldScratch& scratch) {
  const auto& c = *static_cast<const SharedCtx*>(ctx);
  Mulberry32 gen(seed);
  return detail::build_shared(out, scratch, *c.rules, *c.hero, c.tray, 4, 1, c.fl, c.policy, gen);
}

struct PositionCtx {
  const Rules* rules;
  detail::PositionSpec spec;
  double fl;
  std::string_view policy;
};

bool build_position_world(const void* ctx, uint32_t seed, Prepared& out, WorldScratch& scratch) {
  const auto& c = *static_cast<const PositionCtx*>(ctx);
  Mulberry32 gen(seed);
  return detail::build_position(out, scratch, *c.rules, c.spec, c.fl, c.policy, gen);
}

std::vector<CandidateScore> finish(std::vector<Candidate> candidates, detail::RunSums& sums) {
  return finish_scores(std::move(candidates), std::move(sums.sum), std::move(sums.sum2), sums.n,
                       sums.stats);
}

}  // namespace

std::optional<ListedScores> score_listed_checked(
    const Rules& rules, const Board& hero, std::span<const uint8_t> cards, double fl,
    std::string_view policy, double stack, uint32_t samples, uint32_t seed, uint32_t shard,
    uint32_t shards, const std::optional<Board>& opponent, std::vector<Candidate> candidates,
    bool pairs, std::span<const double> stacks, bool crn, const SampleGate& gate) {
  detail::RunInputs in;
  in.rules = &rules;
  in.policy = policy;
  in.fl = fl;
  in.stack = stack;
  in.stacks = stacks;
  in.crn = crn;
  in.pairs = pairs;
  in.samples = samples;
  in.seed = seed;
  in.shard = shard;
  in.shards = shards;
  in.gate = &gate;

  SharedCtx shared{&rules, &hero, cards, fl, policy};
  PositionCtx position{&rules, {}, fl, policy};
  if (opponent) {
    // One placed opponent, nothing dead, no Fantasyland: its stacks do not
    // reach the deal.
    position.spec.hero = &hero;
    position.spec.tray = cards;
    position.spec.opponents = std::span<const Board>(&*opponent, 1);
    position.spec.hero_streets = 4;
    in.build = &build_position_world;
    in.build_ctx = &position;
  } else {
    in.build = &build_shared_world;
    in.build_ctx = &shared;
  }
  std::optional<detail::RunSums> sums = detail::run_samples(in, candidates);
  if (!sums) return std::nullopt;
  std::vector<PairStat> pair_stats = detail::pair_list(*sums, candidates.size());
  return ListedScores{finish(std::move(candidates), *sums), std::move(pair_stats)};
}

std::optional<Scores> score_opening_shard_until(const Rules& rules, std::span<const uint8_t> tray,
                                                double fl, std::string_view policy, double stack,
                                                uint32_t samples, uint32_t seed, uint32_t shard,
                                                uint32_t shards,
                                                std::span<const double> seat_stacks, bool crn,
                                                const SampleGate& gate) {
  const Board empty{};
  std::vector<Candidate> candidates = opening_candidates(empty, tray);
  auto scored =
      score_listed_checked(rules, empty, tray, fl, policy, stack, samples, seed, shard, shards,
                           std::nullopt, std::move(candidates), false, seat_stacks, crn, gate);
  if (!scored) return std::nullopt;
  return std::move(scored->first);
}

std::optional<Scores> score_position_configured(const Rules& rules, const Position& position,
                                                double fl, std::string_view policy, double stack,
                                                std::span<const double> seat_stacks,
                                                std::span<const int32_t> fl_counts,
                                                const std::optional<Calibration>& calibration,
                                                uint32_t samples, uint32_t seed, uint32_t shard,
                                                uint32_t shards, bool crn, const SampleGate& gate) {
  // A position without opponents is played against one who starts empty.
  std::vector<Board> opponents = position.opponents;
  if (opponents.empty()) opponents.emplace_back();
  while (opponents.size() < fl_counts.size()) opponents.emplace_back();

  std::vector<Candidate> candidates = opening_candidates(position.hero, position.tray);
  if (candidates.empty()) return Scores{};

  PositionCtx ctx{&rules, {}, fl, policy};
  ctx.spec.hero = &position.hero;
  ctx.spec.tray = position.tray;
  ctx.spec.opponents = opponents;
  ctx.spec.dead = position.dead;
  ctx.spec.unknown_discards = position.unknown_discards;
  ctx.spec.known_discards = position.known_discards;
  ctx.spec.hero_streets = position.hero_streets;
  ctx.spec.fl_counts = fl_counts;
  ctx.spec.stacks = seat_stacks;
  ctx.spec.calibration = calibration ? &*calibration : nullptr;

  detail::RunInputs in;
  in.rules = &rules;
  in.policy = policy;
  in.fl = fl;
  in.stack = stack;
  in.stacks = seat_stacks;
  in.crn = crn;
  in.samples = samples;
  in.seed = seed;
  in.shard = shard;
  in.shards = shards;
  in.gate = &gate;
  in.build = &build_position_world;
  in.build_ctx = &ctx;
  std::optional<detail::RunSums> sums = detail::run_samples(in, candidates);
  if (!sums) return std::nullopt;
  return finish(std::move(candidates), *sums);
}

std::optional<Scores> score_position_fantasyland_until(
    const Rules& rules, const Position& position, double fl, std::string_view policy,
    std::span<const double> seat_stacks, std::span<const int32_t> fl_counts, uint32_t samples,
    uint32_t seed, uint32_t shard, uint32_t shards, bool crn, const SampleGate& gate) {
  std::vector<int32_t> counts(fl_counts.begin(), fl_counts.end());
  for (int32_t& c : counts)
    if (std::find(rules.fl_counts.begin(), rules.fl_counts.end(), c) == rules.fl_counts.end())
      c = 0;
  const double stack = seat_stacks.empty() ? 100.0 : seat_stacks[0];
  const bool any = std::any_of(counts.begin(), counts.end(), [](int32_t c) { return c >= 1; });
  if (!any)
    return score_position_configured(rules, position, fl, policy, stack, seat_stacks, {},
                                     std::nullopt, samples, seed, shard, shards, crn, gate);
  const size_t m = std::max<size_t>({position.opponents.size(), counts.size(), 1});
  std::vector<double> stacks(seat_stacks.begin(), seat_stacks.end());
  if (stacks.size() < m + 1) stacks.resize(m + 1, stack);
  const std::optional<Calibration> calibration =
      build_calibration(rules, 24, calibration_seed(seed), static_cast<unsigned>(m + 1));
  return score_position_configured(rules, position, fl, policy, stack, stacks, counts, calibration,
                                   samples, seed, shard, shards, crn, gate);
}

std::optional<Scores> score_position_shard_until(const Rules& rules, const Position& position,
                                                 double fl, std::string_view policy, double stack,
                                                 std::span<const double> seat_stacks,
                                                 uint32_t samples, uint32_t seed, uint32_t shard,
                                                 uint32_t shards, bool crn,
                                                 const SampleGate& gate) {
  return score_position_configured(rules, position, fl, policy, stack, seat_stacks, {},
                                   std::nullopt, samples, seed, shard, shards, crn, gate);
}

Scores score_opening_shard(const Rules& rules, std::span<const uint8_t> tray, double fl,
                           std::string_view policy, double stack, uint32_t samples, uint32_t seed,
                           uint32_t shard, uint32_t shards) {
  const Board empty{};
  std::vector<Candidate> candidates = opening_candidates(empty, tray);
  const SampleGate none;
  auto scored =
      score_listed_checked(rules, empty, tray, fl, policy, stack, samples, seed, shard, shards,
                           std::nullopt, std::move(candidates), false, {}, true, none);
  return scored ? std::move(scored->first) : Scores{};
}

Scores score_opening(const Rules& rules, std::span<const uint8_t> tray, double fl,
                     std::string_view policy, double stack, uint32_t samples, uint32_t seed) {
  return score_opening_shard(rules, tray, fl, policy, stack, samples, seed, 0, 1);
}

namespace {

Position position_of(const Board& hero, std::span<const uint8_t> tray,
                     std::span<const Board> opponents, std::span<const uint8_t> dead,
                     int32_t hero_streets) {
  Position p;
  p.hero = hero;
  p.tray.assign(tray.begin(), tray.end());
  p.opponents.assign(opponents.begin(), opponents.end());
  p.dead.assign(dead.begin(), dead.end());
  p.hero_streets = hero_streets;
  return p;
}

}  // namespace

Scores score_position_shard(const Rules& rules, const Board& hero, std::span<const uint8_t> tray,
                            std::span<const Board> opponents, std::span<const uint8_t> dead,
                            int32_t hero_streets, double fl, std::string_view policy, double stack,
                            uint32_t samples, uint32_t seed, uint32_t shard, uint32_t shards) {
  const Position p = position_of(hero, tray, opponents, dead, hero_streets);
  auto out = score_position_configured(rules, p, fl, policy, stack, {}, {}, std::nullopt, samples,
                                       seed, shard, shards, true, SampleGate{});
  return out ? std::move(*out) : Scores{};
}

Scores score_position(const Rules& rules, const Board& hero, std::span<const uint8_t> tray,
                      std::span<const Board> opponents, std::span<const uint8_t> dead,
                      int32_t hero_streets, double fl, std::string_view policy, double stack,
                      uint32_t samples, uint32_t seed) {
  return score_position_shard(rules, hero, tray, opponents, dead, hero_streets, fl, policy, stack,
                              samples, seed, 0, 1);
}

Scores score_position_fantasyland(const Rules& rules, const Board& hero,
                                  std::span<const uint8_t> tray, std::span<const Board> opponents,
                                  std::span<const uint8_t> dead, int32_t hero_streets, double fl,
                                  std::string_view policy, std::span<const double> seat_stacks,
                                  std::span<const int32_t> fl_counts, uint32_t samples,
                                  uint32_t seed, uint32_t shard, uint32_t shards) {
  const Position p = position_of(hero, tray, opponents, dead, hero_streets);
  auto out = score_position_fantasyland_until(rules, p, fl, policy, seat_stacks, fl_counts, samples,
                                              seed, shard, shards, true, SampleGate{});
  return out ? std::move(*out) : Scores{};
}

double simulate_table(const Rules& rules, const Board& hero, size_t opponents, double fl,
                      std::string_view policy, double stack, Mulberry32& gen) {
  const size_t m = opponents <= 1 ? 1 : 2;
  Prepared world;
  detail::WorldScratch scratch;
  if (!detail::build_shared(world, scratch, rules, hero, {}, 4, m, fl, policy, gen)) return 0.0;
  const Board finished =
      play(rules, policy, hero, world.hero_events, fl, world.deck, world.hero_seed);
  std::vector<Analysis> entries{analyze_board(rules, finished)};
  entries.insert(entries.end(), world.opponents.begin(), world.opponents.end());
  const std::vector<double> stacks{stack};
  const Settlement s = settle_table(rules, entries, fl, stacks);
  return s.nets.empty() ? 0.0 : s.nets[0];
}

double simulate_heads_up(const Rules& rules, const Board& hero, double fl, std::string_view policy,
                         double stack, Mulberry32& gen) {
  return simulate_table(rules, hero, 1, fl, policy, stack, gen);
}

}  // namespace ofc_engine::rollout
