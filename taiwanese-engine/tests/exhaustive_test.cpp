// The fast paths against the literal reference: every five-card hand of the 52- and
// 54-card decks, the best-hand searches and the opponents' policies on random hands.
// Under the sanitizers the hand suites take every n-th hand and the random suites fewer
// hands (CORVANE_EXHAUSTIVE_STRIDE and CORVANE_RANDOM_HANDS override).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <numeric>
#include <set>

#include "jscompat/jscompat.hpp"
#include "reference/literal.hpp"
#include "score5_detail.hpp"
#include "taiwanese_engine/eval.hpp"
#include "taiwanese_engine/sets.hpp"
#include "tw_test_util.hpp"

using namespace taiwanese_engine;
using tw_test::show;
using tw_test::value;

namespace {

#ifdef CORVANE_SMALL_SUITES
// Samples the decks thinly: every 61st of the 2598960 natural hands leaves 42606 to check.
constexpr uint64_t kDefaultStride = 61;
constexpr uint64_t kDefaultRandomHands = 3000;
#else
constexpr uint64_t kDefaultStride = 1;
constexpr uint64_t kDefaultRandomHands = 100000;
#endif

// Reads a positive decimal count from the environment. An unset variable, text that does not start
// with a number, and zero all give the fallback. Zero must not get through, since the stride is
// used as a divisor.
uint64_t env_or(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  const uint64_t n = v ? std::strtoull(v, nullptr, 10) : 0;
  return n > 0 ? n : fallback;
}
uint64_t stride() { return env_or("CORVANE_EXHAUSTIVE_STRIDE", kDefaultStride); }
uint64_t random_hands() { return env_or("CORVANE_RANDOM_HANDS", kDefaultRandomHands); }

// Calls f(hand) for every ascending five-card hand of codes 0..n-1, every stride-th one.
template <class F>
void for_each_hand(int n, F&& f) {
  std::array<uint8_t, 5> h{};
  // Counts the skipped hands too, so a given stride picks the same hands on each run.
  uint64_t index = 0;
  const uint64_t step = stride();
  // The indices are the card codes themselves and strictly rise, so no hand repeats a card or
  // comes up twice in another order. n must stay within uint8_t, or a loop would wrap and never
  // end; the callers pass 52 and 54.
  for (h[0] = 0; h[0] < n; ++h[0])
    for (h[1] = h[0] + 1; h[1] < n; ++h[1])
      for (h[2] = h[1] + 1; h[2] < n; ++h[2])
        for (h[3] = h[2] + 1; h[3] < n; ++h[3])
          for (h[4] = h[3] + 1; h[4] < n; ++h[4])
            if (index++ % step == 0) f(h);
}

// Returns the first n cards of a freshly shuffled deck of codes 0..deck-1. n must not exceed deck,
// because resize would then pad the hand with zeros, which are real cards. The generator moves on
// with each call, so a fixed seed replays the same series of hands.
std::vector<uint8_t> dealt(jscompat::Mulberry32& rng, int deck, size_t n) {
  std::vector<uint8_t> d(static_cast<size_t>(deck));
  std::iota(d.begin(), d.end(), uint8_t{0});
  jscompat::shuffle_in_place(d, rng);
  d.resize(n);
  return d;
}

}  // namespace

TEST(ExhaustiveEval, EveryNaturalHandScoresAsTheLiteralAndGivesTheStandardCounts) {
  std::vector<int64_t> scores;
  std::map<int, uint64_t> categories;
  uint64_t mismatches = 0, hands = 0;
  for_each_hand(52, [&](const std::array<uint8_t, 5>& h) {
    const HandValue lit = value(literal::eval5_natural(h));
    const int64_t fast = detail::score5(h.data());
    // The counter moves only on a mismatch. The first five are printed, and the rest are just
    // counted for the check after the loop.
    if (fast != lit.score && mismatches++ < 5) ADD_FAILURE() << show({h.begin(), h.end()}) << fast;
    scores.push_back(fast);
    // Categories come from the literal side and scores from the fast one, so the totals below test
    // both.
    ++categories[lit.category];
    ++hands;
  });
  EXPECT_EQ(mismatches, 0u);
  if (stride() != 1) return;  // the counts need the whole deck
  EXPECT_EQ(hands, 2598960u);
  std::sort(scores.begin(), scores.end());
  // The scores must be sorted first, since unique only drops neighbouring repeats. What is left is
  // the number of hand classes that differ in strength.
  EXPECT_EQ(std::unique(scores.begin(), scores.end()) - scores.begin(), 7462);
  // The nine counts add up to 2598960. The 10200 straights and 5108 flushes leave out the 40
  // straight flushes.
  const std::map<int, uint64_t> standard = {{0, 1302540}, {1, 1098240}, {2, 123552}, {3, 54912}, {4, 10200},
                                            {5, 5108},    {6, 3744},    {7, 624},    {8, 40}};
  EXPECT_EQ(categories, standard);
}

TEST(ExhaustiveEval, EveryHandOfTheJokerDeckMatchesTheLiteral) {
  uint64_t mismatches = 0, hands = 0, wild = 0;
  for_each_hand(54, [&](const std::array<uint8_t, 5>& h) {
    const HandValue lit = value(literal::eval5(h));
    const HandValue pub = value(eval5(h));
    const int64_t fast = detail::score5(h.data());
    // Three answers must agree: the raw score, the public eval5 and the literal hand with its
    // kickers and category.
    if ((fast != lit.score || !(pub == lit)) && mismatches++ < 5)
      ADD_FAILURE() << show({h.begin(), h.end()}) << " fast " << fast << " literal " << lit.score;
    ++hands;
    // The codes ascend, so a joker, if there is one, is always in the last place.
    wild += h[4] >= 52;
  });
  EXPECT_EQ(mismatches, 0u);
  if (stride() == 1) {
    EXPECT_EQ(hands, 3162510u);
    // The difference, 563550, is the number of hands with one or two jokers.
    EXPECT_EQ(wild, 3162510u - 2598960u);
  }
}

TEST(Differential, BestHandSearchesMatchTheLiteral) {
  jscompat::Mulberry32 rng(20240611);
  // A setting below ten rounds down to zero rounds, and the test then passes without comparing
  // anything.
  const uint64_t n = random_hands() / 10;
  for (uint64_t i = 0; i < n; ++i) {
    const std::vector<uint8_t> d = dealt(rng, 54, 9);
    // The one- and two-card holes are the start of the four-card hole, and the board is the other
    // five cards, so no card is both in a hole and on the board.
    const std::vector<uint8_t> one(d.begin(), d.begin() + 1), two(d.begin(), d.begin() + 2),
        four(d.begin(), d.begin() + 4), board(d.begin() + 4, d.end());
    ASSERT_EQ(best_holdem(one, board), literal::best_holdem(one, board)) << show(d);
    ASSERT_EQ(best_holdem(two, board), literal::best_holdem(two, board)) << show(d);
    ASSERT_EQ(best_omaha(four, board), literal::best_omaha(four, board)) << show(d);
  }
}

TEST(Differential, StrengthsAreBitIdenticalToTheLiteral) {
  // Goes past the two jokers to codes 54 and 55, which must also count as jokers. The inner loop
  // covers both orders of a pair and a card paired with itself.
  for (int a = 0; a < 56; ++a) {
    const auto ca = static_cast<uint8_t>(a);
    // ASSERT_EQ on doubles allows no tolerance, so even a regrouped sum in the fast path can fail
    // here.
    ASSERT_EQ(top_strength(ca), literal::top_strength(ca)) << a;
    for (int b = 0; b < 56; ++b)
      ASSERT_EQ(holdem_potential(ca, static_cast<uint8_t>(b)), literal::holdem_potential(ca, static_cast<uint8_t>(b)))
          << a << " " << b;
  }
  jscompat::Mulberry32 rng(77);
  for (uint64_t i = 0; i < random_hands() / 10; ++i) {
    const std::vector<uint8_t> d = dealt(rng, 54, 4);
    ASSERT_EQ(omaha_potential(std::span<const uint8_t, 4>(d.data(), 4)), literal::omaha_potential(d)) << show(d);
  }
}

class PolicyDifferential : public ::testing::TestWithParam<Policy> {};

TEST_P(PolicyDifferential, ChoosesTheLiteralSetOnRandomHands) {
  // The seed is the same for each policy, so all of them are tried on the same hands. The first
  // mismatch ends the test for that policy and prints the hand.
  jscompat::Mulberry32 rng(9001);
  const uint64_t n = random_hands();
  for (uint64_t i = 0; i < n; ++i) {
    const std::vector<uint8_t> hand = dealt(rng, 54, 7);
    ASSERT_EQ(choose_opponent_set(hand, GetParam()), literal::choose_opponent_set(hand, GetParam())) << show(hand);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPolicy, PolicyDifferential,
                         ::testing::Values(Policy::Balanced, Policy::HomeRun, Policy::Bottom, Policy::Random));
