/*
 * Pins down the plain row evaluators with tables of written-out rows: five-card high, 2-7 low and
 * three-card top, then the foul comparison, middle royalties and rank grouping built around them.
 * The tables fix categories, tiebreaks and packed keys as literal values. The closing tests
 * compare the key-only functions and the rebuilding functions with the evaluators themselves, so
 * they prove agreement and rely on the tables for correctness.
 */
#include "ofc_engine/eval.hpp"

#include "test_cards.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ofc_engine;
using namespace ofc_engine::eval;
using test_cards::cards;

namespace {

struct High5Case {
  const char* row;
  int32_t cat;
  std::vector<int32_t> tiebreak;
  // Holds the category in the highest hex digit of six, then each tiebreak rank plus one, padded
  // with zeros. Queens and fives with a deuce have category 2 and ranks 10, 3, 0, giving 0x2B4100.
  int64_t key;  // -1: not given
};

void expect_high5(const High5& h, const High5Case& c) {
  EXPECT_EQ(h.cat, c.cat) << c.row;
  EXPECT_EQ(h.tiebreak.to_vector(), c.tiebreak) << c.row;
  // Rows marked -1 still have their category and tiebreak checked.
  if (c.key >= 0) {
    EXPECT_EQ(h.key, c.key) << c.row;
  }
}

}  // namespace

TEST(EvalHigh5, CategoriesTiebreaksAndKeys) {
  // A missing card counts as rank 0 in the tiebreak but never pairs or completes a straight. Its
  // spade suit does count: "As Ks" reads as a flush, category 5, while "Ah Kh" is high card. A
  // wheel has top rank 3, not 12, so it sorts below the other straights.
  const High5Case cases[] = {
      {"As Ks Qs Js Ts", 8, {12}, 0x8D0000},
      {"Ad 5s 4h 3c 2s", 4, {3}, 0x440000},
      {"Ah 5h 4h 3h 2h", 8, {3}, 0x840000},
      {"9s 9h 9c 9d 2s", 7, {7, 0}, 0x781000},
      {"Kd Ks 2h Kh 2c", 6, {11, 0}, 0x6C1000},
      {"2c 9c Jc 4c 7c", 5, {9, 7, 5, 2, 0}, 0x5A8631},
      {"Tc 9d 8h 7s 6s", 4, {8}, 0x490000},
      {"7s 7h 7c Ad 2d", 3, {5, 12, 0}, 0x36D100},
      {"Qs Qh 5c 5d 2s", 2, {10, 3, 0}, 0x2B4100},
      {"Js Jh 9c 4d 2s", 1, {9, 7, 2, 0}, 0x1A8310},
      {"Ks Qh 9c 4d 2s", 0, {11, 10, 7, 2, 0}, 0x0CB831},
      {"As Ks Qs Js 9h", 0, {12, 11, 10, 9, 7}, 0x0DCBA8},
      // Partial rows: missing cards are NaN slots of suit spades.
      {"", 5, {0, 0, 0, 0, 0}, 0x511111},
      {"As Ks", 5, {12, 11, 0, 0, 0}, 0x5DC111},
      {"Ah Kh", 0, {12, 11, 0, 0, 0}, 0x0DC111},
      {"Ks Kh Kc Kd", 7, {11, 0}, 0x7C1000},
      {"Ks Kh Kc", 3, {11, 0, 0}, 0x3C1100},
      {"Kh Kc 5d", 1, {11, 3, 0, 0}, 0x1C4110},
      {"Kh Kc 5d 5s", 2, {11, 3, 0}, 0x2C4100},
      {"Th 9h 8h 7h", 0, {8, 7, 6, 5, 0}, 0x098761},
      // Only the first five cards are read.
      {"As Ks Qs Js Ts 2h 2d", 8, {12}, 0x8D0000},
  };
  for (const auto& c : cases) expect_high5(eval_high5(cards(c.row)), c);
}

// Unlike the tiebreak, this list repeats paired ranks. Missing cards appear as 0, the same value
// as a deuce: in "Ks 2h Kd" one of the three zeros is the real card.
TEST(EvalHigh5, RanksAreTheFiveSlotsDescending) {
  EXPECT_EQ(eval_high5(cards("2s As 3d 5c 4h")).ranks.to_vector(), (std::vector<int32_t>{12, 3, 2, 1, 0}));
  EXPECT_EQ(eval_high5(cards("Ks 2h Kd")).ranks.to_vector(), (std::vector<int32_t>{11, 11, 0, 0, 0}));
  EXPECT_EQ(eval_high5(cards("")).ranks.to_vector(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
}

TEST(EvalLow27, ReadsTheRowAsALowball) {
  // Tiebreaks here hold all five ranks, so a pair of eights appears as 6, 6 instead of one entry.
  // Straights and flushes still count against the row, but an ace plays high, which leaves A2345
  // as category 0 with 12 in front.
  const High5Case cases[] = {
      {"7s 5h 4d 3d 2s", 0, {5, 3, 2, 1, 0}, 0x64321},
      {"6s 5h 4d 3d 2s", 4, {4, 3, 2, 1, 0}, -1},
      {"As 2h 3d 4c 5s", 0, {12, 3, 2, 1, 0}, 0x0D4321},  // no wheel in a low
      {"9h 8h 7h 6h 5h", 8, {7, 6, 5, 4, 3}, -1},
      {"8h 7h 5h 3h 2h", 5, {6, 5, 3, 1, 0}, -1},
      {"8s 8h 5d 3d 2s", 1, {6, 6, 3, 1, 0}, -1},
      {"8s 8h 5d 5c 2s", 2, {6, 6, 3, 3, 0}, -1},
      {"", 5, {0, 0, 0, 0, 0}, 0x511111},
      {"7h 5d", 0, {5, 3, 0, 0, 0}, -1},
  };
  for (const auto& c : cases) {
    High5 h = eval_low27(cards(c.row));
    expect_high5(h, c);
    // The low reading keeps no grouped tiebreak, so both lists must be identical.
    EXPECT_EQ(h.ranks, h.tiebreak) << c.row;
  }
}

TEST(EvalTop3, PairsTripsAndPartialRows) {
  struct Case {
    const char* row;
    int32_t cat;
    std::vector<int32_t> tiebreak;
    int64_t key;
    // Each is -1 when the row has no such group; trips do not also report a pair.
    int32_t pair_rank, trips_rank;
  };
  // The key has four hex digits: category, then ranks plus one. Queens with a three give 1, B, 2
  // and a closing 0, so 0x1B20. The paired rank comes first even below the kicker, as in "Ks 5h
  // 5c" with 3 before 11, whatever the card order.
  const Case cases[] = {
      {"Qs Qh 3c", 1, {10, 1}, 0x1B20, 10, -1},
      {"Ks Kh", 1, {11, 0}, 0x1C10, 11, -1},
      {"2s 2h 2c", 2, {0}, 0x2100, -1, 0},
      {"As", 0, {12, 0, 0}, 0xD11, -1, -1},
      {"", 0, {0, 0, 0}, 0x111, -1, -1},
      {"Ks 5h 5c", 1, {3, 11}, 0x14C0, 3, -1},  // the pair below the high card
      {"5h Ks 5c", 1, {3, 11}, 0x14C0, 3, -1},
      {"Ah Kd 9c", 0, {12, 11, 7}, 0xDC8, -1, -1},
      {"Ah Kd 9c 9s 9h", 0, {12, 11, 7}, 0xDC8, -1, -1},  // first three only
  };
  for (const auto& c : cases) {
    Top3 t = eval_top3(cards(c.row));
    EXPECT_EQ(t.cat, c.cat) << c.row;
    EXPECT_EQ(t.tiebreak.to_vector(), c.tiebreak) << c.row;
    EXPECT_EQ(t.key, c.key) << c.row;
    EXPECT_EQ(t.pair_rank, c.pair_rank) << c.row;
    EXPECT_EQ(t.trips_rank, c.trips_rank) << c.row;
  }
}

TEST(RankGroupsJs, RunsThenStableByCount) {
  // NaN marks a missing slot. It is unequal even to itself, so three empty slots form three groups
  // of one and not a group of three.
  const double n = std::numeric_limits<double>::quiet_NaN();
  using G = RankGroup;
  struct Case {
    std::array<double, 5> slots;
    std::vector<RankGroup> want;
  };
  // Larger groups move to the front and groups of equal size keep their slot order: 9, 7, 7, 3
  // becomes the pair of sevens, then 9, then 3.
  const Case cases[] = {
      {{12, 12, 5, 5, 5}, {G{5, 3}, G{12, 2}}},
      {{11, 11, n, n, n}, {G{11, 2}, G{std::nullopt, 1}, G{std::nullopt, 1}, G{std::nullopt, 1}}},
      {{9, 7, 7, 3, n}, {G{7, 2}, G{9, 1}, G{3, 1}, G{std::nullopt, 1}}},
      {{n, n, n, n, n}, {G{std::nullopt, 1}, G{std::nullopt, 1}, G{std::nullopt, 1},
                         G{std::nullopt, 1}, G{std::nullopt, 1}}},
      {{4, 4, 4, 4, 4}, {G{4, 5}}},
  };
  for (const auto& c : cases) EXPECT_EQ(rank_groups_js(c.slots), c.want);
}

TEST(BottomVsTopFouls, TopBeatsRow) {
  struct Case {
    const char* row;
    const char* top;
    bool want;
  };
  // Category numbers differ between the two records: trips are 2 on top but 3 in a five-card row,
  // where 2 means two pair. Comparing them directly would call trips against two pair a tie in
  // category. Within equal hands the tiebreaks are compared up to the shorter list, and a full tie
  // is no foul.
  const Case cases[] = {
      {"9s 9h 5c 5d 2s", "2s 2h 2c", true},    // trips on top beat two pair
      {"Qs Qh 9c 8d 7s", "Qc Qd 3c", false},   // kicker 3 below 9
      {"Ks Kh Qc 8d 7s", "Kc Kd Ac", true},    // kings with an ace kicker beat kings-queen
      {"Ks Kh Ac 8d 7s", "Kc Kd Ah", false},   // equal over the shorter list: a tie
      {"9s 9h 9c 8d 7s", "Ts Th Tc", true},    // top trips beat lower trips
      {"Ts Th Tc 8d 7s", "9s 9h 9c", false},
      {"Ts Th 5c 5d 7s", "As Ah Kc", false},   // a top pair never beats two pair
      {"Ah Kd 9c 7s 3h", "As Ks Qc", true},    // high card against high card
      {"Ah Kd Qc 7s 3h", "As Ks Qd", false},
      {"Ah Kd 9c 7s 3h", "2s 2h 3c", true},    // a pair beats high card
  };
  for (const auto& c : cases)
    EXPECT_EQ(bottom_vs_top_fouls(eval_high5(cards(c.row)), eval_top3(cards(c.top))), c.want)
        << c.row << " / " << c.top;
}

TEST(MidRoyaltyHigh, ByCategory) {
  struct Case {
    const char* row;
    int32_t want;
  };
  // Category 8 has two payouts: 50 when the top rank is 12 and 30 otherwise. The suited wheel
  // contains an ace but its top rank is 3, so it earns 30.
  const Case cases[] = {
      {"Ks Qs Js Ts 9s", 30}, {"As Ks Qs Js Ts", 50}, {"5h 4h 3h 2h Ah", 30},
      {"9s 9h 9c 9d 2s", 20}, {"Kd Ks 2h Kh 2c", 12}, {"2c 9c Jc 4c 7c", 8},
      {"Tc 9d 8h 7s 6s", 4},  {"7s 7h 7c Ad 2d", 2},  {"Qs Qh 5c 5d 2s", 0},
      {"Js Jh 9c 4d 2s", 0},  {"Ks Qh 9c 4d 2s", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(mid_royalty_high(eval_high5(cards(c.row))), c.want) << c.row;
}

TEST(EvalRecords, EveryTopRebuildsFromItsKey) {
  // Each loop starts one above the previous code, so each set of three distinct cards is visited
  // once: 52 * 51 * 50 / 6 = 22100, which the final count confirms.
  uint8_t c[3];
  int checked = 0;
  for (c[0] = 0; c[0] < 52; ++c[0])
    for (c[1] = static_cast<uint8_t>(c[0] + 1); c[1] < 52; ++c[1])
      for (c[2] = static_cast<uint8_t>(c[1] + 1); c[2] < 52; ++c[2], ++checked) {
        Top3 t = eval_top3(std::span<const uint8_t>(c, 3));
        // The assertions stop at the first mismatch, which avoids thousands of repeated failures.
        ASSERT_EQ(top3_key3(c), t.key);
        ASSERT_EQ(top3_from_key(t.key), t);
      }
  EXPECT_EQ(checked, 22100);
}

TEST(EvalRecords, RebuildFromTheirKeys) {
  // Partial rows must survive the round trip too. A missing card and a deuce both leave the digit
  // 1, so the rebuilt record cannot tell them apart, and the evaluator's record must not either.
  for (const char* row : {"As Ks Qs Js Ts", "Ad 5s 4h 3c 2s", "Ks Kh Kc Kd", "Kh Kc 5d", "", "Ah Kh",
                          "7s 7h 7c Ad 2d", "Qs Qh 5c 5d 2s", "Kd Ks 2h Kh 2c"}) {
    High5 h = eval_high5(cards(row));
    EXPECT_EQ(high5_from_key(h.key), h) << row;
    // The same cards can have different high and low keys: "Ad 5s 4h 3c 2s" is a straight in one
    // and ace high in the other. Each key must go back through its own rebuilding function.
    High5 l = eval_low27(cards(row));
    EXPECT_EQ(low27_from_key(l.key), l) << row;
    EXPECT_EQ(high5_key(cards(row)), h.key);
    EXPECT_EQ(low27_key(cards(row)), l.key);
  }
  // Short tops, down to the empty row, extend the check beyond the complete three-card sets above.
  for (const char* row : {"Qs Qh 3c", "Ks Kh", "2s 2h 2c", "As", "", "Ks 5h 5c"}) {
    Top3 t = eval_top3(cards(row));
    EXPECT_EQ(top3_from_key(t.key), t) << row;
    EXPECT_EQ(top3_key(cards(row)), t.key);
  }
}
