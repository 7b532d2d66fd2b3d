// Literal board analysis and settlement over the literal evaluators.
#include "reference/literal.hpp"

#include <algorithm>

namespace ofc_engine::literal {

using namespace ofc_engine;

namespace {

bool holds_joker(const Rules& rules, const std::vector<Card>& row) {
  if (rules.jokers == 0) return false;
  return std::any_of(row.begin(), row.end(), [](Card c) { return c > 51; });
}

}  // namespace

// Evaluates from the bottom up, because the jokers of each higher row are completed under the
// limits set by the rows below. A foul returns before royalties and Fantasyland fields are filled
// in.
Analysis analyze_board(const Rules& rules, const Board& board) {
  Analysis a;
  a.bot = holds_joker(rules, board.bot) ? best_high5_wild(board.bot) : eval_high5(board.bot);
  bool mid_joker = holds_joker(rules, board.mid);
  if (rules.mid_high == 1) {
    a.mid = mid_joker ? best_high5_wild(board.mid) : eval_high5(board.mid);
  } else {
    a.mid = mid_joker ? best_low27_wild(board.mid) : eval_low27(board.mid);
  }
  bool cap_failed = false;
  if (rules.mid_high == 1 && mid_joker) {
    // The unrestricted middle from above may beat the bottom, so a joker middle is evaluated again
    // under the bottom's key. If nothing fits, the unrestricted one stays and the board fouls.
    auto capped = best_high5_wild_at_most(board.mid, a.bot.key);
    if (capped) a.mid = *capped;
    else cap_failed = true;
  }
  // The top's jokers are limited by the weaker of the two lower rows when the middle plays high,
  // and by the bottom alone when it plays low.
  const High5& cap = (rules.mid_high == 1 && a.mid.key < a.bot.key) ? a.mid : a.bot;
  a.top = holds_joker(rules, board.top) ? best_top3_wild(board.top, cap) : eval_top3(board.top);

  bool foul;
  if (rules.mid_high == 1) {
    foul = cap_failed || a.bot.key < a.mid.key || literal::bottom_vs_top_fouls(a.mid, a.top);
  } else {
    // A low middle must be unpaired, neither straight nor flush, and ten-high or lower; its
    // strength is not compared with the bottom.
    foul = a.mid.cat != 0 || a.mid.ranks[0] > 8 || literal::bottom_vs_top_fouls(a.bot, a.top);
  }
  if (foul) {
    a.foul = true;
    return a;
  }
  int32_t top_roy = 0;
  // Trips pay 10 for rank 0 up to 22 for rank 12; pairs start at rank 4 with 1 and reach 9 at rank
  // 12.
  if (a.top.cat == 2) top_roy = a.top.trips_rank + 10;
  else if (a.top.cat == 1 && a.top.pair_rank >= 4) top_roy = a.top.pair_rank - 3;
  int32_t mid_roy = 0;
  if (rules.mid_high == 1) {
    mid_roy = literal::mid_royalty_high(a.mid);
  } else {
    switch (a.mid.ranks[0]) {
      case 5: mid_roy = 4; break;
      case 6: mid_roy = 2; break;
      case 7: mid_roy = 1; break;
      default: mid_roy = 0;
    }
  }
  int32_t bot_roy = 0;
  switch (a.bot.cat) {
    case 4: bot_roy = 2; break;
    case 5: bot_roy = 4; break;
    case 6: bot_roy = 6; break;
    case 7: bot_roy = 10; break;
    case 8: bot_roy = a.bot.tiebreak[0] == 12 ? 25 : 15; break;
    default: bot_roy = 0;
  }
  a.royalties = top_roy + mid_roy + bot_roy;

  int32_t top_size = 0;
  bool top_qual = false;
  if (a.top.cat == 1 && a.top.pair_rank >= rules.fl_min_pair) {
    top_qual = true;
    // Only pairs of rank 10, 11 and 12 use the ladder; any other qualifying pair gets the plain
    // pair size.
    if (rules.progressive == 1) {
      if (a.top.pair_rank == 10) top_size = rules.fl_ladder[0];
      else if (a.top.pair_rank == 11) top_size = rules.fl_ladder[1];
      else if (a.top.pair_rank == 12) top_size = rules.fl_ladder[2];
      else top_size = rules.fl_pair_cards;
    } else {
      top_size = rules.fl_pair_cards;
    }
  } else if (a.top.cat == 2) {
    top_qual = true;
    top_size = rules.fl_trips_cards;
  }
  // Matches just the best possible low, seven-five-four-three-two; category 0 already excludes the
  // flush.
  bool exact_low = a.mid.cat == 0 && a.mid.ranks.size() == 5 && a.mid.ranks[0] == 5 &&
                   a.mid.ranks[1] == 3 && a.mid.ranks[2] == 2 && a.mid.ranks[3] == 1 &&
                   a.mid.ranks[4] == 0;
  int32_t mid_size = (rules.mid_high == 0 && exact_low) ? rules.fl_mid_cards : 0;
  if (top_size == 0 && mid_size == 0) {
    a.fl_count = 0;
  } else {
    // The larger entitlement counts, not the sum: sizes 14 and 15 with a bonus of 2 make 17 before
    // clamping. The clamp runs only for a nonzero size, so the minimum never grants entry, and it
    // needs minimum <= maximum.
    int32_t size = std::max(top_size, mid_size);
    if (top_size > 0 && mid_size > 0) size += rules.fl_double_bonus;
    a.fl_count = std::clamp(size, rules.fl_min_cards, rules.fl_max_cards);
  }
  a.fl_qualifies = a.fl_count > 0;
  a.fl_double = rules.mid_high == 0 && exact_low && top_qual;
  return a;
}

// A table in the rules replaces the default one completely. A card count without its own row takes
// the last row's multiplier, so row order matters; zero cards or an empty table give 0.
double fl_count_multiplier(const Rules& rules, int32_t cards) {
  if (cards == 0) return 0.0;
  const auto& table = rules.fl_multipliers ? *rules.fl_multipliers : rules.default_fl_multipliers;
  for (const auto& row : table)
    if (row.cards == cards) return row.multiplier;
  if (table.empty()) return 0.0;
  return table.back().multiplier;
}

// Returns row points, royalties and Fantasyland value from the first board's side, positive when
// it gains. A lone fouled board pays the foul points plus the other's royalties and Fantasyland
// value, and earns nothing for its own.
PairParts pair_parts(const Rules& rules, const Analysis& h, const Analysis& o, double fl_value) {
  auto mult = [&](int32_t n) { return fl_count_multiplier(rules, n); };
  if (h.foul && o.foul) return {0.0, 0.0, 0.0};
  if (h.foul) {
    return {-static_cast<double>(rules.foul_points), -static_cast<double>(o.royalties),
            -(fl_value * mult(o.fl_count))};
  }
  if (o.foul) {
    return {static_cast<double>(rules.foul_points), static_cast<double>(h.royalties),
            fl_value * mult(h.fl_count)};
  }
  // Tied rows count for neither side, so two wins and a tie score 2 without the sweep bonus, while
  // three wins score 3 + 3 = 6.
  int won = 0, lost = 0;
  auto row = [&](int64_t a, int64_t b, bool larger_wins) {
    if (a == b) return;
    if ((a > b) == larger_wins) ++won;
    else ++lost;
  };
  row(h.top.key, o.top.key, true);
  // With a low middle the smaller key wins.
  row(h.mid.key, o.mid.key, rules.mid_high == 1);
  row(h.bot.key, o.bot.key, true);
  int points = won - lost;
  if (won == 3) points += 3;
  if (lost == 3) points -= 3;
  double hf = h.fl_count == 0 ? 0.0 : fl_value * mult(h.fl_count);
  double of = o.fl_count == 0 ? 0.0 : fl_value * mult(o.fl_count);
  return {static_cast<double>(points), static_cast<double>(h.royalties - o.royalties), hf - of};
}

}  // namespace ofc_engine::literal
