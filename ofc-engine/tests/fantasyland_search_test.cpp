// Fantasyland arrangement search and arrangement value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "fl_test_util.hpp"
#include "ofc_engine/eval.hpp"
#include "fantasyland_detail.hpp"
#include "wild_detail.hpp"
#include "reference/fantasyland_reference.hpp"

namespace {

using namespace fltest;
namespace fd = ofc_engine::fantasyland::detail;
namespace fl = ofc_engine::fantasyland;

// ---- prescore --------------------------------------------------------------------

struct PrescoreCase {
  // Ranks run from 0 for a deuce to 12 for an ace. The field high is the greatest natural rank in
  // the row, and 0 when the row holds jokers alone.
  const char* cards;
  int base;  // 12 G + flush + straight
  int high;
};

class Prescore : public ::testing::TestWithParam<PrescoreCase> {};

TEST_P(Prescore, MatchesItsParts) {
  const auto& c = GetParam();
  // Compared bit for bit below, so the sum must be formed in the same way as in prescore. The
  // first row gives 50 + 0.1 * 12 = 51.2.
  double expected = static_cast<double>(c.base) + 0.1 * static_cast<double>(c.high);
  EXPECT_EQ(bits(fd::prescore(cards(c.cards))), bits(expected)) << c.cards;
}

// G is the size of the largest rank group with jokers added to it, a flush adds 22 and a straight
// 16. The parts are counted independently: in 9-8-7-6 with a joker the joker both makes a pair
// (24) and completes the straight (16).
INSTANTIATE_TEST_SUITE_P(
    Table, Prescore,
    ::testing::Values(PrescoreCase{"As Ks Qs Js Ts", 12 + 22 + 16, 12},
                      PrescoreCase{"As 2h 3c 4d 5s", 12, 12},   // the wheel earns no straight
                      PrescoreCase{"9s 8h 7c 6d 6s", 24, 7},    // paired: no straight
                      PrescoreCase{"2s 7s 9s J1 J2", 36 + 22, 7},  // jokers fill the flush
                      PrescoreCase{"Ks Kh Kc Kd J1", 48, 11},   // at most four of a rank
                      PrescoreCase{"9s 8h 7c 6d J1", 24 + 16, 7},
                      PrescoreCase{"Ts Jh Qc Kd As", 12 + 16, 12},
                      PrescoreCase{"2s 2h 2c 5d 5s", 36, 3},
                      PrescoreCase{"J1 J2 J1 J2 J1", 48 + 22, 0}));  // no natural card

// ---- combinations -------------------------------------------------------------------

TEST(CombIdx, ListsSubsetsInLexicographicOrder) {
  // Fewer cards than the subset size gives an empty list, not an error. The size defaults to five.
  EXPECT_TRUE(fd::comb_idx(4).empty());
  EXPECT_EQ(fd::comb_idx(5), (std::vector<std::vector<uint32_t>>{{0, 1, 2, 3, 4}}));
  EXPECT_EQ(fd::comb_idx(6), (std::vector<std::vector<uint32_t>>{{0, 1, 2, 3, 4},
                                                                  {0, 1, 2, 3, 5},
                                                                  {0, 1, 2, 4, 5},
                                                                  {0, 1, 3, 4, 5},
                                                                  {0, 2, 3, 4, 5},
                                                                  {1, 2, 3, 4, 5}}));
  // These are the binomials C(13,5) to C(17,5), one for each hand size from 13 to 17 cards.
  const size_t five[] = {1287, 2002, 3003, 4368, 6188};
  for (size_t n = 13; n <= 17; ++n) EXPECT_EQ(fd::comb_idx(n).size(), five[n - 13]);
  EXPECT_EQ(fd::comb_idx(7, 3).size(), 35u);
  EXPECT_TRUE(fd::comb_idx(2, 3).empty());
}

// ---- recording -----------------------------------------------------------------------

FlSolution scored(double s, uint8_t tag = 0) {
  // The tag is stored as the only card of the top, so a test can tell which candidate is held when
  // scores are equal.
  FlSolution x;
  x.top = {tag};
  x.score = s;
  return x;
}

TEST(NoteSolution, KeepsTheHighestScoresAndReplacesTheFirstLowest) {
  std::vector<FlSolution> kept;
  std::optional<FlSolution> best;
  // Fills the list to its limit of 48 with the lowest score, 1.0, at indices 3 and 7 and 5.0
  // everywhere else. From here on a new solution can only enter by replacing one.
  for (int i = 0; i < 48; ++i) fl::note_solution(best, kept, scored(i == 3 || i == 7 ? 1.0 : 5.0, 1));
  ASSERT_EQ(kept.size(), 48u);
  EXPECT_EQ(best->score, 5.0);
  EXPECT_EQ(kept[0].score, 5.0);  // equal to the best: the first one stays best

  struct Step {
    double score;
    int replaced;  // index that takes the candidate, -1 for none
  };
  // The first 2.0 displaces the 1.0 at index 3, the earlier of the two lowest, and the second
  // displaces the one left at index 7. The final 0.5 is below everything kept and changes nothing.
  const Step steps[] = {{1.0, -1}, {2.0, 3}, {2.0, 7}, {2.0, 3}, {0.5, -1}};
  for (const auto& st : steps) {
    // A copy of the list from before the call shows that the other slots keep both their scores
    // and their positions.
    auto before = kept;
    fl::note_solution(best, kept, scored(st.score, 9));
    ASSERT_EQ(kept.size(), 48u);
    for (int i = 0; i < 48; ++i) {
      if (i == st.replaced)
        EXPECT_EQ(kept[i].score, st.score) << i;
      else
        EXPECT_EQ(kept[i].score, before[i].score) << i;
    }
  }
  // The step candidates carry tag 9 and none of them exceeds 5.0, so the best is still one from
  // the fill. Only the 7.0 below takes its place.
  EXPECT_EQ(best->top, std::vector<uint8_t>{1});
  fl::note_solution(best, kept, scored(7.0, 4));
  EXPECT_EQ(best->score, 7.0);
  EXPECT_EQ(best->top, std::vector<uint8_t>{4});
}

// ---- 2-7 middles -----------------------------------------------------------------------

TEST(BreakCost, AddsCountThenRankPerCard) {
  // The cost of a card depends on how many of its rank the whole hand holds. Here sevens and kings
  // are paired, nines are three, and the other ranks are single.
  auto hand = cards("7s 7h 5c 4d 3s 2h 9c 9d 9s 8h Ks Kh Ac Qd");
  struct Case {
    const char* middle;
    // The count term is 0 for a single card, 2 for one taken from a pair and 5 for one taken from
    // three of a kind. The first case is 2 + 0.05 * (5 + 3 + 2 + 1 + 0) = 2.55.
    std::vector<std::pair<double, int>> terms;  // (count term, rank) per card
    double about;
  };
  const Case cases[] = {
      {"7s 5c 4d 3s 2h", {{2, 5}, {0, 3}, {0, 2}, {0, 1}, {0, 0}}, 2.55},
      {"7s 5c 3s 2h 9c", {{2, 5}, {0, 3}, {0, 1}, {0, 0}, {5, 7}}, 7.80},
      {"8h 5c 4d 3s 2h", {{0, 6}, {0, 3}, {0, 2}, {0, 1}, {0, 0}}, 0.60},
  };
  for (const auto& c : cases) {
    // Floating point addition depends on order, so the two terms of each card are added separately
    // and in card order. Adding all the counts first could change the last bits.
    double expected = 0.0;
    for (auto [t, r] : c.terms) {
      expected += t;
      expected += 0.05 * r;
    }
    double got = fd::break_cost(hand, cards(c.middle));
    EXPECT_EQ(bits(got), bits(expected)) << c.middle;
    // The rounded total guards the table itself: a mistake in the terms would show here.
    EXPECT_NEAR(got, c.about, 1e-12) << c.middle;
  }
  // A deuce out of four of a kind costs 8 with no rank part, and the joker adds 9.
  EXPECT_EQ(fd::break_cost(cards("2s 2h 2c 2d 3s"), cards("2s J1")), 8.0 + 9.0);
}

TEST(SolveLow, SearchesTheCheapestMiddleFirst) {
  Rules r = rules_of(Mode::Pineapple27);
  auto hand = cards("7s 7h 5c 4d 3s 2h 9c 9d 9s 8h Ks Kh Ac Qd");
  Calibration cal;
  std::vector<FlSolution> kept;
  // The limit of one middle means only the cheapest is searched. 7-5-4-3-2 is the stronger low,
  // but it splits the sevens and costs 2.55 against 0.60, so it is never reached.
  auto best = fl::solve_low(r, hand, 0, cal, 1, kept, [] { return true; });
  ASSERT_TRUE(best);
  // The cards are expected in hand order, which is why the eight comes last.
  EXPECT_EQ(best->mid, cards("5c 4d 3s 2h 8h"));  // 8-5-4-3-2 breaks nothing
}

TEST(QualifyingMiddles, KeepsOnlyTenLowOrBetterWithoutPairStraightOrFlush) {
  Rules r = rules_of(Mode::Pineapple27);
  struct Case {
    const char* hand;
    size_t count;
  };
  // The count is of five-card subsets that qualify. In the last case the ace and king cannot take
  // part, so of the 21 subsets of seven cards one remains.
  const Case cases[] = {
      {"6s 5h 4c 3d 2s", 0},   // straight
      {"7s 5s 4s 3s 2s", 0},   // flush
      {"8s 8h 5c 3d 2s", 0},   // pair
      {"Js 7h 5c 3d 2s", 0},   // the jack is not low: four low cards only
      {"Ts 8h 5c 3d 2s", 1},
      {"7s 5h 4c 3d 2s As Ks", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(fd::qualifying_middles(r, cards(c.hand)).size(), c.count) << c.hand;
}

TEST(Royalties, RowTablesMatchTheBoardAnalysis) {
  struct Case {
    const char* row;
    int bottom, middle;
  };
  // From a straight upwards the middle pays twice the bottom, while three of a kind pays only in
  // the middle. The wheel is paid as a straight here, although prescore gives it no straight
  // bonus.
  const Case five[] = {{"As Ks Qs Js Ts", 25, 50}, {"Ks Qs Js Ts 9s", 15, 30},
                       {"2s 2h 2c 2d 5s", 10, 20}, {"2s 2h 2c 5d 5s", 6, 12},
                       {"2s 7s 9s Js Ks", 4, 8},   {"As 2h 3c 4d 5s", 2, 4},
                       {"2s 2h 2c 5d 6s", 0, 2},   {"2s 2h 5c 5d 6s", 0, 0}};
  for (const auto& c : five) {
    High5 h = eval::eval_high5(cards(c.row));
    EXPECT_EQ(score::bot_royalty(h), c.bottom) << c.row;
    EXPECT_EQ(eval::mid_royalty_high(h), c.middle) << c.row;
  }
  struct Low {
    const char* row;
    int roy;
  };
  // In a 2-7 middle the highest card decides among these rows: seven, eight and nine pay 4, 2 and
  // 1, and a ten still qualifies but pays nothing.
  const Low lows[] = {{"7s 5h 4c 3d 2s", 4}, {"8s 6h 4c 3d 2s", 2}, {"9s 7h 5c 3d 2s", 1},
                      {"Ts 7h 5c 3d 2s", 0}};
  for (const auto& c : lows) EXPECT_EQ(score::mid_royalty_low(eval::eval_low27(cards(c.row))), c.roy) << c.row;
  struct Top {
    const char* row;
    int roy;
  };
  // With ranks counted from 0, trips pay 10 plus the rank, so aces give 10 + 12 = 22. Pairs pay
  // from sixes upwards, the rank less 3: sixes 4 - 3 = 1, aces 12 - 3 = 9.
  const Top tops[] = {{"2s 2h 2c", 10}, {"As Ah Ac", 22}, {"6s 6h 2c", 1},
                      {"As Ah Kc", 9},  {"5s 5h Ac", 0},  {"As Kh Qc", 0}};
  for (const auto& c : tops) EXPECT_EQ(score::top_royalty(eval::eval_top3(cards(c.row))), c.roy) << c.row;
}

TEST(TopBeats, ComparesEffectiveCategoryThenTiebreaks) {
  struct Case {
    const char* top;
    const char* row;
    bool beats;
  };
  // The top has fewer tiebreaks than a five-card row, so the comparison ends with the shorter
  // list. A-K-Q against A-K-Q-J-9 is therefore equal, and equal does not beat.
  const Case cases[] = {
      {"2s 2h 2c", "As Ah Kc Kd 5s", true},    // trips over two pair
      {"Qs Qh 3c", "Qd Qc 9s 8h 7d", false},   // kicker 3 below 9
      {"Ks Kh Ac", "Kd Kc Qs 8h 7d", true},    // pair of kings, ace kicker
      {"As Kh Qc", "Ad Kc Qs Jh 9d", false},   // equal over the shorter list
      {"Ks Kh 2c", "2d 2s 3c 3h 4d", false},   // a pair never beats two pair
      {"As Ah 2c", "Kd Qs Jh 9c 7d", true},
  };
  for (const auto& c : cases) {
    Top3 t = eval::eval_top3(cards(c.top));
    High5 h = eval::eval_high5(cards(c.row));
    EXPECT_EQ(fd::top_beats(t, h), c.beats) << c.top << " / " << c.row;
    // The search's own comparison must agree with the foul rule of the evaluator, which takes the
    // bottom first. If they differed, the search could keep fouled boards or drop legal ones.
    EXPECT_EQ(fd::top_beats(t, h), eval::bottom_vs_top_fouls(h, t)) << c.top << " / " << c.row;
  }
}

// ---- cached joker completions ---------------------------------------------------------

#ifdef CORVANE_SMALL_SUITES
constexpr int kJokerRows = 6;  // the literal completion is slow under the sanitizers
#else
constexpr int kJokerRows = 24;
#endif

TEST(JokerOptions, AnswerAsTheCompletionFunctions) {
  Rules r = rules_of(Mode::Upj27);
  // A fixed seed makes the rows the same on each run, so a failure can be repeated.
  jscompat::Mulberry32 rng(77);
  int checked = 0;
  for (int i = 0; i < kJokerRows; ++i) {
    auto d = deck_of(r, rng.next_u32());
    std::vector<uint8_t> five(d.begin(), d.begin() + 5);
    five[rng.next_u32() % 5] = 52;
    // Every third row receives a second joker code. Its index may coincide with that of the first
    // and overwrite it, so such a row is sure of one joker but not of two.
    if (i % 3 == 0) five[(rng.next_u32() % 4 + 1 + 0) % 5] = 53;
    // Built once per row and then asked for several caps, which is how a cached list of
    // completions could go wrong where a fresh computation would not.
    fd::JokerMiddleOptions opts(five);
    for (int j = 0; j < 4; ++j) {
      auto cap_row = std::vector<uint8_t>(d.begin() + 5 + 5 * j, d.begin() + 10 + 5 * j);
      int64_t cap = eval::eval_high5(cap_row).key;
      auto want = wild::best_high5_wild_at_most(five, cap);
      const High5* got = opts.at_most(cap);
      // A null pointer stands for the empty optional: no completion stays at or below the cap. The
      // assertion must come before the dereference below.
      ASSERT_EQ(want.has_value(), got != nullptr);
      if (want) {
        EXPECT_EQ(*want, *got);
      }
      ++checked;
    }
    std::vector<uint8_t> three(d.begin() + 40, d.begin() + 43);
    three[0] = 52;
    if (i % 2) three[2] = 53;
    fd::JokerTopOptions tops(three);
    // A null cap means the top is unlimited and corresponds to the empty optional of the
    // completion function.
    EXPECT_EQ(tops.below(nullptr), wild::best_top3_wild(three, std::nullopt));
    for (int j = 0; j < 6; ++j) {
      High5 cap = eval::eval_high5(std::vector<uint8_t>(d.begin() + 5 * j, d.begin() + 5 * j + 5));
      EXPECT_EQ(tops.below(&cap), wild::best_top3_wild(three, cap));
    }
  }
  // Four caps for each row must have been compared, so a loop that ran short cannot pass
  // unnoticed.
  EXPECT_EQ(checked, 4 * kJokerRows);
}

// Every completion of the jokers by distinct cards outside the row, evaluated
// in full; the options answer every cap as the strongest of these at or below it.
TEST(JokerOptions, MiddleKeysAreThoseOfEveryCompletion) {
  std::vector<std::vector<uint8_t>> rows = {
      cards("As Ks Qs Js J1"), cards("9h 7h 5h 2h J1"), cards("Qs Qh Qc Qd J1"),
      cards("Ks Kh 5c 5d J1"), cards("As Ks Qs J1 J2"), cards("Td 9d 2d J1 J2"),
      cards("7c 7d 7h J1 J2"), cards("As Ah 2c J1 J2"), cards("5s 4h 3c J1 J2"),
  };
  jscompat::Mulberry32 rng(91);
  Rules r = rules_of(Mode::Upj27);
  for (int i = 0; i < 16; ++i) {
    auto d = deck_of(r, rng.next_u32());
    std::vector<uint8_t> five;
    // Jokers from the deck are skipped so that the row starts with five natural cards. The number
    // of jokers is then set only by the two lines that follow.
    for (uint8_t c : d)
      if (c < 52 && five.size() < 5) five.push_back(c);
    five[i % 5] = 52;
    // The indices i and i + 2 always differ modulo 5, so odd rows have exactly two jokers and even
    // rows exactly one.
    if (i % 2) five[(i + 2) % 5] = 53;
    rows.push_back(five);
  }
  for (const auto& row : rows) {
    std::vector<int> jokers;
    bool used[52] = {};
    for (int i = 0; i < 5; ++i) {
      if (row[i] >= 52)
        jokers.push_back(i);
      else
        used[row[i]] = true;
    }
    std::vector<int64_t> keys;
    std::vector<uint8_t> c = row;
    // One joker gives 52 - 4 = 48 completions. Two give 49 * 48 = 2352, as each pair is met in
    // both orders; the repeated keys do not affect the lookup after sorting.
    for (int a = 0; a < 52; ++a) {
      if (used[a]) continue;
      c[jokers[0]] = static_cast<uint8_t>(a);
      if (jokers.size() == 1) {
        keys.push_back(eval::eval_high5(c).key);
        continue;
      }
      for (int b = 0; b < 52; ++b) {
        if (used[b] || b == a) continue;
        c[jokers[1]] = static_cast<uint8_t>(b);
        keys.push_back(eval::eval_high5(c).key);
      }
    }
    std::sort(keys.begin(), keys.end());
    fd::JokerMiddleOptions opts(row);
    // The caps probe every boundary: one below the weakest key, where nothing fits, then each key
    // itself, which must be accepted, and one less, which must fall back to the next lower key.
    std::vector<int64_t> caps = {keys.front() - 1};
    for (int64_t k : keys) {
      caps.push_back(k);
      caps.push_back(k - 1);
    }
    for (int64_t cap : caps) {
      // Finds the first key above the cap, so the element before it is the strongest completion
      // allowed. If there is none before it, the options must return null.
      auto it = std::upper_bound(keys.begin(), keys.end(), cap);
      const High5* got = opts.at_most(cap);
      if (it == keys.begin()) {
        EXPECT_EQ(got, nullptr) << cap;
        continue;
      }
      ASSERT_NE(got, nullptr) << cap;
      EXPECT_EQ(got->key, *(it - 1)) << cap;
    }
  }
}

TEST(JokerOptions, MiddleServesOnlyUnderAStrongEnoughBottom) {
  fd::JokerMiddleOptions opts(cards("Qs Qh 5c 5d J1"));
  // The weakest completion still holds queens and fives, which already beats jacks and fives, so
  // no choice of joker fits under this bottom.
  EXPECT_EQ(opts.at_most(eval::eval_high5(cards("Js Jh 5s 5h 2c")).key), nullptr);
  const High5* h = opts.at_most(eval::eval_high5(cards("Ks Kh Kc 2s 2h")).key);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->cat, 6);
  // Under three kings the joker becomes a queen: queens full of fives, with ranks 10 and 3. Fives
  // full of queens is also possible but weaker.
  EXPECT_EQ(h->tiebreak.to_vector(), (std::vector<int32_t>{10, 3}));
}

// ---- arrangement value -----------------------------------------------------------------

TEST(ExpectedRowPoints, CountsWinsAndLossesAgainstTheModel) {
  Calibration empty;
  // With no keys and no fouls in the model, the rows contribute nothing whatever their keys are.
  EXPECT_EQ(expected_row_points(true, 100, 200, 300, empty), 0.0);
  Calibration fouls;
  // An opponent who always fouls gives up all three rows and the scoop, 3 + 3 = 6 points,
  // regardless of the keys passed in.
  fouls.foul_rate = 1.0;
  EXPECT_EQ(expected_row_points(true, 100, 200, 300, fouls), 6.0);

  Calibration c;
  // The keys are in ascending order and include repeats, so a tie can cover several entries. A top
  // of 20 is above one key of four and below one, hence 0.25 and 0.25.
  c.top_keys = {10, 20, 20, 30};
  c.mid_keys = {10, 20, 30, 40};
  c.bot_keys = {5, 5, 5, 5};
  c.foul_rate = 0.25;
  struct Case {
    bool mid_high;
    int64_t t, m, b;
    // Shares of the model's keys beaten and lost to, for the top, middle and bottom in turn. They
    // need not add up to 1, since ties are in neither.
    double wt, lt, wm, lm, wb, lb;
  };
  const Case cases[] = {
      {true, 20, 25, 5, 0.25, 0.25, 0.5, 0.5, 0.0, 0.0},   // ties count neither way
      {true, 99, 99, 99, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0},    // the scoop
      {false, 20, 5, 5, 0.25, 0.25, 1.0, 0.0, 0.0, 0.0},   // a 2-7 middle below every key wins
      {false, 0, 50, 0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0},
  };
  for (const auto& k : cases) {
    // The middle is added first because the result is compared by its bits. In the scoop case the
    // rows give 3 and the scoop 3, so the value is 0.75 * 6 + 6 * 0.25 = 6.
    double rows = (k.wm - k.lm) + (k.wt - k.lt) + (k.wb - k.lb);
    double scoop = 3.0 * k.wt * k.wm * k.wb - 3.0 * k.lt * k.lm * k.lb;
    double want = (1.0 - 0.25) * (scoop + rows) + 6.0 * 0.25;
    EXPECT_EQ(bits(expected_row_points(k.mid_high, k.t, k.m, k.b, c)), bits(want));
  }
}

TEST(ScoreArrangement, FoulStayAndRoyalties) {
  Rules r = rules_of(Mode::Pineapple);
  Calibration none;
  struct Case {
    Board b;
    double stay_value;
    double score;
    int royalties;
    bool stay, foul;
  };
  // The model is empty, so a legal board scores its royalties plus the stay value if it stays. The
  // second case earns 10 for the trips on top, 2 for the middle trips and 4 for the flush. A foul
  // takes neither royalties nor the stay value. The last case shows that staying is reported even
  // when it is worth 0.
  const Case cases[] = {
      {board("As Ah Kc", "2s 2h 3c 4d 5s", "7s 8h 9c Td Js"), 10, -7, 0, false, true},
      {board("2s 2h 2c", "3s 3h 3c 4d 5s", "As Ks Qs Js 9s"), 10, 10 + 16, 16, true, false},
      {board("2s 3h 4c", "5s 5h 6c 7d 8s", "9s 9h 9c 9d Ks"), 10, 10 + 10, 10, true, false},
      {board("2s 3h 4c", "5s 5h 6c 7d 8s", "9s 9h 9c Kd Ks"), 10, 6, 6, false, false},
      {board("2s 2h 2c", "3s 3h 3c 4d 5s", "As Ks Qs Js 9s"), 0, 16, 16, true, false},
  };
  for (const auto& c : cases) {
    ArrangementScore s = score_arrangement(r, c.b, c.stay_value, none);
    EXPECT_EQ(s.score, c.score);
    EXPECT_EQ(s.royalties, c.royalties);
    EXPECT_EQ(s.stay, c.stay);
    EXPECT_EQ(s.foul, c.foul);
  }
}

// ---- search edges ------------------------------------------------------------------------

GoOn counting(int& calls, int stop_from = -1) {
  // The counter is held by reference, so the caller's variable must outlive the callback and be
  // reset between searches. A negative stop_from never stops; a value of 1 allows the first call
  // and refuses the second.
  return [&calls, stop_from] {
    int i = calls++;
    return stop_from < 0 || i < stop_from;
  };
}

TEST(SolveHigh, EdgeCases) {
  Rules r = rules_of(Mode::Progressive);
  Calibration cal = synthetic_calibration(r, 5, 60);
  auto hand17 = hand_of(r, 11, 17);
  std::vector<FlSolution> kept;
  int calls = 0;

  // Twelve cards cannot fill the 3 + 5 + 5 places of a board, so there is no result and nothing is
  // recorded. Thirteen, tested next, is the smallest hand that can be arranged.
  auto twelve = hand_of(r, 3, 12);
  EXPECT_FALSE(fl::solve_high(r, twelve, 0, cal, 5, 3, kept, counting(calls)));
  EXPECT_TRUE(kept.empty());

  auto thirteen = hand_of(r, 4, 13);
  auto s13 = solve_fantasyland(r, thirteen, 0, cal, 5, 3);
  ASSERT_TRUE(s13);
  EXPECT_EQ(s13->top.size() + s13->mid.size() + s13->bot.size(), 13u);

  // In a high-middle game a limit of zero bottoms or zero middles leaves nothing to search. This
  // differs from the middle limit of solve_low, where zero means no limit.
  EXPECT_FALSE(solve_fantasyland(r, hand17, 0, cal, 0, 3));
  EXPECT_FALSE(solve_fantasyland(r, hand17, 0, cal, 3, 0));

  calls = 0;
  kept.clear();
  // The check is asked before the first bottom is searched, so a refusal there leaves the list
  // empty.
  EXPECT_FALSE(fl::solve_high(r, hand17, 0, cal, 6, 3, kept, counting(calls, 0)));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(kept.empty());

  calls = 0;
  kept.clear();
  // The refusal comes before the second bottom. What the first one found stays in the list, yet
  // the return value is empty: a stopped search never passes its partial best off as a finished
  // answer.
  EXPECT_FALSE(fl::solve_high(r, hand17, 0, cal, 6, 3, kept, counting(calls, 1)));
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(kept.empty());

  calls = 0;
  kept.clear();
  EXPECT_TRUE(fl::solve_high(r, hand17, 0, cal, 6, 3, kept, counting(calls)));
  EXPECT_EQ(calls, 6);  // once per kept bottom
}

TEST(SolveLow, EdgeCases) {
  Rules r = rules_of(Mode::Pineapple27);
  Calibration cal = synthetic_calibration(r, 6, 60);
  std::vector<FlSolution> kept;
  int calls = 0;
  // Four low cards only: nothing, and the check is never asked.
  auto few = cards("As Ah Ac Ad Ks Kh Kc Kd Qs Qh Qc 2s 3s 4s 5d");
  EXPECT_FALSE(fl::solve_low(r, few, 0, cal, 0, kept, counting(calls)));
  EXPECT_EQ(calls, 0);

  auto hand = hand_of(r, 21, 15);
  size_t count = fd::qualifying_middles(r, hand).size();
  ASSERT_GT(count, 2u);
  // Zero, the exact count and one more than the count all search every qualifying middle, with the
  // check asked once for each.
  for (size_t m : {size_t{0}, count, count + 1}) {
    calls = 0;
    kept.clear();
    EXPECT_TRUE(fl::solve_low(r, hand, 0, cal, m, kept, counting(calls)));
    EXPECT_EQ(calls, static_cast<int>(count)) << m;
  }
  calls = 0;
  kept.clear();
  auto one = fl::solve_low(r, hand, 0, cal, 1, kept, counting(calls));
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(one);

  calls = 0;
  kept.clear();
  // Stopping follows the same contract as in solve_high: an empty return in both cases, with
  // solutions left behind only if a middle was searched before the refusal.
  EXPECT_FALSE(fl::solve_low(r, hand, 0, cal, 0, kept, counting(calls, 0)));
  EXPECT_TRUE(kept.empty());
  calls = 0;
  EXPECT_FALSE(fl::solve_low(r, hand, 0, cal, 0, kept, counting(calls, 1)));
  EXPECT_FALSE(kept.empty());
  EXPECT_LE(kept.size(), kFlKeptMax);
}

TEST(SolveLow, TopNeverBeatsTheBottom) {
  Rules r = rules_of(Mode::Pineapple27);
  Calibration cal;
  // Aces can only go on top above a king-high bottom or below a stronger one.
  auto hand = cards("As Ah 7c 5d 4s 3h 2c Kd Qs 9h 8c Js 6d Tc");
  std::vector<FlSolution> kept;
  // The limit of zero searches all middles, so the loop below sees solutions from the whole hand
  // and not just from the cheapest low.
  auto best = fl::solve_low(r, hand, 0, cal, 0, kept, [] { return true; });
  ASSERT_TRUE(best);
  for (const auto& k : kept) {
    Top3 t = eval::eval_top3(k.top);
    High5 b = eval::eval_high5(k.bot);
    EXPECT_FALSE(eval::bottom_vs_top_fouls(b, t));
  }
}

TEST(Search, InputsBeyondTheUsualAreBounded) {
  Rules r = rules_of(Mode::Pineapple);
  Calibration cal;
  // Seventeen cards is the largest hand searched. Beyond that the solver returns nothing, while
  // the rollout arrangement still answers through its fallback and discards all but 13 cards: 5 of
  // 18, 17 of 30.
  for (size_t n : {size_t{18}, size_t{30}}) {
    std::vector<uint8_t> big(n);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
    EXPECT_FALSE(solve_fantasyland(r, big, 0, cal, 10, 4));
    EXPECT_FALSE(solve_fantasyland(rules_of(Mode::Pineapple27), big, 0, cal, 0, 0));
    auto out = arrange_rollout_fantasyland(r, big, 0, 2, 0, {}, cal);
    EXPECT_TRUE(out.fallback);
    EXPECT_EQ(out.discards.size(), n - 13);
  }
  std::vector<uint8_t> odd = {200, 201, 202, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  auto s = solve_fantasyland(r, odd, 0, cal, 4, 2);  // codes past the deck read as jokers by prescore
  // Whether such a hand has a solution is left open. The test only requires that the call returns
  // and that a solution, if given, has a full top.
  if (s) {
    EXPECT_EQ(s->top.size(), 3u);
  }
  EXPECT_FALSE(solve_fantasyland(r, std::vector<uint8_t>{}, 0, cal, 4, 2));
  EXPECT_FALSE(solve_fantasyland(rules_of(Mode::Pineapple27), std::vector<uint8_t>{}, 0, cal, 4, 2));
}

// ---- fast against literal, and properties -----------------------------------------------

struct FormatCase {
  Mode::Value mode;
  // The number of bottoms is passed only to solve_high; the 2-7 formats leave it at 0.
  size_t bottoms, mids;
};

class FastAgainstLiteral : public ::testing::TestWithParam<FormatCase> {};

void expect_same(const std::optional<FlSolution>& a, const std::optional<FlSolution>& b) {
  // An assertion in a helper returns from the helper alone, so the calling test carries on with
  // its next comparison.
  ASSERT_EQ(a.has_value(), b.has_value());
  if (!a) return;
  EXPECT_EQ(a->top, b->top);
  EXPECT_EQ(a->mid, b->mid);
  EXPECT_EQ(a->bot, b->bot);
  // Comparing bits demands that the fast search adds the score in the same order as the literal
  // one. A tolerance would hide differences that can change which of two close arrangements is
  // kept.
  EXPECT_EQ(bits(a->score), bits(b->score));
  EXPECT_EQ(a->stay, b->stay);
}

TEST_P(FastAgainstLiteral, SameArrangementsKeptAndChosen) {
  const auto& p = GetParam();
  Rules r = rules_of(p.mode);
  Calibration cal = synthetic_calibration(r, 99 + p.mode, 90);
  const std::vector<size_t> sizes = r.mid_high ? std::vector<size_t>{13, 14, 15, 16, 17}
                                               : std::vector<size_t>{13, 14, 15};
  int hands = 0;
  for (size_t n : sizes) {
    for (uint32_t seed = 0; seed < 3; ++seed) {
      auto hand = hand_of(r, 1000 * static_cast<uint32_t>(n) + seed + 17 * p.mode, n);
      // One hand in three has a positive stay value, so that staying affects the choice as well as
      // the royalties and row points.
      double stay = seed == 1 ? 12.5 : 0.0;
      std::vector<FlSolution> kf, kr;
      GoOn go = [] { return true; };
      std::optional<FlSolution> f, ref;
      if (r.mid_high) {
        f = fl::solve_high(r, hand, stay, cal, p.bottoms, p.mids, kf, go);
        ref = literal::solve_high(r, hand, stay, cal, p.bottoms, p.mids, kr, go);
      } else {
        f = fl::solve_low(r, hand, stay, cal, p.mids, kf, go);
        ref = literal::solve_low(r, hand, stay, cal, p.mids, kr, go);
      }
      expect_same(f, ref);
      // The lists must have equal length before they are indexed together. They are compared
      // position by position, so the order of recording has to match too, not only the set of
      // solutions.
      ASSERT_EQ(kf.size(), kr.size());
      for (size_t i = 0; i < kf.size(); ++i) expect_same(kf[i], kr[i]);
      ++hands;
    }
  }
  EXPECT_GT(hands, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, FastAgainstLiteral,
                         ::testing::Values(FormatCase{Mode::Pineapple, 10, 4},
                                           FormatCase{Mode::Progressive, 10, 4},
                                           FormatCase{Mode::Ultimate, 3, 2},
                                           FormatCase{Mode::Upj27, 10, 4},
                                           FormatCase{Mode::Upj27, 2, 7},
                                           FormatCase{Mode::Pineapple27, 0, 6},
                                           FormatCase{Mode::Pineapple27, 0, 1}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           // Test names within a suite must be unique. Upj27 and Pineapple27 each
                           // appear twice, so the two limits are part of the name.
                           return std::string(Mode(info.param.mode).key()) + "_" +
                                  std::to_string(info.param.bottoms) + "_" +
                                  std::to_string(info.param.mids);
                         });

// Every top wins against this model, so the searches' bound on a group of
// arrangements is met exactly by its best top: a bound that cut one
// arrangement too many would change the kept list.
TEST(FastAgainstLiteral, WhenEveryTopWins) {
  for (auto mode : {Mode::Pineapple27, Mode::Progressive, Mode::Upj27}) {
    Rules r = rules_of(mode);
    Calibration cal = synthetic_calibration(r, 31, 60);
    cal.top_keys = {0};
    for (uint32_t seed = 0; seed < 4; ++seed) {
      auto hand = hand_of(r, 4100 + seed, r.mid_high ? 16 : 14);
      std::vector<FlSolution> kf, kr;
      GoOn go = [] { return true; };
      std::optional<FlSolution> f, ref;
      if (r.mid_high) {
        f = fl::solve_high(r, hand, 0.0, cal, 12, 6, kf, go);
        ref = literal::solve_high(r, hand, 0.0, cal, 12, 6, kr, go);
      } else {
        f = fl::solve_low(r, hand, 0.0, cal, 8, kf, go);
        ref = literal::solve_low(r, hand, 0.0, cal, 8, kr, go);
      }
      expect_same(f, ref);
      ASSERT_EQ(kf.size(), kr.size());
      for (size_t i = 0; i < kf.size(); ++i) expect_same(kf[i], kr[i]);
    }
  }
}

class Properties : public ::testing::TestWithParam<Mode::Value> {};

TEST_P(Properties, ResultsAreLegalScoredAndPartitionTheHand) {
  Rules r = rules_of(GetParam());
  Calibration cal = synthetic_calibration(r, 7, 120);
  const size_t mids = r.mid_high ? 6 : 8;
  for (uint32_t seed = 0; seed < 10; ++seed) {
    // High-middle hands cycle through 14 to 17 cards and 2-7 hands through 14 and 15, so each
    // result leaves at least one card to discard.
    size_t n = r.mid_high ? 14 + seed % 4 : 14 + seed % 2;
    auto hand = hand_of(r, 500 + seed, n);
    double stay = (seed % 3) * 7.5;
    std::vector<FlSolution> kept;
    GoOn go = [] { return true; };
    auto best = r.mid_high ? fl::solve_high(r, hand, stay, cal, 12, mids, kept, go)
                           : fl::solve_low(r, hand, stay, cal, mids, kept, go);
    ASSERT_TRUE(best) << seed;
    EXPECT_LE(kept.size(), kFlKeptMax);
    double top_score = -1e300;
    for (const auto& k : kept) top_score = std::max(top_score, k.score);
    // A full list gives up its lowest score for a better candidate, so the best score must still
    // be present when the search ends.
    EXPECT_EQ(best->score, top_score);
    // The returned best is appended so that it goes through the same checks as the kept solutions.
    kept.push_back(*best);
    for (const auto& k : kept) {
      Board b;
      b.top = k.top;
      b.mid = k.mid;
      b.bot = k.bot;
      ASSERT_EQ(k.top.size(), 3u);
      ASSERT_EQ(k.mid.size(), 5u);
      ASSERT_EQ(k.bot.size(), 5u);
      EXPECT_FALSE(analyze_board(r, b).foul);
      ArrangementScore s = score_arrangement(r, b, stay, cal);
      // Scoring the finished board afresh must give the very same bits, so any shortcut the search
      // takes has to reproduce score_arrangement exactly.
      EXPECT_EQ(bits(s.score), bits(k.score));
      EXPECT_EQ(s.stay, k.stay);
      // Each row in hand order, and no card used twice.
      std::multiset<uint8_t> used(k.top.begin(), k.top.end());
      used.insert(k.mid.begin(), k.mid.end());
      used.insert(k.bot.begin(), k.bot.end());
      for (const auto* row : {&k.top, &k.mid, &k.bot}) {
        std::vector<size_t> at;
        // A card that is not in the hand gets the index hand.size(), which the bound check below
        // rejects. Increasing indices show that the row follows hand order.
        for (uint8_t c : *row) at.push_back(std::find(hand.begin(), hand.end(), c) - hand.begin());
        EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
        for (size_t a : at) EXPECT_LT(a, hand.size());
      }
      // The multiset retains repeated codes, so a card placed in two rows has a count of 2 here; a
      // plain set would conceal it.
      for (uint8_t c : used) EXPECT_EQ(used.count(c), 1u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Properties,
                         ::testing::Values(Mode::Pineapple, Mode::Pineapple27, Mode::Progressive,
                                           Mode::Ultimate, Mode::Upj27));

}  // namespace
