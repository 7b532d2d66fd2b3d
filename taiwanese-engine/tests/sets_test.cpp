/*
 * Checks how seven cards are split into one top, two middle and four bottom cards, and how each
 * policy picks one split for an opponent. Expected results come from worked values and from the
 * literal reference. A split's index is its place in the enumeration, and both the random policy
 * and the tie rule rest on that order, so reordering the enumeration changes which splits are
 * chosen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "jscompat/jscompat.hpp"
#include "reference/literal.hpp"
#include "taiwanese_engine/sets.hpp"
#include "tw_test_util.hpp"

using namespace taiwanese_engine;
using tw_test::cards;
using tw_test::error;
using tw_test::value;

namespace {
// Deliberately unsorted ids: rows must follow the positions in the hand, not the card values.
const std::vector<uint8_t> kHand = {10, 20, 30, 40, 50, 5, 15};
}

// Seven choices of top times 15 pairs from the other six cards give 105 sets; the bottom is what
// remains.
TEST(Sets, EnumerationOrderAndMasks) {
  const std::vector<Set> sets = value(enumerate_sets(kHand));
  ASSERT_EQ(sets.size(), 105u);
  EXPECT_EQ(sets, value(literal::enumerate_sets(kHand)));
  const Set& s0 = sets[0];
  EXPECT_EQ(s0.top, (std::vector<uint8_t>{10}));
  EXPECT_EQ(s0.mid, (std::vector<uint8_t>{20, 30}));
  EXPECT_EQ(s0.bot, (std::vector<uint8_t>{40, 50, 5, 15}));
  // Bit i stands for position i in the hand, so positions 3 to 6 give 0x08 + 0x10 + 0x20 + 0x40 =
  // 0x78.
  EXPECT_EQ(s0.bot_mask, 0x78);
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(sets[i].top, (std::vector<uint8_t>{10})) << i;
  EXPECT_EQ(sets[15].top, (std::vector<uint8_t>{20}));
  // With position 1 on top, the first pair left is positions 0 and 2.
  EXPECT_EQ(sets[15].mid, (std::vector<uint8_t>{10, 30}));
  const Set& s104 = sets[104];
  EXPECT_EQ(s104.top_mask, 0x40);
  EXPECT_EQ(s104.top, (std::vector<uint8_t>{15}));
  EXPECT_EQ(s104.mid, (std::vector<uint8_t>{50, 5}));
  EXPECT_EQ(s104.bot, (std::vector<uint8_t>{10, 20, 30, 40}));
  // Top and middle fix the bottom, so 105 distinct pairs of masks prove that no split is repeated.
  std::set<std::pair<int, int>> splits;
  for (size_t i = 0; i < sets.size(); ++i) {
    const Set& s = sets[i];
    EXPECT_EQ(s.index, i);
    EXPECT_EQ(s.top_mask | s.mid_mask | s.bot_mask, 0x7F);
    EXPECT_EQ(s.top_mask & s.mid_mask, 0);
    EXPECT_EQ(s.bot_mask, 0x7F ^ s.top_mask ^ s.mid_mask);
    splits.insert({s.top_mask, s.mid_mask});
  }
  EXPECT_EQ(splits.size(), 105u);
}

TEST(Sets, OnlyTheCountIsChecked) {
  EXPECT_EQ(error(enumerate_sets(cards("As Ks Qs Js Ts 9s"))), "Exactly seven cards are required");
  EXPECT_EQ(error(enumerate_sets(cards("As Ks Qs Js Ts 9s 8s 7s"))), "Exactly seven cards are required");
  for (Policy p : {Policy::Balanced, Policy::HomeRun, Policy::Bottom, Policy::Random})
    EXPECT_EQ(error(choose_opponent_set(cards("As Ks Qs Js Ts 9s"), p)), "Exactly seven cards are required");
  // Repeats and jokers pass.
  EXPECT_EQ(value(enumerate_sets(cards("As As J1 J2 2c 2c 2c"))).size(), 105u);
  EXPECT_EQ(value(choose_opponent_set(cards("As As J1 J2 2c 2c 2c"), Policy::Balanced)),
            value(literal::choose_opponent_set(cards("As As J1 J2 2c 2c 2c"), Policy::Balanced)));
}

TEST(Policies, RandomNamesTheSameSetNumberInAnyOrder) {
  jscompat::Mulberry32 rng(5);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<uint8_t> hand = kHand;
    jscompat::shuffle_in_place(hand, rng);
    const Set chosen = value(choose_opponent_set(hand, Policy::Random));
    // The hash is taken from the unshuffled hand, so this holds only if the order of the cards
    // does not affect it.
    EXPECT_EQ(chosen.index, jscompat::card_hash(kHand) % 105u);
    // The number is the same; the cards follow the order dealt.
    EXPECT_EQ(chosen, value(enumerate_sets(hand))[chosen.index]);
  }
}

TEST(Policies, RowStrengths) {
  struct Top {
    const char* card;
    double strength;
  };
  // The expected figures have four decimals, hence a tolerance of half the last digit.
  for (const Top& t : {Top{"2s", 0.0848}, Top{"Th", 0.5862}, Top{"Kc", 0.8875}})
    EXPECT_NEAR(top_strength(tw_test::card(t.card)), t.strength, 5e-5) << t.card;
  EXPECT_EQ(top_strength(tw_test::card("Ad")), 1.0);
  EXPECT_EQ(top_strength(52), 0.995);
  EXPECT_LT(top_strength(53), top_strength(tw_test::card("As")));

  struct Pair {
    const char* cards;
    double strength;
    double tolerance;
  };
  // A tolerance of 0 demands the exact double; the others leave room for rounding or for shortened
  // decimals.
  const Pair pairs[] = {
      {"J1 J2", 0.998, 0},          {"As Ah", 0.98, 1e-15},       {"As Ks", 0.988333333, 1e-9},
      {"Ad Kc", 0.923333333, 1e-9}, {"7s 2h", 0.3, 1e-12},        {"J1 Ah", 0.99, 1e-15},
      {"2c J2", 0.88, 1e-15},       {"2s 2h", 0.54, 1e-15},
  };
  for (const Pair& p : pairs) {
    const auto c = cards(p.cards);
    EXPECT_NEAR(holdem_potential(c[0], c[1]), p.strength, p.tolerance) << p.cards;
    EXPECT_EQ(holdem_potential(c[0], c[1]), holdem_potential(c[1], c[0])) << p.cards;
  }
}

TEST(Policies, BottomStrength) {
  // J-Q-K-A in two suits of two: D 0.13, C 0.0975, G 0, and four cards jack or better.
  const auto broadway = cards("Js Qs Kh Ah");
  // The span does not own its cards and has a fixed length of four, so the vector must be a named
  // local holding at least four cards.
  EXPECT_EQ(omaha_potential(std::span<const uint8_t, 4>(broadway.data(), 4)), 1.0);
  const auto nine_to_queen = cards("9s Ts Jh Qh");
  EXPECT_NEAR(omaha_potential(std::span<const uint8_t, 4>(nine_to_queen.data(), 4)), 0.9072133, 1e-7);
  // Only two cards jack or better: the same hand without the 0.05 is below the clamp.
  const auto jokers = cards("J1 J2 2s 7h");
  EXPECT_EQ(omaha_potential(std::span<const uint8_t, 4>(jokers.data(), 4)), literal::omaha_potential(jokers));
}

TEST(Policies, EqualValuesKeepTheEarlierSet) {
  // The two jokers are interchangeable, so a set and its mirror (the jokers swapped) have
  // the same value; the earlier of the two must be chosen.
  const std::vector<uint8_t> hand = cards("J1 2c 7d 9h J2 4s Kc");
  // The jokers sit at positions 0 and 4, which are bits 0x01 and 0x10 in the masks. Moving them in
  // the hand means changing the mirror below.
  const std::vector<Set> sets = value(enumerate_sets(hand));
  for (Policy p : {Policy::Balanced, Policy::HomeRun, Policy::Bottom}) {
    const Set chosen = value(choose_opponent_set(hand, p));
    // Swaps bits 0 and 4 and keeps the rest: 0x03 becomes 0x12, while 0x11 stays as it is.
    auto mirror = [](uint8_t m) {
      const uint8_t a = m & 0x01, b = m & 0x10;
      return static_cast<uint8_t>((m & ~0x11) | (a << 4) | (b >> 4));
    };
    const auto twin = std::find_if(sets.begin(), sets.end(), [&](const Set& s) {
      return s.top_mask == mirror(chosen.top_mask) && s.mid_mask == mirror(chosen.mid_mask);
    });
    ASSERT_NE(twin, sets.end());
    // With both jokers in one row the set would be its own mirror and the order check below would
    // prove nothing.
    EXPECT_NE(twin->index, chosen.index) << "the jokers sit in different rows";
    EXPECT_LT(chosen.index, twin->index) << int(p);
  }
}
