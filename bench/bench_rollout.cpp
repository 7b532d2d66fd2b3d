// Rollout throughput: openings, sharded openings, a Precise opening's paired
// measure, a mid-hand three-way position with and without common random
// numbers, a Fantasyland opponent, and the baseline in spans. Each prints wall time, time per sample (or hand)
// and a checksum of its result, so a speed change that alters a result shows.
//
// Sample counts default low so that `tools/dev.sh bench` stays quick; set
// CORVANE_BENCH_SCALE (a multiplier, e.g. 25 for the full 5000-sample
// opening) to run the full sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ofc_engine/rollout.hpp"
#include "ofc_engine/rollout_baseline.hpp"

namespace {

using namespace ofc_engine;
using namespace ofc_engine::rollout;

double scale() {
  const char* s = std::getenv("CORVANE_BENCH_SCALE");
  const double v = s ? std::atof(s) : 1.0;
  return v > 0 ? v : 1.0;
}
uint32_t scaled(uint32_t n) { return static_cast<uint32_t>(n * scale()); }

uint8_t card(const char* t) {
  static const char* ranks = "23456789TJQKA";
  static const char* suits = "shcd";
  return static_cast<uint8_t>((std::strchr(suits, t[1]) - suits) * 13 + (std::strchr(ranks, t[0]) - ranks));
}
std::vector<uint8_t> cards(std::initializer_list<const char*> names) {
  std::vector<uint8_t> out;
  for (const char* n : names) out.push_back(card(n));
  return out;
}
Board board(std::initializer_list<const char*> top, std::initializer_list<const char*> mid,
            std::initializer_list<const char*> bot) {
  return Board{cards(top), cards(mid), cards(bot)};
}

uint64_t fnv(uint64_t h, uint64_t v) {
  for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  return h;
}
uint64_t bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
uint64_t checksum(const std::vector<CandidateScore>& lines) {
  uint64_t h = 1469598103934665603ull;
  for (const auto& l : lines) {
    for (double x : {l.sum, l.sum2, l.foul, l.oppFoul, l.flq, l.roy, l.rowPts, l.royNet, l.flNet,
                     l.winT, l.winM, l.winB})
      h = fnv(h, bits(x));
    h = fnv(h, l.n);
  }
  return h;
}

void report(benchmark::State& state, uint64_t samples, uint64_t sum) {
  state.counters["samples"] = static_cast<double>(samples);
  state.counters["per_sample"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
  char label[40];
  std::snprintf(label, sizeof label, "checksum %016llx", static_cast<unsigned long long>(sum));
  state.SetLabel(label);
}

const Rules& pineapple() {
  static const Rules r = Rules::for_mode(Mode::Pineapple);
  return r;
}

const std::vector<uint8_t>& tray5() {
  static const std::vector<uint8_t> t = cards({"As", "Kd", "9c", "6h", "2s"});
  return t;
}

void BM_OpeningHeadsUp(benchmark::State& state) {
  const Policy policy = state.range(0) == 1 ? Policy::v1 : Policy::v5;
  const uint32_t samples = scaled(state.range(0) == 1 ? 200 : 40);
  uint64_t sum = 0;
  for (auto _ : state) {
    const Scores lines = score_opening(pineapple(), tray5(), TableSettings{.policy = policy},
                                       SamplePlan{.samples = samples, .seed = 12345});
    sum = checksum(lines);
    benchmark::DoNotOptimize(sum);
  }
  report(state, samples, sum);
}
BENCHMARK(BM_OpeningHeadsUp)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same opening in 8 shards, merged line by line in shard order.
void BM_OpeningEightShards(benchmark::State& state) {
  const uint32_t samples = scaled(200);
  uint64_t sum = 0;
  for (auto _ : state) {
    std::vector<CandidateScore> merged;
    for (uint32_t s = 0; s < 8; ++s) {
      auto part = score_opening_shard_until(
          pineapple(), tray5(), TableSettings{.policy = Policy::v1},
          SamplePlan{.samples = samples, .seed = 12345, .shard = s, .shards = 8, .gate = [] {
                       return true;
                     }});
      if (merged.empty()) {
        merged = std::move(*part);
        continue;
      }
      for (size_t c = 0; c < merged.size(); ++c) {
        auto& m = merged[c];
        const auto& q = (*part)[c];
        m.n += q.n;
        m.sum += q.sum, m.sum2 += q.sum2, m.foul += q.foul, m.oppFoul += q.oppFoul;
        m.flq += q.flq, m.roy += q.roy, m.rowPts += q.rowPts, m.royNet += q.royNet;
        m.flNet += q.flNet, m.winT += q.winT, m.winM += q.winM, m.winB += q.winB;
      }
    }
    sum = checksum(merged);
  }
  report(state, samples, sum);
}
BENCHMARK(BM_OpeningEightShards)->Unit(benchmark::kMillisecond)->Iterations(1);

// The trainer's paired measure of a Precise grade: the opening at v3 with two lines paired,
// every line played (0) or the two alone (1). The checksum covers the pair's sums, the same
// for both.
void BM_OpeningPairedPrecise(benchmark::State& state) {
  const uint32_t samples = scaled(40);
  const bool alone = state.range(0) == 1;
  uint64_t sum = 0;
  for (auto _ : state) {
    PairSums pair;
    auto lines = score_opening_shard_until(
        pineapple(), tray5(), TableSettings{.policy = Policy::v3},
        SamplePlan{.samples = samples, .seed = 12345, .pair = PairRequest{5, 1, &pair, alone}});
    benchmark::DoNotOptimize(lines);
    sum = fnv(fnv(fnv(1469598103934665603ull, pair.n), bits(pair.sum)), bits(pair.sum2));
  }
  report(state, samples, sum);
}
BENCHMARK(BM_OpeningPairedPrecise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Hero with 7 cards and a tray of 3 (27 lines, two streets after it);
// opponents with 7 and 9 cards; 4 dead cards, one unknown discard.
Position three_way() {
  Position p;
  p.hero = board({"Qs"}, {"Ts", "9h", "8d"}, {"5c", "5d", "4h"});
  p.tray = cards({"Kc", "7s", "2h"});
  p.opponents = {board({"Ad", "3c"}, {"Jh", "Jd"}, {"6s", "6c", "9c"}),
                 board({"Kh", "2d"}, {"Th", "8h", "7h"}, {"Ac", "Ah", "4c", "4s"})};
  p.dead = cards({"3s", "Qd", "2c", "9s"});
  p.unknown_discards = 1;
  p.known_discards = {1, 2};
  p.hero_streets = 2;
  return p;
}

void BM_ThreeWayPosition(benchmark::State& state) {
  const bool crn = state.range(0) != 0;
  const uint32_t samples = scaled(crn ? 500 : 40);
  const Position p = three_way();
  uint64_t sum = 0;
  for (auto _ : state) {
    auto lines = score_position_configured(
        pineapple(), p, TableSettings{.policy = Policy::v1}, std::nullopt,
        SamplePlan{.samples = samples, .seed = 12345, .crn = crn, .gate = [] { return true; }});
    sum = checksum(*lines);
  }
  report(state, samples, sum);
}
BENCHMARK(BM_ThreeWayPosition)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FantasylandOpponent(benchmark::State& state) {
  const Rules rules = Rules::for_mode(Mode::Progressive);
  Position p = three_way();
  p.opponents[0] = Board{};  // in Fantasyland: its rows are not used
  p.known_discards = {0, 2};
  const std::vector<int32_t> counts = {14, 0};
  const std::vector<double> stacks = {100.0};
  const uint32_t samples = scaled(40);
  uint64_t sum = 0;
  for (auto _ : state) {
    auto lines = score_position_fantasyland_until(
        rules, p,
        TableSettings{.fl = 10.0, .policy = Policy::v1, .seat_stacks = stacks, .fl_counts = counts},
        SamplePlan{.samples = samples, .seed = 12345, .gate = [] { return true; }});
    sum = checksum(*lines);
  }
  report(state, samples, sum);
}
BENCHMARK(BM_FantasylandOpponent)->Unit(benchmark::kMillisecond)->Iterations(1);

// Baseline in 2000-hand spans, as the page requests it (10,000 hands by
// default; scale 10 gives the full 100,000).
void BM_BaselineSpans(benchmark::State& state) {
  const unsigned players = static_cast<unsigned>(state.range(0));
  const uint32_t hands = scaled(10000);
  uint64_t sum = 0;
  for (auto _ : state) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t from = 0; from < hands; from += 2000) {
      const uint32_t to = std::min(hands, from + 2000);
      const auto d = baseline_span_until(
          pineapple(), BaselinePlan{.hands = to, .players = players, .seed = 12345, .from = from},
          {}, [] { return true; });
      h = fnv(h, bits(d->variance.sum2));
      h = fnv(h, static_cast<uint64_t>(d->stats.foul));
      h = fnv(h, static_cast<uint64_t>(d->stats.scoop));
    }
    sum = h;
  }
  report(state, hands, sum);
}
BENCHMARK(BM_BaselineSpans)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
