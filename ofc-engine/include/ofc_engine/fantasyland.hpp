// Fantasyland solver: arranging a Fantasyland hand, the opponent model behind
// it, table settlement with seat stacks, and the value of a Fantasyland.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ofc_engine/rules.hpp"
#include "ofc_engine/score.hpp"

namespace ofc_engine {

// One arrangement of a Fantasyland hand. Each row lists its cards in hand
// order; the hand's other cards are the discards.
struct FlSolution {
  std::vector<uint8_t> top;
  std::vector<uint8_t> mid;
  std::vector<uint8_t> bot;
  double score = 0.0;
  bool stay = false;
};

struct ArrangementScore {
  double score = 0.0;
  int32_t royalties = 0;
  bool stay = false;
  bool foul = false;
};

// Opponent model built by self-play: sorted row keys of the boards that did
// not foul, the first deals' whole tables, and the share of fouled boards.
namespace fantasyland::detail {
struct CalibrationCounts;
}
struct Calibration {
  std::vector<int64_t> top_keys;
  std::vector<int64_t> mid_keys;
  std::vector<int64_t> bot_keys;
  std::vector<std::vector<Analysis>> tables;
  double foul_rate = 0.0;
  // The three key lists as their distinct keys with counts, made once by
  // build_calibration for the exact search. A search reads them only while
  // they still fit the lists (the same lengths and sampled entries) and
  // counts anew otherwise; whoever edits a built calibration's keys in place
  // at the same length resets this.
  std::shared_ptr<const fantasyland::detail::CalibrationCounts> counts;
};

struct RolloutFantasyland {
  std::vector<uint8_t> top;
  std::vector<uint8_t> mid;
  std::vector<uint8_t> bot;
  std::vector<uint8_t> discards;
  bool stay = false;
  bool fallback = false;
};

// One row of the Fantasyland value table (the application writes its reply
// form).
struct FlValueRow {
  int32_t count = 0;
  double delta = 0.0;
  double stay = 0.0;
  double foul = 0.0;
  double roy = 0.0;
  double value = 0.0;
};

// Answers true to go on; asked on the caller's thread. Once it answers
// false the entry point returns nothing and asks it no more.
using GoOn = std::function<bool()>;
using FlProgress = std::function<void(uint32_t done, uint32_t total)>;

// A Fantasyland deals at most 17 cards; a longer hand is not searched (no
// arrangement), which keeps every search within the work of a 17-card hand.
inline constexpr size_t kFlMaxHandCards = 17;
// The searches keep at most this many arrangements for re-ranking.
inline constexpr size_t kFlKeptMax = 48;

// ---- search and arrangement value ----------------------------------------

std::optional<FlSolution> solve_fantasyland(const Rules& rules, std::span<const uint8_t> hand,
                                            double stay_value, const Calibration& calibration,
                                            size_t bottoms, size_t mids);

// The best arrangement of the hand under the same score and the same rules of
// what may be visited as the beam search, over every arrangement: nothing the
// beam search can return scores above it. Of equal scores it returns the one
// the beam search, given unlimited widths, would visit first.
std::optional<FlSolution> solve_fantasyland_exact(const Rules& rules, std::span<const uint8_t> hand,
                                                  double stay_value,
                                                  const Calibration& calibration);

double expected_row_points(bool mid_high, int64_t top_key, int64_t mid_key, int64_t bot_key,
                           const Calibration& calibration);

ArrangementScore score_arrangement(const Rules& rules, const Board& board, double stay_value,
                                   const Calibration& calibration);

// ---- opponent calibration ----------------------------------------------------

// One ordinary hand played greedily from deck[start] .. deck[start + 16].
// A deck shorter than start + 17 gives the board of the cards there are.
Board play_full_hand(const Rules& rules, std::span<const uint8_t> deck, size_t start, double fl);

Calibration build_calibration(const Rules& rules, uint32_t hands, uint32_t seed, unsigned players);

// The calibrations kept for the Fantasyland solves: at most this many, the
// least recently used dropped first.
inline constexpr size_t kFlKeptCalibrations = 6;
// build_calibration, kept for the next call with the same format (and
// multiplier table), deal count, seed and seat count; safe from any thread.
std::shared_ptr<const Calibration> shared_calibration(const Rules& rules, uint32_t hands,
                                                      uint32_t seed, unsigned players);

// ---- table settlement and re-ranking ----------------------------------------

double table_utility_at(const Rules& rules, const FlSolution& solution,
                        std::span<const std::vector<Analysis>> tables, double stay_value,
                        std::span<const double> stacks, size_t seat);
double table_utility(const Rules& rules, const FlSolution& solution,
                     std::span<const std::vector<Analysis>> tables, double stay_value,
                     std::span<const double> stacks);

std::optional<FlSolution> solve_fantasyland_at(const Rules& rules, std::span<const uint8_t> hand,
                                               double stay_value, const Calibration& calibration,
                                               size_t bottoms, size_t mids,
                                               std::span<const double> stacks, size_t seat,
                                               const GoOn& go_on);
std::optional<FlSolution> solve_fantasyland_table(const Rules& rules, std::span<const uint8_t> hand,
                                                  double stay_value, const Calibration& calibration,
                                                  size_t bottoms, size_t mids,
                                                  std::span<const double> stacks);
std::optional<FlSolution> solve_fantasyland_table_until(
    const Rules& rules, std::span<const uint8_t> hand, double stay_value,
    const Calibration& calibration, size_t bottoms, size_t mids, std::span<const double> stacks,
    const GoOn& go_on);

// As solve_fantasyland_table_until, with the 48 best arrangements of the hand,
// found exactly, re-ranked by settled table value.
std::optional<FlSolution> solve_fantasyland_exact_table_until(
    const Rules& rules, std::span<const uint8_t> hand, double stay_value,
    const Calibration& calibration, std::span<const double> stacks, const GoOn& go_on);

// Seats 1 .. counts.size() of a simulated deal: an ordinary greedy hand for a
// count below 1, else a Fantasyland of that many cards. A deck too short for
// a seat gives that seat a fouled entry.
std::vector<Analysis> configured_opponents(const Rules& rules, std::span<const uint8_t> deck,
                                           size_t start, std::span<const int32_t> counts,
                                           double stay_value, const Calibration& calibration,
                                           size_t bottoms, size_t mids,
                                           std::span<const double> stacks);

// ---- inside a rollout ---------------------------------------------------------

RolloutFantasyland arrange_rollout_fantasyland(const Rules& rules, std::span<const uint8_t> hand,
                                               double fl, unsigned players, size_t seat,
                                               std::span<const double> stacks,
                                               const Calibration& calibration);
RolloutFantasyland solve_rollout_fantasyland(const Rules& rules, std::span<const uint8_t> hand,
                                             double fl, unsigned players, size_t seat,
                                             std::span<const double> stacks, uint32_t seed);

// ---- value estimate -----------------------------------------------------------

std::optional<std::vector<FlValueRow>> estimate_fantasyland_opponents_until(
    const Rules& rules, unsigned players, std::span<const double> stacks, uint32_t max_refantasy,
    uint32_t calibration_deals, uint32_t hands, uint32_t iterations, size_t bottoms, size_t mids,
    std::span<const int32_t> opponent_counts, double fl, uint32_t table_count, const GoOn& go_on,
    const FlProgress& progress, bool exact = false);
std::vector<FlValueRow> estimate_fantasyland_opponents(
    const Rules& rules, unsigned players, std::span<const double> stacks, uint32_t max_refantasy,
    uint32_t calibration_deals, uint32_t hands, uint32_t iterations, size_t bottoms, size_t mids,
    std::span<const int32_t> opponent_counts, double fl, uint32_t table_count);
std::vector<FlValueRow> estimate_fantasyland(const Rules& rules, unsigned players,
                                             std::span<const double> stacks,
                                             uint32_t max_refantasy, uint32_t calibration_deals,
                                             uint32_t hands, uint32_t iterations, size_t bottoms,
                                             size_t mids);

namespace fantasyland {

// The search passes (the kept list is the caller's, at most 48 entries, in
// no particular order).
std::optional<FlSolution> solve_high(const Rules& rules, std::span<const uint8_t> hand,
                                     double stay_value, const Calibration& calibration,
                                     size_t bottoms, size_t mids, std::vector<FlSolution>& kept,
                                     const GoOn& go_on);
std::optional<FlSolution> solve_low(const Rules& rules, std::span<const uint8_t> hand,
                                    double stay_value, const Calibration& calibration, size_t mids,
                                    std::vector<FlSolution>& kept, const GoOn& go_on);
// The exact search: the `keep` best arrangements (1 to 48) appended to `kept`,
// best first (equal scores in the beam search's visiting order); the best one
// is returned. Absent when the hand has no legal arrangement or the check
// answered false (asked once per outer row).
std::optional<FlSolution> solve_exact(const Rules& rules, std::span<const uint8_t> hand,
                                      double stay_value, const Calibration& calibration,
                                      size_t keep, std::vector<FlSolution>& kept,
                                      const GoOn& go_on);
void note_solution(std::optional<FlSolution>& best, std::vector<FlSolution>& kept,
                   const FlSolution& candidate);

// Every pair of seats settled head to head with Fantasyland value 0; each
// loser's total loss capped by its stack, its creditors paid pro rata.
std::vector<double> settle_table(const Rules& rules, std::span<const Analysis> entries,
                                 std::span<const double> stacks);

// The settlement core shared with the rollout: entries by pointer (so a
// table is settled with one seat swapped without copying it), the table's
// Fantasyland value, nets written to `nets` (one per entry). Returns the
// points that changed hands.
double settle_entries(const Rules& rules, std::span<const Analysis* const> entries,
                      std::span<const double> stacks, double fl_value, std::span<double> nets);

}  // namespace fantasyland
}  // namespace ofc_engine
