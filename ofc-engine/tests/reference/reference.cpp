/*
 * Scores partial and complete boards with hand-tuned row heuristics and uses those scores to play
 * the opening and each later street. The row scorers fill a RowInfo; heuristic_score combines
 * three of them and returns nullopt for a board it finds fouled or dead, and terminal_prior adds
 * the outlook from fl_potential and the risk from foul_pressure. The policies rank placements by
 * these numbers, and some then play out sampled cards with the greedy v1 policy and compare
 * average own_value. Random draws come from the generator passed in, so the number and order of
 * sample_prefix calls affect later results.
 */
#include "reference.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ofc_engine/candidates.hpp"
#include "ofc_engine/eval.hpp"
#include "ofc_engine/score.hpp"
#include "wild_detail.hpp"

namespace ofc_engine::literal {

using namespace ofc_engine;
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

namespace {

// Starting value for the searches for a maximum, so that the first finite score, even -999,
// replaces it.
const double NEG_INF = -std::numeric_limits<double>::infinity();

// Test this before rank or suit: card 52 would otherwise read as rank 0 of suit 4.
bool joker(uint8_t c) { return c >= 52; }
int rank(uint8_t c) { return c % 13; }
int suit(uint8_t c) { return c / 13; }

Cards first(const Cards& row, size_t n) { return row.size() > n ? Cards(row.begin(), row.begin() + n) : row; }
template <class Row>
Cards cards_of(const Row& r) {
  return Cards(r.begin(), r.end());
}
Cards top_of(const Board& b) { return first(cards_of(b.top), 3); }
Cards mid_of(const Board& b) { return first(cards_of(b.mid), 5); }
Cards bot_of(const Board& b) { return first(cards_of(b.bot), 5); }

bool has_joker(const Cards& row) {
  for (uint8_t c : row)
    if (joker(c)) return true;
  return false;
}
int jokers_in(const Cards& row) {
  int j = 0;
  for (uint8_t c : row)
    if (joker(c)) j++;
  return j;
}
Cards non_jokers(const Cards& row) {
  Cards out;
  for (uint8_t c : row)
    if (!joker(c)) out.push_back(c);
  return out;
}

double mult(const Rules& rules, int n) { return fl_count_multiplier(rules, n); }
// With progressive rules, pairs of rank 10, 11 and 12 take ladder entries 0, 1 and 2. Other pairs
// use the flat pair size.
int pair_size(const Rules& rules, int r) {
  if (rules.progressive == 1 && r == 10) return rules.fl_ladder[0];
  if (rules.progressive == 1 && r == 11) return rules.fl_ladder[1];
  if (rules.progressive == 1 && r == 12) return rules.fl_ladder[2];
  return rules.fl_pair_cards;
}
// An empty tiebreak list reads as 0, the same value as the lowest rank.
int t0(const High5& h) { return h.tiebreak.empty() ? 0 : h.tiebreak[0]; }
// Categories below a straight earn nothing. A straight flush topped by rank 12 earns 25, a lower
// one 15.
int bottom_royalty(const High5& h) {
  if (h.cat == 4) return 2;
  if (h.cat == 5) return 4;
  if (h.cat == 6) return 6;
  if (h.cat == 7) return 10;
  if (h.cat == 8) return t0(h) == 12 ? 25 : 15;
  return 0;
}

}  // namespace

// The weights depend on rules.id alone: pineapple27 changes the middle and ordering terms, upj27
// lowers the value of a joker in the bottom, and other ids take the fallback numbers.
HeuristicWeights weights(const Rules& rules) {
  HeuristicWeights w;
  w.low_per_card = 0.6;
  w.low_made_bonus = 1.0;
  w.low_top_step = 0.2;
  w.low_card_step = 0.08;
  w.low_draw_penalty = 0.5;
  w.draw_scale = 4.0;
  w.top_over_mid = rules.id == "pineapple27" ? 5.0 : 9.0;
  w.mid_category = 0.75;
  w.mid_partial_scale = rules.id == "pineapple27" ? 0.75 : 0.4;
  w.mid_partial_card = rules.id == "pineapple27" ? 0.35 : 0.1;
  w.mid_over_bot = rules.id == "pineapple27" ? 3.0 : 1.0;
  w.bot_joker = rules.id == "upj27" ? 3.0 : 5.0;
  w.bot_joker_partial = 3.5;
  w.bot_joker_strength = 24.0;
  return w;
}

// Strength uses the scale of the five-card rows, 10 * category + first tiebreak: a pair is rank +
// 10, trips are rank + 30, and a high card stays at or below 3.6. That makes rows comparable
// across the board. Weight holds the part of the score owed to fl_value, which foul_pressure later
// puts at risk.
RowInfo top_score_row(const Rules& rules, const Cards& all, int streets_left, double fl_value) {
  const Cards cards = first(all, 3);
  const size_t n = cards.size();
  RowInfo out;
  if (n == 0) return out;
  if (rules.jokers != 0 && has_joker(cards)) {
    const int j = jokers_in(cards);
    if (n == 3) {
      const Top3 T = best_top3_wild(cards, std::nullopt);
      out.top3 = T;
      if (T.cat == 1) {
        const int p = T.pair_rank;
        double w = 0.0;
        if (p >= rules.fl_min_pair) w = 0.85 * fl_value * mult(rules, pair_size(rules, p));
        // Pair points start at rank 4 with 1 and reach 9 at rank 12. Each joker adds one more
        // point.
        out.score = j + (p >= 4 ? p - 3 : 0) + w;
        out.strength = p + 10;
        out.weight = w;
      } else if (T.cat == 2) {
        const double w = fl_value * mult(rules, rules.fl_trips_cards);
        out.score = j + (T.trips_rank + 10) + w;
        out.strength = T.tiebreak.empty() ? 30 : T.tiebreak[0] + 30;
        out.weight = w;
      } else {
        out.score = j;
        out.strength = 0.3 * (T.tiebreak.empty() ? 0 : T.tiebreak[0]);
        out.weight = 0;
      }
      return out;
    }
    // A partial row is scored without its jokers and then credited for them. The recursive call
    // has no jokers left, so it goes one level deep. A lone joker leaves an empty row and ends
    // with score 1.4 and strength 6.
    const RowInfo R = literal::top_score_row(rules, non_jokers(cards), streets_left, fl_value);
    out.score = j + R.score + 0.4;
    out.strength = R.strength + 6.0;
    out.weight = R.weight;
    return out;
  }
  if (n == 3) {
    const Top3 e = eval_top3(cards);
    if (e.cat == 2) {
      const double w = fl_value * mult(rules, rules.fl_trips_cards);
      out.score = e.trips_rank + 10 + w;
      out.strength = e.trips_rank + 30;
      out.weight = w;
      out.top3 = e;
      return out;
    }
    // A complete top stores its hand here or in an earlier branch, which heuristic_score relies on
    // when it dereferences top3.
    out.top3 = e;
  }
  // Improvement bonuses apply only while the row has space and another street is to come.
  const bool open = n < 3 && streets_left >= 1;
  int p = -1;
  for (size_t a = 0; a < n; a++)
    for (size_t b = a + 1; b < n; b++)
      if (rank(cards[a]) == rank(cards[b])) p = rank(cards[a]);
  if (p >= 0) {
    const double base = p >= 4 ? p - 3 : 0;
    out.strength = p + 10;
    if (p >= rules.fl_min_pair) {
      const double w = 0.85 * fl_value * mult(rules, pair_size(rules, p));
      out.score = base + w;
      out.weight = w;
    } else {
      out.score = base;
      // A pair too low to qualify can still grow into trips, so it earns a small share of the
      // trips value.
      if (open) out.score += 0.12 * mult(rules, rules.fl_trips_cards);
      out.weight = 0;
    }
  } else {
    int h = 0;
    for (uint8_t c : cards) h = std::max(h, rank(c));
    out.score = 0.04 * h;
    if (open) {
      // The order of these tests matters: a qualifying rank gets its pair value first, then rank 9
      // and up gets a flat 0.35, and the rest 0.1.
      if (h >= rules.fl_min_pair)
        out.score += 0.35 * mult(rules, pair_size(rules, h));
      else if (h >= 9)
        out.score += 0.35;
      else
        out.score += 0.1;
    }
    out.strength = 0.3 * h;
    out.weight = 0;
  }
  return out;
}

// Sets high5 only for five cards, so callers use its presence as the sign of a complete row.
// Weight stays 0.
RowInfo bot_score_row(bool jokers_on, const HeuristicWeights& w, const Cards& all) {
  const Cards cards = first(all, 5);
  const size_t n = cards.size();
  RowInfo out;
  if (n == 0) return out;
  if (jokers_on && has_joker(cards)) {
    const int j = jokers_in(cards);
    if (n == 5) {
      const High5 H = best_high5_wild(cards);
      // The brackets fix the order of the floating-point additions. Regrouping them can change the
      // last bits, and with them which of two nearly equal boards wins.
      out.score = j * w.bot_joker + (0.01 * t0(H) + (0.55 * H.cat + bottom_royalty(H)));
      out.strength = 10 * H.cat + t0(H);
      out.high5 = H;
      return out;
    }
    // The real cards are scored alone, then each joker adds its flat value, a partial-row bonus
    // and 24 points of strength.
    const RowInfo R = literal::bot_score_row(jokers_on, w, non_jokers(cards));
    out.score = (j * w.bot_joker + R.score) + j * w.bot_joker_partial;
    out.strength = R.strength + j * w.bot_joker_strength;
    return out;
  }
  if (n == 5) {
    const High5 H = eval_high5(cards);
    out.score = 0.01 * t0(H) + (0.55 * H.cat + bottom_royalty(H));
    out.strength = 10 * H.cat + t0(H);
    out.high5 = H;
    return out;
  }
  int count[13] = {};
  int h = 0;
  for (uint8_t c : cards) {
    count[rank(c)]++;
    h = std::max(h, rank(c));
  }
  double sum = 0;
  std::vector<double> strengths;
  for (int k = 0; k < 13; k++) {
    if (count[k] == 2) {
      // With draw_scale 4, a pair of rank 12 adds (0.35 + 0.24) * 4 = 2.36. Two pairs both add to
      // the sum, while strength below takes only the higher one.
      sum += (0.35 + 0.02 * k) * w.draw_scale;
      strengths.push_back(k + 10);
    }
    if (count[k] == 3) {
      sum += (1.4 + 0.03 * k) * w.draw_scale;
      strengths.push_back(k + 30);
    }
    if (count[k] == 4) {
      // Four of a kind adds a fixed amount that draw_scale does not touch.
      sum += 4.0;
      strengths.push_back(k + 70);
    }
  }
  if (n == 4) {
    bool same_suit = true;
    for (uint8_t c : cards)
      if (suit(c) != suit(cards[0])) same_suit = false;
    if (same_suit) sum += 1.3 * w.draw_scale;
    Cards ranks;
    for (uint8_t c : cards) ranks.push_back(static_cast<uint8_t>(rank(c)));
    std::sort(ranks.begin(), ranks.end());
    // The ranks are sorted, so equal ones are neighbours. Without this test 5, 5, 7, 8 would pass
    // for a four-card run, since its spread is also 3.
    const bool distinct = std::adjacent_find(ranks.begin(), ranks.end()) == ranks.end();
    if (distinct) {
      // Four distinct ranks with spread 3 are consecutive; spread 4 means one gap inside. An ace
      // used as the low end has a wide spread and earns neither bonus.
      if (ranks[3] - ranks[0] == 3) sum += 0.6 * w.draw_scale;
      if (ranks[3] - ranks[0] == 4) sum += 0.3 * w.draw_scale;
    }
  }
  out.score = 0.015 * h + sum;
  out.strength = strengths.empty() ? 0.3 * h : *std::max_element(strengths.begin(), strengths.end());
  return out;
}

// A complete middle is valued by category and its own royalty. A partial one borrows the bottom
// row's score, scaled down, plus a fixed amount per card. An empty one stays at zero.
RowInfo mid_score_high(bool jokers_on, const HeuristicWeights& w, const Cards& all) {
  const Cards cards = first(all, 5);
  const size_t n = cards.size();
  RowInfo out;
  if (n == 5) {
    const High5 H = jokers_on && has_joker(cards) ? best_high5_wild(cards) : eval_high5(cards);
    out.score = H.cat * w.mid_category + mid_royalty_high(H) + 0.01 * t0(H);
    out.strength = 10 * H.cat + t0(H);
    out.high5 = H;
    return out;
  }
  if (n >= 1) {
    const RowInfo B = literal::bot_score_row(jokers_on, w, cards);
    out.score = B.score * w.mid_partial_scale + n * w.mid_partial_card;
    out.strength = B.strength;
    out.weight = B.weight;
  }
  return out;
}

// Nullopt means that the low hand is already lost: a rank above 8, a pair, or five cards that form
// a straight or flush. An empty row scores 0.
std::optional<double> mid_score_low(const HeuristicWeights& w, const Cards& all, double fl_value) {
  const Cards cards = first(all, 5);
  const size_t n = cards.size();
  if (n == 0) return 0.0;
  for (size_t a = 0; a < n; a++) {
    if (rank(cards[a]) > 8) return std::nullopt;
    for (size_t b = a + 1; b < n; b++)
      if (rank(cards[a]) == rank(cards[b])) return std::nullopt;
  }
  if (n == 5) {
    const High5 E = eval_low27(cards);
    if (E.cat != 0) return std::nullopt;
    const int r = E.ranks[0];
    const double bonus = r == 5 ? 4 : r == 6 ? 2 : r == 7 ? 1 : 0;
    // Ranks 5, 3, 2, 1, 0 give 5*0.6 + (3*0.2 + 4 + 1) = 8.6, plus fl_value for that exact hand. A
    // hand topped by rank 8 gets 3 + 1 = 4.
    double value = 5 * w.low_per_card + ((8 - r) * w.low_top_step + bonus + w.low_made_bonus);
    if (E.ranks[0] == 5 && E.ranks[1] == 3 && E.ranks[2] == 2 && E.ranks[3] == 1 && E.ranks[4] == 0)
      value += fl_value;
    return value;
  }
  int h = 0, lo = 12;
  for (uint8_t c : cards) {
    h = std::max(h, rank(c));
    lo = std::min(lo, rank(c));
  }
  // Lower cards score more. Ranks 0, 1, 2 give 1.8 for the count, 0.9 for the top card and 1.68
  // for the card steps, 4.38 in all.
  double value = n * w.low_per_card + w.low_top_step * 0.75 * (8 - h);
  for (uint8_t c : cards) value += (8 - rank(c)) * w.low_card_step;
  if (n == 4) {
    // The ranks are distinct by now, so a spread of 3 means four in a row, one card from a
    // straight. Four cards of one suit cost the same again, and both can apply.
    if (h - lo == 3) value -= w.low_draw_penalty;
    bool same_suit = true;
    for (uint8_t c : cards)
      if (suit(c) != suit(cards[0])) same_suit = false;
    if (same_suit) value -= w.low_draw_penalty;
  }
  return value;
}

// With jokers on the board, or a high middle, only a complete board is judged. A low middle
// without jokers can die early, because a high card or pair placed there cannot be moved.
bool candidate_is_dead_foul(const Rules& rules, const Board& board) {
  const Cards top = cards_of(board.top), mid = cards_of(board.mid), bot = cards_of(board.bot);
  const bool complete = top.size() == 3 && mid.size() == 5 && bot.size() == 5;
  if (rules.jokers != 0 && (has_joker(top) || has_joker(mid) || has_joker(bot)))
    return complete && analyze_board(rules, board).foul;
  if (rules.mid_high == 1) return complete && analyze_board(rules, board).foul;
  for (size_t a = 0; a < mid.size(); a++) {
    if (rank(mid[a]) > 8) return true;
    for (size_t b = a + 1; b < mid.size(); b++)
      if (rank(mid[a]) == rank(mid[b])) return true;
  }
  if (mid.size() == 5 && eval_low27(mid).cat != 0) return true;
  // Bottom against top is decided only when both are complete, even if the middle still has room.
  if (top.size() == 3 && bot.size() == 5 && bottom_vs_top_fouls(eval_high5(bot), eval_top3(top))) return true;
  return false;
}

// Returns a risk from 0 to 1, where 1 is a certain foul. A gap in strength in the wrong direction
// counts for less when more streets remain to repair it. In low games only top against bottom
// matters, and Ms is not used.
double foul_pressure(const Rules& rules, const Board& board, int streets_left, const RowInfo& T, double Ms,
                     double Bs) {
  if (literal::candidate_is_dead_foul(rules, board)) return 1.0;
  const double g = streets_left + 1 >= 2 ? streets_left + 1 : 1;
  const size_t nt = top_of(board).size(), nm = mid_of(board).size(), nb = bot_of(board).size();
  if (rules.mid_high == 1) {
    double p = 0;
    // Strength 24 over 12 with one street left gives g = 2 and 12/90 = 0.13. Each ordering gap is
    // capped at 0.48.
    if (nt >= 2 && T.strength > Ms) p += std::min((T.strength - Ms) / (45 * g), 0.48);
    if (nm >= 2 && Ms > Bs) p += std::min((Ms - Bs) / (55 * g), 0.48);
    // Trips on top need strong rows below, so thin middle and bottom rows add fixed risk. The
    // branch for other tops carrying weight is an alternative and not added to this one.
    if (nt == 3 && T.top3.has_value() && T.top3->cat == 2) {
      if (nm < 2) p += 0.52;
      if (nm == 2) {
        p += 0.22;
        p += 0.32;
      }
      if (nm > 2) p += 0.22;
      if (nb < 2)
        p += 0.25;
      else if (nb == 2)
        p += 0.12;
    } else if (nt >= 2 && T.weight > 0) {
      if (nm < 2) p += 0.16;
      if (nb < 2) p += 0.1;
    }
    if (nm > 2 && Ms >= 10 && nb < 2) p += 0.12;
    return std::clamp(p, 0.0, 1.0);
  }
  if (nt < 2) return 0;
  // With three streets left g is 4, so strength 22 over 3 gives 19/152 = 0.125.
  if (T.strength > Bs) return std::min((T.strength - Bs) / (g * 38), 0.65);
  return 0;
}

// Nullopt marks a board that must not be chosen. Otherwise the result is the sum of the three rows
// less penalties for rows in the wrong order, and in high games less the weight at risk from a
// foul.
std::optional<double> heuristic_score(const Rules& rules, const HeuristicWeights& w, const Board& board,
                                      int streets_left, double fl_value) {
  const bool jokers_on = rules.jokers != 0;
  // Order penalties are divided by the streets left, so a bad order costs a quarter with four
  // streets to go and the full amount on the last two.
  const double Y = streets_left >= 2 ? streets_left : 1;
  const Cards top = top_of(board), mid = mid_of(board), bot = bot_of(board);
  const RowInfo T = literal::top_score_row(rules, top, streets_left, fl_value);
  const RowInfo B = literal::bot_score_row(jokers_on, w, bot);
  if (rules.mid_high == 1) {
    const RowInfo M = literal::mid_score_high(jokers_on, w, mid);
    std::optional<High5> m5 = M.high5;
    double adj = 0;
    if (m5 && B.high5 && jokers_on && has_joker(mid)) {
      // Jokers in the middle may make it beat the bottom, so the best middle at or below the
      // bottom's key is used instead. If there is none, the board fouls.
      const std::optional<High5> C = best_high5_wild_at_most(mid, B.high5->key);
      if (!C) return std::nullopt;
      if (C->key != m5->key) {
        // Stores the difference from M.score, because the final sum adds M.score again; the two
        // cancel and leave the capped hand's value.
        adj = (0.01 * t0(*C) + (C->cat * w.mid_category + mid_royalty_high(*C))) - M.score;
        m5 = C;
      }
    }
    // Equal keys are allowed. A middle refitted above already passes, so this catches middles
    // without jokers.
    if (m5 && B.high5 && B.high5->key < m5->key) return std::nullopt;
    if (top.size() == 3 && m5) {
      // The jokers on top are fitted under the middle chosen above, so this step has to follow the
      // middle's adjustment.
      const Top3 T2 = jokers_on && has_joker(top) ? best_top3_wild(top, *m5) : *T.top3;
      if (bottom_vs_top_fouls(*m5, T2)) return std::nullopt;
    }
    // Uses the capped middle when the row is complete, not M.strength, which still describes the
    // uncapped hand.
    const double U = m5 ? 10 * m5->cat + t0(*m5) : M.strength;
    if (U > B.strength) adj = adj - w.mid_over_bot / Y * (U - B.strength);
    if (T.strength > U) adj = adj - w.top_over_mid / Y * (T.strength - U);
    double P = 0;
    if (T.weight > 0) P = T.weight * literal::foul_pressure(rules, board, streets_left, T, M.strength, B.strength);
    return adj + ((M.score + T.score) + B.score) - P;
  }
  const std::optional<double> S = literal::mid_score_low(w, mid, fl_value);
  if (!S) return std::nullopt;
  // In low games the top is checked against the bottom, as the middle plays for low and has no
  // place in the high order.
  if (top.size() == 3 && B.high5 && bottom_vs_top_fouls(*B.high5, *T.top3)) return std::nullopt;
  const double adj = T.strength > B.strength ? -(T.strength - B.strength) * (w.top_over_mid / Y) : 0;
  return adj + ((*S + T.score) + B.score);
}

namespace {

double avg_pair_weight(const Rules& rules) {
  // No pair qualifies when the minimum is above rank 12, and the average below would then divide
  // by zero.
  if (rules.fl_min_pair > 12) return mult(rules, rules.fl_pair_cards);
  double sum = 0;
  int count = 0;
  for (int r = rules.fl_min_pair; r <= 12; r++) {
    sum += mult(rules, pair_size(rules, r));
    count++;
  }
  return sum / count;
}

}  // namespace

// Estimates the top and, in low games, the middle as separate routes and keeps the better one. In
// reach means that a route is still possible; locked means that the kept route already qualifies
// as it stands.
FlOutlook fl_potential(const Rules& rules, const Board& board) {
  const Cards top = top_of(board), mid = mid_of(board);
  double Pt = 0;
  bool reach_t = false, lock_t = false;
  if (top.size() == 0) {
    Pt = 0.08 * mult(rules, rules.fl_pair_cards);
    // The joker cases come before the plain ones, because rank() would read a joker as an ordinary
    // card.
    reach_t = true;
  } else if (top.size() == 1 && joker(top[0])) {
    Pt = 0.72 * avg_pair_weight(rules);
    reach_t = true;
  } else if (top.size() == 1) {
    const int c = rank(top[0]);
    Pt = c >= rules.fl_min_pair ? 0.38 * mult(rules, pair_size(rules, c)) : 0.12 * mult(rules, rules.fl_trips_cards);
    reach_t = true;
  } else if (top.size() == 2 && joker(top[0]) && joker(top[1])) {
    Pt = mult(rules, rules.fl_trips_cards);
    reach_t = lock_t = true;
  } else if (top.size() == 2 && (joker(top[0]) || joker(top[1]))) {
    const int c = joker(top[0]) ? rank(top[1]) : rank(top[0]);
    // One joker beside a qualifying rank already makes the pair. A lower card still has a street
    // card to hope for and gets 0.94 of the average pair value.
    if (c >= rules.fl_min_pair) {
      Pt = mult(rules, pair_size(rules, c));
      reach_t = lock_t = true;
    } else {
      Pt = 0.94 * avg_pair_weight(rules);
      reach_t = true;
    }
  } else if (top.size() == 2 && rank(top[0]) == rank(top[1])) {
    const int c = rank(top[0]);
    if (c >= rules.fl_min_pair) {
      Pt = mult(rules, pair_size(rules, c));
      reach_t = lock_t = true;
    } else {
      Pt = 0.38 * mult(rules, rules.fl_trips_cards);
      reach_t = true;
    }
  } else if (top.size() == 2) {
    const int h = std::max(rank(top[0]), rank(top[1]));
    // Two different low cards leave the top out of reach, with potential 0.
    if (h >= rules.fl_min_pair) {
      Pt = 0.46 * mult(rules, pair_size(rules, h));
      reach_t = true;
    }
  } else {
    const Top3 T = rules.jokers != 0 && has_joker(top) ? best_top3_wild(top, std::nullopt) : eval_top3(top);
    // Size 0 stands for a complete top that does not qualify.
    int size = 0;
    if (T.cat == 1 && T.pair_rank >= rules.fl_min_pair) size = pair_size(rules, T.pair_rank);
    if (T.cat == 2) size = rules.fl_trips_cards;
    if (size != 0) {
      Pt = mult(rules, size);
      reach_t = lock_t = true;
    }
  }
  double Pm = 0;
  bool reach_m = false, lock_m = false;
  if (rules.mid_high == 0) {
    bool drawing = true;
    int j = 0;
    Cards ranks;
    for (uint8_t c : mid) {
      if (joker(c)) {
        j++;
        continue;
      }
      const int r = rank(c);
      // The middle qualifies only through ranks 0, 1, 2, 3 and 5, each at most once. One other
      // rank or a repeat ends this route, while jokers can fill the gaps.
      if (r != 0 && r != 1 && r != 2 && r != 3 && r != 5) drawing = false;
      if (std::find(ranks.begin(), ranks.end(), r) != ranks.end()) drawing = false;
      ranks.push_back(static_cast<uint8_t>(r));
    }
    if (drawing) {
      // An empty middle starts at 0.12. Four cards plus a joker give 0.12 + 0.9 + 0.2 = 1.22,
      // which is cut to 1.15.
      Pm = std::min(0.12 + 0.18 * static_cast<double>(mid.size()) + 0.2 * j, 1.15) * mult(rules, rules.fl_mid_cards);
      reach_m = true;
      lock_m = mid.size() == 5;
    }
  }
  FlOutlook f;
  f.potential = Pt >= Pm ? Pt : Pm;
  f.in_reach = reach_t || reach_m;
  // On equal potential the top route decides whether the board is locked.
  f.locked = Pt >= Pm ? lock_t : lock_m;
  return f;
}

// Extends heuristic_score with what the board may still become. The -999 for a lost board is
// finite, so such boards can be sorted and still chosen if nothing better exists.
double terminal_prior(const Rules& rules, const HeuristicWeights& w, const Board& board, int streets_left,
                      double fl_value) {
  const std::optional<double> h = literal::heuristic_score(rules, w, board, streets_left, fl_value);
  if (!h) return -999.0;
  const FlOutlook F = literal::fl_potential(rules, board);
  const RowInfo T = literal::top_score_row(rules, top_of(board), streets_left, fl_value);
  const RowInfo B = literal::bot_score_row(rules.jokers != 0, w, bot_of(board));
  const double Ms = rules.mid_high == 1 ? literal::mid_score_high(rules.jokers != 0, w, mid_of(board)).strength : 0;
  const double p = literal::foul_pressure(rules, board, streets_left, T, Ms, B.strength);
  double v = 0;
  // The bonus applies only while nothing is locked. With fl_value 10 and potential 0.5 it is 2.2 *
  // 0.5 = 1.1; the factor stays between 1.5 and 6, the bonus at or below 12.
  if (!F.locked) v = std::min(std::clamp(0.22 * fl_value, 1.5, 6.0) * F.potential, 12.0);
  // Foul risk costs less when the qualifying hand is in reach, so a promising board may take more
  // risk.
  const double k = F.in_reach ? 4.5 : 8.0;
  const double extra = F.in_reach && rules.jokers != 0 ? 0.3 * jokers_in(top_of(board)) : 0;
  return ((*h + v) - p * k) + extra;
}

// ---------------------------------------------------------------- policies

Cards sample_prefix(const Cards& unseen, size_t count, jscompat::Mulberry32& rng, size_t start) {
  const size_t c = start < unseen.size() ? unseen.size() - start : 0;
  size_t n = std::min(c, count);
  Cards out;
  if (n == 0) return out;
  Cards distinct;
  for (size_t i = start; i < unseen.size(); i++)
    if (std::find(distinct.begin(), distinct.end(), unseen[i]) == distinct.end()) distinct.push_back(unseen[i]);
  // Unseen may hold equal values. Asking for more than the distinct ones would keep the loop below
  // running forever.
  n = std::min(n, distinct.size());
  while (out.size() < n) {
    const double g = rng.next_f64();
    const uint8_t card = unseen[start + static_cast<size_t>(g * static_cast<double>(c))];
    if (std::find(out.begin(), out.end(), card) == out.end()) out.push_back(card);
  }
  return out;
}

namespace {

template <class Row>
void append(Row& row, uint8_t c) {
  row.push_back(c);
}
void add(Board& b, int row, uint8_t c) {
  if (row == 0) append(b.top, c);
  if (row == 1) append(b.mid, c);
  if (row == 2) append(b.bot, c);
}
size_t len(const Board& b, int row) { return row == 0 ? b.top.size() : row == 1 ? b.mid.size() : b.bot.size(); }
const size_t CAP[3] = {3, 5, 5};

}  // namespace

// Tries each discard and each pair of rows with room, at most 3*9 = 27 boards, and keeps the first
// with the highest score. It uses no random numbers.
Board policy_street_v1(const Rules& rules, const Board& board, const Cards& street, int streets_left,
                       double fl_value) {
  if (street.size() < 3) return board;
  const HeuristicWeights w = literal::weights(rules);
  double best = NEG_INF;
  std::optional<Board> chosen;
  for (int d = 0; d < 3; d++) {
    // Card d is the discard. For d = 1 the kept cards are street[2] and street[0].
    const uint8_t x = street[(d + 1) % 3], y = street[(d + 2) % 3];
    for (int a = 0; a < 3; a++) {
      if (len(board, a) >= CAP[a]) continue;
      for (int b = 0; b < 3; b++) {
        // If both cards go to the same row, the first has already taken a place there.
        if (len(board, b) + (a == b ? 1 : 0) >= CAP[b]) continue;
        Board copy = board;
        add(copy, a, x);
        add(copy, b, y);
        const std::optional<double> s = literal::heuristic_score(rules, w, copy, streets_left, fl_value);
        if (!s) continue;
        if (*s > best) {
          best = *s;
          chosen = copy;
        }
      }
    }
  }
  if (chosen) return *chosen;
  // Each placement was rejected or lacked room, so street[0] is dropped and the other two go to
  // the first rows with space. With fewer than two free places the board is returned unchanged.
  Board out = board;
  int a = -1;
  for (int r = 0; r < 3; r++)
    if (a < 0 && len(out, r) < CAP[r]) a = r;
  if (a < 0) return board;
  add(out, a, street[1]);
  // Searched again after the first card is added, since that card may have filled its row.
  int b = -1;
  for (int r = 0; r < 3; r++)
    if (b < 0 && len(out, r) < CAP[r]) b = r;
  if (b < 0) return board;
  add(out, b, street[2]);
  return out;
}

// Plays the remaining streets with v1, taking three cards from the list for each, then values the
// result. The last street gets streets_left 0. If the cards run out, the board is valued as far as
// it got.
double complete_own_v1(const Rules& rules, const Board& board, int streets, const Cards& cards, double fl_value) {
  Board copy = board;
  for (int k = 0; k < streets; k++) {
    if (cards.size() < static_cast<size_t>(3 * k + 3)) break;
    const Cards s{cards[3 * k], cards[3 * k + 1], cards[3 * k + 2]};
    copy = literal::policy_street_v1(rules, copy, s, streets - 1 - k, fl_value);
  }
  return own_value(rules, copy, fl_value);
}

// Later streets: v1 and v4 are greedy, v2 plays out each option, and v3 and v5 first sort by
// terminal_prior and play out only the leaders.
Board policy_street(const Rules& rules, std::string_view policy, const Board& board, const Cards& street_in,
                    int streets_left, double fl_value, const Cards& unseen, jscompat::Mulberry32& rng,
                    size_t start) {
  if (street_in.size() < 3) return board;
  const Cards street = first(street_in, 3);
  if (policy == "v1" || policy == "v4") return literal::policy_street_v1(rules, board, street, streets_left, fl_value);
  // Three cards for each street to come, which is what complete_own_v1 consumes.
  const size_t need = streets_left > 0 ? 3 * static_cast<size_t>(streets_left) : 0;
  const std::vector<Candidate> options = street_options(board, street);
  if (policy == "v2") {
    if (options.empty()) return board;
    double best = NEG_INF;
    Board chosen = options[0].board;
    for (const Candidate& o : options) {
      double v;
      if (streets_left <= 0) {
        v = own_value(rules, o.board, fl_value);
      } else {
        double sum = 0.0;
        for (int k = 0; k < 6; k++) {
          // Drawn inside the option loop, so each option sees its own samples and the generator
          // advances six calls per option.
          const Cards sample = literal::sample_prefix(unseen, need, rng, start);
          sum += literal::complete_own_v1(rules, o.board, streets_left, sample, fl_value);
        }
        v = sum / 6.0;
      }
      if (v > best) {
        best = v;
        chosen = o.board;
      }
    }
    return chosen;
  }
  std::string_view p = policy;
  if (p == "v5" && rules.id == "pineapple27") p = "v3";
  const HeuristicWeights w = literal::weights(rules);
  std::vector<std::pair<Board, double>> pairs;
  for (const Candidate& o : options) pairs.push_back({o.board, literal::terminal_prior(rules, w, o.board, streets_left, fl_value)});
  if (pairs.empty()) return board;
  // On the last street no cards are left to guess, so own_value decides directly and no sample is
  // drawn.
  if (streets_left <= 0) {
    double best = NEG_INF;
    Board chosen = pairs[0].first;
    for (const auto& pr : pairs) {
      const double v = own_value(rules, pr.first, fl_value);
      if (v > best) {
        best = v;
        chosen = pr.first;
      }
    }
    return chosen;
  }
  // Equal priors keep their street_options order, which decides who survives the cut and wins
  // ties.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  size_t K;
  int S;
  if (p == "v3") {
    K = 6;
    S = 6;
  } else if (rules.id == "ultimate") {
    K = 5;
    S = 5;
  } else {
    // With fl_count_kept 1, five candidates go on to the playouts.
    K = 6 - rules.fl_count_kept;
    S = 4;
  }
  if (pairs.size() > K) pairs.resize(K);
  std::vector<Cards> samples;
  // Drawn once and shared, so candidates face the same future cards and differ only in their
  // boards. The generator advances by S calls whatever the number of candidates.
  for (int k = 0; k < S; k++) samples.push_back(literal::sample_prefix(unseen, need, rng, start));
  double best = NEG_INF;
  Board chosen = pairs[0].first;
  for (const auto& pr : pairs) {
    double sum = 0.0;
    for (const Cards& s : samples) sum += literal::complete_own_v1(rules, pr.first, streets_left, s, fl_value);
    const double v = sum / S;
    if (v > best) {
      best = v;
      chosen = pr.first;
    }
  }
  return chosen;
}

namespace {

struct Open {
  Board board;
  double score;
  double prior;
};

// Plays out each opening on the same S samples and returns the best average. Openings must arrive
// sorted, best first.
Board terminal_best(const Rules& rules, const std::vector<Open>& openings, double fl_value, const Cards& unseen,
                    jscompat::Mulberry32& rng, size_t start, int S) {
  if (openings.empty()) return Board{};
  const size_t available = start < unseen.size() ? unseen.size() - start : 0;
  // Four streets need 12 cards. With fewer available, the leading opening is returned and the
  // generator is left alone.
  if (available < 12) return openings[0].board;
  std::vector<Cards> samples;
  for (int k = 0; k < S; k++) samples.push_back(literal::sample_prefix(unseen, 12, rng, start));
  double best = NEG_INF;
  Board chosen = openings[0].board;
  for (const Open& o : openings) {
    double sum = 0.0;
    for (const Cards& s : samples) sum += literal::complete_own_v1(rules, o.board, 4, s, fl_value);
    const double v = sum / S;
    if (v > best) {
      best = v;
      chosen = o.board;
    }
  }
  return chosen;
}

}  // namespace

// Ranks all placements of the opening cards. Without lookahead the top of the list is returned and
// no random number is drawn; v1 does not look ahead in either case.
Board policy_initial(const Rules& rules, std::string_view policy, const Cards& cards, double fl_value,
                     const Cards& unseen, jscompat::Mulberry32& rng, size_t start, bool lookahead) {
  const HeuristicWeights w = literal::weights(rules);
  if (policy == "v1") {
    // Stays an empty board if each placement is rejected.
    Board best;
    double value = NEG_INF;
    for (const Board& b : enumerate_placements(Board{}, cards)) {
      const std::optional<double> s = literal::heuristic_score(rules, w, b, 4, fl_value);
      if (s && *s > value) {
        value = *s;
        best = b;
      }
    }
    return best;
  }
  std::string_view p = policy;
  if (rules.id == "pineapple27" && p == "v5") p = "v3";
  std::vector<Open> list;
  for (const Board& b : enumerate_placements(Board{}, cards)) {
    const std::optional<double> s = literal::heuristic_score(rules, w, b, 4, fl_value);
    list.push_back({b, s ? *s : -999.0, literal::terminal_prior(rules, w, b, 4, fl_value)});
  }
  if (list.empty()) return Board{};
  if (p == "v2") {
    // v2 orders by the plain heuristic and plays out the whole list, while the other policies
    // order by prior and cut it first.
    std::stable_sort(list.begin(), list.end(), [](const Open& a, const Open& b) { return a.score > b.score; });
    if (!lookahead) return list[0].board;
    return terminal_best(rules, list, fl_value, unseen, rng, start, 4);
  }
  std::stable_sort(list.begin(), list.end(), [](const Open& a, const Open& b) { return a.prior > b.prior; });
  if (!lookahead) return list[0].board;
  auto cut = [&](size_t n) { return std::vector<Open>(list.begin(), list.begin() + std::min(n, list.size())); };
  if (p == "v4") {
    // v4 pays for playouts only if some opening puts trips on top, with jokers counted at their
    // best. Otherwise the prior alone decides.
    bool trips = false;
    for (const Open& o : list) {
      if (o.board.top.size() != 3) continue;
      const Cards top = cards_of(o.board.top);
      const Top3 t = rules.jokers != 0 && has_joker(top) ? best_top3_wild(top, std::nullopt) : eval_top3(top);
      if (t.cat == 2) trips = true;
    }
    if (!trips) return list[0].board;
    return terminal_best(rules, cut(12), fl_value, unseen, rng, start, 5);
  }
  if (p == "v3") return terminal_best(rules, cut(14), fl_value, unseen, rng, start, 5);
  return terminal_best(rules, cut(12), fl_value, unseen, rng, start, 4);
}

}  // namespace ofc_engine::literal
