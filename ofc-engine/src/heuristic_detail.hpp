// Internal helpers of the board heuristic, shared with the policies so that a
// decision scores each distinct row once and combines the row results per option.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ofc_engine/eval.hpp"
#include "ofc_engine/heuristic.hpp"
#include "ofc_engine/score.hpp"
#include "wild_detail.hpp"

namespace ofc_engine {

// The evaluators this module builds on, by their plain names.
using eval::bottom_vs_top_fouls;
using eval::eval_high5;
using eval::eval_low27;
using eval::eval_top3;
using eval::mid_royalty_high;
using score::analyze_board;
using score::fl_count_multiplier;
using wild::best_high5_wild;
using wild::best_high5_wild_at_most;
using wild::best_top3_wild;

}  // namespace ofc_engine

namespace ofc_engine::detail {

using ofc_engine::is_wild;
inline constexpr int32_t rank_of(uint8_t c) { return c % 13; }
inline constexpr int32_t suit_of(uint8_t c) { return c / 13; }

// A row's jokers: its five cards at most unrolled, a longer span counted in a loop.
inline int32_t count_wild(CardSpan cards) {
  const uint8_t* c = cards.data();
  int32_t j = 0;
  switch (cards.size()) {
    case 5: j += is_wild(c[4]) ? 1 : 0; [[fallthrough]];
    case 4: j += is_wild(c[3]) ? 1 : 0; [[fallthrough]];
    case 3: j += is_wild(c[2]) ? 1 : 0; [[fallthrough]];
    case 2: j += is_wild(c[1]) ? 1 : 0; [[fallthrough]];
    case 1: j += is_wild(c[0]) ? 1 : 0; [[fallthrough]];
    case 0: return j;
    default:
      for (uint8_t x : cards) j += is_wild(x) ? 1 : 0;
      return j;
  }
}

// A row as the heuristic reads it: at most the row's capacity of cards.
inline CardSpan row_view(CardSpan row, size_t capacity) {
  return row.size() > capacity ? row.first(capacity) : row;
}

// True when some row holds more than its capacity; the shared-row shortcuts
// assume rows within capacity and fall back to the plain functions otherwise.
inline bool over_capacity(const Board& b) { return b.top.size() > 3 || b.mid.size() > 5 || b.bot.size() > 5; }

int32_t pair_size(const Rules& rules, int32_t r);

// Facts of a rule set read on the hot path. Cheap to build, so the public
// per-board functions can make one per call.
struct RulesView {
  const Rules* rules;
  bool jokers_on;
  bool mid_high;
  int32_t fl_min_pair;

  explicit RulesView(const Rules& r)
      : rules(&r), jokers_on(r.jokers != 0), mid_high(r.mid_high != 0), fl_min_pair(r.fl_min_pair) {}

  double pair_mult(int32_t rank) const { return score::fl_count_multiplier(*rules, pair_size(*rules, rank)); }
  double trips_mult() const { return score::fl_count_multiplier(*rules, rules->fl_trips_cards); }
  double pair_cards_mult() const { return score::fl_count_multiplier(*rules, rules->fl_pair_cards); }
  double mid_cards_mult() const { return score::fl_count_multiplier(*rules, rules->fl_mid_cards); }
};

// The top scorer on a rules view (identical to top_score_row).
RowInfo top_row(const RulesView& rv, CardSpan cards, int32_t streets_left, double fl_value);

// Row sizes of the board being combined.
struct Sizes {
  size_t nt, nm, nb;
};

// foul_pressure's steps 2 to 4, for a board known not to be a dead foul.
double pressure_live(const RulesView& rv, Sizes n, int32_t streets_left, const RowInfo& top, double ms,
                     double bs);

struct Combined {
  std::optional<double> score;  // heuristic_score; none when dead
  double pressure = 0.0;        // foul pressure, computed when asked and the board is live
};

// heuristic_score from the three scored rows. `top` and `mid` are the row cards
// (needed for joker completions). With want_pressure the pressure of a live
// board is returned as well (terminal_prior needs it even when the top carries
// no Fantasyland weight). `full` is the whole board when a row exceeds its
// capacity, so the pressure runs its own dead test; null otherwise.
Combined combine_high(const RulesView& rv, const HeuristicWeights& w, CardSpan top, CardSpan mid, Sizes n,
                      const RowInfo& T, const RowInfo& M, const RowInfo& B, int32_t streets_left,
                      bool want_pressure, const Board* full = nullptr);
Combined combine_low(const RulesView& rv, const HeuristicWeights& w, Sizes n, const RowInfo& T,
                     std::optional<double> S, const RowInfo& B, int32_t streets_left, bool want_pressure,
                     const Board* full = nullptr);

// The prior from a live heuristic value, its pressure and the board's outlook.
double prior_from(const RulesView& rv, double h, double pressure, const FlOutlook& f, CardSpan top,
                  double fl_value);

FlOutlook fl_outlook(const RulesView& rv, CardSpan top, CardSpan mid);

// fl_outlook's two halves: what the top and what the middle alone promise, and the outlook
// they make together (the larger potential, the top's on a tie).
struct FlPart {
  double potential = 0.0;
  bool in_reach = false;
  bool locked = false;
};
FlPart fl_top_part(const RulesView& rv, CardSpan top);
FlPart fl_mid_part(const RulesView& rv, CardSpan mid);
inline FlOutlook fl_outlook_of(const FlPart& top, const FlPart& mid) {
  FlOutlook f;
  if (top.potential >= mid.potential) {
    f.potential = top.potential;
    f.locked = top.locked;
  } else {
    f.potential = mid.potential;
    f.locked = mid.locked;
  }
  f.in_reach = top.in_reach || mid.in_reach;
  return f;
}

// own_value on rows kept in the caller's storage.
double own_value_rows(const Rules& rules, CardSpan top, CardSpan mid, CardSpan bot, double fl_value);

}  // namespace ofc_engine::detail
