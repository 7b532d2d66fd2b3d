// The baseline command through the command core, as the solver screen's Stats and Variance tabs
// drive it: hands per second with one worker, and with two workers whose shards of the same
// hands run at once and are merged.
#include <benchmark/benchmark.h>

#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "corvane_lib/commands.hpp"

namespace {

class QuietHost final : public corvane_lib::Host {
 public:
  void emit(std::string_view, std::string) noexcept override {}
};

// Collects the replies of one batch of invocations and wakes the caller after the last.
class Batch {
 public:
  explicit Batch(size_t count) : replies_(count), left_(count) {}
  void put(size_t slot, corvane_lib::Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[slot] = std::move(reply);
    if (--left_ == 0) done_.notify_all();
  }
  std::vector<corvane_lib::Reply> wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return left_ == 0; });
    return std::move(replies_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<corvane_lib::Reply> replies_;
  size_t left_;
};

class Catch final : public corvane_lib::Responder {
 public:
  Catch(Batch& batch, size_t slot) : batch_(batch), slot_(slot) {}
  void answer(corvane_lib::Reply reply) override { batch_.put(slot_, std::move(reply)); }

 private:
  Batch& batch_;
  size_t slot_;
};

std::string number(uint32_t v) {
  char buf[16];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

// One chunk of the screen's loop: `hands` heads-up pineapple hands shared by `workers` shards.
std::vector<corvane_lib::Reply> chunk(corvane_lib::AppState& app, corvane_lib::Host& host, uint32_t hands,
                                      uint32_t workers) {
  Batch batch(workers);
  for (uint32_t w = 0; w < workers; ++w) {
    const std::string args = R"({"body":{"mode":"pineapple","fl":15,"seed":20260729,"players":2,"panel":"stats","job":1,"hands":)" +
                             number(hands) + R"(,"worker":)" + number(w) + R"(,"workers":)" + number(workers) + "}}";
    corvane_lib::dispatch(app, host, "solve_baseline", args, std::make_unique<Catch>(batch, w));
  }
  return batch.wait();
}

void BM_BaselineCommand(benchmark::State& state) {
  auto app = corvane_lib::make_app_state();
  QuietHost host;
  const auto workers = static_cast<uint32_t>(state.range(0));
  constexpr uint32_t hands = 2000;
  uint64_t played = 0;
  double checksum = 0;
  for (auto _ : state) {
    for (const auto& reply : chunk(*app, host, hands, workers)) {
      if (reply.kind != corvane_lib::Reply::Kind::Ok) {
        state.SkipWithError(("solve_baseline is not answered: " + reply.text).c_str());
        return;
      }
      const auto value = nlohmann::json::parse(reply.text);
      played += value.at("hands").get<uint64_t>();
      checksum += value.at("variance").at("sum2").get<double>();
    }
  }
  state.counters["hands_per_s"] = benchmark::Counter(static_cast<double>(played), benchmark::Counter::kIsRate);
  // The merged sums do not depend on the worker count: the same checksum for 1 and 2.
  state.counters["checksum"] = checksum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BaselineCommand)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
