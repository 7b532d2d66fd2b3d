// Boards: analysis (fouls, royalties, Fantasyland) and head-to-head settlement.
#pragma once

#include "ofc_engine/eval.hpp"
#include "ofc_engine/rules.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace ofc_engine::score {

// Three rows; they may be partial while a hand is played.
struct Board {
  std::vector<Card> top;  // up to 3
  std::vector<Card> mid;  // up to 5
  std::vector<Card> bot;  // up to 5
  friend bool operator==(const Board&, const Board&) = default;
};

// A scored board.
struct Analysis {
  Top3 top;
  High5 mid;  // high or 2-7 reading by format; a joker middle in its capped completion
  High5 bot;
  int32_t royalties = 0;  // 0 when fouled
  int32_t fl_count = 0;   // Fantasyland size earned, 0 for none or when fouled
  bool foul = false;
  bool fl_qualifies = false;
  bool fl_double = false;  // 2-7 middle formats: the top qualifies and the middle is 7-5-4-3-2
  friend bool operator==(const Analysis&, const Analysis&) = default;
};

// Rows as they stand, complete or partial. A row holds a joker when the format has jokers
// and one of the cards the evaluators read (the first five, top: three) is above 51;
// such rows take their best completion, a partial row as far as its own cards go. A joker
// middle of a high-middle format, partial or not, takes its strongest completion at or
// below the bottom; the board is fouled only when every completion is above it. Never
// fails.
Analysis analyze_board(const Rules& rules, const Board& board) noexcept;
// The same, for callers that keep rows in their own storage.
Analysis analyze_rows(const Rules& rules, std::span<const Card> top, std::span<const Card> mid,
                      std::span<const Card> bot) noexcept;

// Rows already evaluated (the middle high or 2-7 by format): whether they foul and, when
// they don't, their royalties and Fantasyland size. `cap_failed`: a joker middle could not
// stay at or below the bottom.
struct RowsOutcome {
  bool foul = false;
  int32_t royalties = 0;
  int32_t fl_count = 0;
  bool fl_double = false;
};
RowsOutcome settle_rows(const Rules& rules, const Top3& top, const High5& mid, const High5& bot,
                        bool cap_failed = false) noexcept;

// The Fantasyland size a top row of category `cat` (eval::kTopPair, eval::kTopTrips) earns
// by itself, `rank` its pair's or trips' rank; 0 for none.
inline int32_t top_fl_size(const Rules& rules, int32_t cat, int32_t rank) noexcept {
  if (cat == eval::kTopPair && rank >= rules.fl_min_pair) {
    if (rules.progressive == 1 && rank >= 10 && rank <= 12) return rules.fl_ladder[static_cast<size_t>(rank - 10)];
    return rules.fl_pair_cards;
  }
  return cat == eval::kTopTrips ? rules.fl_trips_cards : 0;
}

// The Fantasyland size of an unfouled board whose top earns `top_size` and whose middle
// `mid_size` (0: nothing); 0 for none.
inline int32_t fl_size(const Rules& rules, int32_t top_size, int32_t mid_size) noexcept {
  if (top_size == 0 && mid_size == 0) return 0;
  int32_t size = top_size > mid_size ? top_size : mid_size;
  if (top_size > 0 && mid_size > 0) size += rules.fl_double_bonus;
  // The rule sets keep fl_min_cards <= fl_max_cards; written without std::clamp so a
  // hand-made rule set that breaks it still gets a value.
  if (size < rules.fl_min_cards) size = rules.fl_min_cards;
  if (size > rules.fl_max_cards) size = rules.fl_max_cards;
  return size;
}

// Settlement of the hero against one opponent, all from the hero's side.
struct PairParts {
  double row_points = 0.0;
  double royalty_net = 0.0;
  double fl_net = 0.0;
  friend bool operator==(const PairParts&, const PairParts&) = default;
};

// `fl_value`: the value in points of a Fantasyland whose multiplier is 1.0.
PairParts pair_parts(const Rules& rules, const Analysis& hero, const Analysis& opponent,
                     double fl_value) noexcept;
// The sum of the three parts, in their order.
double score_analyzed(const Rules& rules, const Analysis& hero, const Analysis& opponent,
                      double fl_value) noexcept;

// Value multiplier of a Fantasyland size: 0 for 0 cards, the first matching row of the
// table in force, else its last row (0 for an empty table).
double fl_count_multiplier(const Rules& rules, int32_t cards) noexcept;

// Royalties of single rows, as a board that is not fouled scores them (inline: every
// settlement and statistic reads them).
inline int32_t top_royalty(const Top3& top) noexcept {
  if (top.cat == eval::kTopTrips) return royalty::top_trips(top.trips_rank);
  if (top.cat == eval::kTopPair) return royalty::top_pair(top.pair_rank);
  return 0;
}
inline int32_t bot_royalty(const High5& bot) noexcept {
  return royalty::bottom(bot.cat, [&] { return !bot.tiebreak.empty() && bot.tiebreak[0] == 12; });
}
// A 2-7 middle of category 0.
inline int32_t mid_royalty_low(const High5& mid) noexcept {
  return mid.ranks.empty() ? 0 : royalty::middle_27(mid.ranks[0]);
}

}  // namespace ofc_engine::score

namespace ofc_engine {
using score::Analysis;
using score::Board;
using score::PairParts;
}  // namespace ofc_engine
