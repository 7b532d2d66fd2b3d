// Rollout solver: Monte-Carlo valuation of candidate lines over seeded worlds,
// table settlement with seat stacks, per-line statistics kept as sums, and the
// full-sample drivers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "jscompat/jscompat.hpp"
#include "ofc_engine/candidates.hpp"
#include "ofc_engine/fantasyland.hpp"
#include "ofc_engine/heuristic.hpp"
#include "ofc_engine/policy.hpp"
#include "ofc_engine/rollout_sampling.hpp"
#include "ofc_engine/rollout_snapshot.hpp"
#include "ofc_engine/rules.hpp"
#include "ofc_engine/score.hpp"

namespace ofc_engine::rollout {

using jscompat::Mulberry32;

// ---- settlement ---------------------------------------------------------------

struct Showdown {
  std::vector<bool> opp_foul;
  std::vector<int32_t> opp_royalties;
  std::vector<bool> opp_fl;
  double net = 0.0;
  int32_t hero_royalties = 0;
  bool hero_foul = false;
  bool hero_fl = false;
};

struct Settlement {
  std::vector<double> nets;  // one per entry, seat order
  double total = 0.0;        // points that changed hands
};

// Every seat pair settled with pair_parts at the table's Fantasyland value,
// each loser's total capped by its stack (0 or less, or missing: no limit).
Settlement settle_table(const Rules& rules, std::span<const Analysis> entries, double fl,
                        std::span<const double> stacks);
// One stack per seat: stacks[i] where present, else `fallback`.
std::vector<double> seat_balances(std::span<const double> stacks, double fallback, size_t seats);
// The first entry's net, 0 with no entries.
double table_net(const Rules& rules, std::span<const Analysis> entries, double fl,
                 std::span<const double> stacks);
// A finished trainer hand: hero first, stacks used as given.
Showdown showdown(const Rules& rules, const Board& hero, std::span<const Board> opponents,
                  double fl, std::span<const double> stacks);

// ---- sampled worlds -----------------------------------------------------------

// One street of one player.
struct Event {
  size_t deck_pos = 0;       // just past this street's cards
  int32_t streets_left = 0;  // streets after this one
  std::array<uint8_t, 3> cards{};
};

// One sampled world. The deck stays whole; events point into it.
struct Prepared {
  std::vector<uint8_t> deck;
  std::vector<Event> hero_events;
  std::vector<Analysis> opponents;  // seat order, seat 1 first
  uint32_t hero_seed = 0;
};

// One seed drawn from a generator: next_f64 * 2^32, clamped and truncated.
uint32_t js_seed(Mulberry32& gen);

// A deal where every opponent starts from an empty board. `stack` is not used
// by the deal. The deck must hold every card the deal uses (a heads-up opening
// needs 29); a shorter deck is a caller error and stops the program.
Prepared prepare_shared(const Rules& rules, const Board& hero, std::span<const uint8_t> tray,
                        int32_t hero_streets, size_t opponents, double fl, std::string_view policy,
                        double stack, Mulberry32& gen);

// A mid-hand position: dead cards, hidden discards burned from the top of the
// deck, opponents in Fantasyland arranged whole. Nothing when the deck cannot
// supply every card (this depends on the counts only, never on the seed). A
// Fantasyland opponent without a calibration is arranged against an empty
// opponent model.
std::optional<Prepared> prepare_position(
    const Rules& rules, const Board& hero, std::span<const uint8_t> tray,
    std::span<const Board> opponents, std::span<const uint8_t> dead, uint32_t unknown_discards,
    std::span<const uint32_t> known_discards, int32_t hero_streets, double fl,
    std::string_view policy, std::span<const int32_t> fl_counts, std::span<const double> stacks,
    const std::optional<Calibration>& calibration, Mulberry32& gen);

// Plays one player's remaining streets with one generator seeded once.
Board play(const Rules& rules, std::string_view policy, Board board, std::span<const Event> events,
           double fl, std::span<const uint8_t> deck, uint32_t seed);

// The hero of every dead line: a fouled board with empty rows.
Analysis fouled_empty_analysis();

// ---- line statistics ----------------------------------------------------------

// One candidate line's totals over the samples of one run (one shard).
struct CandidateScore {
  decltype(Board::top) top;
  decltype(Board::mid) mid;
  decltype(Board::bot) bot;
  double ev = 0.0;
  double sum = 0.0;
  double sum2 = 0.0;
  double foul = 0.0;
  double oppFoul = 0.0;
  double flq = 0.0;
  double roy = 0.0;
  double rowPts = 0.0;
  double royNet = 0.0;
  double flNet = 0.0;
  double winT = 0.0;
  double winM = 0.0;
  double winB = 0.0;
  int32_t discard = -1;
  uint32_t n = 0;
};

// One line's outcome in one sample.
struct LineHit {
  double net = 0.0;
  double foul = 0.0;
  double oppFoul = 0.0;
  double flq = 0.0;
  double roy = 0.0;
  double rowPts = 0.0;
  double royNet = 0.0;
  double flNet = 0.0;
  double winT = 0.0;
  double winM = 0.0;
  double winB = 0.0;
  double flWeight100 = 0.0;
  double flCount = 0.0;
  bool present = false;
};

// Paired comparison of lines i < j: sums of (net i - net j) and its square.
struct PairStat {
  size_t i = 0;
  size_t j = 0;
  double sum = 0.0;
  double sum2 = 0.0;
};

// The ten per-line statistics, one slot per candidate each.
struct LineStats {
  std::vector<double> foul, oppFoul, flq, roy, rowPts, royNet, flNet, winT, winM, winB;
  LineStats() = default;
  explicit LineStats(size_t lines);
  size_t size() const noexcept { return foul.size(); }
};

// Adds one sample's outcome of line `c`. A line index beyond the accumulators
// stops the program (the caller sized them).
void note_line(const Rules& rules, const Analysis& hero, std::span<const Analysis> opponents,
               double fl, size_t c, LineStats& acc);
LineHit line_hit(const Rules& rules, const Analysis& hero, std::span<const Analysis> opponents,
                 double fl, double net);
// Records in candidate order; ev = sum / n (0 when n is 0).
std::vector<CandidateScore> finish_scores(std::vector<Candidate> candidates,
                                          std::vector<double> sum, std::vector<double> sum2,
                                          uint32_t n, const LineStats& stats);
// A scored line back into a candidate.
Candidate board_of(const CandidateScore& line);

using ListedScores = std::pair<std::vector<CandidateScore>, std::vector<PairStat>>;

// Pair tables grow with the square of the line count; a list longer than this
// (no placement of a five- or three-card tray comes close) gets no pair list.
inline constexpr size_t kMaxPairLines = 1024;

// Values the given lines over one shard. With an opponent board each world is
// a position against that one opponent; without one, a heads-up opening deal.
// Nothing when the gate stopped the run; a world that cannot be dealt ends
// sampling and the lines so far are returned.
std::optional<ListedScores> score_listed_checked(
    const Rules& rules, const Board& hero, std::span<const uint8_t> cards, double fl,
    std::string_view policy, double stack, uint32_t samples, uint32_t seed, uint32_t shard,
    uint32_t shards, const std::optional<Board>& opponent, std::vector<Candidate> candidates,
    bool pairs, std::span<const double> stacks, bool crn, const SampleGate& gate);

// ---- full-sample drivers ------------------------------------------------------

// A mid-hand position as the position drivers take it.
struct Position {
  Board hero;
  std::vector<uint8_t> tray;
  std::vector<Board> opponents;  // seat order
  std::vector<uint8_t> dead;     // cards known to be out of play
  uint32_t unknown_discards = 0;
  std::vector<uint32_t> known_discards;  // per opponent: its discards among `dead`
  int32_t hero_streets = 0;              // streets after placing the tray
};

using Scores = std::vector<CandidateScore>;

std::optional<Scores> score_opening_shard_until(const Rules& rules, std::span<const uint8_t> tray,
                                                double fl, std::string_view policy, double stack,
                                                uint32_t samples, uint32_t seed, uint32_t shard,
                                                uint32_t shards,
                                                std::span<const double> seat_stacks, bool crn,
                                                const SampleGate& gate);

std::optional<Scores> score_position_configured(const Rules& rules, const Position& position,
                                                double fl, std::string_view policy, double stack,
                                                std::span<const double> seat_stacks,
                                                std::span<const int32_t> fl_counts,
                                                const std::optional<Calibration>& calibration,
                                                uint32_t samples, uint32_t seed, uint32_t shard,
                                                uint32_t shards, bool crn, const SampleGate& gate);

std::optional<Scores> score_position_fantasyland_until(
    const Rules& rules, const Position& position, double fl, std::string_view policy,
    std::span<const double> seat_stacks, std::span<const int32_t> fl_counts, uint32_t samples,
    uint32_t seed, uint32_t shard, uint32_t shards, bool crn, const SampleGate& gate);

std::optional<Scores> score_position_shard_until(const Rules& rules, const Position& position,
                                                 double fl, std::string_view policy, double stack,
                                                 std::span<const double> seat_stacks,
                                                 uint32_t samples, uint32_t seed, uint32_t shard,
                                                 uint32_t shards, bool crn, const SampleGate& gate);

// Gateless opening drivers (the trainer's opening solve): every seat at `stack`,
// common random numbers always.
Scores score_opening_shard(const Rules& rules, std::span<const uint8_t> tray, double fl,
                           std::string_view policy, double stack, uint32_t samples, uint32_t seed,
                           uint32_t shard, uint32_t shards);
Scores score_opening(const Rules& rules, std::span<const uint8_t> tray, double fl,
                     std::string_view policy, double stack, uint32_t samples, uint32_t seed);

// Gateless position drivers: common random numbers, no unknown or known
// discards. `score_position_shard` gives every seat `stack` and no
// Fantasyland opponents; `score_position` is its shard 0 of 1.
Scores score_position_shard(const Rules& rules, const Board& hero, std::span<const uint8_t> tray,
                            std::span<const Board> opponents, std::span<const uint8_t> dead,
                            int32_t hero_streets, double fl, std::string_view policy, double stack,
                            uint32_t samples, uint32_t seed, uint32_t shard, uint32_t shards);
Scores score_position(const Rules& rules, const Board& hero, std::span<const uint8_t> tray,
                      std::span<const Board> opponents, std::span<const uint8_t> dead,
                      int32_t hero_streets, double fl, std::string_view policy, double stack,
                      uint32_t samples, uint32_t seed);
Scores score_position_fantasyland(const Rules& rules, const Board& hero,
                                  std::span<const uint8_t> tray, std::span<const Board> opponents,
                                  std::span<const uint8_t> dead, int32_t hero_streets, double fl,
                                  std::string_view policy, std::span<const double> seat_stacks,
                                  std::span<const int32_t> fl_counts, uint32_t samples,
                                  uint32_t seed, uint32_t shard, uint32_t shards);

// One simulated hand from the hero's placed board against 1 or 2 opponents
// (0 counts as 1, more as 2) dealt from `gen`: the hero's settled net, every
// seat limited by `stack`. A board that leaves the deck short of the deal
// settles nothing (0).
double simulate_table(const Rules& rules, const Board& hero, size_t opponents, double fl,
                      std::string_view policy, double stack, Mulberry32& gen);
double simulate_heads_up(const Rules& rules, const Board& hero, double fl, std::string_view policy,
                         double stack, Mulberry32& gen);

// The calibration seed of the Fantasyland-aware driver.
constexpr uint32_t calibration_seed(uint32_t seed) noexcept {
  return seed == 0 ? 0xF4E0B7EEu : seed ^ 0xA511E9B3u;
}

}  // namespace ofc_engine::rollout
