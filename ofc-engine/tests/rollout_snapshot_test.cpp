/*
 * Exercises a per-thread slot that holds at most one callback, which publishing code calls with
 * the progress and running totals of every candidate line. The tests cover what the callback
 * receives, who can see it, and when it is destroyed. The slot outlives a single test, so each
 * test that fills it also empties it, either directly, through SnapshotScope or from inside the
 * callback.
 */
#include "ofc_engine/rollout_snapshot.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace rollout_test {
namespace {

using namespace ofc_engine;
using namespace ofc_engine::rollout;

struct Line {
  Board board;
  int32_t discard = -1;
};

std::vector<Line> two_lines() {
  Board a, b;
  a.top = {0};
  a.mid = {1};
  b.mid = {0, 1};
  return {{a, -1}, {b, 9}};
}

// Keeps the latest snapshot and the number of calls. The callback captures this, so the recorder
// must stay in place and outlive the time its callback is installed.
struct Recorder {
  int calls = 0;
  uint32_t done = 0, total = 0;
  std::vector<LineSnap> snaps;
  SnapshotCb cb() {
    return [this](uint32_t d, uint32_t t, std::span<const LineSnap> s) {
      ++calls;
      done = d;
      total = t;
      // The span owns nothing, so the lines are copied out before the call returns.
      snaps.assign(s.begin(), s.end());
    };
  }
};

TEST(LineSnapshot, NothingInstalledDoesNothing) {
  set_line_snapshot(std::nullopt);
  EXPECT_FALSE(line_snapshot_installed());
  const auto cands = two_lines();
  publish_line_snapshot(1, 2, cands, {}, {}, {});  // must not crash or call anything
  set_line_snapshot(std::nullopt);                 // clearing an empty slot is harmless
}

TEST(LineSnapshot, PublishesEveryLineInOrder) {
  Recorder r;
  // Declared after the recorder, so it is destroyed first and the slot is empty before the
  // recorder goes away.
  SnapshotScope scope(r.cb());
  const auto cands = two_lines();
  const std::vector<uint32_t> n = {4, 3};
  const std::vector<double> sum = {1.5, -2.0}, sum2 = {3.0, 8.0};
  publish_line_snapshot(4, 10, cands, n, sum, sum2);
  ASSERT_EQ(r.calls, 1);
  EXPECT_EQ(r.done, 4u);
  EXPECT_EQ(r.total, 10u);
  ASSERT_EQ(r.snaps.size(), 2u);
  EXPECT_EQ(r.snaps[0].board, cands[0].board);
  EXPECT_EQ(r.snaps[0].discard, -1);
  EXPECT_EQ(r.snaps[1].discard, 9);
  EXPECT_EQ(r.snaps[1].n, 3u);
  EXPECT_EQ(r.snaps[1].sum, -2.0);
  EXPECT_EQ(r.snaps[1].sum2, 8.0);
  // Totals shorter than the list read as 0.
  publish_line_snapshot(5, 10, cands, std::vector<uint32_t>{1}, {}, {});
  EXPECT_EQ(r.snaps[1].n, 0u);
  EXPECT_EQ(r.snaps[0].sum, 0.0);
}

TEST(LineSnapshot, SlotIsPerThread) {
  Recorder r;
  SnapshotScope scope(r.cb());
  const auto cands = two_lines();
  std::thread([&] {
    EXPECT_FALSE(line_snapshot_installed());
    publish_line_snapshot(1, 1, cands, {}, {}, {});
  }).join();
  // The join comes first, so reading the counter cannot race with the other thread.
  EXPECT_EQ(r.calls, 0);
  publish_line_snapshot(1, 1, cands, {}, {}, {});
  EXPECT_EQ(r.calls, 1);
}

TEST(LineSnapshot, ReplacingOrClearingDestroysTheOldCallback) {
  auto first = std::make_shared<int>(1);
  auto second = std::make_shared<int>(2);
  set_line_snapshot(SnapshotCb([s = first](uint32_t, uint32_t, std::span<const LineSnap>) {}));
  // One reference is the local pointer and the other the capture in the slot; a count back at 1
  // proves that the callback was destroyed.
  EXPECT_EQ(first.use_count(), 2);
  set_line_snapshot(SnapshotCb([s = second](uint32_t, uint32_t, std::span<const LineSnap>) {}));
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(second.use_count(), 2);
  set_line_snapshot(std::nullopt);
  EXPECT_EQ(second.use_count(), 1);
}

TEST(LineSnapshot, ScopeClearsOnException) {
  Recorder r;
  try {
    // The scope lives inside the try block, so unwinding runs its destructor before the handler is
    // entered.
    SnapshotScope scope(r.cb());
    EXPECT_TRUE(line_snapshot_installed());
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(line_snapshot_installed());
}

TEST(LineSnapshot, CallbackMayClearItsOwnSlot) {
  int calls = 0;
  auto alive = std::make_shared<int>(0);
  // Clearing the slot drops its hold on the running callback, so the publisher must keep the
  // callable alive until it returns, or the captures used afterwards would dangle. The second
  // publish finds the slot empty, which leaves calls at 1.
  set_line_snapshot(SnapshotCb([&calls, alive](uint32_t, uint32_t, std::span<const LineSnap>) {
    set_line_snapshot(std::nullopt);
    ++calls;
    ++*alive;  // still alive here although the slot let go of it
  }));
  const auto cands = two_lines();
  publish_line_snapshot(1, 1, cands, {}, {}, {});
  publish_line_snapshot(2, 2, cands, {}, {}, {});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(*alive, 1);
  EXPECT_EQ(alive.use_count(), 1);
}

}  // namespace
}  // namespace rollout_test
