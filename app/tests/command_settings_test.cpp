#include "command_settings.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "corvane_lib/json_text.hpp"

namespace corvane_lib {
namespace {

using nlohmann::json;
using ofc_engine::Policy;

template <class T>
T read(const std::string& text) {
  auto r = read_record<T>(json::parse(text));
  if (auto* e = std::get_if<ReadError>(&r)) {
    ADD_FAILURE() << text << " -> " << e->message;
    return T{};
  }
  return std::get<T>(r);
}

// A line-values request: five tray cards, empty hero rows, street 0, plus `extra` members.
LinesBody lines(const std::string& extra) {
  return read<LinesBody>(
      R"({"mode":"pineapple","tray":[0,1,2,3,4],"hero":{"top":[],"mid":[],"bot":[]},)"
      R"("street":0,"fl":0,"seed":1)" +
      extra + "}");
}

const std::string kEmptyOpp = R"({"top":[],"mid":[],"bot":[]})";

struct DriverCase {
  const char* name;
  std::string extra;
  LinesDriver driver;
  int32_t streets_left;
  Policy policy;
};

class LinesDrivers : public ::testing::TestWithParam<DriverCase> {};

TEST_P(LinesDrivers, PicksTheFirstMatchingDriver) {
  const DriverCase& c = GetParam();
  LinesPlan plan = plan_lines(lines(c.extra));
  EXPECT_EQ(plan.driver, c.driver);
  EXPECT_EQ(plan.streets_left, c.streets_left);
  EXPECT_EQ(plan.policy, c.policy);
}

using D = LinesDriver;
INSTANTIATE_TEST_SUITE_P(
    Cases, LinesDrivers,
    ::testing::Values(
        DriverCase{"pruned_defaults_v5", R"(,"pruning":true)", D::OpeningPruned, 4, Policy::v5},
        DriverCase{"pruned_v4", R"(,"pruning":true,"policy":"v4")", D::OpeningPruned, 4,
                   Policy::v4},
        DriverCase{"pruned_v3_shards", R"(,"pruning":true,"policy":"v3")", D::OpeningShard, 4,
                   Policy::v3},
        DriverCase{"pruned_V5_case", R"(,"pruning":true,"policy":"V5")", D::OpeningShard, 4,
                   Policy::other},
        DriverCase{"pruned_without_crn", R"(,"pruning":true,"crn":false)", D::OpeningShard, 4,
                   Policy::v5},
        DriverCase{"plain_opening", "", D::OpeningShard, 4, Policy::v5},
        DriverCase{"street_1", R"(,"street":1)", D::PositionConfigured, 3, Policy::v5},
        DriverCase{"street_minus_1", R"(,"street":-1)", D::PositionConfigured, 4, Policy::v5},
        DriverCase{"street_5", R"(,"street":5)", D::PositionConfigured, 0, Policy::v5},
        DriverCase{"street_max", R"(,"street":2147483647)", D::PositionConfigured, 0, Policy::v5},
        DriverCase{"one_empty_opponent", R"(,"opponents":[)" + kEmptyOpp + "]", D::OpeningShard, 4,
                   Policy::v5},
        DriverCase{"two_empty_opponents", R"(,"opponents":[)" + kEmptyOpp + "," + kEmptyOpp + "]",
                   D::PositionConfigured, 4, Policy::v5},
        DriverCase{"opponent_with_cards", R"(,"opponents":[{"top":[9],"mid":[],"bot":[]}])",
                   D::PositionConfigured, 4, Policy::v5},
        DriverCase{"opponent_fl", R"(,"opponentFlCounts":[0,14])", D::PositionFantasyland, 4,
                   Policy::v5},
        DriverCase{"opponent_fl_zero", R"(,"opponentFlCounts":[0,0])", D::OpeningShard, 4,
                   Policy::v5},
        DriverCase{"opponent_fl_negative", R"(,"opponentFlCounts":[-1])", D::OpeningShard, 4,
                   Policy::v5},
        DriverCase{"pruned_beats_fl", R"(,"opponentFlCounts":[0,14],"pruning":true,"policy":"v4")",
                   D::PositionPruned, 4, Policy::v4},
        DriverCase{"pruned_position", R"(,"pruning":true,"street":2)", D::PositionPruned, 2,
                   Policy::v5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinesPlanTest, HeroCardsOrAShortTrayMakeAPosition) {
  LinesBody hero = lines("");
  hero.hero.mid = {7};
  EXPECT_FALSE(plan_lines(hero).opening);
  EXPECT_EQ(plan_lines(hero).driver, LinesDriver::PositionConfigured);
  LinesBody tray = lines("");
  tray.tray = {0, 1, 2, 3};
  EXPECT_FALSE(plan_lines(tray).opening);
  EXPECT_TRUE(plan_lines(lines("")).opening);
}

TEST(LinesPlanTest, DeadCardsAndKnownDiscards) {
  LinesPlan plan = plan_lines(
      lines(R"(,"discards":[40],"opponentDiscards":[[41,42],[],[43]],"unknownDiscards":2)"));
  EXPECT_EQ(plan.dead, (std::vector<uint8_t>{40, 41, 42, 43}));
  EXPECT_EQ(plan.known_discards, (std::vector<uint32_t>{2, 0, 1}));
  EXPECT_EQ(plan.unknown_discards, 2u);
  LinesPlan none = plan_lines(lines(""));
  EXPECT_TRUE(none.dead.empty());
  EXPECT_TRUE(none.known_discards.empty());
}

TEST(LinesPlanTest, StacksThreadsAndSeatStacks) {
  struct Case {
    std::string extra;
    uint32_t threads;
    std::vector<double> stacks, seat_stacks;
  };
  const Case cases[] = {
      {"", 1, {}, {100.0}},
      {R"(,"threads":0,"stack":40)", 1, {}, {40.0}},
      {R"(,"threads":6,"stacks":[])", 6, {}, {100.0}},
      {R"(,"stacks":[50,60],"stack":40)", 1, {50, 60}, {50, 60}},
  };
  for (const auto& c : cases) {
    LinesPlan plan = plan_lines(lines(c.extra));
    EXPECT_EQ(plan.threads, c.threads) << c.extra;
    EXPECT_EQ(plan.stacks, c.stacks) << c.extra;
    EXPECT_EQ(plan.seat_stacks, c.seat_stacks) << c.extra;
  }
}

TEST(ShortCommands, OpeningPolicyAndCards) {
  EXPECT_EQ(opening_policy(""), Policy::v5);
  EXPECT_EQ(opening_policy("v2"), Policy::v2);
  EXPECT_EQ(opening_policy("V2"), Policy::other);
  EXPECT_EQ(first_card_outside({52, 53, 0, 1, 2}, 54), std::nullopt);
  EXPECT_EQ(first_card_outside({0, 1, 2, 3, 52}, 52), std::optional<size_t>(4));
  EXPECT_EQ(first_card_outside({60, 255}, 54), std::optional<size_t>(0));
  CardList unseen = unseen_cards({5, 0, 51, 5}, 52);
  ASSERT_EQ(unseen.size(), 49u);
  EXPECT_EQ(unseen.front(), 1);
  EXPECT_EQ(unseen.back(), 50);
  EXPECT_TRUE(std::is_sorted(unseen.begin(), unseen.end()));
  EXPECT_EQ(unseen_cards({}, 54).size(), 54u);
}

TEST(ShortCommands, TrainerOpeningSettings) {
  struct Case {
    std::string extra;
    Policy policy;
    double stack;
    uint32_t samples;
  };
  const Case cases[] = {
      {"", Policy::v5, 100.0, 1},
      {R"(,"samples":0,"policy":"")", Policy::other, 100.0, 1},
      {R"(,"samples":500,"stack":25.5)", Policy::v5, 25.5, 20},
      {R"(,"samples":20,"policy":"v1")", Policy::v1, 100.0, 20},
      {R"(,"samples":7)", Policy::v5, 100.0, 7},
  };
  for (const auto& c : cases) {
    auto s = trainer_opening_settings(
        read<TrainerBody>(R"({"mode":"x","cards":[0,1,2,3,4],"fl":0,"seed":1)" + c.extra + "}"));
    EXPECT_EQ(s.policy, c.policy) << c.extra;
    EXPECT_EQ(s.stack, c.stack) << c.extra;
    EXPECT_EQ(s.samples, c.samples) << c.extra;
  }
}

TEST(ShortCommands, SortBestFirstIsStableAndSafeWithNaN) {
  struct Item {
    double ev;
    int id;
  };
  auto ev = [](const Item& i) { return i.ev; };
  std::vector<Item> items = {{1, 0}, {3, 1}, {3, 2}, {2, 3}, {-1, 4}, {3, 5}};
  sort_best_first(items, ev);
  std::vector<int> ids;
  for (const auto& i : items) ids.push_back(i.id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 5, 3, 0, 4}));

  // NaN never moves ahead and nothing moves past it.
  const double nan = std::nan("");
  std::vector<Item> with_nan = {{1, 0}, {nan, 1}, {5, 2}, {2, 3}};
  sort_best_first(with_nan, ev);
  ids.clear();
  for (const auto& i : with_nan) ids.push_back(i.id);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3}));
}

TEST(ShortCommands, FantasylandEffort) {
  struct Case {
    std::optional<std::string> precision;
    bool mid_high;
    uint32_t hands, bottoms, mids;
  };
  const Case cases[] = {
      {std::nullopt, true, 4000, 60, 20}, {"high", true, 8000, 100, 35},
      {"High", true, 4000, 60, 20},       {"maximum", true, 15000, 160, 55},
      {"maximum", false, 15000, 0, 0},    {"", false, 4000, 0, 0},
      {"exact", true, 15000, 160, 55},    {"exact", false, 15000, 0, 0},
      {"EXACT", true, 4000, 60, 20},
  };
  for (const auto& c : cases) {
    auto e = fantasyland_effort(c.precision, c.mid_high);
    EXPECT_EQ(e.exact, c.precision == "exact") << c.precision.value_or("<none>");
    EXPECT_EQ(e.calibration_hands, c.hands) << c.precision.value_or("<none>");
    EXPECT_EQ(e.bottoms, c.bottoms);
    EXPECT_EQ(e.mids, c.mids);
  }
}

TEST(ShortCommands, BaselineSettings) {
  struct Case {
    std::string extra;
    uint32_t hands, players, worker, workers, from;
  };
  const Case cases[] = {
      {"", 200, 2, 0, 1, 0},
      {R"(,"hands":0)", 1, 2, 0, 1, 0},
      {R"(,"hands":20000000)", 10000000, 2, 0, 1, 0},
      {R"(,"hands":300,"from":500)", 300, 2, 0, 1, 300},
      {R"(,"hands":0,"from":5)", 1, 2, 0, 1, 1},
      {R"(,"workers":0,"worker":3)", 200, 2, 3, 0, 0},
      {R"(,"players":3)", 200, 3, 0, 1, 0},
      {R"(,"players":200)", 200, 3, 0, 1, 0},
      {R"(,"players":1)", 200, 2, 0, 1, 0},
  };
  for (const auto& c : cases) {
    auto s = baseline_settings(read<BaselineBody>(R"({"mode":"x","fl":0,"seed":1)" + c.extra + "}"));
    EXPECT_EQ(s.hands, c.hands) << c.extra;
    EXPECT_EQ(s.players, c.players) << c.extra;
    EXPECT_EQ(s.worker, c.worker) << c.extra;
    EXPECT_EQ(s.workers, c.workers) << c.extra;
    EXPECT_EQ(s.from, c.from) << c.extra;
  }
}

TEST(ShortCommands, TaiwanesePolicyAndThreads) {
  EXPECT_EQ(taiwanese_policy("homerun"), 1u);
  EXPECT_EQ(taiwanese_policy("bottom"), 2u);
  EXPECT_EQ(taiwanese_policy("random"), 3u);
  EXPECT_EQ(taiwanese_policy("Homerun"), 0u);
  EXPECT_EQ(taiwanese_policy(""), 0u);
  EXPECT_EQ(taiwanese_threads(std::nullopt, 8), 8u);
  EXPECT_EQ(taiwanese_threads(std::nullopt, 0), 1u);
  EXPECT_EQ(taiwanese_threads(0, 8), 1u);
  EXPECT_EQ(taiwanese_threads(64, 8), 8u);
  EXPECT_EQ(taiwanese_threads(3, 8), 3u);
  EXPECT_EQ(taiwanese_threads(18446744073709551615ull, 8), 8u);
  EXPECT_GE(logical_processors(), 1u);
}

TEST(FantasylandCommands, GradeSettings) {
  struct Case {
    std::string extra;
    bool mid_high;
    uint32_t players, calib;
    double stay;
    uint32_t bottoms, mids;
    std::vector<double> stacks;
  };
  const Case cases[] = {
      {"", true, 2, 4000, 8.0, 60, 20, {100, 100}},
      {R"(,"players":5)", true, 3, 4000, 16.0, 60, 20, {100, 100, 100}},
      {R"(,"players":0)", true, 2, 4000, 8.0, 60, 20, {100, 100}},
      {R"(,"players":1,"calib":10)", true, 2, 50, 8.0, 60, 20, {100, 100}},
      {R"(,"calib":100000)", false, 2, 4000, 8.0, 0, 0, {100, 100}},
      {R"(,"calib":0)", true, 2, 50, 8.0, 60, 20, {100, 100}},
      {R"(,"players":3,"stacks":[50])", true, 3, 4000, 16.0, 60, 20, {50}},
      {R"(,"stacks":[])", true, 2, 4000, 8.0, 60, 20, {}},
  };
  for (const auto& c : cases) {
    auto s = grade_settings(
        read<GradeBody>(R"({"mode":"x","cards":[],"rows":{"top":[],"mid":[],"bot":[]},"fl":8,"seed":1)" +
                        c.extra + "}"),
        c.mid_high);
    EXPECT_EQ(s.players, c.players) << c.extra;
    EXPECT_EQ(s.calibration_hands, c.calib) << c.extra;
    EXPECT_EQ(s.stay_value, c.stay) << c.extra;
    EXPECT_EQ(s.bottoms, c.bottoms) << c.extra;
    EXPECT_EQ(s.mids, c.mids) << c.extra;
    EXPECT_EQ(s.stacks, c.stacks) << c.extra;
  }
}

TEST(FantasylandCommands, CardsOutsideKeepRequestOrder) {
  ofc_engine::Board best{{1, 2, 3}, {4, 5, 6, 7, 8}, {9, 10, 11, 12, 13}};
  EXPECT_EQ(cards_outside({20, 1, 2, 3, 4, 15, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, best),
            (CardList{20, 15, 14}));
  EXPECT_TRUE(cards_outside({1, 2, 3}, best).empty());
}

TEST(FantasylandCommands, FlValueSettings) {
  struct Case {
    std::string extra;
    uint32_t players, calib, hands, iters, bottoms, mids;
    std::vector<double> stacks;
  };
  const Case cases[] = {
      {"", 2, 4000, 300, 2, 16, 8, {100, 100}},
      {R"(,"stacks":[50])", 2, 4000, 300, 2, 16, 8, {100, 100}},
      {R"(,"stacks":[50,60,70])", 2, 4000, 300, 2, 16, 8, {50, 60, 70}},
      {R"(,"players":3,"stacks":[50,60])", 3, 4000, 300, 2, 16, 8, {100, 100, 100}},
      {R"(,"hands":0,"iters":9,"bottoms":0,"mids":99)", 2, 4000, 1, 4, 1, 40, {100, 100}},
      {R"(,"calib":0,"hands":10000)", 2, 1, 3500, 2, 16, 8, {100, 100}},
      {R"(,"calib":30000,"bottoms":18446744073709551615,"mids":18446744073709551615)", 2, 25000,
       300, 2, 60, 40, {100, 100}},
  };
  for (const auto& c : cases) {
    auto s = fl_value_settings(read<FlValueBody>(R"({"mode":"x")" + c.extra + "}"));
    EXPECT_EQ(s.players, c.players) << c.extra;
    EXPECT_EQ(s.calibration_hands, c.calib) << c.extra;
    EXPECT_EQ(s.hands, c.hands) << c.extra;
    EXPECT_EQ(s.iterations, c.iters) << c.extra;
    EXPECT_EQ(s.bottoms, c.bottoms) << c.extra;
    EXPECT_EQ(s.mids, c.mids) << c.extra;
    EXPECT_EQ(s.stacks, c.stacks) << c.extra;
  }
  auto only_mode = fl_value_settings(read<FlValueBody>(R"({"mode":"x"})"));
  EXPECT_EQ(only_mode.fl, 0.0);
  EXPECT_EQ(only_mode.max_refantasy, 0u);
  EXPECT_TRUE(only_mode.opponent_counts.empty());
  auto given = fl_value_settings(
      read<FlValueBody>(R"({"mode":"x","maxRefantasy":4000000000,"fl":7.5,"opponentCounts":[15]})"));
  EXPECT_EQ(given.max_refantasy, 4000000000u);
  EXPECT_EQ(given.fl, 7.5);
  EXPECT_EQ(given.opponent_counts, (std::vector<int32_t>{15}));
}

ActBody act(const std::string& extra) {
  return read<ActBody>(
      R"({"kind":"score","mode":"pineapple","policy":"","cards":[],"unseen":[],"unseenStart":0,)"
      R"("streetsLeft":0,"fl":0,"seed":0)" +
      extra + "}");
}

TEST(TrainerAction, KindIsExact) {
  EXPECT_EQ(act_kind("fantasyland"), ActKind::Fantasyland);
  EXPECT_EQ(act_kind("analyze"), ActKind::Analyze);
  EXPECT_EQ(act_kind("initial"), ActKind::Initial);
  EXPECT_EQ(act_kind("street"), ActKind::Street);
  for (const char* other : {"score", "Analyze", "STREET", "", "initial "}) {
    EXPECT_EQ(act_kind(other), ActKind::Showdown) << other;
  }
}

TEST(TrainerAction, FantasylandAndShowdownStacks) {
  auto fl = act_fantasyland_settings(act(""));
  EXPECT_EQ(fl.stacks, (std::vector<double>{100, 100}));
  EXPECT_EQ(fl.players, 2u);
  EXPECT_EQ(fl.seat, 1u);
  auto given = act_fantasyland_settings(act(R"(,"stacks":[],"players":300,"seat":7)"));
  EXPECT_TRUE(given.stacks.empty());
  EXPECT_EQ(given.players, 300u) << "never narrowed before the engine's own clamp";
  EXPECT_EQ(given.seat, 7u);

  EXPECT_EQ(act_showdown_stacks(act(R"(,"stack":50)"), 2), (std::vector<double>{50, 50, 50}));
  EXPECT_EQ(act_showdown_stacks(act(R"(,"stack":50,"stacks":[])"), 2),
            (std::vector<double>{50, 50, 50}));
  EXPECT_EQ(act_showdown_stacks(act(R"(,"stacks":[40,60])"), 2), (std::vector<double>{40, 60}));
  EXPECT_EQ(act_showdown_stacks(act(""), 0), (std::vector<double>{100}));
}

TEST(TrainerAction, AnalysisReplyKeysInByteOrder) {
  ofc_engine::Analysis a;
  a.top.cat = 1;
  a.mid.cat = 4;
  a.bot.cat = 7;
  a.royalties = 19;
  a.fl_count = 15;
  a.foul = false;
  a.fl_qualifies = true;
  a.fl_double = false;
  EXPECT_EQ(json_text(analysis_reply(a)),
            R"({"bot":{"cat":7},"flCount":15,"flDouble":false,"flQ":true,"foul":false,)"
            R"("mid":{"cat":4},"roy":19,"top":{"cat":1}})");
}

}  // namespace
}  // namespace corvane_lib
