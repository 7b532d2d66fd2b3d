// Taiwanese engine: five-card evaluation (natural, one joker, two jokers), the opponents'
// set choice, one sample heads-up and at bigger tables, and the screen's default solve
// (three-handed with two jokers, Ah Kd Qs Jc 7h 7d 2c, seed 73021, 5000 samples) at 1 and
// 2 threads, each beside its literal reference copy. Every benchmark prints a checksum of
// its results, so a speed change that alters a result shows.
//
// The literal runs default to fewer samples so that `tools/dev.sh bench` stays quick;
// CORVANE_BENCH_SCALE (a multiplier) scales every sample count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "jscompat/jscompat.hpp"
#include "reference/literal.hpp"
#include "score5_detail.hpp"
#include "taiwanese_engine/solver.hpp"

namespace {

using namespace taiwanese_engine;

double scale() {
  const char* s = std::getenv("CORVANE_BENCH_SCALE");
  const double v = s ? std::atof(s) : 1.0;
  return v > 0 ? v : 1.0;
}
uint32_t scaled(uint32_t n) { return static_cast<uint32_t>(n * scale()); }

uint64_t fnv(uint64_t h, uint64_t v) {
  for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  return h;
}
uint64_t fnv_text(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

void label(benchmark::State& state, uint64_t sum) {
  char text[40];
  std::snprintf(text, sizeof text, "checksum %016llx", static_cast<unsigned long long>(sum));
  state.SetLabel(text);
}
// Seconds per item, printed with an SI prefix ("6.6n" is 6.6 ns).
void per_item(benchmark::State& state, const char* name, double items) {
  state.counters[name] = benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// Every hand of `naturals` codes from 0..51 followed by `jokers` jokers, five bytes each.
std::vector<uint8_t> hands_of(int naturals, int jokers) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> h(5);
  auto rec = [&](auto&& self, int depth, int from) -> void {
    if (depth == naturals) {
      for (int j = 0; j < jokers; ++j) h[naturals + j] = static_cast<uint8_t>(52 + j);
      out.insert(out.end(), h.begin(), h.end());
      return;
    }
    for (int c = from; c < 52; ++c) {
      h[depth] = static_cast<uint8_t>(c);
      self(self, depth + 1, c + 1);
    }
  };
  rec(rec, 0, 0);
  return out;
}

const std::vector<uint8_t>& hands(int jokers) {
  static const std::vector<uint8_t> all[3] = {hands_of(5, 0), hands_of(4, 1), hands_of(3, 2)};
  return all[jokers];
}

// Fast scorer over every hand of the kind: 2,598,960 natural, 270,725 one-joker and 22,100
// two-joker hands.
void BM_Eval5(benchmark::State& state) {
  const std::vector<uint8_t>& h = hands(static_cast<int>(state.range(0)));
  const size_t n = h.size() / 5;
  uint64_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (size_t i = 0; i < n; ++i) sum += static_cast<uint64_t>(detail::score5(h.data() + 5 * i));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  per_item(state, "per_hand", static_cast<double>(n));
  label(state, sum);
}
BENCHMARK(BM_Eval5)->ArgName("jokers")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The literal evaluator over the first 2^16 hands of each kind (the checksum differs from
// BM_Eval5's, which covers every hand).
void BM_Eval5Literal(benchmark::State& state) {
  const std::vector<uint8_t>& h = hands(static_cast<int>(state.range(0)));
  const size_t n = std::min<size_t>(h.size() / 5, 65536);
  uint64_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (size_t i = 0; i < n; ++i)
      sum += static_cast<uint64_t>(std::get<HandValue>(literal::eval5(std::span(h.data() + 5 * i, 5))).score);
    benchmark::DoNotOptimize(sum);
  }
  per_item(state, "per_hand", static_cast<double>(n));
  label(state, sum);
}
BENCHMARK(BM_Eval5Literal)->ArgName("jokers")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The opponents' choice on 4096 random seven-card hands of the 54-card deck.
std::vector<uint8_t> seven_card_hands() {
  std::vector<uint8_t> out;
  jscompat::Mulberry32 rng(31337);
  for (int i = 0; i < 4096; ++i) {
    std::vector<uint8_t> d = deck_array(2);
    jscompat::shuffle_in_place(d, rng);
    out.insert(out.end(), d.begin(), d.begin() + 7);
  }
  return out;
}

template <bool Literal>
void BM_ChooseSet(benchmark::State& state) {
  static const std::vector<uint8_t> h = seven_card_hands();
  const auto policy = static_cast<Policy>(state.range(0));
  const size_t n = h.size() / 7;
  uint64_t sum = 0;
  for (auto _ : state) {
    sum = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
      const std::span<const uint8_t> cards(h.data() + 7 * i, 7);
      const Result<Set> s = Literal ? literal::choose_opponent_set(cards, policy) : choose_opponent_set(cards, policy);
      sum = fnv(sum, std::get<Set>(s).index);
    }
    benchmark::DoNotOptimize(sum);
  }
  per_item(state, "per_hand", static_cast<double>(n));
  label(state, sum);
}
BENCHMARK(BM_ChooseSet<false>)->Name("BM_ChooseSet")->ArgName("policy")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseSet<true>)->Name("BM_ChooseSetLiteral")->ArgName("policy")->Arg(0)->Arg(3)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

const std::vector<uint8_t> kHero = {25, 50, 10, 35, 18, 44, 26};  // Ah Kd Qs Jc 7h 7d 2c

SolveConfig table(uint8_t players, uint8_t jokers, uint32_t samples) {
  SolveConfig c;
  c.hero = kHero;
  c.seed = 73021;
  c.samples = samples;
  c.policy = Policy::Balanced;
  c.players = players;
  c.jokers = jokers;
  return c;
}

uint64_t stats_checksum(const std::vector<Stat>& stats) {
  uint64_t h = 1469598103934665603ull;
  for (const Stat& s : stats)
    for (double x : {s.sum_net, s.sum_net_sq, s.top_wins, s.mid_ties, s.home_runs})
      h = fnv(h, static_cast<uint64_t>(static_cast<int64_t>(x)));
  return h;
}

// One sample, 105 sets valued against every opponent: heads-up on 52 cards, 3-handed and
// 6-handed on 54.
template <bool Literal>
void BM_Sample(benchmark::State& state) {
  const auto players = static_cast<uint8_t>(state.range(0));
  const auto jokers = static_cast<uint8_t>(state.range(1));
  const uint32_t samples = scaled(Literal ? 50 : 2000);
  const SolveConfig cfg = table(players, jokers, samples);
  uint64_t sum = 0;
  for (auto _ : state) {
    auto r = Literal ? literal::simulate_range(cfg, 0, samples, 1) : simulate_range(cfg, 0, samples, 1);
    sum = stats_checksum(std::get<0>(r).second);
    benchmark::DoNotOptimize(sum);
  }
  per_item(state, "per_sample", samples);
  label(state, sum);
}
BENCHMARK(BM_Sample<false>)->Name("BM_Sample")->ArgNames({"players", "jokers"})
    ->Args({2, 0})->Args({3, 2})->Args({6, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample<true>)->Name("BM_SampleLiteral")->ArgNames({"players", "jokers"})
    ->Args({2, 0})->Args({3, 2})->Args({6, 2})->Unit(benchmark::kMillisecond)->Iterations(1);

// The screen's default solve: 5000 samples, 3-handed, two jokers. The checksum is the
// reply's JSON text, the same at every thread count.
void BM_DefaultSolve(benchmark::State& state) {
  const SolveConfig cfg = table(3, 2, scaled(5000));
  uint64_t sum = 0;
  for (auto _ : state) {
    const auto rows = solve(cfg, static_cast<size_t>(state.range(0)));
    sum = fnv_text(to_json(std::get<std::vector<CandidateView>>(rows)).dump());
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(cfg.samples), benchmark::Counter::kIsIterationInvariantRate);
  label(state, sum);
}
BENCHMARK(BM_DefaultSolve)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(1.0);

// The same solve by the literal algorithm on one thread, over 500 samples (a tenth: the
// checksum differs from the full solve's; compare the rates).
void BM_DefaultSolveLiteral(benchmark::State& state) {
  const SolveConfig cfg = table(3, 2, scaled(500));
  uint64_t sum = 0;
  for (auto _ : state) {
    const auto rows = literal::solve(cfg);
    sum = fnv_text(to_json(std::get<std::vector<CandidateView>>(rows)).dump());
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(cfg.samples), benchmark::Counter::kIsIterationInvariantRate);
  label(state, sum);
}
BENCHMARK(BM_DefaultSolveLiteral)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
