// solve_opening, solve_trainer_opening, solve_fantasyland and solve_baseline on fake engines.
#include <cmath>

#include <gtest/gtest.h>

#include "body_fixture.hpp"

namespace corvane_test {
namespace {

using nlohmann::json;
using corvane_lib::Panel;

// Sends JSON bodies to the four short solver commands and checks both ends: the reply text, and
// the arguments the fake engines recorded. Small builders give a valid body for each command, and
// a test overlays only the keys it varies. A test sets the fake's answer before sending, then
// reads the recorded call by engine name; loops over cases forget earlier calls first, so each
// case sees its own. Error tests also check that a refused body reached no engine.
class ShortBodies : public BodyTest {};

// The keys of `extra` replace those of the base body. The policy is empty here on purpose, so the
// default is what a plain call tests.
json opening(const json& extra = json::object()) {
  return with({{"mode", "pineapple"}, {"cards", {0, 1, 2, 3, 4}}, {"fl", 8}, {"policy", ""},
               {"seed", 7}},
              extra);
}

TEST_F(ShortBodies, OpeningPlacesWithTheDeckLeftAscending) {
  // The fake's board is fixed, so the reply shows only how a board is written out, not how it was
  // chosen.
  engines.initial_board = {{0}, {1, 2}, {3, 4}};
  EXPECT_EQ(ok("solve_opening", opening({{"cards", {4, 0, 1, 2, 3}}})),
            R"({"top":[0],"mid":[1,2],"bot":[3,4]})");
  json a = engines.only("policy_initial");
  EXPECT_EQ(a["policy"], "v5") << "an empty policy places with v5";
  EXPECT_EQ(a["cards"], json({4, 0, 1, 2, 3}));
  EXPECT_EQ(a["fl"], 8.0);
  EXPECT_EQ(a["rng"], 7) << "the generator's state is the seed";
  EXPECT_EQ(a["unseen_start"], 0);
  EXPECT_EQ(a["lookahead"], true);
  // 52 cards less the five held leave 47, here 5 to 51. The hand keeps the order it was sent in;
  // only the unseen cards are sorted.
  ASSERT_EQ(a["unseen"].size(), 47u);
  EXPECT_EQ(a["unseen"].front(), 5);
  EXPECT_EQ(a["unseen"].back(), 51);
  EXPECT_TRUE(std::is_sorted(a["unseen"].begin(), a["unseen"].end()));
}

TEST_F(ShortBodies, OpeningPolicyAndJokerDeck) {
  // This format's deck has 54 cards, so 49 stay unseen. Cards 52 and 53 are in the hand, which is
  // why the last unseen card is still 51.
  ok("solve_opening", opening({{"policy", "v2"}, {"mode", "upj27"}, {"cards", {52, 53, 0, 1, 2}}}));
  json a = engines.only("policy_initial");
  EXPECT_EQ(a["policy"], "v2");
  EXPECT_EQ(a["unseen"].size(), 49u);
  EXPECT_EQ(a["unseen"].back(), 51);
  EXPECT_EQ(a["rules"]["id"], "upj27");
}

TEST_F(ShortBodies, OpeningPassesOtherCountsOn) {
  // Three cards are accepted and leave 52 - 3 = 49 unseen; this command does not insist on five,
  // unlike the trainer's opening.
  ok("solve_opening", opening({{"cards", {7, 9, 8}}}));
  EXPECT_EQ(engines.only("policy_initial")["cards"], json({7, 9, 8}));
  EXPECT_EQ(engines.only("policy_initial")["unseen"].size(), 49u);
}

// Samples, policy and stack are left out so that the plain body tests their defaults.
json trainer(const json& extra = json::object()) {
  return with({{"mode", "pineapple"}, {"cards", {0, 1, 2, 3, 4}}, {"fl", 8}, {"seed", 9}}, extra);
}

// The tag is the only card of the top row, so a test can tell which candidate a reply row came
// from after sorting.
ro::CandidateScore scored(uint8_t tag, double ev) {
  ro::CandidateScore s;
  s.top = {tag};
  s.ev = ev;
  return s;
}

TEST_F(ShortBodies, TrainerOpeningSettingsReachTheEngine) {
  struct Case {
    json extra;
    uint32_t samples;
    const char* policy;
    double stack;
  };
  // Samples are held between 1 and 20: 0 becomes 1, 500 becomes 20 and 7 stays. A missing policy
  // means v5, but an empty one reaches the engine as "other", unlike in solve_opening.
  const Case cases[] = {
      {json::object(), 1, "v5", 100.0},
      {{{"samples", 0}, {"policy", ""}}, 1, "other", 100.0},
      {{{"samples", 500}, {"policy", "v3"}, {"stack", 25}}, 20, "v3", 25.0},
      {{{"samples", 7}}, 7, "v5", 100.0},
  };
  for (const auto& c : cases) {
    engines.forget();
    ok("solve_trainer_opening", trainer(c.extra));
    json a = engines.only("score_opening");
    EXPECT_EQ(a["plan"]["samples"], c.samples) << c.extra.dump();
    EXPECT_EQ(a["plan"]["seed"], 9);
    EXPECT_EQ(a["table"]["policy"], c.policy) << c.extra.dump();
    EXPECT_EQ(a["table"]["stack"], c.stack);
    EXPECT_EQ(a["table"]["fl"], 8.0);
    EXPECT_EQ(a["tray"], json({0, 1, 2, 3, 4}));
  }
}

TEST_F(ShortBodies, TrainerOpeningAnswersTwelveBestFirstStably) {
  const double nan = std::nan("");
  for (uint8_t i = 0; i < 20; ++i) {
    // Most values are -i, already in falling order, so only the tie of 3 and 7, the NaN at 10 and
    // the late 5.0 at 15 test the sort.
    double ev = i == 3 || i == 7 ? 9.0 : i == 10 ? nan : i == 15 ? 5.0 : -static_cast<double>(i);
    engines.scores.push_back(scored(i, ev));
  }
  std::string text = ok("solve_trainer_opening", trainer());
  EXPECT_EQ(text.rfind(R"([{"top":[3],"mid":[],"bot":[],"ev":9.0},{"top":[7],)", 0), 0u) << text;
  json rows = json::parse(text);
  ASSERT_EQ(rows.size(), 12u);
  std::vector<int> order;
  for (const auto& r : rows) order.push_back(r["top"][0]);
  // 3 and 7 tie at the top and keep their order; a line moves ahead only past a strictly
  // smaller value, so 15 stops behind the NaN of 10, which itself never moves.
  EXPECT_EQ(order, (std::vector<int>{3, 7, 0, 1, 2, 4, 5, 6, 8, 9, 10, 15}));
  // JSON has no NaN, so the value is written as null; the row itself is kept and counts towards
  // the twelve.
  EXPECT_TRUE(rows[10]["ev"].is_null());
}

TEST_F(ShortBodies, TrainerOpeningNeedsFiveCards) {
  EXPECT_EQ(error("solve_trainer_opening", trainer({{"cards", {0, 1, 2, 3}}})),
            invalid("The trainer opening expects five cards."));
  // This body has two faults, and the unknown format is reported before the card count.
  EXPECT_EQ(error("solve_trainer_opening", trainer({{"cards", {0, 1, 2, 3}}, {"mode", "x"}})),
            invalid("Unknown OFC format."));
  EXPECT_TRUE(engines.calls().empty());
}

// The fractional value would show any rounding or scaling on its way to the engine.
json fantasyland(const json& extra = json::object()) {
  return with({{"mode", "pineapple"},
               {"cards", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
               {"fl", 6.5},
               {"seed", 3}},
              extra);
}

TEST_F(ShortBodies, FantasylandPrecisionPicksCalibrationAndWidths) {
  struct Case {
    json extra;
    uint32_t hands;
    size_t bottoms, mids;
  };
  // Labels match by exact case, so "High" gets the default, as null does. In pineapple27 "maximum"
  // still calibrates on 15000 hands, but both widths are passed as 0.
  const Case cases[] = {
      {json::object(), 4000, 60, 20},
      {{{"precision", "high"}}, 8000, 100, 35},
      {{{"precision", "High"}}, 4000, 60, 20},
      {{{"precision", "maximum"}}, 15000, 160, 55},
      {{{"precision", "maximum"}, {"mode", "pineapple27"}}, 15000, 0, 0},
      {{{"precision", nullptr}}, 4000, 60, 20},
  };
  for (const auto& c : cases) {
    engines.forget();
    engines.fl_solution = ofc_engine::FlSolution{{0, 1, 2}, {3}, {4}, 12.5, true};
    EXPECT_EQ(ok("solve_fantasyland", fantasyland(c.extra)),
              R"({"top":[0,1,2],"mid":[3],"bot":[4],"stay":true,"score":12.5})");
    json cal = engines.only("build_calibration");
    EXPECT_EQ(cal["hands"], c.hands) << c.extra.dump();
    EXPECT_EQ(cal["seed"], 3);
    EXPECT_EQ(cal["players"], 2);
    json solve = engines.only("solve_fantasyland");
    EXPECT_EQ(solve["bottoms"], c.bottoms) << c.extra.dump();
    EXPECT_EQ(solve["mids"], c.mids);
    EXPECT_EQ(solve["stay_value"], 6.5) << "the value as sent, not scaled";
    // The fake identifies a calibration by its hand count, so this ties the solve to the build
    // made for the same request.
    EXPECT_EQ(solve["calibration"], c.hands) << "the calibration just built";
    EXPECT_EQ(solve["hand"], fantasyland()["cards"]);
  }
}

// "exact": the calibration of "maximum", then the exact search instead of the beam search.
TEST_F(ShortBodies, FantasylandExactSearchesEveryArrangement) {
  // The modes include pineapple27, where "maximum" passes zero widths, to show that "exact" takes
  // the exact search there too.
  for (const char* mode : {"pineapple", "pineapple27", "upj27"}) {
    engines.forget();
    engines.fl_solution = ofc_engine::FlSolution{{0, 1, 2}, {3}, {4}, 12.5, true};
    EXPECT_EQ(ok("solve_fantasyland", fantasyland({{"precision", "exact"}, {"mode", mode}})),
              R"({"top":[0,1,2],"mid":[3],"bot":[4],"stay":true,"score":12.5})");
    EXPECT_EQ(engines.only("build_calibration")["hands"], 15000) << mode;
    json solve = engines.only("solve_fantasyland_exact");
    EXPECT_EQ(solve["stay_value"], 6.5);
    EXPECT_EQ(solve["calibration"], 15000);
    EXPECT_EQ(engines.count("solve_fantasyland"), 0u) << mode;
  }
  engines.forget();
  // An engine that finds nothing must give an error, not a reply with empty rows.
  engines.fl_solution = std::nullopt;
  EXPECT_EQ(error("solve_fantasyland", fantasyland({{"precision", "exact"}})),
            invalid("No legal Fantasyland arrangement."));
  // Compared exactly, like the other labels.
  engines.forget();
  engines.fl_solution = ofc_engine::FlSolution{{0, 1, 2}, {3}, {4}, 12.5, true};
  ok("solve_fantasyland", fantasyland({{"precision", "Exact"}}));
  EXPECT_EQ(engines.count("solve_fantasyland_exact"), 0u);
  EXPECT_EQ(engines.only("solve_fantasyland")["bottoms"], 60);
}

TEST_F(ShortBodies, FantasylandWithoutArrangement) {
  EXPECT_EQ(error("solve_fantasyland", fantasyland()),
            invalid("No legal Fantasyland arrangement."));
}

// Hands, players and the worker split are left out so that the first case below can check their
// defaults.
json baseline(const json& extra = json::object()) {
  return with({{"mode", "pineapple"}, {"fl", 4}, {"seed", 5}}, extra);
}

TEST_F(ShortBodies, BaselineClampsAndPassesThePlan) {
  struct Case {
    json extra;
    json expected;
  };
  // Each case lists only the arguments it is about. Hands are held between 1 and 10000000 and
  // players between 2 and 3; `from` is capped at the hands, so 500 of 300 becomes 300. The worker
  // numbers pass unchanged, even worker 5 of 0.
  const Case cases[] = {
      {json::object(),
       {{"hands", 200}, {"players", 2}, {"worker", 0}, {"workers", 1}, {"from", 0},
        {"stacks", json::array()}, {"fl", 4.0}, {"seed", 5}}},
      {{{"hands", 0}}, {{"hands", 1}}},
      {{{"hands", 20000000}}, {{"hands", 10000000}}},
      {{{"hands", 300}, {"from", 500}}, {{"hands", 300}, {"from", 300}}},
      {{{"workers", 0}, {"worker", 5}}, {{"workers", 0}, {"worker", 5}}},
      {{{"players", 5}, {"stacks", {10, 20}}}, {{"players", 3}, {"stacks", {10.0, 20.0}}}},
      {{{"players", 1}}, {{"players", 2}}},
  };
  for (const auto& c : cases) {
    engines.forget();
    ok("solve_baseline", baseline(c.extra));
    json a = engines.only("baseline_span_until");
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it) {
      EXPECT_EQ(a[it.key()], *it) << c.extra.dump() << " " << it.key();
    }
  }
}

TEST_F(ShortBodies, BaselineReplyIsTheDistribution) {
  ro::BaselineDistribution d;
  // The outer count is 3 while the stats keep their own 0, so the reply shows the two are written
  // from separate fields.
  d.hands = 3;
  d.variance.n = 2;
  d.variance.sum = 1.5;
  d.variance.histogram = {{"-2.00", 1}, {"10.00", 1}};
  engines.baseline = d;
  std::string text = ok("solve_baseline", baseline());
  EXPECT_EQ(text.rfind(R"({"hands":3,"stats":{"hands":0,)", 0), 0u) << text;
  EXPECT_NE(text.find(R"("variance":{"n":2,"sum":1.5,)"), std::string::npos) << text;
  // The second closing brace also fixes the histogram as the last field of the variance.
  EXPECT_NE(text.find(R"("histogram":{"-2.00":1,"10.00":1}})"), std::string::npos) << text;
}

TEST_F(ShortBodies, BaselineStopsOnItsOwnPanelOnly) {
  struct Case {
    json panel;
    Panel cancelled;
    bool stops;
  };
  // Only the exact label "variance" selects that panel; "Variance" and null both fall to the stats
  // panel, so cancelling stats stops them and cancelling variance does not stop the null one.
  const Case cases[] = {{"variance", Panel::Variance, true}, {"variance", Panel::Stats, false},
                        {"stats", Panel::Stats, true},       {"Variance", Panel::Stats, true},
                        {nullptr, Panel::Stats, true},       {nullptr, Panel::Variance, false}};
  for (const auto& c : cases) {
    state.cancel_solvers();
    // The cancel is fired from inside the engine call, so it reaches a job that is already
    // running.
    engines.during = [&](const std::string&) { state.panel(c.cancelled).cancel(); };
    corvane_lib::Reply r = send("solve_baseline", baseline({{"job", 12}, {"panel", c.panel}}));
    EXPECT_EQ(r.text == kCancelledText, c.stops) << c.panel.dump() << " " << r.text;
  }
  // Job 0 cannot be cancelled.
  EXPECT_EQ(send("solve_baseline", baseline()).kind, corvane_lib::Reply::Kind::Ok);
}

TEST_F(ShortBodies, UnknownFormatComesFirst) {
  const std::string unknown = invalid("Unknown OFC format.");
  // Card 99 is in no deck, so this body would be wrong even with a known format; the format must
  // be the fault reported. Names match exactly: a capital letter or a trailing space makes them
  // unknown.
  EXPECT_EQ(error("solve_opening", opening({{"mode", "Pineapple"}, {"cards", {99}}})), unknown);
  EXPECT_EQ(error("solve_fantasyland", fantasyland({{"mode", "pineapple "}})), unknown);
  EXPECT_EQ(error("solve_baseline", baseline({{"mode", ""}})), unknown);
  EXPECT_TRUE(engines.calls().empty());
}

TEST_F(ShortBodies, WindowThreadFailureIsInternalAndTheNextCallWorks) {
  engines.during = [](const std::string&) { throw std::runtime_error("engine failed"); };
  EXPECT_EQ(error("solve_opening", opening()), kWindowPanicText);
  // With the hook cleared, the same state must serve a normal request, which shows that the failed
  // call left nothing blocked.
  engines.during = nullptr;
  EXPECT_EQ(send("solve_opening", opening()).kind, corvane_lib::Reply::Kind::Ok);
}

}  // namespace
}  // namespace corvane_test
