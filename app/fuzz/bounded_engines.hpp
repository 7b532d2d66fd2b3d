// Engines for the command fuzz target and its regression table: the real engines with their
// work knobs capped (samples, hands, calibration size, iterations, search widths, threads), so one
// invocation takes milliseconds whatever the request asks. Everything before the engine calls
// (reading, defaults, clamps, checks) and after them (the reply) runs unchanged.
#pragma once

#include <algorithm>
#include <cstdint>

#include "command_areas.hpp"
#include "command_table.hpp"
#include "engine_calls.hpp"
#include "ofc_engine/candidates.hpp"
#include "taiwanese_command.hpp"

namespace corvane_fuzz {

using namespace corvane_lib;

// The work one rollout may do, in line-samples of the cheapest policies: a short position plays
// a sample or two, a five-card opening (232 lines, each played out street by street) none, and
// the look-ahead policies, which sample deals of their own at every decision, only the shortest
// positions. Their play-outs are still reached through those and through the trainer action.
constexpr size_t kLineSampleBudget = 160;
// The pruned drivers drop lines only after 48 and 96 samples, and only between batches, which
// for a race of a few lines hold up to 200 samples each: a race runs its pruning steps only
// after some 600 samples. A race at the last street, where no line has a street left to play,
// may run that far with a fast policy, so that the pruning rules are reached too; other races
// stop at 100 samples, after choosing their reference line.
constexpr size_t kRaceLineSampleBudget = 600;
constexpr uint32_t kRaceSamples = 100;
constexpr size_t kLastStreetRaceLineSampleBudget = 4000;
// A race chooses the line the others are paired with after this many samples.
constexpr size_t kReferenceSamples = 24;
constexpr uint32_t kLastStreetRaceSamples = 640;

// What one line-sample costs under the policy, against v1 and v4.
constexpr size_t policy_cost(ofc_engine::Policy policy) {
  switch (policy) {
    case ofc_engine::Policy::v1:
    case ofc_engine::Policy::v4:
      return 1;
    case ofc_engine::Policy::v2:
      return 200;
    default:
      return 40;
  }
}

class BoundedEngines final : public EngineCalls {
 public:
  static ro::SamplePlan bounded(ro::SamplePlan plan, const ro::TableSettings& table,
                                const Board& hero, CardSpan tray, bool race = false,
                                bool last_street = false) {
    size_t lines = std::max<size_t>(ofc_engine::opening_candidates(hero, tray).size(), 1);
    size_t budget = !race         ? kLineSampleBudget
                    : last_street ? kLastStreetRaceLineSampleBudget
                                  : kRaceLineSampleBudget;
    uint32_t cap = !race ? 2u : last_street ? kLastStreetRaceSamples : kRaceSamples;
    size_t cost = lines * policy_cost(table.policy);
    size_t affordable = budget / cost;
    // A race too short to choose its reference line is only another rollout: it costs what any
    // other does (an opening race, 232 lines, would else play two full samples of each).
    if (race && affordable < kReferenceSamples) affordable = kLineSampleBudget / cost;
    plan.samples = std::min<uint32_t>({plan.samples, cap, static_cast<uint32_t>(affordable)});
    plan.threads = std::min<uint32_t>(plan.threads, 2);
    return plan;
  }
  static ro::SamplePlan bounded(const ro::SamplePlan& plan, const ro::TableSettings& table,
                                CardSpan tray, bool race = false) {
    return bounded(plan, table, Board{}, tray, race);
  }
  static ro::SamplePlan bounded(const ro::SamplePlan& plan, const ro::TableSettings& table,
                                const ro::Position& position, bool race = false) {
    return bounded(plan, table, position.hero, position.tray, race, position.hero_streets <= 0);
  }

  std::optional<ro::PrunedScores> score_opening_pruned_until(
      const Rules& rules, CardSpan tray, const ro::TableSettings& table,
      const ro::SamplePlan& plan) const override {
    return EngineCalls::score_opening_pruned_until(rules, tray, table,
                                                   bounded(plan, table, tray, true));
  }
  std::optional<ro::PrunedScores> score_position_pruned_until(
      const Rules& rules, const ro::Position& position, const ro::TableSettings& table,
      const ro::SamplePlan& plan) const override {
    return EngineCalls::score_position_pruned_until(rules, position, table,
                                                    bounded(plan, table, position, true));
  }
  std::optional<ro::Scores> score_opening_shard_until(const Rules& rules, CardSpan tray,
                                                      const ro::TableSettings& table,
                                                      const ro::SamplePlan& plan) const override {
    return EngineCalls::score_opening_shard_until(rules, tray, table, bounded(plan, table, tray));
  }
  std::optional<ro::Scores> score_position_configured(
      const Rules& rules, const ro::Position& position, const ro::TableSettings& table,
      const std::optional<Calibration>& calibration, const ro::SamplePlan& plan) const override {
    return EngineCalls::score_position_configured(rules, position, table, calibration,
                                                  bounded(plan, table, position));
  }
  std::optional<ro::Scores> score_position_fantasyland_until(
      const Rules& rules, const ro::Position& position, const ro::TableSettings& table,
      const ro::SamplePlan& plan) const override {
    return EngineCalls::score_position_fantasyland_until(rules, position, table,
                                                         bounded(plan, table, position));
  }
  ro::Scores score_opening(const Rules& rules, CardSpan tray, const ro::TableSettings& table,
                           const ro::SamplePlan& plan) const override {
    return EngineCalls::score_opening(rules, tray, table, bounded(plan, table, tray));
  }
  std::optional<ro::BaselineDistribution> baseline_span_until(
      const Rules& rules, const ro::BaselinePlan& plan, std::span<const double> stacks,
      const ro::GoOnCheck& go_on) const override {
    ro::BaselinePlan few = plan;
    few.hands = std::min<uint32_t>(plan.hands, 2);
    few.from = std::min(plan.from, few.hands);
    return EngineCalls::baseline_span_until(rules, few, stacks, go_on);
  }
  Calibration build_calibration(const Rules& rules, uint32_t hands, uint32_t seed,
                                unsigned players) const override {
    return EngineCalls::build_calibration(rules, std::min<uint32_t>(hands, 4), seed, players);
  }
  std::optional<FlSolution> solve_fantasyland(const Rules& rules, CardSpan hand,
                                              double stay_value, const Calibration& calibration,
                                              size_t bottoms, size_t mids) const override {
    return EngineCalls::solve_fantasyland(rules, hand, stay_value, calibration,
                                          std::min<size_t>(bottoms, 3),
                                          std::min<size_t>(mids, 2));
  }
  std::optional<FlSolution> solve_fantasyland_table_until(
      const Rules& rules, CardSpan hand, double stay_value, const Calibration& calibration,
      size_t bottoms, size_t mids, std::span<const double> stacks,
      const ofc_engine::GoOn& go_on) const override {
    return EngineCalls::solve_fantasyland_table_until(rules, hand, stay_value, calibration,
                                                      std::min<size_t>(bottoms, 3),
                                                      std::min<size_t>(mids, 2), stacks, go_on);
  }
  std::optional<std::vector<ofc_engine::FlValueRow>> estimate_fantasyland_opponents_until(
      const Rules& rules, unsigned players, std::span<const double> stacks,
      uint32_t max_refantasy, uint32_t calibration_deals, uint32_t hands, uint32_t iterations,
      size_t bottoms, size_t mids, std::span<const int32_t> opponent_counts, double fl,
      uint32_t table_count, const ofc_engine::GoOn& go_on,
      const ofc_engine::FlProgress& progress, bool exact) const override {
    return EngineCalls::estimate_fantasyland_opponents_until(
        rules, players, stacks, max_refantasy, std::min<uint32_t>(calibration_deals, 4),
        std::min<uint32_t>(hands, 1), std::min<uint32_t>(iterations, 1),
        std::min<size_t>(bottoms, 2), std::min<size_t>(mids, 1), opponent_counts, fl,
        std::min<uint32_t>(table_count, 2), go_on, progress, exact);
  }
};

// The Taiwanese solve with its samples and threads capped: a few samples reach every set and
// opponent policy, and the gate still counts towards the samples as sent.
constexpr uint32_t kTaiwaneseSamples = 24;
inline taiwanese_engine::Result<std::vector<taiwanese_engine::CandidateView>> bounded_taiwanese(
    const taiwanese_engine::SolveConfig& config, size_t threads,
    const taiwanese_engine::SampleGate& gate) {
  taiwanese_engine::SolveConfig few = config;
  few.samples = std::min(config.samples, kTaiwaneseSamples);
  return taiwanese_engine::solve_until(few, std::min<size_t>(threads, 2), gate);
}

// The real command table with every engine call bounded.
inline CommandTable bounded_commands(const BoundedEngines& engines) {
  CommandTable table = builtin_commands();
  add_trainer_commands(table, engines);
  add_taiwanese_command(table, bounded_taiwanese);
  return table;
}

}  // namespace corvane_fuzz
