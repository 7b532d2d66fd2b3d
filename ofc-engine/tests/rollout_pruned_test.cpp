// The pruned racing solver: batch sizes, the split of a batch over workers,
// the racing state machine on synthetic outcomes, and the real drivers'
// thread-count independence, gate and snapshot traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "rollout_pruned_detail.hpp"
#include "ofc_engine/rollout_pruned.hpp"
#include "rollout_test_util.hpp"

namespace {

using namespace rollout_test;
using namespace ofc_engine::rollout::detail;

// ---- batch sizes and worker shares ------------------------------------------

struct ChunkCase {
  size_t live;
  bool any_dead;
  bool fast;
  uint32_t expected;
};

TEST(ChunkLimit, FollowsTheLineCount) {
  const ChunkCase cases[] = {
      {10, false, true, 200},  {10, false, false, 200}, {11, false, false, 182},
      {60, false, true, 34},   {60, false, false, 34},  {61, false, true, 2},
      {61, false, false, 33},  {2000, false, true, 2},  {2000, false, false, 1},
      {60, true, true, 33},    {60, true, false, 33},   {0, true, true, 200},
      {100, false, false, 20}, {0, false, false, 200},  {61, true, true, 2},
  };
  for (const ChunkCase& c : cases)
    EXPECT_EQ(chunk_limit(c.live, c.any_dead, c.fast), c.expected)
        << c.live << " live, dead " << c.any_dead << ", fast " << c.fast;
}

TEST(WorkerRanges, SplitsABatchIntoContiguousShares) {
  struct Case {
    size_t len;
    uint32_t threads;
    std::vector<WorkerRange> expected;
  };
  const Case cases[] = {
      {5, 4, {{0, 2}, {2, 4}, {4, 5}}},
      {5, 1, {{0, 5}}},
      {5, 0, {{0, 5}}},
      {1, 8, {{0, 1}}},
      {7, 3, {{0, 3}, {3, 6}, {6, 7}}},
      {8, 3, {{0, 3}, {3, 6}, {6, 8}}},
      {4, 8, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
      {2, 2, {{0, 1}, {1, 2}}},
      {0, 4, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(worker_ranges(c.len, c.threads), c.expected) << c.len << " on " << c.threads;
}

SampleHits hit_of_index(uint32_t index) {
  LineHit h;
  h.net = static_cast<double>(index);
  h.present = true;
  return std::vector<LineHit>{h};
}

std::vector<double> nets_of(const SampleResults& r) {
  std::vector<double> out;
  for (const SampleHits& h : r) out.push_back(h ? (*h)[0].net : -1.0);
  return out;
}

TEST(SampleHits, KeepsBatchOrderAndLosesTheShareOfAFailedWorker) {
  const std::vector<uint32_t> batch = {10, 11, 12, 13, 14};
  EXPECT_EQ(nets_of(sample_hits(batch, 4, hit_of_index)),
            (std::vector<double>{10, 11, 12, 13, 14}));
  const auto throws_at_13 = [](uint32_t i) -> SampleHits {
    if (i == 13) throw std::runtime_error("worker failure");
    return hit_of_index(i);
  };
  // Shares of 2, 2 and 1: the failure takes 12 with it.
  EXPECT_EQ(nets_of(sample_hits(batch, 4, throws_at_13)), (std::vector<double>{10, 11, 14}));
  // One share on the driver's thread: the whole batch gives no outcome.
  EXPECT_TRUE(sample_hits(batch, 1, throws_at_13).empty());
  // An absent world is an entry of its own, not a failure.
  const auto no_world_at_11 = [](uint32_t i) -> SampleHits {
    return i == 11 ? std::nullopt : hit_of_index(i);
  };
  EXPECT_EQ(nets_of(sample_hits(batch, 2, no_world_at_11)),
            (std::vector<double>{10, -1, 12, 13, 14}));
}

TEST(SampleHits, RunsOneWorkerPerShare) {
  std::mutex mu;
  std::vector<std::thread::id> ids;
  const auto record = [&](uint32_t i) {
    std::lock_guard lock(mu);
    ids.push_back(std::this_thread::get_id());
    return hit_of_index(i);
  };
  const std::vector<uint32_t> batch = {0, 1, 2, 3, 4};
  sample_hits(batch, 4, record);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()) - ids.begin(), 3);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), std::this_thread::get_id()), 0);
  ids.clear();
  sample_hits(batch, 1, record);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), std::this_thread::get_id()), 5);
}

TEST(MinActive, IgnoresDeadAndPrunedLines) {
  const std::vector<uint32_t> n = {7, 3, 9, 5};
  const std::vector<uint8_t> dead = {0, 1, 0, 0};
  const std::vector<uint8_t> live = {1, 0, 1, 0};
  EXPECT_EQ(min_active(n, dead, live), 7u);
  EXPECT_EQ(min_active(n, dead, std::vector<uint8_t>{0, 0, 0, 0}), 0u);
  EXPECT_EQ(min_active({}, {}, {}), 0u);
}

TEST(PruneView, DividesByOneWithoutSamples) {
  const std::vector<uint8_t> dead = {0, 1};
  RaceLines t(dead);
  t.n = {4, 0};
  t.foul = {1, 0};
  t.flq = {2, 0};
  t.flw = {300, 0};
  t.paired = {3, 0};
  t.dsum = {1.5, 0};
  t.dsq = {2.5, 0};
  t.prot = {1, 0};
  t.foul[1] = 2;  // read over K = 1
  std::vector<V4Profile> profiles(2);
  profiles[0].prior = 1.25;
  profiles[0].fl_potential = 0.5;
  profiles[0].pressure = 0.125;
  profiles[0].fl_flag = true;
  profiles[1].prior = -999.0;
  profiles[1].pressure = 1.0;
  const std::vector<PruneLine> v = prune_view(t, profiles);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].pct0, 25.0);
  EXPECT_EQ(v[0].pct1, 50.0);
  EXPECT_EQ(v[0].avg, 75.0);
  EXPECT_EQ(v[0].diff_sum, 1.5);
  EXPECT_EQ(v[0].diff_sumsq, 2.5);
  EXPECT_EQ(v[0].samples, 4u);
  EXPECT_EQ(v[0].paired, 3u);
  EXPECT_EQ(v[0].prior, 1.25);
  EXPECT_EQ(v[0].fl_potential, 0.5);
  EXPECT_EQ(v[0].pressure, 0.125);
  EXPECT_TRUE(v[0].fl_flag);
  EXPECT_TRUE(v[0].is_protected);
  EXPECT_FALSE(v[0].dead);
  EXPECT_EQ(v[1].pct0, 200.0);
  EXPECT_TRUE(v[1].dead);
  EXPECT_EQ(v[1].prior, -999.0);
}

// ---- the racing loop on synthetic outcomes ------------------------------------

// Line c's net in sample i: a fixed mean per line plus a spread that depends
// on the sample, so that paired differences vary.
double synthetic_net(uint32_t i, size_t c, const std::vector<double>& means) {
  const double wobble = static_cast<double>((i * 2654435761u + c * 40503u) % 17) - 8.0;
  return means[c] + wobble;
}

struct Trace {
  std::vector<uint32_t> batches;     // batch sizes handed to the evaluator
  std::vector<uint32_t> published;   // done of every snapshot
  std::vector<uint32_t> quick_at;    // done when the quick cut ran
  std::vector<uint32_t> paired_at;   // done when a paired cut ran
  std::vector<std::vector<PruneLine>> views;
  uint32_t gate_calls = 0;
};

struct Synthetic {
  std::vector<double> means;
  std::vector<uint8_t> dead;
  std::vector<V4Profile> profiles;
  Trace trace;
  uint32_t done = 0;
  std::function<std::vector<size_t>(const std::vector<PruneLine>&)> quick_rule;
  std::function<std::vector<size_t>(const std::vector<PruneLine>&)> paired_rule;
  std::function<SampleResults(std::span<const uint32_t>, std::span<const uint8_t>)> override_hits;

  explicit Synthetic(std::vector<double> m) : means(std::move(m)) {
    dead.assign(means.size(), 0);
    profiles.resize(means.size());
  }

  RaceHooks hooks() {
    RaceHooks h;
    h.hits = [this](std::span<const uint32_t> batch, std::span<const uint8_t> live) {
      trace.batches.push_back(static_cast<uint32_t>(batch.size()));
      done = batch.back() + 1;
      if (override_hits) return table_of_rows(override_hits(batch, live), dead, live);
      SampleResults out;
      for (uint32_t i : batch) {
        std::vector<LineHit> hits(means.size());
        for (size_t c = 0; c < means.size(); ++c) {
          if (!dead[c] && !live[c]) continue;
          hits[c].net = dead[c] ? -6.0 : synthetic_net(i, c, means);
          hits[c].foul = dead[c] ? 1.0 : 0.0;
          hits[c].present = true;
        }
        out.emplace_back(std::move(hits));
      }
      return table_of_rows(out, dead, live);
    };
    h.quick = [this](const std::vector<PruneLine>& v, int32_t min) {
      EXPECT_EQ(min, 48);
      trace.quick_at.push_back(done);
      trace.views.push_back(v);
      return quick_rule ? quick_rule(v) : std::vector<size_t>{};
    };
    h.paired = [this](const std::vector<PruneLine>& v, int32_t min) {
      EXPECT_EQ(min, 96);
      trace.paired_at.push_back(done);
      trace.views.push_back(v);
      return paired_rule ? paired_rule(v) : std::vector<size_t>{};
    };
    h.publish = [this](uint32_t d, uint32_t total, const RaceLines&) {
      EXPECT_GE(total, d);
      trace.published.push_back(d);
    };
    return h;
  }

  std::optional<RaceOutcome> run(bool fast, uint32_t samples, uint32_t stop_at_call = 0) {
    const SampleGate gate = [this, stop_at_call] {
      ++trace.gate_calls;
      return stop_at_call == 0 || trace.gate_calls < stop_at_call;
    };
    return race(profiles, dead, fast, samples, gate, hooks());
  }
};

std::vector<double> spread_means(size_t lines) {
  std::vector<double> m(lines);
  for (size_t c = 0; c < lines; ++c) m[c] = static_cast<double>((c * 7) % 13) - 6.0;
  return m;
}

std::vector<uint32_t> evens(uint32_t from, uint32_t to) {
  std::vector<uint32_t> out;
  for (uint32_t d = from; d <= to; d += 2) out.push_back(d);
  return out;
}

TEST(Race, ChoosesTheReferenceThenCutsOnceThenPairsFrom96) {
  Synthetic s(spread_means(70));  // 70 live lines and a fast policy: batches of 2
  const auto out = s.run(true, 120);
  ASSERT_TRUE(out);
  EXPECT_EQ(s.trace.batches, std::vector<uint32_t>(60, 2));
  EXPECT_EQ(s.trace.published, evens(2, 120));
  // The reference comes at 24 and nothing is cut at that batch end; the quick
  // cut runs once at 48 (and counts as done though it dropped nothing); the
  // paired cut runs at every batch end from 96 on.
  EXPECT_EQ(s.trace.quick_at, std::vector<uint32_t>{48});
  EXPECT_EQ(s.trace.paired_at, evens(96, 120));
  EXPECT_EQ(s.trace.gate_calls, 120u);
  // One protected reference, and every line was paired from its history.
  const std::vector<PruneLine>& at48 = s.trace.views.front();
  size_t protected_lines = 0;
  for (size_t c = 0; c < at48.size(); ++c) {
    protected_lines += at48[c].is_protected;
    EXPECT_EQ(at48[c].paired, 48u) << c;
    EXPECT_EQ(at48[c].samples, 48u) << c;
  }
  EXPECT_EQ(protected_lines, 1u);
  EXPECT_TRUE(out->pruned.empty());
  for (uint32_t n : out->lines.n) EXPECT_EQ(n, 120u);
}

TEST(Race, EqualBestMeansProtectTheLowerIndex) {
  Synthetic s({1.0, 3.0, 3.0, 2.0});
  s.override_hits = [&](std::span<const uint32_t> batch, std::span<const uint8_t> live) {
    SampleResults out;
    for (size_t b = 0; b < batch.size(); ++b) {
      std::vector<LineHit> hits(4);
      for (size_t c = 0; c < 4; ++c)
        if (live[c]) hits[c] = LineHit{.net = s.means[c], .present = true};
      out.emplace_back(std::move(hits));
    }
    return out;
  };
  // The rule tries to drop everything, the reference included.
  s.quick_rule = [](const std::vector<PruneLine>&) { return std::vector<size_t>{0, 1, 2, 3}; };
  const auto out = s.run(true, 600);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->lines.prot, (std::vector<uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(out->pruned, (std::vector<size_t>{0, 2, 3}));
  EXPECT_EQ(out->lines.live, (std::vector<uint8_t>{0, 1, 0, 0}));
  // Batches of 200 (4 lines): reference at 200, quick cut at 400, then the
  // survivors alone.
  EXPECT_EQ(s.trace.quick_at, std::vector<uint32_t>{400});
  EXPECT_EQ(out->lines.n, (std::vector<uint32_t>{400, 600, 400, 400}));
  // Paired differences against the reference: line 2 ties it exactly.
  EXPECT_EQ(out->lines.dsum[2], 0.0);
  EXPECT_EQ(out->lines.paired[2], 400u);
  EXPECT_EQ(out->lines.dsum[0], -2.0 * 400);
}

TEST(Race, RemovalIgnoresRepeatsAndDeadLinesAndSwitchesTheBatchRule) {
  Synthetic s(spread_means(70));
  s.dead[5] = 1;
  s.quick_rule = [](const std::vector<PruneLine>&) { return std::vector<size_t>{5, 9, 9, 3}; };
  s.paired_rule = [](const std::vector<PruneLine>&) { return std::vector<size_t>{5}; };
  const auto out = s.run(true, 200);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->pruned, (std::vector<size_t>{3, 9}));
  // 69 live lines and a dead one: 2 samples a batch until the cut at 48, then
  // ceil(2000 / (67 + 1)) = 30 a batch, the rule of 2 gone for good.
  std::vector<uint32_t> expected(24, 2);
  for (uint32_t left = 200 - 48; left > 0; left -= std::min(left, 30u))
    expected.push_back(std::min(left, 30u));
  EXPECT_EQ(s.trace.batches, expected);
  // A list holding only a dead index still switches the rule: unchanged here.
  EXPECT_EQ(out->lines.n[3], 48u);
  EXPECT_EQ(out->lines.n[9], 48u);
  EXPECT_EQ(out->lines.n[5], 200u);  // dead lines take the fouled outcome every sample
  EXPECT_EQ(out->lines.foul[5], 200.0);
  EXPECT_EQ(out->lines.n[0], 200u);
}

TEST(Race, PrunedLinesKeepTheirStatistics) {
  Synthetic s(spread_means(70));
  s.quick_rule = [](const std::vector<PruneLine>&) { return std::vector<size_t>{4}; };
  const auto out = s.run(true, 150);
  ASSERT_TRUE(out);
  double sum = 0.0;
  for (uint32_t i = 0; i < 48; ++i) sum += synthetic_net(i, 4, s.means);
  EXPECT_EQ(out->lines.n[4], 48u);
  EXPECT_EQ(out->lines.sum[4], sum);
  // Later views still carry the pruned line, frozen.
  ASSERT_FALSE(s.trace.views.empty());
  EXPECT_EQ(s.trace.views.back()[4].samples, 48u);
}

TEST(Race, GateFalseAtThe30thCallStopsAfter14Snapshots) {
  Synthetic s(spread_means(70));
  const auto out = s.run(true, 1000, 30);
  EXPECT_FALSE(out);
  EXPECT_EQ(s.trace.gate_calls, 30u);
  EXPECT_EQ(s.trace.published, evens(2, 28));
}

TEST(Race, SlowPoliciesChooseAReferenceButNeverPrune) {
  Synthetic s(spread_means(70));
  s.quick_rule = [](const std::vector<PruneLine>&) { return std::vector<size_t>{1, 2}; };
  const auto out = s.run(false, 150);
  ASSERT_TRUE(out);
  EXPECT_TRUE(s.trace.quick_at.empty());
  EXPECT_TRUE(s.trace.paired_at.empty());
  EXPECT_TRUE(out->pruned.empty());
  EXPECT_EQ(std::count(out->lines.prot.begin(), out->lines.prot.end(), uint8_t{1}), 1);
  // 70 lines, not fast: ceil(2000 / 70) = 29 a batch.
  EXPECT_EQ(s.trace.batches.front(), 29u);
  EXPECT_EQ(s.trace.published.back(), 150u);
}

TEST(Race, OnlyDeadLinesNeverChooseAReference) {
  Synthetic s({0.0, 0.0, 0.0});
  s.dead.assign(3, 1);
  const auto out = s.run(true, 450);
  ASSERT_TRUE(out);
  EXPECT_EQ(s.trace.batches, (std::vector<uint32_t>{200, 200, 50}));
  EXPECT_EQ(out->lines.prot, (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(out->lines.n, (std::vector<uint32_t>{450, 450, 450}));
  EXPECT_TRUE(s.trace.quick_at.empty());
}

TEST(Race, AWorldThatCannotBeDealtEndsTheRunWithoutASnapshot) {
  Synthetic s(spread_means(3));
  s.override_hits = [](std::span<const uint32_t> batch, std::span<const uint8_t>) {
    return SampleResults(batch.size(), std::nullopt);
  };
  const auto out = s.run(true, 500);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->lines.n, (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_TRUE(s.trace.published.empty());
  EXPECT_EQ(s.trace.batches.size(), 1u);
}

TEST(Race, AFailedShareCostsItsSamplesButTheRunGoesOn) {
  Synthetic s(spread_means(3));
  bool first = true;
  s.override_hits = [&](std::span<const uint32_t> batch, std::span<const uint8_t>) {
    SampleResults out;
    for (size_t b = 0; b < batch.size(); ++b) {
      if (first && b < 50) continue;  // a lost share in the first batch
      std::vector<LineHit> hits(3);
      for (size_t c = 0; c < 3; ++c) hits[c] = LineHit{.net = s.means[c], .present = true};
      out.emplace_back(std::move(hits));
    }
    first = false;
    return out;
  };
  const auto out = s.run(true, 400);
  ASSERT_TRUE(out);
  EXPECT_EQ(s.trace.published, (std::vector<uint32_t>{200, 400}));
  EXPECT_EQ(out->lines.n, (std::vector<uint32_t>{350, 350, 350}));
}

TEST(Race, ZeroSamplesAskNothing) {
  Synthetic s(spread_means(3));
  const auto out = s.run(true, 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(s.trace.gate_calls, 0u);
  EXPECT_TRUE(s.trace.batches.empty());
  EXPECT_TRUE(s.trace.published.empty());
}

// ---- the drivers on real worlds -------------------------------------------------

const Rules kPineapple = Rules::for_mode(Mode::Pineapple);
const std::vector<uint8_t> kTray = cards("As Kh 9c 6d 2s");

struct SnapshotLog {
  std::vector<uint32_t> done;
  std::vector<uint32_t> total;
  std::vector<std::vector<LineSnap>> lines;
};

// Installs a recording snapshot callback on this thread for the scope.
struct RecordSnapshots {
  SnapshotLog log;
  SnapshotScope scope{[this](uint32_t done, uint32_t total, std::span<const LineSnap> s) {
    log.done.push_back(done);
    log.total.push_back(total);
    log.lines.emplace_back(s.begin(), s.end());
  }};
};

// The full-sample loop (no pruning) of a shard publishes its running sums at 16, 32, 64 and
// 128 samples, then every 256, when this thread follows the run: every line, at the shard's
// count so far.
TEST(ShardedOpening, SnapshotsCarryTheShardsRunningSums) {
  RecordSnapshots rec;
  const TableSettings table{.fl = 15.0, .policy = Policy::v3, .stack = 100.0};
  auto scores = score_opening_shard_until(
      kPineapple, kTray, table, SamplePlan{.samples = 70, .seed = 4242, .shard = 1, .shards = 2});
  ASSERT_TRUE(scores);
  EXPECT_EQ(rec.log.done, (std::vector<uint32_t>{16, 32}));
  EXPECT_EQ(rec.log.total, (std::vector<uint32_t>{35, 35}));
  ASSERT_EQ(rec.log.lines.size(), 2u);
  ASSERT_EQ(rec.log.lines[1].size(), scores->size());
  for (const LineSnap& s : rec.log.lines[1]) EXPECT_EQ(s.n, 32u);
  // Without a callback the loop publishes nothing and scores the same.
  std::optional<Scores> quiet;
  std::thread([&] {
    quiet = score_opening_shard_until(
        kPineapple, kTray, table, SamplePlan{.samples = 70, .seed = 4242, .shard = 1, .shards = 2});
  }).join();
  ASSERT_TRUE(quiet);
  ASSERT_EQ(quiet->size(), scores->size());
  for (size_t i = 0; i < scores->size(); ++i) EXPECT_EQ((*quiet)[i].ev, (*scores)[i].ev);
  EXPECT_EQ(rec.log.done.size(), 2u);
}

std::optional<PrunedScores> pruned_opening(uint32_t samples, uint32_t threads,
                                           const SampleGate& gate = {},
                                           Policy policy = Policy::v4) {
  return score_opening_pruned_until(
      kPineapple, kTray, TableSettings{.fl = 15.0, .policy = policy, .stack = 100.0},
      SamplePlan{.samples = samples, .seed = 4242, .threads = threads, .gate = gate});
}

void expect_same(const PrunedScores& a, const PrunedScores& b) {
  expect_same_scores(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
}

TEST(PrunedOpening, IsBitIdenticalForEveryThreadCount) {
  // Whole-point nets (pineapple, a Fantasyland worth 15) add up exactly in any
  // order; fractional ones (progressive's multipliers, 7.3 points, a capped
  // second stack) show any change in the order sums are formed.
  struct Setup {
    Mode mode;
    double fl;
    std::vector<double> stacks;
  };
  const Setup setups[] = {{Mode::Pineapple, 15.0, {}}, {Mode::Progressive, 7.3, {100.0, 21.5}}};
  for (const Setup& s : setups) {
    const Rules rules = Rules::for_mode(s.mode);
    const auto run = [&](uint32_t threads) {
      return score_opening_pruned_until(
          rules, kTray,
          TableSettings{.fl = s.fl, .policy = Policy::v4, .stack = 100.0, .seat_stacks = s.stacks},
          SamplePlan{.samples = 130, .seed = 4242, .threads = threads});
    };
    const auto one = run(1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->first.size(), 232u);
    EXPECT_FALSE(one->second.empty());  // the quick cut dropped lines at 48
    EXPECT_TRUE(std::is_sorted(one->second.begin(), one->second.end()));
    for (uint32_t threads : {2u, 3u, 5u, 8u}) {
      SCOPED_TRACE(::testing::Message() << rules.id << ", " << threads << " threads");
      const auto many = run(threads);
      ASSERT_TRUE(many);
      expect_same(*one, *many);
    }
  }
}

TEST(PrunedOpening, PairSumsAreTheSumsOfThePerDealDifferences) {
  const TableSettings table{.fl = 15.0, .policy = Policy::v4, .stack = 100.0};
  const auto plain = pruned_opening(130, 2);
  ASSERT_TRUE(plain);
  ASSERT_FALSE(plain->second.empty());
  const std::vector<CandidateScore>& lines = plain->first;
  size_t best = 0;
  for (size_t c = 0; c < lines.size(); ++c)
    if (lines[c].n > lines[best].n || (lines[c].n == lines[best].n && lines[c].ev > lines[best].ev))
      best = c;
  size_t other_full = best == 0 ? 1 : 0;
  while (other_full < lines.size() && (other_full == best || lines[other_full].n != lines[best].n))
    ++other_full;
  ASSERT_LT(other_full, lines.size()) << "the fixture needs two lines that ran to the end";

  // Every line's net on every deal, by a literal loop over the samples.
  const Board empty{};
  std::vector<Candidate> candidates = opening_candidates(empty, kTray);
  std::vector<uint8_t> dead(candidates.size()), live(candidates.size());
  for (size_t c = 0; c < candidates.size(); ++c) {
    dead[c] = candidate_is_dead_foul(kPineapple, candidates[c].board) ? 1 : 0;
    live[c] = dead[c] ? 0 : 1;
  }
  const WorldFn build = [&](uint32_t s) -> std::optional<Prepared> {
    Mulberry32 gen(s);
    return prepare_shared(kPineapple, empty, kTray, 4, 1, table, gen);
  };
  std::vector<std::vector<double>> nets;
  for (uint32_t i = 0; i < 130; ++i) {
    const SampleHits hits =
        one_sample(kPineapple, candidates, dead, live, 15.0, Policy::v4, 100.0, {}, 4242, i, build);
    ASSERT_TRUE(hits);
    std::vector<double> row;
    for (const LineHit& h : *hits) row.push_back(h.net);
    nets.push_back(std::move(row));
  }

  // A pruned line against the kept best (their common deals are the pruned line's first n),
  // the best against itself, and two lines that both ran to the end.
  const std::pair<size_t, size_t> pairs[] = {
      {best, plain->second.front()}, {plain->second.back(), best}, {best, best}, {best, other_full}};
  for (auto [a, b] : pairs) {
    SCOPED_TRACE(::testing::Message() << "lines " << a << " and " << b);
    PairSums got;
    const auto paired = score_opening_pruned_until(
        kPineapple, kTray, table,
        SamplePlan{.samples = 130, .seed = 4242, .threads = 2, .pair = PairRequest{a, b, &got}});
    ASSERT_TRUE(paired);
    expect_same(*plain, *paired);  // the pair changes nothing of the run
    const uint32_t common = std::min(lines[a].n, lines[b].n);
    double sum = 0.0, sum2 = 0.0;
    for (uint32_t i = 0; i < common; ++i) {
      const double d = nets[i][a] - nets[i][b];
      sum += d;
      sum2 += d * d;
    }
    EXPECT_EQ(got.n, common);
    EXPECT_DOUBLE_EQ(got.sum, sum);
    EXPECT_DOUBLE_EQ(got.sum2, sum2);
    if (a == b) {
      EXPECT_EQ(got.sum2, 0.0);
    }
    // The race is the same deal by deal up to any count: cut at the common deals, it pairs the
    // same deals.
    PairSums cut;
    ASSERT_TRUE(score_opening_pruned_until(
        kPineapple, kTray, table,
        SamplePlan{.samples = common, .seed = 4242, .threads = 2, .pair = PairRequest{a, b, &cut}}));
    EXPECT_EQ(cut.n, common);
    EXPECT_EQ(cut.sum, got.sum);
    EXPECT_EQ(cut.sum2, got.sum2);
  }
  EXPECT_NE(lines[plain->second.front()].n, lines[best].n);
}

TEST(PrunedOpening, AHugeThreadCountChangesNothing) {
  const auto one = pruned_opening(12, 1);
  const auto many = pruned_opening(12, 100000);
  ASSERT_TRUE(one && many);
  expect_same(*one, *many);
}

TEST(PrunedOpening, PublishesEveryBatchAndStopsWhenTheGateSaysSo) {
  RecordSnapshots rec;
  uint32_t calls = 0;
  const SampleGate gate = [&] { return ++calls < 30; };
  EXPECT_FALSE(pruned_opening(500, 4, gate));
  EXPECT_EQ(calls, 30u);
  EXPECT_EQ(rec.log.done, evens(2, 28));
  EXPECT_EQ(rec.log.total, std::vector<uint32_t>(14, 500));
  for (const auto& snap : rec.log.lines) {
    ASSERT_EQ(snap.size(), 232u);
    for (const LineSnap& l : snap) EXPECT_EQ(l.discard, -1);
  }
  EXPECT_EQ(rec.log.lines.back()[0].n, 28u);
}

TEST(PrunedOpening, SnapshotsCarryEveryLineAndFreezePrunedOnes) {
  RecordSnapshots rec;
  const auto out = pruned_opening(110, 2);
  ASSERT_TRUE(out);
  ASSERT_FALSE(rec.log.done.empty());
  EXPECT_EQ(rec.log.done.back(), 110u);
  const size_t c = out->second.front();
  const CandidateScore& line = out->first[c];
  // From the snapshot after its removal on, the pruned line never moves.
  size_t seen = 0;
  for (size_t s = 0; s < rec.log.lines.size(); ++s) {
    const LineSnap& l = rec.log.lines[s][c];
    if (rec.log.done[s] < line.n) continue;
    ++seen;
    EXPECT_EQ(l.n, line.n);
    EXPECT_EQ(bits(l.sum), bits(line.sum));
    EXPECT_EQ(bits(l.sum2), bits(line.sum2));
    EXPECT_EQ(l.board.top, line.top);
  }
  EXPECT_GE(seen, 2u);
  // Lines in every snapshot follow the candidate order.
  const auto candidates = opening_candidates(Board{}, kTray);
  for (size_t i = 0; i < candidates.size(); ++i)
    EXPECT_EQ(rec.log.lines.back()[i].board, candidates[i].board);
}

TEST(PrunedOpening, SlowPolicyMatchesTheFullSampleDriver) {
  // A slow policy never prunes, so every line sees every sample of one world
  // per sample, exactly as the full-sample opening driver plays them.
  RecordSnapshots rec;
  const auto pruned = pruned_opening(40, 3, {}, Policy::v1);
  ASSERT_TRUE(pruned);
  EXPECT_TRUE(pruned->second.empty());
  EXPECT_EQ(rec.log.done, (std::vector<uint32_t>{9, 18, 27, 36, 40}));
  const auto full = score_opening_shard_until(
      kPineapple, kTray, TableSettings{.fl = 15.0, .policy = Policy::v1, .stack = 100.0},
      SamplePlan{.samples = 40, .seed = 4242});
  ASSERT_TRUE(full);
  expect_same_scores(pruned->first, *full);
}

TEST(PrunedOpening, NothingToDoAsksNothing) {
  RecordSnapshots rec;
  uint32_t calls = 0;
  const SampleGate gate = [&] { return ++calls > 0; };
  const auto zero = pruned_opening(0, 4, gate);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->first.size(), 232u);
  for (const CandidateScore& l : zero->first) {
    EXPECT_EQ(l.n, 0u);
    EXPECT_EQ(l.ev, 0.0);
  }
  EXPECT_TRUE(zero->second.empty());
  // A full hero board leaves no candidate.
  Position full;
  full.hero = board("2s 3s 4s", "5h 6h 7h 8h 9h", "Tc Jc Qc Kc Ac");
  full.tray = cards("2d 3d 4d");
  const auto none = score_position_pruned_until(
      kPineapple, full, TableSettings{.fl = 15.0, .policy = Policy::v4, .stack = 100.0},
      SamplePlan{.samples = 50, .seed = 1, .threads = 4, .gate = gate});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->first.empty());
  EXPECT_TRUE(none->second.empty());
  EXPECT_EQ(calls, 0u);
  EXPECT_TRUE(rec.log.done.empty());
}

// A mid-hand position: seven cards on the hero's board, a street of three.
Position street_position() {
  Position p;
  p.hero = board("Qs", "Jh Jd 4c", "8s 8c 5d");
  p.tray = cards("Qh 3d 7s");
  p.opponents = {board("Ks", "Th 9h 2c", "Ac Ad 6s")};
  p.dead = cards("Tc");
  p.known_discards = {0};
  p.hero_streets = 2;
  return p;
}

// The hero's last street: a queen on top completes a fouled board, any other
// card a sound one.
Position dead_position() {
  Position p;
  p.hero = board("Qs 3d", "2h 2c 4d 7s 9d", "Ac Ad 9h 5s");
  p.tray = cards("Qh 8d 6s");
  p.opponents = {board("Ks Jh", "Th 9s 3c 5c 5h", "Kd Jd 4s 4c")};
  p.dead = cards("Tc");
  p.known_discards = {1};
  p.hero_streets = 0;
  return p;
}

TEST(PrunedPosition, IsBitIdenticalForEveryThreadCount) {
  const Position p = street_position();
  const auto one = score_position_pruned_until(
      kPineapple, p, TableSettings{.fl = 15.0, .policy = Policy::v4, .stack = 100.0},
      SamplePlan{.samples = 300, .seed = 99});
  ASSERT_TRUE(one);
  EXPECT_FALSE(one->first.empty());
  for (const CandidateScore& l : one->first) EXPECT_NE(l.discard, -1);
  for (uint32_t threads : {2u, 3u, 5u, 8u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    const auto many = score_position_pruned_until(
        kPineapple, p, TableSettings{.fl = 15.0, .policy = Policy::v4, .stack = 100.0},
        SamplePlan{.samples = 300, .seed = 99, .threads = threads});
    ASSERT_TRUE(many);
    expect_same(*one, *many);
  }
}

TEST(PrunedPosition, AFantasylandOpponentIsArrangedTheSameOnAnyThreadCount) {
  Position p = street_position();
  p.opponents.push_back(Board{});  // seat 2 plays a 14-card Fantasyland
  const std::vector<int32_t> counts = {0, 14};
  const std::vector<double> stacks = {80.0};
  const TableSettings table{
      .fl = 15.0, .policy = Policy::v4, .stack = 100.0, .seat_stacks = stacks, .fl_counts = counts};
  const auto one =
      score_position_pruned_until(kPineapple, p, table, SamplePlan{.samples = 24, .seed = 7});
  ASSERT_TRUE(one);
  const auto many = score_position_pruned_until(kPineapple, p, table,
                                                SamplePlan{.samples = 24, .seed = 7, .threads = 5});
  ASSERT_TRUE(many);
  expect_same(*one, *many);
  for (const CandidateScore& l : one->first) EXPECT_EQ(l.n, 24u);
}

TEST(PrunedPosition, APositionThatCannotBeDealtReturnsEmptyLines) {
  Position p = street_position();
  p.unknown_discards = 60;  // more hidden cards than the deck holds
  RecordSnapshots rec;
  uint32_t calls = 0;
  const auto out = score_position_pruned_until(
      kPineapple, p, TableSettings{.fl = 15.0, .policy = Policy::v4, .stack = 100.0},
      SamplePlan{.samples = 300, .seed = 1, .threads = 4, .gate = [&] { return ++calls > 0; }});
  ASSERT_TRUE(out);
  ASSERT_FALSE(out->first.empty());
  for (const CandidateScore& l : out->first) EXPECT_EQ(l.n, 0u);
  EXPECT_TRUE(out->second.empty());
  EXPECT_TRUE(rec.log.done.empty());
  EXPECT_GE(calls, 1u);  // the first batch was drawn before its worlds failed
}

// ---- batch evaluation over (sample, line) tasks ------------------------------

TEST(BatchHits, EqualsOneSamplePerIndexWithDeadAndPrunedLines) {
  const Position p = dead_position();
  std::vector<Candidate> candidates = opening_candidates(p.hero, p.tray);
  std::vector<uint8_t> dead(candidates.size()), live(candidates.size());
  size_t n_dead = 0;
  for (size_t c = 0; c < candidates.size(); ++c) {
    dead[c] = candidate_is_dead_foul(kPineapple, candidates[c].board) ? 1 : 0;
    n_dead += dead[c];
    live[c] = dead[c] ? 0 : (c % 3 != 1);  // every third line pruned
  }
  ASSERT_GT(n_dead, 0u) << "the fixture needs a dead line";
  const std::vector<double> stacks = {30.0};
  const WorldFn build = [&](uint32_t s) -> std::optional<Prepared> {
    Mulberry32 gen(s);
    return prepare_position(kPineapple,
                            Position{.hero = p.hero,
                                     .tray = p.tray,
                                     .opponents = p.opponents,
                                     .dead = p.dead,
                                     .known_discards = p.known_discards,
                                     .hero_streets = p.hero_streets},
                            TableSettings{.fl = 15.0, .policy = Policy::v4, .seat_stacks = stacks},
                            std::nullopt, gen);
  };
  BatchInputs in;
  in.rules = &kPineapple;
  in.candidates = candidates;
  in.dead = dead;
  in.fl = 15.0;
  in.policy = Policy::v4;
  in.stack = 100.0;
  in.stacks = stacks;
  in.seed = 31;
  in.build = &build;
  const std::vector<uint32_t> batch = {3, 4, 5, 6, 7};
  const SampleResults expected = sample_hits(batch, 1, [&](uint32_t i) {
    return one_sample(kPineapple, candidates, dead, live, 15.0, Policy::v4, 100.0, stacks, 31, i,
                      build);
  });
  ASSERT_EQ(expected.size(), batch.size());
  for (uint32_t threads : {1u, 4u, 8u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    const SampleResults got = batch_hits(in, batch, live, threads);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t b = 0; b < got.size(); ++b) {
      ASSERT_TRUE(got[b] && expected[b]);
      for (size_t c = 0; c < candidates.size(); ++c) {
        const LineHit& g = (*got[b])[c];
        const LineHit& e = (*expected[b])[c];
        EXPECT_EQ(g.present, e.present);
        for (auto f : {&LineHit::net, &LineHit::foul, &LineHit::oppFoul, &LineHit::flq,
                       &LineHit::roy, &LineHit::rowPts, &LineHit::royNet, &LineHit::flNet,
                       &LineHit::winT, &LineHit::winM, &LineHit::winB, &LineHit::flWeight100,
                       &LineHit::flCount})
          EXPECT_EQ(bits(g.*f), bits(e.*f)) << "sample " << b << " line " << c;
      }
    }
  }
}

TEST(BatchHits, AFailedWorldLosesItsWorkersShare) {
  std::vector<Candidate> candidates = opening_candidates(Board{}, kTray);
  candidates.resize(6);
  const std::vector<uint8_t> dead(6, 0), live(6, 1);
  const uint32_t seed = 5;
  const WorldFn build = [&](uint32_t s) -> std::optional<Prepared> {
    if (s == sample_seed(seed, 3)) throw std::runtime_error("no memory");
    Mulberry32 gen(s);
    return prepare_shared(kPineapple, Board{}, kTray, 4, 1,
                          TableSettings{.fl = 15.0, .policy = Policy::v4}, gen);
  };
  BatchInputs in;
  in.rules = &kPineapple;
  in.candidates = candidates;
  in.dead = dead;
  in.fl = 15.0;
  in.policy = Policy::v4;
  in.stack = 100.0;
  in.seed = seed;
  in.build = &build;
  const std::vector<uint32_t> batch = {0, 1, 2, 3, 4};
  EXPECT_EQ(batch_hits(in, batch, live, 4).size(), 3u);  // shares 0-1, 2-3, 4
  EXPECT_EQ(batch_hits(in, batch, live, 8).size(), 4u);  // one index a share
  EXPECT_EQ(batch_hits(in, batch, live, 1).size(), 0u);  // the driver's one share

  // Through the loop: the lost samples count as drawn but give no outcome.
  RecordSnapshots rec;
  const auto out = score_pruned(kPineapple, candidates, 4,
                                TableSettings{.fl = 15.0, .policy = Policy::v4, .stack = 100.0},
                                SamplePlan{.samples = 5, .seed = seed, .threads = 4}, build);
  ASSERT_TRUE(out);
  for (const CandidateScore& l : out->first) EXPECT_EQ(l.n, 3u);
  EXPECT_EQ(rec.log.done, std::vector<uint32_t>{5});
}

}  // namespace

// ---- work done ahead of the loop ----------------------------------------------
//
// With threads, helpers play later samples before the loop asks for them. The
// opening worlds below are the engine's own, watched: the test sees which
// sample indices have been built, can hold the loop until helpers are ahead
// of it, and can make one index undealable or failing.

namespace {

// The index of a sample seed: the inverse of sample_seed for a base seed.
uint32_t index_of(uint32_t sample_seed_value, uint32_t seed) {
  constexpr uint32_t step = 0x9E3779B1u;
  uint32_t inverse = step;  // Newton's iteration for the inverse of an odd number mod 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - step * inverse;
  return (sample_seed_value - seed) * inverse;
}

class WatchedWorlds {
 public:
  explicit WatchedWorlds(uint32_t seed) : seed_(seed) {}
  std::optional<uint32_t> no_world_at;  // this index cannot be dealt
  std::optional<uint32_t> throw_at;     // building this index fails

  WorldFn fn() {
    return [this](uint32_t s) -> std::optional<Prepared> {
      const uint32_t i = index_of(s, seed_);
      if (stopped_.load()) {
        after_stop_.fetch_add(1);
        // Slow after the stop, so a helper inside a world then cannot start
        // another before the solve has told it to stop, even on a loaded machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      std::optional<Prepared> out;
      if (throw_at == i) {
        out.reset();
      } else if (no_world_at != i) {
        Mulberry32 gen(s);
        out = prepare_shared(kPineapple, Board{}, kTray, 4, 1,
                             TableSettings{.fl = 15.0, .policy = Policy::v4}, gen);
      }
      {
        std::lock_guard lock(mu_);
        highest_ = std::max<int64_t>(highest_, i);
      }
      cv_.notify_all();
      if (throw_at == i) throw std::runtime_error("no memory");
      return out;
    };
  }
  // Waits until some world at `index` or above has been built; false after
  // ten seconds without one.
  bool wait_until_built(uint32_t index) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return highest_ >= index; });
  }
  void stop() { stopped_.store(true); }
  uint32_t built_after_stop() const { return after_stop_.load(); }

 private:
  const uint32_t seed_;
  std::mutex mu_;
  std::condition_variable cv_;
  int64_t highest_ = -1;
  std::atomic<bool> stopped_{false};
  std::atomic<uint32_t> after_stop_{0};
};

struct AheadRun {
  std::optional<PrunedScores> result;
  SnapshotLog snapshots;
};

// The v4 opening over watched worlds. With helpers, the loop is held at gate
// call `hold_at` until a world at `ahead_to` has been built; the gate answers
// false at call `stop_at` (0: never).
AheadRun run_ahead(WatchedWorlds& worlds, uint32_t samples, uint32_t threads, uint32_t hold_at,
                   uint32_t ahead_to, uint32_t stop_at = 0) {
  AheadRun run;
  RecordSnapshots rec;
  uint32_t calls = 0;
  const SampleGate gate = [&] {
    ++calls;
    if (threads >= 2 && calls == hold_at) {
      EXPECT_TRUE(worlds.wait_until_built(ahead_to))
          << "no helper built index " << ahead_to << " ahead of the loop";
    }
    if (calls == stop_at) {
      worlds.stop();
      return false;
    }
    return true;
  };
  run.result = score_pruned(kPineapple, opening_candidates(Board{}, kTray), 4,
                            TableSettings{.fl = 15.0, .policy = Policy::v4, .stack = 100.0},
                            SamplePlan{.samples = samples, .seed = 4242, .threads = threads, .gate = gate},
                            worlds.fn());
  run.snapshots = std::move(rec.log);
  return run;
}

void expect_same_snapshots(const SnapshotLog& a, const SnapshotLog& b) {
  ASSERT_EQ(a.done, b.done);
  EXPECT_EQ(a.total, b.total);
  for (size_t s = 0; s < a.lines.size(); ++s) {
    ASSERT_EQ(a.lines[s].size(), b.lines[s].size());
    for (size_t c = 0; c < a.lines[s].size(); ++c) {
      const LineSnap &x = a.lines[s][c], &y = b.lines[s][c];
      ASSERT_EQ(x.n, y.n) << "snapshot " << s << " line " << c;
      ASSERT_EQ(bits(x.sum), bits(y.sum)) << "snapshot " << s << " line " << c;
      ASSERT_EQ(bits(x.sum2), bits(y.sum2)) << "snapshot " << s << " line " << c;
    }
  }
}

// `run` on each of `threads` gives `ref`'s result and snapshots, bit for bit.
template <class Run>
void expect_same_runs(const AheadRun& ref, std::initializer_list<uint32_t> threads, const Run& run) {
  for (const uint32_t t : threads) {
    SCOPED_TRACE(::testing::Message() << t << " threads");
    const AheadRun many = run(t);
    ASSERT_TRUE(many.result);
    expect_same(*ref.result, *many.result);
    expect_same_snapshots(ref.snapshots, many.snapshots);
  }
}

}  // namespace

TEST(WorkAhead, APruneLeavesTheLinesPlayedAheadOfItUnread) {
  // Batches of 2 until the quick cut at 48. The loop is held at its gate call
  // for index 46 until helpers have built index 50, so the lines the cut
  // removes have been played past 48 when it runs.
  WatchedWorlds serial(4242);
  const AheadRun one = run_ahead(serial, 130, 1, 0, 0);
  ASSERT_TRUE(one.result);
  const auto cut_at_48 = std::count_if(one.result->second.begin(), one.result->second.end(),
                                       [&](size_t c) { return one.result->first[c].n == 48; });
  ASSERT_GT(cut_at_48, 0);
  expect_same_runs(one, {2u, 3u, 8u}, [](uint32_t threads) {
    WatchedWorlds worlds(4242);
    return run_ahead(worlds, 130, threads, 47, 50);
  });
}

TEST(WorkAhead, AGateStopWithWorkInFlightReturnsNothingAndStopsTheHelpers) {
  for (uint32_t threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    WatchedWorlds worlds(4242);
    // Call 30 waits for helpers to reach index 40, then stops the run.
    const AheadRun run = run_ahead(worlds, 500, threads, 30, 40, 30);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.snapshots.done, evens(2, 28));
    // No helper starts a world once the stop is seen; at most one each was
    // starting when it came.
    EXPECT_LE(worlds.built_after_stop(), threads - 1);
    const uint32_t at_return = worlds.built_after_stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(worlds.built_after_stop(), at_return);  // every helper has been joined
  }
}

TEST(WorkAhead, AnUndealableWorldEndsTheRunWhileLaterOnesAreWorkedAhead) {
  // Index 61 sits inside the first batch after the quick cut; helpers are
  // held to build past it first. Every thread count ends the run at 61 with
  // the same lines and the same snapshots, none for the batch holding 61.
  const auto run = [](uint32_t threads) {
    WatchedWorlds worlds(4242);
    worlds.no_world_at = 61;
    return run_ahead(worlds, 400, threads, 50, 70);
  };
  const AheadRun one = run(1);
  ASSERT_TRUE(one.result);
  ASSERT_FALSE(one.snapshots.done.empty());
  EXPECT_LT(one.snapshots.done.back(), 61u);
  for (size_t c = 0; c < one.result->first.size(); ++c) {
    const bool pruned = std::binary_search(one.result->second.begin(), one.result->second.end(), c);
    EXPECT_EQ(one.result->first[c].n, pruned ? 48u : 61u) << c;
  }
  expect_same_runs(one, {2u, 3u, 8u}, run);
}

TEST(WorkAhead, AFailedWorldBuiltAheadLosesTheShareOfItsWorker) {
  // Index 40 fails in the batch [40, 42). One thread loses the whole batch;
  // two or more split it into one index a share and lose 40 alone, so they
  // agree with each other.
  const auto run = [](uint32_t threads) {
    WatchedWorlds worlds(4242);
    worlds.throw_at = 40;
    return run_ahead(worlds, 200, threads, 35, 42);
  };
  const auto most = [](const PrunedScores& r) {
    uint32_t n = 0;
    for (const CandidateScore& l : r.first) n = std::max(n, l.n);
    return n;
  };
  const AheadRun one = run(1);
  ASSERT_TRUE(one.result);
  EXPECT_EQ(most(*one.result), 198u);
  const AheadRun two = run(2);
  ASSERT_TRUE(two.result);
  EXPECT_EQ(most(*two.result), 199u);
  EXPECT_EQ(two.snapshots.done.back(), 200u);
  expect_same_runs(two, {3u, 8u}, run);
}

TEST(WorkAhead, SnapshotTracesAreTheSameOnEveryThreadCount) {
  // The real drivers, a position with a dead line included: every snapshot,
  // not only the result, is bit for bit the one thread's.
  const Position p = dead_position();
  const std::vector<double> stacks = {100.0, 37.5};
  const auto run = [&](uint32_t threads) {
    RecordSnapshots rec;
    auto out = score_position_pruned_until(
        Rules::for_mode(Mode::Progressive), p,
        TableSettings{.fl = 7.3, .policy = Policy::v4, .stack = 100.0, .seat_stacks = stacks},
        SamplePlan{.samples = 700, .seed = 5, .threads = threads});
    return std::pair{std::move(out), std::move(rec.log)};
  };
  const auto [one, one_log] = run(1);
  ASSERT_TRUE(one);
  ASSERT_GT(one_log.done.size(), 3u);
  for (uint32_t threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    const auto [many, many_log] = run(threads);
    ASSERT_TRUE(many);
    expect_same(*one, *many);
    expect_same_snapshots(one_log, many_log);
  }
}
