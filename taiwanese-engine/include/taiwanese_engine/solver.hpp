// The set solver: values all 105 sets of the hero's seven cards by Monte-Carlo samples.
// Each sample deals every opponent seven cards and two five-card boards from one shuffled
// deck; the opponents set their cards by policy, and every hero set is scored against
// every opponent on both boards, so all sets see the same deals. Sample i always gets the
// same deal and every sum is an exact integer, so results never depend on the number of
// threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "taiwanese_engine/eval.hpp"
#include "taiwanese_engine/sets.hpp"

namespace taiwanese_engine {

struct SolveConfig {
  std::vector<uint8_t> hero;  // seven cards; their order fixes the set numbering
  uint32_t seed = 0;
  uint32_t samples = 0;
  Policy policy = Policy::Balanced;
  uint8_t players = 2;  // hero included, used clamped to 2..6
  uint8_t jokers = 0;   // the deck has 52 + min(jokers, 2) cards
};

// One hero set in one sample, summed over the opponents.
struct SampleTotal {
  int32_t net = 0;  // row points plus home-run bonuses
  int32_t top_net = 0;
  int32_t mid_net = 0;
  int32_t bot_net = 0;
  int32_t top_wins = 0;  // comparisons won: two boards per opponent
  int32_t mid_wins = 0;
  int32_t bot_wins = 0;
  int32_t top_ties = 0;
  int32_t mid_ties = 0;
  int32_t bot_ties = 0;
  int32_t home_runs = 0;          // opponents beaten in all six comparisons
  int32_t home_runs_against = 0;  // opponents who won all six
  friend bool operator==(const SampleTotal&, const SampleTotal&) = default;
};

// Running sums of one hero set: sums of integers, exact in any order of adding.
struct Stat {
  double sum_net = 0;
  double sum_net_sq = 0;
  double sum_top = 0;
  double sum_mid = 0;
  double sum_bot = 0;
  double top_wins = 0;
  double mid_wins = 0;
  double bot_wins = 0;
  double top_ties = 0;
  double mid_ties = 0;
  double bot_ties = 0;
  double home_runs = 0;
  double home_runs_against = 0;
  uint32_t count = 0;
  friend bool operator==(const Stat&, const Stat&) = default;
};

// One result row; written as JSON with the keys in this order.
struct CandidateView {
  std::vector<uint8_t> top;
  std::vector<uint8_t> mid;
  std::vector<uint8_t> bot;
  double ev = 0;             // mean points per sample against the whole table
  double ci = 0;             // 95 % half-width of ev
  double evPerOpponent = 0;
  std::array<double, 3> winPct{};  // Top, Middle, Bottom
  std::array<double, 3> tiePct{};
  double homeRunPct = 0;
  double homeRunAgainstPct = 0;
  friend bool operator==(const CandidateView&, const CandidateView&) = default;
};

// The figures of one set's Stat without the cards.
struct Summary {
  double mean = 0;
  double mean_per_opponent = 0;
  double ci = 0;
  double top = 0;  // row means
  double mid = 0;
  double bot = 0;
  std::array<double, 3> win_pct{};
  std::array<double, 3> tie_pct{};
  double home_run_pct = 0;
  double home_run_against_pct = 0;
  uint32_t samples = 0;
};

// Asked once before every sample, on the thread that runs it (with several workers from
// all of them at once, so it must be safe for that): false stops the solve with
// "cancelled". An empty gate always goes on.
using SampleGate = std::function<bool()>;

// All 105 rows, sorted by ev (highest first, equal values in set order). `threads` is the
// most worker threads to use (0 counts as 1); worker w runs samples w, w + W, ...
Result<std::vector<CandidateView>> solve_until(const SolveConfig& config, size_t threads,
                                               const SampleGate& gate);
Result<std::vector<CandidateView>> solve(const SolveConfig& config, size_t threads);

// The hero's sets and one Stat per set over the samples start, start + step, ... below end
// (a step of 0 counts as 1), on the calling thread.
Result<std::pair<std::vector<Set>, std::vector<Stat>>> simulate_range_until(
    const SolveConfig& config, uint32_t start, uint32_t end, uint32_t step, const SampleGate& gate);
Result<std::pair<std::vector<Set>, std::vector<Stat>>> simulate_range(const SolveConfig& config,
                                                                      uint32_t start, uint32_t end,
                                                                      uint32_t step);
// Sample i: one SampleTotal per given set, in the given order.
Result<std::vector<SampleTotal>> simulate_sample(const SolveConfig& config, std::span<const Set> sets,
                                                 uint32_t sample);

// The set's six row scores: [Top, Middle, Bottom] on board A (boards[0..4]), then on
// board B (boards[5..9]).
Result<std::array<std::array<int64_t, 3>, 2>> row_strengths(const Set& set,
                                                            std::span<const uint8_t, 10> boards);

// The result rows of the sets with their stats, sorted as solve_until answers them.
std::vector<CandidateView> views(std::span<const Set> sets, std::span<const Stat> stats,
                                 int32_t opponents);
// One set's figures; divides by `opponents` as given (0 gives infinities).
Summary stat_summary(const Stat& stat, int32_t opponents);

// {"top","mid","bot","ev","ci","evPerOpponent","winPct","tiePct","homeRunPct",
//  "homeRunAgainstPct"}; a number that is not finite is written as null.
nlohmann::ordered_json to_json(const CandidateView& view);
nlohmann::ordered_json to_json(std::span<const CandidateView> views);

}  // namespace taiwanese_engine
