#include "ofc_engine/rollout_snapshot.hpp"

#include <memory>

namespace ofc_engine::rollout {
namespace {

// Held through a shared pointer so that a delivery keeps the running callback
// alive even if the callback replaces the slot.
thread_local std::shared_ptr<SnapshotCb> line_snapshot_slot;

}  // namespace

void set_line_snapshot(std::optional<SnapshotCb> cb) {
  line_snapshot_slot.reset();
  if (cb && *cb) line_snapshot_slot = std::make_shared<SnapshotCb>(std::move(*cb));
}

bool line_snapshot_installed() noexcept { return static_cast<bool>(line_snapshot_slot); }

void deliver_line_snapshot(uint32_t done, uint32_t total, std::span<const LineSnap> snaps) {
  std::shared_ptr<SnapshotCb> cb = line_snapshot_slot;
  if (cb) (*cb)(done, total, snaps);
}

}  // namespace ofc_engine::rollout
