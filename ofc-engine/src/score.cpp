/*
 * Evaluates the three rows of a board and scores one analyzed hand against another. analyze_rows
 * picks an evaluator for each row, resolves jokers, and passes the results to settle_rows, which
 * decides fouls, royalties and the fl card count. pair_parts compares two such analyses, and
 * score_analyzed adds up its parts. All of it depends on the Rules passed in, above all on whether
 * the middle plays high or as a 2-7 low.
 */
#include "ofc_engine/score.hpp"

#include "wild_detail.hpp"

#include <algorithm>

namespace ofc_engine::score {

namespace {

// The joker functions read the first five (top: three) cards, so only those count here.
bool holds_joker(const Rules& rules, std::span<const Card> row, size_t width) noexcept {
  if (rules.jokers == 0) return false;
  const size_t n = std::min(row.size(), width);
  for (size_t i = 0; i < n; ++i)
    if (is_wild(row[i])) return true;
  return false;
}

// With a deuce as rank 0, the ranks 5, 3, 2, 1, 0 are 7-5-4-3-2; category 0 rules out a flush.
bool exact_seven_low(const High5& mid) noexcept {
  return mid.cat == 0 && mid.ranks.size() == 5 && mid.ranks[0] == 5 && mid.ranks[1] == 3 &&
         mid.ranks[2] == 2 && mid.ranks[3] == 1 && mid.ranks[4] == 0;
}

}  // namespace

RowsOutcome settle_rows(const Rules& rules, const Top3& top, const High5& mid, const High5& bot,
                        bool cap_failed) noexcept {
  RowsOutcome o;
  const bool high_mid = rules.mid_high == 1;
  if (high_mid) {
    // Equal middle and bottom keys do not foul. The top is checked against the middle alone, since
    // the bottom is already known to be at least as strong.
    o.foul = cap_failed || bot.key < mid.key || eval::bottom_vs_top_fouls(mid, top);
  } else {
    // A low middle must have no pair, straight or flush and no card above a ten (rank 8). It has
    // no order relative to the bottom, so the top is checked against the bottom directly.
    o.foul = mid.cat != 0 || mid.ranks[0] > 8 || eval::bottom_vs_top_fouls(bot, top);
  }
  if (o.foul) return o;

  const int32_t mid_roy = high_mid ? eval::mid_royalty_high(mid) : mid_royalty_low(mid);
  o.royalties = top_royalty(top) + mid_roy + bot_royalty(bot);

  const bool top_qualifies =
      (top.cat == eval::kTopPair && top.pair_rank >= rules.fl_min_pair) || top.cat == eval::kTopTrips;
  const int32_t top_size =
      top_fl_size(rules, top.cat, top.cat == eval::kTopTrips ? top.trips_rank : top.pair_rank);
  const bool seven_low = !high_mid && exact_seven_low(mid);
  o.fl_count = fl_size(rules, top_size, seven_low ? rules.fl_mid_cards : 0);
  // Needs both at once, for example kings on top with 7-5-4-3-2 in the middle; either one alone
  // leaves it false.
  o.fl_double = seven_low && top_qualifies;
  return o;
}

// Rows are resolved bottom, middle, top, because the jokers of a higher row are limited by the
// rows below it.
Analysis analyze_rows(const Rules& rules, std::span<const Card> top, std::span<const Card> mid,
                      std::span<const Card> bot) noexcept {
  Analysis a;
  const bool high_mid = rules.mid_high == 1;
  a.bot = holds_joker(rules, bot, 5) ? wild::best_high5_wild(bot) : eval::eval_high5(bot);
  const bool mid_joker = holds_joker(rules, mid, 5);
  if (high_mid) {
    a.mid = mid_joker ? wild::best_high5_wild(mid) : eval::eval_high5(mid);
  } else {
    a.mid = mid_joker ? wild::best_low27_wild(mid) : eval::eval_low27(mid);
  }
  bool cap_failed = false;
  // The unrestricted best middle could beat the bottom and foul, so the jokers are chosen again
  // for the best hand not above the bottom's key. If none exists, the uncapped hand stays and the
  // board fouls.
  if (high_mid && mid_joker) {
    // Read on its first five cards like every other row, wherever an extra card sits.
    if (auto capped = wild::best_high5_wild_at_most(mid.first(std::min<size_t>(mid.size(), 5)), a.bot.key)) {
      a.mid = *capped;
    } else {
      cap_failed = true;
    }
  }
  // The top is held to the weaker of the two high rows; a low middle sets no limit.
  const High5& cap = (high_mid && a.mid.key < a.bot.key) ? a.mid : a.bot;
  a.top = holds_joker(rules, top, 3) ? wild::best_top3_wild(top, cap) : eval::eval_top3(top);

  const RowsOutcome o = settle_rows(rules, a.top, a.mid, a.bot, cap_failed);
  a.foul = o.foul;
  a.royalties = o.royalties;
  a.fl_count = o.fl_count;
  a.fl_qualifies = a.fl_count > 0;
  a.fl_double = o.fl_double;
  return a;
}

Analysis analyze_board(const Rules& rules, const Board& board) noexcept {
  return analyze_rows(rules, board.top, board.mid, board.bot);
}

double fl_count_multiplier(const Rules& rules, int32_t cards) noexcept {
  if (cards == 0) return 0.0;
  const std::vector<FlMultiplier>& table = rules.multipliers_in_force();
  for (const FlMultiplier& row : table)
    if (row.cards == cards) return row.multiplier;
  return table.empty() ? 0.0 : table.back().multiplier;
}

PairParts pair_parts(const Rules& rules, const Analysis& hero, const Analysis& opponent,
                     double fl_value) noexcept {
  if (hero.foul && opponent.foul) return {0.0, 0.0, 0.0};
  // A single foul replaces the row comparison. If the opponent has 8 royalties and 14 cards at
  // multiplier 1.0, with fl_value 10, the hero gets -6, -8 and -10.
  if (hero.foul) {
    return {-static_cast<double>(rules.foul_points), -static_cast<double>(opponent.royalties),
            -(fl_value * fl_count_multiplier(rules, opponent.fl_count))};
  }
  if (opponent.foul) {
    return {static_cast<double>(rules.foul_points), static_cast<double>(hero.royalties),
            fl_value * fl_count_multiplier(rules, hero.fl_count)};
  }
  int32_t won = 0, lost = 0;
  auto settle = [&](int64_t h, int64_t o, bool larger_wins) {
    if (h == o) return;
    // For a low middle larger_wins is false, so the smaller key wins; equal keys count for neither
    // side.
    if ((h > o) == larger_wins) ++won;
    else ++lost;
  };
  settle(hero.top.key, opponent.top.key, true);
  settle(hero.mid.key, opponent.mid.key, rules.mid_high == 1);
  settle(hero.bot.key, opponent.bot.key, true);
  int32_t points = won - lost;
  // Winning all three rows gives 3 + 3 = 6, while two wins and a tie give just 2.
  if (won == 3) points += 3;
  if (lost == 3) points -= 3;
  // Skipping the product for a zero count keeps the result at 0.0 even when fl_value is infinite,
  // where multiplying by zero would give NaN.
  const double hero_fl = hero.fl_count == 0 ? 0.0 : fl_value * fl_count_multiplier(rules, hero.fl_count);
  const double opp_fl =
      opponent.fl_count == 0 ? 0.0 : fl_value * fl_count_multiplier(rules, opponent.fl_count);
  return {static_cast<double>(points), static_cast<double>(hero.royalties - opponent.royalties),
          hero_fl - opp_fl};
}

double score_analyzed(const Rules& rules, const Analysis& hero, const Analysis& opponent,
                      double fl_value) noexcept {
  const PairParts p = pair_parts(rules, hero, opponent, fl_value);
  return (p.row_points + p.royalty_net) + p.fl_net;
}

}  // namespace ofc_engine::score
