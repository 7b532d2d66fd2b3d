// Rollout solver: Monte-Carlo valuation of candidate lines over seeded worlds,
// table settlement with seat stacks, per-line statistics kept as sums, and the
// full-sample drivers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// ---- run settings -------------------------------------------------------------

// A mid-hand position as the position drivers take it.
struct Position {
  Board hero{};
  std::vector<uint8_t> tray{};
  std::vector<Board> opponents{};  // seat order
  std::vector<uint8_t> dead{};     // cards known to be out of play
  uint32_t unknown_discards = 0;
  std::vector<uint32_t> known_discards{};  // per opponent: its discards among `dead`
  int32_t hero_streets = 0;              // streets after placing the tray
};

// The table a run is played at. It borrows its lists for the length of a call.
struct TableSettings {
  double fl = 0.0;                      // the value of a Fantasyland
  Policy policy = Policy::v5;           // every simulated decision
  double stack = 0.0;                   // seats the seat stacks do not cover (0 or less: no limit)
  std::span<const double> seat_stacks{};  // hero first
  std::span<const int32_t> fl_counts{};   // per opponent, the Fantasyland hand it plays (0: none)
};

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

// A deal where every opponent starts from an empty board; it reads the
// table's Fantasyland value and policy. The deck must hold every card the deal
// uses (a heads-up opening needs 29); a shorter deck is a caller error and
// stops the program.
Prepared prepare_shared(const Rules& rules, const Board& hero, std::span<const uint8_t> tray,
                        int32_t hero_streets, size_t opponents, const TableSettings& table,
                        Mulberry32& gen);

// A mid-hand position: dead cards, hidden discards burned from the top of the
// deck, opponents in Fantasyland (the table's counts) arranged whole with the
// table's seat stacks. Nothing when the deck cannot supply every card (this
// depends on the counts only, never on the seed). A Fantasyland opponent
// without a calibration is arranged against an empty opponent model. The
// table's stack is not read.
std::optional<Prepared> prepare_position(const Rules& rules, const Position& position,
                                         const TableSettings& table,
                                         const std::optional<Calibration>& calibration,
                                         Mulberry32& gen);

// Whether the position's worlds can be dealt at a table whose opponents play the Fantasyland
// hands `fl_counts` (the position drivers' padding: at least one opponent, one per count): the
// cards left must hold the hidden discards, the openings and Fantasyland hands still to come and
// every street's cards. prepare_position gives nothing exactly when this is false, so a run of
// such a position would play no sample at all.
bool position_deals(const Rules& rules, const Position& position,
                    std::span<const int32_t> fl_counts);

// Plays one player's remaining streets with one generator seeded once.
Board play(const Rules& rules, Policy policy, Board board, std::span<const Event> events,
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

// The lines a listed scoring values and the deal they are valued in.
struct ListedLines {
  Board hero{};                      // the hero's rows before the cards are set
  std::span<const uint8_t> cards{};  // borrowed for the call
  std::optional<Board> opponent{};   // one placed opponent; none: a heads-up opening deal
  std::vector<Candidate> candidates{};
  bool pairs = false;              // also sum the paired differences of every two lines
};

// Values the given lines over one shard of the plan, at the table's stack and
// seat stacks (its Fantasyland counts are not read). With an opponent board
// each world is a position against that one opponent; without one, a
// heads-up opening deal. Nothing when the gate stopped the run; a world that
// cannot be dealt ends sampling and the lines so far are returned. The plan's
// threads are not read.
std::optional<ListedScores> score_listed_checked(const Rules& rules, ListedLines lines,
                                                 const TableSettings& table,
                                                 const SamplePlan& plan);

// ---- full-sample drivers ------------------------------------------------------

using Scores = std::vector<CandidateScore>;

// The full-sample drivers value every placement of the tray over one shard of
// the plan, on the calling thread (the plan's threads are not read). The
// gated ones answer nothing when the gate stopped the run.

// An opening: the tray on an empty board, heads-up. The table's Fantasyland
// counts are not read.
std::optional<Scores> score_opening_shard_until(const Rules& rules, std::span<const uint8_t> tray,
                                                const TableSettings& table,
                                                const SamplePlan& plan);

// A mid-hand position with the table's Fantasyland counts played as given,
// against the calibration when there is one.
std::optional<Scores> score_position_configured(const Rules& rules, const Position& position,
                                                const TableSettings& table,
                                                const std::optional<Calibration>& calibration,
                                                const SamplePlan& plan);

// A position with opponents in Fantasyland: counts that are not among the
// format's sizes read as 0, the stack is the first seat stack (100 without
// one; the table's stack is not read), and a calibration is built when some
// opponent plays a Fantasyland.
std::optional<Scores> score_position_fantasyland_until(const Rules& rules,
                                                       const Position& position,
                                                       const TableSettings& table,
                                                       const SamplePlan& plan);

// score_position_configured with no Fantasyland counts and no calibration.
std::optional<Scores> score_position_shard_until(const Rules& rules, const Position& position,
                                                 const TableSettings& table,
                                                 const SamplePlan& plan);

// Gateless drivers: the plan's gate is not read and common random numbers are
// always on. The opening ones play every seat at the table's stack;
// `score_opening` is the whole run (shard 0 of 1).
Scores score_opening_shard(const Rules& rules, std::span<const uint8_t> tray,
                           const TableSettings& table, const SamplePlan& plan);
Scores score_opening(const Rules& rules, std::span<const uint8_t> tray, const TableSettings& table,
                     const SamplePlan& plan);

// Gateless position drivers, without unknown or known discards.
// `score_position_shard` gives every seat the table's stack and has no
// Fantasyland opponents; `score_position` is its whole run (shard 0 of 1);
// `score_position_fantasyland` is score_position_fantasyland_until.
Scores score_position_shard(const Rules& rules, const Position& position,
                            const TableSettings& table, const SamplePlan& plan);
Scores score_position(const Rules& rules, const Position& position, const TableSettings& table,
                      const SamplePlan& plan);
Scores score_position_fantasyland(const Rules& rules, const Position& position,
                                  const TableSettings& table, const SamplePlan& plan);

// One simulated hand from the hero's placed board against 1 or 2 opponents
// (0 counts as 1, more as 2) dealt from `gen`: the hero's settled net, the
// hero limited by the table's stack and the opponents without limit (the seat
// stacks and counts are not read). A board that leaves the deck short of the
// deal settles nothing (0).
double simulate_table(const Rules& rules, const Board& hero, size_t opponents,
                      const TableSettings& table, Mulberry32& gen);
double simulate_heads_up(const Rules& rules, const Board& hero, const TableSettings& table,
                         Mulberry32& gen);

// The calibration seed of the Fantasyland-aware driver.
constexpr uint32_t calibration_seed(uint32_t seed) noexcept {
  return seed == 0 ? 0xF4E0B7EEu : seed ^ 0xA511E9B3u;
}

}  // namespace ofc_engine::rollout
