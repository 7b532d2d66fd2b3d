/*
 * Pins the board heuristic to hand-computed numbers, from single rows up to whole boards. Format
 * weights go into the row scorers, whose strengths feed foul_pressure; terminal_prior then joins
 * the heuristic score, the Fantasyland outlook and that pressure, and v4_profile reports the
 * parts. own_value is checked separately, with its own reading of unfinished rows. Many
 * expectations are exact, so their sums keep a fixed grouping: regrouping the terms can change the
 * last bit and fail a test.
 */
#include "ofc_engine/heuristic.hpp"

#include <gtest/gtest.h>

#include "test_cards.hpp"

using namespace ofc_engine;
using test_cards::board;
using test_cards::cards;

namespace {

Rules rules_of(Mode m) { return Rules::for_mode(m); }


// An empty result means the board is dead, which is different from a score of 0. Rules and weights
// come from the same mode, so they cannot disagree.
std::optional<double> hscore(Mode m, const Board& b, int32_t streets_left = 2, double fl = 10.0) {
  const Rules r = rules_of(m);
  return heuristic_score(r, weights_for(r), b, streets_left, fl);
}

}  // namespace

TEST(HeuristicWeights, PerFormatColumns) {
  const HeuristicWeights p = weights_for(Mode::Pineapple);
  const HeuristicWeights l = weights_for(Mode::Pineapple27);
  const HeuristicWeights u = weights_for(Mode::Upj27);
  EXPECT_EQ(p.top_over_mid, 9.0);
  EXPECT_EQ(l.top_over_mid, 5.0);
  EXPECT_EQ(l.mid_partial_scale, 0.75);
  EXPECT_EQ(l.mid_partial_card, 0.35);
  EXPECT_EQ(l.mid_over_bot, 3.0);
  EXPECT_EQ(p.bot_joker, 5.0);
  EXPECT_EQ(u.bot_joker, 3.0);
  EXPECT_EQ(u.top_over_mid, 9.0);
  // The format comes from the id; an id that is no format key takes pineapple's column.
  Rules odd = rules_of(Mode::Pineapple27);
  // The trailing space is the only change; the other rules stay those of pineapple27. A result of
  // 9.0 instead of 5.0 therefore shows that the id alone picks the column, by exact match.
  odd.id = "pineapple27 ";
  EXPECT_EQ(weights_for(odd).top_over_mid, 9.0);
  EXPECT_EQ(weights_for(rules_of(Mode::Pineapple27)).top_over_mid, 5.0);
}

TEST(RowScorers, BottomRowsByHand) {
  const HeuristicWeights w = weights_for(Mode::Pineapple);
  // Four to a straight flush: 1.3 x 4 for the suit, 0.6 x 4 for four in a row.
  const RowInfo sf = bot_score_row(false, w, cards("5s 6s 7s 8s"));
  // Ranks count from 0 for a deuce, so the eight is 6 and an ace is 12.
  EXPECT_EQ(sf.score, 0.015 * 6 + ((0.0 + 1.3 * 4.0) + 0.6 * 4.0));
  EXPECT_EQ(sf.strength, 0.3 * 6);
  // high5 is filled only for a complete row of five cards.
  EXPECT_FALSE(sf.high5.has_value());
  // A partial pair of deuces outranks an unpaired ace.
  EXPECT_EQ(bot_score_row(false, w, cards("2s 2h")).strength, 10.0);
  EXPECT_EQ(bot_score_row(false, w, cards("As 7h")).strength, 0.3 * 12);
  // Four cards spanning five ranks, gapped; trips; quads.
  EXPECT_EQ(bot_score_row(false, w, cards("5s 6h 8c 9d")).score, 0.015 * 7 + (0.0 + 0.3 * 4.0));
  // Made hands rise by ten per category and add the rank: a pair of deuces 10 + 0, trip kings 30 +
  // 11, quad kings 70 + 11. Unpaired cards give only 0.3 × rank, at most 3.6, so they stay below
  // any pair.
  EXPECT_EQ(bot_score_row(false, w, cards("Ks Kh Kc")).strength, 41.0);
  EXPECT_EQ(bot_score_row(false, w, cards("Ks Kh Kc Kd")).score, 0.015 * 11 + (0.0 + 4.0));
  EXPECT_EQ(bot_score_row(false, w, cards("Ks Kh Kc Kd")).strength, 81.0);
  // A complete flush: 0.01 x ace + (0.55 x 5 + 4).
  const RowInfo fl = bot_score_row(false, w, cards("2h 6h 8h Th Ah"));
  EXPECT_EQ(fl.score, 0.01 * 12 + (0.55 * 5 + 4.0));
  EXPECT_EQ(fl.strength, 62.0);
  ASSERT_TRUE(fl.high5.has_value());
  // Jokers in a partial bottom: worth and strength per joker (upj27 weights).
  const HeuristicWeights wu = weights_for(Mode::Upj27);
  // The natural cards are scored as if the joker were absent, then the joker's share is added.
  // Comparing with the lone king isolates that share.
  const RowInfo jr = bot_score_row(true, wu, cards("J1 Ks"));
  const RowInfo k = bot_score_row(true, wu, cards("Ks"));
  EXPECT_EQ(jr.score, (1 * 3.0 + k.score) + 1 * 3.5);
  EXPECT_EQ(jr.strength, k.strength + 24.0);
}

TEST(RowScorers, TopRows) {
  const Rules p = rules_of(Mode::Pineapple);
  struct Case {
    const char* top;
    int32_t streets_left;
    double score, strength, weight;
  };
  // The row's Fantasyland weight is part of its score: aces give 9 + 8.5, trip fours 12 + 10.
  // Trips take the full value and a qualifying pair 0.85 of it. The small pair's 0.12 needs both a
  // free place and a street left, hence the 6-6 rows that lack one or the other.
  const std::vector<Case> cases{
      {"As Ah", 2, 9 + 0.85 * 10.0 * 1.0, 22, 8.5},              // qualifying pair, open
      {"6s 6h", 2, 1 + 0.12 * 1.0, 14, 0},                        // small pair: trips chance, no fl_value factor
      {"6s 6h", 0, 1, 14, 0},                                     // closed row: no trips chance
      {"6s 6h 2c", 2, 1, 14, 0},
      {"5s 5h", 2, 0 + 0.12 * 1.0, 13, 0},                        // fives and below earn no royalty
      {"Ks 7h", 2, 0.04 * 11 + 0.35 * 1.0, 0.3 * 11, 0},          // qualifying high card, open
      {"Js 7h", 2, 0.04 * 9 + 0.35, 0.3 * 9, 0},
      {"9s 7h", 2, 0.04 * 7 + 0.1, 0.3 * 7, 0},
      {"9s 7h 2c", 2, 0.04 * 7, 0.3 * 7, 0},
      {"4s 4h 4c", 2, 12 + 10.0 * 1.0, 32, 10.0},                 // trips
      {"", 2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const RowInfo t = top_score_row(p, cards(c.top), c.streets_left, 10.0);
    EXPECT_EQ(t.score, c.score) << c.top;
    EXPECT_EQ(t.strength, c.strength) << c.top;
    EXPECT_EQ(t.weight, c.weight) << c.top;
  }
  // Progressive: the pair size follows the ladder (aces 16 cards, multiplier 1.85).
  const RowInfo aa = top_score_row(rules_of(Mode::Progressive), cards("As Ah"), 2, 10.0);
  EXPECT_EQ(aa.weight, 0.85 * 10.0 * 1.85);
  // Jokers on top (upj27): a partial row adds the joker and 0.4; strength + 6.
  const Rules u = rules_of(Mode::Upj27);
  const RowInfo k = top_score_row(u, cards("Ks"), 2, 10.0);
  const RowInfo jk = top_score_row(u, cards("J1 Ks"), 2, 10.0);
  EXPECT_EQ(jk.score, 1 + k.score + 0.4);
  EXPECT_EQ(jk.strength, k.strength + 6.0);
  // Two jokers and an ace: trip aces (17 cards, multiplier 3.4).
  const RowInfo jja = top_score_row(u, cards("J1 J2 As"), 2, 10.0);
  // The two jokers add 2, trip aces pay 10 + 12 in royalties, and the Fantasyland value of 10 is
  // multiplied by 3.4.
  EXPECT_EQ(jja.score, 2 + (12 + 10) + 10.0 * 3.4);
  EXPECT_EQ(jja.strength, 42.0);
}

TEST(RowScorers, LowMiddle) {
  const HeuristicWeights w = weights_for(Mode::Pineapple27);
  // An empty middle is alive and scores 0, while an empty optional marks a row that can no longer
  // be a valid low.
  EXPECT_EQ(mid_score_low(w, cards(""), 10.0), 0.0);
  EXPECT_FALSE(mid_score_low(w, cards("Js 2h"), 10.0).has_value());
  EXPECT_FALSE(mid_score_low(w, cards("5s 5h"), 10.0).has_value());
  EXPECT_FALSE(mid_score_low(w, cards("8s 7h 6c 5d 4s"), 10.0).has_value());  // straight
  // The rank term counts down from the ten, at index 8: a seven (5) gives 3 × 0.2 and an eight (6)
  // gives 2 × 0.2. The 7-5-4-3-2 also collects the whole Fantasyland value of 10, which the
  // eight-low does not.
  EXPECT_EQ(mid_score_low(w, cards("7s 5h 4c 3d 2s"), 10.0), 5 * 0.6 + ((3 * 0.2 + 4) + 1.0) + 10.0);
  EXPECT_EQ(mid_score_low(w, cards("8s 5h 4c 3d 2s"), 10.0), 5 * 0.6 + ((2 * 0.2 + 2) + 1.0));
  // Partial: per card in row order, then the draw penalties (four in a row, one suit).
  double v = 4 * 0.6 + 0.2 * 0.75 * (8 - 3);
  // The terms are added one at a time, highest card first, because a single combined sum could
  // round differently and break the exact comparison.
  for (int r : {3, 2, 1, 0}) v = v + (8 - r) * 0.08;
  EXPECT_EQ(mid_score_low(w, cards("5s 4s 3s 2s"), 10.0), v - 0.5 - 0.5);
}

TEST(HeuristicScore, EmptyBoardScoresZeroEverywhere) {
  for (Mode m : Mode::all()) {
    // Comparing the optional with 0.0 also proves that it holds a value, so no format treats an
    // empty board as dead.
    EXPECT_EQ(hscore(m, Board{}), 0.0) << m.key();
    const Rules r = rules_of(m);
    EXPECT_EQ(foul_pressure(r, Board{}, 3, RowInfo{}, 0.0, 0.0), 0.0) << m.key();
    EXPECT_FALSE(candidate_is_dead_foul(r, Board{})) << m.key();
  }
}

TEST(HeuristicScore, DeadBoards) {
  struct Case {
    const char* name;
    Mode mode;
    Board b;
    bool heuristic_dead, dead_foul;
  };
  // The two checks are not equally strict. Complete rows in the wrong order kill the heuristic
  // score at once, while in pineapple candidate_is_dead_foul waits for a complete board. In 2-7
  // both react early: an impossible low cannot be repaired by later cards, nor can a full top that
  // beats a full bottom.
  const std::vector<Case> cases{
      {"complete middle above complete bottom, two-card top", Mode::Pineapple,
       board("2s 3h", "Ks Kh Kc 7d 2c", "As Ah 9c 8d 3c"), true, false},
      {"three-card top beats complete middle, bottom of four", Mode::Pineapple,
       board("Qs Qh 5c", "Js Jh 9c 8d 3c", "As Ah Ac 8h"), true, false},
      {"three-card top beats complete middle, board complete", Mode::Pineapple,
       board("Qs Qh 5c", "Js Jh 9c 8d 3c", "As Ah Ac 8h 3d"), true, true},
      {"top over a partial middle is not dead", Mode::Pineapple, board("Qs Qh 5c", "Kd 7c", ""), false, false},
      {"2-7 middle with a jack", Mode::Pineapple27, board("", "Js 2h", ""), true, true},
      {"2-7 middle with a pair", Mode::Pineapple27, board("", "5s 5h", ""), true, true},
      {"2-7 top beats complete bottom", Mode::Pineapple27, board("Qs Qh 5c", "7s 5h", "Js Th 9c 4d 3c"), true,
       true},
      {"complete fouled board", Mode::Pineapple, board("Qs Qh 5c", "Js Jh 9c 8d 3c", "As Ah 7c 8h 3d"), true, true},
  };
  for (const auto& c : cases) {
    const Rules r = rules_of(c.mode);
    EXPECT_EQ(!hscore(c.mode, c.b).has_value(), c.heuristic_dead) << c.name;
    EXPECT_EQ(candidate_is_dead_foul(r, c.b), c.dead_foul) << c.name;
  }
}

TEST(HeuristicScore, OrderPenaltyShrinksWithStreetsLeft) {
  // Top 5-5-3 (strength 13, no Fantasyland weight) over a two-card middle K-7
  // (strength 3.3) over an empty bottom: penalties 1.0 x 3.3 and 9.0 x 9.7 at one street.
  const Board b = board("5s 5h 3c", "Kd 7c", "");
  const double h1 = *hscore(Mode::Pineapple, b, 1);
  // Streets left below 1 count as 1, which avoids a division by zero or a sign change. The top row
  // is full, so the trips chance, which also depends on streets left, cannot disturb the
  // comparison.
  EXPECT_EQ(*hscore(Mode::Pineapple, b, 0), h1);
  EXPECT_EQ(*hscore(Mode::Pineapple, b, -4), h1);
  // The penalty is divided by the streets left, so going from 3 streets to 1 adds two thirds of
  // it: 3.3 + 9 × 9.7 = 90.6, hence a drop of 60.4.
  EXPECT_NEAR(h1 - *hscore(Mode::Pineapple, b, 3), -(1.0 * 3.3 + 9.0 * (13 - 3.3)) * 2.0 / 3.0, 1e-9);
}

TEST(FoulPressure, Readings) {
  const Rules p = rules_of(Mode::Pineapple);
  const HeuristicWeights w = weights_for(p);
  struct Case {
    const char* name;
    Board b;
    int32_t streets_left;
    double want;
  };
  // With one street left g is 2 (not 1). The trips bullets end with the 0.12 for a
  // strong middle over a near-empty bottom whichever branch ran.
  const std::vector<Case> cases{
      {"queens over K-7, one street", board("Qs Qh", "Kd 7c", ""), 1, 0.3155555555555556},
      {"trip deuces over K-K-5, bottom of one", board("2s 2h 2c", "Ks Kh 5c", "3d"), 3,
       (30.0 - 21.0) / 180.0 + (21.0 - 0.3) / 220.0 + 0.22 + 0.25 + 0.12},
      {"trips over an empty middle", board("2s 2h 2c", "", ""), 0, 0.48 + 0.52 + 0.25},
  };
  for (const auto& c : cases) {
    // foul_pressure does not score rows itself; the caller supplies strengths that must belong to
    // the same board and streets left.
    const RowInfo t = top_score_row(p, c.b.top, c.streets_left, 10.0);
    const double ms = mid_score_high(false, w, c.b.mid).strength;
    const double bs = bot_score_row(false, w, c.b.bot).strength;
    // Pressure stops at 1. The third case adds up to 1.25 and is expected as 1.
    EXPECT_NEAR(foul_pressure(p, c.b, c.streets_left, t, ms, bs), std::min(c.want, 1.0), 1e-12) << c.name;
  }
  // A dead board is under full pressure.
  const Board fouled = board("Qs Qh 5c", "Js Jh 9c 8d 3c", "As Ah 7c 8h 3d");
  // The row readings passed in are all empty or zero, so the full pressure can only come from the
  // board.
  EXPECT_EQ(foul_pressure(p, fouled, 0, RowInfo{}, 0.0, 0.0), 1.0);
  // 2-7: the top against the bottom only.
  const Rules l = rules_of(Mode::Pineapple27);
  const RowInfo kk = top_score_row(l, cards("Ks Kh"), 1, 10.0);
  // A pair of kings has strength 21 and one street gives g = 2, so the pressure is 21 / 76, about
  // 0.276, and the 0.65 limit does not apply.
  EXPECT_EQ(foul_pressure(l, board("Ks Kh", "", "3d"), 1, kk, 0.0, 0.0), std::min(21.0 / (2 * 38.0), 0.65));
}

TEST(Profile, Outlooks) {
  struct Case {
    const char* name;
    Mode mode;
    Board b;
    double potential;
    bool in_reach, locked;
  };
  // Locked means the top already qualifies, in reach that it still can. 2-3-4-7 fits the 7-5-4-3-2
  // low and earns 0.12 + 0.18 × 4 = 0.84; a six has no place in that low, so only the 0.08 of the
  // empty top remains. Where the format scales Fantasyland by size, the chance is multiplied: 0.46
  // × 1.4 for a king in progressive.
  const std::vector<Case> cases{
      {"empty pineapple board", Mode::Pineapple, Board{}, 0.08, true, false},
      {"empty pineapple27 board: the empty middle draws", Mode::Pineapple27, Board{}, 0.12, true, false},
      {"2-7 middle 2 3 4 7", Mode::Pineapple27, board("", "2s 3h 4c 7d", ""), std::min(0.12 + 0.18 * 4, 1.15), true,
       false},
      {"2-7 middle 2 3 4 6 breaks the draw", Mode::Pineapple27, board("", "2s 3h 4c 6d", ""), 0.08, true, false},
      {"queens on top", Mode::Pineapple, board("Qs Qh", "", ""), 1.0, true, true},
      {"two unpaired low cards", Mode::Pineapple, board("9s 7h", "", ""), 0.0, false, false},
      {"king high pair of cards", Mode::Progressive, board("Ks 7h", "", ""), 0.46 * 1.4, true, false},
      {"small pair", Mode::Progressive, board("5s 5h", "", ""), 0.38 * 2.23, true, false},
      {"joker and a queen", Mode::Upj27, board("J1 Qs", "", ""), 1.0, true, true},
      {"joker and a five", Mode::Upj27, board("J1 5s", "", ""), 0.94 * ((1.0 + 1.55 + 2.2) / 3), true, false},
      {"two jokers", Mode::Upj27, board("J1 J2", "", ""), 3.4, true, true},
      {"trips on top", Mode::Ultimate, board("3s 3h 3c", "", ""), 3.1, true, true},
      {"no pair on a full top", Mode::Pineapple, board("As Kh 3c", "", ""), 0.0, false, false},
  };
  for (const auto& c : cases) {
    const FlOutlook f = fl_potential(rules_of(c.mode), c.b);
    EXPECT_NEAR(f.potential, c.potential, 1e-12) << c.name;
    EXPECT_EQ(f.in_reach, c.in_reach) << c.name;
    EXPECT_EQ(f.locked, c.locked) << c.name;
  }
  // The mean runs over the multipliers of the three qualifying pairs, queens, kings and aces. It
  // serves when the pair is still open, as with a joker and a five above.
  EXPECT_EQ(average_pair_weight(rules_of(Mode::Progressive)), (1.0 + 1.4 + 1.85) / 3);
  EXPECT_EQ(average_pair_weight(rules_of(Mode::Pineapple27)), 1.0);
}

TEST(Profile, PriorTerms) {
  const Rules p = rules_of(Mode::Pineapple);
  const HeuristicWeights w = weights_for(p);
  // Locked queens: no Fantasyland term, pressure charged at 4.5.
  const Board qq = board("Qs Qh", "Kd 7c", "");
  const RowInfo t = top_score_row(p, qq.top, 1, 10.0);
  const double ms = mid_score_high(false, w, qq.mid).strength;
  const double pr = foul_pressure(p, qq, 1, t, ms, 0.0);
  // Queens already carry their Fantasyland weight inside the heuristic score, so adding the
  // outlook as well would count it twice.
  EXPECT_EQ(terminal_prior(p, w, qq, 1, 10.0), (*heuristic_score(p, w, qq, 1, 10.0) + 0.0) - pr * 4.5);
  // The Fantasyland scale 0.22 x fl_value is held to [1.5, 6]: an empty board's
  // potential 0.08 adds 0.12 at fl_value 3, 0.48 at 40.
  const Board empty;
  // 0.22 × 3 = 0.66 is raised to 1.5, and 0.22 × 40 = 8.8 is cut to 6. With heuristic score and
  // pressure both 0, only the outlook term is left.
  EXPECT_EQ(terminal_prior(p, w, empty, 4, 3.0), (0.0 + 1.5 * 0.08) - 0.0 * 4.5);
  EXPECT_EQ(terminal_prior(p, w, empty, 4, 40.0), (0.0 + 6.0 * 0.08) - 0.0 * 4.5);
  // Dead boards: prior -999, pressure 1, the outlook still reported.
  const V4Profile dead = v4_profile(p, board("Qs Qh 5c", "Js Jh 9c 8d 3c", "As Ah 7c 8h 3d"), 0, 10.0);
  EXPECT_EQ(dead.prior, -999.0);
  EXPECT_EQ(dead.pressure, 1.0);
  EXPECT_EQ(dead.fl_potential, 1.0);
  EXPECT_TRUE(dead.fl_flag);
  // Jokers on top in reach earn 0.3 each.
  const Rules u = rules_of(Mode::Upj27);
  const Board j = board("J1", "", "");
  const HeuristicWeights wu = weights_for(u);
  const V4Profile jp = v4_profile(u, j, 3, 10.0);
  // At a Fantasyland value of 10 the scale is 2.2, inside its limits; the product with the
  // potential is held to 12.
  const double v = std::min(std::clamp(0.22 * 10.0, 1.5, 6.0) * jp.fl_potential, 12.0);
  EXPECT_EQ(jp.prior, ((*heuristic_score(u, wu, j, 3, 10.0) + v) - jp.pressure * 4.5) + 0.3);
}

TEST(OwnValue, FinishedAndUnfinishedBoards) {
  const Board fouled = board("Qs Qh 5c", "Js Jh 9c 8d 3c", "As Ah 7c 8h 3d");
  // A finished foul costs 6 for the rows and 1 more, whatever the format or the Fantasyland value.
  for (Mode m : Mode::all()) EXPECT_EQ(own_value(rules_of(m), fouled, 10.0), -7.0) << m.key();
  struct Case {
    const char* name;
    Mode mode;
    Board b;
    double want;
  };
  // Half a point goes to the top's category and 0.4 to the bottom's, then royalties and
  // Fantasyland. Queens over two pair and a flush give 0.5 + 2 + (7 + 4 + 10) = 23.5. In 2-7 an
  // empty middle also reads as a flush, which is no valid low, so that board gets -7.
  const std::vector<Case> cases{
      {"bottom flush only", Mode::Pineapple, board("2s 3h 4c", "9s 9h 5c 5d 2c", "2h 6h 8h Th Kh"), 6.0},
      {"queens, two pair, flush", Mode::Pineapple, board("Qs Qh 4c", "9s 9h 5c 5d 2c", "2h 6h 8h Th Kh"),
       0.5 * 1 + (0.4 * 5 + (11 + 10.0))},
      // Partial rows: both empty five-card rows read as flushes (4 + 8).
      {"empty pineapple board", Mode::Pineapple, Board{}, 0.5 * 0 + (0.4 * 5 + (12 + 0.0))},
      {"empty 2-7 board: the empty middle fouls", Mode::Pineapple27, Board{}, -7.0},
      {"partial: top pair over a partial middle", Mode::Pineapple, board("Ks Kh", "As Ah", "3c 4d"),
       0.5 * 1 + (0.4 * 0 + (8 + 0 + 0 + 10.0 * 1.0))},
      {"partial: top beats the middle", Mode::Pineapple, board("Ks Kh", "Qs 2h", ""), -7.0},
      {"partial 2-7: seven-low draw", Mode::Pineapple27, board("", "7s 5h 4c", "Ad"), 0.5 * 0 + (0.4 * 0 + 4.0)},
  };
  for (const auto& c : cases) EXPECT_EQ(own_value(rules_of(c.mode), c.b, 10.0), c.want) << c.name;
}

TEST(OwnValue, PartialReading) {
  const PartialHigh5 ak = js_high5(cards("As Ks"));
  EXPECT_EQ(ak.cat, 5);
  // The category sits above bit 20, followed by one hex digit per card holding rank + 1: ace D,
  // king C. Missing cards leave 0, so a short row sorts below the same row with another card.
  EXPECT_EQ(ak.key, 0x5DC000);
  EXPECT_EQ(ak.lead, 12);
  EXPECT_FALSE(ak.complete);
  ASSERT_EQ(ak.tiebreak.size(), 5u);
  EXPECT_EQ(ak.tiebreak[1], 11);
  EXPECT_FALSE(ak.tiebreak[2].has_value());
  const PartialHigh5 akh = js_high5(cards("Ah Kh"));
  // The same ranks in hearts read as high card, where two spades read as a flush. The category of
  // a short row therefore depends on its suit.
  EXPECT_EQ(akh.cat, 0);
  EXPECT_EQ(akh.key, 0x0DC000);
  const PartialHigh5 kings = js_high5(cards("Ks Kh Kc Kd"));
  EXPECT_EQ(kings.cat, 7);
  // Here the rank goes in without the plus one, 12 for the kings counted as 11 + 1, and the
  // missing fifth card leaves a 1, the digit a deuce would give.
  EXPECT_EQ(kings.key, (7 << 20) + (12 << 16) + (1 << 12));
  const PartialHigh5 wheel = js_high5(cards("As 2h 3c 4d 5s"));
  EXPECT_EQ(wheel.cat, 4);
  EXPECT_TRUE(wheel.complete);
  // With no cards the reading is a flush without a lead card. This is where the flush royalties of
  // the empty pineapple board come from.
  EXPECT_EQ(js_high5(cards("")).cat, 5);
  EXPECT_FALSE(js_high5(cards("")).lead.has_value());
}
