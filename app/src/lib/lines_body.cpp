// The line valuation: every candidate line of a position valued by one of five rollout drivers.
#include <algorithm>

#include "ofc_engine/line_order.hpp"

#include "command_bodies.hpp"
#include "command_settings.hpp"
#include "input_checks.hpp"
#include "results.hpp"

namespace corvane_lib::bodies {
namespace {

struct DriverOutcome {
  std::optional<ro::Scores> lines;  // none: the gate stopped the driver
  std::vector<size_t> pruned;
};

bool pruned_driver(LinesDriver driver) noexcept {
  return driver == LinesDriver::OpeningPruned || driver == LinesDriver::PositionPruned;
}

ro::Position position_of(const LinesBody& body, const LinesPlan& plan) {
  return {plan.hero,         body.tray,
          plan.opponents,    plan.dead,
          plan.unknown_discards, plan.known_discards,
          plan.streets_left};
}

// A position whose worlds the deck cannot deal would run without playing a sample and answer
// every line at 0 as if it were a result. Every world is dealt from the same counts of cards, so
// this is known before the run. The opening drivers deal from a full deck and never run short.
bool deals(const Rules& rules, const LinesBody& body, const LinesPlan& plan) {
  switch (plan.driver) {
    case LinesDriver::OpeningPruned:
    case LinesDriver::OpeningShard:
      return true;
    case LinesDriver::PositionConfigured:
      return ro::position_deals(rules, position_of(body, plan), {});
    case LinesDriver::PositionPruned:
    case LinesDriver::PositionFantasyland:
      return ro::position_deals(rules, position_of(body, plan), plan.opponent_fl_counts);
  }
  return true;
}

DriverOutcome from_pruned(std::optional<ro::PrunedScores> run) {
  if (!run) return {};
  return {std::move(run->first), std::move(run->second)};
}

DriverOutcome run_driver(const EngineCalls& engines, const Rules& rules, const LinesBody& body,
                         const LinesPlan& plan, const LinesShare& share,
                         const ro::SampleGate& gate, uint32_t processors, ro::PairSums* pair) {
  const ro::Position position = position_of(body, plan);
  ro::TableSettings table;
  table.fl = body.fl;
  table.policy = plan.policy;
  table.stack = plan.stack;
  table.seat_stacks = plan.stacks;

  ro::SamplePlan samples;
  samples.samples = share.samples;
  samples.seed = body.seed;
  samples.crn = body.crn;
  samples.gate = gate;
  // The pruned drivers run every sample here, on up to `threads` threads (never more than the
  // machine has: the result does not depend on it); the others run this worker's shard.
  samples.threads = std::min(plan.threads, std::max<uint32_t>(processors, 1));
  const bool pruned = pruned_driver(plan.driver);
  if (pair) samples.pair = ro::PairRequest{(*body.pair)[0], (*body.pair)[1], pair, body.pair_only};
  if (!pruned) {
    samples.shard = share.worker;
    samples.shards = share.workers;
  }

  switch (plan.driver) {
    case LinesDriver::OpeningPruned:
      return from_pruned(engines.score_opening_pruned_until(rules, body.tray, table, samples));
    case LinesDriver::PositionPruned:
      table.fl_counts = plan.opponent_fl_counts;
      return from_pruned(engines.score_position_pruned_until(rules, position, table, samples));
    case LinesDriver::OpeningShard:
      return {engines.score_opening_shard_until(rules, body.tray, table, samples), {}};
    case LinesDriver::PositionConfigured:
      // Nobody at this table plays a Fantasyland: no counts and no opponent model.
      return {engines.score_position_configured(rules, position, table, std::nullopt, samples),
              {}};
    case LinesDriver::PositionFantasyland:
      table.seat_stacks = plan.seat_stacks;
      table.fl_counts = plan.opponent_fl_counts;
      return {engines.score_position_fantasyland_until(rules, position, table, samples), {}};
  }
  return {};
}

LineRow line_row(const EngineCalls& engines, const Rules& rules, const ro::CandidateScore& s) {
  LineRow row;
  row.top = s.top;
  row.mid = s.mid;
  row.bot = s.bot;
  row.discard = s.discard;
  row.ev = s.ev;
  row.n = s.n;
  row.sum = s.sum;
  row.sum2 = s.sum2;
  row.foul = s.foul;
  row.opp_foul = s.oppFoul;
  row.flq = s.flq;
  row.roy = s.roy;
  row.row_pts = s.rowPts;
  row.roy_net = s.royNet;
  row.fl_net = s.flNet;
  row.win_t = s.winT;
  row.win_m = s.winM;
  row.win_b = s.winB;
  row.dead = engines.candidate_is_dead_foul(rules, ro::board_of(s).board);
  return row;
}

}  // namespace

BodyResult solve_trainer_lines(const EngineCalls& engines, const LinesBody& body,
                               const LinesShare& share, const ro::SampleGate& gate,
                               uint32_t processors) {
  std::optional<Rules> rules = request_rules(body.mode, body.fl_multipliers);
  if (!rules) return invalid_input(kUnknownFormatMessage);
  if (Check failed = check_lines(*rules, body)) return *failed;

  LinesPlan plan = plan_lines(body);
  // Every driver pairs two lines over the deals both played: the race's common deals, or every
  // deal of the full-sample drivers' shard. Only common random numbers make them one deal.
  if ((body.pair && body.pair->size() != 2) || (body.pair_only && !body.pair))
    return invalid_input(kPairLinesMessage);
  if (body.pair && !body.crn) return invalid_input(kPairCommonDealsMessage);
  if (!deals(*rules, body, plan)) return invalid_input(kDeckTooShortMessage);
  ro::PairSums pair;
  DriverOutcome run = run_driver(engines, *rules, body, plan, share, gate, processors,
                                 body.pair ? &pair : nullptr);
  if (!run.lines) return cancelled();
  if (body.pair && std::any_of(body.pair->begin(), body.pair->end(),
                               [&](uint32_t i) { return i >= run.lines->size(); }))
    return invalid_input(kPairLinesMessage);

  TrainerLines reply;
  for (const ro::CandidateScore& s : *run.lines) reply.samples = std::max(reply.samples, s.n);
  if (body.pair) {
    reply.pair_n = pair.n;
    reply.pair_sum = pair.sum;
    reply.pair_sum2 = pair.sum2;
  }
  // The pair's sums alone: the other lines were not played (the full-sample drivers) or are not
  // asked for (the race's).
  if (body.pair_only) return JsonText{record_text(reply)};
  reply.lines.reserve(run.lines->size());
  for (const ro::CandidateScore& s : *run.lines) reply.lines.push_back(line_row(engines, *rules, s));
  reply.pruned.assign(run.pruned.begin(), run.pruned.end());
  std::vector<bool> dead;
  dead.reserve(reply.lines.size());
  for (const LineRow& row : reply.lines) dead.push_back(row.dead);
  if (auto best = ro::best_line(*run.lines, run.pruned, dead)) {
    reply.best = static_cast<uint32_t>(*best);
  }
  return JsonText{record_text(reply)};
}

}  // namespace corvane_lib::bodies
