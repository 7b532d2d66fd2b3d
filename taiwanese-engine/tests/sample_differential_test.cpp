// Whole samples, ranges and solves against the literal reference over a table of
// configurations: every table size, deck and policy.
#include <gtest/gtest.h>

#include "jscompat/jscompat.hpp"
#include "reference/literal.hpp"
#include "taiwanese_engine/solver.hpp"
#include "tw_test_util.hpp"

using namespace taiwanese_engine;
using tw_test::value;

namespace {

#ifdef CORVANE_SMALL_SUITES
// Also scales the fixed solve at the end: 3 samples in the small suite, 36 otherwise.
constexpr uint32_t kSamplesPerConfig = 1;
#else
constexpr uint32_t kSamplesPerConfig = 12;
#endif

struct Table {
  uint8_t players;
  uint8_t jokers;
};

class SampleDifferential : public ::testing::TestWithParam<Policy> {};

}  // namespace

TEST_P(SampleDifferential, EverySampleMatchesTheLiteral) {
  // Players 1 and 9 lie outside the two to six a solve plays with, and 5 jokers exceeds the two in
  // a full deck, so both engines must limit them alike.
  const Table tables[] = {{1, 0}, {2, 0}, {2, 2}, {3, 1}, {3, 2}, {4, 0}, {5, 2}, {6, 0}, {6, 2}, {9, 5}};
  // Adding the policy gives each parameter its own repeatable stream. Seeds, shuffles and sample
  // indices all draw from it, so a change to one table or to the sample count shifts the tables
  // after it.
  jscompat::Mulberry32 rng(4242 + static_cast<uint32_t>(GetParam()));
  for (const Table& t : tables) {
    SolveConfig cfg;
    cfg.players = t.players;
    cfg.jokers = t.jokers;
    cfg.policy = GetParam();
    cfg.seed = static_cast<uint32_t>(rng.next_u32());
    std::vector<uint8_t> deck = deck_array(t.jokers);
    jscompat::shuffle_in_place(deck, rng);
    // Taken from a deck with the same joker setting, so the seven cards are distinct and valid for
    // this config.
    cfg.hero.assign(deck.begin(), deck.begin() + 7);
    const std::vector<Set> sets = value(enumerate_sets(cfg.hero));
    for (uint32_t k = 0; k < kSamplesPerConfig; ++k) {
      const uint32_t i = rng.next_u32() % 100000;
      ASSERT_EQ(simulate_sample(cfg, sets, i), literal::simulate_sample(cfg, sets, i))
          << "players " << int(t.players) << " jokers " << int(t.jokers) << " sample " << i;
    }
  }
}

TEST_P(SampleDifferential, RangesAndSolvesMatchTheLiteral) {
  SolveConfig cfg;
  cfg.hero = {25, 50, 10, 35, 18, 44, 26};
  cfg.players = 3;
  cfg.jokers = 2;
  cfg.policy = GetParam();
  cfg.seed = 73021;
  cfg.samples = 3 * kSamplesPerConfig;
  // Starts at 1 with stride 2, so 36 samples visit 1, 3, ..., 35.
  EXPECT_EQ(simulate_range(cfg, 1, cfg.samples, 2), literal::simulate_range(cfg, 1, cfg.samples, 2));
  EXPECT_EQ(to_json(value(solve(cfg, 2))).dump(), to_json(value(literal::solve(cfg))).dump());
}

INSTANTIATE_TEST_SUITE_P(EveryPolicy, SampleDifferential,
                         ::testing::Values(Policy::Balanced, Policy::HomeRun, Policy::Bottom, Policy::Random));
