#include "wild_detail.hpp"

#include "test_cards.hpp"

#include <gtest/gtest.h>

using namespace ofc_engine;
using namespace ofc_engine::wild;
using test_cards::cards;

namespace {

using V = std::vector<int32_t>;

int64_t key_of(const char* row) { return eval::eval_high5(cards(row)).key; }

}  // namespace

TEST(SplitWilds, SeparatesRealCardsInRowOrder) {
  SplitWilds s = split_wilds(std::vector<Card>{52, 12, 200, 0, 53, 51});
  EXPECT_EQ(s.real, (std::vector<Card>{12, 0, 51}));
  EXPECT_EQ(s.jokers, 3);
}

TEST(HighWindows, TenWindowsWheelLast) {
  const auto& w = high_windows();
  EXPECT_EQ(w[0].ranks, (std::array<int32_t, 5>{0, 1, 2, 3, 4}));
  EXPECT_EQ(w[0].top, 4);
  EXPECT_EQ(w[8].top, 12);
  EXPECT_EQ(w[9].ranks, (std::array<int32_t, 5>{12, 0, 1, 2, 3}));
  EXPECT_EQ(w[9].top, 3);
}

TEST(BestHigh5Wild, CompletesJokerRows) {
  struct Case {
    const char* row;
    int32_t cat;
    V tiebreak;
    V ranks;
  };
  const Case cases[] = {
      {"Ks Kh 7c 2d J1", 3, {11, 5, 0}, {11, 11, 11, 5, 0}},
      {"9s 8h 7c 6d J1", 4, {8}, {8}},  // built from the windows, not from the row's ranks
      {"As Ks Qs J1 J2", 8, {12}, {12}},
      {"2s 5s 9s Js J1", 5, {12, 9, 7, 3, 0}, {12, 9, 7, 3, 0}},
      {"Ks Kh Kc Kd J1", 7, {11, 12}, {12, 11, 11, 11, 11}},
      {"As Ah Ac Ad J1", 7, {12, 11}, {12, 12, 12, 12, 11}},
      {"As Ah Ac J1 J2", 7, {12, 11}, {12, 12, 12, 12, 11}},
      // A royal made in the rank step keeps its five ranks.
      {"Ks Qs Js Ts J1", 8, {12}, {12, 11, 10, 9, 8}},
      {"J1 Qh Qd 3c 3s", 6, {10, 1}, {10, 10, 10, 1, 1}},
      {"5h 4h 3h 2h J2", 8, {4}, {4}},
      {"Ah 4d 3h 2c J1", 4, {3}, {3}},
      // Without jokers: the plain evaluation.
      {"As Ks Qs Js Ts", 8, {12}, {12, 11, 10, 9, 8}},
  };
  for (const auto& c : cases) {
    High5 h = best_high5_wild(cards(c.row));
    EXPECT_EQ(h.cat, c.cat) << c.row;
    EXPECT_EQ(h.tiebreak.to_vector(), c.tiebreak) << c.row;
    EXPECT_EQ(h.ranks.to_vector(), c.ranks) << c.row;
  }
}

TEST(BestHigh5WildAtMost, HoldsTheRowAtOrBelowTheCap) {
  struct Case {
    const char* row;
    int64_t cap;
    std::optional<int64_t> want;
  };
  const int64_t fh_min = 0x600000;
  const int64_t qq55_2 = key_of("Qs Qh 5c 5d 2s");
  const Case cases[] = {
      {"Qs Qh 5c 5d J1", fh_min - 1, 0x2B4D00},
      {"Qs Qh 5c 5d J1", qq55_2 - 1, std::nullopt},
      {"Qs Qh 5c 5d J1", qq55_2, qq55_2},
      {"Qs Qh 5c 5d J1", INT64_MAX, key_of("Qs Qh Qc 5d 5s")},
      {"Ks Kh Kc 7d J1", key_of("Ac Ad 6s 6h 3d"), std::nullopt},  // every completion is trips or better
      {"Ks Kh 7c 7d J1", key_of("Ac Ad Ah 6h 3d"), 0x2C6D00},
      {"As Ks Qs J1 J2", INT64_MAX, 0x8D0000},
      {"As Ks Qs J1 J2", 0x8D0000 - 1, key_of("As Ks Qs Js 9s")},
      // A partial row takes its best substitution under the cap; an oversize row has none.
      {"Qs Qh 5c J1", INT64_MAX, key_of("Qs Qh Qc 5c")},
      {"Qs Qh 5c J1", key_of("Qs Qh Qc 5c") - 1, key_of("Qs Qh 5c 5d")},
      {"Qs Qh 5c 5d 2s 3s", INT64_MAX, std::nullopt},
      // Without jokers the plain row, when it fits under the cap.
      {"Qs Qh 5c 5d 2s", qq55_2, qq55_2},
      {"Qs Qh 5c 5d 2s", qq55_2 - 1, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = best_high5_wild_at_most(cards(c.row), c.cap);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.row << " cap " << std::hex << c.cap;
    if (got) {
      EXPECT_EQ(got->key, *c.want) << c.row << std::hex << " " << got->key;
    }
  }
}

TEST(BestTop3Wild, StaysBelowTheCapRow) {
  struct Case {
    const char* row;
    const char* cap;  // nullptr: no cap
    int32_t cat;
    V tiebreak;
  };
  const Case cases[] = {
      {"J1 J2 As", nullptr, 2, {12}},
      {"J1 J2 As", "Ks Kh 5c 5d 2s", 1, {12, 11}},  // trips would beat two pair
      {"J1 J2 As", "Ah Kd Qc Js 9h", 0, {12, 11, 10}},  // equal over three ranks does not beat
      {"J1 J2 As", "Ks Qh 9c 4d 2s", 2, {12}},  // every option beats: the strongest
      {"Qs J1 4d", nullptr, 1, {10, 2}},
      {"Qs J1 4d", "Qh Qd 5s 3c 2h", 1, {10, 2}},
      {"Qs J1 4d", "Jh Jd 5s 3c 2h", 1, {2, 10}},  // falls to fours with a queen
      {"Ks Kh J1", "As Ad Ac 5c 2h", 2, {11}},
      {"Ks Kh J1", "9s 9d 9c 5c 2h", 1, {11, 12}},
      {"Qs Qh Qc", "2s 3h 4c 5d 7s", 2, {10}},  // no joker: the plain row
  };
  for (const auto& c : cases) {
    std::optional<High5> cap;
    if (c.cap) cap = eval::eval_high5(cards(c.cap));
    Top3 t = best_top3_wild(cards(c.row), cap);
    EXPECT_EQ(t.cat, c.cat) << c.row << " / " << (c.cap ? c.cap : "-");
    EXPECT_EQ(t.tiebreak.to_vector(), c.tiebreak) << c.row << " / " << (c.cap ? c.cap : "-");
  }
}

TEST(BestLow27Wild, LowestRanksWithoutStraightOrFlush) {
  struct Case {
    const char* row;
    int32_t cat;
    V ranks;
  };
  const Case cases[] = {
      {"2d 3d 5d J1 J2", 0, {5, 3, 2, 1, 0}},  // 4d 7d would be a flush: 4s instead
      {"2s 3h 4d 5c J1", 0, {5, 3, 2, 1, 0}},  // 6 would make a straight: 7
      {"8s 7h 6d 5c J1", 0, {6, 5, 4, 3, 0}},  // a deuce is the lowest
      {"As Kh Qd Jc J1", 0, {12, 11, 10, 9, 0}},
      {"3s 3h 4d 5c J1", 1, {3, 2, 1, 1, 0}},  // pairs are not the jokers' doing
      {"7s 5h 4d 3c 2h", 0, {5, 3, 2, 1, 0}},  // no joker: the plain row
  };
  for (const auto& c : cases) {
    High5 h = best_low27_wild(cards(c.row));
    EXPECT_EQ(h.cat, c.cat) << c.row;
    EXPECT_EQ(h.ranks.to_vector(), c.ranks) << c.row;
  }
}

TEST(JokerRows, PartialRowsTakeTheBestSubstitution) {
  struct Case {
    const char* row;
    int64_t high, low, top;  // best_high5_wild, best_low27_wild, best_top3_wild keys
  };
  const Case cases[] = {
      // A partial row of spades reads as a flush, so a spade joker beats the pair.
      // A deuce reads like a missing card in a low; the low avoids the spade flush.
      {"As J1", 0x5DC111, 0x0D1111, 0x1D10},
      {"Ah J1", 0x1D1110, 0x0D1111, 0x1D10},
      {"J1", 0x5D1111, 0x011111, 0xD11},
      {"J1 J2", 0x5DC111, 0x021111, 0x1D10},
      {"7h J1", 0x161110, 0x061111, 0x1610},
      {"", 0x511111, 0x511111, 0x111},  // no joker: the plain empty row
  };
  for (const auto& c : cases) {
    EXPECT_EQ(best_high5_wild(cards(c.row)).key, c.high) << c.row;
    EXPECT_EQ(best_low27_wild(cards(c.row)).key, c.low) << c.row;
    EXPECT_EQ(best_top3_wild(cards(c.row), std::nullopt).key, c.top) << c.row;
    EXPECT_EQ(best_high5_wild_at_most(cards(c.row), INT64_MAX)->key, c.high) << c.row;
  }
  // A partial middle under a cap keeps the best substitution at or below it; nothing
  // below a cap under every substitution is none, and so is an oversize row.
  EXPECT_EQ(best_high5_wild_at_most(cards("As J1"), 0x5DC111 - 1)->key, 0x5DB111);
  EXPECT_EQ(best_high5_wild_at_most(cards("7h J1"), 0x161110)->key, 0x161110);
  EXPECT_FALSE(best_high5_wild_at_most(cards("7h J1"), 0).has_value());
  EXPECT_EQ(best_high5_wild_at_most(cards("7h 2c"), INT64_MAX)->key, eval::eval_high5(cards("7h 2c")).key);
  EXPECT_FALSE(best_high5_wild_at_most(cards("As Ks Qs Js J1 2h"), INT64_MAX).has_value());
  // A partial top under a cap: kings would beat the queens below, ace-king does not.
  EXPECT_EQ(best_top3_wild(cards("Ks J1"), eval::eval_high5(cards("Qs Qh 5c 4d 2s"))).key, 0xDC1);
}

TEST(JokerRows, RowsNoDealHoldsStillGetAnAnswer) {
  struct Case {
    const char* name;
    std::vector<Card> row;
    int32_t cat;
    V tiebreak;
  };
  const Case cases[] = {
      {"five jokers", {52, 53, 52, 53, 52}, 8, {12}},
      {"wild codes up to 255", {255, 200, 54, 12, 11}, 8, {12}},
      {"oversize row: first five", cards("As Ks Qs Js J1 2h 3h"), 8, {12}},
      {"a repeated real card counts once", cards("As As As As J1"), 8, {12}},
  };
  for (const auto& c : cases) {
    const High5 h = best_high5_wild(c.row);
    EXPECT_EQ(h.cat, c.cat) << c.name;
    EXPECT_EQ(h.tiebreak.to_vector(), c.tiebreak) << c.name;
  }
  const std::vector<Card> jokers5 = {52, 53, 52, 53, 52};
  EXPECT_EQ(best_high5_wild_at_most(jokers5, INT64_MAX)->key, 0x8D0000);
  EXPECT_EQ(best_top3_wild(std::vector<Card>{52, 53, 99}, std::nullopt).key, 0x2D00);
  const High5 low = best_low27_wild(jokers5);
  EXPECT_EQ(low.cat, 0);
  EXPECT_EQ(low.ranks.to_vector(), (V{5, 3, 2, 1, 0}));
}
