// The solvers on a busy desktop: the benchmark starts its own spinning
// neighbour threads (none, a quarter and half of the cores: 0, 2 and 4 on 8)
// and runs the pruned opening ("v4" and "v5"), a pruned mid-hand position and
// the staged opening search at 1, 2, 4 and 8 threads. Each benchmark runs the
// four thread counts back to back and reports their wall times, the speed-up
// over 1 thread measured in the same run, the share of the solver threads'
// wall time spent off the CPU (waiting at batch ends, or held back by the
// system), and a checksum of every result: a result that changes with the
// thread count or the load shows at once (`same` is 1 when all four agree).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ofc_engine/rollout_pruned.hpp"
#include "checksum.hpp"
#include "opening_race.hpp"
#include "ofc_engine/rollout_staged.hpp"

namespace {

using namespace ofc_engine;
using namespace ofc_engine::rollout;

using namespace bench_opening;
constexpr uint32_t kThreadCounts[] = {1, 2, 4, 8};

uint64_t checksum(const PrunedScores& r) {
  bench::Checksum f;
  for (const CandidateScore& l : r.first) {
    for (double x : {l.sum, l.sum2, l.foul, l.oppFoul, l.flq, l.roy, l.rowPts, l.royNet, l.flNet,
                     l.winT, l.winM, l.winB})
      f.add(x);
    f.word(l.n);
  }
  for (size_t c : r.second) f.word(c);
  return f.h;
}

// Threads that spin until stopped. Their CPU time is read from their own
// clocks, so the solver's share of the process's CPU time can be told apart.
class Neighbours {
 public:
  explicit Neighbours(int n) {
    for (int i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        uint64_t x = 1;
        while (!stop_.load(std::memory_order_relaxed)) {
          for (int k = 0; k < 4096; ++k) x = x * 6364136223846793005ull + 1442695040888963407ull;
          benchmark::DoNotOptimize(x);
        }
      });
    for (std::thread& t : threads_) {
      clockid_t id{};
      if (pthread_getcpuclockid(t.native_handle(), &id) == 0) clocks_.push_back(id);
    }
  }
  double cpu_s() const {
    double s = 0.0;
    for (clockid_t id : clocks_) {
      timespec t{};
      clock_gettime(id, &t);
      s += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    return s;
  }
  ~Neighbours() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
  std::vector<clockid_t> clocks_;
};

double process_cpu_s() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Neighbour counts on this machine: none, a quarter and half of its cores.
int neighbours_for(int64_t step) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return step == 0 ? 0 : step == 1 ? std::max(1, cores / 4) : std::max(1, cores / 2);
}

using Solve = std::function<uint64_t(uint32_t threads)>;

void run_table(benchmark::State& state, const Solve& solve) {
  const int neighbours = neighbours_for(state.range(0));
  double wall[4] = {}, idle[4] = {};
  uint64_t sums[4] = {};
  for (auto _ : state) {
    Neighbours spin(neighbours);
    // Let the neighbours reach the CPU before the first timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (size_t k = 0; k < 4; ++k) {
      const double c0 = process_cpu_s() - spin.cpu_s();
      const auto t0 = std::chrono::steady_clock::now();
      sums[k] = solve(kThreadCounts[k]);
      wall[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const double own = process_cpu_s() - spin.cpu_s() - c0;
      idle[k] = std::clamp(1.0 - own / (wall[k] * kThreadCounts[k]), 0.0, 1.0);
    }
  }
  state.counters["neighbours"] = neighbours;
  for (size_t k = 0; k < 4; ++k) {
    const std::string t = std::to_string(kThreadCounts[k]);
    state.counters["ms_t" + t] = wall[k] * 1e3;
    state.counters["idle_t" + t] = idle[k];
    if (k > 0) state.counters["x_t" + t] = wall[0] / wall[k];
  }
  const bool same = sums[1] == sums[0] && sums[2] == sums[0] && sums[3] == sums[0];
  state.counters["same"] = same ? 1.0 : 0.0;
  char label[40];
  std::snprintf(label, sizeof label, "checksum %016llx", static_cast<unsigned long long>(sums[0]));
  state.SetLabel(label);
}

uint64_t opening(Policy policy, uint32_t samples, uint32_t threads) {
  const auto r = score_opening_pruned_until(
      kRules, kTray, TableSettings{.fl = kFl, .policy = policy, .stack = kStack},
      SamplePlan{.samples = samples, .seed = kSeed, .threads = threads});
  return checksum(*r);
}

void BM_BusyPrunedOpeningV4(benchmark::State& state) {
  run_table(state, [](uint32_t t) { return opening(Policy::v4, 5000, t); });
}
void BM_BusyPrunedOpeningV5(benchmark::State& state) {
  run_table(state, [](uint32_t t) { return opening(Policy::v5, 100, t); });
}

// After the opening: the hero's five cards set (Qh / Ts 9s / 5c 5d), a street
// of Kc 7h 2d to place, one opponent past its opening (Ad / Jh Jc / 6s 6h).
Position early_position() {
  Position p;
  p.hero = Board{{23}, {8, 7}, {29, 42}};
  p.tray = {37, 18, 39};
  p.opponents = {Board{{51}, {22, 35}, {4, 17}}};
  p.hero_streets = 3;
  return p;
}

void BM_BusyPrunedPosition(benchmark::State& state) {
  static const Position p = early_position();
  run_table(state, [](uint32_t t) {
    const auto r = score_position_pruned_until(
        kRules, p, TableSettings{.fl = kFl, .policy = Policy::v4, .stack = kStack},
        SamplePlan{.samples = 3000, .seed = kSeed, .threads = t});
    return checksum(*r);
  });
}

// The staged search at a lighter plan than the generator's (80, 300 and 1500
// samples), so that twelve runs stay short.
void BM_BusyStageOpening(benchmark::State& state) {
  run_table(state, [](uint32_t t) {
    const auto r = stage_opening(kRules, kTray, TableSettings{.fl = kFl, .policy = Policy::v5, .stack = kStack},
                                 StagePlan{.seed = kSeed, .samples = {80, 300, 1500}, .keep1 = 28, .keep2 = 7,
                                           .threads = t});
    bench::Checksum f;
    for (const StagedScore& s : *r)
      for (double x : {s.ev, s.ci95, s.evLoss, s.lossCi95, s.foulPct, s.opponentFoulPct, s.fantasylandPct,
                       s.avgRoyalties, s.rowPoints, s.royaltyNet, s.fantasylandNet})
        f.add(x);
    return f.h;
  });
}

#define BUSY(fn) BENCHMARK(fn)->ArgName("load")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime() \
                     ->Unit(benchmark::kMillisecond)
BUSY(BM_BusyPrunedOpeningV4);
BUSY(BM_BusyPrunedOpeningV5);
BUSY(BM_BusyPrunedPosition);
BUSY(BM_BusyStageOpening);

}  // namespace
