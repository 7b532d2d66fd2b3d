/*
 * Pins the solver from one dealt sample up to sorted rows and their JSON. A sampler deals by seed
 * and sample index, matchups are scored into totals, ranges add the totals into one stat per set,
 * and the views turn stats into rows sorted by value. The fixtures hold exact figures for one hero
 * and seed, so a change to the random stream, the set order or the scoring shows up there. The
 * gate, asked once per sample, lets the threading tests count, stop, fail or identify workers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "sample_detail.hpp"
#include "solve_workers_detail.hpp"
#include "taiwanese_engine/solver.hpp"
#include "tw_test_util.hpp"

using namespace taiwanese_engine;
using tw_test::cards;
using tw_test::error;
using tw_test::value;

namespace {

// Ah Kd Qs Jc 7h 7d 2c, the screen's default hand.
const std::vector<uint8_t> kHero = {25, 50, 10, 35, 18, 44, 26};

// The defaults are part of the fixtures: tests that pass only a sample count rely on three
// players, two jokers, the balanced policy and this seed.
SolveConfig config(uint32_t samples, uint8_t players = 3, uint8_t jokers = 2, Policy policy = Policy::Balanced,
                   uint32_t seed = 73021) {
  SolveConfig c;
  c.hero = kHero;
  c.seed = seed;
  c.samples = samples;
  c.policy = policy;
  c.players = players;
  c.jokers = jokers;
  return c;
}

// Folds rows and errors into one string so that whole results can be compared. Two equal errors
// also compare equal, so a test that needs rows must rule out the error prefix.
std::string json_of(const Result<std::vector<CandidateView>>& r) {
  if (const auto* e = std::get_if<EngineError>(&r)) return "error: " + e->message;
  return to_json(std::get<std::vector<CandidateView>>(r)).dump();
}

// Counts its calls; answers false at call `stop_at` (0: never).
SampleGate counting(std::shared_ptr<std::atomic<uint32_t>> calls, uint32_t stop_at = 0) {
  // The increment comes first, so the first call is number 1 and a `stop_at` of 0 is not met. Only
  // the call numbered `stop_at` answers false; later ones answer true again. The counter is atomic
  // because several workers may share the gate.
  return [calls, stop_at] { return ++*calls != stop_at; };
}

}  // namespace

TEST(SolverFixtures, ThreeHandedWithJokersTwentySamples) {
  detail::Sampler sampler(config(20));
  sampler.deal(0);
  const std::vector<uint8_t> start = {38, 21, 22, 16, 53, 17, 48, 4, 28, 43, 3, 1, 14, 51, 23, 2, 20, 13, 5, 47, 41, 12, 11, 0};
  // Three players use 24 cards besides the hero's: two opponents with seven each and two boards of
  // five.
  EXPECT_EQ(std::vector<uint8_t>(sampler.deck().begin(), sampler.deck().begin() + 24), start);
  EXPECT_EQ(sampler.opponent_split(0), 8);
  EXPECT_EQ(sampler.opponent_split(1), 91);

  const std::vector<CandidateView> rows = value(solve(config(20), 1));
  ASSERT_EQ(rows.size(), 105u);
  const CandidateView& first = rows.front();
  EXPECT_EQ(first.top, (std::vector<uint8_t>{25}));
  EXPECT_EQ(first.mid, (std::vector<uint8_t>{18, 44}));
  EXPECT_EQ(first.bot, (std::vector<uint8_t>{50, 10, 35, 26}));
  // A total net of 63 over 20 samples; with two opponents that is 1.575 for each.
  EXPECT_DOUBLE_EQ(first.ev, 3.15);
  EXPECT_DOUBLE_EQ(first.ci, 4.688662495851029);
  EXPECT_DOUBLE_EQ(first.evPerOpponent, 1.575);
  // Percentages of 80 comparisons per row (20 samples, 2 opponents, 2 boards): 42, 45 and 41 wins.
  EXPECT_EQ(first.winPct, (std::array<double, 3>{52.5, 56.25, 51.25}));
  EXPECT_EQ(first.tiePct, (std::array<double, 3>{26.25, 2.5, 0}));
  // One home run in 40 matchups, which are 20 samples times 2 opponents.
  EXPECT_EQ(first.homeRunPct, 2.5);
  EXPECT_EQ(first.homeRunAgainstPct, 0);
  const std::vector<Set> sets = value(enumerate_sets(kHero));
  EXPECT_EQ(rows.back().top, sets[89].top);
  EXPECT_EQ(rows.back().mid, sets[89].mid);
  EXPECT_DOUBLE_EQ(rows.back().ev, -13.9);
}

TEST(SolverFixtures, HeadsUpTiesKeepTheEnumerationOrder) {
  const std::vector<Set> sets = value(enumerate_sets(kHero));
  const std::vector<CandidateView> random = value(solve(config(40, 2, 0, Policy::Random), 1));
  // Both sets net 186 over 40 samples. Equal means must leave set 12 ahead of set 42, although
  // their intervals differ.
  EXPECT_EQ(random[0].ev, 4.65);
  EXPECT_EQ(random[1].ev, 4.65);
  EXPECT_EQ(random[0].mid, sets[12].mid);
  EXPECT_EQ(random[1].mid, sets[42].mid);
  EXPECT_EQ(random[1].top, sets[42].top);
  EXPECT_DOUBLE_EQ(random[0].ci, 2.2962134047165565);
  EXPECT_DOUBLE_EQ(random[1].ci, 2.1534285364363646);
  const std::vector<CandidateView> balanced = value(solve(config(40, 2, 0, Policy::Balanced), 1));
  EXPECT_EQ(balanced[0].ev, 3.0);
  EXPECT_EQ(balanced[0].mid, sets[12].mid);
  // A net of 117 against 120 for the row above, so this order comes from the value and not from
  // the tie rule: set 0 follows set 12.
  EXPECT_EQ(balanced[1].ev, 2.925);
  EXPECT_EQ(balanced[1].mid, sets[0].mid);
}

TEST(Solver, NoSamplesGiveZeroRowsInSetOrderWithoutAskingTheGate) {
  auto calls = std::make_shared<std::atomic<uint32_t>>(0);
  const std::vector<CandidateView> rows = value(solve_until(config(0), 8, counting(calls)));
  EXPECT_EQ(*calls, 0u);
  const std::vector<Set> sets = value(enumerate_sets(kHero));
  ASSERT_EQ(rows.size(), 105u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].top, sets[i].top);
    EXPECT_EQ(rows[i].bot, sets[i].bot);
    // An exact zero also rules out the NaN that dividing by a count of zero would give.
    EXPECT_EQ(rows[i].ev, 0);
    EXPECT_EQ(rows[i].ci, 0);
    EXPECT_EQ(rows[i].winPct, (std::array<double, 3>{}));
    EXPECT_EQ(rows[i].homeRunPct, 0);
  }
}

TEST(Solver, TheHeroIsCheckedBeforeAnySample) {
  struct Case {
    std::vector<uint8_t> hero;
    uint8_t jokers;
    uint32_t samples;
    const char* message;
  };
  // The count is checked before the cards, and errors are reported even with zero samples. One
  // joker admits card 52 but not 53, and a setting of 9 jokers is reported as the 54-card deck.
  const Case cases[] = {
      {{25, 50, 10, 35, 18, 44}, 2, 0, "Exactly seven cards are required"},
      {{}, 0, 10, "Exactly seven cards are required"},
      {{25, 50, 10, 35, 18, 44, 26, 1}, 0, 10, "Exactly seven cards are required"},
      {{25, 50, 10, 35, 18, 44, 44}, 0, 0, "Hero cards must be seven unique cards from the 52-card deck"},
      {{25, 50, 10, 35, 18, 44, 44}, 2, 10, "Hero cards must be seven unique cards from the 54-card deck"},
      {{25, 50, 10, 35, 18, 44, 53}, 1, 10, "Hero cards must be seven unique cards from the 53-card deck"},
      {{25, 50, 10, 35, 18, 44, 52}, 0, 10, "Hero cards must be seven unique cards from the 52-card deck"},
      {{25, 50, 10, 35, 18, 44, 200}, 9, 10, "Hero cards must be seven unique cards from the 54-card deck"},
  };
  for (const Case& c : cases) {
    SolveConfig cfg = config(c.samples, 3, c.jokers);
    cfg.hero = c.hero;
    for (size_t threads : {1u, 4u}) {
      auto calls = std::make_shared<std::atomic<uint32_t>>(0);
      EXPECT_EQ(error(solve_until(cfg, threads, counting(calls))), c.message) << tw_test::show(c.hero);
      // No call to the gate means the hero was rejected before sampling began, with one thread or
      // several.
      EXPECT_EQ(*calls, 0u);
      EXPECT_EQ(error(simulate_range_until(cfg, 0, c.samples, 1, counting(calls))), c.message);
      EXPECT_EQ(*calls, 0u);
    }
  }
  // A sample on its own reports every breach with the deck message.
  SolveConfig six = config(1);
  six.hero.pop_back();
  EXPECT_EQ(error(simulate_sample(six, {}, 0)), "Hero cards must be seven unique cards from the 54-card deck");
}

TEST(Solver, JokersAboveTwoStillMeanTheFullDeck) {
  SolveConfig cfg = config(30, 3, 5);
  // Both jokers are in the hero, so the solve is valid only if 5 jokers is read as two.
  cfg.hero = {52, 53, 0, 1, 2, 3, 4};
  const std::vector<CandidateView> five = value(solve(cfg, 2));
  cfg.jokers = 2;
  EXPECT_EQ(value(solve(cfg, 2)), five);
}

TEST(Solver, PlayersAreClampedToTwoToSix) {
  const std::string heads_up = json_of(solve(config(25, 2), 1));
  EXPECT_EQ(json_of(solve(config(25, 0), 1)), heads_up);
  EXPECT_EQ(json_of(solve(config(25, 1), 1)), heads_up);
  // Guards the equalities above: they would also hold if the player count were ignored.
  EXPECT_NE(json_of(solve(config(25, 3), 1)), heads_up);
  // Six players on 52 cards use the whole deck: 7 + 5 * 7 + 10.
  EXPECT_EQ(json_of(solve(config(25, 9, 0), 1)), json_of(solve(config(25, 6, 0), 1)));
  detail::Sampler sampler(config(1, 6, 0));
  // The hero's seven cards are removed from 52. Five opponents (35 cards) and two boards (10) need
  // all of the remaining 45.
  EXPECT_EQ(sampler.deck().size(), 45u);
  EXPECT_EQ(sampler.opponents(), 5);
}

TEST(Solver, ResultsDoNotDependOnTheThreadCount) {
  for (const SolveConfig& cfg : {config(200), config(97, 6, 0, Policy::HomeRun, 5), config(64, 2, 1, Policy::Random, 9)}) {
    const std::string one = json_of(solve(cfg, 1));
    // Without this check the same error at each thread count would pass as agreement.
    ASSERT_EQ(one.rfind("error", 0), std::string::npos) << one;
    for (size_t threads : {0u, 2u, 3u, 8u}) EXPECT_EQ(json_of(solve(cfg, threads)), one) << threads;
  }
}

TEST(Solver, WorkersNeverOutnumberTheSamples) {
  std::mutex m;
  std::set<std::thread::id> ids;
  // The gate runs on the workers' own threads, so the set of ids needs the lock.
  auto record = [&] {
    std::lock_guard lock(m);
    ids.insert(std::this_thread::get_id());
    return true;
  };
  ASSERT_EQ(error(solve_until(config(3), 8, record)), "(no error)");
  // Eight threads are asked for but only three samples exist, so three workers take one each.
  // Their ids are distinct because an id can be reused only after its thread has been joined.
  EXPECT_EQ(ids.size(), 3u);
  // With several workers the calling thread only waits; with one, as checked below, it runs the
  // samples itself.
  EXPECT_FALSE(ids.count(std::this_thread::get_id()));
  ids.clear();
  ASSERT_EQ(error(solve_until(config(5), 1, record)), "(no error)");
  EXPECT_EQ(ids, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(Solver, AGateThatStopsCancelsTheSolve) {
  for (size_t threads : {1u, 4u}) {
    auto calls = std::make_shared<std::atomic<uint32_t>>(0);
    EXPECT_EQ(error(solve_until(config(100), threads, counting(calls, 10))), "cancelled") << threads;
    EXPECT_GE(*calls, 10u);
    // Other workers may go on after the tenth call, so only bounds hold with four threads. The
    // worker that is stopped has made at most 10 of its 25 calls, which keeps the total below 100.
    EXPECT_LT(*calls, 100u);
  }
  auto calls = std::make_shared<std::atomic<uint32_t>>(0);
  EXPECT_EQ(error(simulate_range_until(config(100), 0, 100, 1, counting(calls, 10))), "cancelled");
  // A range runs on one thread, so nothing is asked after the refusal.
  EXPECT_EQ(*calls, 10u);
}

TEST(Solver, UnexpectedFailuresAreReportedWhateverTheThreadCount) {
  for (size_t threads : {1u, 3u}) {
    auto calls = std::make_shared<std::atomic<uint32_t>>(0);
    auto throwing = [calls] {
      // Thrown inside the gate on the fourth call. With one thread there is no separate worker,
      // yet the caller must still get the same error and not the exception.
      if (++*calls == 4) throw std::runtime_error("boom");
      return true;
    };
    EXPECT_EQ(error(solve_until(config(40), threads, throwing)), "worker thread panicked") << threads;
  }
}

TEST(Solver, AThreadThatCannotStartFailsTheSolveAfterJoiningTheOthers) {
  std::atomic<uint32_t> samples{0};
  int starts = 0;
  // Takes the place of the thread constructor: it starts two workers and fails on the third with
  // the kind of exception std::thread throws when the system has no threads left.
  auto failing_third = [&](auto&& f) {
    if (++starts == 3) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::forward<decltype(f)>(f));
  };
  const SampleGate gate = [&] {
    ++samples;
    return true;
  };
  EXPECT_EQ(error(detail::solve_with(config(40), 4, gate, failing_third)), "worker thread panicked");
  // The two workers that started ran their shares to the end before the answer.
  EXPECT_EQ(samples, 20u);
}

TEST(Solver, TheLowestNumberedFailingWorkerDecides) {
  // Each worker learns its number from the starter; worker 1 and worker 2 fail differently.
  for (bool panic_first : {true, false}) {
    std::mutex m;
    std::map<std::thread::id, uint32_t> worker_of;
    uint32_t next = 0;
    // Numbers follow the order of starting. The lock is held until the thread object is returned,
    // so a new thread waits to register until its starter is done.
    auto numbered = [&](auto&& f) {
      std::lock_guard lock(m);
      const uint32_t w = next++;
      // The number and the work are captured by value because they are locals of this call. The
      // mutex and the map are captured by reference and must outlive the thread, which the join
      // inside the solve ensures.
      std::thread t([&, w, f = std::forward<decltype(f)>(f)]() mutable {
        {
          std::lock_guard inner(m);
          worker_of[std::this_thread::get_id()] = w;
        }
        // Runs after the inner lock is released; the gate takes the same mutex, and holding it
        // here would deadlock.
        f();
      });
      return t;
    };
    const SampleGate gate = [&] {
      uint32_t w;
      {
        std::lock_guard lock(m);
        // The lookup throws for an unknown thread, so each worker has to register before it starts
        // its work.
        w = worker_of.at(std::this_thread::get_id());
      }
      // With `panic_first` worker 1 throws and worker 2 refuses; otherwise the roles are swapped.
      // Both failures occur in each run, and the answer must be worker 1's, whichever finishes
      // first.
      if (w == (panic_first ? 1u : 2u)) throw std::runtime_error("boom");
      return w != (panic_first ? 2u : 1u);
    };
    EXPECT_EQ(error(detail::solve_with(config(40), 4, gate, numbered)),
              panic_first ? "worker thread panicked" : "cancelled");
  }
}

TEST(Solver, OneSampleHasNoInterval) {
  // The variance divides by the count less one, which is zero here; the interval must come out as
  // 0 and not as NaN.
  for (const CandidateView& v : value(solve(config(1), 1))) EXPECT_EQ(v.ci, 0);
  for (const CandidateView& v : value(solve(config(2), 1))) EXPECT_GE(v.ci, 0);
}

TEST(Scoring, SixComparisonsPerOpponent) {
  struct Case {
    detail::Six hero, opp;
    SampleTotal expected;
  };
  // Strengths are top, middle, bottom on board A, then the same on board B. Totals are the net,
  // the net per row, wins per row, ties per row, then home runs for and against. Comparisons are
  // worth 1, 2 and 3 points, so winning all six gives 2 * (1 + 2 + 3) = 12, plus a bonus of 8
  // makes 20.
  const Case cases[] = {
      {{9, 9, 9, 9, 9, 9}, {1, 1, 1, 1, 1, 1}, {20, 2, 4, 6, 2, 2, 2, 0, 0, 0, 1, 0}},
      {{1, 1, 1, 1, 1, 1}, {9, 9, 9, 9, 9, 9}, {-20, -2, -4, -6, 0, 0, 0, 0, 0, 0, 0, 1}},
      // One tie (Top on board B) cancels the bonus: at most 11.
      {{9, 9, 9, 5, 9, 9}, {1, 1, 1, 5, 1, 1}, {11, 1, 4, 6, 1, 2, 2, 1, 0, 0, 0, 0}},
      // One comparison the other way.
      {{9, 9, 9, 9, 9, 1}, {1, 1, 1, 1, 1, 9}, {6, 2, 4, 0, 2, 2, 1, 0, 0, 0, 0, 0}},
      {{5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}, {0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SampleTotal t;
    detail::add_matchup(c.hero, c.opp, t);
    EXPECT_EQ(t, c.expected);
  }
}

TEST(Scoring, HeadsUpNetsStayWithinTwenty) {
  const SolveConfig cfg = config(1, 2, 2);
  const std::vector<Set> sets = value(enumerate_sets(kHero));
  int home_runs = 0;
  for (uint32_t i = 0; i < 300; ++i) {
    for (const SampleTotal& t : value(simulate_sample(cfg, sets, i))) {
      ASSERT_LE(std::abs(t.net), 20);
      // Holds for one opponent only; with more, the nets add up across matchups.
      if (t.home_runs) {
        ASSERT_EQ(t.net, 20);
      } else if (t.home_runs_against) {
        ASSERT_EQ(t.net, -20);
      } else {
        // Without the bonus the best result is a single tied top comparison: 12 - 1 = 11.
        ASSERT_LE(std::abs(t.net), 11);
      }
      home_runs += t.home_runs;
    }
  }
  // Makes sure the home run branch above was reached at least once.
  EXPECT_GT(home_runs, 0);
}

TEST(Scoring, RatesCountEveryComparisonAndMatchup) {
  // Two opponents, 1000 samples: 4000 comparisons per row, 2000 matchups.
  const auto [sets, stats] = value(simulate_range(config(1000, 3, 0), 0, 1000, 1));
  const std::vector<CandidateView> rows = views(sets, stats, 2);
  for (size_t i = 0; i < stats.size(); ++i) {
    const Stat& s = stats[i];
    EXPECT_EQ(s.count, 1000u);
    // Losses from the row nets (1, 2 and 3 points a comparison).
    EXPECT_EQ(s.top_wins + s.top_ties + (s.top_wins - s.sum_top), 4000);
    EXPECT_EQ(s.mid_wins + s.mid_ties + (s.mid_wins - s.sum_mid / 2), 4000);
    EXPECT_EQ(s.bot_wins + s.bot_ties + (s.bot_wins - s.sum_bot / 3), 4000);
    // The row nets leave out the bonus, so each home run adds 8 points here and each one against
    // takes 8 away.
    EXPECT_EQ(s.sum_net, s.sum_top + s.sum_mid + s.sum_bot + 8 * (s.home_runs - s.home_runs_against));
    // The rows are sorted by value while the stats are in set order, so they are matched by their
    // cards.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const CandidateView& v) {
      return v.top == sets[i].top && v.mid == sets[i].mid;
    });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->winPct[0], s.top_wins * 100 / 4000);
    EXPECT_EQ(row->tiePct[2], s.bot_ties * 100 / 4000);
    EXPECT_EQ(row->homeRunPct, s.home_runs * 100 / 2000);
    EXPECT_EQ(row->ev, s.sum_net / 1000);
  }
}

TEST(Ranges, StridesAddUpToTheWholeRun) {
  const SolveConfig cfg = config(30, 4, 1, Policy::Bottom, 11);
  const auto whole = value(simulate_range(cfg, 0, 30, 1));
  // A stride of 0 is taken as 1 and does not loop forever.
  EXPECT_EQ(value(simulate_range(cfg, 0, 30, 0)), whole);
  std::vector<Stat> sum(105);
  for (uint32_t w = 0; w < 3; ++w) {
    // Worker w takes w, w + 3, w + 6 and so on, so the three parts cover samples 0 to 29 once
    // each.
    const auto part = value(simulate_range(cfg, w, 30, 3));
    for (size_t s = 0; s < 105; ++s) detail::add_stat(sum[s], part.second[s]);
  }
  EXPECT_EQ(sum, whole.second);
  // The last sample indices do not wrap around.
  const auto tail = value(simulate_range(cfg, 4294967290u, 4294967295u, 4));
  // Samples 4294967290 and 4294967294 are run. The next step would pass the 32-bit limit and, if
  // it wrapped, land on 2 and start the range again.
  EXPECT_EQ(tail.second[0].count, 2u);
}

TEST(Ranges, HandBuiltSetListsAreValuedByTheirOwnRows) {
  const SolveConfig cfg = config(1, 3, 2);
  const std::vector<Set> sets = value(enumerate_sets(kHero));
  const std::vector<SampleTotal> all = value(simulate_sample(cfg, sets, 7));
  // A subset in another order gives the same totals per set.
  const std::vector<Set> picked = {sets[90], sets[3], sets[57]};
  const std::vector<SampleTotal> some = value(simulate_sample(cfg, picked, 7));
  EXPECT_EQ(some[0], all[90]);
  EXPECT_EQ(some[1], all[3]);
  EXPECT_EQ(some[2], all[57]);
  // A set whose cards are not the hero's at its positions is evaluated from its cards.
  Set other = sets[0];
  // Only the card changes; the masks still name position 0. The card is also left in the bottom
  // row, so the result shows that the row's cards are used and not its masks.
  other.top = {kHero[6]};
  detail::Sampler sampler(cfg);
  // The same config and index give the same boards and opponents as the sample checked below.
  sampler.deal(7);
  const auto rows = value(row_strengths(other, std::span<const uint8_t, 10>(sampler.boards(), 10)));
  SampleTotal expected;
  // Totals add up over the opponents, so one total is passed through both matchups.
  for (int o = 0; o < sampler.opponents(); ++o)
    detail::add_matchup({int32_t(rows[0][0]), int32_t(rows[0][1]), int32_t(rows[0][2]), int32_t(rows[1][0]),
                         int32_t(rows[1][1]), int32_t(rows[1][2])},
                        sampler.opponent_rows(o), expected);
  EXPECT_EQ(value(simulate_sample(cfg, std::vector<Set>{other}, 7))[0], expected);
  // A row that cannot be evaluated fails the sample.
  Set broken = sets[0];
  // Leaves three bottom cards. The error must come back from the evaluation through the whole
  // sample.
  broken.bot.pop_back();
  EXPECT_EQ(error(simulate_sample(cfg, std::vector<Set>{broken}, 7)), "Omaha requires four hole and five board cards");
  EXPECT_EQ(error(row_strengths(broken, std::span<const uint8_t, 10>(sampler.boards(), 10))),
            "Omaha requires four hole and five board cards");
}

TEST(Views, FiguresAndStableOrder) {
  const std::vector<Set> sets = value(enumerate_sets(kHero));
  // The means are 4 / 2, 6 / 3 and 4 / 2, all 2.0, so only a stable sort keeps these rows in set
  // order.
  std::vector<Stat> stats(3);
  stats[0].sum_net = 4;
  stats[0].count = 2;
  stats[1].sum_net = 6;
  stats[1].sum_net_sq = 20;
  stats[1].count = 3;
  stats[2].sum_net = 4;
  stats[2].count = 2;
  const std::vector<CandidateView> rows = views(std::span(sets).subspan(0, 3), stats, 2);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].mid, sets[0].mid);  // 2.0 == 2.0: set order kept
  EXPECT_EQ(rows[1].mid, sets[1].mid);
  EXPECT_EQ(rows[2].mid, sets[2].mid);
  EXPECT_EQ(rows[0].ev, 2.0);
  EXPECT_EQ(rows[0].evPerOpponent, 1.0);
  // var = (20 - 36 / 3) / 2 = 4; ci = 1.96 * sqrt(4 / 3).
  EXPECT_EQ(rows[1].ci, 1.96 * std::sqrt(4.0 / 3.0));
  // Sample counts times opponents beyond 32 bits.
  Stat big;
  // The count fits in 32 unsigned bits, but times five opponents it is 15000000000, which does
  // not. Both comparisons on each board are set as won, so the right rate is exactly 100.
  big.count = 3000000000u;
  big.top_wins = 2.0 * 3000000000.0 * 5;
  big.home_runs = 3000000000.0 * 5;
  const CandidateView v = views(std::span(sets).subspan(0, 1), std::vector<Stat>{big}, 5)[0];
  EXPECT_EQ(v.winPct[0], 100.0);
  EXPECT_EQ(v.homeRunPct, 100.0);
  // Zero or negative opponents count as one in the rows, not in the summary.
  EXPECT_EQ(views(std::span(sets).subspan(0, 1), std::vector<Stat>{stats[0]}, 0)[0].evPerOpponent, 2.0);
  const Summary s = stat_summary(stats[1], 0);
  EXPECT_EQ(s.mean, 2.0);
  // The summary divides by the opponents as given, and a positive double divided by zero is
  // infinity.
  EXPECT_TRUE(std::isinf(s.mean_per_opponent));
  EXPECT_EQ(s.samples, 3u);
}

TEST(Views, SummaryMatchesTheRow) {
  const auto [sets, stats] = value(simulate_range(config(50), 0, 50, 1));
  const Summary s = stat_summary(stats[12], 2);
  // Sets and stats are paired by position, so both are cut at the same offset.
  const CandidateView v = views(std::span(sets).subspan(12, 1), std::span(stats).subspan(12, 1), 2)[0];
  EXPECT_EQ(s.mean, v.ev);
  EXPECT_EQ(s.mean_per_opponent, v.evPerOpponent);
  EXPECT_EQ(s.ci, v.ci);
  EXPECT_EQ(s.win_pct, v.winPct);
  EXPECT_EQ(s.tie_pct, v.tiePct);
  EXPECT_EQ(s.home_run_pct, v.homeRunPct);
  EXPECT_EQ(s.home_run_against_pct, v.homeRunAgainstPct);
  EXPECT_EQ(s.top, stats[12].sum_top / 50);
  EXPECT_EQ(s.samples, 50u);
}

TEST(Views, JsonKeysInDeclarationOrder) {
  CandidateView v;
  v.top = {25};
  v.mid = {18, 44};
  v.bot = {50, 10, 35, 26};
  v.ev = 3.15;
  // JSON has no NaN or infinity; both must be written as null.
  v.ci = std::numeric_limits<double>::quiet_NaN();
  v.evPerOpponent = 1.575;
  v.winPct = {52.5, 56.25, 51.25};
  v.tiePct = {26.25, 2.5, 0};
  v.homeRunPct = 2.5;
  v.homeRunAgainstPct = std::numeric_limits<double>::infinity();
  // Compared as text because comparing parsed objects could hide a change in the order of the
  // keys.
  EXPECT_EQ(to_json(v).dump(),
            R"({"top":[25],"mid":[18,44],"bot":[50,10,35,26],"ev":3.15,"ci":null,"evPerOpponent":1.575,)"
            R"("winPct":[52.5,56.25,51.25],"tiePct":[26.25,2.5,0.0],"homeRunPct":2.5,"homeRunAgainstPct":null})");
  EXPECT_EQ(to_json(std::vector<CandidateView>{v, v}).size(), 2u);
}
