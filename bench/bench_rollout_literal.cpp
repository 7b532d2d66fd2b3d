// Rollouts against the literal rules: the fast full-sample drivers beside a
// sample loop that plays every line with the literal placement policy
// (tests/reference) and scores its board with the literal board analysis, on
// the same sampled worlds: a heads-up opening, a three-way mid-hand position
// and a position with an opponent in Fantasyland. Both build their worlds with
// the engine's deal (the opponents' play-outs are in it), so the ratio is that
// of the hero's play-outs and scoring. `same` is 1 when the two agree on every
// line's sums bit for bit; `ratio` is literal time over fast time per sample,
// `ratio_without_deal` the same with the time of the shared deal taken off both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "ofc_engine/candidates.hpp"
#include "ofc_engine/fantasyland.hpp"
#include "ofc_engine/heuristic.hpp"
#include "ofc_engine/rollout.hpp"
#include "reference/literal.hpp"
#include "reference/reference.hpp"

namespace {

using namespace ofc_engine;
using namespace ofc_engine::rollout;

using BuildFn = std::function<std::optional<Prepared>(uint32_t seed)>;

struct Sums {
  std::vector<double> sum, sum2;
  uint32_t n = 0;
};

const char* policy_text(Policy p) {
  static const char* names[] = {"v1", "v2", "v3", "v4", "v5"};
  return names[static_cast<size_t>(p)];
}

// One line played street by street with the literal policy and one generator
// seeded once, as the engine's play-out does.
Board literal_play(const Rules& rules, Policy policy, Board board, const Prepared& w, double fl) {
  const std::vector<uint8_t> deck(w.deck.begin(), w.deck.end());
  jscompat::Mulberry32 rng(w.hero_seed);
  for (const Event& e : w.hero_events)
    board = literal::policy_street(rules, policy_text(policy), board,
                                   std::vector<uint8_t>(e.cards.begin(), e.cards.end()), e.streets_left, fl,
                                   deck, rng, e.deck_pos);
  return board;
}

// The literal loop over samples 0 .. samples-1 with common random numbers.
Sums literal_run(const Rules& rules, const std::vector<Candidate>& cands, const BuildFn& build,
                 const TableSettings& table, uint32_t samples, uint32_t seed) {
  const size_t L = cands.size();
  Sums out{std::vector<double>(L), std::vector<double>(L), 0};
  std::vector<bool> dead(L);
  for (size_t c = 0; c < L; ++c) dead[c] = literal::candidate_is_dead_foul(rules, cands[c].board);
  const std::vector<double> stacks(table.seat_stacks.begin(), table.seat_stacks.end());
  for (uint32_t i = 0; i < samples; ++i) {
    const std::optional<Prepared> w = build(seed + i * 0x9E3779B1u);
    if (!w) break;
    const std::vector<double> bal = seat_balances(stacks, table.stack, w->opponents.size() + 1);
    auto net_of = [&](const Analysis& hero) {
      std::vector<Analysis> e{hero};
      e.insert(e.end(), w->opponents.begin(), w->opponents.end());
      return table_net(rules, e, table.fl, bal);
    };
    const double dead_net = net_of(fouled_empty_analysis());
    for (size_t c = 0; c < L; ++c) {
      const double net =
          dead[c] ? dead_net
                  : net_of(literal::analyze_board(rules, literal_play(rules, table.policy, cands[c].board, *w, table.fl)));
      out.sum[c] += net;
      out.sum2[c] += net * net;
    }
    ++out.n;
  }
  return out;
}

bool same_sums(const std::vector<CandidateScore>& fast, const Sums& lit) {
  if (fast.size() != lit.sum.size()) return false;
  for (size_t c = 0; c < fast.size(); ++c)
    if (fast[c].n != lit.n || std::memcmp(&fast[c].sum, &lit.sum[c], sizeof(double)) != 0 ||
        std::memcmp(&fast[c].sum2, &lit.sum2[c], sizeof(double)) != 0)
      return false;
  return true;
}

double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The fast driver runs `fast_samples`, the literal loop `literal_samples`; the
// first `literal_samples` of the fast run are checked against the literal one.
void compare(benchmark::State& state, const Rules& rules, const std::vector<Candidate>& cands,
             const BuildFn& build, const TableSettings& table, uint32_t literal_samples,
             uint32_t fast_samples,
             const std::function<std::vector<CandidateScore>(uint32_t samples)>& fast) {
  double fast_s = 0, lit_s = 0, world_s = 0;
  bool same = false;
  for (auto _ : state) {
    const std::vector<CandidateScore> check = fast(literal_samples);
    Sums lit;
    lit_s = seconds_of([&] { lit = literal_run(rules, cands, build, table, literal_samples, 12345); });
    fast_s = seconds_of([&] { benchmark::DoNotOptimize(fast(fast_samples)); });
    world_s = seconds_of([&] {
      for (uint32_t i = 0; i < fast_samples; ++i) benchmark::DoNotOptimize(build(12345 + i * 0x9E3779B1u));
    });
    same = same_sums(check, lit);
  }
  const double fast_per = fast_s / fast_samples, lit_per = lit_s / literal_samples;
  const double world_per = world_s / fast_samples;
  // The deal is the same code on both sides: the ratio of the rest is that of
  // the literal rules against the fast path.
  state.counters["world_ms_per_sample"] = world_per * 1e3;
  state.counters["ratio_without_deal"] = (lit_per - world_per) / (fast_per - world_per);
  state.counters["lines"] = static_cast<double>(cands.size());
  state.counters["fast_ms_per_sample"] = fast_per * 1e3;
  state.counters["literal_ms_per_sample"] = lit_per * 1e3;
  state.counters["ratio"] = lit_per / fast_per;
  state.counters["same"] = same ? 1.0 : 0.0;
}

std::vector<uint8_t> cards(std::initializer_list<const char*> names) {
  static const char* ranks = "23456789TJQKA";
  static const char* suits = "shcd";
  std::vector<uint8_t> out;
  for (const char* t : names)
    out.push_back(static_cast<uint8_t>((std::strchr(suits, t[1]) - suits) * 13 + (std::strchr(ranks, t[0]) - ranks)));
  return out;
}

// The three-way position of bench_rollout: 27 lines, two streets after it.
Position three_way() {
  Position p;
  p.hero = Board{cards({"Qs"}), cards({"Ts", "9h", "8d"}), cards({"5c", "5d", "4h"})};
  p.tray = cards({"Kc", "7s", "2h"});
  p.opponents = {Board{cards({"Ad", "3c"}), cards({"Jh", "Jd"}), cards({"6s", "6c", "9c"})},
                 Board{cards({"Kh", "2d"}), cards({"Th", "8h", "7h"}), cards({"Ac", "Ah", "4c", "4s"})}};
  p.dead = cards({"3s", "Qd", "2c", "9s"});
  p.unknown_discards = 1;
  p.known_discards = {1, 2};
  p.hero_streets = 2;
  return p;
}

constexpr Policy kPolicy = Policy::v4;

void BM_LiteralOpeningHeadsUp(benchmark::State& state) {
  const Rules rules = Rules::for_mode(Mode::Pineapple);
  const std::vector<uint8_t> tray = cards({"As", "Kd", "9c", "6h", "2s"});
  const TableSettings table{.fl = 15.0, .policy = kPolicy, .stack = 100.0};
  const BuildFn build = [&](uint32_t s) -> std::optional<Prepared> {
    Mulberry32 gen(s);
    return prepare_shared(rules, Board{}, tray, 4, 1, table, gen);
  };
  compare(state, rules, opening_candidates(Board{}, tray), build, table, 6, 40, [&](uint32_t n) {
    return *score_opening_shard_until(rules, tray, table, SamplePlan{.samples = n, .seed = 12345});
  });
}
BENCHMARK(BM_LiteralOpeningHeadsUp)->Unit(benchmark::kMillisecond)->Iterations(1);

void position_case(benchmark::State& state, const Rules& rules, const Position& p, const TableSettings& table,
                   const std::optional<Calibration>& cal, uint32_t literal_samples, uint32_t fast_samples) {
  const BuildFn build = [&](uint32_t s) {
    Mulberry32 gen(s);
    return prepare_position(rules, p, table, cal, gen);
  };
  compare(state, rules, opening_candidates(p.hero, p.tray), build, table, literal_samples, fast_samples,
          [&](uint32_t n) {
            return *score_position_configured(rules, p, table, cal, SamplePlan{.samples = n, .seed = 12345});
          });
}

void BM_LiteralThreeWayPosition(benchmark::State& state) {
  const Rules rules = Rules::for_mode(Mode::Pineapple);
  position_case(state, rules, three_way(), TableSettings{.fl = 15.0, .policy = kPolicy, .stack = 100.0},
                std::nullopt, 100, 1000);
}
BENCHMARK(BM_LiteralThreeWayPosition)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first opponent plays a 14-card Fantasyland, arranged whole in every world.
void BM_LiteralFantasylandOpponent(benchmark::State& state) {
  const Rules rules = Rules::for_mode(Mode::Progressive);
  Position p = three_way();
  p.opponents[0] = Board{};
  p.known_discards = {0, 2};
  static const std::vector<int32_t> counts = {14, 0};
  static const std::vector<double> stacks = {100.0, 100.0, 100.0};
  const TableSettings table{.fl = 10.0, .policy = kPolicy, .stack = 100.0, .seat_stacks = stacks, .fl_counts = counts};
  const Calibration cal = build_calibration(rules, 24, 12345u ^ 0xA511E9B3u, 3);
  position_case(state, rules, p, table, cal, 100, 500);
}
BENCHMARK(BM_LiteralFantasylandOpponent)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
