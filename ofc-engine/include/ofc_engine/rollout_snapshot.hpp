// Line snapshots: the live view of every candidate line of a running solve,
// handed to a callback that the caller installs on its own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "ofc_engine/score.hpp"

namespace ofc_engine::rollout {

struct LineSnap {
  Board board;
  double sum = 0.0;
  double sum2 = 0.0;
  int32_t discard = -1;
  uint32_t n = 0;
};

// Borrows the list for the length of the call only.
using SnapshotCb = std::function<void(uint32_t done, uint32_t total, std::span<const LineSnap>)>;

// Replaces the calling thread's callback (none clears it); the previous one
// is destroyed first. A callback may install or clear the slot while it runs:
// it is kept alive until it returns.
void set_line_snapshot(std::optional<SnapshotCb> cb);

// True when the calling thread has a callback installed.
bool line_snapshot_installed() noexcept;

// Hands a built list to the calling thread's callback, if any.
void deliver_line_snapshot(uint32_t done, uint32_t total, std::span<const LineSnap> snaps);

// One snapshot of every line, in candidate order, to the calling thread's
// callback; with none installed it returns at once and builds nothing.
// `candidates` is a list of (board, discard) records; the three totals are
// indexed like it, and a shorter list reads as 0.
template <class Candidates>
void publish_line_snapshot(uint32_t done, uint32_t total, const Candidates& candidates,
                           std::span<const uint32_t> n, std::span<const double> sum,
                           std::span<const double> sum2) {
  if (!line_snapshot_installed()) return;
  std::vector<LineSnap> snaps;
  snaps.reserve(std::size(candidates));
  size_t i = 0;
  for (const auto& c : candidates) {
    LineSnap& s = snaps.emplace_back();
    s.board = c.board;
    s.discard = c.discard;
    s.n = i < n.size() ? n[i] : 0;
    s.sum = i < sum.size() ? sum[i] : 0.0;
    s.sum2 = i < sum2.size() ? sum2[i] : 0.0;
    ++i;
  }
  deliver_line_snapshot(done, total, snaps);
}

// Installs a callback for the lifetime of the scope and clears the slot on
// any exit, exceptions included.
class SnapshotScope {
 public:
  explicit SnapshotScope(SnapshotCb cb) { set_line_snapshot(std::move(cb)); }
  ~SnapshotScope() { set_line_snapshot(std::nullopt); }
  SnapshotScope(const SnapshotScope&) = delete;
  SnapshotScope& operator=(const SnapshotScope&) = delete;
};

}  // namespace ofc_engine::rollout
