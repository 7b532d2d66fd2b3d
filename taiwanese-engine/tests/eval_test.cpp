/*
 * Pins the five-card evaluator, the best-hand searches and the combination and deck helpers to
 * hand-written answers. Strings become card codes through cards(), and value() or error() opens
 * the returned Result before its parts are compared. The five-card table fixes category, kickers
 * and score, and then holds the same hands against the literal evaluator, so a mistake shared by
 * both would still clash with the table. The remaining tests cover hands no deal gives, the row
 * rules and the exact error texts.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "reference/literal.hpp"
#include "taiwanese_engine/eval.hpp"
#include "tw_test_util.hpp"

using namespace taiwanese_engine;
using tw_test::cards;
using tw_test::error;
using tw_test::value;

namespace {

struct HandCase {
  const char* hand;
  // Runs from 0 for a high card to 8 for a straight flush, and outweighs any kicker in the score.
  int category;
  // Ranks go from 0 for a deuce to 12 for an ace, with the deciding rank first. A straight keeps
  // only its top card, so 5-4-3-2-A has {3} and the ace does not appear.
  std::vector<int32_t> kickers;
  // Category and kickers packed in base 15, with kicker + 2 per place and 1 for an empty place.
  // 7-5-4-3-2 gives 7 * 50625 + 5 * 3375 + 4 * 225 + 3 * 15 + 2 = 372197. A negative value means
  // the row states no score.
  int64_t score;
};

}  // namespace

TEST(Eval5, CategoriesKickersAndScores) {
  const HandCase cases[] = {
      {"As Ks Qs Js Ts", 8, {12}, 6787366},
      {"Ah 5h 4h 3h 2h", 8, {3}, 6331741},
      {"As Ad Ac Ah Kd", 7, {12, 11}, 6068491},
      {"Ks Kh 2h Kd 2c", 6, {11, 0}, 5221366},
      {"2c 9c Jc 4c 7c", 5, {9, 7, 5, 2, 0}, 4385762},
      {"Ad Kc Qs Jh Ts", 4, {12}, 3749866},
      {"2s 3h 4c 5d 6s", 4, {4}, 3344866},
      {"As 2h 3c 4d 5s", 4, {3}, 3294241},
      {"7s 7h 7c Ad 2d", 3, {5, 12, 0}, 2680216},
      {"Qs Qh 5c 5d 2s", 2, {10, 3, 0}, 2143591},
      {"Js Jh 9c 4d 2s", 1, {9, 7, 2, 0}, 1347556},
      {"7s 5h 4c 3d 2s", 0, {5, 3, 2, 1, 0}, 372197},
      // One joker.
      {"As Ah Ac Ad J1", 7, {12, 11}, 6068491},  // never a fifth ace
      {"Kh Qh Jh Th J1", 8, {12}, 6787366},      // the ace of hearts
      {"6s 7h 8c 9d J1", 4, {8}, 3547366},       // ten-high straight, not a pair
      {"5s 5h 6c 7d J1", 3, {3, 5, 4}, 2556241}, // a pair never fills a straight
      {"Qs Qh 5c 5d J1", 6, {10, 3}, -1},
      {"2h 5h 9h Kh J1", 5, {12, 11, 7, 3, 0}, -1},
      {"As Kd 7c 2h J1", 1, {12, 11, 5, 0}, -1},
      // Two jokers.
      {"As Ah Ac J1 J2", 7, {12, 11}, 6068491},
      {"2s 7s Ks J1 J2", 5, {12, 11, 10, 5, 0}, 4552307},
      {"9s 9h 4c J1 J2", 7, {7, 2}, -1},
      {"As Kd 7c J1 J2", 3, {12, 11, 5}, -1},
      {"9s Th Qc J1 J2", 4, {11}, 3699241},
      {"J1 3h J2 4h 5h", 8, {5}, -1},
  };
  for (const HandCase& c : cases) {
    const HandValue v = value(eval5(cards(c.hand)));
    EXPECT_EQ(v.category, c.category) << c.hand;
    EXPECT_EQ(v.kickers, c.kickers) << c.hand;
    if (c.score >= 0) {
      EXPECT_EQ(v.score, c.score) << c.hand;
    }
    // Rows without a stated score still get theirs checked here, because the whole HandValue is
    // compared with the literal one.
    EXPECT_EQ(v, value(literal::eval5(cards(c.hand)))) << c.hand;
  }
}

TEST(Eval5, EveryEntryAgreesAndFailsWithItsMessage) {
  const std::vector<uint8_t> four = cards("As Ks Qs Js"), six = cards("As Ks Qs Js Ts 9s");
  // The three entry points share one signature, so a single loop can hold them to the same
  // messages and results.
  for (auto f : {&eval5, &eval5_natural, &eval5_wild}) {
    EXPECT_EQ(error(f(four)), "eval5 requires exactly five cards");
    EXPECT_EQ(error(f(six)), "eval5 requires exactly five cards");
    // Codes from 52 up count as jokers, so this hand holds three of them beside two natural cards.
    EXPECT_EQ(error(f(std::vector<uint8_t>{0, 1, 52, 53, 54})), "At most two jokers are supported");
    // Even eval5_natural must resolve a joker when it is given one.
    EXPECT_EQ(value(f(cards("Kh Qh Jh Th J1"))).score, 6787366);
  }
}

TEST(Eval5, RepeatedCodesAndHighJokerCodesFollowTheSteps) {
  // Hands no deal produces: the engine still follows the steps exactly.
  const std::vector<std::vector<uint8_t>> odd = {
      cards("As As Ks Qs Js"), cards("As As As As As"), cards("As As As As Ah"), cards("2c 2c 2c 3c 3c"),
      cards("As As J1 Ks Qs"), cards("9h 9h 9h J1 J2"), {0, 13, 26, 60, 200}, {12, 11, 10, 9, 255},
  };
  // Compares whole Results, so the two sides must also agree on whether a hand gives a value or an
  // error.
  for (const auto& h : odd) EXPECT_EQ(eval5(h), literal::eval5(h)) << tw_test::show(h);
  // The flush is tested before the pair, and its kickers are the distinct ranks. The doubled ace
  // therefore leaves four kickers instead of five.
  EXPECT_EQ(value(eval5(cards("As As Ks Qs Js"))).kickers, (std::vector<int32_t>{12, 11, 10, 9}));
  // 255 acts as a joker and fills in the ten, giving the ace-high straight flush.
  EXPECT_EQ(value(eval5(std::vector<uint8_t>{12, 11, 10, 9, 255})).score, 6787366);
}

TEST(BestHands, HoldemAndOmahaRows) {
  // Top row: one hole card and the board.
  EXPECT_EQ(value(best_holdem(cards("As"), cards("Ks Qs Js Ts 2d"))).score, 6787366);
  // Middle row may use neither hole card.
  EXPECT_EQ(value(best_holdem(cards("2c 3d"), cards("As Ks Qs Js Ts"))).score, 6787366);
  // Omaha: exactly two hole cards, so A-A-A-K on 2-3-4-5-9 is a pair of aces.
  const HandValue aces = value(best_omaha(cards("As Ah Ad Ks"), cards("2c 3c 4h 5d 9s")));
  EXPECT_EQ(aces.category, kPair);
  EXPECT_EQ(aces.kickers, (std::vector<int32_t>{12, 7, 3, 2}));
  // The kickers are the three best board cards, 9, 5 and 4: 759375 + 14 * 50625 + 9 * 3375 + 5 *
  // 225 + 4 * 15 + 1 = 1499686.
  EXPECT_EQ(aces.score, 1499686);
  // Four hearts in the hole and two on the board make no flush.
  EXPECT_EQ(value(best_omaha(cards("2h 5h 9h Kh"), cards("Ah 7h 3s 8c Jd"))).category, kHighCard);
  // A board joker counts as a board card: hole pair + joker + two board cards.
  EXPECT_EQ(value(best_omaha(cards("As Ad 2c 7h"), cards("J1 Ac 3d 9s Ts"))).category, kQuads);
}

TEST(BestHands, Errors) {
  EXPECT_EQ(error(best_from(cards("As Ks Qs Js"))), "best_from requires at least five cards");
  EXPECT_EQ(error(best_holdem(cards("As"), cards("Ks Qs Js"))), "best_from requires at least five cards");
  // The three jokers are split between hole and board, so the limit applies to the combined cards.
  // Some five-card choices here hold fewer than three, yet the search must still return the error.
  EXPECT_EQ(error(best_holdem(cards("J1"), std::vector<uint8_t>{53, 60, 1, 2, 3})), "At most two jokers are supported");
  EXPECT_EQ(error(best_omaha(cards("As Ks Qs"), cards("2c 3c 4c 5c 6c"))), "Omaha requires four hole and five board cards");
  EXPECT_EQ(error(best_omaha(cards("As Ks Qs Js"), cards("2c 3c 4c 5c"))), "Omaha requires four hole and five board cards");
  EXPECT_EQ(error(best_omaha(cards("J1 J2 2s 3s"), std::vector<uint8_t>{60, 1, 2, 3, 4})), "At most two jokers are supported");
  // Five cards: exactly the one hand.
  EXPECT_EQ(best_from(cards("7s 5h 4c 3d 2s")), eval5(cards("7s 5h 4c 3d 2s")));
}

TEST(Utilities, CombinationsAndDecks) {
  const auto pairs = combinations(6, 2);
  ASSERT_EQ(pairs.size(), 15u);
  const std::vector<std::vector<size_t>> first = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}};
  EXPECT_EQ(std::vector(pairs.begin(), pairs.begin() + 6), first);
  EXPECT_EQ(pairs.back(), (std::vector<size_t>{4, 5}));
  EXPECT_TRUE(combinations(3, 5).empty());
  EXPECT_EQ(combinations(5, 5), (std::vector<std::vector<size_t>>{{0, 1, 2, 3, 4}}));
  EXPECT_EQ(combinations(7, 4).size(), 35u);
  EXPECT_EQ(combinations(7, 4), literal::combinations(7, 4));
  // Choosing nothing can be done in one way, so the result holds one empty list and is not itself
  // empty.
  EXPECT_EQ(combinations(9, 0), (std::vector<std::vector<size_t>>{{}}));

  EXPECT_EQ(deck_array(0).size(), 52u);
  EXPECT_EQ(deck_array(0).back(), 51);
  EXPECT_EQ(deck_array(1).size(), 53u);
  EXPECT_EQ(deck_array(1).back(), 52);
  // Two is the cap on jokers: asking for five still gives 54 cards, ending in codes 52 and 53.
  for (uint32_t j : {2u, 5u}) {
    const auto d = deck_array(j);
    ASSERT_EQ(d.size(), 54u);
    EXPECT_EQ(d[52], 52);
    EXPECT_EQ(d[53], 53);
  }
}

TEST(Utilities, AnErrorDisplaysItsMessage) {
  std::ostringstream out;
  out << EngineError{"Omaha produced no hand"};
  EXPECT_EQ(out.str(), "Omaha produced no hand");
}
