// The generation pipeline: one run of a job draws and selects blind hands, solves each with the
// staged search and commits it, then looks for "after opponent" cases where seeing the
// opponent's opening changes the hero's best set. Every draw and seed is fixed by the request and
// the stored rows, so a rerun selects the same work and skips what the file already holds.
//
// Each generated hand lands in one transaction (the solution row, its candidates and, for an
// "after" solution, its removal row), so a stop, a crash or a failed write never leaves part of a
// hand behind; the job's counters step only after the commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ofc_engine/rollout_staged.hpp"
#include "ofc_engine/rules.hpp"
#include "ofc_library/db.hpp"
#include "ofc_library/generate_request.hpp"
#include "ofc_library/generation.hpp"
#include "ofc_library/hand_pool.hpp"
#include "ofc_library/result.hpp"

namespace ofc_library::generate {

using ofc_engine::Board;
using ofc_engine::Rules;
// One stored candidate line is the staged search's line, field for field.
using StoredLine = ofc_engine::rollout::StagedScore;

inline constexpr std::string_view kNoOpeningMessage = "That hand has no legal opening.";
inline constexpr std::string_view kNoOpponentOpeningMessage =
    "The opponent deal has no legal opening.";
inline constexpr std::string_view kNoFilterMatchMessage =
    "No hands matched the selected include/exclude filters.";

// Fixed seeds of the generator.
inline constexpr uint32_t kBaseSeed = 20260803;
inline constexpr uint32_t kOpponentSeedMask = 0x3C6EF372;
inline constexpr uint32_t kRefineSeedMask = 0xBB67AE85;

// What one staged search spends: lines kept after rounds 1 and 2, samples of rounds 1 to 3.
struct StagePlan {
  size_t keep1 = 0, keep2 = 0;
  int32_t samples1 = 0, samples2 = 0, samples3 = 0;
};

// The table and effort of one search, as the engine takes them.
struct SearchSettings {
  double fl_value = 0;
  std::string policy;
  double stack = 0;
  uint32_t seed = 0;
  StagePlan plan;
  uint32_t threads = 1;
  std::function<bool()> gate;  // true to go on
};

// The engine calls of the pipeline; the real engine by default, a scripted one in tests.
class SearchEngine {
 public:
  virtual ~SearchEngine() = default;
  // Nothing when the gate stopped the search; an empty list when the cards have no opening.
  virtual std::optional<std::vector<StoredLine>> stage_opening(const Rules& rules,
                                                               std::span<const Card> cards,
                                                               const SearchSettings& search) = 0;
  virtual std::optional<std::vector<StoredLine>> stage_conditioned(
      const Rules& rules, std::span<const Card> cards, const Board& opponent,
      std::optional<size_t> pinned, const SearchSettings& search) = 0;
  // The placements of five cards on an empty board, in the order the pinned index counts.
  virtual std::vector<Board> opening_candidates(std::span<const Card> cards) = 0;
};

// The rollout engine's staged search.
std::shared_ptr<SearchEngine> engine_search();

// The opponent's blind solve inside an "after" result.
struct OpponentSolve {
  Board board;
  std::string best_set_key;
  double value = 0, half_width = 0;
  uint32_t seed = 0, samples = 0;
};

struct SolvedHand {
  std::vector<StoredLine> lines;  // best first
  std::optional<OpponentSolve> opponent;
  double best_value = 0, best_half_width = 0;
};

// Both lists hold the same cards, counted with repeats.
bool same_cards(std::span<const Card> a, std::span<const Card> b);
// Row by row.
bool same_rows(const StoredLine& line, const Board& board);

// Solves one hero hand: blind when `opponent` is empty, else against that deal (solved blind
// first with the seed XOR kOpponentSeedMask), with `pinned` kept in every round when it is one
// of the hero's placements. Nothing when the gate stopped a search.
Result<std::optional<SolvedHand>> score_hand(SearchEngine& engine, const Rules& rules,
                                             std::span<const Card> hero,
                                             std::span<const Card> opponent,
                                             const std::optional<Board>& pinned,
                                             const ValidatedGenerate& request,
                                             const StagePlan& plan, uint32_t seed,
                                             const std::shared_ptr<Control>& control);

// The removal row written with an "after" solution.
struct RemovalEffect {
  int64_t blind_solution_id = 0;
  std::string blind_set_key;
  double conditioned_value = 0, gain = 0, gain_half_width = 0;
};

// Writes one solved hand ("blind" or "after") with its candidates and, when given, its removal
// row, all in one transaction; then counts it for the job when the job works on this file.
// Answers the new solution's id.
Result<int64_t> commit_solution(db::Connection& connection, const ValidatedGenerate& request,
                                std::string_view scenario_type, std::span<const Card> hero,
                                std::span<const Card> opponent, uint32_t seed,
                                const SolvedHand& solved,
                                const RemovalEffect* removal = nullptr);

// The hero keys of the stored solutions of one scenario type, in row order.
Result<std::vector<std::string>> stored_keys(db::Connection& connection,
                                             std::string_view scenario_type);

// The format's deck in ascending order: 0 to 51, and the jokers 52 and 53 for upj27.
std::vector<Card> format_deck(Format format);

// The blind pool: distinct canonical hands drawn from one generator seeded with kBaseSeed, each
// draw a full shuffle of a fresh ascending deck, until the pool holds max(300, 30 * blind) hands
// or 500 times that many draws were made. `draws` receives the number of draws.
std::vector<PoolEntry> draw_pool(std::span<const Card> deck, int32_t blind,
                                 std::span<const std::string> include,
                                 std::span<const std::string> exclude, uint32_t* draws = nullptr);

// The six metadata values of a run, in the order they are written.
std::vector<std::pair<std::string, std::string>> run_metadata(const ValidatedGenerate& request);
// The metadata row that tells whether a library's generation ran to its end, so that an
// interrupted one can be continued in the same order: {"excludeTypes", "finished",
// "includeTypes", "scope"}, written with "finished" false beside the run's settings and true
// once the run has done all it was asked.
inline constexpr std::string_view kRunStateKey = "generation_run";
std::string run_state(const ValidatedGenerate& request, bool finished);
// For a library written before runs kept that row: the state its stored settings (the
// "generator_options" object) and its hands imply, as run_state writes it plus "implied": true.
// A run that selects its hands with no hand-type rules makes them in a fixed order, so a library
// whose blind hands are exactly the first of those, in that order, fewer than the run selects,
// and that holds no "after" hand yet, is a run cut off in its blind phase: unfinished, scope
// "both" (a blind-only run left the same file; the dialog's default goes on to the after cases).
// Nothing for anything else: settings missing one of their twelve members or out of their
// ranges, no blind hand, every selected hand stored, "after" hands, hands out of that order
// (hand-type rules, another run) or a read that fails. Reads only.
std::optional<nlohmann::json> implied_run_state(db::Connection& connection,
                                                const nlohmann::json& options);
// Writes metadata rows in one transaction, each replacing the stored value of its key. Throws
// db::Error.
void write_metadata(db::Connection& connection,
                    std::span<const std::pair<std::string, std::string>> rows);

// `n` opponent deals (five ascending codes each) that overlap the hero most, best first.
std::vector<std::vector<Card>> opponent_pool(int deck_size, std::span<const Card> hero, size_t n,
                                             uint32_t seed);

// The after-opponent phase on the run's connection.
Result<RunEnd> scan_removals(SearchEngine& engine, db::Connection& connection, const Rules& rules,
                             int deck_size, const ValidatedGenerate& request,
                             const std::shared_ptr<Control>& control, const LogSink& log);

// One run of a job.
Result<RunEnd> generate_into(SearchEngine& engine, const ValidatedGenerate& request,
                             const std::shared_ptr<Control>& control, const LogSink& log);

// The job's pipeline on `engine`.
std::shared_ptr<Pipeline> engine_pipeline(std::shared_ptr<SearchEngine> engine);

}  // namespace ofc_library::generate
