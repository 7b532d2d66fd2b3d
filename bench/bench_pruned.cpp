// The pruned racing solver on a heads-up opening over thread counts, pruned
// against the full-sample driver on the same opening, and the staged search of
// library generation at the generator's default plan. Each benchmark labels
// its result with a checksum of every number it produced: a speed change that
// alters a result shows at once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ofc_engine/rollout_pruned.hpp"
#include "opening_race.hpp"
#include "ofc_engine/rollout_staged.hpp"

namespace {

using namespace ofc_engine;
using namespace ofc_engine::rollout;

using namespace bench_opening;

struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void mix(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  void mix(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    mix(u);
  }
  std::string hex() const {
    static const char* d = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 0; i < 16; ++i) s[15 - i] = d[(h >> (4 * i)) & 0xF];
    return s;
  }
};

void mix_lines(Fnv& f, const std::vector<CandidateScore>& lines) {
  for (const CandidateScore& l : lines) {
    for (double x : {l.sum, l.sum2, l.foul, l.oppFoul, l.flq, l.roy, l.rowPts, l.royNet, l.flNet,
                     l.winT, l.winM, l.winB})
      f.mix(x);
    f.mix(uint64_t{l.n});
  }
}

// The line with the highest ev among those that saw every sample.
size_t best_line(const std::vector<CandidateScore>& lines) {
  uint32_t most = 0;
  for (const CandidateScore& l : lines) most = std::max(most, l.n);
  size_t best = 0;
  bool any = false;
  for (size_t c = 0; c < lines.size(); ++c) {
    if (lines[c].n != most) continue;
    if (!any || lines[c].ev > lines[best].ev) best = c;
    any = true;
  }
  return best;
}

std::optional<PrunedScores> pruned(uint32_t samples, uint32_t threads, Policy policy) {
  return score_opening_pruned_until(
      kRules, kTray, TableSettings{.fl = kFl, .policy = policy, .stack = kStack},
      SamplePlan{.samples = samples, .seed = kSeed, .threads = threads});
}

void label_pruned(benchmark::State& state, const PrunedScores& r) {
  Fnv f;
  mix_lines(f, r.first);
  for (size_t c : r.second) f.mix(uint64_t{c});
  state.counters["pruned"] = static_cast<double>(r.second.size());
  state.counters["best"] = static_cast<double>(best_line(r.first));
  state.SetLabel("checksum " + f.hex());
}

// Heads-up opening, fast policy, 5000 samples.
void BM_PrunedOpening(benchmark::State& state) {
  const uint32_t threads = static_cast<uint32_t>(state.range(0));
  std::optional<PrunedScores> r;
  for (auto _ : state) {
    r = pruned(5000, threads, Policy::v4);
    benchmark::DoNotOptimize(r);
  }
  label_pruned(state, *r);
}
BENCHMARK(BM_PrunedOpening)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);

// The same race with the costlier look-ahead policy, fewer samples.
void BM_PrunedOpeningV5(benchmark::State& state) {
  const uint32_t threads = static_cast<uint32_t>(state.range(0));
  std::optional<PrunedScores> r;
  for (auto _ : state) {
    r = pruned(300, threads, Policy::v5);
    benchmark::DoNotOptimize(r);
  }
  label_pruned(state, *r);
}
BENCHMARK(BM_PrunedOpeningV5)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1);

// Pruned (one thread) against every line over every sample: the same best
// line, and the time pruning saves.
void BM_PrunedAgainstFull(benchmark::State& state) {
  double full_s = 0.0, pruned_s = 0.0;
  size_t full_best = 0, pruned_best = 0;
  Fnv f;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto full = score_opening_shard_until(
        kRules, kTray, TableSettings{.fl = kFl, .policy = Policy::v4, .stack = kStack},
        SamplePlan{.samples = 5000, .seed = kSeed});
    const auto t1 = std::chrono::steady_clock::now();
    const auto race = pruned(5000, 1, Policy::v4);
    const auto t2 = std::chrono::steady_clock::now();
    full_s = std::chrono::duration<double>(t1 - t0).count();
    pruned_s = std::chrono::duration<double>(t2 - t1).count();
    full_best = best_line(*full);
    pruned_best = best_line(race->first);
    mix_lines(f, *full);
    mix_lines(f, race->first);
  }
  state.counters["full_s"] = full_s;
  state.counters["pruned_s"] = pruned_s;
  state.counters["speedup"] = full_s / pruned_s;
  state.counters["same_best"] = full_best == pruned_best ? 1.0 : 0.0;
  state.counters["full_best"] = static_cast<double>(full_best);
  state.counters["pruned_best"] = static_cast<double>(pruned_best);
  state.SetLabel("checksum " + f.hex());
}
BENCHMARK(BM_PrunedAgainstFull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The library generator's default plan for a blind pineapple hand: 80, 300
// and 5000 samples, 28 lines kept after the first stage and 7 after the second.
void BM_StageOpening(benchmark::State& state) {
  const uint32_t threads = static_cast<uint32_t>(state.range(0));
  std::optional<std::vector<StagedScore>> r;
  for (auto _ : state) {
    r = stage_opening(kRules, kTray,
                      TableSettings{.fl = kFl, .policy = Policy::v5, .stack = kStack},
                      StagePlan{.seed = kSeed,
                                .samples = {80, 300, 5000},
                                .keep1 = 28,
                                .keep2 = 7,
                                .threads = threads});
    benchmark::DoNotOptimize(r);
  }
  Fnv f;
  for (const StagedScore& s : *r)
    for (double x : {s.ev, s.ci95, s.evLoss, s.lossCi95, s.foulPct, s.opponentFoulPct,
                     s.fantasylandPct, s.avgRoyalties, s.rowPoints, s.royaltyNet,
                     s.fantasylandNet})
      f.mix(x);
  state.counters["lines"] = static_cast<double>(r->size());
  state.SetLabel("checksum " + f.hex());
}
BENCHMARK(BM_StageOpening)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1);

}  // namespace
