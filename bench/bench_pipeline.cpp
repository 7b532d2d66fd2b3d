// The generation pipeline: the blind pool draw (and its worst case, a filter that rejects every
// hand), a blind hand and the after-opponent solves at the default plan with the rollout engine,
// and the commit of one solved hand. Each prints a checksum of what it drew, solved or stored.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "ofc_library/library_file.hpp"
#include "ofc_library/pipeline.hpp"

namespace {

using namespace ofc_library;
using namespace ofc_library::generate;
namespace fs = std::filesystem;

double pool_checksum(const std::vector<PoolEntry>& pool, uint32_t draws) {
  double sum = draws;
  for (const PoolEntry& e : pool) {
    for (Card c : e.cards) sum += c;
  }
  return sum;
}

void BM_DrawPool(benchmark::State& state) {
  const std::vector<Card> deck = format_deck(Format::Pineapple);
  const int blind = static_cast<int>(state.range(0));
  const bool reject_all = state.range(1) != 0;
  std::vector<std::string> exclude;
  if (reject_all) exclude = {"unpaired", "pair", "trips"};
  std::vector<PoolEntry> pool;
  uint32_t draws = 0;
  for (auto _ : state) {
    pool = draw_pool(deck, blind, {}, exclude, &draws);
    benchmark::DoNotOptimize(pool.data());
  }
  state.counters["draws"] = draws;
  state.counters["checksum"] = pool_checksum(pool, draws);
}
BENCHMARK(BM_DrawPool)
    ->ArgNames({"blind", "rejectAll"})
    ->Args({12, 0})
    ->Args({12, 1})
    ->Args({250, 1})
    ->Unit(benchmark::kMillisecond);

// The default request of pineapple, as the dialog sends it.
ValidatedGenerate default_request(int threads) {
  ValidatedGenerate r;
  r.format = Format::Pineapple;
  r.policy = "v5";
  r.blind = 12;
  r.after = 6;
  r.samples = 5000;
  r.screen_samples = 80;
  r.stage_samples = 300;
  r.removal_attempts = 60;
  r.threads = threads;
  r.fl_value = 15;
  r.stack_depth = 100;
  return r;
}

double solved_checksum(const SolvedHand& s) {
  double sum = s.best_value;
  for (const StoredLine& l : s.lines) sum += l.ev + l.evLoss + static_cast<double>(l.top.size());
  return sum;
}

const Rules& pineapple() {
  static const Rules rules = Rules::for_mode(ofc_engine::Mode::Pineapple);
  return rules;
}

const std::vector<Card> kHero = {2, 11, 24, 37, 50};  // the first default target

// One blind hand at the default plan (80 / 300 / 5000 samples, 28 / 7 lines kept).
void BM_BlindHand(benchmark::State& state) {
  auto engine = engine_search();
  const ValidatedGenerate req = default_request(static_cast<int>(state.range(0)));
  auto control = std::make_shared<Control>();
  SolvedHand solved;
  for (auto _ : state) {
    auto r = score_hand(*engine, pineapple(), kHero, {}, std::nullopt, req,
                        StagePlan{28, 7, 80, 300, 5000}, 20365532u, control);
    solved = std::move(**r);
  }
  state.counters["handsPerMinute"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["checksum"] = solved_checksum(solved);
}
BENCHMARK(BM_BlindHand)->ArgName("threads")->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kSecond);

// One after-opponent solve (the opponent's blind search, then the hero's conditioned one) on the
// scan plan (capped at 35 / 90 / 300, 20 / 5 kept) or the refine plan (the full counts, 28 / 7).
void BM_AfterSolve(benchmark::State& state) {
  const bool refine = state.range(0) != 0;
  auto engine = engine_search();
  const ValidatedGenerate req = default_request(1);
  auto control = std::make_shared<Control>();
  const std::vector<Card> opponent = opponent_pool(52, kHero, 5, 1u ^ kBaseSeed).front();
  const Board pinned = engine->opening_candidates(kHero).front();
  const StagePlan plan = refine ? StagePlan{28, 7, 80, 300, 5000} : StagePlan{20, 5, 35, 90, 300};
  SolvedHand solved;
  for (auto _ : state) {
    auto r = score_hand(*engine, pineapple(), kHero, opponent, pinned, req, plan,
                        refine ? 20226388u ^ kRefineSeedMask : 20226388u, control);
    solved = std::move(**r);
  }
  state.counters["perHour"] = benchmark::Counter(3600.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["checksum"] = solved_checksum(solved);
}
BENCHMARK(BM_AfterSolve)->ArgName("refine")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kSecond);

// One blind solution with 7 candidate lines committed to a WAL library file.
void BM_CommitSolution(benchmark::State& state) {
  const fs::path folder =
      fs::temp_directory_path() / ("corvane-bench-commit-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  ValidatedGenerate req = default_request(1);
  req.path = folder / "bench.sqlite";
  auto connection = std::move(open_database(req.path)).value();
  const std::vector<PoolEntry> pool = draw_pool(format_deck(Format::Pineapple), 12, {}, {});
  auto engine = engine_search();
  std::vector<SolvedHand> solved(pool.size());
  for (size_t i = 0; i < pool.size(); ++i) {
    std::vector<Board> boards = engine->opening_candidates(pool[i].cards);
    for (size_t k = 0; k < 7; ++k) {
      StoredLine l;
      l.top = boards[k].top;
      l.mid = boards[k].mid;
      l.bot = boards[k].bot;
      l.ev = 1.0 - 0.125 * static_cast<double>(k);
      solved[i].lines.push_back(l);
    }
    solved[i].best_value = solved[i].lines[0].ev;
  }
  size_t next = 0;
  for (auto _ : state) {
    if (next == pool.size()) {
      state.PauseTiming();
      connection.execute("DELETE FROM solutions");
      next = 0;
      state.ResumeTiming();
    }
    auto id = commit_solution(connection, req, "blind", pool[next].cards, {}, 1, solved[next]);
    benchmark::DoNotOptimize(id);
    ++next;
  }
  // The rows of the first hand, as stored.
  db::Statement st(connection,
                   "SELECT SUM(c.ev + c.rank), COUNT(*) FROM candidates c JOIN solutions s ON "
                   "s.id = c.solution_id WHERE s.hero_key = ?1");
  st.bind(1, pool[0].key);
  st.step();
  state.counters["checksum"] = st.real(0) + static_cast<double>(st.integer(1));
  fs::remove_all(folder);
}
BENCHMARK(BM_CommitSolution)->Unit(benchmark::kMillisecond);

}  // namespace
