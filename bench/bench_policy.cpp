// Speed of the board heuristic and the placement policies, and of the literal
// reference copies they are checked against. Each benchmark reports a checksum
// of its results so that a speed change that alters a result shows at once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <numeric>

#include "ofc_engine/heuristic.hpp"
#include "ofc_engine/policy.hpp"
#include "policy_positions.hpp"
#include "reference/reference.hpp"

using namespace ofc_engine;
using namespace policy_bench;

namespace {

// Folds one optional score into a running FNV-style hash: xor, then multiply by the 64-bit FNV
// prime. The raw bits of the double are used, so even a last-bit difference or a changed sign of
// zero shows. The presence flag keeps an empty result apart from a score of 0.0: both leave bits
// at 0, but the score also xors in 1.
uint64_t value_hash(const std::optional<double>& v, uint64_t h) {
  uint64_t bits = 0;
  if (v) std::memcpy(&bits, &*v, sizeof bits);
  return (h ^ bits ^ (v ? 1u : 0u)) * 1099511628211ull;
}

// Benchmark arguments are indexes into this table, so reordering it changes which format an
// argument such as 4 (Upj27) selects.
const Mode::Value kModes[] = {Mode::Pineapple, Mode::Pineapple27, Mode::Progressive, Mode::Ultimate, Mode::Upj27};

// Both instantiations hash the same boards in the same order, which makes their checksums
// comparable for each format.
template <bool Literal>
void BM_Heuristic(benchmark::State& state) {
  const Rules r = Rules::for_mode(kModes[state.range(0)]);
  const HeuristicWeights w = weights_for(r);
  const std::vector<Board> boards = play_boards(r, 4096);
  const auto call = [&](const Board& b) {
    return Literal ? literal::heuristic_score(r, w, b, 2, 10.0) : heuristic_score(r, w, b, 2, 10.0);
  };
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index because 4096 is a power of two: 4096 & 4095 is 0 again. A different
    // board count needs a matching mask.
    auto v = call(boards[i++ & 4095]);
    benchmark::DoNotOptimize(v);
  }
  // Checksum over one pass of the fixed boards: equal for the fast and literal runs.
  uint64_t h = 1469598103934665603ull;
  for (const Board& b : boards) h = value_hash(call(b), h);
  state.SetLabel(std::string(Mode(kModes[state.range(0)]).key()));
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Counters are doubles, exact for integers only up to 2^53, so just the low 32 bits of the hash
  // are reported.
  state.counters["checksum"] = static_cast<double>(h & 0xFFFFFFFFu);
}
BENCHMARK(BM_Heuristic<false>)->Name("heuristic_score")->DenseRange(0, 4);
BENCHMARK(BM_Heuristic<true>)->Name("heuristic_score_literal")->DenseRange(0, 4);

const char* const kPolicies[] = {"v1", "v2", "v3", "v4", "v5"};

template <bool Literal>
void BM_Street(benchmark::State& state) {
  const Rules r = Rules::for_mode(kModes[state.range(1)]);
  const char* policy = kPolicies[state.range(0)];
  const Player player{r, policy_of(policy), 10.0};
  const std::vector<Decision> ds = decisions(r, 64);
  // The generator is passed by reference so that its state carries over from one decision to the
  // next.
  const auto call = [&](const Decision& d, jscompat::Mulberry32& rng) {
    return Literal ? literal::policy_street(r, policy, d.board, d.street, d.streets_left, 10.0, d.deck, rng, d.start)
                   : policy_street(player, d.board, d.street, d.streets_left, {d.deck, rng, d.start});
  };
  // This generator runs on through the timed loop, so its final state depends on the iteration
  // count and cannot go into the checksum.
  jscompat::Mulberry32 rng(1);
  size_t i = 0;
  for (auto _ : state) {
    Board b = call(ds[i++ & 63], rng);
    benchmark::DoNotOptimize(b);
  }
  // Checksum over one pass with a fresh generator: boards and generator state.
  jscompat::Mulberry32 fresh(1);
  uint64_t h = 1469598103934665603ull;
  for (const Decision& d : ds) h = board_hash(call(d, fresh), h);
  state.SetLabel(std::string(policy) + " " + std::string(Mode(kModes[state.range(1)]).key()));
  // Mixing in the generator state exposes a version that places the same boards but leaves the
  // random sequence at a different point.
  state.counters["checksum"] = static_cast<double>((h ^ fresh.state) & 0xFFFFFFFFu);
}
// The first list picks the policy and the second the format, giving 5 x 2 = 10 runs; the literal
// registration below covers v1, v3 and v5 in Pineapple.
BENCHMARK(BM_Street<false>)->Name("policy_street")->ArgsProduct({{0, 1, 2, 3, 4}, {0, 4}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Street<true>)->Name("policy_street_literal")->ArgsProduct({{0, 2, 4}, {0}})->Unit(benchmark::kMicrosecond);

// Fast and literal "v5" street decisions over the same positions, timed in
// turn; the counter is how many times faster the engine's version runs.
void BM_SpeedRatio(benchmark::State& state) {
  const Rules r = Rules::for_mode(kModes[state.range(0)]);
  const std::vector<Decision> ds = decisions(r, 32);
  double fast_s = 0.0, slow_s = 0.0;
  uint64_t hf = 1, hs = 1;
  for (auto _ : state) {
    // Reset on each iteration so the reported checksum covers one pass, however many iterations
    // run.
    hf = hs = 1;
    // Equal seeds but separate generators: each side draws its own sequence, and both must end in
    // the same state.
    jscompat::Mulberry32 a(5), b(5);
    auto t0 = std::chrono::steady_clock::now();
    // Built after t0, so the cost of setting up the player counts towards the fast side.
    const Player v5{r, Policy::v5, 10.0};
    for (const Decision& d : ds)
      hf = board_hash(policy_street(v5, d.board, d.street, d.streets_left, {d.deck, a, d.start}), hf);
    auto t1 = std::chrono::steady_clock::now();
    for (const Decision& d : ds)
      hs = board_hash(literal::policy_street(r, "v5", d.board, d.street, d.streets_left, 10.0, d.deck, b, d.start), hs);
    auto t2 = std::chrono::steady_clock::now();
    fast_s += std::chrono::duration<double>(t1 - t0).count();
    slow_s += std::chrono::duration<double>(t2 - t1).count();
    if (a.state != b.state || hf != hs) state.SkipWithError("fast and literal policies disagree");
  }
  state.SetLabel(std::string(Mode(kModes[state.range(0)]).key()));
  // Ratio of the summed times: 3.0 s literal over 1.5 s fast gives 2.0.
  state.counters["fast_over_literal_speed"] = slow_s / fast_s;
  state.counters["checksum"] = static_cast<double>(hf & 0xFFFFFFFFu);
}
BENCHMARK(BM_SpeedRatio)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_Opening(benchmark::State& state) {
  const Rules r = Rules::for_mode(kModes[state.range(0)]);
  jscompat::Mulberry32 deal(3);
  std::vector<std::vector<uint8_t>> decks;
  for (int i = 0; i < 16; ++i) decks.push_back(shuffled(r, deal));
  size_t i = 0;
  for (auto _ : state) {
    const auto& d = decks[i++ & 15];
    // Only the first five cards of each deck are placed, and the mask 15 matches the 16 decks
    // dealt above.
    Board b = policy_initial_v1(r, CardSpan(d.data(), 5), 10.0);
    benchmark::DoNotOptimize(b);
  }
  uint64_t h = 1;
  for (const auto& d : decks) h = board_hash(policy_initial_v1(r, CardSpan(d.data(), 5), 10.0), h);
  state.SetLabel(std::string(Mode(kModes[state.range(0)]).key()));
  state.counters["checksum"] = static_cast<double>(h & 0xFFFFFFFFu);
}
BENCHMARK(BM_Opening)->Name("policy_initial_v1")->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
