/*
 * Tests how a dealt hand is tagged, filtered and turned into a feature vector, and how a few
 * mutually distant hands are picked from a random pool of them. The first tests pin tags, filter
 * rules, vectors and distances on literal hands. The later ones turn hands into pool entries keyed
 * by their canonical form and pass them to select_hands. Two plain reimplementations act as
 * oracles there: reference_select repeats the greedy choice by brute force, and default_pool
 * repeats the random draw. Fixed seeds make each run see the same hands, so exact cards and seeds
 * can be expected.
 */
#include "ofc_library/hand_pool.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "jscompat/jscompat.hpp"
#include "ofc_library/card_text.hpp"
#include "ofc_library/pipeline.hpp"

namespace ofc_library::generate {
namespace {

using Cards = std::vector<Card>;
using Tags = std::vector<std::string_view>;

// The parse result is dereferenced unchecked, so a test may pass only text that parses. Empty text
// counts as such and gives an empty hand.
Cards cards(std::string_view text) { return *api::parse_cards(text); }

std::string labels(const Cards& codes) {
  std::string out;
  for (Card c : codes) {
    if (!out.empty()) out += ' ';
    out += card_label(c);
  }
  return out;
}

TEST(HandTags, Table) {
  // Tags are compared as an ordered vector, so their order matters too: jokers, pairing, suits,
  // high or low, connected. The rows fix the limits from both sides: three high or three low cards
  // make a hand heavy and two do not, and five spades still give "four-flush".
  struct Case {
    const char* hand;
    Tags tags;
  } cases[] = {
      {"As Ks Qs Js Ts", {"unpaired", "four-flush", "high-card heavy", "connected"}},
      {"As Ad Ah Ks 2c", {"trips", "high-card heavy"}},
      {"Kh Ks 7h 7s 2d", {"two pair"}},
      {"Ah Kh 9s 5d J1", {"1 joker", "unpaired"}},
      {"2c 3c 4d 5h 7s", {"unpaired", "low-card heavy", "connected"}},
      {"J1 J2 Ah Kd 3c", {"2 jokers", "unpaired"}},
      // The ace is only high: two close pairs, not connected.
      {"As 2c 3d 8h 9s", {"unpaired"}},
      {"Ah 2h 3h Kd Qc", {"unpaired", "three-flush", "high-card heavy", "connected"}},
      {"As Ac 2d 2h 2s", {"trips", "low-card heavy"}},
      {"9s 9h 9c 9d 2s", {"trips"}},  // four of a kind
      {"Ts Th 2c 3d 4h", {"pair", "low-card heavy", "connected"}},
      {"Ts Th 2c 5d 9h", {"pair"}},
      {"J1 J2", {"2 jokers", "unpaired"}},  // no natural card
      {"", {"unpaired"}},
  };
  for (const auto& c : cases) EXPECT_EQ(hand_tags(cards(c.hand)), c.tags) << c.hand;
}

TEST(HandTags, ExactlyOnePairingTagOnAnyHand) {
  std::mt19937 rng(7);
  // Whole tags are looked up, so "two pair" does not also count as "pair". A hand with no pairing
  // tag fails the count of 1 just as one with two does.
  const std::set<std::string_view> pairing = {"trips", "two pair", "pair", "unpaired"};
  for (int trial = 0; trial < 2000; ++trial) {
    Cards deck(54);
    for (int i = 0; i < 54; ++i) deck[i] = static_cast<Card>(i);
    std::shuffle(deck.begin(), deck.end(), rng);
    Cards hand(deck.begin(), deck.begin() + 5);
    Tags tags = hand_tags(hand);
    EXPECT_EQ(std::count_if(tags.begin(), tags.end(), [&](auto t) { return pairing.count(t); }), 1);
  }
}

TEST(HandFilter, Rules) {
  using List = std::vector<std::string>;
  // Include and exclude entries are mostly tag names, but "pair" and "joker" match more widely
  // than the tag of that spelling. The last two rows show that suit tags do not: a hand of five
  // spades carries "four-flush" and is refused by an include list of "three-flush".
  struct Case {
    List include, exclude;
    const char* hand;
    bool accepted;
  } cases[] = {
      {{"pair"}, {}, "Kh Ks 7h 7s 2d", true},  // "pair" takes a two pair
      {{"pair"}, {}, "As Ad Ah Ks 2c", false},
      {{"joker"}, {}, "Ah Kh 9s 5d J1", true},  // no tag is spelled "joker"
      {{"joker"}, {}, "Ah Kh 9s 5d 2c", false},
      {{"high-card heavy"}, {"pair"}, "As Ah Kd 7c 2s", false},  // exclusion first
      {{"high-card heavy"}, {}, "As Ah Kd 7c 2s", true},
      {{}, {}, "As Ah Kd 7c 2s", true},
      {{}, {"unpaired"}, "2c 3c 4d 5h 7s", false},
      {{}, {"joker"}, "J1 J2 Ah Kd 3c", false},
      {{"trips", "connected"}, {}, "2c 3c 4d 5h 7s", true},  // any include entry
      {{"four-flush"}, {}, "As Ks Qs Js Ts", true},
      {{"three-flush"}, {}, "As Ks Qs Js Ts", false},
  };
  for (const auto& c : cases) {
    Cards hand = cards(c.hand);
    EXPECT_EQ(hand_filter_accepts(c.include, c.exclude, hand, hand_tags(hand)), c.accepted)
        << c.hand;
  }
}

TEST(HandVector, FeaturesAndDistance) {
  HandVector a = hand_vector(cards("As Ah Kd 7c 2s"));
  HandVector b = hand_vector(cards("2c 3c 4d 5h 7s"));
  // Slot 0 counts jokers, slot 1 the ranks held at least twice, slot 2 the largest number of cards
  // of one rank, and slot 9 the span from lowest to highest rank. Here the two aces give 1 and 2,
  // and deuce to ace spans 12.
  EXPECT_EQ(a, (HandVector{0, 1, 2, 2, 1, 3, 1, 2, 1, 12}));
  EXPECT_EQ(b, (HandVector{0, 0, 1, 2, 1, 0, 4, 0, 6, 5}));
  // A full house has two ranks held at least twice, so the three deuces count here as well as the
  // aces.
  EXPECT_EQ(hand_vector(cards("As Ac 2d 2h 2s"))[1], 2);
  EXPECT_EQ(hand_vector(cards("As 2c 3d 8h 9s"))[8], 2);
  EXPECT_EQ(hand_vector(cards("J1 J2")), (HandVector{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_NEAR(feature_distance(a, b), 1.6344, 5e-5);
  // The exact double matters because selection compares distances directly: a change in the last
  // bit could break a tie or create one, and so pick another hand.
  EXPECT_EQ(feature_distance(a, b), 1.6344384016808002);
  EXPECT_EQ(feature_distance(a, b), feature_distance(b, a));
  EXPECT_EQ(feature_distance(a, a), 0);
  // A divisor, not a multiplied reciprocal: a span of 1 weighs exactly 1/12.
  HandVector c{};
  c[9] = 1;
  EXPECT_EQ(feature_distance(c, HandVector{}), std::sqrt((1.0 / 12) * (1.0 / 12)));
}

TEST(HandRanks, NaturalRanks) {
  Cards hand = cards("As Ac 2d J1 9h");
  // Ranks run from 0 for a deuce to 12 for an ace. The two aces merge into one entry, the joker is
  // dropped, and the result is ascending. The mask below sets one bit for each of these ranks.
  EXPECT_EQ(natural_ranks(hand), (std::vector<uint8_t>{0, 7, 12}));
  EXPECT_EQ(natural_rank_mask(hand), (1u << 0) | (1u << 7) | (1u << 12));
  EXPECT_TRUE(natural_ranks(cards("J1 J2")).empty());
}

// The entry stores the canonical cards, not the ones in the text: "As Ah Kd 7c 2s" becomes "2s As
// 7h Ac Kd". Tests must therefore compare with an entry's cards, not with the literal they wrote.
PoolEntry entry_of(std::string_view text) {
  CanonicalHand h = canonical_hand(cards(text));
  return PoolEntry{h.key, h.cards, hand_vector(h.cards)};
}

// The selection as defined: every round compares each remaining entry with every chosen hand.
std::vector<Target> reference_select(std::vector<PoolEntry> pool, int wanted, uint32_t base) {
  // Most jokers first, then the largest rank count, then the smaller key. This order decides the
  // first choice outright; afterwards it serves only to settle ties.
  std::stable_sort(pool.begin(), pool.end(), [](const PoolEntry& a, const PoolEntry& b) {
    if (a.features[0] != b.features[0]) return a.features[0] > b.features[0];
    if (a.features[2] != b.features[2]) return a.features[2] > b.features[2];
    return a.key < b.key;
  });
  std::vector<PoolEntry> chosen;
  if (!pool.empty()) {
    chosen.push_back(pool.front());
    pool.erase(pool.begin());
  }
  while (static_cast<int>(chosen.size()) < wanted && !pool.empty()) {
    size_t best = 0;
    // Starts below zero so that an entry at distance 0, with the same features as a chosen hand,
    // can still be taken once nothing better remains.
    double best_score = -1;
    for (size_t i = 0; i < pool.size(); ++i) {
      double score = INFINITY;
      // An entry scores its distance to the nearest chosen hand, so the round's winner is the one
      // farthest from all of them.
      for (const auto& c : chosen) score = std::min(score, feature_distance(pool[i].features, c.features));
      // Strictly greater, so that of equal scores the earliest in sorted order stays.
      if (score > best_score) {
        best_score = score;
        best = i;
      }
    }
    chosen.push_back(pool[best]);
    // Erasing keeps the remaining entries in sorted order, which the tie rule relies on; filling
    // the gap with the last entry would break it.
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(best));
  }
  std::vector<Target> out;
  for (size_t i = 0; i < chosen.size(); ++i) {
    out.push_back(Target{chosen[i].cards, base + 104729u * static_cast<uint32_t>(i + 1)});
  }
  return out;
}

void expect_same(const std::vector<Target>& a, const std::vector<Target>& b) {
  // Stops this helper before the loop can index past the shorter vector. The calling test itself
  // runs on.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].cards, b[i].cards) << i;
    EXPECT_EQ(a[i].seed, b[i].seed) << i;
  }
}

TEST(SelectHands, SmallPools) {
  std::vector<PoolEntry> one = {entry_of("As Ah Kd 7c 2s")};
  EXPECT_EQ(select_hands(one, 12, 20260803).size(), 1u);
  EXPECT_TRUE(select_hands({}, 12, 20260803).empty());

  std::vector<PoolEntry> pool = {entry_of("2c 3c 4d 5h 7s"), entry_of("As Ah Kd 7c 2s"),
                                 entry_of("Ah Kh 9s 5d J1"), entry_of("9s 9h 9c 2d 3s")};
  // Jokers first, then the larger rank count.
  auto first = select_hands(pool, 1, 20260803);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].cards, pool[2].cards);
  EXPECT_EQ(first[0].seed, 20365532u);
  auto all = select_hands(pool, 10, 20260803);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].cards, pool[3].cards);  // trips sort before the pair, before the unpaired
  expect_same(all, reference_select(pool, 10, 20260803));
  // Seeds wrap at 2^32.
  auto wrapped = select_hands(pool, 2, 4294967295u);
  // 4294967295 is one short of 2^32, so adding 104729 leaves 104728, and the second seed is
  // another 104729 higher.
  EXPECT_EQ(wrapped[0].seed, 104728u);
  EXPECT_EQ(wrapped[1].seed, 209457u);
}

TEST(SelectHands, EarliestEntryWinsTies) {
  // Two different hands with the same features, so at the same distance from the first choice:
  // the one that sorts first (the smaller key) is taken, whichever came first in the pool.
  std::vector<PoolEntry> pool = {entry_of("9s 9h 9c 2d 3s"), entry_of("5c 6c Th Jd Kd"),
                                 entry_of("5c 6d Th Jc Kd")};
  // Preconditions of the test: with different features the distance would decide instead of the
  // tie, and with equal keys there would be no smaller one.
  ASSERT_EQ(pool[1].features, pool[2].features);
  ASSERT_NE(pool[1].key, pool[2].key);
  for (bool swapped : {false, true}) {
    if (swapped) std::swap(pool[1], pool[2]);
    auto picked = select_hands(pool, 2, 0);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].cards, pool[0].cards);
    EXPECT_EQ(picked[1].cards, (pool[1].key < pool[2].key ? pool[1] : pool[2]).cards);
  }
}

TEST(SelectHands, MatchesTheFullComparisonOnRandomPools) {
  std::mt19937 rng(20260803);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<PoolEntry> pool;
    std::set<std::string> keys;
    size_t size = 50 + rng() % 250;
    while (pool.size() < size) {
      Cards deck(54);
      for (int i = 0; i < 54; ++i) deck[i] = static_cast<Card>(i);
      std::shuffle(deck.begin(), deck.end(), rng);
      PoolEntry e = entry_of(labels(Cards(deck.begin(), deck.begin() + 5)));
      // Distinct keys make the sort order total, so there is a single right answer to compare. The
      // key is copied into the set before the entry is moved from.
      if (keys.insert(e.key).second) pool.push_back(std::move(e));
    }
    int wanted = 1 + static_cast<int>(rng() % 40);
    expect_same(select_hands(pool, wanted, 20260803), reference_select(pool, wanted, 20260803));
  }
}

// The generator's blind pool with the default filter: one generator from 20260803 across all
// draws, a fully shuffled fresh deck per draw, its first five cards, each key once.
std::vector<PoolEntry> default_pool(int deck_size, int target, int* draws = nullptr) {
  jscompat::Mulberry32 rng(20260803);
  std::vector<PoolEntry> pool;
  std::set<std::string> drawn;
  int n = 0;
  do {
    ++n;
    // The deck is rebuilt in code order for each draw while the generator runs on. Reusing the
    // shuffled deck, or shuffling only five places, would change the later hands.
    std::vector<uint8_t> deck(static_cast<size_t>(deck_size));
    for (int i = 0; i < deck_size; ++i) deck[i] = static_cast<uint8_t>(i);
    jscompat::shuffle_in_place(deck, rng);
    CanonicalHand h = canonical_hand(std::span<const Card>(deck.data(), 5));
    // In a do-while loop, continue jumps to the condition, so a repeated key still counts as a
    // draw towards the limit of 500 per wanted entry.
    if (!drawn.insert(h.key).second) continue;
    pool.push_back(PoolEntry{h.key, h.cards, hand_vector(h.cards)});
  } while (static_cast<int>(pool.size()) < target && n < target * 500);
  if (draws) *draws = n;
  return pool;
}

// The generator's own draw, which tells repeated keys apart without computing them, gives the
// pool of the literal draw above.
TEST(SelectHands, TheGeneratorDrawsTheSamePool) {
  for (int blind : {1, 12, 40}) {
    for (Format format : {Format::Pineapple, Format::Upj27}) {
      const int deck = format == Format::Upj27 ? 54 : 52;
      int draws = 0;
      uint32_t made = 0;
      // The pool target is 30 hands per blind but at least 300: 300, 360 and 1200 for the three
      // values.
      auto expected = default_pool(deck, std::max(300, 30 * blind), &draws);
      auto pool = draw_pool(format_deck(format), blind, {}, {}, &made);
      EXPECT_EQ(made, static_cast<uint32_t>(draws));
      ASSERT_EQ(pool.size(), expected.size());
      for (size_t i = 0; i < pool.size(); ++i) {
        EXPECT_EQ(pool[i].key, expected[i].key) << i;
        EXPECT_EQ(pool[i].cards, expected[i].cards) << i;
        EXPECT_EQ(pool[i].features, expected[i].features) << i;
      }
    }
  }
}

TEST(SelectHands, DefaultBlindTargets) {
  int draws = 0;
  auto pineapple = default_pool(52, 360, &draws);
  // As many draws as entries: no key came up twice on the way to 360.
  EXPECT_EQ(draws, 360);
  EXPECT_EQ(pineapple.front().key, "5s 5h Kh Ac Jd");
  auto targets = select_hands(pineapple, 12, 20260803);
  ASSERT_EQ(targets.size(), 12u);
  EXPECT_EQ(labels(targets[0].cards), "4s Ks Kh Kc Kd");
  // A code is 13 times the suit plus the rank, with suits in the order spades, hearts, clubs,
  // diamonds. The four is 2 and the kings are 11, 24, 37 and 50. Four of a kind leads because this
  // deck has no jokers.
  EXPECT_EQ(targets[0].cards, (Cards{2, 11, 24, 37, 50}));
  EXPECT_EQ(targets[0].seed, 20365532u);
  EXPECT_EQ(labels(targets[1].cards), "2c 3c 6c 5d 9d");
  EXPECT_EQ(targets[1].seed, 20470261u);
  EXPECT_EQ(labels(targets[2].cards), "2h Ah 6c Ac 8d");
  EXPECT_EQ(targets[2].seed, 20574990u);
  EXPECT_EQ(labels(targets[3].cards), "2s 2h 5h 3c 5d");
  EXPECT_EQ(targets[3].seed, 20679719u);
  EXPECT_EQ(labels(targets[11].cards), "5s Ah Kc Ac Kd");
  EXPECT_EQ(targets[11].seed, 21517551u);

  auto upj27 = default_pool(54, 360);
  EXPECT_EQ(upj27.front().key, "2s 5h 7c 7d J1");
  targets = select_hands(upj27, 12, 20260803);
  ASSERT_EQ(targets.size(), 12u);
  EXPECT_EQ(labels(targets[0].cards), "2h 3c 7d J1 J2");
  // Jokers are 52 and 53, after the 52 natural cards. Holding both puts this hand first although
  // its other ranks all differ.
  EXPECT_EQ(targets[0].cards, (Cards{13, 27, 44, 52, 53}));
  EXPECT_EQ(labels(targets[1].cards), "Ah Kc Ac Td Jd");
  EXPECT_EQ(labels(targets[2].cards), "4c 6c 4d 6d 9d");
  EXPECT_EQ(labels(targets[11].cards), "4c 5c 9c Jc 9d");
}

}  // namespace
}  // namespace ofc_library::generate
