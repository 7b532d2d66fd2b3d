/*
 * Estimates how each split of the hero's hand fares by playing sampled deals and averaging the
 * results. solve goes through solve_until to solve_with, whose workers each run
 * simulate_range_until over their own stride of sample numbers. Each sample's totals are folded
 * into one Stat per split by add_total, the workers' Stats are merged by add_stat, and views turns
 * the sums into sorted rows that to_json can write. simulate_sample and row_strengths instead
 * answer for sets the caller supplies, on one numbered sample or on two given boards.
 */
#include "taiwanese_engine/solver.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "sample_detail.hpp"
#include "solve_workers_detail.hpp"

namespace taiwanese_engine {

namespace detail {

// A field added to Stat needs a line here as well as in add_total. solve_with starts from the
// first worker's Stats and adds the others through this function, so a missing field would keep
// only the first worker's share.
void add_stat(Stat& into, const Stat& from) noexcept {
  into.sum_net += from.sum_net;
  into.sum_net_sq += from.sum_net_sq;
  into.sum_top += from.sum_top;
  into.sum_mid += from.sum_mid;
  into.sum_bot += from.sum_bot;
  into.top_wins += from.top_wins;
  into.mid_wins += from.mid_wins;
  into.bot_wins += from.bot_wins;
  into.top_ties += from.top_ties;
  into.mid_ties += from.mid_ties;
  into.bot_ties += from.bot_ties;
  into.home_runs += from.home_runs;
  into.home_runs_against += from.home_runs_against;
  into.count += from.count;
}

// simulate_range_until reports the same errors in the same order, since its enumerate_sets call
// tests the count before hero_error runs.
std::optional<EngineError> solve_input_error(const SolveConfig& config) {
  if (config.hero.size() != 7) return EngineError{"Exactly seven cards are required"};
  return hero_error(config);
}

}  // namespace detail

namespace {

// Adds one sample, whose net already covers all opponents, so the spread that interval measures is
// that of whole samples and not of single matchups. The cast makes the square a double product,
// out of reach of integer overflow.
void add_total(Stat& s, const SampleTotal& t) noexcept {
  s.count += 1;
  s.sum_net += t.net;
  s.sum_net_sq += static_cast<double>(t.net) * t.net;
  s.sum_top += t.top_net;
  s.sum_mid += t.mid_net;
  s.sum_bot += t.bot_net;
  s.top_wins += t.top_wins;
  s.mid_wins += t.mid_wins;
  s.bot_wins += t.bot_wins;
  s.top_ties += t.top_ties;
  s.mid_ties += t.mid_ties;
  s.bot_ties += t.bot_ties;
  s.home_runs += t.home_runs;
  s.home_runs_against += t.home_runs_against;
}

// Half-width of the 95% interval around the mean net, from the n - 1 variance. Nets of 2 and 4
// give sums 6 and 20, a variance of 2 and a result of 1.96. Rounding can leave a tiny negative
// variance, which the max keeps away from the square root.
double interval(const Stat& s) {
  if (s.count < 2) return 0.0;
  const double n = s.count;
  const double var = (s.sum_net_sq - s.sum_net * s.sum_net / n) / (n - 1);
  return 1.96 * std::sqrt(std::max(var, 0.0) / n);
}

// The row's cards when they are the hero's cards at the mask's positions, in position order.
bool row_is_hero(const std::vector<uint8_t>& row, uint8_t mask, std::span<const uint8_t> hero) {
  // The popcount test also bounds row[k++] below, as k advances once per set bit. A row with the
  // right cards in another order fails and is evaluated in full by simulate_sample.
  if (mask > 0x7F || static_cast<size_t>(std::popcount(mask)) != row.size()) return false;
  size_t k = 0;
  for (size_t p = 0; p < 7; ++p)
    if (mask & (1u << p) && row[k++] != hero[p]) return false;
  return true;
}

// The index of a hero row (by kind) from its mask: position, pair or quad.
size_t row_slot(int kind, uint8_t mask) {
  // The mask must have one, two or four bits for kinds 0, 1 and 2. For a pair, mask & (mask - 1)
  // drops the lowest bit: 0x12 holds positions 1 and 4, which is pair 8.
  const auto& t = detail::kSplits;
  if (kind == 0) return static_cast<size_t>(std::countr_zero(mask));
  if (kind == 1) {
    const int a = std::countr_zero(mask);
    return t.pair_index[a][std::countr_zero(static_cast<unsigned>(mask & (mask - 1)))];
  }
  for (size_t q = 0; q < 35; ++q) {
    uint8_t m = 0;
    for (uint8_t p : t.quads[q]) m |= static_cast<uint8_t>(1u << p);
    if (m == mask) return q;
  }
  return 0;
}

// A row evaluated on both boards: Hold'em for Top and Middle (kinds 0, 1), Omaha for Bottom.
Result<std::array<int64_t, 2>> row_on_boards(int kind, std::span<const uint8_t> row, const uint8_t* boards) {
  std::array<int64_t, 2> out{};
  for (int b = 0; b < 2; ++b) {
    const std::span<const uint8_t> board(boards + 5 * b, 5);
    Result<HandValue> v = kind == 2 ? best_omaha(row, board) : best_holdem(row, board);
    if (auto* e = std::get_if<EngineError>(&v)) return *e;
    out[b] = std::get<HandValue>(v).score;
  }
  return out;
}

}  // namespace

// Runs samples start, start + step and so on below end. With three workers and eight samples,
// worker 1 takes 1, 4 and 7. A refusing gate discards the partial sums and returns an error. In
// the result, stats[s] belongs to sets[s].
Result<std::pair<std::vector<Set>, std::vector<Stat>>> simulate_range_until(
    const SolveConfig& config, uint32_t start, uint32_t end, uint32_t step, const SampleGate& gate) {
  Result<std::vector<Set>> sets = enumerate_sets(config.hero);
  if (auto* e = std::get_if<EngineError>(&sets)) return *e;
  if (auto e = detail::hero_error(config)) return *e;
  std::vector<Stat> stats(105);
  // The 64-bit counter cannot wrap when a stride passes an end near the 32-bit limit, and a step
  // of 0 would otherwise never advance.
  const uint64_t stride = step == 0 ? 1 : step;
  detail::Sampler sampler(config);
  std::array<SampleTotal, 105> totals;
  // The sampler and totals are reused from sample to sample. Nothing in this loop may allocate,
  // which the allocation test checks between gate calls.
  for (uint64_t i = start; i < end; i += stride) {
    if (gate && !gate()) return EngineError{"cancelled"};
    sampler.deal(static_cast<uint32_t>(i));
    totals.fill(SampleTotal{});
    sampler.score_splits(totals.data());
    for (size_t s = 0; s < 105; ++s) add_total(stats[s], totals[s]);
  }
  return std::pair{std::move(std::get<std::vector<Set>>(sets)), std::move(stats)};
}

Result<std::pair<std::vector<Set>, std::vector<Stat>>> simulate_range(const SolveConfig& config,
                                                                      uint32_t start, uint32_t end,
                                                                      uint32_t step) {
  return simulate_range_until(config, start, end, step, SampleGate{});
}

// Totals come back in the order of sets. Values are remembered by mask and not by cards, so sets
// that share a mask for a row must hold the same cards there.
Result<std::vector<SampleTotal>> simulate_sample(const SolveConfig& config, std::span<const Set> sets,
                                                 uint32_t sample) {
  if (auto e = detail::hero_error(config)) return *e;
  detail::Sampler sampler(config);
  sampler.deal(sample);
  const detail::HeroRows& hero = sampler.hero_rows();
  const std::array<int32_t, 2>* fast[3] = {hero.top.data(), hero.mid.data(), hero.bot.data()};
  // Each distinct row mask is valued once, by the first set that holds it.
  std::array<std::optional<std::array<int64_t, 2>>, 256> known[3];
  std::vector<SampleTotal> totals(sets.size());
  for (size_t i = 0; i < sets.size(); ++i) {
    const Set& set = sets[i];
    const std::vector<uint8_t>* rows[3] = {&set.top, &set.mid, &set.bot};
    const uint8_t masks[3] = {set.top_mask, set.mid_mask, set.bot_mask};
    detail::Six six{};
    for (int kind = 0; kind < 3; ++kind) {
      auto& slot = known[kind][masks[kind]];
      if (!slot) {
        // The sampler already holds values for rows made of the hero's own positions; other rows
        // go through the public evaluators.
        if (row_is_hero(*rows[kind], masks[kind], config.hero)) {
          const auto& v = fast[kind][row_slot(kind, masks[kind])];
          slot = std::array<int64_t, 2>{v[0], v[1]};
        } else {
          Result<std::array<int64_t, 2>> v = row_on_boards(kind, *rows[kind], sampler.boards());
          if (auto* e = std::get_if<EngineError>(&v)) return *e;
          slot = std::get<0>(v);
        }
      }
      // The first board fills 0 to 2 and the second 3 to 5, so Middle on the second board is at 4.
      // The highest score, an ace-high straight flush, is 6787366 and fits 32 bits.
      six[kind] = static_cast<int32_t>((*slot)[0]);
      six[kind + 3] = static_cast<int32_t>((*slot)[1]);
    }
    for (int o = 0; o < sampler.opponents(); ++o) detail::add_matchup(six, sampler.opponent_rows(o), totals[i]);
  }
  return totals;
}

// The result is indexed by board, then by row: Top, Middle, Bottom. Cards 0 to 4 are the first
// board and 5 to 9 the second; the first evaluator error ends the call.
Result<std::array<std::array<int64_t, 3>, 2>> row_strengths(const Set& set, std::span<const uint8_t, 10> boards) {
  std::array<std::array<int64_t, 3>, 2> out{};
  const std::vector<uint8_t>* rows[3] = {&set.top, &set.mid, &set.bot};
  for (int b = 0; b < 2; ++b)
    for (int kind = 0; kind < 3; ++kind) {
      const std::span<const uint8_t> board = boards.subspan(5 * b, 5);
      Result<HandValue> v = kind == 2 ? best_omaha(*rows[kind], board) : best_holdem(*rows[kind], board);
      if (auto* e = std::get_if<EngineError>(&v)) return *e;
      out[b][kind] = std::get<HandValue>(v).score;
    }
  return out;
}

std::vector<CandidateView> views(std::span<const Set> sets, std::span<const Stat> stats, int32_t opponents) {
  const size_t n = std::min(sets.size(), stats.size());
  const int64_t o = std::max(opponents, 1);
  std::vector<CandidateView> rows;
  rows.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Stat& s = stats[i];
    // A count of zero becomes 1, so an empty Stat gives zeros and not NaN. Wins and ties are
    // shares of two boards per matchup, home runs of matchups: 1000 samples against 5 opponents
    // divide by 10000 and 5000.
    const int64_t g = std::max<uint32_t>(s.count, 1u);
    const double l = static_cast<double>(g * o);
    const double l2 = static_cast<double>(2 * g * o);
    CandidateView v;
    v.top = sets[i].top;
    v.mid = sets[i].mid;
    v.bot = sets[i].bot;
    v.ev = s.sum_net / static_cast<double>(g);
    v.ci = interval(s);
    v.evPerOpponent = v.ev / static_cast<double>(o);
    v.winPct = {s.top_wins * 100 / l2, s.mid_wins * 100 / l2, s.bot_wins * 100 / l2};
    v.tiePct = {s.top_ties * 100 / l2, s.mid_ties * 100 / l2, s.bot_ties * 100 / l2};
    v.homeRunPct = s.home_runs * 100 / l;
    v.homeRunAgainstPct = s.home_runs_against * 100 / l;
    rows.push_back(std::move(v));
  }
  // Stable, so splits of equal ev stay in the order of sets. After this a row's place no longer
  // matches its index in sets or stats.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const CandidateView& a, const CandidateView& b) { return a.ev > b.ev; });
  return rows;
}

// Uses the same denominators as views but takes opponents as given, so it must be at least 1.
Summary stat_summary(const Stat& s, int32_t opponents) {
  const int64_t g = std::max<uint32_t>(s.count, 1u);
  const double gd = static_cast<double>(g);
  const double l = static_cast<double>(g * opponents);
  const double l2 = static_cast<double>(2 * g * opponents);
  Summary out;
  out.mean = s.sum_net / gd;
  out.mean_per_opponent = out.mean / opponents;
  out.ci = interval(s);
  out.top = s.sum_top / gd;
  out.mid = s.sum_mid / gd;
  out.bot = s.sum_bot / gd;
  out.win_pct = {s.top_wins * 100 / l2, s.mid_wins * 100 / l2, s.bot_wins * 100 / l2};
  out.tie_pct = {s.top_ties * 100 / l2, s.mid_ties * 100 / l2, s.bot_ties * 100 / l2};
  out.home_run_pct = s.home_runs * 100 / l;
  out.home_run_against_pct = s.home_runs_against * 100 / l;
  out.samples = s.count;
  return out;
}

// The gate is shared by the workers and may be called from several threads at once. std::thread
// throws when it cannot start, which solve_with turns into an error after joining the threads
// already running.
Result<std::vector<CandidateView>> solve_until(const SolveConfig& config, size_t threads, const SampleGate& gate) {
  return detail::solve_with(config, threads, gate, [](auto&& f) { return std::thread(std::forward<decltype(f)>(f)); });
}

Result<std::vector<CandidateView>> solve(const SolveConfig& config, size_t threads) {
  return solve_until(config, threads, [] { return true; });
}

namespace {
// JSON has no NaN or infinity, so such values are written as null.
nlohmann::ordered_json number(double x) {
  if (!std::isfinite(x)) return nullptr;
  return x;
}
nlohmann::ordered_json numbers(const std::array<double, 3>& xs) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (double x : xs) a.push_back(number(x));
  return a;
}
}  // namespace

// ordered_json keeps insertion order, so the order of these assignments is the key order in the
// output.
nlohmann::ordered_json to_json(const CandidateView& v) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["top"] = v.top;
  j["mid"] = v.mid;
  j["bot"] = v.bot;
  j["ev"] = number(v.ev);
  j["ci"] = number(v.ci);
  j["evPerOpponent"] = number(v.evPerOpponent);
  j["winPct"] = numbers(v.winPct);
  j["tiePct"] = numbers(v.tiePct);
  j["homeRunPct"] = number(v.homeRunPct);
  j["homeRunAgainstPct"] = number(v.homeRunAgainstPct);
  return j;
}

// Starting from array() makes an empty input give an empty array, where a default value would be
// null.
nlohmann::ordered_json to_json(std::span<const CandidateView> rows) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const CandidateView& v : rows) a.push_back(to_json(v));
  return a;
}

}  // namespace taiwanese_engine
