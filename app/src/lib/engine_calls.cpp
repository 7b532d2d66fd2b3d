/*
 * Forwards each EngineCalls method to the free engine function it stands for, passing the
 * arguments on in the same order. A command body holds a const EngineCalls reference, so its call
 * goes through the virtual method into the rollout, policy, Fantasyland or scoring code. The class
 * keeps no data of its own, so on its account the calls need no set order. build_calibration is
 * the one method that does more than forward: it copies a shared result out for the caller.
 * engine_calls hands out one real instance for the whole program.
 */
#include "engine_calls.hpp"

#include "ofc_engine/heuristic.hpp"

namespace corvane_lib {

namespace oe = ofc_engine;

std::optional<ro::PrunedScores> EngineCalls::score_opening_pruned_until(
    const Rules& rules, CardSpan tray, const ro::TableSettings& table,
    const ro::SamplePlan& plan) const {
  // The ro:: qualifier is needed, here and in the bodies below: an unqualified call would find the
  // member of the same name first and recurse without end. An empty optional from the engine
  // reaches the caller as it is.
  return ro::score_opening_pruned_until(rules, tray, table, plan);
}

std::optional<ro::PrunedScores> EngineCalls::score_position_pruned_until(
    const Rules& rules, const ro::Position& position, const ro::TableSettings& table,
    const ro::SamplePlan& plan) const {
  return ro::score_position_pruned_until(rules, position, table, plan);
}

std::optional<ro::Scores> EngineCalls::score_opening_shard_until(
    const Rules& rules, CardSpan tray, const ro::TableSettings& table,
    const ro::SamplePlan& plan) const {
  return ro::score_opening_shard_until(rules, tray, table, plan);
}

std::optional<ro::Scores> EngineCalls::score_position_configured(
    const Rules& rules, const ro::Position& position, const ro::TableSettings& table,
    const std::optional<Calibration>& calibration, const ro::SamplePlan& plan) const {
  // The optional calibration is passed on even when it is empty, so how to go on without one is
  // decided in the engine and not here.
  return ro::score_position_configured(rules, position, table, calibration, plan);
}

std::optional<ro::Scores> EngineCalls::score_position_fantasyland_until(
    const Rules& rules, const ro::Position& position, const ro::TableSettings& table,
    const ro::SamplePlan& plan) const {
  return ro::score_position_fantasyland_until(rules, position, table, plan);
}

ro::Scores EngineCalls::score_opening(const Rules& rules, CardSpan tray,
                                      const ro::TableSettings& table,
                                      const ro::SamplePlan& plan) const {
  // The result is a plain Scores, so unlike the optional forms this call has no way to report that
  // it gave no answer.
  return ro::score_opening(rules, tray, table, plan);
}

std::optional<ro::BaselineDistribution> EngineCalls::baseline_span_until(
    const Rules& rules, const ro::BaselinePlan& plan, std::span<const double> stacks,
    const ro::GoOnCheck& go_on) const {
  return ro::baseline_span_until(rules, plan, stacks, go_on);
}

ro::Showdown EngineCalls::showdown(const Rules& rules, const Board& hero,
                                   std::span<const Board> opponents, double fl,
                                   std::span<const double> stacks) const {
  return ro::showdown(rules, hero, opponents, fl, stacks);
}

Board EngineCalls::policy_initial(const Player& player, CardSpan cards, const DealSource& deals,
                                  bool lookahead) const {
  return oe::policy_initial(player, cards, deals, lookahead);
}

Board EngineCalls::policy_street(const Player& player, const Board& board, CardSpan street,
                                 int32_t streets_left, const DealSource& deals) const {
  return oe::policy_street(player, board, street, streets_left, deals);
}

bool EngineCalls::candidate_is_dead_foul(const Rules& rules, const Board& board) const {
  return oe::candidate_is_dead_foul(rules, board);
}

// The engine's result is dereferenced and returned by value, so the caller gets a Calibration
// object of its own, at the price of a copy on each call. grade_fantasyland therefore asks once
// and passes the same object to every later step.
Calibration EngineCalls::build_calibration(const Rules& rules, uint32_t hands, uint32_t seed,
                                           unsigned players) const {
  // Kept from the last solves that asked for the same: the same calibration, built once.
  return *oe::shared_calibration(rules, hands, seed, players);
}

std::optional<FlSolution> EngineCalls::solve_fantasyland(const Rules& rules, CardSpan hand,
                                                         double stay_value,
                                                         const Calibration& calibration,
                                                         size_t bottoms, size_t mids) const {
  return oe::solve_fantasyland(rules, hand, stay_value, calibration, bottoms, mids);
}

std::optional<FlSolution> EngineCalls::solve_fantasyland_exact(const Rules& rules, CardSpan hand,
                                                               double stay_value,
                                                               const Calibration& calibration) const {
  return oe::solve_fantasyland_exact(rules, hand, stay_value, calibration);
}

std::optional<FlSolution> EngineCalls::solve_fantasyland_exact_table_until(
    const Rules& rules, CardSpan hand, double stay_value, const Calibration& calibration,
    std::span<const double> stacks, const oe::GoOn& go_on) const {
  return oe::solve_fantasyland_exact_table_until(rules, hand, stay_value, calibration, stacks,
                                                 go_on);
}

std::optional<FlSolution> EngineCalls::solve_fantasyland_table_until(
    const Rules& rules, CardSpan hand, double stay_value, const Calibration& calibration,
    size_t bottoms, size_t mids, std::span<const double> stacks,
    const oe::GoOn& go_on) const {
  // bottoms and mids are both size_t, so swapping them would still compile; keep them in the order
  // of the declaration.
  return oe::solve_fantasyland_table_until(rules, hand, stay_value, calibration, bottoms, mids,
                                           stacks, go_on);
}

double EngineCalls::table_utility(const Rules& rules, const FlSolution& solution,
                                  std::span<const std::vector<Analysis>> tables,
                                  double stay_value, std::span<const double> stacks) const {
  // tables is a span of vectors, so a calibration's tables reach this call without being copied.
  return oe::table_utility(rules, solution, tables, stay_value, stacks);
}

oe::ArrangementScore EngineCalls::score_arrangement(const Rules& rules, const Board& board,
                                                    double stay_value,
                                                    const Calibration& calibration) const {
  return oe::score_arrangement(rules, board, stay_value, calibration);
}

std::optional<std::vector<oe::FlValueRow>> EngineCalls::estimate_fantasyland_opponents_until(
    const Rules& rules, unsigned players, std::span<const double> stacks, uint32_t max_refantasy,
    uint32_t calibration_deals, uint32_t hands, uint32_t iterations, size_t bottoms, size_t mids,
    std::span<const int32_t> opponent_counts, double fl, uint32_t table_count,
    const oe::GoOn& go_on, const oe::FlProgress& progress, bool exact) const {
  // max_refantasy, calibration_deals, hands and iterations are four uint32_t in a row, and bottoms
  // and mids are two size_t. A swapped pair would pass the compiler unnoticed and only show in the
  // estimate.
  return oe::estimate_fantasyland_opponents_until(rules, players, stacks, max_refantasy,
                                                  calibration_deals, hands, iterations, bottoms,
                                                  mids, opponent_counts, fl, table_count, go_on,
                                                  progress, exact);
}

oe::RolloutFantasyland EngineCalls::solve_rollout_fantasyland(const Rules& rules, CardSpan hand,
                                                             double fl, unsigned players,
                                                             size_t seat,
                                                             std::span<const double> stacks,
                                                             uint32_t seed) const {
  return oe::solve_rollout_fantasyland(rules, hand, fl, players, seat, stacks, seed);
}

Analysis EngineCalls::analyze_board(const Rules& rules, const Board& board) const {
  return ofc_engine::score::analyze_board(rules, board);
}

const EngineCalls& engine_calls() {
  // A function-local static is built on the first call, and C++ guarantees that this happens once
  // even when several threads call together. The object lives until the program ends, so callers
  // may keep the reference. It can be const because the EngineCalls methods are const.
  static const EngineCalls real;
  return real;
}

}  // namespace corvane_lib
