// The look-ahead policies and the staged search on the engine's path beside the kept path of
// before the shared row results (bench/kept/), on the same positions in one run. Each
// benchmark times the two in alternating passes and reports how many times faster the
// engine's path runs (kept_over_engine); it stops with an error when any result differs.
// Instruction counts: policy_kept_instructions under callgrind.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "ofc_engine/rollout_staged.hpp"
#include "policy_decision_positions.hpp"

using namespace policy_kept_bench;

namespace {

using Clock = std::chrono::steady_clock;

// "v2", "v3" or "v5" over the openings (look-ahead on) and streets 1 to 4 of one format.
void BM_LookaheadKept(benchmark::State& state) {
  const Policy p = kLookahead[state.range(0)];
  const Mode::Value m = kModes[state.range(1)];
  const Rules r = Rules::for_mode(m);
  std::vector<Decision> ds;
  for (int street = 0; street <= 4; ++street) {
    const size_t n = street == 0 ? (p == Policy::v2 ? 1 : 4) : (p == Policy::v2 && street == 1 ? 4 : 12);
    for (Decision& d : street_decisions(r, street, n)) ds.push_back(std::move(d));
  }
  double engine_s = 0.0, kept_s = 0.0;
  uint64_t h = 0;
  for (auto _ : state) {
    h = 1469598103934665603ull;
    uint64_t hk = h;
    uint32_t se = 0, sk = 0;
    auto t0 = Clock::now();
    for (size_t i = 0; i < ds.size(); ++i) {
      const Decision& d = ds[i];
      jscompat::Mulberry32 rng(static_cast<uint32_t>(7 * i + 1));
      h = board_hash(d.street.size() == 5 ? policy_initial(r, p, d.street, 10.0, d.deck, rng, d.start, true)
                                          : policy_street(r, p, d.board, d.street, d.streets_left, 10.0, d.deck,
                                                          rng, d.start),
                     h);
      se ^= rng.state;
    }
    auto t1 = Clock::now();
    for (size_t i = 0; i < ds.size(); ++i) {
      const Decision& d = ds[i];
      jscompat::Mulberry32 rng(static_cast<uint32_t>(7 * i + 1));
      const kept_path::Rows b =
          d.street.size() == 5
              ? kept_path::policy_initial(m, static_cast<int>(p), d.street, 10.0, d.deck, rng, d.start, true)
              : kept_path::policy_street(m, static_cast<int>(p), rows_of(d.board), d.street, d.streets_left, 10.0,
                                         d.deck, rng, d.start);
      hk = board_hash(Board{b.top, b.mid, b.bot}, hk);
      sk ^= rng.state;
    }
    auto t2 = Clock::now();
    engine_s += std::chrono::duration<double>(t1 - t0).count();
    kept_s += std::chrono::duration<double>(t2 - t1).count();
    if (h != hk || se != sk) state.SkipWithError("the engine's and the kept policies disagree");
  }
  state.SetLabel(std::string(policy_name(p)) + " " + std::string(Mode(m).key()) + ", openings and streets 1-4");
  state.counters["kept_over_engine"] = kept_s / engine_s;
  state.counters["checksum"] = static_cast<double>(h & 0xFFFFFFFFu);
}
BENCHMARK(BM_LookaheadKept)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMillisecond);

// The generator's staged searches at its default plan (80 / 300 / 5000 samples, 28 / 7 lines
// kept, "v5", pineapple) on one thread: blind (0) and after an opponent's opening with a
// pinned line (1).
void BM_StagedKept(benchmark::State& state) {
  const bool conditioned = state.range(0) != 0;
  const Rules r = Rules::for_mode(Mode::Pineapple);
  const std::vector<uint8_t> hero = {2, 11, 24, 37, 50};
  const Board opponent{{12, 25}, {0, 13}, {45}};
  const rollout::StagePlan plan{.seed = 20365532u, .samples = {80, 300, 5000}, .keep1 = 28, .keep2 = 7, .threads = 1};
  const rollout::TableSettings table{.fl = 15.0, .policy = Policy::v5, .stack = 100.0};
  double engine_s = 0.0, kept_s = 0.0, ev = 0.0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    const auto fast = conditioned ? rollout::stage_conditioned(r, hero, opponent, size_t{200}, table, plan)
                                  : rollout::stage_opening(r, hero, table, plan);
    auto t1 = Clock::now();
    const auto kept = kept_path::stage_search(
        static_cast<int>(Mode::Pineapple), static_cast<int>(Policy::v5), hero,
        conditioned ? std::optional<kept_path::Rows>(kept_path::Rows{opponent.top, opponent.mid, opponent.bot})
                    : std::nullopt,
        conditioned ? std::optional<size_t>(200) : std::nullopt, 15.0, 100.0,
        kept_path::StagedPlan{plan.seed, {80, 300, 5000}, 28, 7, 1});
    auto t2 = Clock::now();
    engine_s += std::chrono::duration<double>(t1 - t0).count();
    kept_s += std::chrono::duration<double>(t2 - t1).count();
    if (!fast || !kept || !same_lines(*fast, *kept)) state.SkipWithError("the engine's and the kept searches disagree");
    if (fast && !fast->empty()) ev = fast->front().ev;
  }
  state.SetLabel(conditioned ? "stage_conditioned, default plan, 1 thread" : "stage_opening, default plan, 1 thread");
  state.counters["kept_over_engine"] = kept_s / engine_s;
  state.counters["engine_s"] = engine_s / static_cast<double>(state.iterations());
  state.counters["best_ev"] = ev;
}
BENCHMARK(BM_StagedKept)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
