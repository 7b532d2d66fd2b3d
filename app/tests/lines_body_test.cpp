// solve_trainer_lines on fake engines: what each driver is asked, and the reply built from it.
#include <gtest/gtest.h>

#include "body_fixture.hpp"
#include "command_settings.hpp"
#include "ofc_engine/rollout_snapshot.hpp"

namespace corvane_test {
namespace {

using nlohmann::json;
namespace ro = corvane_lib::ro;

json opening(const json& extra = json::object()) { return lines_request(extra); }

class Lines : public BodyTest {
 protected:
  // Sends the request and returns the one driver call: its name and arguments.
  std::pair<std::string, json> driver_for(const json& body) {
    // The engines keep a record of their calls, so a test that sends more than one request must
    // call engines.forget() before coming here again. EXPECT does not stop the function, hence the
    // early return: front() on an empty list is undefined.
    std::string reply = ok("solve_trainer_lines", body);
    auto calls = engines.calls();
    EXPECT_EQ(calls.size(), 1u) << reply;
    if (calls.empty()) return {};
    return {calls.front().name, calls.front().args};
  }
};

// One row of the table below. The name becomes part of the gtest name, so it must be unique and
// made of letters, digits and underscores; extra holds the request members that set the case
// apart.
struct DriverArgsCase {
  const char* name;
  json extra;
  const char* driver;
  json expected;  // members of the driver's arguments (nested by path) that must match
};

class LinesDriverArgs : public Lines, public ::testing::WithParamInterface<DriverArgsCase> {};

// Every member of `expected` must equal the same path in `actual`.
void expect_contains(const json& actual, const json& expected, const std::string& path = "") {
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    std::string at = path + "/" + it.key();
    // This must come before the lookups: operator[] on a const json with a missing key is
    // undefined. A failed ASSERT leaves just this level, so the caller goes on with its next
    // member.
    ASSERT_TRUE(actual.contains(it.key())) << at << " missing in " << actual.dump();
    // Objects are descended into and may hold more members than expected; arrays and plain values
    // must match whole. {"plan": {"threads": 1}} thus checks /plan/threads alone, while an
    // expected empty array accepts nothing but an empty array. Numbers compare by value, so 8
    // equals 8.0.
    if (it->is_object()) {
      expect_contains(actual[it.key()], *it, at);
    } else {
      EXPECT_EQ(actual[it.key()], *it) << at;
    }
  }
}

// In these cases the request picks the driver as follows. A plain opening goes to
// score_opening_shard_until. Pruning moves it to score_opening_pruned_until, unless crn is false
// or the policy is "v3". A street other than 0, or two opponents, makes it a position for
// score_position_configured. An opponent with a positive Fantasyland count selects
// score_position_fantasyland_until, or score_position_pruned_until when pruning is on.
TEST_P(LinesDriverArgs, DriverGetsTheRequestAsThePartsSay) {
  const DriverArgsCase& c = GetParam();
  auto [driver, args] = driver_for(opening(c.extra));
  EXPECT_EQ(driver, c.driver);
  expect_contains(args, c.expected);
}

const json kOpp = kEmptyRows;
// In the dead-card row these five cards stay under "opponents" and do not join "dead", which holds
// just the discards 40, 41 and 42.
const json kPlacedOpp = {{"top", {20}}, {"mid", {21}}, {"bot", {22, 23, 24}}};

// Samples are held between 1 and 50000, so 0 becomes 1 and 60000 becomes 50000; zero workers or
// threads become 1. hero_streets is 4 less the street, held between 0 and 4: street 1 gives 3, -1
// gives 4 and 5 gives 0. The pruned opening driver takes the whole run, so worker 2 of 4 still
// gets shard 0 of 1 with all 300 samples, while the "v3" row keeps shard 1 of 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinesDriverArgs,
    ::testing::Values(
        // Pruning with crn absent and no policy: the pruned opening at "v5", all samples here.
        DriverArgsCase{"pruned_opening_defaults",
                       {{"pruning", true}, {"samples", 300}, {"worker", 2}, {"workers", 4}},
                       "score_opening_pruned_until",
                       {{"tray", {0, 1, 2, 3, 4}},
                        {"table", {{"fl", 8.0}, {"policy", "v5"}, {"stack", 100.0},
                                   {"seat_stacks", json::array()}}},
                        {"plan", {{"samples", 300}, {"seed", 7}, {"shard", 0}, {"shards", 1},
                                  {"threads", 1}, {"crn", true}, {"gated", true}}}}},
        DriverArgsCase{"pruned_opening_stacks_stack_policy",
                       {{"pruning", true}, {"policy", "v4"}, {"stack", 40}, {"stacks", {50, 60}}},
                       "score_opening_pruned_until",
                       {{"table", {{"policy", "v4"}, {"stack", 40.0}, {"seat_stacks", {50.0, 60.0}}}}}},
        DriverArgsCase{"pruned_threads_zero_is_one",
                       {{"pruning", true}, {"threads", 0}},
                       "score_opening_pruned_until",
                       {{"plan", {{"threads", 1}}}}},
        DriverArgsCase{"pruned_threads_two",
                       {{"pruning", true}, {"threads", 2}},
                       "score_opening_pruned_until",
                       {{"plan", {{"threads", 2}}}}},
        // With an opponent in Fantasyland the pruned position driver runs even for an opening.
        DriverArgsCase{"pruned_position_with_fantasyland",
                       {{"pruning", true}, {"opponents", {kOpp}}, {"opponentFlCounts", {14}}},
                       "score_position_pruned_until",
                       {{"position", {{"tray", {0, 1, 2, 3, 4}}, {"hero_streets", 4},
                                      {"opponents", {kOpp}}}},
                        {"table", {{"fl_counts", {14}}, {"seat_stacks", json::array()},
                                   {"stack", 100.0}}},
                        {"plan", {{"shard", 0}, {"shards", 1}}}}},
        DriverArgsCase{"pruned_v3_runs_shards",
                       {{"pruning", true}, {"policy", "v3"}, {"worker", 1}, {"workers", 3},
                        {"samples", 10}},
                       "score_opening_shard_until",
                       {{"table", {{"policy", "v3"}}},
                        {"plan", {{"samples", 10}, {"shard", 1}, {"shards", 3}, {"crn", true}}}}},
        DriverArgsCase{"pruning_without_crn_runs_shards",
                       {{"pruning", true}, {"crn", false}},
                       "score_opening_shard_until",
                       {{"plan", {{"crn", false}, {"shard", 0}, {"shards", 1}}}}},
        DriverArgsCase{"samples_capped", {{"samples", 60000}}, "score_opening_shard_until",
                       {{"plan", {{"samples", 50000}}}}},
        DriverArgsCase{"samples_zero_is_one", {{"samples", 0}}, "score_opening_shard_until",
                       {{"plan", {{"samples", 1}}}}},
        DriverArgsCase{"workers_zero_is_one", {{"worker", 0}, {"workers", 0}},
                       "score_opening_shard_until", {{"plan", {{"shards", 1}}}}},
        // A street makes a position; its counts never reach the configured driver.
        DriverArgsCase{"street_one_position",
                       {{"street", 1}, {"tray", {5, 6, 7}},
                        {"hero", {{"top", {0}}, {"mid", {1, 2}}, {"bot", {3, 4}}}},
                        {"opponentFlCounts", {0, -1}}, {"stacks", {30}}},
                       "score_position_configured",
                       {{"position", {{"hero", {{"top", {0}}, {"mid", {1, 2}}, {"bot", {3, 4}}}},
                                      {"tray", {5, 6, 7}}, {"hero_streets", 3}}},
                        {"table", {{"fl_counts", json::array()}, {"seat_stacks", {30.0}}}},
                        {"calibration", false}}},
        DriverArgsCase{"two_empty_opponents",
                       {{"opponents", {kOpp, kOpp}}},
                       "score_position_configured",
                       {{"position", {{"hero_streets", 4}, {"opponents", {kOpp, kOpp}}}}}},
        DriverArgsCase{"street_before_first", {{"street", -1}}, "score_position_configured",
                       {{"position", {{"hero_streets", 4}}}}},
        DriverArgsCase{"street_past_last", {{"street", 5}}, "score_position_configured",
                       {{"position", {{"hero_streets", 0}}}}},
        DriverArgsCase{"dead_cards_and_known_discards",
                       {{"street", 2}, {"discards", {40}},
                        {"opponents", {kPlacedOpp, kOpp}},
                        {"opponentDiscards", {{41, 42}, json::array()}}, {"unknownDiscards", 3}},
                       "score_position_configured",
                       {{"position", {{"dead", {40, 41, 42}}, {"known_discards", {2, 0}},
                                      {"unknown_discards", 3}, {"hero_streets", 2},
                                      {"opponents", {kPlacedOpp, kOpp}}}}}},
        // An opponent in Fantasyland: the aware driver with the single stack as seat stacks.
        DriverArgsCase{"fantasyland_seat_stacks_from_stack",
                       {{"opponents", {kOpp}}, {"opponentFlCounts", {14}}, {"stack", 70},
                        {"stacks", json::array()}, {"worker", 1}, {"workers", 2}},
                       "score_position_fantasyland_until",
                       {{"table", {{"seat_stacks", {70.0}}, {"fl_counts", {14}}}},
                        {"plan", {{"shard", 1}, {"shards", 2}}}}},
        DriverArgsCase{"fantasyland_default_stack",
                       {{"opponents", {kOpp}}, {"opponentFlCounts", {0, 14}}},
                       "score_position_fantasyland_until",
                       {{"table", {{"seat_stacks", {100.0}}}}}},
        DriverArgsCase{"fantasyland_stacks_as_sent",
                       {{"opponents", {kOpp}}, {"opponentFlCounts", {14}}, {"stacks", {40, 60}}},
                       "score_position_fantasyland_until",
                       {{"table", {{"seat_stacks", {40.0, 60.0}}}}}},
        DriverArgsCase{"measured_multipliers",
                       {{"mode", "progressive"}, {"flMultipliers", {{"15", 1.5}}}},
                       "score_opening_shard_until",
                       {{"rules", {{"id", "progressive"}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lines, MeasuredMultipliersReachTheRules) {
  auto [driver, args] = driver_for(opening({{"flMultipliers", {{"14", 1.25}}}}));
  bool found = false;
  for (const auto& row : args["rules"]["multipliers"]) {
    // Each row is a pair of card count and multiplier. JSON object keys are strings, so the "14"
    // of the request has to arrive as the number 14. Rows with another count leave found as it
    // was.
    if (row[0] == 14) found = row[1] == 1.25;
  }
  EXPECT_TRUE(found) << args["rules"].dump();
}

TEST_F(Lines, ThreadsNeverExceedTheMachine) {
  // 4000000000 fits an unsigned 32-bit integer but not a signed one, so a careless narrowing would
  // show up as a negative count instead of the processor limit.
  auto [driver, args] = driver_for(opening({{"pruning", true}, {"threads", 4000000000u}}));
  EXPECT_EQ(args["plan"]["threads"], kProcessors);
}

ro::CandidateScore line(std::vector<uint8_t> top, std::vector<uint8_t> mid,
                        std::vector<uint8_t> bot, int32_t discard, uint32_t n, double sum) {
  ro::CandidateScore s;
  s.top = std::move(top);
  s.mid = std::move(mid);
  s.bot = std::move(bot);
  s.discard = discard;
  s.n = n;
  s.sum = sum;
  // The mean is derived as 6.0 / 4 = 1.5 or -4.5 / 9 = -0.5; a line without samples gets 0 instead
  // of a division by zero.
  s.ev = n ? sum / n : 0.0;
  s.sum2 = 2.5;
  // The values from here to winB all differ, so two members swapped in the reply would change its
  // text.
  s.foul = 1;
  s.oppFoul = 2;
  s.flq = 3;
  s.roy = 4;
  s.rowPts = 5;
  s.royNet = 6;
  s.flNet = 7;
  s.winT = 8;
  s.winM = 9;
  s.winB = 10;
  return s;
}

TEST_F(Lines, ReplyCopiesEveryMemberAndAddsDead) {
  // The reply's "samples" is the larger count, 9, and not the sum of 4 and 9. "best" is 0 because
  // 1.5 beats -0.5.
  engines.scores = {line({0}, {1}, {2}, 3, 4, 6.0), line({}, {1, 2}, {0}, -1, 9, -4.5)};
  // The flag is worked out from each line's board: here it marks the second line, whose top row is
  // empty.
  engines.dead = [](const corvane_lib::Board& b) { return b.top.empty(); };
  EXPECT_EQ(ok("solve_trainer_lines", opening()),
            R"({"samples":9,"lines":[)"
            R"({"top":[0],"mid":[1],"bot":[2],"discard":3,"ev":1.5,"n":4,"sum":6.0,"sum2":2.5,)"
            R"("foul":1.0,"oppFoul":2.0,"flq":3.0,"roy":4.0,"rowPts":5.0,"royNet":6.0,)"
            R"("flNet":7.0,"winT":8.0,"winM":9.0,"winB":10.0,"dead":false},)"
            R"({"top":[],"mid":[1,2],"bot":[0],"discard":-1,"ev":-0.5,"n":9,"sum":-4.5,)"
            R"("sum2":2.5,"foul":1.0,"oppFoul":2.0,"flq":3.0,"roy":4.0,"rowPts":5.0,)"
            R"("royNet":6.0,"flNet":7.0,"winT":8.0,"winM":9.0,"winB":10.0,"dead":true}],)"
            R"("pruned":[],"best":0})");
}

TEST_F(Lines, PrunedDriverReportsItsPrunedIndices) {
  engines.pruned = {{line({0}, {}, {}, -1, 5, 1.0), line({}, {0}, {}, -1, 2, 1.0)}, {1}};
  std::string reply = ok("solve_trainer_lines", opening({{"pruning", true}}));
  EXPECT_EQ(json::parse(reply)["pruned"], json({1}));
  EXPECT_EQ(json::parse(reply)["samples"], 5);
  // The dropped line's value (0.5 from 2 samples) is above the kept one's (0.2): never the best.
  EXPECT_EQ(json::parse(reply)["best"], 0);
}

// A pair reaches every driver with the pair-only flag and a place for the sums; pair-only answers
// the sums alone. A pair the request cannot have is refused, before any driver runs when the
// request shows it.
TEST_F(Lines, APairReachesEveryDriver) {
  engines.scores = {line({0}, {1}, {2}, 3, 4, 6.0), line({}, {1, 2}, {0}, -1, 4, -4.5)};
  // The pruned driver gives the same two lines with none dropped, so one expected reply fits all
  // four drivers.
  engines.pruned = {engines.scores, {}};
  const json street = {{"street", 1}, {"tray", {5, 6, 7}},
                       {"hero", {{"top", {0}}, {"mid", {1, 2}}, {"bot", {3, 4}}}}};
  struct Case {
    const char* name;
    json extra;
    const char* driver;
  };
  const Case cases[] = {
      {"the race", {{"pruning", true}}, "score_opening_pruned_until"},
      {"a Precise shard", {{"pruning", true}, {"policy", "v3"}, {"worker", 1}, {"workers", 3}},
       "score_opening_shard_until"},
      {"a position", street, "score_position_configured"},
      {"a Fantasyland seat", {{"opponents", {kOpp}}, {"opponentFlCounts", {14}}},
       "score_position_fantasyland_until"},
  };
  for (const Case& c : cases) {
    for (bool only : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (only ? ", pair only" : ""));
      json extra = c.extra;
      extra["pair"] = {1, 0};
      if (only) extra["pairOnly"] = true;
      // driver_for insists on exactly one recorded call, so the calls of the previous round have
      // to go first.
      engines.forget();
      auto [driver, args] = driver_for(opening(extra));
      EXPECT_EQ(driver, c.driver);
      // The pair is sent as 1, 0 and must arrive in that order, not sorted. "out" is true in both
      // modes: the sums have a place to go even when the lines are wanted too.
      EXPECT_EQ(args["plan"]["pair"],
                json({{"first", 1}, {"second", 0}, {"only", only}, {"out", true}}));
      if (!only) continue;
      engines.forget();
      // The engine still returned two lines with 4 samples each, which is where "samples" comes
      // from, but the lines and the best index are held back. The pair sums stay at zero because
      // the fake engine adds nothing to them.
      EXPECT_EQ(ok("solve_trainer_lines", opening(extra)),
                R"({"samples":4,"lines":[],"pruned":[],"best":null,"pairN":0,"pairSum":0.0,"pairSum2":0.0})");
    }
  }
  engines.forget();
  struct Refused {
    json extra;
    std::string_view message;
    size_t driver_calls;  // a line beyond the list is known once the driver has listed them
  };
  // The first four rows contradict themselves: a pair without common deals, pairOnly without a
  // pair, or a pair with one index. In the last row index 2 is one past the two lines the engine
  // lists, so one driver call has already been made.
  const Refused refused[] = {
      {{{"pair", {1, 0}}, {"crn", false}}, corvane_lib::kPairCommonDealsMessage, 0},
      {{{"pair", {1, 0}}, {"crn", false}, {"pruning", true}}, corvane_lib::kPairCommonDealsMessage, 0},
      {{{"pairOnly", true}}, corvane_lib::kPairLinesMessage, 0},
      {{{"pair", {1}}}, corvane_lib::kPairLinesMessage, 0},
      {{{"pair", {0, 2}}}, corvane_lib::kPairLinesMessage, 1},
  };
  for (const Refused& r : refused) {
    engines.forget();
    const json reply = json::parse(error("solve_trainer_lines", opening(r.extra)));
    EXPECT_EQ(reply["message"], r.message) << r.extra.dump();
    EXPECT_EQ(engines.calls().size(), r.driver_calls) << r.extra.dump();
  }
}

TEST_F(Lines, AmongEqualValuesTheBestIsALineThatDoesNotFoulForCertain) {
  // All three lines are worth -24 / 4 = -6, so the value cannot decide. The first two have an
  // empty bottom row and count as dead, which leaves index 2.
  engines.scores = {line({0}, {}, {}, 5, 4, -24.0), line({}, {0}, {}, 6, 4, -24.0),
                    line({}, {}, {0}, 7, 4, -24.0)};
  engines.dead = [](const corvane_lib::Board& b) { return b.bot.empty(); };
  EXPECT_EQ(json::parse(ok("solve_trainer_lines", opening()))["best"], 2);
  // With every line dead the preference has nothing to choose from, and the first of the equal
  // lines wins.
  engines.dead = [](const corvane_lib::Board&) { return true; };
  EXPECT_EQ(json::parse(ok("solve_trainer_lines", opening()))["best"], 0);
}

TEST_F(Lines, NoCandidateLines) {
  // The fake engines have no scores set, so they return empty lists. "best" must then be null,
  // since 0 would point at a line that does not exist. The second request checks the same for the
  // pruned driver.
  EXPECT_EQ(ok("solve_trainer_lines", opening()),
            R"({"samples":0,"lines":[],"pruned":[],"best":null})");
  EXPECT_EQ(ok("solve_trainer_lines", opening({{"pruning", true}})),
            R"({"samples":0,"lines":[],"pruned":[],"best":null})");
}

TEST_F(Lines, StoppedGateAnswersCancelledWithoutPartialLines) {
  engines.scores = {line({0}, {}, {}, -1, 1, 1.0)};
  // The hook runs inside the driver and gives the panel to job 8, so the gate of job 7 finds that
  // it has lost its claim. Each request claims the panel again first, which lets the loop repeat
  // the takeover.
  engines.during = [&](const std::string&) { state.panel(corvane_lib::Panel::Trainer).claim(8); };
  for (bool pruning : {false, true}) {
    EXPECT_EQ(error("solve_trainer_lines", opening({{"job", 7}, {"pruning", pruning}})),
              kCancelledText);
  }
  EXPECT_TRUE(host.events().empty());
}

TEST_F(Lines, UnknownFormatCallsNoEngineAndSendsNoEvent) {
  // An earlier job holds the panel, so the 5 checked at the end can only come from the refused
  // request's own claim.
  state.panel(corvane_lib::Panel::Trainer).claim(3);
  EXPECT_EQ(error("solve_trainer_lines", opening({{"mode", "Pineapple"}, {"job", 5}})),
            invalid("Unknown OFC format."));
  EXPECT_TRUE(engines.calls().empty());
  EXPECT_TRUE(host.events().empty());
  EXPECT_EQ(state.panel(corvane_lib::Panel::Trainer).value(), 5u) << "claimed before the body";
}

TEST_F(Lines, GateCountsThisWorkersShare) {
  // 1000 samples over 3 workers leave 333 for worker 1, since the one left over goes elsewhere.
  // The fake passes the gate once for each of them.
  engines.gate_calls = 333;
  ok("solve_trainer_lines", opening({{"job", 4}, {"samples", 1000}, {"workers", 3},
                                     {"worker", 1}}));
  std::vector<uint64_t> done = host.done_values();
  // Fifteen events fit the first sample, then thirteen steps of 24 from 24 to 13 * 24 = 312, then
  // the end at 333, which is reported although it is not a multiple of 24.
  ASSERT_EQ(done.size(), 15u);
  EXPECT_EQ(done.front(), 1u);
  EXPECT_EQ(done[1], 24u);
  EXPECT_EQ(done[13], 312u);
  EXPECT_EQ(done.back(), 333u);
  EXPECT_EQ(host.events().back().payload,
            R"({"done":333,"job":4,"panel":"trainer","total":333,"worker":1})");
}

TEST_F(Lines, SnapshotsBecomeEventsAndTheSlotIsClearedAfter) {
  ro::LineSnap snap;
  snap.board = {{0}, {1}, {}};
  snap.sum = 1.5;
  snap.sum2 = 2.25;
  snap.n = 1;
  engines.snapshot = {snap};
  // With no gate calls there is no ordinary progress, so the single event must come from the
  // snapshot. Its "done" is the snapshot's n.
  engines.gate_calls = 0;
  ok("solve_trainer_lines", opening({{"pruning", true}, {"job", 9}, {"worker", 0}}));
  auto events = host.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "solver-progress");
  EXPECT_EQ(events[0].payload,
            R"({"done":1,"job":9,"lines":[{"bot":[],"discard":-1,"mid":[1],"n":1,"sum":1.5,)"
            R"("sum2":2.25,"top":[0]}],"panel":"trainer","total":2,"worker":0})");
  // The slot is asked through a free function and belongs to no object of this test, so a handler
  // left installed would still be there for the next request.
  EXPECT_FALSE(ro::line_snapshot_installed());
}

TEST_F(Lines, EngineFailureAnswersThreadStoppedAndClearsTheSlot) {
  engines.during = [](const std::string&) {
    // Without this check the final one would also pass if no handler had ever been installed. The
    // throw then takes the failure path, where the slot must be cleared just as after a normal
    // return.
    EXPECT_TRUE(ro::line_snapshot_installed());
    throw std::runtime_error("engine failed");
  };
  EXPECT_EQ(error("solve_trainer_lines", opening({{"pruning", true}})), kThreadStoppedText);
  EXPECT_FALSE(ro::line_snapshot_installed());
}

}  // namespace
}  // namespace corvane_test
