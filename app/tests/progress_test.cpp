/*
 * Drives progress reporting and cancellation against a RecordingHost, which keeps the emitted
 * events for comparison. A sample gate runs once per sample: it returns false when its token has
 * moved to another job, and otherwise counts the sample and emits an event at chosen counts. The
 * token is claimed before the gate is used, and job 0 ignores later claims and cancels. Line
 * snapshots take another path: a callback sits in a thread-local slot while a body runs and is
 * called from there.
 */
#include "progress.hpp"

#include <algorithm>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "blocking_pool.hpp"
#include "command_steps.hpp"
#include "fakes.hpp"

namespace corvane_lib {
namespace {

using corvane_test::RecordingHost;
using nlohmann::json;

struct ShardCase {
  uint32_t samples, worker, workers, expected;
};

// Worker w of W owns the indices i with i % W == w % W, so 1000 samples over 3 workers split into
// 334, 333 and 333, and worker 5 counts like worker 2. The rows near 4294967295 would expose a sum
// that wraps in 32 bits.
TEST(ShardCount, CountsTheIndicesOfOneWorker) {
  const ShardCase cases[] = {
      {1000, 1, 3, 333}, {1000, 0, 3, 334}, {1000, 2, 3, 333}, {1000, 5, 3, 333},
      {1, 1, 3, 0},      {5, 0, 0, 5},      {5, 3, 0, 5},      {0, 0, 1, 0},
      {2, 1, 2, 1},      {7, 6, 7, 1},      {4294967295u, 0, 1, 4294967295u},
      {4294967295u, 4294967294u, 4294967295u, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shard_count(c.samples, c.worker, c.workers), c.expected)
        << c.samples << "/" << c.worker << "/" << c.workers;
    // Cross-check against the definition for the small cases.
    if (c.samples <= 1000) {
      // Zero workers act as one, which also keeps the modulo below from dividing by zero.
      uint32_t w = std::max<uint32_t>(c.workers, 1), n = 0;
      for (uint32_t i = 0; i < c.samples; ++i) n += (i % w == c.worker % w);
      EXPECT_EQ(n, c.expected);
    }
  }
}

// A count that meets two conditions is listed once. For 333 calls with total 333 this gives 1, the
// thirteen multiples of 24 up to 312, and 333: 15 entries. A total of 0 means unknown and adds no
// last mark.
std::vector<uint64_t> expected_done(uint32_t calls, uint32_t total) {
  std::vector<uint64_t> out;
  for (uint32_t n = 1; n <= calls; ++n) {
    if (n == 1 || n % 24 == 0 || (total != 0 && n == total)) out.push_back(n);
  }
  return out;
}

TEST(SampleGate, EmitsFirstEvery24thAndLast) {
  struct Case {
    uint32_t calls, total;
    std::vector<uint64_t> done;
  };
  const Case cases[] = {
      {333, 333, expected_done(333, 333)},
      {50, 0, {1, 24, 48}},
      {1, 1, {1}},
      {24, 24, {1, 24}},
      {30, 10, {1, 10, 24}},  // more calls than the total: the total is still marked once
  };
  // Literal numbers pin the helper itself, since the first case takes its expectation from it.
  EXPECT_EQ(expected_done(333, 333).size(), 15u);
  EXPECT_EQ(expected_done(333, 333).back(), 333u);
  for (const auto& c : cases) {
    RecordingHost host;
    CancelGate token;
    // The token must hold the gate's job before the first call, because a gate with a nonzero job
    // stops when the token holds another.
    token.claim(9);
    SampleGate gate = sample_gate(host, token, "trainer", 9, c.total, 5);
    for (uint32_t i = 0; i < c.calls; ++i) ASSERT_TRUE(gate());
    EXPECT_EQ(host.done_values(), c.done) << c.calls << "/" << c.total;
    EXPECT_EQ(gate.done(), c.calls);
  }
}

TEST(SampleGate, PayloadKeysInByteOrder) {
  RecordingHost host;
  CancelGate token;
  // The largest 64-bit job must reach the payload digit for digit; a detour through double would
  // round it.
  token.claim(18446744073709551615ull);
  SampleGate gate = sample_gate(host, token, "taiwanese", 18446744073709551615ull, 7, 0);
  ASSERT_TRUE(gate());
  auto events = host.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "solver-progress");
  EXPECT_EQ(events[0].payload,
            R"({"done":1,"job":18446744073709551615,"panel":"taiwanese","total":7,"worker":0})");
}

TEST(SampleGate, StopsOnceTheTokenMoves) {
  struct Case {
    const char* name;
    uint64_t job;
    std::function<void(AppState&)> after_ten;
    bool goes_on;
  };
  const Case cases[] = {
      {"job0_ignores_cancel", 0, [](AppState& s) { s.panel(Panel::Trainer).cancel(); }, true},
      {"cancel_stops", 7, [](AppState& s) { s.panel(Panel::Trainer).cancel(); }, false},
      {"newer_job_supersedes", 7, [](AppState& s) { s.panel(Panel::Trainer).claim(8); }, false},
      {"other_panel_untouched", 7, [](AppState& s) { s.panel(Panel::Stats).cancel(); }, true},
      {"cancel_all", 7, [](AppState& s) { s.cancel_solvers(); }, false},
  };
  for (const auto& c : cases) {
    AppState state;
    RecordingHost host;
    // The gate watches the token handed out by the claim, so what after_ten does to the panel
    // through state reaches it.
    PanelClaim claim = claim_panel(state, Panel::Trainer, c.job);
    SampleGate gate = sample_gate(host, claim.token, "trainer", claim.job, 100, 0);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(gate()) << c.name;
    c.after_ten(state);
    EXPECT_EQ(gate(), c.goes_on) << c.name;
    EXPECT_EQ(gate.done(), c.goes_on ? 11u : 10u) << c.name << ": a stop counts nothing";
  }
}

// Job 0 lets the gate run on a token that nobody claimed.
TEST(SampleGate, ManyThreadsGetDistinctCounts) {
  RecordingHost host;
  CancelGate token;
  constexpr uint32_t kThreads = 8, kCalls = 1000, kTotal = kThreads * kCalls;
  SampleGate gate = sample_gate(host, token, "taiwanese", 0, kTotal, 0);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; ++t) {
    // Each thread calls its own copy of the gate. The copies have to share one counter, or the
    // final count would not be 8000.
    threads.emplace_back([gate] {
      for (uint32_t i = 0; i < kCalls; ++i) gate();
    });
  }
  for (auto& t : threads) t.join();
  auto done = host.done_values();
  // Threads may emit in a different order from the one they counted in, so only the sorted values
  // can be compared.
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done, expected_done(kTotal, kTotal));
  EXPECT_EQ(gate.done(), kTotal);
}

TEST(AliveCheck, FollowsTheToken) {
  CancelGate token;
  token.claim(7);
  auto alive = alive_check(token, 7);
  auto alive0 = alive_check(token, 0);
  EXPECT_TRUE(alive());
  token.claim(9);
  EXPECT_FALSE(alive());
  EXPECT_TRUE(alive0());
}

// Counts 3 and 4 are neither first, last nor multiples of 24, so two events show that this
// callback does not thin them out.
TEST(FlValueProgress, OneEventPerCallWithoutWorker) {
  RecordingHost host;
  auto progress = fl_value_progress(host, 12);
  progress(3, 10);
  progress(4, 4294967295u);
  auto events = host.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload, R"({"done":3,"job":12,"panel":"flvalue","total":10})");
  EXPECT_EQ(events[1].payload, R"({"done":4,"job":12,"panel":"flvalue","total":4294967295})");
}

// Infinity has no JSON form and becomes null, while whole doubles keep their fraction, as in -2.0.
// Keys are sorted, which puts bot before mid and top.
TEST(LineSnapshot, PayloadCarriesEveryLineInOrder) {
  std::vector<LineSnap> lines(2);
  lines[0].board = {{1, 2}, {3}, {}};
  lines[0].sum = 1.5;
  lines[0].sum2 = std::numeric_limits<double>::infinity();
  lines[0].discard = -1;
  lines[0].n = 4;
  lines[1].board = {{}, {}, {50, 51}};
  lines[1].sum = -2;
  lines[1].sum2 = 4;
  lines[1].discard = 17;
  lines[1].n = 1;
  RecordingHost host;
  LineSnapshotCallback callback(host, 3, 5);
  callback(6, 100, lines);
  callback(7, 100, std::vector<LineSnap>{});
  auto events = host.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "solver-progress");
  EXPECT_EQ(events[0].payload,
            R"({"done":6,"job":3,"lines":[)"
            R"({"bot":[],"discard":-1,"mid":[3],"n":4,"sum":1.5,"sum2":null,"top":[1,2]},)"
            R"({"bot":[50,51],"discard":17,"mid":[],"n":1,"sum":-2.0,"sum2":4.0,"top":[]}],)"
            R"("panel":"trainer","total":100,"worker":5})");
  EXPECT_EQ(events[1].payload,
            R"({"done":7,"job":3,"lines":[],"panel":"trainer","total":100,"worker":5})");
  // The sorted-key writer must agree with the hand-written payload.
  EXPECT_EQ(json_text(json::parse(events[0].payload)), events[0].payload);
}

// A stand-in for the rollout engine's per-thread slot.
using SnapCallback = std::function<void(uint32_t, uint32_t, const std::vector<LineSnap>&)>;
// Being thread_local, the slot can be inspected only on the thread that set it, so the checks
// below run as pool tasks.
thread_local std::optional<SnapCallback> tls_slot;
void set_slot(std::optional<SnapCallback> cb) { tls_slot = std::move(cb); }

TEST(LineSnapshot, SlotIsClearedWhateverTheBodyDoes) {
  // One pooled thread: the second task runs where the first ran.
  BlockingPool pool(1);
  RecordingHost host;
  std::promise<bool> threw;
  pool.post([&] {
    try {
      // The callback is installed through set_slot before the body starts. When the body throws,
      // the slot is emptied and the exception still reaches the catch below.
      with_line_snapshot(set_slot, LineSnapshotCallback(host, 1, 0), []() -> int {
        EXPECT_TRUE(tls_slot.has_value());
        (*tls_slot)(1, 2, std::vector<LineSnap>(1));
        throw std::runtime_error("engine failed");
      });
      threw.set_value(false);
    } catch (const std::runtime_error&) {
      threw.set_value(true);
    }
  });
  EXPECT_TRUE(threw.get_future().get());
  std::promise<bool> empty_after;
  pool.post([&] { empty_after.set_value(!tls_slot.has_value()); });
  EXPECT_TRUE(empty_after.get_future().get());
  // The one event comes from the call inside the throwing body; installing and clearing emit
  // nothing.
  EXPECT_EQ(host.events().size(), 1u);

  std::promise<int> result;
  pool.post([&] {
    int r = with_line_snapshot(set_slot, LineSnapshotCallback(host, 1, 0), [] { return 42; });
    // A slot still filled after a normal return turns the result into -1, so the single comparison
    // with 42 checks both the returned value and the clearing.
    result.set_value(tls_slot.has_value() ? -1 : r);
  });
  EXPECT_EQ(result.get_future().get(), 42);
}

}  // namespace
}  // namespace corvane_lib
