// grade_fantasyland and estimate_fl_value on fake engines.
#include <gtest/gtest.h>

#include "body_fixture.hpp"

namespace corvane_test {
namespace {

using nlohmann::json;
using corvane_lib::Panel;

// Sixteen cards against the thirteen in kMine leave 13, 14 and 15 over. A solution that puts 13 on
// top in place of 0 therefore leaves 0, 14 and 15 as its discards.
const json kHand = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const json kMine = rows({0, 1, 2}, {3, 4, 5, 6, 7}, {8, 9, 10, 11, 12});

// Fields in `extra` replace or join these defaults, so a test names just what it changes. There is
// no job by default, and a stop on the panel then leaves the grade running.
json grade(const json& extra = json::object()) {
  return with({{"mode", "pineapple"}, {"cards", kHand}, {"rows", kMine}, {"fl", 5},
               {"seed", 4}},
              extra);
}

class Grade : public BodyTest {
 protected:
  Grade() {
    // Mine scores 3 with 7 royalties; the best rows 2 royalties.
    engines.arrangement = [](const Board& b) {
      ofc_engine::ArrangementScore s;
      // The top row alone identifies the player's board. A solution given to the fake must have
      // another top, such as {13, 1, 2}, or it would be scored as the player's.
      bool mine = b.top == std::vector<uint8_t>{0, 1, 2};
      s.score = mine ? 3.0 : 11.0;
      s.royalties = mine ? 7 : 2;
      // For any other board `stay` is false, so a best arrangement reported with "stay":true took
      // that flag from the search's solution and not from this score.
      s.stay = mine;
      s.foul = mine;
      return s;
    };
    // This is the table value of the player's arrangement. It differs from the 3.0 above so that a
    // reply shows which of the two was used.
    engines.utility = 4.25;
  }
};

TEST_F(Grade, SettingsReachTheEngines) {
  struct Case {
    json extra;
    unsigned players;
    uint32_t hands;
    json stacks;
    double stay;
  };
  // Players are held to 2 through 3 and calibration hands to 50 through 4000: 5 players become 3,
  // and 10 hands become 50. Given stacks pass unchanged, even one stack or none, while absent ones
  // become 100 per player. The stay value matches the `fl` of 5 once per opponent: 5 with two
  // players, 10 with three.
  const Case cases[] = {
      {json::object(), 2, 4000, {100.0, 100.0}, 5.0},
      {{{"players", 5}}, 3, 4000, {100.0, 100.0, 100.0}, 10.0},
      {{{"players", 0}}, 2, 4000, {100.0, 100.0}, 5.0},
      {{{"players", 1}, {"calib", 10}}, 2, 50, {100.0, 100.0}, 5.0},
      {{{"calib", 100000}, {"stacks", {50}}}, 2, 4000, {50.0}, 5.0},
      {{{"calib", 900}, {"stacks", json::array()}}, 2, 900, json::array(), 5.0},
  };
  for (const auto& c : cases) {
    // Each case triggers the same engine calls, so the earlier ones must be dropped before this
    // case's call is looked up.
    engines.forget();
    ok("grade_fantasyland", grade(c.extra));
    json cal = engines.only("build_calibration");
    EXPECT_EQ(cal["players"], c.players) << c.extra.dump();
    EXPECT_EQ(cal["hands"], c.hands) << c.extra.dump();
    EXPECT_EQ(cal["seed"], 4);
    json utility = engines.only("table_utility");
    EXPECT_EQ(utility["stacks"], c.stacks) << c.extra.dump();
    EXPECT_EQ(utility["stay_value"], c.stay);
    json search = engines.only("solve_fantasyland_table_until");
    EXPECT_EQ(search["stacks"], c.stacks);
    EXPECT_EQ(search["stay_value"], c.stay);
    EXPECT_EQ(search["bottoms"], 60);
    EXPECT_EQ(search["mids"], 20);
    EXPECT_EQ(search["hand"], kHand);
    // The recorded calibration is compared by its number of hands, which ties the search to the
    // one built in this request.
    EXPECT_EQ(search["calibration"], c.hands) << "the calibration just built";
  }
}

// With `exact`, the kept arrangements re-ranked at the table are the exact search's 48 best.
TEST_F(Grade, ExactChoiceSearchesExactly) {
  engines.table_solution = ofc_engine::FlSolution{{13, 1, 2}, {3, 4, 5, 6, 7}, {8, 9, 10, 11, 12},
                                                 6.5, true};
  // The beam reply is made in pineapple, so the loop compares texts for that mode and checks just
  // the engine calls for pineapple27.
  const std::string beam = ok("grade_fantasyland", grade({{"exact", false}}));
  EXPECT_EQ(engines.count("solve_fantasyland_exact_table_until"), 0u);
  for (const char* mode : {"pineapple", "pineapple27"}) {
    engines.forget();
    const std::string exact = ok("grade_fantasyland", grade({{"exact", true}, {"mode", mode}}));
    if (std::string(mode) == "pineapple") {
      EXPECT_EQ(exact, beam) << "the same reply texts";
    }
    EXPECT_EQ(engines.count("solve_fantasyland_table_until"), 0u);
    json search = engines.only("solve_fantasyland_exact_table_until");
    EXPECT_EQ(search["stacks"], json({100.0, 100.0}));
    EXPECT_EQ(search["stay_value"], 5.0);
    EXPECT_EQ(search["hand"], kHand);
    EXPECT_EQ(search["calibration"], 4000) << "the grade's own calibration";
  }
}

TEST_F(Grade, TwoSevenMiddleSearchesEveryMiddle) {
  ok("grade_fantasyland", grade({{"mode", "pineapple27"}}));
  json search = engines.only("solve_fantasyland_table_until");
  // In this mode both widths arrive as 0, where plain pineapple passes 60 and 20.
  EXPECT_EQ(search["bottoms"], 0);
  EXPECT_EQ(search["mids"], 0);
}

TEST_F(Grade, MineIsValuedAtTheTableAndTheBestGivesTheLoss) {
  // The loss is the solution's 6.5 less the table value 4.25, which gives 2.25. The best's score
  // and stay come from this solution, but its 2 royalties come from scoring its rows.
  engines.table_solution = ofc_engine::FlSolution{{13, 1, 2}, {3, 4, 5, 6, 7}, {8, 9, 10, 11, 12},
                                                 6.5, true};
  EXPECT_EQ(ok("grade_fantasyland", grade()),
            R"({"best":{"top":[13,1,2],"mid":[3,4,5,6,7],"bot":[8,9,10,11,12],"discard":[0,14,15],)"
            R"("score":6.5,"roy":2,"stay":true},)"
            R"("mine":{"score":4.25,"roy":7,"stay":true,"foul":true},"loss":2.25,"forcedFoul":false})");
  // The player's arrangement is handed over with its own score and stay flag.
  json arrangement = engines.only("table_utility")["arrangement"];
  // The raw score of 3.0 goes into the table valuation; the 4.25 in the reply is what comes out of
  // it.
  EXPECT_EQ(arrangement["score"], 3.0);
  EXPECT_EQ(arrangement["stay"], true);
  EXPECT_EQ(arrangement["top"], json({0, 1, 2}));
  // One call scores the player's rows and the other the best rows, whose royalties the solution
  // does not carry.
  EXPECT_EQ(engines.count("score_arrangement"), 2u);
}

TEST_F(Grade, LossIsNeverNegative) {
  // The best is worth 1.0 and the player's 4.25, so the plain difference would be -3.25; the reply
  // holds it at zero.
  engines.table_solution = ofc_engine::FlSolution{{13}, {}, {}, 1.0, false};
  EXPECT_EQ(json::parse(ok("grade_fantasyland", grade()))["loss"], 0.0);
}

TEST_F(Grade, NoArrangementIsAForcedFoul) {
  // With no solution set, the search finds nothing. The player's arrangement is still valued,
  // while the loss is 0.0 because there is no best to compare with.
  EXPECT_EQ(ok("grade_fantasyland", grade()),
            R"({"best":null,"mine":{"score":4.25,"roy":7,"stay":true,"foul":true},)"
            R"("loss":0.0,"forcedFoul":true})");
}

TEST_F(Grade, SupersededBeforeItStartsBuildsNothing) {
  state.panel(Panel::Grade).claim(9);
  std::string args = json({{"body", grade({{"job", 7}})}}).dump();
  // Claim 7 at dispatch, then let a newer grade claim 9 before the body runs.
  auto answers = std::make_shared<Answers>();
  // Dispatch leaves the body waiting in the pool until run_all, which opens the gap in which the
  // newer claim lands.
  corvane_lib::dispatch(table, state, host, pool, "grade_fantasyland", args,
                        std::make_unique<TestResponder>(answers));
  state.panel(Panel::Grade).claim(9);
  pool.run_all();
  EXPECT_EQ(answers->wait()->text, kCancelledText);
  EXPECT_TRUE(engines.calls().empty());
}

TEST_F(Grade, CancelledDuringTheSearch) {
  // A solution is ready, so the cancelled reply shows that a stop during the search wins over a
  // result that was found.
  engines.table_solution = ofc_engine::FlSolution{{13}, {}, {}, 1.0, false};
  engines.during = [&](const std::string& name) {
    if (name == "solve_fantasyland_table_until") state.panel(Panel::Grade).cancel();
  };
  EXPECT_EQ(error("grade_fantasyland", grade({{"job", 7}})), kCancelledText);
  // Another panel's stop, or a grade without a job, goes on.
  engines.during = [&](const std::string&) { state.panel(Panel::Flvalue).cancel(); };
  ok("grade_fantasyland", grade({{"job", 7}}));
  engines.during = [&](const std::string&) { state.panel(Panel::Grade).cancel(); };
  ok("grade_fantasyland", grade());
  EXPECT_TRUE(host.events().empty()) << "the grade sends no progress";
}

// Just the mode is sent, so whatever else reaches the engine is a default of the command.
json value(const json& extra = json::object()) { return with({{"mode", "pineapple"}}, extra); }

TEST_F(BodyTest, FlValueDefaultsAndClamps) {
  struct Case {
    json extra;
    json expected;
  };
  // Out-of-range numbers move to the nearest limit: 9 iterations become 4, and the largest 64-bit
  // value for `bottoms` becomes 60 without wrapping. Stacks too few for the table are replaced as
  // a whole by 100 each: one stack for two players, or two for three.
  const Case cases[] = {
      {json::object(),
       {{"players", 2}, {"stacks", {100.0, 100.0}}, {"max_refantasy", 0},
        {"calibration_deals", 4000}, {"hands", 300}, {"iterations", 2}, {"bottoms", 16},
        {"mids", 8}, {"fl", 0.0}, {"opponent_counts", json::array()}, {"table_count", 24},
        {"exact", false}}},
      {{{"exact", true}}, {{"exact", true}, {"bottoms", 16}}},
      {{{"hands", 0}, {"iters", 9}, {"bottoms", 0}, {"mids", 99}, {"calib", 0}},
       {{"hands", 1}, {"iterations", 4}, {"bottoms", 1}, {"mids", 40}, {"calibration_deals", 1}}},
      {{{"hands", 9000}, {"calib", 30000}, {"bottoms", 18446744073709551615u}},
       {{"hands", 3500}, {"calibration_deals", 25000}, {"bottoms", 60}}},
      {{{"stacks", {50}}}, {{"stacks", {100.0, 100.0}}}},
      {{{"stacks", {50, 60, 70}}}, {{"stacks", {50.0, 60.0, 70.0}}}},
      {{{"players", 3}, {"stacks", {50, 60}}}, {{"players", 3}, {"stacks", {100.0, 100.0, 100.0}}}},
      {{{"mode", "progressive"}, {"maxRefantasy", 4000000000u}, {"fl", 7.5},
        {"opponentCounts", {15, 0}}},
       {{"max_refantasy", 4000000000u}, {"fl", 7.5}, {"opponent_counts", {15, 0}}}},
  };
  for (const auto& c : cases) {
    engines.forget();
    ok("estimate_fl_value", value(c.extra));
    json a = engines.only("estimate_fantasyland_opponents_until");
    // Only the listed keys are compared, so a case can name just the arguments it is about.
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
      EXPECT_EQ(a[it.key()], *it) << c.extra.dump() << " " << it.key();
    }
  }
}

TEST_F(BodyTest, FlValueReply) {
  // The reply's base is 15 here, the count of the first row, and 14 once the rows are cleared.
  // Three stacks do not raise the player count, which stays at the default 2.
  engines.fl_rows = {{15, 1.5, 0.25, 0.125, 9.0, 3.0}, {16, 2.0, 0.0, 0.0, 0.0, 0.0}};
  EXPECT_EQ(ok("estimate_fl_value", value({{"stacks", {50, 60, 70}}, {"maxRefantasy", 2}})),
            R"({"base":15,"players":2,"stacks":[50.0,60.0,70.0],"maxRefantasy":2,"rows":[)"
            R"({"count":15,"delta":1.5,"stay":0.25,"foul":0.125,"roy":9.0,"value":3.0},)"
            R"({"count":16,"delta":2.0,"stay":0.0,"foul":0.0,"roy":0.0,"value":0.0}]})");
  engines.fl_rows.clear();
  EXPECT_EQ(json::parse(ok("estimate_fl_value", value()))["base"], 14);
}

TEST_F(BodyTest, FlValueProgressAndCancel) {
  engines.fl_progress_calls = 3;
  ok("estimate_fl_value", value({{"job", 6}}));
  auto events = host.events();
  // This has to stop the test on failure, since the lines below index into the events.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].payload, R"({"done":1,"job":6,"panel":"flvalue","total":3})");
  EXPECT_EQ(events[2].payload, R"({"done":3,"job":6,"panel":"flvalue","total":3})");

  // A newer job's claim ends job 6 just as an explicit cancel would.
  engines.during = [&](const std::string&) { state.panel(Panel::Flvalue).claim(8); };
  EXPECT_EQ(error("estimate_fl_value", value({{"job", 6}})), kCancelledText);
  // The trailing space is enough to make the format unknown: names are matched exactly, without
  // trimming.
  EXPECT_EQ(error("estimate_fl_value", value({{"mode", "ultimate "}})),
            invalid("Unknown OFC format."));
}

}  // namespace
}  // namespace corvane_test
