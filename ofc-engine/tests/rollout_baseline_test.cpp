/*
 * Pins how numbered hands are played into statistics and how those statistics are split, merged
 * and printed. Many runs go through run(), which fixes the seed, so two calls covering the same
 * hand numbers can be compared; add() folds partial results together, and the JSON text serves as
 * the equality test for whole distributions. The accumulators beneath a run are also fed chosen
 * boards, pairs and nets directly, which ties a wrong tally to its step. Results arrive as
 * optionals, empty when the go-on check refuses, and are dereferenced where that check lets the
 * run finish.
 */
#include "ofc_engine/rollout_baseline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rollout_test_util.hpp"

namespace rollout_test {
namespace {

// The seed is fixed and the go-on check never refuses, so callers may dereference the result at
// once. `hands` is the end of the hand numbers, not a count: hands 8 with from 7 plays hand 7
// alone.
std::optional<BaselineDistribution> run(const Rules& rules, uint32_t hands, unsigned players,
                                        uint32_t worker, uint32_t workers, uint32_t from,
                                        double fl = 0.0, std::vector<double> stacks = {}) {
  return baseline_span_until(rules,
                             BaselinePlan{.hands = hands,
                                          .players = players,
                                          .fl = fl,
                                          .seed = 2024,
                                          .worker = worker,
                                          .workers = workers,
                                          .from = from},
                             stacks, [] { return true; });
}

// Pieces add field by field; min and max combine over pieces that played.
BaselineDistribution add(BaselineDistribution a, const BaselineDistribution& b) {
  a.hands += b.hands;
  auto& s = a.stats;
  const auto& t = b.stats;
  // The two pointer lists are matched by position, so a new counter has to go into both at the
  // same place. One left out here keeps the first piece's value and breaks the comparison with the
  // whole run.
  int32_t* fields[] = {&s.hands,    &s.boards,  &s.foul,    &s.foulMid, &s.foulOrder,
                       &s.foulBoth, &s.fl,      &s.flTop,   &s.flMid,   &s.flDouble,
                       &s.stay,     &s.stayTop, &s.stayBot, &s.roy,     &s.royTop,
                       &s.royMid,   &s.royBot,  &s.scoop,   &s.oneFoul, &s.bothFoul};
  const int32_t* other[] = {&t.hands,    &t.boards,  &t.foul,    &t.foulMid, &t.foulOrder,
                            &t.foulBoth, &t.fl,      &t.flTop,   &t.flMid,   &t.flDouble,
                            &t.stay,     &t.stayTop, &t.stayBot, &t.roy,     &t.royTop,
                            &t.royMid,   &t.royBot,  &t.scoop,   &t.oneFoul, &t.bothFoul};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] += *other[i];
  // The class tables have fixed lengths, 6 for the top and 9 for the middle and bottom; the reply
  // test below checks the same sizes.
  for (size_t i = 0; i < 6; ++i) s.top[i] += t.top[i];
  for (size_t i = 0; i < 9; ++i) s.mid[i] += t.mid[i], s.bot[i] += t.bot[i];
  s.absNet += t.absNet;
  auto& v = a.variance;
  const auto& w = b.variance;
  // A piece without hands reports 0 for both extremes, which is no real net. Merging an empty
  // piece with one whose min is 2 must give 2, not min(0, 2) = 0, so each side's count is tested
  // first.
  if (w.n > 0) {
    v.min = v.n > 0 ? std::min(v.min, w.min) : w.min;
    v.max = v.n > 0 ? std::max(v.max, w.max) : w.max;
  }
  // Has to follow the extremes above, which still need the old count to tell whether this side had
  // played.
  v.n += w.n;
  v.sum += w.sum;
  v.sum2 += w.sum2;
  // A key the left side lacks starts at 0, so nets seen in just one piece are carried over with
  // their full count.
  for (const auto& [k, c] : w.histogram) v.histogram[k] += c;
  return a;
}

TEST(Baseline, ShardAndSpanSelection) {
  const Rules rules = rules_of(Mode::Pineapple);
  int calls = 0;
  const auto got = baseline_span_until(
      rules,
      BaselinePlan{.hands = 10, .players = 2, .seed = 2024, .worker = 1, .workers = 3, .from = 5},
      {}, [&] {
        ++calls;
        return true;
      });
  ASSERT_TRUE(got);
  // The go-on check is asked for the worker's skipped hands too, so hands 1 and 4, below `from`,
  // count as calls though they add nothing to the result.
  EXPECT_EQ(calls, 3);  // hand numbers 1, 4, 7; only 7 is played
  EXPECT_EQ(got->hands, 1u);
  // The same hand 7, played alone.
  EXPECT_EQ(to_json(*got), to_json(*run(rules, 8, 2, 0, 1, 7)));
  // Workers 0 plays as one worker; worker 4 of 3 as worker 1.
  EXPECT_EQ(to_json(*run(rules, 7, 2, 0, 0, 0)), to_json(*run(rules, 7, 2, 0, 1, 0)));
  // The worker number wraps round the worker count: 4 modulo 3 is 1, so both calls play hands 1, 4
  // and 7.
  EXPECT_EQ(to_json(*run(rules, 10, 2, 4, 3, 0)), to_json(*run(rules, 10, 2, 1, 3, 0)));
}

TEST(Baseline, UncheckedFormsAreTheSpanWithoutStacks) {
  const Rules rules = rules_of(Mode::Progressive);
  // Passes an empty go-on check, which counts as no check at all: the run goes to its end and the
  // result can be dereferenced.
  const auto until = [&](uint32_t worker, uint32_t workers, uint32_t from) {
    return to_json(*baseline_span_until(rules,
                                        BaselinePlan{.hands = 12,
                                                     .players = 3,
                                                     .fl = 7.5,
                                                     .seed = 99,
                                                     .worker = worker,
                                                     .workers = workers,
                                                     .from = from},
                                        {}, {}));
  };
  // Worker 1 of 2 from hand 4 plays hands 5, 7, 9 and 11, so both the worker split and the
  // starting hand have to be passed on for the texts to match.
  EXPECT_EQ(to_json(baseline_span(rules, BaselinePlan{.hands = 12,
                                                      .players = 3,
                                                      .fl = 7.5,
                                                      .seed = 99,
                                                      .worker = 1,
                                                      .workers = 2,
                                                      .from = 4})),
            until(1, 2, 4));
  // The plan names no `from`, and the shard form has to start at hand 0.
  EXPECT_EQ(to_json(baseline_shard(
                rules,
                BaselinePlan{
                    .hands = 12, .players = 3, .fl = 7.5, .seed = 99, .worker = 1, .workers = 2})),
            until(1, 2, 0));
  EXPECT_EQ(to_json(baseline_distribution(
                rules, BaselinePlan{.hands = 12, .players = 3, .fl = 7.5, .seed = 99})),
            until(0, 1, 0));
  // Stacks change the nets, so the unchecked forms really play without them.
  const std::vector<double> tight = {1.0, 1.0, 1.0};
  EXPECT_NE(to_json(baseline_distribution(
                rules, BaselinePlan{.hands = 12, .players = 3, .fl = 7.5, .seed = 99})),
            to_json(*baseline_span_until(
                rules, BaselinePlan{.hands = 12, .players = 3, .fl = 7.5, .seed = 99}, tight, {})));
}

TEST(Baseline, GoOnCheckStopsTheRun) {
  const Rules rules = rules_of(Mode::Pineapple);
  int calls = 0;
  // The check passes on call 1 and refuses on call 2. The hand already played is dropped with the
  // run: the result is empty, not a partial distribution.
  EXPECT_FALSE(baseline_span_until(rules, BaselinePlan{.hands = 10, .players = 2, .seed = 1}, {},
                                   [&] { return ++calls < 2; }));
  // Exactly 2 shows that the check is not asked again once it has refused.
  EXPECT_EQ(calls, 2);
}

TEST(Baseline, PiecesAddUpToTheWholeRun) {
  for (Mode m : {Mode::Pineapple, Mode::Pineapple27, Mode::Upj27}) {
    const Rules rules = rules_of(m);
    for (unsigned players : {2u, 3u}) {
      SCOPED_TRACE(::testing::Message() << rules.id << " players " << players);
      const uint32_t n = 24;
      const BaselineDistribution whole = *run(rules, n, players, 0, 1, 0);
      EXPECT_EQ(whole.hands, n);
      // A board is counted for each seat: 24 hands give 48 boards with two players and 72 with
      // three.
      EXPECT_EQ(whole.stats.boards, static_cast<int32_t>(n * (players > 2 ? 3 : 2)));
      // stats.hands counts pairs of seats, unlike the top-level hands. Three players form 3 pairs,
      // so 24 hands read 72; two players form 1, so they read 24.
      EXPECT_EQ(whole.stats.hands, static_cast<int32_t>(n * (players > 2 ? 3 : 1)));
      // Each seat's net is one observation, so the variance count follows the boards and not the
      // hands.
      EXPECT_EQ(whole.variance.n, whole.stats.boards);
      // 24 hands do not divide by 5: workers 0 to 3 play five each and worker 4 plays four, so
      // uneven shares are covered too.
      for (uint32_t w : {2u, 3u, 5u}) {
        BaselineDistribution sum = *run(rules, n, players, 0, w, 0);
        for (uint32_t k = 1; k < w; ++k) sum = add(sum, *run(rules, n, players, k, w, 0));
        // Integral nets (no Fantasyland value, no stacks): the sums are exact.
        EXPECT_EQ(to_json(sum), to_json(whole)) << "workers " << w;
      }
      // The spans cover hands 0 to 8 and 9 to 23: the first one's `hands` is the second one's
      // `from`, so no hand is played twice or missed.
      const BaselineDistribution spans =
          add(*run(rules, 9, players, 0, 1, 0), *run(rules, n, players, 0, 1, 9));
      EXPECT_EQ(to_json(spans), to_json(whole));
    }
  }
}

TEST(Baseline, EmptyRun) {
  const Rules rules = rules_of(Mode::Pineapple);
  const BaselineDistribution d = *run(rules, 0, 2, 0, 1, 0);
  EXPECT_EQ(d.hands, 0u);
  EXPECT_EQ(d.variance.min, 0.0);
  EXPECT_EQ(d.variance.max, 0.0);
  EXPECT_TRUE(d.variance.histogram.empty());
  // Starting at the end number leaves no hand to play, and the extremes again read 0, just as with
  // zero hands.
  EXPECT_EQ(run(rules, 5, 2, 0, 1, 5)->variance.max, 0.0);
}

// Played boards, classified by the baseline's own tables, agree with the
// analysis: royalties by row add up, and every fouled board lands in exactly
// one fault class.
TEST(Baseline, ClassesAgreeWithTheAnalysis) {
  for (Mode m : Mode::all()) {
    const Rules rules = rules_of(m);
    SCOPED_TRACE(rules.id);
    jscompat::Mulberry32 rng(99);
    std::vector<uint8_t> deck(rules.deck_size);
    int fouls = 0, unfouled = 0;
    for (int hand = 0; hand < 60; ++hand) {
      // The deck is put back in order before each shuffle while the generator runs on, so a hand
      // depends on the generator's state and not on the previous hand's card order.
      for (size_t c = 0; c < deck.size(); ++c) deck[c] = static_cast<uint8_t>(c);
      jscompat::shuffle_in_place(deck, rng);
      for (size_t seat = 0; seat < 3; ++seat) {
        const Analysis a = analyze_board(rules, play_v1_hand(rules, deck, 17 * seat, 0.0));
        // Fresh counters for every board, so each flag can be compared with 0 or 1 instead of a
        // running total.
        BaselineStats st;
        accumulate_board(rules, st, a);
        EXPECT_EQ(st.boards, 1);
        EXPECT_EQ(st.foul, a.foul ? 1 : 0);
        if (a.foul) {
          ++fouls;
          EXPECT_EQ(st.foulMid + st.foulOrder + st.foulBoth, 1);
          // A fouled board earns no royalties and neither reaches nor keeps Fantasyland. One sum
          // checks the three, since none of these counters goes below 0.
          EXPECT_EQ(st.roy + st.fl + st.stay, 0);
        } else {
          ++unfouled;
          EXPECT_EQ(st.roy, a.royalties);
          EXPECT_EQ(st.royTop + st.royMid + st.royBot, st.roy);
          EXPECT_EQ(st.fl, a.fl_qualifies ? 1 : 0);
          EXPECT_EQ(st.flDouble, a.fl_double ? 1 : 0);
        }
      }
    }
    // Without one unfouled board the royalty and Fantasyland checks above would pass without ever
    // having run.
    EXPECT_GT(unfouled, 0);
    (void)fouls;
  }
}

struct BoardCase {
  const char* name;
  Mode mode;
  Board b;
  // Counters that must read 1 (every other scalar counter reads 0).
  std::vector<int32_t BaselineStats::*> ones;
  // The classes index the row tables. In the cases below a bottom full house is 6 and quads 7, and
  // a high middle reads 1 for a pair and 3 for trips. A deuce-to-seven middle is numbered by its
  // high card instead: seven-low 0, ten-low 3, jack-low 4.
  int32_t roy_mid, top_class, mid_class, bot_class;
};

TEST(Baseline, BoardFixtures) {
  using S = BaselineStats;
  // A total counts a board once however many rows earn it: trips on top with quads below set
  // stayTop and stayBot, yet stay reads 1. Likewise kings over 7-5-4-3-2 set flTop and flMid, with
  // fl still 1.
  const std::vector<BoardCase> cases = {
      {"7-5-4-3-2 under kings",
       Mode::Pineapple27,
       board("Ks Kh 2c", "7d 5c 4h 3s 2d", "9s 9h 9c Jd Js"),
       {&S::fl, &S::flTop, &S::flMid, &S::flDouble},
       4,
       4,
       0,
       6},
      {"ten-low middle",
       Mode::Pineapple27,
       board("2s 3h 4c", "Td 8c 6h 5s 3d", "9s 9h 9c Jd Js"),
       {},
       0,
       0,
       3,
       6},
      {"jack-low middle fouls",
       Mode::Pineapple27,
       board("2s 3h 4c", "Jd 8c 6h 5s 3d", "9s 9h 9c Qd Qs"),
       {&S::foul, &S::foulMid},
       0,
       0,
       4,
       6},
      {"trips on top stay",
       Mode::Pineapple,
       board("5s 5h 5c", "Ts Th Tc 2d 3d", "As Ac Ad Ah 4s"),
       {&S::fl, &S::flTop, &S::stay, &S::stayTop, &S::stayBot},
       2,
       5,
       3,
       7},
      {"quads at the bottom stay",
       Mode::Pineapple,
       board("2s 3h 4c", "Ts Th 6c 2d 3d", "9s 9h 9c 9d 4s"),
       {&S::stay, &S::stayBot},
       0,
       0,
       1,
       7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Rules rules = rules_of(c.mode);
    BaselineStats st;
    accumulate_board(rules, st, analyze_board(rules, c.b));
    for (auto f : {&S::foul, &S::foulMid, &S::foulOrder, &S::foulBoth, &S::fl, &S::flTop, &S::flMid,
                   &S::flDouble, &S::stay, &S::stayTop, &S::stayBot}) {
      // Looking each flag up in the list makes the test fail both for an expected flag that is
      // missing and for an extra one that is set.
      const bool one = std::find(c.ones.begin(), c.ones.end(), f) != c.ones.end();
      EXPECT_EQ(st.*f, one ? 1 : 0);
    }
    EXPECT_EQ(st.royMid, c.roy_mid);
    EXPECT_EQ(st.top[c.top_class], 1);
    // Fouled boards are classified as well: the jack-low middle sets foulMid and still counts in
    // mid[4].
    EXPECT_EQ(st.mid[c.mid_class], 1);
    EXPECT_EQ(st.bot[c.bot_class], 1);
  }
}

TEST(Baseline, OnlyTheLowerSeatsScoopCounts) {
  const Rules rules = rules_of(Mode::Pineapple);
  // Strong wins the top with kings and the middle with two pair, but its flush loses to weak's
  // full house, which makes the split. Weak beats weaker in all three rows.
  const Analysis strong =
      analyze_board(rules, board("Ks Kh 2c", "Ad Ac 3d 3c 4h", "2s 5s 7s 9s Js"));
  const Analysis weak = analyze_board(rules, board("2h 3c 6d", "5h 5c 8d 9d Td", "6s 6h 6c Qh Qd"));
  const Analysis weaker =
      analyze_board(rules, board("2d 3s 4d", "4h 4c 8c 9c Tc", "5s 5d 7s 7h Kc"));
  const Analysis fouled =
      analyze_board(rules, board("As Ah Ac", "2c 3d 4h 6s 8c", "Ks Kd 2d 3s 4s"));
  // The foul cases below mean nothing unless this board really fouls: its three aces on top
  // outrank a middle without a pair.
  ASSERT_TRUE(fouled.foul);
  struct Case {
    const Analysis *a, *b;
    int32_t scoop, one, both;
  };
  const std::vector<Case> cases = {
      {&weaker, &weak, 0, 0, 0},  // seat 1 scoops seat 0: not counted
      {&weak, &weaker, 1, 0, 0},  // seat 0 scoops seat 1
      {&strong, &weak, 0, 0, 0},  // split rows
      {&weak, &weak, 0, 0, 0},    // ties win nothing
      {&fouled, &weak, 0, 1, 0}, {&weak, &fouled, 0, 1, 0}, {&fouled, &fouled, 0, 0, 1},
  };
  for (const auto& c : cases) {
    BaselineStats st;
    accumulate_pair(rules, st, *c.a, *c.b);
    // A call counts one pair whatever its outcome, two fouled boards included.
    EXPECT_EQ(st.hands, 1);
    EXPECT_EQ(st.scoop, c.scoop);
    EXPECT_EQ(st.oneFoul, c.one);
    EXPECT_EQ(st.bothFoul, c.both);
  }
}

TEST(Variance, HistogramKeysAndExtremes) {
  struct Case {
    double net;
    const char* key;
  };
  // Keys have two decimals. 0.125 and 0.375 are exact ties and go to the even digit, 0.12 and
  // 0.38; 2.675 is stored slightly below its written value, so it gives 2.67. A small loss keeps
  // its sign, so -0.004 is keyed apart from "0.00".
  const std::vector<Case> cases = {{1.0, "1.00"},   {-0.5, "-0.50"}, {-0.004, "-0.00"},
                                   {0.125, "0.12"}, {0.375, "0.38"}, {10.0, "10.00"},
                                   {-6.0, "-6.00"}, {2.675, "2.67"}, {1e6, "1000000.00"}};
  for (const auto& c : cases) EXPECT_EQ(histogram_key(c.net), c.key) << c.net;

  BaselineVariance v;
  // Starting from the infinities lets the first net set both extremes; a start at 0 would hide a
  // run whose nets are all gains or all losses.
  v.min = std::numeric_limits<double>::infinity();
  v.max = -std::numeric_limits<double>::infinity();
  for (double net : {10.0, 2.0, 2.0, -3.0}) push_variance(v, net);
  push_variance(v, std::nan(""));
  // Four nets and the NaN make 5. The NaN is counted but leaves min and max alone, as comparisons
  // with it are false.
  EXPECT_EQ(v.n, 5);
  EXPECT_EQ(v.min, -3.0);
  EXPECT_EQ(v.max, 10.0);
  std::vector<std::string> keys;
  for (const auto& [k, count] : v.histogram) keys.push_back(k);
  // The minus sign sorts before the digits, so the loss comes first.
  EXPECT_EQ(keys[0], "-3.00");
  EXPECT_EQ(keys[1], "10.00");  // byte order: "10.00" before "2.00"
  EXPECT_EQ(keys[2], "2.00");
  EXPECT_EQ(v.histogram.at("2.00"), 2);
}

TEST(Variance, ReplyKeysInTheirOrder) {
  BaselineDistribution d;
  d.hands = 3;
  d.variance.histogram = {{"2.00", 1}, {"10.00", 2}};
  // ordered_json keeps the order of insertion, where the plain json type would sort its keys, so
  // the lists below check the order in which to_json writes them.
  const nlohmann::ordered_json j = to_json(d);
  std::vector<std::string> top, stats, variance, hist;
  for (const auto& [k, v] : j.items()) top.push_back(k);
  for (const auto& [k, v] : j["stats"].items()) stats.push_back(k);
  for (const auto& [k, v] : j["variance"].items()) variance.push_back(k);
  for (const auto& [k, v] : j["variance"]["histogram"].items()) hist.push_back(k);
  EXPECT_EQ(top, (std::vector<std::string>{"hands", "stats", "variance"}));
  EXPECT_EQ(stats, (std::vector<std::string>{
                       "hands",   "boards", "foul",   "foulMid",  "foulOrder", "foulBoth",
                       "fl",      "flTop",  "flMid",  "flDouble", "stay",      "stayTop",
                       "stayBot", "roy",    "royTop", "royMid",   "royBot",    "top",
                       "mid",     "bot",    "scoop",  "oneFoul",  "bothFoul",  "absNet"}));
  EXPECT_EQ(variance, (std::vector<std::string>{"n", "sum", "sum2", "min", "max", "histogram"}));
  // The entries were given as 2.00 then 10.00; they come out in the histogram's own byte order.
  EXPECT_EQ(hist, (std::vector<std::string>{"10.00", "2.00"}));
  EXPECT_EQ(j["stats"]["top"].size(), 6u);
  EXPECT_EQ(j["stats"]["mid"].size(), 9u);
  // Position 1 is right after the opening brace, so the text starts with hands and has no space
  // after the colon.
  EXPECT_EQ(j.dump().find("\"hands\":3"), 1u);
}

TEST(Baseline, StacksCapEachSeatsLoss) {
  const Rules rules = rules_of(Mode::Pineapple);
  const auto open = run(rules, 30, 3, 0, 1, 0);
  // Some seat has to lose more than 0.5 in the open run, or the cap would have nothing to cut and
  // the checks below would prove little.
  ASSERT_LT(open->variance.min, -0.5);
  const auto capped = run(rules, 30, 3, 0, 1, 0, 0.0, {0.5, 0.5, 0.5});
  EXPECT_GE(capped->variance.min, -0.5);
  EXPECT_LT(capped->stats.absNet, open->stats.absNet);
  // Stacks change what is paid, not how cards are placed, so the same hands foul in both runs.
  EXPECT_EQ(capped->stats.foul, open->stats.foul);
  // A stack of 0 plays without limit, as does a seat the list does not reach.
  const auto unlimited = run(rules, 30, 3, 0, 1, 0, 0.0, {0.0});
  // Three seats and a one-entry list: seat 0 has a stack of 0 and seats 1 and 2 have no entry, and
  // the whole result equals the run without stacks.
  EXPECT_EQ(to_json(*unlimited), to_json(*open));
}

}  // namespace
}  // namespace rollout_test
