/*
 * Compares the JSON text of each result record with a literal, character by character. The text is
 * compact, and its keys follow a fixed order for each record rather than the alphabet, so moving a
 * field breaks a test. Non-finite numbers become null, whole doubles keep their ".0", and an empty
 * optional is written as null instead of being left out.
 */
#include "results.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace corvane_lib {
namespace {

TEST(ResultRecords, RowsBodyIsCompact) {
  RowsBody r{{0, 13, 26}, {}, {1, 2, 3, 4, 5}};
  EXPECT_EQ(record_text(r), R"({"top":[0,13,26],"mid":[],"bot":[1,2,3,4,5]})");
}

TEST(ResultRecords, TrainerRowNumbers) {
  TrainerRow row{{1}, {2}, {3}, 2.0};
  EXPECT_EQ(record_text(row), R"({"top":[1],"mid":[2],"bot":[3],"ev":2.0})");
  // JSON has no NaN, so the key stays and its value turns into null.
  row.ev = std::nan("");
  EXPECT_EQ(record_text(row), R"({"top":[1],"mid":[2],"bot":[3],"ev":null})");
  EXPECT_EQ(record_text(std::vector<TrainerRow>{}), "[]");
  EXPECT_EQ(record_text(std::vector<TrainerRow>{{{}, {}, {}, -0.5}, {{}, {}, {}, 1e300}}),
            R"([{"top":[],"mid":[],"bot":[],"ev":-0.5},{"top":[],"mid":[],"bot":[],"ev":1e+300}])");
}

TEST(ResultRecords, FantasylandResultOrder) {
  FantasylandResult r{{50, 51, 52}, {0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, true, 12.25};
  EXPECT_EQ(record_text(r),
            R"({"top":[50,51,52],"mid":[0,1,2,3,4],"bot":[5,6,7,8,9],"stay":true,"score":12.25})");
}

TEST(ResultRecords, TrainerLinesWithAnOpeningLine) {
  LineRow line;
  // Nearly every statistic gets its own number, so two swapped fields would change the text. The
  // doubles set from whole numbers, such as sum, print as 6.0, while the integers n and discard
  // print without a fraction.
  line.top = {0};
  line.mid = {1, 2};
  line.bot = {3, 4};
  line.discard = -1;
  line.ev = 1.5;
  line.n = 4;
  line.sum = 6;
  line.sum2 = 10;
  line.foul = 1;
  line.opp_foul = 2;
  line.flq = 3;
  line.roy = 4;
  line.row_pts = 5;
  line.roy_net = 6;
  line.fl_net = 7;
  line.win_t = 8;
  line.win_m = 9;
  line.win_b = std::numeric_limits<double>::infinity();
  line.dead = true;
  TrainerLines lines{4, {line}, {}};
  EXPECT_EQ(record_text(lines),
            R"({"samples":4,"lines":[{"top":[0],"mid":[1,2],"bot":[3,4],"discard":-1,"ev":1.5,)"
            R"("n":4,"sum":6.0,"sum2":10.0,"foul":1.0,"oppFoul":2.0,"flq":3.0,"roy":4.0,)"
            R"("rowPts":5.0,"royNet":6.0,"flNet":7.0,"winT":8.0,"winM":9.0,"winB":null,)"
            R"("dead":true}],"pruned":[],"best":null})");
  // Index 0 is a real choice and must be written as 0; testing the value instead of whether it is
  // set would turn it into null.
  lines.best = 0;
  EXPECT_NE(record_text(lines).find(R"("pruned":[],"best":0})"), std::string::npos);
  // pruned holds plain indices and can be filled while lines is empty.
  TrainerLines empty{0, {}, {2, 5}};
  EXPECT_EQ(record_text(empty), R"({"samples":0,"lines":[],"pruned":[2,5],"best":null})");
}

TEST(ResultRecords, GradeResultWithAndWithoutBest) {
  GradeResult none;
  none.mine = GradeMine{-7.0, 0, false, true};
  none.loss = 0.0;
  none.forced_foul = true;
  EXPECT_EQ(record_text(none),
            R"({"best":null,"mine":{"score":-7.0,"roy":0,"stay":false,"foul":true},)"
            R"("loss":0.0,"forcedFoul":true})");

  // Starts as a copy of none, so mine and loss must print as before and only best and forcedFoul
  // differ.
  GradeResult some = none;
  some.best = GradeBest{{1, 2, 3}, {4}, {5}, {6, 7}, 3.5, 12, true};
  some.forced_foul = false;
  EXPECT_EQ(record_text(some),
            R"({"best":{"top":[1,2,3],"mid":[4],"bot":[5],"discard":[6,7],"score":3.5,"roy":12,)"
            R"("stay":true},"mine":{"score":-7.0,"roy":0,"stay":false,"foul":true},)"
            R"("loss":0.0,"forcedFoul":false})");
}

TEST(ResultRecords, FlValueResult) {
  FlValueResult r;
  r.base = 14;
  r.players = 3;
  r.stacks = {100, 50.5};
  r.max_refantasy = 2;
  // The NaN value affects its own key only; the rest of the row still prints as numbers.
  r.rows = {{14, 1.0, 0.25, 0.125, 9.0, std::nan("")}};
  EXPECT_EQ(record_text(r),
            R"({"base":14,"players":3,"stacks":[100.0,50.5],"maxRefantasy":2,)"
            R"("rows":[{"count":14,"delta":1.0,"stay":0.25,"foul":0.125,"roy":9.0,"value":null}]})");
}

// Converts an engine row directly, without a FlValueResult around it. ordered_json keeps insertion
// order, so count comes first and value last.
TEST(ResultRecords, FlValueRowKeysInOrderAndNonFiniteAsNull) {
  const ofc_engine::FlValueRow row{15, 1.5, 0.25, 0.125, 3.0,
                                   std::numeric_limits<double>::infinity()};
  EXPECT_EQ(to_ordered_json(row).dump(),
            R"({"count":15,"delta":1.5,"stay":0.25,"foul":0.125,"roy":3.0,"value":null})");
}

}  // namespace
}  // namespace corvane_lib
