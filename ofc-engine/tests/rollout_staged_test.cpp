// The staged search: cuts, pins, paired losses, shard merges and the stages'
// worker threads with the gate asked from each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include <time.h>

#include "ofc_engine/rollout_staged.hpp"
#include "rollout_test_util.hpp"

namespace {

using namespace rollout_test;

CandidateScore line_with(double ev, double sum = 0.0, uint32_t n = 0) {
  CandidateScore c;
  c.ev = ev;
  c.sum = sum;
  c.n = n;
  return c;
}

TEST(KeepTop, BestFirstWithTiesInIndexOrder) {
  const std::vector<CandidateScore> lines = {line_with(1), line_with(3), line_with(3),
                                             line_with(2), line_with(-1)};
  struct Case {
    size_t keep;
    std::vector<size_t> expected;
  };
  const Case cases[] = {
      {0, {}}, {1, {1}}, {2, {1, 2}}, {4, {1, 2, 3, 0}}, {5, {1, 2, 3, 0, 4}}, {99, {1, 2, 3, 0, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(keep_top(lines, c.keep), c.expected) << c.keep;
  EXPECT_TRUE(keep_top({}, 3).empty());
}

TEST(PairedLoss, IsTheBestLineMinusThisOne) {
  const std::vector<PairStat> pairs = {{0, 1, 6.0, 20.0}, {1, 2, -4.0, 10.0}};
  // v = (20 - 36 / 4) / 3 = 11 / 3; half-width = 1.96 sqrt(v / 4).
  const double hw = 1.8765571312024227;
  struct Case {
    uint32_t n;
    size_t best, line;
    double mean, half;
  };
  const Case cases[] = {
      {4, 0, 1, 1.5, hw},   {4, 1, 0, -1.5, hw},  {1, 0, 1, 6.0, 0.0},  {0, 0, 1, 0.0, 0.0},
      {4, 1, 1, 0.0, 0.0},  {4, 0, 2, 0.0, 0.0},  {4, 2, 1, 1.0, 1.96 * std::sqrt(((10.0 - 4.0) / 3.0) / 4.0)},
  };
  for (const Case& c : cases) {
    const auto [mean, half] = paired_loss(pairs, c.n, c.best, c.line);
    EXPECT_DOUBLE_EQ(mean, c.mean) << c.n << " " << c.best << " " << c.line;
    EXPECT_DOUBLE_EQ(half, c.half) << c.n << " " << c.best << " " << c.line;
  }
  EXPECT_EQ(paired_loss({}, 4, 0, 1), (std::pair{0.0, 0.0}));
  // The first pair with the indices counts.
  const std::vector<PairStat> twice = {{0, 1, 2.0, 4.0}, {0, 1, 8.0, 64.0}};
  EXPECT_EQ(paired_loss(twice, 2, 0, 1).first, 1.0);
}

TEST(MergeShards, AddsLaterShardsIntoTheFirst) {
  ShardResult a, b, c;
  a.first = {line_with(0, 2.0, 2), line_with(0, 1.0, 2)};
  a.first[0].foul = 1;
  a.first[0].winB = 0.5;
  a.first[0].top = {7};
  a.second = {{0, 1, 1.0, 1.0}};
  b.first = {line_with(0, 4.0, 1), line_with(0, 3.0, 1), line_with(0, 99.0, 9)};
  b.first[0].foul = 1;
  b.first[0].winB = 1.0;
  b.first[0].top = {9};
  b.second = {{0, 1, 1.0, 1.0}, {1, 2, 5.0, 25.0}};
  c.first = {line_with(0, 0.0, 1)};
  c.second = {{0, 2, 3.0, 9.0}};
  const ShardResult m = merge_shards({a, b, c});
  ASSERT_EQ(m.first.size(), 2u);  // a line the base does not have is dropped
  EXPECT_EQ(m.first[0].n, 4u);
  EXPECT_EQ(m.first[0].sum, 6.0);
  EXPECT_EQ(m.first[0].ev, 1.5);
  EXPECT_EQ(m.first[0].foul, 2.0);
  EXPECT_EQ(m.first[0].winB, 1.5);
  EXPECT_EQ(m.first[0].top, std::vector<uint8_t>{7});  // rows stay the base's
  EXPECT_EQ(m.first[1].n, 3u);
  EXPECT_EQ(m.first[1].ev, 4.0 / 3.0);
  ASSERT_EQ(m.second.size(), 1u);  // pairs the base does not hold are dropped
  EXPECT_EQ(m.second[0].sum, 2.0);
  EXPECT_EQ(m.second[0].sum2, 2.0);
  EXPECT_TRUE(merge_shards({}).first.empty());
  EXPECT_TRUE(merge_shards({}).second.empty());
}

const Rules kPineapple = Rules::for_mode(Mode::Pineapple);
const std::vector<uint8_t> kCards = cards("Qh Qc 8d 5s 2c");

std::optional<std::vector<StagedScore>> small_stage(uint32_t threads, double fl = 15.0,
                                                    const SampleGate& gate = {}) {
  return stage_opening(kPineapple, kCards,
                       TableSettings{.fl = fl, .policy = Policy::v4, .stack = 100.0},
                       StagePlan{.seed = 77,
                                 .samples = {6, 8, 12},
                                 .keep1 = 6,
                                 .keep2 = 3,
                                 .threads = threads,
                                 .gate = gate});
}

void expect_same_counts(const StagedScore& a, const StagedScore& b) {
  EXPECT_EQ(a.top, b.top);
  EXPECT_EQ(a.mid, b.mid);
  EXPECT_EQ(a.bot, b.bot);
  EXPECT_EQ(a.discard, b.discard);
  EXPECT_EQ(a.foulPct, b.foulPct);
  EXPECT_EQ(a.opponentFoulPct, b.opponentFoulPct);
  EXPECT_EQ(a.fantasylandPct, b.fantasylandPct);
}

std::vector<double> numbers_of(const StagedScore& s) {
  return {s.ev,        s.ci95,          s.evLoss,          s.lossCi95, s.avgRoyalties,
          s.rowPoints, s.royaltyNet,    s.fantasylandNet};
}

TEST(StageOpening, IsExactForAnyThreadCountWhenTheNetsAreWholePoints) {
  // Heads-up pineapple with a whole-point Fantasyland: every net is an
  // integer, so sums are exact whatever the shard split.
  const auto one = small_stage(1);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 3u);
  for (uint32_t threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    const auto many = small_stage(threads);
    ASSERT_TRUE(many);
    ASSERT_EQ(many->size(), one->size());
    for (size_t i = 0; i < one->size(); ++i) {
      expect_same_counts((*one)[i], (*many)[i]);
      const auto x = numbers_of((*one)[i]), y = numbers_of((*many)[i]);
      for (size_t f = 0; f < x.size(); ++f) EXPECT_EQ(bits(x[f]), bits(y[f])) << i << " " << f;
    }
  }
}

TEST(StageOpening, AgreesUpToRoundingWhenTheNetsAreFractional) {
  const auto one = small_stage(1, 7.3);
  ASSERT_TRUE(one);
  for (uint32_t threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    const auto many = small_stage(threads, 7.3);
    ASSERT_TRUE(many);
    ASSERT_EQ(many->size(), one->size());
    for (size_t i = 0; i < one->size(); ++i) {
      expect_same_counts((*one)[i], (*many)[i]);
      const auto x = numbers_of((*one)[i]), y = numbers_of((*many)[i]);
      for (size_t f = 0; f < x.size(); ++f)
        EXPECT_NEAR(x[f], y[f], 1e-9 * std::max(1.0, std::fabs(x[f]))) << i << " " << f;
    }
  }
}

TEST(StageOpening, LossesComeFromThePairedDifferences) {
  const auto lines = small_stage(2);
  ASSERT_TRUE(lines);
  const StagedScore& best = lines->front();
  EXPECT_EQ(best.evLoss, 0.0);
  EXPECT_EQ(best.lossCi95, 0.0);
  for (size_t i = 1; i < lines->size(); ++i) {
    const StagedScore& l = (*lines)[i];
    EXPECT_GE(best.ev, l.ev);
    EXPECT_NEAR(l.evLoss, best.ev - l.ev, 1e-9);
    EXPECT_EQ(l.discard, -1);
  }
  // One sample in the last stage: no spread to speak of.
  const auto single = stage_opening(
      kPineapple, kCards, TableSettings{.fl = 15.0, .policy = Policy::v4, .stack = 100.0},
      StagePlan{.seed = 77, .samples = {4, 4, 1}, .keep1 = 5, .keep2 = 4, .threads = 3});
  ASSERT_TRUE(single);
  for (const StagedScore& l : *single) {
    EXPECT_EQ(l.ci95, 0.0);
    EXPECT_EQ(l.lossCi95, 0.0);
    EXPECT_TRUE(l.foulPct == 0.0 || l.foulPct == 100.0);
  }
}

TEST(StageOpening, KeepsEveryLineWhenTheCutsAreWide) {
  const auto all = stage_opening(
      kPineapple, kCards, TableSettings{.fl = 15.0, .policy = Policy::v4, .stack = 100.0},
      StagePlan{.seed = 9, .samples = {2, 2, 3}, .keep1 = 1000, .keep2 = 1000, .threads = 4});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), opening_candidates(Board{}, kCards).size());
  for (size_t i = 1; i < all->size(); ++i) EXPECT_GE((*all)[i - 1].ev, (*all)[i].ev) << i;
  // Nothing to cut to: the search keeps no line at all.
  const auto none = stage_opening(
      kPineapple, kCards, TableSettings{.fl = 15.0, .policy = Policy::v4, .stack = 100.0},
      StagePlan{.seed = 9, .samples = {2, 2, 3}, .keep1 = 0, .keep2 = 5, .threads = 4});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(ScoreParallel, RunsOneShardPerThreadUpToTheSampleCount) {
  const std::vector<Candidate> all = opening_candidates(Board{}, kCards);
  const std::vector<Candidate> few(all.begin(), all.begin() + 4);
  struct Case {
    uint32_t samples, threads;
    size_t threads_seen;
    bool caller;
  };
  const Case cases[] = {
      {3, 8, 3, false}, {5, 2, 2, false}, {5, 1, 1, true}, {5, 0, 1, true}, {1, 8, 1, true},
      {0, 8, 0, false},
  };
  for (const Case& c : cases) {
    std::mutex mu;
    std::set<std::thread::id> ids;
    uint32_t calls = 0;
    const SampleGate gate = [&] {
      std::lock_guard lock(mu);
      ids.insert(std::this_thread::get_id());
      ++calls;
      return true;
    };
    const auto out = score_parallel(
        kPineapple, ListedLines{.hero = Board{}, .cards = kCards, .candidates = few},
        TableSettings{.fl = 15.0, .policy = Policy::v1, .stack = 100.0},
        SamplePlan{.samples = c.samples, .seed = 3, .threads = c.threads, .gate = gate});
    ASSERT_TRUE(out);
    EXPECT_EQ(calls, c.samples);
    EXPECT_EQ(ids.size(), c.threads_seen) << c.samples << " on " << c.threads;
    EXPECT_EQ(ids.count(std::this_thread::get_id()) == 1, c.caller);
    for (const CandidateScore& l : out->first) EXPECT_EQ(l.n, c.samples);
  }
}

TEST(ScoreParallel, MergedShardsHoldTheSamplesOfOneRun) {
  const std::vector<Candidate> all = opening_candidates(Board{}, kCards);
  const std::vector<Candidate> few(all.begin() + 10, all.begin() + 14);
  const auto one = score_parallel(
      kPineapple, ListedLines{.hero = Board{}, .cards = kCards, .candidates = few, .pairs = true},
      TableSettings{.fl = 15.0, .policy = Policy::v1, .stack = 100.0},
      SamplePlan{.samples = 7, .seed = 11});
  const auto three = score_parallel(
      kPineapple, ListedLines{.hero = Board{}, .cards = kCards, .candidates = few, .pairs = true},
      TableSettings{.fl = 15.0, .policy = Policy::v1, .stack = 100.0},
      SamplePlan{.samples = 7, .seed = 11, .threads = 3});
  ASSERT_TRUE(one && three);
  // Whole-point nets: the merge is exact.
  expect_same_scores(one->first, three->first);
  ASSERT_EQ(one->second.size(), 6u);
  ASSERT_EQ(three->second.size(), 6u);
  for (size_t p = 0; p < 6; ++p) {
    EXPECT_EQ(one->second[p].i, three->second[p].i);
    EXPECT_EQ(one->second[p].j, three->second[p].j);
    EXPECT_EQ(one->second[p].sum, three->second[p].sum);
    EXPECT_EQ(one->second[p].sum2, three->second[p].sum2);
  }
}

// A gate that holds its first caller, whose sample is claimed but not played,
// until `release_at` calls have been made in all; then lets it go on, or
// fails it.
class HeldGate {
 public:
  HeldGate(uint32_t release_at, bool fail) : release_at_(release_at), fail_(fail) {}
  SampleGate gate() {
    return [this] {
      std::unique_lock lock(mu_);
      ++calls_;
      cv_.notify_all();
      if (!held_) {
        held_ = true;
        reached_ = cv_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_ >= release_at_; });
        if (fail_) throw std::runtime_error("lost worker");
      }
      return true;
    };
  }
  bool reached() const { return reached_; }  // the others got to `release_at` meanwhile
  uint32_t calls() const { return calls_; }

 private:
  const uint32_t release_at_;
  const bool fail_;
  std::mutex mu_;
  std::condition_variable cv_;
  uint32_t calls_ = 0;
  bool held_ = false, reached_ = false;
};

TEST(ScoreParallel, AThreadHeldBackIsHelpedAndEveryShardKeepsItsOwnSums) {
  // Fractional nets (progressive, a Fantasyland worth 7.3, lines with the
  // queens on top) show any change in the order a shard's sums are formed.
  // The first thread to ask the gate is held, its first sample unplayed,
  // until the others have asked `hold` times: they get there only by playing
  // most of its shard, which then finishes before its first sample. With 40
  // samples a shard they also claim more of it than a shard keeps finished
  // ahead of its next one.
  struct Case {
    uint32_t samples, hold;
  };
  const Case cases[] = {{42, 40}, {120, 114}};
  const Rules progressive = Rules::for_mode(Mode::Progressive);
  const Board opponent = board("Kd", "9s 9h", "Ah Ac");
  const std::vector<Candidate> all = opening_candidates(Board{}, kCards);
  std::vector<Candidate> few;
  for (size_t c : {7, 8, 10, 11, 15, 16}) few.push_back(all[c]);
  ASSERT_EQ(few[0].board.top, cards("Qh Qc"));
  const TableSettings table{.fl = 7.3, .policy = Policy::v4, .stack = 21.5};
  for (const Case& c : cases) {
    for (const bool with_opponent : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.samples << " samples, "
                                        << (with_opponent ? "a placed opponent" : "a shared deal"));
      ListedLines lines{.hero = Board{}, .cards = kCards, .candidates = few, .pairs = true};
      if (with_opponent) lines.opponent = opponent;
      std::vector<ShardResult> parts;
      for (uint32_t j = 0; j < 3; ++j)
        parts.push_back(*score_listed_checked(
            progressive, lines, table,
            SamplePlan{.samples = c.samples, .seed = 11, .shard = j, .shards = 3}));
      const ShardResult expected = merge_shards(parts);

      HeldGate held(c.hold, false);
      const auto got = score_parallel(
          progressive, lines, table,
          SamplePlan{.samples = c.samples, .seed = 11, .threads = 3, .gate = held.gate()});
      EXPECT_TRUE(held.reached());
      EXPECT_EQ(held.calls(), c.samples);
      ASSERT_TRUE(got);
      expect_same_scores(expected.first, got->first);
      ASSERT_EQ(expected.second.size(), got->second.size());
      for (size_t p = 0; p < expected.second.size(); ++p) {
        EXPECT_EQ(bits(expected.second[p].sum), bits(got->second[p].sum)) << p;
        EXPECT_EQ(bits(expected.second[p].sum2), bits(got->second[p].sum2)) << p;
      }
    }
  }
}

TEST(ScoreParallel, AFailureWhileHelpersWaitBehindItEndsTheStage) {
  // The first thread to ask the gate is held until the other two have played
  // their shards and claimed 33 samples of its own, so that one of them waits
  // for room behind its unplayed first sample; then its gate call fails. The
  // stage ends with no result instead of waiting for a sample nobody plays.
  const std::vector<Candidate> all = opening_candidates(Board{}, kCards);
  const std::vector<Candidate> few(all.begin(), all.begin() + 3);
  HeldGate held(234, true);
  const auto out = score_parallel(kPineapple, ListedLines{.hero = Board{}, .cards = kCards, .candidates = few},
                                  TableSettings{.fl = 15.0, .policy = Policy::v1, .stack = 100.0},
                                  SamplePlan{.samples = 300, .seed = 3, .threads = 3, .gate = held.gate()});
  EXPECT_TRUE(held.reached());
  EXPECT_FALSE(out);
}

// The CPU time of the whole process so far.
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TEST(ScoreParallel, ThreadsWaitingBehindAHeldGateSleep) {
  // A paused generation holds each scoring thread in the gate. While the
  // first thread is held (its sample claimed, unplayed), the other two play
  // their shards, then help with its shard until they wait for room behind
  // that sample: they must wait asleep, not take the cores meanwhile.
  const std::vector<Candidate> all = opening_candidates(Board{}, kCards);
  const std::vector<Candidate> few(all.begin(), all.begin() + 3);
  const auto stage = [&](const SampleGate& gate) {
    return score_parallel(kPineapple, ListedLines{.hero = Board{}, .cards = kCards, .candidates = few},
                          TableSettings{.fl = 15.0, .policy = Policy::v1, .stack = 100.0},
                          SamplePlan{.samples = 300, .seed = 3, .threads = 3, .gate = gate});
  };
  double cpu = process_cpu_seconds();
  const auto free_run = stage(nullptr);
  const double free_cpu = process_cpu_seconds() - cpu;
  ASSERT_TRUE(free_run);

  constexpr auto kHold = std::chrono::milliseconds(800);
  std::atomic<bool> held{false};
  const SampleGate gate = [&] {
    if (!held.exchange(true)) std::this_thread::sleep_for(kHold);
    return true;
  };
  cpu = process_cpu_seconds();
  const auto held_run = stage(gate);
  const double held_cpu = process_cpu_seconds() - cpu;
  ASSERT_TRUE(held_run);
  expect_same_scores(free_run->first, held_run->first);
  // Two threads spinning through the hold would add about 1.6 s.
  EXPECT_LT(held_cpu, free_cpu + 0.4) << "the run without the hold took " << free_cpu << " s";
}

TEST(StageOpening, AStopInTheSecondStageSkipsTheThird) {
  for (uint32_t threads : {1u, 4u}) {
    std::atomic<uint32_t> calls{0};
    // Stage 1 has 6 samples; the 7th call (stage 2) and every later one stop.
    const SampleGate gate = [&] { return ++calls <= 6; };
    EXPECT_FALSE(small_stage(threads, 15.0, gate)) << threads;
    EXPECT_GE(calls.load(), 7u);
    EXPECT_LE(calls.load(), 6u + 8u) << "the third stage never asks";
  }
}

TEST(StageOpening, AFailingWorkerStopsTheSearchWithoutACrash) {
  for (uint32_t threads : {1u, 3u}) {
    std::atomic<uint32_t> calls{0};
    const SampleGate gate = [&] {
      if (++calls == 9) throw std::runtime_error("lost worker");
      return true;
    };
    EXPECT_FALSE(small_stage(threads, 15.0, gate)) << threads;
  }
}

TEST(StageConditioned, CarriesThePinnedLineThroughBothCuts) {
  const Board opp = board("Kd", "9s 9h", "Ah Ac");
  const std::vector<Candidate> all = opening_candidates(Board{}, kCards);
  const auto run = [&](std::optional<size_t> pin) {
    return stage_conditioned(
        kPineapple, kCards, opp, pin,
        TableSettings{.fl = 15.0, .policy = Policy::v4, .stack = 100.0},
        StagePlan{.seed = 5, .samples = {6, 6, 8}, .keep1 = 5, .keep2 = 2, .threads = 3});
  };
  // The stage-1 ranking, from the stage's own scoring.
  const auto first = score_parallel(
      kPineapple, ListedLines{.hero = Board{}, .cards = kCards, .opponent = opp, .candidates = all},
      TableSettings{.fl = 15.0, .policy = Policy::v1, .stack = 100.0},
      SamplePlan{.samples = 6, .seed = 5u ^ 0x13579BDFu});
  ASSERT_TRUE(first);
  const std::vector<size_t> ranked = keep_top(first->first, all.size());
  const auto plain = run(std::nullopt);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->size(), 2u);

  const size_t low = ranked[100];  // far below the five kept
  const auto pinned = run(low);
  ASSERT_TRUE(pinned);
  ASSERT_EQ(pinned->size(), 3u);
  EXPECT_TRUE(std::any_of(pinned->begin(), pinned->end(), [&](const StagedScore& s) {
    return s.top == all[low].board.top && s.mid == all[low].board.mid &&
           s.bot == all[low].board.bot;
  }));

  // Out of range: ignored in both cuts, the search is the plain one.
  const auto ignored = run(all.size());
  ASSERT_TRUE(ignored);
  ASSERT_EQ(ignored->size(), plain->size());
  for (size_t i = 0; i < plain->size(); ++i) {
    expect_same_counts((*plain)[i], (*ignored)[i]);
    EXPECT_EQ(numbers_of((*plain)[i]), numbers_of((*ignored)[i]));
  }
  // The best stage-1 line is kept anyway and is not added a second time.
  const auto top = run(ranked[0]);
  ASSERT_TRUE(top);
  EXPECT_LE(top->size(), 3u);
  for (size_t i = 0; i < top->size(); ++i)
    for (size_t j = i + 1; j < top->size(); ++j)
      EXPECT_FALSE((*top)[i].top == (*top)[j].top && (*top)[i].mid == (*top)[j].mid &&
                   (*top)[i].bot == (*top)[j].bot)
          << "a line listed twice";
}

}  // namespace
