// How a long solve learns that it is no longer wanted, and how it reports progress to the pages
// as "solver-progress" events.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane_lib/app_state.hpp"
#include "corvane_lib/host.hpp"
#include "corvane_lib/json_text.hpp"
#include "ofc_engine/rollout_snapshot.hpp"
#include "ofc_engine/score.hpp"

namespace corvane_lib {

inline constexpr std::string_view kSolverProgress = "solver-progress";

// The number of sample indices i < samples with i mod W = worker mod W, W = max(workers, 1).
uint32_t shard_count(uint32_t samples, uint32_t worker, uint32_t workers) noexcept;

// The per-sample gate handed to the engines: answers whether to go on. Stops (without counting)
// once the panel token no longer holds a non-zero job; otherwise counts the sample and emits
// progress for the first sample, every 24th and the last of `total`. Copies share the counter;
// it may be called from several threads at once and takes no lock.
class SampleGate {
 public:
  SampleGate(Host& host, CancelGate token, std::string panel, uint64_t job, uint32_t total,
             uint32_t worker);
  bool operator()() const noexcept;
  uint32_t done() const noexcept;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

SampleGate sample_gate(Host& host, CancelGate token, std::string_view panel, uint64_t job,
                       uint32_t total, uint32_t worker);

// True while the job is 0 or the panel token still holds it.
std::function<bool()> alive_check(CancelGate token, uint64_t job);

// The Fantasyland value estimate's progress: one event {done, job, panel "flvalue", total} per call.
std::function<void(uint32_t done, uint32_t total)> fl_value_progress(Host& host, uint64_t job);

// One candidate line in a live snapshot of a pruned solve: its rows after the placement, its raw
// sums, its discard (-1 for an opening) and its sample count, as the rollout engine publishes it.
// The payload writer and the callback below take any record with these members.
using LineSnap = ofc_engine::rollout::LineSnap;

namespace detail {
void append_uint(uint64_t value, std::string& out);
void append_int(int64_t value, std::string& out);
template <class Cards>
void append_cards(const Cards& cards, std::string& out) {
  out.push_back('[');
  bool first = true;
  for (auto c : cards) {
    if (!first) out.push_back(',');
    first = false;
    append_uint(static_cast<uint8_t>(c), out);
  }
  out.push_back(']');
}
}  // namespace detail

// The "solver-progress" payload of one snapshot, keys in byte order:
// {"done","job","lines":[{"bot","discard","mid","n","sum","sum2","top"}...],"panel":"trainer",
//  "total","worker"}. Written directly: snapshots come after every batch of a pruned solve.
template <class Lines>
std::string line_snapshot_payload(uint64_t job, uint32_t worker, uint32_t done, uint32_t total,
                                  const Lines& lines) {
  std::string out;
  out.append("{\"done\":");
  detail::append_uint(done, out);
  out.append(",\"job\":");
  detail::append_uint(job, out);
  out.append(",\"lines\":[");
  bool first = true;
  for (const auto& line : lines) {
    if (!first) out.push_back(',');
    first = false;
    out.append("{\"bot\":");
    detail::append_cards(line.board.bot, out);
    out.append(",\"discard\":");
    detail::append_int(line.discard, out);
    out.append(",\"mid\":");
    detail::append_cards(line.board.mid, out);
    out.append(",\"n\":");
    detail::append_uint(line.n, out);
    out.append(",\"sum\":");
    append_number(line.sum, out);
    out.append(",\"sum2\":");
    append_number(line.sum2, out);
    out.append(",\"top\":");
    detail::append_cards(line.board.top, out);
    out.push_back('}');
  }
  out.append("],\"panel\":\"trainer\",\"total\":");
  detail::append_uint(total, out);
  out.append(",\"worker\":");
  detail::append_uint(worker, out);
  out.push_back('}');
  return out;
}

// The line valuation's snapshot callback: every snapshot becomes one event; it checks no token
// (the gate does) and a failed send is ignored.
class LineSnapshotCallback {
 public:
  LineSnapshotCallback(Host& host, uint64_t job, uint32_t worker)
      : host_(&host), job_(job), worker_(worker) {}

  template <class Lines>
  void operator()(uint32_t done, uint32_t total, const Lines& lines) const noexcept {
    try {
      host_->emit(kSolverProgress, line_snapshot_payload(job_, worker_, done, total, lines));
    } catch (...) {
      // Progress is best effort; the solve goes on.
    }
  }

 private:
  Host* host_;
  uint64_t job_;
  uint32_t worker_;
};

// Clears the calling thread's snapshot slot when it goes out of scope, also on an exception, so a
// later task on the same pooled thread never reaches an earlier request's callback. `set` is the
// engine's slot setter; it is called with an empty value to clear.
template <class SetFn>
class ClearSnap {
 public:
  explicit ClearSnap(SetFn set) : set_(std::move(set)) {}
  ClearSnap(const ClearSnap&) = delete;
  ClearSnap& operator=(const ClearSnap&) = delete;
  ~ClearSnap() {
    try {
      set_({});
    } catch (...) {
      // Clearing only destroys the callback; there is nothing to report.
    }
  }

 private:
  SetFn set_;
};

// Installs `callback` with `set`, runs `body`, and clears the slot however `body` ends.
template <class SetFn, class Callback, class Body>
decltype(auto) with_line_snapshot(SetFn set, Callback callback, Body&& body) {
  set(std::move(callback));
  ClearSnap<SetFn> guard(std::move(set));
  return std::forward<Body>(body)();
}

}  // namespace corvane_lib
