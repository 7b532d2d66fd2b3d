// The order best lines are chosen by: kept lines before dropped ones, then value, then a line
// that cannot foul for certain before one that does among equal values, then the index.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ofc_engine/line_order.hpp"
#include "rollout_test_util.hpp"

namespace {

using namespace rollout_test;

// Sets only the value of each score and leaves its other fields at their defaults, so the cases
// differ in value, dropped indices and dead flags alone.
std::vector<CandidateScore> with_values(std::initializer_list<double> evs) {
  std::vector<CandidateScore> lines;
  for (double ev : evs) {
    CandidateScore c;
    c.ev = ev;
    lines.push_back(c);
  }
  return lines;
}

TEST(LineOrder, TableOfCases) {
  // NaN compares false with every number, so a plain comparison by value could not rank it; its
  // case puts it at index 0, where input order alone would fail.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<CandidateScore> lines;
    // Holds indices into lines, whereas dead holds one flag per line, by position.
    std::vector<size_t> pruned;
    std::vector<bool> dead;
    std::vector<size_t> expected;
  };
  const Case cases[] = {
      {"by value, ties by index", with_values({1, 3, 3, 2}), {}, {}, {1, 2, 3, 0}},
      {"a dropped line with the greatest value goes below every kept line",
       with_values({0.875, -0.018, -0.5}), {0}, {}, {1, 2, 0}},
      {"dropped lines keep their value order among themselves", with_values({1, 5, 0, 4}),
       {1, 3}, {}, {0, 2, 1, 3}},
      {"equal values: the line that cannot foul for certain first", with_values({-6, -6, -6}),
       {}, {true, false, true}, {1, 0, 2}},
      {"a dead line of a greater value still goes first", with_values({-5, -6}), {},
       {true, false}, {0, 1}},
      {"a short dead list reads as alive", with_values({2, 2}), {}, {true}, {1, 0}},
      {"a value that is not a number goes last", with_values({nan, -9, 1}), {}, {}, {2, 1, 0}},
      {"pruned indices outside the list are ignored", with_values({1, 2}), {7}, {}, {1, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line_order(c.lines, c.pruned, c.dead), c.expected) << c.name;
    // front() needs a non-empty expected order, so the empty list is checked apart, after the
    // loop.
    EXPECT_EQ(best_line(c.lines, c.pruned, c.dead), c.expected.front()) << c.name;
  }
  EXPECT_EQ(best_line({}, {}, {}), std::nullopt);
}

}  // namespace
