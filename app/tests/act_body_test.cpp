// trainer_act on fake engines: each action's engine call and its sorted-key reply.
#include <gtest/gtest.h>

#include "body_fixture.hpp"

namespace corvane_test {
namespace {

using nlohmann::json;

// A board part way through: two cards on top and three in each other row.
const json kBoard = rows({0, 1}, {2, 3, 4}, {5, 6, 7});
const json kOpponentBoard = rows({20, 21}, {22, 23, 24}, {25, 26, 27});

// Every key ActBody requires, whatever the action.
json act(const std::string& kind, const json& extra = json::object()) {
  // `extra` replaces members of the same name, so each test states only what differs from this
  // base.
  return with({{"kind", kind},
               {"mode", "pineapple"},
               {"policy", "v2"},
               {"cards", {20, 21, 22}},
               {"unseen", {30, 31, 32, 33, 34, 35}},
               {"unseenStart", 2},
               {"streetsLeft", 1},
               {"fl", 6},
               {"seed", 17}},
              extra);
}

class Act : public BodyTest {};

TEST_F(Act, StreetPlaysTheCurrentBoard) {
  // The fake's canned answer puts 20 on top and 21 at the bottom and leaves 22 out. The reply
  // lists bot, mid, top because its keys are sorted.
  engines.street_board = {{0, 1, 20}, {2, 3, 4}, {5, 6, 7, 21}};
  EXPECT_EQ(ok("trainer_act", act("street", {{"rows", kBoard}})),
            R"({"bot":[5,6,7,21],"mid":[2,3,4],"top":[0,1,20]})");
  json a = engines.only("policy_street");
  EXPECT_EQ(a["policy"], "v2");
  EXPECT_EQ(a["board"], kBoard);
  EXPECT_EQ(a["street"], json({20, 21, 22}));
  EXPECT_EQ(a["streets_left"], 1);
  // JSON numbers compare by value, so the 6 sent equals 6.0 here.
  EXPECT_EQ(a["fl"], 6.0);
  EXPECT_EQ(a["unseen"], json({30, 31, 32, 33, 34, 35}));
  EXPECT_EQ(a["unseen_start"], 2);
  EXPECT_EQ(a["rng"], 17);
}

TEST_F(Act, InitialPlacesFiveCardsWithLookahead) {
  engines.initial_board = {{20}, {21, 22}, {23, 24}};
  std::string reply =
      ok("trainer_act", act("initial", {{"cards", {20, 21, 22, 23, 24}}, {"unseenStart", 6}}));
  EXPECT_EQ(reply, R"({"bot":[23,24],"mid":[21,22],"top":[20]})");
  json a = engines.only("policy_initial");
  EXPECT_EQ(a["lookahead"], true);
  EXPECT_EQ(a["unseen_start"], 6);
  EXPECT_EQ(a["rng"], 17);
  // The same request answers the same board.
  EXPECT_EQ(ok("trainer_act", act("initial", {{"cards", {20, 21, 22, 23, 24}}})), reply);
}

TEST_F(Act, FantasylandDefaultsAndReply) {
  // The members are top, middle, bottom, discard, stay and fallback: 3 + 5 + 5 cards placed and 13
  // discarded make up the hand of 14. The final false comes back as forcedFoul.
  engines.rollout_fantasyland = {{0, 1, 2}, {3, 4, 5, 6, 7}, {8, 9, 10, 11, 12}, {13}, true, false};
  json hand = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  EXPECT_EQ(ok("trainer_act", act("fantasyland", {{"cards", hand}})),
            R"({"discard":[13],"forcedFoul":false,"rows":{"bot":[8,9,10,11,12],)"
            R"("mid":[3,4,5,6,7],"top":[0,1,2]},"stay":true})");
  json a = engines.only("solve_rollout_fantasyland");
  // The request gives no stacks, players or seat, so these are the defaults: 100 for each of two
  // players, seat 1.
  EXPECT_EQ(a["stacks"], json({100.0, 100.0}));
  EXPECT_EQ(a["players"], 2);
  EXPECT_EQ(a["seat"], 1);
  EXPECT_EQ(a["seed"], 17);
  EXPECT_EQ(a["fl"], 6.0);
  EXPECT_EQ(a["hand"], hand);

  struct Case {
    json extra;
    unsigned players;
    size_t seat;
    json stacks;
  };
  // The player count is held to 2 or 3: 4294967298 becomes 3, where cutting it to 32 bits would
  // give 2, and 1 becomes 2. Stacks that are given pass through as they are, even an empty list or
  // a single entry for two players.
  const Case cases[] = {
      {{{"players", 3}, {"seat", 2}, {"stacks", json::array()}}, 3, 2, json::array()},
      {{{"players", 4294967298u}}, 3, 1, {100.0, 100.0}},  // 2^32 + 2 seats three, not two
      {{{"players", 1}, {"stacks", {40}}}, 2, 1, {40.0}},
  };
  for (const auto& c : cases) {
    // Clears the calls of the previous round, so that `only` sees just this one.
    engines.forget();
    ok("trainer_act", act("fantasyland", with({{"cards", hand}}, c.extra)));
    json b = engines.only("solve_rollout_fantasyland");
    EXPECT_EQ(b["players"], c.players) << c.extra.dump();
    EXPECT_EQ(b["seat"], c.seat);
    EXPECT_EQ(b["stacks"], c.stacks);
  }
}

TEST_F(Act, FallbackIsAForcedFoul) {
  // Only the fallback flag is set, which shows that forcedFoul follows the engine's flag and not
  // the cards in the rows.
  engines.rollout_fantasyland.fallback = true;
  json hand = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  EXPECT_EQ(json::parse(ok("trainer_act", act("fantasyland", {{"cards", hand}})))["forcedFoul"],
            true);
}

TEST_F(Act, AnalyzeReadsTheBoard) {
  // Three different categories, so that swapped rows would show in the reply. flDouble is not set
  // here and comes back false.
  engines.analysis.top.cat = 1;
  engines.analysis.mid.cat = 4;
  engines.analysis.bot.cat = 8;
  engines.analysis.royalties = 23;
  engines.analysis.fl_qualifies = true;
  engines.analysis.fl_count = 15;
  EXPECT_EQ(ok("trainer_act", act("analyze", {{"rows", kBoard}})),
            R"({"bot":{"cat":8},"flCount":15,"flDouble":false,"flQ":true,"foul":false,)"
            R"("mid":{"cat":4},"roy":23,"top":{"cat":1}})");
  EXPECT_EQ(engines.only("analyze_board")["board"], kBoard);
}

TEST_F(Act, ShowdownStacksAndReply) {
  // The two opponents differ in each field. The single oppFoul, oppRoy and oppFL carry the first
  // one's values (true, 0, false), while the plural lists carry both in order.
  engines.showdown_reply.net = -12.5;
  engines.showdown_reply.hero_royalties = 4;
  engines.showdown_reply.hero_fl = true;
  engines.showdown_reply.opp_foul = {true, false};
  engines.showdown_reply.opp_royalties = {0, 9};
  engines.showdown_reply.opp_fl = {false, true};
  json two = {kOpponentBoard, kEmptyRows};
  EXPECT_EQ(ok("trainer_act", act("score", {{"rows", kBoard}, {"opponents", two}, {"stack", 50}})),
            R"({"heroFL":true,"heroFoul":false,"heroRoy":4,"net":-12.5,"oppFL":false,)"
            R"("oppFLs":[false,true],"oppFoul":true,"oppFouls":[true,false],"oppRoy":0,)"
            R"("oppRoys":[0,9]})");
  json a = engines.only("showdown");
  // One `stack` of 50 is repeated for the hero and both opponents, giving three entries.
  EXPECT_EQ(a["stacks"], json({50.0, 50.0, 50.0}));
  EXPECT_EQ(a["opponents"], two);
  EXPECT_EQ(a["hero"], kBoard);
  EXPECT_EQ(a["fl"], 6.0);

  struct Case {
    json extra;
    json stacks;
  };
  // A non-empty `stacks` wins and passes unchanged, even with two entries for three players. An
  // empty one falls back to `stack`, unlike in the fantasyland action, and with neither each
  // player gets 100. Without opponents only the hero's entry remains.
  const Case cases[] = {
      {{{"opponents", two}, {"stacks", json::array()}, {"stack", 50}}, {50.0, 50.0, 50.0}},
      {{{"opponents", two}, {"stacks", {40, 60}}}, {40.0, 60.0}},
      {{{"opponents", two}}, {100.0, 100.0, 100.0}},
      {json::object(), {100.0}},
  };
  for (const auto& c : cases) {
    engines.forget();
    // A kind that matches no other action is scored as a showdown.
    ok("trainer_act", act("whatever", with({{"rows", kBoard}}, c.extra)));
    EXPECT_EQ(engines.only("showdown")["stacks"], c.stacks) << c.extra.dump();
  }
}

TEST_F(Act, ShowdownWithoutOpponents) {
  // With no first opponent to copy from, the single opponent fields fall back to false and 0, and
  // the lists are empty.
  EXPECT_EQ(ok("trainer_act", act("score", {{"rows", kBoard}})),
            R"({"heroFL":false,"heroFoul":false,"heroRoy":0,"net":0.0,"oppFL":false,)"
            R"("oppFLs":[],"oppFoul":false,"oppFouls":[],"oppRoy":0,"oppRoys":[]})");
}

TEST_F(Act, KindIsExactAndTheFormatComesFirst) {
  // The capital A matches no action, so the request falls through to the showdown and gets its
  // message about missing rows. The last request lacks rows too, yet its wrong mode is what gets
  // reported, so the format is checked earlier.
  EXPECT_EQ(error("trainer_act", act("Analyze")), invalid("Showdown needs the hero rows."));
  EXPECT_EQ(error("trainer_act", act("analyze")), invalid("Board analysis needs the three rows."));
  EXPECT_EQ(error("trainer_act", act("street")), invalid("A street play needs the current rows."));
  EXPECT_EQ(error("trainer_act", act("xyz", {{"mode", "Pineapple"}})),
            invalid("Unknown OFC format."));
  // Each of these requests is refused before an engine is reached.
  EXPECT_TRUE(engines.calls().empty());
}

TEST_F(Act, MeasuredMultipliersReachEveryAction) {
  ok("trainer_act", act("analyze", {{"rows", kBoard}, {"flMultipliers", {{"14", 2.5}}}}));
  // The text key "14" arrives as the number 14 in a [count, multiplier] pair. The test searches
  // for that pair, so other entries may stand beside it.
  json m = engines.only("analyze_board")["rules"]["multipliers"];
  EXPECT_NE(std::find(m.begin(), m.end(), json({14, 2.5})), m.end()) << m.dump();
}

TEST_F(Act, EngineFailureIsInternalAndTheNextCallWorks) {
  // The exception is thrown inside the engine call. The reply carries the fixed internal error
  // text and not "engine failed", and the second request shows that the same table and state still
  // work.
  engines.during = [](const std::string&) { throw std::logic_error("engine failed"); };
  EXPECT_EQ(error("trainer_act", act("analyze", {{"rows", kBoard}})), kWindowPanicText);
  engines.during = nullptr;
  ok("trainer_act", act("analyze", {{"rows", kBoard}}));
}

}  // namespace
}  // namespace corvane_test
