// The exact Fantasyland search beside the beam search at its widest widths
// ("maximum": 160 bottoms and 55 middles; every qualifying middle in a 2-7
// format), on the same random hands against the calibration of "maximum".
// Each benchmark times every hand once per iteration, one search at a time,
// and reports the median time per hand of each search (exact_ms, beam_ms),
// their ratio, and how many hands the beam search left below the exact
// optimum (beam_short). The label carries a checksum of the exact results.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "checksum.hpp"
#include "fl_exact_hands.hpp"
#include "jscompat/jscompat.hpp"
#include "ofc_engine/fantasyland.hpp"
#include "ofc_engine/fantasyland_effort.hpp"

namespace {

using namespace ofc_engine;
using Clock = std::chrono::steady_clock;

using fl_exact_bench::hands;
using fl_exact_bench::kHands;
using fl_exact_bench::kStay;

const Calibration& calibration(Mode::Value m) {
  static Calibration cals[5];
  static bool built[5] = {};
  if (!built[m]) {
    const FlEffort e = fl_effort(FlPrecision::Maximum, true);
    cals[m] = build_calibration(Rules::for_mode(Mode(m)), e.calibration_hands, 0x5EEDu, 2);
    built[m] = true;
  }
  return cals[m];
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// args: mode, hand size
void BM_ExactBesideBeam(benchmark::State& state) {
  auto mode = static_cast<Mode::Value>(state.range(0));
  const Rules rules = Rules::for_mode(Mode(mode));
  const size_t n = static_cast<size_t>(state.range(1));
  const Calibration& cal = calibration(mode);
  const FlEffort widest = fl_effort(FlPrecision::Maximum, rules.mid_high != 0);
  const auto hs = hands(rules, n);
  std::vector<double> exact_ms, beam_ms;
  bench::Checksum sum;
  int short_of = 0;
  bool first = true;
  for (auto _ : state) {
    for (const auto& h : hs) {
      auto t0 = Clock::now();
      auto e = solve_fantasyland_exact(rules, h, kStay, cal);
      auto t1 = Clock::now();
      auto b = solve_fantasyland(rules, h, kStay, cal, widest.bottoms, widest.mids);
      auto t2 = Clock::now();
      exact_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      beam_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
      if (first && e) {
        sum.add(e->top);
        sum.add(e->mid);
        sum.add(e->bot);
        sum.add(e->score);
        if (!b || b->score < e->score) ++short_of;
      }
      benchmark::DoNotOptimize(e);
      benchmark::DoNotOptimize(b);
    }
    first = false;
  }
  const double em = median(exact_ms), bm = median(beam_ms);
  state.counters["exact_ms"] = em;
  state.counters["beam_ms"] = bm;
  state.counters["beam_per_exact"] = em > 0.0 ? bm / em : 0.0;
  state.counters["beam_short"] = short_of;
  state.SetLabel(std::string(Mode(mode).key()) + " n=" + std::to_string(n) + " " + sum.hex());
}

void Args(benchmark::internal::Benchmark* b) {
  for (int m = 0; m < 5; ++m)
    for (int n = 14; n <= 17; ++n) b->Args({m, n});
}
BENCHMARK(BM_ExactBesideBeam)->Apply(Args)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
