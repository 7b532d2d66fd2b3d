// Internals of the Fantasyland solver, shared by its sources, the rollout
// module and the tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ofc_engine/eval.hpp"
#include "ofc_engine/fantasyland.hpp"
#include "ofc_engine/score.hpp"
#include "wild_detail.hpp"

namespace ofc_engine::fantasyland::detail {

// The rules engine's entry points, called through one place.
inline High5 ev_high5(std::span<const uint8_t> c) { return eval::eval_high5(c); }
inline High5 ev_low27(std::span<const uint8_t> c) { return eval::eval_low27(c); }
inline Top3 ev_top3(std::span<const uint8_t> c) { return eval::eval_top3(c); }
inline High5 wild_high5(std::span<const uint8_t> c) { return wild::best_high5_wild(c); }
inline High5 wild_low27(std::span<const uint8_t> c) { return wild::best_low27_wild(c); }

// Every k-subset of 0 .. n-1, ascending positions, in lexicographic order.
std::vector<std::vector<uint32_t>> comb_idx(size_t n, size_t k = 5);

// Strength estimate of five cards, computed without evaluating them.
double prescore(std::span<const uint8_t> cards);

// Does the top beat the five-card row it sits on?
bool top_beats(const Top3& top, const High5& row);

// A row with jokers is completed only when the rule set plays jokers.
bool is_joker_row(const Rules& rules, std::span<const uint8_t> cards);
High5 eval_bot(const Rules& rules, std::span<const uint8_t> cards);

// The strongest completion of a joker middle at or below `cap`, and of a
// joker top that does not beat `cap`, answered from one cached option list
// per row. Equal to best_high5_wild_at_most / best_top3_wild.
class JokerMiddleOptions {
 public:
  explicit JokerMiddleOptions(std::span<const uint8_t> cards);
  const High5* at_most(int64_t cap) const;

 private:
  std::vector<int64_t> keys_;  // distinct keys, strongest first
  // Their records, made when first asked for: most keys never are.
  mutable std::vector<std::optional<High5>> options_;
  std::vector<uint8_t> direct_;  // rows of more than two jokers
  mutable std::optional<High5> answer_;
};
class JokerTopOptions {
 public:
  explicit JokerTopOptions(std::span<const uint8_t> cards);
  const Top3& below(const High5* cap) const;
  const std::vector<Top3>& options() const { return options_; }
  std::vector<Top3> take() && { return std::move(options_); }

 private:
  std::vector<Top3> options_;  // strongest first, duplicates kept
};

struct QualifyingMiddle {
  std::vector<uint8_t> cards;
  std::vector<uint32_t> positions;  // into the hand
  High5 eval;
};
std::vector<QualifyingMiddle> qualifying_middles(const Rules& rules, std::span<const uint8_t> hand);
double break_cost(std::span<const uint8_t> hand, std::span<const uint8_t> middle);

// Win and lose shares of one row key against the calibration's sorted list.
struct RowOdds {
  double win = 0.0;
  double lose = 0.0;
};
RowOdds row_odds(std::span<const int64_t> sorted, int64_t key, bool smaller_wins);

// A sorted key list as its distinct keys, each with the number of entries
// below it: the shares of row_odds over the list, from a shorter search.
class KeyCounts {
 public:
  KeyCounts() = default;
  explicit KeyCounts(std::span<const int64_t> sorted);
  RowOdds odds(int64_t key, bool smaller_wins) const;
  // The same shares for keys asked strongest first: `place` carries the
  // place of the previous key (the list's length before the first) and is
  // searched for the next one below it only.
  RowOdds odds_down(int64_t key, bool smaller_wins, size_t& place) const;
  // The list's length and the keys at a spread of its places are the ones counted.
  bool fits(std::span<const int64_t> sorted) const;

 private:
  RowOdds odds_at(size_t i, int64_t key, bool smaller_wins) const;
  static constexpr size_t kSamples = 64;
  std::vector<int64_t> sample_;  // the list's entries at kSamples + 1 spread places
  std::vector<int64_t> keys_;
  std::vector<uint32_t> below_;  // one more entry than keys_: the list's length
  size_t n_ = 0;
};

struct CalibrationCounts {
  KeyCounts top, mid, bot;
  explicit CalibrationCounts(const Calibration& c)
      : top(c.top_keys), mid(c.mid_keys), bot(c.bot_keys) {}
  // Do these counts still fit the calibration's lists? Their lengths and a
  // spread of their entries are compared, not every entry.
  bool fit(const Calibration& c) const {
    return top.fits(c.top_keys) && mid.fits(c.mid_keys) && bot.fits(c.bot_keys);
  }
};

// The calibration's kept counts when they fit it, else `own` counted anew.
const CalibrationCounts& counts_of(const Calibration& c, std::optional<CalibrationCounts>& own);

// The expected row points from the three rows' odds, in one fixed order.
inline double combine_row_odds(const RowOdds& t, const RowOdds& m, const RowOdds& b, double f) {
  double rows = (m.win - m.lose) + (t.win - t.lose) + (b.win - b.lose);
  double scoop = 3.0 * t.win * m.win * b.win - 3.0 * t.lose * m.lose * b.lose;
  return (1.0 - f) * (scoop + rows) + 6.0 * f;
}

// The settlement of one table from its pair results: d[i * n + k] (i < k) is
// seat i's result against seat k. Nets go to `nets`; returns the total paid.
double settle_pairs(size_t n, const double* d, std::span<const double> stacks, double* nets);
double pair_result(const Rules& rules, const Analysis& a, const Analysis& b, double fl_value);

// The re-ranking of a search's kept arrangements by settled table value
// (kept is sorted in place by search score first).
std::optional<FlSolution> rerank(const Rules& rules, std::vector<FlSolution>& kept,
                                 std::span<const std::vector<Analysis>> tables, double stay_value,
                                 std::span<const double> stacks, size_t seat);

// An analysis that settlement reads as a fouled board.
Analysis fouled_entry();

// Stay value of a Fantasyland seat inside a rollout, capped by what the
// other seats can pay.
double rollout_stay_value(double fl, unsigned players, size_t seat, std::span<const double> stacks,
                          size_t* own_seat = nullptr);

// What the opponents can pay in all (0: no cap), for the value estimate.
double estimate_cap(std::span<const double> stacks);

// Value of a Fantasyland of one size from its measured delta and stay share.
double chain_value(bool repeats_itself, double delta, double stay, uint32_t max_refantasy,
                   double cap, double base_value, double base_delta, double base_stay);

// q^e, the one power the chain values use.
double power(double q, uint64_t e);

// The estimate's deal seeds.
uint32_t estimate_seed(int32_t count, uint32_t iteration, uint32_t hand);
uint32_t opponent_table_seed(uint32_t index);
std::vector<uint8_t> shuffled_deck(const Rules& rules, uint32_t seed);

// As solve_high / solve_low; `stopped` tells a stop by the check apart from
// a search that found nothing.
std::optional<FlSolution> search_high(const Rules& rules, std::span<const uint8_t> hand,
                                      double stay_value, const Calibration& calibration,
                                      size_t bottoms, size_t mids, std::vector<FlSolution>& kept,
                                      const GoOn& go_on, bool& stopped);
std::optional<FlSolution> search_low(const Rules& rules, std::span<const uint8_t> hand,
                                     double stay_value, const Calibration& calibration, size_t mids,
                                     std::vector<FlSolution>& kept, const GoOn& go_on,
                                     bool& stopped);

// solve_exact with the same stop report.
std::optional<FlSolution> search_exact(const Rules& rules, std::span<const uint8_t> hand,
                                       double stay_value, const Calibration& calibration,
                                       size_t keep, std::vector<FlSolution>& kept,
                                       const GoOn& go_on, bool& stopped);
// The exact search's 48 best, re-ranked for `seat` like solve_at's kept list.
std::optional<FlSolution> solve_exact_at(const Rules& rules, std::span<const uint8_t> hand,
                                         double stay_value, const Calibration& calibration,
                                         std::span<const double> stacks, size_t seat,
                                         const GoOn& go_on, bool& stopped);

// solve_fantasyland_at with the same stop report.
std::optional<FlSolution> solve_at(const Rules& rules, std::span<const uint8_t> hand,
                                   double stay_value, const Calibration& calibration,
                                   size_t bottoms, size_t mids, std::span<const double> stacks,
                                   size_t seat, const GoOn& go_on, bool& stopped);

// The settled table value of arrangements for one seat over a fixed set of
// sample tables; the pairs that do not involve the seat are settled once.
class TableRanker {
 public:
  TableRanker(const Rules& rules, std::span<const std::vector<Analysis>> tables, double stay_value,
              std::span<const double> stacks, size_t seat);
  double utility(const FlSolution& solution);
  double utility(const FlSolution& solution, const Analysis& hero);

 private:
  struct Usable {
    const std::vector<Analysis>* table;
    std::vector<double> d;  // pair results, row-major, upper triangle
  };
  double stay_bonus(size_t n) const;

  const Rules& rules_;
  double stay_value_;
  std::span<const double> stacks_;
  size_t seat_;
  bool any_tables_ = false;
  bool unlimited_ = false;  // no stack limits any seat
  std::vector<Usable> usable_;
  std::vector<double> nets_;
};

}  // namespace ofc_engine::fantasyland::detail
