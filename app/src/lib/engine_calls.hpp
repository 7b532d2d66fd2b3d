// The engine services the command bodies call, behind one interface so that the bodies can be
// tested with fake engines that record what they were asked. Each method has the name and the
// arguments of the engine function it stands for; the base class calls the real engines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jscompat/jscompat.hpp"
#include "ofc_engine/fantasyland.hpp"
#include "ofc_engine/policy.hpp"
#include "ofc_engine/rollout.hpp"
#include "ofc_engine/rollout_baseline.hpp"
#include "ofc_engine/rollout_pruned.hpp"
#include "ofc_engine/rules.hpp"
#include "ofc_engine/score.hpp"

namespace corvane_lib {

namespace ro = ofc_engine::rollout;
using ofc_engine::Analysis;
using ofc_engine::Board;
using ofc_engine::Calibration;
using ofc_engine::DealSource;
using ofc_engine::FlSolution;
using ofc_engine::Player;
using ofc_engine::Policy;
using ofc_engine::Rules;
using CardSpan = std::span<const uint8_t>;

// A body is given a const EngineCalls& and calls through it, so the virtual methods let a fake
// replace one engine and inherit the rest. The methods are const, so a fake that records its calls
// needs mutable members or a store outside itself. A new engine service needs a virtual method
// here and a forwarding body. A fake must match the signature exactly, which the override keyword
// lets the compiler check.
class EngineCalls {
 public:
  // Lets a derived fake be destroyed properly through a pointer to this base.
  virtual ~EngineCalls() = default;

  // ---- rollout drivers ----
  virtual std::optional<ro::PrunedScores> score_opening_pruned_until(
      const Rules& rules, CardSpan tray, const ro::TableSettings& table,
      const ro::SamplePlan& plan) const;
  virtual std::optional<ro::PrunedScores> score_position_pruned_until(
      const Rules& rules, const ro::Position& position, const ro::TableSettings& table,
      const ro::SamplePlan& plan) const;
  // Returns Scores and not the PrunedScores of score_opening_pruned_until, although the arguments
  // are the same, so a caller cannot swap one for the other without changing how it reads the
  // result.
  virtual std::optional<ro::Scores> score_opening_shard_until(const Rules& rules, CardSpan tray,
                                                              const ro::TableSettings& table,
                                                              const ro::SamplePlan& plan) const;
  // The type allows an empty calibration, but the reference itself must still be bound to a live
  // optional.
  virtual std::optional<ro::Scores> score_position_configured(
      const Rules& rules, const ro::Position& position, const ro::TableSettings& table,
      const std::optional<Calibration>& calibration, const ro::SamplePlan& plan) const;
  virtual std::optional<ro::Scores> score_position_fantasyland_until(
      const Rules& rules, const ro::Position& position, const ro::TableSettings& table,
      const ro::SamplePlan& plan) const;
  virtual ro::Scores score_opening(const Rules& rules, CardSpan tray,
                                   const ro::TableSettings& table,
                                   const ro::SamplePlan& plan) const;
  virtual std::optional<ro::BaselineDistribution> baseline_span_until(
      const Rules& rules, const ro::BaselinePlan& plan, std::span<const double> stacks,
      const ro::GoOnCheck& go_on) const;
  virtual ro::Showdown showdown(const Rules& rules, const Board& hero,
                                std::span<const Board> opponents, double fl,
                                std::span<const double> stacks) const;

  // ---- placement policies ----
  virtual Board policy_initial(const Player& player, CardSpan cards, const DealSource& deals,
                               bool lookahead) const;
  virtual Board policy_street(const Player& player, const Board& board, CardSpan street,
                              int32_t streets_left, const DealSource& deals) const;
  virtual bool candidate_is_dead_foul(const Rules& rules, const Board& board) const;

  // ---- Fantasyland solver ----
  virtual Calibration build_calibration(const Rules& rules, uint32_t hands, uint32_t seed,
                                        unsigned players) const;
  virtual std::optional<FlSolution> solve_fantasyland(const Rules& rules, CardSpan hand,
                                                      double stay_value,
                                                      const Calibration& calibration,
                                                      size_t bottoms, size_t mids) const;
  // Has no bottoms and mids, which the non-exact form needs; the same difference separates the two
  // table forms.
  virtual std::optional<FlSolution> solve_fantasyland_exact(const Rules& rules, CardSpan hand,
                                                            double stay_value,
                                                            const Calibration& calibration) const;
  // Takes stacks and go_on on top of the plain exact form. An empty result can have two readings:
  // grade_fantasyland takes it as a forced foul, but only after asking once more whether the grade
  // is still wanted.
  virtual std::optional<FlSolution> solve_fantasyland_exact_table_until(
      const Rules& rules, CardSpan hand, double stay_value, const Calibration& calibration,
      std::span<const double> stacks, const ofc_engine::GoOn& go_on) const;
  virtual std::optional<FlSolution> solve_fantasyland_table_until(
      const Rules& rules, CardSpan hand, double stay_value, const Calibration& calibration,
      size_t bottoms, size_t mids, std::span<const double> stacks,
      const ofc_engine::GoOn& go_on) const;
  // Values one given arrangement and searches for none. grade_fantasyland passes the player's rows
  // as an FlSolution together with calibration.tables; the tables must come from the calibration
  // the solver also gets, or the two values cannot be compared.
  virtual double table_utility(const Rules& rules, const FlSolution& solution,
                               std::span<const std::vector<Analysis>> tables, double stay_value,
                               std::span<const double> stacks) const;
  virtual ofc_engine::ArrangementScore score_arrangement(const Rules& rules, const Board& board,
                                                         double stay_value,
                                                         const Calibration& calibration) const;
  // An empty optional and an empty vector mean different things to estimate_fl_value: the first is
  // answered as cancelled, the second is a finished estimate without rows.
  virtual std::optional<std::vector<ofc_engine::FlValueRow>> estimate_fantasyland_opponents_until(
      const Rules& rules, unsigned players, std::span<const double> stacks,
      uint32_t max_refantasy, uint32_t calibration_deals, uint32_t hands, uint32_t iterations,
      size_t bottoms, size_t mids, std::span<const int32_t> opponent_counts, double fl,
      uint32_t table_count, const ofc_engine::GoOn& go_on,
      const ofc_engine::FlProgress& progress, bool exact) const;
  // Takes no go_on and returns its result without an optional, so a caller cannot stop it through
  // this interface.
  virtual ofc_engine::RolloutFantasyland solve_rollout_fantasyland(
      const Rules& rules, CardSpan hand, double fl, unsigned players, size_t seat,
      std::span<const double> stacks, uint32_t seed) const;

  // ---- rules ----
  virtual Analysis analyze_board(const Rules& rules, const Board& board) const;
};

// The real engines.
const EngineCalls& engine_calls();

}  // namespace corvane_lib
