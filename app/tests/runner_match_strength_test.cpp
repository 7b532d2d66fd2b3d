// A small match the advice must win: a regression that weakens the solver's advice fails here.
// Its own executable, out of the sanitizer build's suites (it plays about 3,000 solver decisions).
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runner_pipe.hpp"

namespace {

using nlohmann::json;

// The advice against the greedy policy, heads-up: Fast at 200 samples a decision wins by about
// five points a hand; the test asks only that the 95 % interval stays above zero.
TEST(MatchStrength, FastAdviceBeatsTheGreedyPolicy) {
  runner_pipe::Outcome r = runner_pipe::run(
      "match --a fast:200 --b policy:v1 --mode pineapple --deals 160 --seed 47 --threads 2");
  ASSERT_EQ(r.status, 0);
  json s = json::parse(runner_pipe::lines_of(r.out).back())["summary"];
  const double points = s["pointsPerHand"].get<double>(), half = s["ci95"].get<double>();
  std::printf("fast:200 against policy:v1 over 160 deals: %+.2f ± %.2f a hand\n", points, half);
  EXPECT_GT(points - half, 0.0) << s.dump();
}

}  // namespace
