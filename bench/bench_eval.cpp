// Evaluator throughput: keys of random rows, joker rows and whole boards. Each
// benchmark reports a checksum of its results (`checksum`), which must not change
// when only the speed does.
#include "eval_rows.hpp"
#include "row_key_split.hpp"
#include "ofc_engine/eval.hpp"
#include "ofc_engine/score.hpp"
#include "wild_detail.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace ofc_engine;

namespace {

// 1048576 rows; the joker sets below use a quarter of that, 262144.
constexpr size_t kRows = 1 << 20;

// Cards lie end to end, five to a row. The set is built on the first call and then shared, and
// callers fetch it before their timed loop, so building it is not measured.
const std::vector<Card>& rows5() {
  static const auto r = bench_rows::make_rows(kRows, 5, 52, 0, 1);
  return r;
}
const std::vector<Card>& rows3() {
  static const auto r = bench_rows::make_rows(kRows, 3, 52, 0, 2);
  return r;
}
const std::vector<Card>& joker_rows5() {
  static const auto r = bench_rows::make_rows(kRows / 4, 5, 54, 1, 3);
  return r;
}
const std::vector<Card>& joker_rows3() {
  static const auto r = bench_rows::make_rows(kRows / 4, 3, 54, 1, 4);
  return r;
}

// Runs f over every row in each timed pass and adds up the results. The rows do not change, so
// each pass gives the same sum and the last one can stand for all. The counter is a double, exact
// up to 2^53: with 2^20 rows that holds for results below 2^33.
template <class F>
void over_rows(benchmark::State& state, const std::vector<Card>& rows, size_t width, F&& f) {
  // The row count comes from the flat size, so width must match the width the rows were made with.
  const size_t n = rows.size() / width;
  uint64_t checksum = 0;
  for (auto _ : state) {
    uint64_t acc = 0;
    const Card* p = rows.data();
    for (size_t i = 0; i < n; ++i, p += width) acc += static_cast<uint64_t>(f(p));
    // Keeps the compiler from dropping the loop because its sum is otherwise unused.
    benchmark::DoNotOptimize(acc);
    checksum = acc;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  state.counters["checksum"] = static_cast<double>(checksum);
}

void BM_High5Key(benchmark::State& state) {
  over_rows(state, rows5(), 5, [](const Card* c) { return eval::high5_key5(c); });
}
BENCHMARK(BM_High5Key);

void BM_Low27Key(benchmark::State& state) {
  over_rows(state, rows5(), 5, [](const Card* c) { return eval::low27_key5(c); });
}
BENCHMARK(BM_Low27Key);

// The split-table path the card words replaced, on the same rows.
void BM_High5KeySplitTables(benchmark::State& state) {
  over_rows(state, rows5(), 5, [](const Card* c) { return split_tables::high5_key5(c); });
}
BENCHMARK(BM_High5KeySplitTables);

void BM_Low27KeySplitTables(benchmark::State& state) {
  over_rows(state, rows5(), 5, [](const Card* c) { return split_tables::low27_key5(c); });
}
BENCHMARK(BM_Low27KeySplitTables);

// Both paths in alternating passes over the same rows, so that a change in the machine's
// load falls on both: rows per second of each (M, from the summed pass times), their
// ratio (`x`) and whether every key agreed (`same`).
template <class New, class Old>
void alternate(benchmark::State& state, New&& fresh, Old&& old) {
  using clock = std::chrono::steady_clock;
  const std::vector<Card>& rows = rows5();
  const size_t n = rows.size() / 5;
  std::chrono::duration<double> t_new{0}, t_old{0};
  bool same = true;
  // Adds the time of one pass to t and returns the sum of its keys. The sum is pinned before the
  // clock is read again, so the work cannot be moved out of the measured span.
  auto pass = [&](auto&& f, std::chrono::duration<double>& t) {
    const auto t0 = clock::now();
    uint64_t acc = 0;
    const Card* p = rows.data();
    for (size_t i = 0; i < n; ++i, p += 5) acc += static_cast<uint64_t>(f(p));
    benchmark::DoNotOptimize(acc);
    t += clock::now() - t0;
    return acc;
  };
  for (auto _ : state) {
    const uint64_t a = pass(fresh, t_new);
    const uint64_t b = pass(old, t_old);
    // Compares the sums of the two passes. One mismatch keeps the flag false for the rest of the
    // run.
    same = same && a == b;
  }
  // Despite its name this counts keys: passes times rows per pass.
  const double passes = static_cast<double>(state.iterations()) * static_cast<double>(n);
  state.counters["new_M"] = passes / t_new.count() / 1e6;
  state.counters["split_M"] = passes / t_old.count() / 1e6;
  // Above 1 means the first path is faster: 2 s for the split tables against 1 s gives 2.
  state.counters["x"] = t_old.count() / t_new.count();
  state.counters["same"] = same ? 1 : 0;
}

void BM_High5KeyAlternating(benchmark::State& state) {
  alternate(state, [](const Card* c) { return eval::high5_key5(c); },
            [](const Card* c) { return split_tables::high5_key5(c); });
}
BENCHMARK(BM_High5KeyAlternating);

void BM_Low27KeyAlternating(benchmark::State& state) {
  alternate(state, [](const Card* c) { return eval::low27_key5(c); },
            [](const Card* c) { return split_tables::low27_key5(c); });
}
BENCHMARK(BM_Low27KeyAlternating);

void BM_Top3Key(benchmark::State& state) {
  over_rows(state, rows3(), 3, [](const Card* c) { return eval::top3_key3(c); });
}
BENCHMARK(BM_Top3Key);

void BM_EvalHigh5Record(benchmark::State& state) {
  over_rows(state, rows5(), 5, [](const Card* c) {
    const High5 h = eval::eval_high5({c, 5});
    // Using a rank as well as the key makes the result depend on more of the record than the key
    // alone.
    return h.key + h.ranks[4];
  });
}
BENCHMARK(BM_EvalHigh5Record);

void BM_BestHigh5Wild(benchmark::State& state) {
  over_rows(state, joker_rows5(), 5, [](const Card* c) { return wild::best_high5_wild({c, 5}).key; });
}
BENCHMARK(BM_BestHigh5Wild);

void BM_BestHigh5WildAtMost(benchmark::State& state) {
  // Capped at quads: most rows search their whole option set.
  over_rows(state, joker_rows5(), 5, [](const Card* c) {
    auto h = wild::best_high5_wild_at_most({c, 5}, 0x700000);
    // A row with no hand within the cap adds 0 to the checksum.
    return h ? h->key : 0;
  });
}
BENCHMARK(BM_BestHigh5WildAtMost);

void BM_BestTop3Wild(benchmark::State& state) {
  // As Ah Ks Kh 2s, two pair, as the limit for the top row. It is evaluated once, outside the
  // timed loop.
  const std::optional<High5> cap = eval::eval_high5(std::vector<Card>{12, 25, 11, 24, 0});
  over_rows(state, joker_rows3(), 3, [&](const Card* c) { return wild::best_top3_wild({c, 3}, cap).key; });
}
BENCHMARK(BM_BestTop3Wild);

void BM_BestLow27Wild(benchmark::State& state) {
  over_rows(state, joker_rows5(), 5, [](const Card* c) { return wild::best_low27_wild({c, 5}).key; });
}
BENCHMARK(BM_BestLow27Wild);

// Measures the analysis of full 13-card boards, 65536 of them, laid out as 3 top, 5 middle and 5
// bottom cards. The library may call a benchmark several times while it settles on an iteration
// count, and each call makes the boards again before timing starts.
void analyze(benchmark::State& state, Mode mode, size_t deck) {
  const Rules rules = Rules::for_mode(mode);
  // One buffer serves all modes and is overwritten by each call, so two calls must not overlap.
  static std::vector<Card> boards;
  boards = bench_rows::make_rows(1 << 16, 13, deck, 0, 5);
  over_rows(state, boards, 13, [&](const Card* c) {
    const Analysis a = score::analyze_rows(rules, {c, 3}, {c + 3, 5}, {c + 8, 5});
    // Mixes several fields into the checksum so that a change in any one is likely to show. A foul
    // adds 1000.
    return a.royalties + a.fl_count + (a.foul ? 1000 : 0) + a.mid.key;
  });
}

void BM_AnalyzeBoardPineapple(benchmark::State& state) { analyze(state, Mode::Pineapple, 52); }
BENCHMARK(BM_AnalyzeBoardPineapple);

void BM_AnalyzeBoardPineapple27(benchmark::State& state) { analyze(state, Mode::Pineapple27, 52); }
BENCHMARK(BM_AnalyzeBoardPineapple27);

// Draws from 54 cards, where the other two modes use 52, so its checksum is not comparable with
// theirs.
void BM_AnalyzeBoardUpj27(benchmark::State& state) { analyze(state, Mode::Upj27, 54); }
BENCHMARK(BM_AnalyzeBoardUpj27);

}  // namespace
