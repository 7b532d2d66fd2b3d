/*
 * Turns a solve's sample counts into small hand-written JSON events and tells the solve when to
 * stop. A gate built by sample_gate asks the cancel token first, then counts on an atomic shared
 * by its copies, and at chosen counts sends a payload through the host. fl_value_progress sends a
 * similar event but consults no token. Both keep the host as a plain pointer, so it must outlive
 * them.
 */
#include "progress.hpp"

#include <charconv>

namespace corvane_lib {

namespace detail {

void append_uint(uint64_t value, std::string& out) {
  // The largest uint64_t has 20 digits, so to_chars cannot run out of room and its error code
  // needs no check.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

void append_int(int64_t value, std::string& out) {
  // The longest int64_t takes 20 characters with its sign, so this fits too.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

}  // namespace detail

uint32_t shard_count(uint32_t samples, uint32_t worker, uint32_t workers) noexcept {
  uint32_t w = workers == 0 ? 1 : workers;
  uint32_t r = worker % w;
  // Must come before the subtraction, which would wrap around in unsigned arithmetic.
  if (r >= samples) return 0;
  uint32_t rest = samples - r;
  // Rounds up without forming rest + w - 1, which could overflow. With 10 samples and 4 workers,
  // worker 1 has rest 9 and gets 2 + 1 = 3 samples: 1, 5 and 9.
  return rest / w + (rest % w != 0 ? 1 : 0);
}

struct SampleGate::State {
  Host* host;
  CancelGate token;
  std::string panel_json;  // the panel name as a JSON string, written once
  uint64_t job;
  uint32_t total;
  uint32_t worker;
  std::atomic<uint32_t> done{0};
};

SampleGate::SampleGate(Host& host, CancelGate token, std::string panel, uint64_t job,
                       uint32_t total, uint32_t worker)
    : state_(std::make_shared<State>()) {
  state_->host = &host;
  state_->token = std::move(token);
  append_json(nlohmann::json(std::move(panel)), state_->panel_json);
  state_->job = job;
  state_->total = total;
  state_->worker = worker;
}

bool SampleGate::operator()() const noexcept {
  State& s = *state_;
  if (!s.token.alive(s.job)) return false;
  // Each caller gets its own n, so two threads never report the same count. Relaxed order is
  // enough because no other data is published through the counter.
  uint32_t n = s.done.fetch_add(1, std::memory_order_relaxed) + 1;
  // With a total of 50 this reports at 1, 24, 48 and 50; a total of 0 has no closing event.
  if (n == 1 || n % 24 == 0 || (s.total != 0 && n == s.total)) {
    try {
      std::string payload;
      payload.append("{\"done\":");
      detail::append_uint(n, payload);
      payload.append(",\"job\":");
      detail::append_uint(s.job, payload);
      payload.append(",\"panel\":");
      payload.append(s.panel_json);
      payload.append(",\"total\":");
      detail::append_uint(s.total, payload);
      payload.append(",\"worker\":");
      detail::append_uint(s.worker, payload);
      payload.push_back('}');
      s.host->emit(kSolverProgress, std::move(payload));
    } catch (...) {
      // Progress is best effort; the solve goes on.
    }
  }
  return true;
}

uint32_t SampleGate::done() const noexcept {
  return state_->done.load(std::memory_order_relaxed);
}

SampleGate sample_gate(Host& host, CancelGate token, std::string_view panel, uint64_t job,
                       uint32_t total, uint32_t worker) {
  return SampleGate(host, std::move(token), std::string(panel), job, total, worker);
}

std::function<bool()> alive_check(CancelGate token, uint64_t job) {
  return [token = std::move(token), job] { return token.alive(job); };
}

std::function<void(uint32_t, uint32_t)> fl_value_progress(Host& host, uint64_t job) {
  return [host = &host, job](uint32_t done, uint32_t total) {
    try {
      std::string payload;
      payload.append("{\"done\":");
      detail::append_uint(done, payload);
      payload.append(",\"job\":");
      detail::append_uint(job, payload);
      payload.append(",\"panel\":\"flvalue\",\"total\":");
      detail::append_uint(total, payload);
      payload.push_back('}');
      host->emit(kSolverProgress, std::move(payload));
    } catch (...) {
      // Progress is best effort; the estimate goes on.
    }
  };
}

}  // namespace corvane_lib
