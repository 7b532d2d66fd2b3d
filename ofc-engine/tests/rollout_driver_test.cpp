/*
 * Checks the drivers that score every candidate line of a position over a run of sampled deals.
 * The expected scores come from a plain loop, reference_run, which is handed a builder that turns
 * a seed into a prepared deal, or from a second driver call with equivalent settings. Most
 * comparisons are exact, down to the bits of the floating-point sums, so the order in which values
 * are added is part of what is tested. Further tests pin when the gate is asked, how samples split
 * into shards, how per-pair sums behave and what odd inputs produce.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "ofc_engine/fantasyland.hpp"
#include "reference/rollout_reference.hpp"
#include "rollout_test_util.hpp"

namespace rollout_test {
namespace {

using literal::BuildFn;
using literal::reference_run;
using literal::ReferenceRun;

// Returns a function that prepares the deal for one seed, in the form reference_run expects. The
// position, counts, stacks and calibration are copied into the closure, but rules is held by
// reference and has to outlive the returned function.
BuildFn position_builder(const Rules& rules, const Position& p, double fl, Policy policy,
                         std::vector<int32_t> counts = {}, std::vector<double> stacks = {},
                         std::optional<Calibration> cal = std::nullopt) {
  // The generator is created inside the call, so a deal depends on its seed alone and not on how
  // many deals were built before it.
  return [=, &rules](uint32_t seed) {
    jscompat::Mulberry32 gen(seed);
    // Works on a copy, since captures are const here and the list may have to grow: to one empty
    // board if there are none, then to one board per count. One opponent with counts {14, 14}
    // becomes two opponents, the second with an empty board.
    std::vector<Board> opps = p.opponents;
    if (opps.empty()) opps.emplace_back();
    while (opps.size() < counts.size()) opps.emplace_back();
    return prepare_position(
        rules,
        Position{.hero = p.hero,
                 .tray = p.tray,
                 .opponents = opps,
                 .dead = p.dead,
                 .unknown_discards = p.unknown_discards,
                 .known_discards = p.known_discards,
                 .hero_streets = p.hero_streets},
        TableSettings{.fl = fl, .policy = policy, .seat_stacks = stacks, .fl_counts = counts}, cal,
        gen);
  };
}

// One setting under which the driver and the literal loop must agree. stacks lists balances seat
// by seat and stack serves the seats beyond the list, so three-way with {0.0, 4.0} and 7.5 leaves
// 7.5 for the third seat.
struct DriverCase {
  const char* name;
  Mode mode;
  bool three_way;
  bool crn;
  double fl;
  double stack;
  std::vector<double> stacks;
  Policy policy;
};

// The cases live in a function-local static, built on first use, so the returned reference stays
// valid for the rest of the program.
const std::vector<DriverCase>& driver_cases() {
  static const std::vector<DriverCase> cases = {
      {"heads-up, common numbers", Mode::Pineapple, false, true, 0.0, 0.0, {}, Policy::v1},
      {"heads-up, independent streams", Mode::Pineapple, false, false, 0.0, 0.0, {}, Policy::v1},
      {"three-way, stacks, fractional fl",
       Mode::Progressive,
       true,
       true,
       0.3,
       7.5,
       {0.0, 4.0},
       Policy::v1},
      {"three-way, independent, 2-7", Mode::Pineapple27, true, false, 1.7, 0.0, {3.0}, Policy::v4},
      {"heads-up, 2-7 with dead lines", Mode::Pineapple27, false, true, 0.0, 5.0, {}, Policy::v5},
  };
  return cases;
}

// Runs each case through the driver and through reference_run with the same seed and sample count.
// The builder is given no stacks: they reach the reference only through its table settings, so the
// match also shows that here they matter to the scoring and not to the deal.
TEST(PositionDriver, MatchesTheLiteralLoopBitForBit) {
  for (const auto& c : driver_cases()) {
    SCOPED_TRACE(c.name);
    const Rules rules = rules_of(c.mode);
    const Position p = small_position(c.three_way);
    const auto fast = score_position_configured(
        rules, p,
        TableSettings{.fl = c.fl, .policy = c.policy, .stack = c.stack, .seat_stacks = c.stacks},
        std::nullopt,
        SamplePlan{.samples = 4, .seed = 99, .crn = c.crn, .gate = [] { return true; }});
    // Stops the test here because the lines below dereference the result, which is empty when a
    // gate ends a run early.
    ASSERT_TRUE(fast);
    const ReferenceRun ref = reference_run(
        rules, opening_candidates(p.hero, p.tray), position_builder(rules, p, c.fl, c.policy),
        TableSettings{.fl = c.fl, .policy = c.policy, .stack = c.stack, .seat_stacks = c.stacks},
        SamplePlan{.samples = 4, .seed = 99, .crn = c.crn}, false);
    expect_same_scores(*fast, ref.lines);
    // Pins the number of lines as well, so that two equally short lists could not pass as a match.
    // The extra opponent does not change it, since candidates come from the hero's board and tray
    // alone.
    ASSERT_EQ(fast->size(), 21u);
    EXPECT_EQ((*fast)[0].n, 4u);
  }
}

// A one-sample shard holds exactly that sample's contribution to the run.
TEST(PositionDriver, EachSampleDependsOnlyOnItsIndex) {
  // Plays five samples in one reference run, then each index again as its own shard. If a sample
  // drew on state left behind by an earlier one, the isolated shard would give a different net.
  const Rules rules = rules_of(Mode::Progressive);
  const Position p = small_position(false);
  const std::vector<double> stacks = {5.0};
  // The reference keeps the net of every line for every sample, indexed as nets[sample][line],
  // which is what lets single samples be compared.
  const ReferenceRun ref = reference_run(
      rules, opening_candidates(p.hero, p.tray), position_builder(rules, p, 0.3, Policy::v1),
      TableSettings{.fl = 0.3, .policy = Policy::v1, .seat_stacks = stacks},
      SamplePlan{.samples = 5, .seed = 1234, .crn = false}, false);
  ASSERT_EQ(ref.nets.size(), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    // Shard i of 5 over 5 samples is the single index i.
    const auto one = score_position_configured(
        rules, p, TableSettings{.fl = 0.3, .policy = Policy::v1, .seat_stacks = stacks},
        std::nullopt,
        SamplePlan{.samples = 5, .seed = 1234, .shard = i, .shards = 5, .crn = false});
    ASSERT_TRUE(one);
    for (size_t c = 0; c < one->size(); ++c) {
      // With one sample played, the line's sum is that sample's net, so it can be held against
      // nets[i][c] without a tolerance.
      EXPECT_EQ((*one)[c].n, 1u);
      EXPECT_EQ(bits((*one)[c].sum), bits(ref.nets[i][c])) << "sample " << i << " line " << c;
    }
  }
}

// Computes the four shards one after another, then again on four threads at once, and expects
// equal scores shard by shard. A driver that kept mutable state shared between calls could break
// this.
TEST(PositionDriver, ResultsDoNotDependOnTheThreadsRunningTheShards) {
  const Rules rules = rules_of(Mode::Progressive);
  const Position p = small_position(true);
  constexpr uint32_t k = 4;
  // Dereferences the result at once, which relies on the gate here never stopping the run.
  auto run = [&](uint32_t s) {
    return *score_position_configured(
        rules, p, TableSettings{.fl = 0.3, .policy = Policy::v1, .stack = 2.0}, std::nullopt,
        SamplePlan{.samples = 8, .seed = 77, .shard = s, .shards = k, .gate = [] { return true; }});
  };
  std::vector<std::vector<CandidateScore>> sequential;
  for (uint32_t s = 0; s < k; ++s) sequential.push_back(run(s));
  // Sized before the threads start: each one assigns only its own element and the outer vector
  // never reallocates, so no lock is needed.
  std::vector<std::vector<CandidateScore>> parallel(k);
  {
    // The inner scope matters. Destroying a jthread joins it, so all shards are finished when the
    // block ends and parallel can be read below.
    std::vector<std::jthread> threads;
    // The shard number is captured by value because the loop goes on changing s while the thread
    // may not yet have started.
    for (uint32_t s = 0; s < k; ++s) threads.emplace_back([&, s] { parallel[s] = run(s); });
  }
  for (uint32_t s = 0; s < k; ++s) expect_same_scores(parallel[s], sequential[s]);
}

// Tabulates how the gate, the sample count and the deal decide the outcome. A refusal by the gate
// yields no result at all, while a run with nothing to play still yields a result, with zero lines
// or with lines whose n is 0.
TEST(PositionDriver, GateTable) {
  const Rules rules = rules_of(Mode::Pineapple);
  struct Case {
    const char* name;
    Position pos;
    uint32_t samples;
    int stop_at;  // the gate answers false on this call (0: never)
    // False only in the rows where the gate refuses; running out of work or of cards is not a
    // stop.
    bool has_result;
    size_t lines;
    // Samples expected on every line of the result.
    uint32_t n;
    // How often the gate must have been asked by the end of the run, the refusing call included.
    int calls;
  };
  Position no_cands = small_position(false);
  no_cands.tray = cards("8c Qh Td 9d 9s Tc Ts 3s");  // more cards than room
  Position undealable = small_position(false);
  // Asks for more hidden discards than a deck has cards, so not even the first deal can be made.
  undealable.unknown_discards = 60;
  // In the row that stops on call 3, two samples have passed the gate before the refusal, yet no
  // partial scores come back. The rows without candidates or samples would be refused on call 1,
  // but expect 0 calls and a result, so the gate must not be asked there. The undealable row
  // expects one call: the gate is asked before the deal is tried, and the failed deal ends the run
  // instead of being retried ten times.
  const std::vector<Case> cases = {
      {"false on the first call", small_position(false), 10, 1, false, 0, 0, 1},
      {"false on call 3", small_position(false), 10, 3, false, 0, 0, 3},
      {"always true", small_position(false), 10, 0, true, 21, 10, 10},
      {"no candidates", no_cands, 10, 1, true, 0, 0, 0},
      {"no samples", small_position(false), 0, 1, true, 21, 0, 0},
      {"undealable position", undealable, 10, 0, true, 21, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    // Counts the call first and then compares. The count is at least 1 by then, so a stop_at of 0
    // never matches and the gate stays open.
    const SampleGate gate = [&] { return ++calls != c.stop_at; };
    const auto out =
        score_position_configured(rules, c.pos, TableSettings{.policy = Policy::v1}, std::nullopt,
                                  SamplePlan{.samples = c.samples, .seed = 3, .gate = gate});
    EXPECT_EQ(calls, c.calls);
    ASSERT_EQ(out.has_value(), c.has_result);
    if (!out) continue;
    ASSERT_EQ(out->size(), c.lines);
    for (const auto& l : *out) {
      EXPECT_EQ(l.n, c.n);
      // A line without samples must report 0.0, not the NaN that dividing zero by zero would give.
      if (c.n == 0) {
        EXPECT_EQ(l.ev, 0.0);
      }
    }
  }
}

// Three samples over four shards leave nothing for shard 3. It must still return its lines, with n
// at 0, and must not ask the gate for a sample it does not have.
TEST(PositionDriver, EmptyShardCallsNoGate) {
  const Rules rules = rules_of(Mode::Pineapple);
  int calls = 0;
  const auto out = score_position_configured(
      rules, small_position(false), TableSettings{.policy = Policy::v1}, std::nullopt,
      SamplePlan{.samples = 3, .seed = 3, .shard = 3, .shards = 4, .gate = [&] {
                   ++calls;
                   return true;
                 }});
  ASSERT_TRUE(out);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ((*out)[0].n, 0u);
}

TEST(PositionDriver, NoOpponentsPlaysOneEmptyOpponent) {
  const Rules rules = rules_of(Mode::Pineapple);
  Position none = small_position(false);
  // Known discards are cleared along with the opponents, and one is copied from none afterwards,
  // so the two positions differ in nothing but the single empty board.
  none.opponents.clear();
  none.known_discards.clear();
  Position one = none;
  one.opponents = {Board{}};
  // Repeated with common numbers and with independent streams, since the padding must hold for
  // both.
  for (bool crn : {true, false}) {
    const auto a =
        score_position_configured(rules, none, TableSettings{.policy = Policy::v1}, std::nullopt,
                                  SamplePlan{.samples = 3, .seed = 8, .crn = crn});
    const auto b =
        score_position_configured(rules, one, TableSettings{.policy = Policy::v1}, std::nullopt,
                                  SamplePlan{.samples = 3, .seed = 8, .crn = crn});
    expect_same_scores(*a, *b);
  }
}

// In 2-7 a middle card above the ten kills the line.
TEST(PositionDriver, DeadLinesShareOneFouledOutcome) {
  // Scores every line of a 2-7 position and looks at the ones candidate_is_dead_foul picks out.
  // They have to foul in all six samples and lose the same amount, whatever their cards.
  const Rules rules = rules_of(Mode::Pineapple27);
  const Position p = small_position(false);
  const auto cands = opening_candidates(p.hero, p.tray);
  const auto out = score_position_configured(rules, p, TableSettings{.policy = Policy::v1},
                                             std::nullopt, SamplePlan{.samples = 6, .seed = 21});
  ASSERT_TRUE(out);
  // Holds the sum of the first dead line met; every dead line is then compared with it exactly.
  std::optional<double> dead_sum;
  size_t dead = 0, live = 0;
  for (size_t c = 0; c < cands.size(); ++c) {
    const CandidateScore& l = (*out)[c];
    if (!candidate_is_dead_foul(rules, cands[c].board)) {
      ++live;
      continue;
    }
    ++dead;
    // One foul per sample over six samples.
    EXPECT_EQ(l.foul, 6.0);
    EXPECT_EQ(l.flq, 0.0);
    EXPECT_EQ(l.roy, 0.0);
    // A dead line wins no row in any sample. The three counts are checked as one sum.
    EXPECT_EQ(l.winT + l.winM + l.winB, 0.0);
    if (!dead_sum) dead_sum = l.sum;
    EXPECT_EQ(l.sum, *dead_sum);
    EXPECT_LT(l.sum, 0.0);
  }
  // Without both kinds present the loop could pass while checking nothing, or the position could
  // be dead altogether.
  EXPECT_GT(dead, 0u);
  EXPECT_GT(live, 0u);
}

// Shows what the Fantasyland driver adds to the configured one by spelling it out: the single
// stack of 100 becomes three entries, for the hero and the two opponents that the two counts
// imply, and a calibration is built from a seed derived from the run's seed.
TEST(FantasylandDriver, PadsStacksAndBuildsTheCalibration) {
  const Rules rules = rules_of(Mode::Progressive);
  Position p = small_position(false);
  p.known_discards.clear();
  const std::vector<double> stacks = {100.0};
  const std::vector<int32_t> counts = {14, 14};
  const uint32_t seed = 4;
  const auto got = score_position_fantasyland_until(
      rules, p, TableSettings{.policy = Policy::v1, .seat_stacks = stacks, .fl_counts = counts},
      SamplePlan{.samples = 2, .seed = seed});
  const std::vector<double> padded = {100.0, 100.0, 100.0};
  // Has to be built with the same arguments the driver uses, because the calibration feeds the
  // scores. Another size or seed here would make the comparison fail without any fault in the
  // driver.
  const Calibration cal = build_calibration(rules, 24, seed ^ 0xA511E9B3u, 3);
  const auto want = score_position_configured(
      rules, p,
      TableSettings{
          .policy = Policy::v1, .stack = 100.0, .seat_stacks = padded, .fl_counts = counts},
      cal, SamplePlan{.samples = 2, .seed = seed});
  ASSERT_TRUE(got && want);
  expect_same_scores(*got, *want);
  // Seed 0 is a special case: the plain xor would give 0xA511E9B3, which is not the value expected
  // here. Seed 1 follows the xor, 1 ^ 0xA511E9B3 = 0xA511E9B2.
  EXPECT_EQ(calibration_seed(0), 0xF4E0B7EEu);
  EXPECT_EQ(calibration_seed(1), 0xA511E9B2u);
}

// A count of 13 does not put the opponent into Fantasyland in this format. The driver must then
// score exactly like the configured one without counts and without a calibration.
TEST(FantasylandDriver, CountsOutsideTheFormatPlayAsOrdinaryOpponents) {
  const Rules rules = rules_of(Mode::Progressive);
  Position p = small_position(false);
  const std::vector<double> stacks = {40.0};
  const auto got = score_position_fantasyland_until(
      rules, p,
      TableSettings{
          .policy = Policy::v1, .seat_stacks = stacks, .fl_counts = std::vector<int32_t>{13}},
      SamplePlan{.samples = 3, .seed = 6});
  // Stack 40 for the seats the list does not cover, stacks unpadded, no counts.
  const auto want = score_position_configured(
      rules, p, TableSettings{.policy = Policy::v1, .stack = 40.0, .seat_stacks = stacks},
      std::nullopt, SamplePlan{.samples = 3, .seed = 6});
  ASSERT_TRUE(got && want);
  expect_same_scores(*got, *want);
  // With no stacks given at all, the driver falls back to a stack of 100 for every seat.
  const auto no_stacks = score_position_fantasyland_until(
      rules, p, TableSettings{.policy = Policy::v1}, SamplePlan{.samples = 3, .seed = 6});
  const auto at_100 =
      score_position_configured(rules, p, TableSettings{.policy = Policy::v1, .stack = 100.0},
                                std::nullopt, SamplePlan{.samples = 3, .seed = 6});
  expect_same_scores(*no_stacks, *at_100);
}

// The conditioned opening: an empty hero board against a placed opponent.
TEST(ListedScoring, PairsAndDuplicateLines) {
  // Scores a hand-picked list of lines and also asks for the sums of the differences between every
  // two of them. The results are checked against each other first, then against the literal loop.
  const Rules rules = rules_of(Mode::Pineapple);
  const std::vector<uint8_t> tray = cards("As Kd 9c 6h 2s");
  const Board opp = board("Qs Qh", "7c 8c", "3d");
  std::vector<Candidate> cands = opening_candidates(Board{}, tray);
  // Lines 0 and 3 are the same board: with common numbers they must agree.
  std::vector<Candidate> listed = {cands[1], cands[4], cands[9], cands[1]};
  const auto out = score_listed_checked(
      rules,
      ListedLines{
          .hero = Board{}, .cards = tray, .opponent = opp, .candidates = listed, .pairs = true},
      TableSettings{.fl = 0.5, .policy = Policy::v1}, SamplePlan{.samples = 5, .seed = 17});
  ASSERT_TRUE(out);
  const auto& [lines, pairs] = *out;
  // Four lines give 4 * 3 / 2 = 6 pairs, listed with i below j and ordered by i, then j. Code that
  // finds a pair by its position depends on this order.
  ASSERT_EQ(pairs.size(), 6u);
  const std::pair<size_t, size_t> order[] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (size_t q = 0; q < 6; ++q) {
    EXPECT_EQ(pairs[q].i, order[q].first);
    EXPECT_EQ(pairs[q].j, order[q].second);
    // Needs a tolerance: adding up per-sample differences rounds differently from subtracting two
    // finished sums.
    EXPECT_NEAR(pairs[q].sum, lines[pairs[q].i].sum - lines[pairs[q].j].sum, 1e-9);
  }
  expect_same_scores({lines[0]}, {lines[3]});
  EXPECT_EQ(pairs[2].sum, 0.0);
  EXPECT_EQ(pairs[2].sum2, 0.0);
  EXPECT_EQ(lines[0].n, 5u);

  // The literal loop with the same single-opponent world.
  auto build = [&](uint32_t seed) {
    jscompat::Mulberry32 gen(seed);
    return prepare_position(
        rules,
        Position{
            .hero = Board{}, .tray = tray, .opponents = std::vector<Board>{opp}, .hero_streets = 4},
        TableSettings{.fl = 0.5, .policy = Policy::v1}, std::nullopt, gen);
  };
  // The last argument makes the reference collect pair sums too; the other tests pass false and
  // use only its lines or nets.
  const ReferenceRun ref =
      reference_run(rules, listed, build, TableSettings{.fl = 0.5, .policy = Policy::v1},
                    SamplePlan{.samples = 5, .seed = 17}, true);
  expect_same_scores(lines, ref.lines);
  ASSERT_EQ(ref.pairs.size(), pairs.size());
  for (size_t q = 0; q < pairs.size(); ++q) {
    EXPECT_EQ(bits(pairs[q].sum), bits(ref.pairs[q].sum));
    EXPECT_EQ(bits(pairs[q].sum2), bits(ref.pairs[q].sum2));
  }
}

TEST(ListedScoring, EmptyListAndStoppedRun) {
  const Rules rules = rules_of(Mode::Pineapple);
  // An empty list still asks the gate once per sample; a stop returns nothing.
  int calls = 0;
  // Always true, since the count is raised before it is compared; the comparison is only there to
  // count the calls.
  const SampleGate always = [&] { return ++calls > 0; };
  const auto empty = score_listed_checked(
      rules,
      ListedLines{
          .hero = Board{}, .cards = cards("As Kd 9c 6h 2s"), .candidates = {}, .pairs = true},
      TableSettings{.policy = Policy::v1}, SamplePlan{.samples = 5, .seed = 1, .gate = always});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->first.empty());
  EXPECT_TRUE(empty->second.empty());
  EXPECT_EQ(calls, 5);
  calls = 0;
  // Refuses at once: the first call raises the count to 1, which is not below 1. The count was
  // reset just above for this reason.
  const SampleGate stop = [&] { return ++calls < 1; };
  EXPECT_FALSE(score_listed_checked(
      rules,
      ListedLines{
          .hero = Board{}, .cards = cards("As Kd 9c 6h 2s"), .candidates = {}, .pairs = true},
      TableSettings{.policy = Policy::v1}, SamplePlan{.samples = 5, .seed = 1, .gate = stop}));
  EXPECT_EQ(calls, 1);
}

TEST(OpeningDriver, MatchesTheLiteralLoopAndTheGatelessForm) {
  // Compares three ways of scoring a five-card opening: the gated shard driver, the form without a
  // gate, and the literal loop.
  const Rules rules = rules_of(Mode::Pineapple);
  const std::vector<uint8_t> tray = cards("As Kd 9c 6h 2s");
  const auto gated =
      score_opening_shard_until(rules, tray, TableSettings{.policy = Policy::v1},
                                SamplePlan{.samples = 1, .seed = 0, .gate = [] { return true; }});
  ASSERT_TRUE(gated);
  // Five distinct cards over three rows can be placed in 3^5 = 243 ways. The top holds three
  // cards, which rules out the 10 ways with four there and the 1 with five, leaving 232.
  ASSERT_EQ(gated->size(), 232u);
  const Scores plain = score_opening(rules, tray, TableSettings{.policy = Policy::v1},
                                     SamplePlan{.samples = 1, .seed = 0});
  expect_same_scores(*gated, plain);
  auto build = [&](uint32_t seed) -> std::optional<Prepared> {
    jscompat::Mulberry32 gen(seed);
    return prepare_shared(rules, Board{}, tray, 4, 1, TableSettings{.policy = Policy::v1}, gen);
  };
  const ReferenceRun ref = reference_run(rules, opening_candidates(Board{}, tray), build,
                                         TableSettings{.policy = Policy::v1},
                                         SamplePlan{.samples = 1, .seed = 0}, false);
  expect_same_scores(plain, ref.lines);
  // All five opening cards are placed, so no line has a discard, and -1 marks that.
  for (const auto& l : plain) EXPECT_EQ(l.discard, -1);
}

TEST(GatelessDrivers, AreTheGatedDriversWithoutAGate) {
  // Runs each gateless driver and its gated counterpart on the same inputs, the second pair on
  // shard 1 of 2, so that the shard fields are seen to be passed on too.
  const Rules rules = rules_of(Mode::Progressive);
  const Position p = small_position(true);
  // The position is written out without discards, and hero_streets is given as 2, while bare below
  // takes its value from small_position. The two have to stay equal for the comparison to hold.
  const Scores plain = score_position(rules,
                                      Position{.hero = p.hero,
                                               .tray = p.tray,
                                               .opponents = p.opponents,
                                               .dead = p.dead,
                                               .hero_streets = 2},
                                      TableSettings{.fl = 0.5, .policy = Policy::v1, .stack = 6.0},
                                      SamplePlan{.samples = 3, .seed = 41});
  // Drops the hidden and known discards, which the gateless calls above do not pass, so that both
  // sides score the same position.
  Position bare = p;
  bare.unknown_discards = 0;
  bare.known_discards.clear();
  const auto gated = score_position_configured(
      rules, bare, TableSettings{.fl = 0.5, .policy = Policy::v1, .stack = 6.0}, std::nullopt,
      SamplePlan{.samples = 3, .seed = 41, .gate = [] { return true; }});
  expect_same_scores(plain, *gated);
  const std::vector<double> stacks = {50.0};
  const Scores fl_plain =
      score_position_fantasyland(rules,
                                 Position{.hero = p.hero,
                                          .tray = p.tray,
                                          .opponents = p.opponents,
                                          .dead = p.dead,
                                          .hero_streets = 2},
                                 TableSettings{.fl = 0.5,
                                               .policy = Policy::v1,
                                               .seat_stacks = stacks,
                                               .fl_counts = std::vector<int32_t>{0, 15}},
                                 SamplePlan{.samples = 2, .seed = 41, .shard = 1, .shards = 2});
  const auto fl_gated = score_position_fantasyland_until(
      rules, bare,
      TableSettings{.fl = 0.5,
                    .policy = Policy::v1,
                    .seat_stacks = stacks,
                    .fl_counts = std::vector<int32_t>{0, 15}},
      SamplePlan{.samples = 2, .seed = 41, .shard = 1, .shards = 2, .gate = [] { return true; }});
  expect_same_scores(fl_plain, *fl_gated);
}

TEST(SimulateTable, OneHandFromThePlacedBoard) {
  // Rebuilds one simulated hand from its parts, namely deal, play, analysis and scoring, and
  // expects the same net from simulate_table.
  const Rules rules = rules_of(Mode::Pineapple);
  const Board hero = board("Qs Qd", "9c 9d", "Ah");
  for (size_t asked : {size_t{0}, size_t{1}, size_t{2}, size_t{5}}) {
    // The number of opponents is clamped to one or two: asking for 0 plays 1, and asking for 5
    // plays 2.
    const size_t m = asked <= 1 ? 1 : 2;
    // The copy is taken before simulate_table draws anything, so the rebuilt hand starts from the
    // same random state.
    jscompat::Mulberry32 gen(600 + static_cast<uint32_t>(m)), copy = gen;
    const double net = simulate_table(
        rules, hero, asked, TableSettings{.fl = 2.0, .policy = Policy::v1, .stack = 7.0}, gen);
    const Prepared w =
        prepare_shared(rules, hero, {}, 4, m, TableSettings{.fl = 2.0, .policy = Policy::v1}, copy);
    const Board done = play(rules, Policy::v1, hero, w.hero_events, 2.0, w.deck, w.hero_seed);
    // The hero's board goes first and the opponents follow; table_net is given its entries in this
    // order throughout.
    std::vector<Analysis> entries{analyze_board(rules, done)};
    entries.insert(entries.end(), w.opponents.begin(), w.opponents.end());
    EXPECT_EQ(net, table_net(rules, entries, 2.0, std::vector<double>{7.0})) << asked;
    // Equal states mean that simulate_table draws exactly what preparing the deal draws. One draw
    // more or fewer would shift every later hand of a caller that reuses the generator.
    EXPECT_EQ(gen.state, copy.state);
  }
  // A full board and two opponents need more cards than the deck holds.
  jscompat::Mulberry32 gen(1);
  // A deal that cannot be made yields a net of 0.0.
  EXPECT_EQ(simulate_table(rules, board("2s 3s 4s", "5s 6s 7s 8s 9s", "Ts Js Qs Ks As"), 2,
                           TableSettings{.policy = Policy::v1}, gen),
            0.0);
}

// The pruned solver's way of summing: one hit per line and sample from
// line_hit, stacks padded with the default stack, hits added field by field.
std::vector<CandidateScore> summed_hits(const Rules& rules, const Position& p, double fl,
                                        double stack, std::vector<double> stacks, uint32_t samples,
                                        uint32_t seed) {
  const std::vector<Candidate> cands = opening_candidates(p.hero, p.tray);
  const size_t L = cands.size();
  std::vector<double> sum(L), sum2(L);
  LineStats acc(L);
  uint32_t n = 0;
  while (stacks.size() < p.opponents.size() + 1) stacks.push_back(stack);
  // Receives the stacks after padding and an empty list of counts, so every opponent plays as an
  // ordinary one.
  const BuildFn build = position_builder(rules, p, fl, Policy::v1, {}, stacks);
  for (uint32_t i = 0; i < samples; ++i) {
    const std::optional<Prepared> w = build(sample_seed(seed, i));
    // A failed deal ends the loop before n is raised, so the scores are averaged over the samples
    // actually played.
    if (!w) break;
    // One balance per seat, the opponents plus the hero.
    const std::vector<double> bal = seat_balances(stacks, stack, w->opponents.size() + 1);
    for (size_t c = 0; c < L; ++c) {
      // Dead lines keep this fouled result and are never played out; the others overwrite it with
      // the analysis of their finished board.
      Analysis a = fouled_empty_analysis();
      if (!candidate_is_dead_foul(rules, cands[c].board))
        a = analyze_board(rules, play(rules, Policy::v1, cands[c].board, w->hero_events, fl,
                                      w->deck, w->hero_seed));
      std::vector<Analysis> entries{a};
      entries.insert(entries.end(), w->opponents.begin(), w->opponents.end());
      // The net is computed over the whole table first and handed in; line_hit supplies the
      // remaining fields that are summed below.
      const LineHit h = line_hit(rules, a, w->opponents, fl, table_net(rules, entries, fl, bal));
      sum[c] += h.net;
      sum2[c] += h.net * h.net;
      acc.foul[c] += h.foul, acc.oppFoul[c] += h.oppFoul, acc.flq[c] += h.flq;
      acc.roy[c] += h.roy, acc.rowPts[c] += h.rowPts, acc.royNet[c] += h.royNet;
      acc.flNet[c] += h.flNet, acc.winT[c] += h.winT, acc.winM[c] += h.winM;
      acc.winB[c] += h.winB;
    }
    ++n;
  }
  return finish_scores(cands, sum, sum2, n, acc);
}

// A pair beside a full-sample run: every line plays every deal of the shard, so the pair's sums
// are those of the two lines' per-deal difference over all of them, as a literal loop over the
// samples gives it; the run itself is the same bit for bit, and the sums of the shards add up
// to the whole run's; played alone, the two lines give the same sums and rows. Each driver a
// line valuation runs unpruned, with a dead line, a line paired with itself, a swapped pair and
// a line index beyond the list.
TEST(FullSampleDrivers, PairSumsAreTheSumsOfThePerDealDifferences) {
  const Rules rules = rules_of(Mode::Progressive);
  // The small position's lines foul on nearly every deal (its dead lines are the point); this
  // one's rarely do, so the lines' nets differ from deal to deal.
  Position loose;
  // Seven cards are down and two of the three in the tray are placed now, which makes nine. Two
  // more streets of two placed cards fill the thirteen, hence hero_streets = 2.
  loose.hero = board("2c", "9c 9d", "As Ad Kd Kc");
  loose.tray = cards("8c Qh Td");
  loose.opponents = {board("5d 5c", "7h 8h 9h", "Jc Qc")};
  loose.dead = cards("2s");
  loose.known_discards = {1};
  loose.hero_streets = 2;
  Position three_way = loose;
  three_way.opponents.push_back(Board{});
  three_way.unknown_discards = 1;
  const Position dead_lines = small_position(true);
  Position fl_position = loose;
  fl_position.known_discards.clear();
  const std::vector<double> stacks = {0.0, 4.0};
  const TableSettings stacked{.fl = 0.3, .policy = Policy::v1, .stack = 7.5, .seat_stacks = stacks};
  const std::vector<int32_t> counts = {14, 14};
  const std::vector<double> padded = {100.0, 100.0, 100.0};
  // What the Fantasyland driver should arrive at by itself: its case below passes a single stack
  // of 100 and no default, while the reference is given the padded form.
  const TableSettings fl_table{
      .fl = 0.5, .policy = Policy::v1, .stack = 100.0, .seat_stacks = padded, .fl_counts = counts};
  const std::vector<uint8_t> tray = cards("As Kd 9c 6h 2s");
  const TableSettings opening_table{.fl = 0.5, .policy = Policy::v1};

  using Run = std::function<std::optional<Scores>(const SamplePlan&)>;
  using Ref = std::function<ReferenceRun(const SamplePlan&)>;
  // Pairs a driver with the literal loop that must reproduce it, both taking only a plan, so the
  // checks below are written once for all drivers.
  struct Case {
    const char* name;
    Run run;
    Ref ref;
    uint32_t samples;
    bool crn;
    bool varied;  // some pair differs on some deal
  };
  // Builds the reference side of a case. The position, settings and calibration are copied into
  // the closure; the counts and stacks are copied again into the vectors that position_builder
  // keeps.
  const auto position_ref = [&](const Position& p, const TableSettings& t,
                                std::optional<Calibration> cal = std::nullopt) {
    return [&rules, p, t, cal](const SamplePlan& plan) {
      return reference_run(rules, opening_candidates(p.hero, p.tray),
                           position_builder(rules, p, t.fl, t.policy,
                                            {t.fl_counts.begin(), t.fl_counts.end()},
                                            {t.seat_stacks.begin(), t.seat_stacks.end()}, cal),
                           t, plan, false);
    };
  };
  // Copies the position but refers to rules and stacked, which therefore have to live as long as
  // the cases do.
  const auto configured = [&](const Position& p) -> Run {
    return [&rules, &stacked, p](const SamplePlan& plan) {
      return score_position_configured(rules, p, stacked, std::nullopt, plan);
    };
  };
  // The 21 must be the seed of the plan named whole below, because the Fantasyland driver derives
  // its calibration from the run's seed.
  const Calibration cal = build_calibration(rules, 24, calibration_seed(21), 3);
  const Case cases[] = {
      {"position, three-way, stacks", configured(three_way), position_ref(three_way, stacked), 7,
       true, true},
      {"position with dead lines", configured(dead_lines), position_ref(dead_lines, stacked), 5,
       true, false},
      {"position, independent streams (the samples are common, the worlds are not)",
       configured(three_way), position_ref(three_way, stacked), 5, false, true},
      {"an opponent in Fantasyland",
       [&](const SamplePlan& plan) {
         return score_position_fantasyland_until(
             rules, fl_position,
             TableSettings{.fl = 0.5, .policy = Policy::v1, .seat_stacks = std::vector<double>{100.0},
                           .fl_counts = counts},
             plan);
       },
       position_ref(fl_position, fl_table, cal), 4, true, true},
      {"opening",
       [&](const SamplePlan& plan) { return score_opening_shard_until(rules, tray, opening_table, plan); },
       [&](const SamplePlan& plan) {
         auto build = [&](uint32_t seed) -> std::optional<Prepared> {
           jscompat::Mulberry32 gen(seed);
           return prepare_shared(rules, Board{}, tray, 4, 1, opening_table, gen);
         };
         return reference_run(rules, opening_candidates(Board{}, tray), build, opening_table, plan,
                              false);
       },
       3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SamplePlan whole{.samples = c.samples, .seed = 21, .crn = c.crn};
    const std::optional<Scores> plain = c.run(whole);
    ASSERT_TRUE(plain);
    const size_t L = plain->size();
    ASSERT_GE(L, 2u);
    // The sums are later compared with c.samples, so a fixture that ran out of cards would break
    // the checks for the wrong reason.
    ASSERT_EQ(plain->front().n, c.samples) << "every deal of the fixture can be dealt";
    bool any_dead = false;
    // Picks the lines to pair: live is the first line that is not dead, other the next such line
    // after it, and dead the last dead one, if there is any.
    size_t dead = 0, live = 0, other = 0;
    for (size_t l = 0; l < L; ++l)
      if (candidate_is_dead_foul(rules, board_of((*plain)[l]).board)) any_dead = true, dead = l;
    while (live < L && candidate_is_dead_foul(rules, board_of((*plain)[live]).board)) ++live;
    other = live + 1;
    while (other < L && candidate_is_dead_foul(rules, board_of((*plain)[other]).board)) ++other;
    ASSERT_LT(other, L);
    // The swapped pair must negate each difference, and the pair of a line with itself must give
    // zero.
    std::vector<std::pair<size_t, size_t>> pairs = {{live, other}, {other, live}, {live, live}};
    if (any_dead) pairs.push_back({live, dead});

    // One shard is the whole run. Three shards split some sample counts unevenly, such as 7, so
    // the merging of unequal parts is tested too.
    for (uint32_t shards : {1u, 3u}) {
      std::map<std::pair<size_t, size_t>, PairSums> added;
      for (uint32_t shard = 0; shard < shards; ++shard) {
        SCOPED_TRACE(::testing::Message() << "shard " << shard << " of " << shards);
        SamplePlan plan = whole;
        plan.shard = shard;
        plan.shards = shards;
        // The run without a pair request is the baseline that the paired runs must reproduce.
        const std::optional<Scores> rows = c.run(plan);
        const ReferenceRun ref = c.ref(plan);
        ASSERT_TRUE(rows);
        expect_same_scores(*rows, ref.lines);
        for (auto [a, b] : pairs) {
          SCOPED_TRACE(::testing::Message() << "lines " << a << " and " << b);
          PairSums got{99, 1.0, 1.0};  // whatever was there is replaced
          // The request carries a pointer to got, which has to stay alive during the run. The
          // reset after it keeps the reused plan from pointing at a variable of a finished
          // iteration.
          plan.pair = PairRequest{a, b, &got};
          const std::optional<Scores> paired = c.run(plan);
          plan.pair.reset();
          ASSERT_TRUE(paired);
          expect_same_scores(*paired, *rows);  // the pair changes nothing of the run
          double sum = 0.0, sum2 = 0.0;
          // Takes the difference per deal and adds in sample order. The bit comparison below
          // depends on both: subtracting two totals instead would round differently.
          for (const std::vector<double>& nets : ref.nets) {
            const double d = nets[a] - nets[b];
            sum += d;
            sum2 += d * d;
          }
          EXPECT_EQ(got.n, ref.nets.size());
          EXPECT_EQ(got.n, (*rows)[a].n);
          EXPECT_EQ(bits(got.sum), bits(sum));
          EXPECT_EQ(bits(got.sum2), bits(sum2));
          if (a == b) {
            EXPECT_EQ(got.sum2, 0.0);
          }
          // The two lines played alone: the same sums, and the same rows for them.
          PairSums alone{99, 1.0, 1.0};
          // The fourth field restricts play to the two lines of the pair.
          plan.pair = PairRequest{a, b, &alone, true};
          const std::optional<Scores> two = c.run(plan);
          plan.pair.reset();
          ASSERT_TRUE(two);
          EXPECT_EQ(alone.n, got.n);
          EXPECT_EQ(bits(alone.sum), bits(got.sum));
          EXPECT_EQ(bits(alone.sum2), bits(got.sum2));
          // The list keeps its full length even so, which lets a and b index it as before.
          ASSERT_EQ(two->size(), L);
          expect_same_scores({(*two)[a], (*two)[b]}, {(*rows)[a], (*rows)[b]});
          PairSums& into = added[{a, b}];
          into.n += got.n;
          into.sum += got.sum;
          into.sum2 += got.sum2;
        }
        // L is one past the last line. Such a request must not fail the run; it must overwrite the
        // preset values with zeros.
        PairSums beyond{99, 1.0, 1.0};
        plan.pair = PairRequest{live, L, &beyond};
        ASSERT_TRUE(c.run(plan));
        EXPECT_EQ(beyond.n, 0u);
        EXPECT_EQ(beyond.sum, 0.0);
        EXPECT_EQ(beyond.sum2, 0.0);
      }
      // The shards' sums add up to those of the whole run, which a literal loop over every
      // deal gives (the same up to the order of the additions).
      const ReferenceRun all = c.ref(whole);
      for (auto [a, b] : pairs) {
        double sum = 0.0, sum2 = 0.0;
        for (const std::vector<double>& nets : all.nets) {
          sum += nets[a] - nets[b];
          sum2 += (nets[a] - nets[b]) * (nets[a] - nets[b]);
        }
        const PairSums& s = added[{a, b}];
        EXPECT_EQ(s.n, c.samples);
        // The tolerance grows with the size of the sum, since adding shard totals groups the terms
        // differently from one pass over all deals.
        EXPECT_NEAR(s.sum, sum, 1e-9 * (1.0 + std::abs(sum)));
        EXPECT_NEAR(s.sum2, sum2, 1e-9 * (1.0 + sum2));
      }
    }
    // The two lines differ on some deal: the sums are not trivially zero.
    if (c.varied) {
      // Repeats the whole run for each pair until one shows a nonzero sum of squares. The squares
      // are used because plain differences could cancel out to zero.
      EXPECT_TRUE(std::any_of(pairs.begin(), pairs.end(), [&](auto p) {
        PairSums s;
        SamplePlan plan = whole;
        plan.pair = PairRequest{p.first, p.second, &s};
        return c.run(plan) && s.sum2 > 0.0;
      })) << "the fixture's lines never differ";
    }
  }
}

// Heads-up the per-sample hits add up to exactly the full-sample driver's
// sums; with two opponents the counts agree and the sums up to rounding.
TEST(PositionDriver, AgreesWithSummedHits) {
  // Compares the driver with summed_hits for two rule sets, heads-up and three-way. The listed
  // stack of 9 covers one seat and the default of 4 the rest, giving {9, 4} or {9, 4, 4}.
  for (Mode mode : {Mode::Progressive, Mode::Pineapple27}) {
    const Rules rules = rules_of(mode);
    for (bool three_way : {false, true}) {
      SCOPED_TRACE(::testing::Message() << rules.id << (three_way ? " three-way" : " heads-up"));
      const Position p = small_position(three_way);
      const std::vector<double> stacks = {9.0};
      const auto full = score_position_configured(
          rules, p,
          TableSettings{.fl = 0.7, .policy = Policy::v1, .stack = 4.0, .seat_stacks = stacks},
          std::nullopt, SamplePlan{.samples = 4, .seed = 13});
      const auto hits = summed_hits(rules, p, 0.7, 4.0, stacks, 4, 13);
      ASSERT_TRUE(full);
      if (!three_way) {
        expect_same_scores(*full, hits);
        continue;
      }
      ASSERT_EQ(full->size(), hits.size());
      for (size_t c = 0; c < hits.size(); ++c) {
        // Three-way, n, foul and sum are still compared exactly. Only the fields below get a
        // tolerance, as they gather shares from two opponents and may be added in another order.
        EXPECT_EQ((*full)[c].n, hits[c].n);
        EXPECT_EQ((*full)[c].foul, hits[c].foul);
        EXPECT_EQ((*full)[c].sum, hits[c].sum);
        EXPECT_NEAR((*full)[c].rowPts, hits[c].rowPts, 1e-9);
        EXPECT_NEAR((*full)[c].flNet, hits[c].flNet, 1e-9);
        EXPECT_NEAR((*full)[c].winB, hits[c].winB, 1e-9);
      }
    }
  }
}

// Inputs no caller sends (odd card codes, overfull rows, stray counts, huge
// discard counts, negative street counts) end with a result, never a crash
// or an endless loop.
TEST(PositionDriver, OddInputsEndCleanly) {
  // A fixed seed makes the odd inputs the same on every run, so a failing round can be repeated.
  // Adding or removing a draw changes all the inputs after it.
  jscompat::Mulberry32 rng(2718);
  auto some_cards = [&](size_t most) {
    // The length runs from 0 to most, both included.
    std::vector<uint8_t> out(rng.next_u32() % (most + 1));
    // About one code in 64 is an arbitrary byte, up to 255; the others stay within 0 to 53.
    for (uint8_t& c : out)
      c = static_cast<uint8_t>(rng.next_u32() % 64 == 0 ? rng.next_u32() : rng.next_u32() % 54);
    return out;
  };
  for (int round = 0; round < 60; ++round) {
    // The mode repeats every five rounds and the policy every two, so the 60 rounds meet each of
    // the ten combinations six times.
    const Rules rules = rules_of(Mode::all()[round % 5]);
    Position p;
    // Up to four cards in a top row of three and six in rows of five, so overfull rows do occur.
    p.hero = Board{some_cards(4), some_cards(6), some_cards(6)};
    p.tray = some_cards(6);
    for (size_t j = rng.next_u32() % 4; j > 0; --j)
      p.opponents.push_back(Board{some_cards(4), some_cards(6), some_cards(6)});
    p.dead = some_cards(8);
    // About a third of the rounds take a full 32-bit value, far beyond any deck; the rest stay
    // between 0 and 3.
    p.unknown_discards = rng.next_u32() % 3 == 0 ? rng.next_u32() : rng.next_u32() % 4;
    for (size_t j = rng.next_u32() % 4; j > 0; --j) p.known_discards.push_back(rng.next_u32() % 6);
    // Ranges from -2 to 6. The remainder is taken before the cast and the subtraction, so the
    // result can be negative without wrapping.
    p.hero_streets = static_cast<int32_t>(rng.next_u32() % 9) - 2;
    // Up to two counts between -2 and 17, which mixes valid Fantasyland counts with negative and
    // oversized ones, whatever the number of opponents.
    std::vector<int32_t> counts;
    for (size_t j = rng.next_u32() % 3; j > 0; --j)
      counts.push_back(static_cast<int32_t>(rng.next_u32() % 20) - 2);
    const std::vector<double> stacks = {static_cast<double>(rng.next_u32() % 5), -1.0};
    const bool crn = rng.next_u32() % 2 == 0;
    const auto out = score_position_fantasyland_until(
        rules, p,
        TableSettings{.fl = 1.0,
                      .policy = round % 2 ? Policy::v1 : Policy::v3,
                      .seat_stacks = stacks,
                      .fl_counts = counts},
        SamplePlan{.samples = 2, .seed = rng.next_u32(), .crn = crn});
    ASSERT_TRUE(out);
    // Only an upper bound can be asked for, since some of these positions cannot be dealt and then
    // end with fewer than the two samples.
    for (const auto& l : *out) EXPECT_LE(l.n, 2u);
  }
}

}  // namespace
}  // namespace rollout_test
