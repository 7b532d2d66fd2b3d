// The defaults and clamps the command bodies put on their requests before calling an engine,
// and the small derivations they share. Everything here is a pure function of the request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "requests.hpp"
#include "ofc_engine/fantasyland_effort.hpp"
#include "ofc_engine/policy.hpp"
#include "ofc_engine/score.hpp"

namespace corvane_lib {

// ---- line valuation -------------------------------------------------------------------------

// The five rollout drivers a line valuation can run.
enum class LinesDriver {
  OpeningPruned,        // pruned racing solver, five-card opening
  PositionPruned,       // pruned racing solver, any other position
  OpeningShard,         // full samples of one shard, opening
  PositionConfigured,   // full samples of one shard, position
  PositionFantasyland,  // full samples of one shard, an opponent plays a Fantasyland
};

struct LinesPlan {
  ofc_engine::Policy policy = ofc_engine::Policy::v5;  // read from its text; "v5" when absent
  double stack = 100.0;                   // 100.0 when absent
  ofc_engine::Board hero;
  std::vector<ofc_engine::Board> opponents;
  std::vector<int32_t> opponent_fl_counts;
  bool opponent_in_fantasyland = false;   // some count above 0
  std::vector<uint8_t> dead;              // discards, then every opponent's known discards
  std::vector<uint32_t> known_discards;   // per opponent
  uint32_t unknown_discards = 0;
  int32_t streets_left = 4;               // 4 before the first street, else max(4 - street, 0)
  uint32_t threads = 1;                   // at least 1
  bool opening = false;
  LinesDriver driver = LinesDriver::OpeningShard;
  std::vector<double> stacks;             // as sent, empty when absent
  std::vector<double> seat_stacks;        // Fantasyland driver: stacks, or {stack} when empty
};

LinesPlan plan_lines(const LinesBody& body);

// ---- short commands -------------------------------------------------------------------------

// solve_opening: an empty policy places with "v5".
ofc_engine::Policy opening_policy(const std::string& policy);
// The index of the first card not below the deck size, if any.
std::optional<size_t> first_card_outside(const CardList& cards, uint32_t deck_size);
// Every code below the deck size that is not among the cards, ascending.
CardList unseen_cards(const CardList& cards, uint32_t deck_size);

struct TrainerOpeningSettings {
  ofc_engine::Policy policy = ofc_engine::Policy::v5;  // "v5" when absent; an empty text is other
  double stack = 100.0;
  uint32_t samples = 1;  // 1 to 20
};
TrainerOpeningSettings trainer_opening_settings(const TrainerBody& body);

// Orders by `ev`, greatest first; an item goes ahead of another only when its value is strictly
// greater, so equal values and NaN keep the order they came in.
template <class T, class Value>
void sort_best_first(std::vector<T>& items, Value value) {
  for (size_t i = 1; i < items.size(); ++i) {
    size_t j = i;
    while (j > 0 && value(items[j - 1]) < value(items[i])) --j;
    if (j != i) {
      T moving = std::move(items[i]);
      for (size_t k = i; k > j; --k) items[k] = std::move(items[k - 1]);
      items[j] = std::move(moving);
    }
  }
}

using FantasylandEffort = ofc_engine::FlEffort;
// "high" and "maximum" (exactly) widen the search; anything else, or none, is "standard". A 2-7
// middle row searches with widths 0.
FantasylandEffort fantasyland_effort(const std::optional<std::string>& precision, bool mid_high);

struct BaselineSettings {
  uint32_t hands = 200;  // 0 -> 1, at most 10000000
  uint32_t players = 2;  // above 2 -> 3
  uint32_t worker = 0;
  uint32_t workers = 1;  // as sent; the engine counts 0 as 1
  uint32_t from = 0;     // at most `hands`
  std::vector<double> stacks;
};
BaselineSettings baseline_settings(const BaselineBody& body);

// The Taiwanese opponents' policy: "homerun" 1, "bottom" 2, "random" 3, anything else 0.
uint32_t taiwanese_policy(const std::string& policy) noexcept;
// Absent: the processor count; 0 -> 1; otherwise at most the processor count.
uint32_t taiwanese_threads(std::optional<uint64_t> threads, uint32_t processors) noexcept;
// The logical processors this process may run on (1 when the system cannot tell).
uint32_t logical_processors() noexcept;

// ---- Fantasyland grade and value ------------------------------------------------------------

struct GradeSettings {
  uint32_t players = 2;  // above 2 -> 3
  uint32_t calibration_hands = 4000;  // 50 to 4000
  double stay_value = 0;              // (players - 1) * fl
  uint32_t bottoms = 60;              // 0 and 0 for a 2-7 middle row
  uint32_t mids = 20;
  std::vector<double> stacks;         // as sent, else 100.0 per player
  bool exact = false;                 // the exact 48 best re-ranked, not the beam's kept list
};
GradeSettings grade_settings(const GradeBody& body, bool mid_high);
// The hand's cards, in request order, that are in none of the rows.
CardList cards_outside(const CardList& cards, const ofc_engine::Board& rows);

struct FlValueSettings {
  uint32_t players = 2;
  std::vector<double> stacks;       // used whole when it covers every player, else 100.0 each
  uint32_t max_refantasy = 0;
  uint32_t calibration_hands = 4000;  // 0 -> 1, at most 25000
  uint32_t hands = 300;               // 0 -> 1, at most 3500
  uint32_t iterations = 2;            // 0 -> 1, at most 4
  uint32_t bottoms = 16;              // 0 -> 1, at most 60
  uint32_t mids = 8;                  // 0 -> 1, at most 40
  double fl = 0;
  std::vector<int32_t> opponent_counts;
  bool exact = false;  // the hero's hands by the exact search, not the beam search
};
FlValueSettings fl_value_settings(const FlValueBody& body);

// ---- trainer action -------------------------------------------------------------------------

// The action of trainer_act, by exact `kind`; every other text settles the hand.
enum class ActKind { Fantasyland, Analyze, Initial, Street, Showdown };
ActKind act_kind(const std::string& kind) noexcept;

struct ActFantasylandSettings {
  std::vector<double> stacks;  // as sent (an empty list stays empty), else {100, 100}
  uint64_t players = 2;        // as sent; the engine reads more than 2 as 3
  uint64_t seat = 1;
};
ActFantasylandSettings act_fantasyland_settings(const ActBody& body);
// The showdown's seat stacks: the request's list when not empty, else `stack` (100.0 when
// absent) for the hero and for each opponent.
std::vector<double> act_showdown_stacks(const ActBody& body, size_t opponents);

// The analyze action's reply: {bot:{cat}, flCount, flDouble, flQ, foul, mid:{cat}, roy, top:{cat}}.
nlohmann::json analysis_reply(const ofc_engine::Analysis& analysis);

}  // namespace corvane_lib
