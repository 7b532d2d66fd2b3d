/*
 * Pins the generator, the shuffle and the card hash to fixed expected results, and checks
 * properties that hold for any seed, such as the range of a draw. Expected values come from a JSON
 * file, from constants here or from a second computation inside the test. No test shares a
 * generator or other state with another, so they can run in any order.
 */
#include "jscompat/jscompat.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <numeric>

using jscompat::Mulberry32;

namespace {

nlohmann::json golden() {
  // The macro must expand to a string literal, since it is joined to the file name at compile
  // time.
  std::ifstream in(CORVANE_TESTDATA "/jscompat_golden.json");
  EXPECT_TRUE(in.good()) << "golden file missing";
  return nlohmann::json::parse(in);
}

}  // namespace

// The same vectors are read by the pages' tests, so both sides agree.
TEST(Jscompat, GeneratorGoldenVectors) {
  auto g = golden();
  ASSERT_EQ(g["generator"].size(), 2u);
  for (const auto& row : g["generator"]) {
    Mulberry32 rng(row["seed"].get<uint32_t>());
    // Exact equality is sound: a 32-bit integer divided by 2^32 fits a double without rounding.
    for (const auto& v : row["values"]) EXPECT_EQ(rng.next_f64(), v.get<double>());
  }
}

TEST(Jscompat, ShuffleGoldenVectors) {
  auto g = golden();
  ASSERT_EQ(g["shuffle"].size(), 4u);
  for (const auto& row : g["shuffle"]) {
    std::vector<uint8_t> items(row["length"].get<size_t>());
    std::iota(items.begin(), items.end(), uint8_t{0});
    Mulberry32 rng(row["seed"].get<uint32_t>());
    jscompat::shuffle_in_place(items, rng);
    EXPECT_EQ(std::vector<int>(items.begin(), items.end()), row["order"].get<std::vector<int>>());
  }
}

TEST(Jscompat, ShuffleDrawsOneValuePerPositionAboveZero) {
  for (size_t n : {0u, 1u, 2u, 10u, 54u}) {
    std::vector<uint8_t> items(n);
    Mulberry32 rng(7), ref(7);
    jscompat::shuffle_in_place(items, rng);
    // The state moves by a fixed odd step per draw, so equal states mean equal draw counts: none
    // for 0 or 1 items, 53 for 54.
    for (size_t i = 1; i < n; ++i) ref.next_f64();
    EXPECT_EQ(rng.state, ref.state) << n;
  }
}

TEST(Jscompat, ShuffleIsPermutationForManySeeds) {
  for (uint32_t seed = 0; seed < 2000; ++seed) {
    std::vector<uint8_t> deck(54);
    std::iota(deck.begin(), deck.end(), uint8_t{0});
    // The multiplier is odd, so the 2000 products stay distinct after wrapping.
    Mulberry32 rng(seed * 2654435761u);
    jscompat::shuffle_in_place(deck, rng);
    std::vector<uint8_t> sorted = deck;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 54; ++i) ASSERT_EQ(sorted[i], i);
  }
}

TEST(Jscompat, CardHashGoldenVectors) {
  auto g = golden();
  for (const auto& row : g["cardHash"]) {
    auto cards = row["cards"].get<std::vector<uint8_t>>();
    EXPECT_EQ(jscompat::card_hash(cards), row["hash"].get<uint32_t>());
  }
  std::vector<uint8_t> a{51, 0}, b{0, 51};
  jscompat::card_hash(a);
  EXPECT_EQ(a[0], 51) << "the caller's list is untouched";
}

TEST(Jscompat, CardHashOfLongListsIgnoresOrder) {
  // Short lists are sorted on the stack, long ones on the heap: both read the same.
  for (size_t n : {31u, 32u, 33u, 54u}) {
    std::vector<uint8_t> cards(n);
    std::iota(cards.begin(), cards.end(), uint8_t{0});
    uint32_t expected = 0x811C9DC5u;
    // Must run before the shuffle: the cards are still ascending, so this needs no sort. Size 32
    // is the last to fit the stack buffer, 33 the first on the heap.
    for (uint8_t c : cards) expected = (expected ^ (c + 1u)) * 16777619u;
    Mulberry32 rng(static_cast<uint32_t>(n));
    jscompat::shuffle_in_place(cards, rng);
    EXPECT_EQ(jscompat::card_hash(cards), expected) << n;
  }
}

TEST(Jscompat, GeneratorNeverReachesOne) {
  Mulberry32 rng(0);
  rng.state = 0xFFFFFFFFu - 0x6D2B79F5u;  // the next state is all ones
  double v = rng.next_f64();
  EXPECT_LT(v, 1.0);
  EXPECT_GE(v, 0.0);
}

// Seeds whose state wraps past 2^32 on the first step, and the 54-card deck.
TEST(Jscompat, WrappingSeedsAndTheJokerDeck) {
  struct Case {
    uint32_t seed;
    double first, second;
  };
  // The second seed plus 0x6D2B79F5 wraps to 0x00020697.
  const Case cases[] = {
      {0xFFFFFFFFu, 0.8964226141106337, 0.189478256739676},
      {0x92D68CA2u, 0.6527054542675614, 0.2266360546927899},
  };
  for (const Case& c : cases) {
    Mulberry32 rng(c.seed);
    EXPECT_EQ(rng.next_f64(), c.first) << c.seed;
    EXPECT_EQ(rng.next_f64(), c.second) << c.seed;
  }
  std::vector<uint8_t> deck(54);
  std::iota(deck.begin(), deck.end(), uint8_t{0});
  Mulberry32 rng(0);
  jscompat::shuffle_in_place(deck, rng);
  // The shuffle works from the last index down, so these ten places are settled last, after the
  // swaps above them.
  EXPECT_EQ(std::vector<int>(deck.begin(), deck.begin() + 10),
            (std::vector<int>{38, 17, 1, 52, 13, 27, 3, 40, 31, 50}));
}
