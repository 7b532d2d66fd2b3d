// Fantasyland solver benchmarks. Each label carries a checksum of the results
// (rows and score bits), so a speed change that alters a result shows.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "checksum.hpp"
#include "jscompat/jscompat.hpp"
#include "ofc_engine/fantasyland.hpp"

namespace {

using namespace ofc_engine;

constexpr Mode::Value kModes[] = {Mode::Pineapple, Mode::Pineapple27, Mode::Progressive,
                                  Mode::Ultimate, Mode::Upj27};

// Each hand is the first n cards of a full deck shuffled from its own seed, so a given size and
// index yield the same cards in every run: index 0 at n = 14 seeds with 14, index 1 with
// 0x9E3779B1 + 14, wrapping at 32 bits. n must not exceed the deck size, since resize would then
// pad with zeros, which read as card 0.
std::vector<std::vector<uint8_t>> hands(const Rules& rules, size_t n, size_t count) {
  std::vector<std::vector<uint8_t>> out;
  for (uint32_t i = 0; i < count; ++i) {
    std::vector<uint8_t> d(rules.deck_size);
    for (size_t k = 0; k < d.size(); ++k) d[k] = static_cast<uint8_t>(k);
    jscompat::Mulberry32 rng(i * 0x9E3779B1u + static_cast<uint32_t>(n));
    jscompat::shuffle_in_place(d, rng);
    d.resize(n);
    out.push_back(std::move(d));
  }
  return out;
}

// Built on the first request for a mode and kept until exit. Callers fetch it before their timed
// loop, so its cost stays out of their figures. The mode value indexes both arrays and must stay
// within 0 to 4. No lock guards the flags, so calls must not overlap.
const Calibration& calibration(Mode::Value m) {
  static Calibration cals[5];
  static bool built[5] = {};
  if (!built[m]) {
    cals[m] = build_calibration(Rules::for_mode(Mode(m)), 24, 0x1234u, 3);
    built[m] = true;
  }
  return cals[m];
}

using bench::Checksum;

// args: mode, hand size, bottoms, mids
void BM_SolveFantasyland(benchmark::State& state) {
  auto mode = static_cast<Mode::Value>(state.range(0));
  Rules rules = Rules::for_mode(Mode(mode));
  size_t n = static_cast<size_t>(state.range(1));
  size_t b = static_cast<size_t>(state.range(2)), m = static_cast<size_t>(state.range(3));
  const Calibration& cal = calibration(mode);
  auto hs = hands(rules, n, 16);
  // The checksum covers every hand once, whatever the iteration count.
  Checksum sum;
  for (const auto& h : hs) {
    auto s = solve_fantasyland(rules, h, 10.0, cal, b, m);
    // A hand without a solution adds nothing to the checksum.
    if (!s) continue;
    sum.add(s->top);
    sum.add(s->mid);
    sum.add(s->bot);
    sum.add(s->score);
  }
  size_t i = 0;
  for (auto _ : state) {
    // Cycles through the 16 hands, so iteration 16 solves hand 0 again and the reported time is a
    // mean over the mix.
    auto s = solve_fantasyland(rules, hs[i % hs.size()], 10.0, cal, b, m);
    benchmark::DoNotOptimize(s);
    ++i;
  }
  state.SetLabel(std::string(Mode(mode).key()) + " " + sum.hex());
}

// The middle's kind picks the width pairs, a narrow and a wide one for a high middle, and zero
// bottoms otherwise. Five modes, four hand sizes and two pairs register 40 runs.
void SolveArgs(benchmark::internal::Benchmark* b) {
  for (auto m : kModes) {
    bool high = Rules::for_mode(Mode(m)).mid_high;
    for (int n = 14; n <= 17; ++n) {
      if (high) {
        b->Args({m, n, 10, 4});
        b->Args({m, n, 160, 55});
      } else {
        b->Args({m, n, 0, 10});
        b->Args({m, n, 0, 0});
      }
    }
  }
}
BENCHMARK(BM_SolveFantasyland)->Apply(SolveArgs)->Unit(benchmark::kMicrosecond);

// Takes the hand size from the last entry of fl_counts, which must not be empty, and puts it in
// the label because the only argument is the mode.
void BM_ArrangeRollout(benchmark::State& state) {
  auto mode = static_cast<Mode::Value>(state.range(0));
  Rules rules = Rules::for_mode(Mode(mode));
  size_t n = static_cast<size_t>(rules.fl_counts.back());
  const Calibration& cal = calibration(mode);
  auto hs = hands(rules, n, 16);
  std::vector<double> stacks = {0, 0, 0};
  Checksum sum;
  for (const auto& h : hs) {
    auto s = arrange_rollout_fantasyland(rules, h, 15.0, 3, 1, stacks, cal);
    sum.add(s.top);
    sum.add(s.mid);
    sum.add(s.bot);
  }
  size_t i = 0;
  for (auto _ : state) {
    auto s = arrange_rollout_fantasyland(rules, hs[i % hs.size()], 15.0, 3, 1, stacks, cal);
    benchmark::DoNotOptimize(s);
    ++i;
  }
  state.SetLabel(std::string(Mode(mode).key()) + " n=" + std::to_string(n) + " " + sum.hex());
}
// Both ends are included, so the five runs pass 0 to 4, cast back to mode values.
BENCHMARK(BM_ArrangeRollout)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// Calls the builder directly, since the cached calibration would leave nothing to time.
void BM_BuildCalibration(benchmark::State& state) {
  auto mode = static_cast<Mode::Value>(state.range(0));
  Rules rules = Rules::for_mode(Mode(mode));
  Checksum sum;
  bool first = true;
  for (auto _ : state) {
    Calibration c = build_calibration(rules, 24, 0x51u, 3);
    // Only the first pass is hashed; adding every pass would make the label depend on the
    // iteration count.
    if (first) {
      for (auto k : c.top_keys) sum.word(static_cast<uint64_t>(k));
      for (auto k : c.mid_keys) sum.word(static_cast<uint64_t>(k));
      for (auto k : c.bot_keys) sum.word(static_cast<uint64_t>(k));
      sum.add(c.foul_rate);
      first = false;
    }
    benchmark::DoNotOptimize(c);
  }
  state.SetLabel(std::string(Mode(mode).key()) + " 24x3 " + sum.hex());
}
BENCHMARK(BM_BuildCalibration)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// One estimate end to end: progressive, 4 sizes x 40 hands, beams 60/40.
void BM_EstimateValue(benchmark::State& state) {
  Rules rules = Rules::for_mode(Mode::Progressive);
  Checksum sum;
  for (auto _ : state) {
    auto rows = estimate_fantasyland_opponents_until(
        rules, 3, std::vector<double>{}, 0, 200, 40, 1, 60, 40, std::vector<int32_t>{}, 10.0, 24,
        [] { return true; }, nullptr);
    for (const auto& r : *rows) {
      sum.add(r.delta);
      sum.add(r.stay);
      sum.add(r.value);
    }
    benchmark::DoNotOptimize(rows);
  }
  state.SetLabel("progressive 160 hands " + sum.hex());
}
// Must stay at one iteration: the loop adds its rows to the checksum on every pass, so a second
// would change the label.
BENCHMARK(BM_EstimateValue)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
