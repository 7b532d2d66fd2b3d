// Card code, formats and their fixed rule sets, and table settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ofc_engine {

// One card: 0..51 are suit * 13 + rank (rank 0..12 = "23456789TJQKA", suit 0..3 =
// spades, hearts, clubs, diamonds); 52 and 53 are the jokers, and every code of 52 or
// more is wild.
using Card = uint8_t;

inline constexpr Card kJoker1 = 52;
inline constexpr Card kJoker2 = 53;

constexpr int32_t card_rank(Card c) noexcept { return c % 13; }
constexpr int32_t card_suit(Card c) noexcept { return c / 13; }
constexpr bool is_wild(Card c) noexcept { return c > 51; }
constexpr Card make_card(int32_t rank, int32_t suit) noexcept {
  return static_cast<Card>(suit * 13 + rank);
}

namespace rules {

// The five formats, in their fixed order. A struct rather than an enum class so that
// `Mode::parse` can live on the type; it converts to its `Value` for switches.
struct Mode {
  enum Value : uint8_t { Pineapple = 0, Pineapple27 = 1, Progressive = 2, Ultimate = 3, Upj27 = 4 };

  Value value = Pineapple;

  constexpr Mode() noexcept = default;
  constexpr Mode(Value v) noexcept : value(v) {}  // NOLINT: implicit by design
  constexpr operator Value() const noexcept { return value; }

  // Exact, case-sensitive match of the whole key; anything else is none.
  static std::optional<Mode> parse(std::string_view key) noexcept;
  // The format key ("pineapple", ..., "upj27").
  std::string_view key() const noexcept;

  static constexpr std::array<Value, 5> all() noexcept {
    return {Pineapple, Pineapple27, Progressive, Ultimate, Upj27};
  }
};

// The names a format is shown by, beside its rule set's display name `full_name`: the
// library's label (which the pages also use as the long name) and the pages' name and short
// tag. They differ from `full_name` for `ultimate` only in the label.
struct FormatNames {
  std::string_view label;
  std::string_view name;
  std::string_view short_name;
};
FormatNames format_names(Mode mode) noexcept;

// One row of a Fantasyland value table: a hand size and its multiplier.
struct FlMultiplier {
  int32_t cards = 0;
  double multiplier = 0.0;
  friend bool operator==(const FlMultiplier&, const FlMultiplier&) = default;
};

// The fixed rule record of one format.
struct Rules {
  std::string id;
  std::string full_name;
  uint8_t deck_size = 52;
  uint8_t jokers = 0;
  uint8_t mid_high = 1;
  int32_t foul_points = 6;
  int32_t progressive = 0;
  std::array<int32_t, 3> fl_ladder{14, 15, 16};  // queens, kings, aces
  int32_t fl_min_pair = 10;
  int32_t fl_pair_cards = 14;
  int32_t fl_trips_cards = 14;
  int32_t fl_mid_cards = 14;
  int32_t fl_double_bonus = 0;
  int32_t fl_min_cards = 14;
  int32_t fl_max_cards = 14;
  int32_t max_refantasy_default = 0;
  int32_t max_refantasy_limit = 0;
  uint8_t fl_count_kept = 0;
  std::vector<int32_t> fl_counts;
  std::vector<FlMultiplier> default_fl_multipliers;
  std::optional<std::vector<FlMultiplier>> fl_multipliers;
  // `id` parsed once (an unknown id reads as pineapple), so hot code need not compare text.
  Mode mode = Mode::Pineapple;

  static Rules for_mode(Mode mode);

  // Installs a measured table: a copy of the defaults with each measured row replacing
  // the first row of its size (or appended), then stably sorted by size. An empty list
  // returns the rule set unchanged. Values are taken as they come.
  static Rules with_fl_multipliers(Rules rules, std::span<const FlMultiplier> measured);
  Rules with_fl_multipliers(std::span<const FlMultiplier> measured) const {
    return with_fl_multipliers(*this, measured);
  }

  // The multiplier table in force: the measured one when present, else the defaults.
  const std::vector<FlMultiplier>& multipliers_in_force() const noexcept {
    return fl_multipliers ? *fl_multipliers : default_fl_multipliers;
  }
};

// Table settings.
struct Settings {
  std::optional<std::vector<int32_t>> seat_stacks;  // hero first, at most three, each >= 0
  int32_t stack_depth = 0;                          // 0: no bound
  int32_t max_refantasy = 0;

  void apply(std::optional<int32_t> stack_depth, std::optional<std::vector<int32_t>> seat_stacks,
             std::optional<int32_t> max_refantasy, const Rules& rules);
  // A hand result bounded by the stack depth; NaN stays NaN.
  double clip(double x) const noexcept;
};

}  // namespace rules

// Royalties of single rows as a board that is not fouled scores them, the one
// table every reader of a row's royalty goes through. Rows are read by their
// category (0 high card ... 8 straight flush; a royal flush is the straight
// flush whose first tiebreak is the ace) or by a rank (0 deuce ... 12 ace);
// anything outside the table scores 0.
namespace royalty {

struct Table {
  std::array<int32_t, 9> bottom;     // by category
  int32_t bottom_royal;              // a royal flush
  std::array<int32_t, 9> middle;     // a high middle, by category
  int32_t middle_royal;              // a royal flush
  std::array<int32_t, 13> middle_27; // a 2-7 middle of category 0, by its highest rank
  std::array<int32_t, 13> top_pair;  // by the pair's rank: sixes and better
  std::array<int32_t, 13> top_trips; // by the trips' rank
};

inline constexpr Table kTable = {
    .bottom = {0, 0, 0, 0, 2, 4, 6, 10, 15},
    .bottom_royal = 25,
    .middle = {0, 0, 0, 2, 4, 8, 12, 20, 30},
    .middle_royal = 50,
    .middle_27 = {0, 0, 0, 0, 0, 4, 2, 1, 0, 0, 0, 0, 0},
    .top_pair = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    .top_trips = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22},
};

template <size_t N>
constexpr int32_t at(const std::array<int32_t, N>& row, int32_t i) noexcept {
  // One unsigned comparison: a negative index wraps past N.
  return static_cast<uint32_t>(i) < N ? row[static_cast<uint32_t>(i)] : 0;
}

// A straight flush asks `is_royal()` whether it is the royal one; no other row
// asks, so the common rows cost one comparison and one load.
template <class IsRoyal>
constexpr int32_t bottom(int32_t category, IsRoyal&& is_royal) noexcept {
  if (static_cast<uint32_t>(category) < 8) return kTable.bottom[static_cast<uint32_t>(category)];
  if (category != 8) return 0;
  return is_royal() ? kTable.bottom_royal : kTable.bottom[8];
}
template <class IsRoyal>
constexpr int32_t middle(int32_t category, IsRoyal&& is_royal) noexcept {
  if (static_cast<uint32_t>(category) < 8) return kTable.middle[static_cast<uint32_t>(category)];
  if (category != 8) return 0;
  return is_royal() ? kTable.middle_royal : kTable.middle[8];
}
constexpr int32_t middle_27(int32_t high_rank) noexcept { return at(kTable.middle_27, high_rank); }
constexpr int32_t top_pair(int32_t rank) noexcept { return at(kTable.top_pair, rank); }
constexpr int32_t top_trips(int32_t rank) noexcept { return at(kTable.top_trips, rank); }

}  // namespace royalty

using rules::FlMultiplier;
using rules::Mode;
using rules::Rules;
using rules::Settings;

}  // namespace ofc_engine
