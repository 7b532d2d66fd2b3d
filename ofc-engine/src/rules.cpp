/*
 * Turns a format key into the parameters of a game and bounds scores by a stack depth. Mode::parse
 * yields a Mode, for_mode expands it into a full Rules value, and with_fl_multipliers can then lay
 * measured multipliers over that format's defaults. The key and name tables are indexed by the
 * Mode value, and a value outside the five reads as the first format. Settings::apply stores the
 * depth that clip later uses.
 */
#include "ofc_engine/rules.hpp"

#include <algorithm>

namespace ofc_engine::rules {

namespace {

// Entries must stay in the order of the Mode values, or parse and key would pair a string with the
// wrong format.
constexpr std::array<std::string_view, 5> kKeys = {"pineapple", "pineapple27", "progressive",
                                                   "ultimate", "upj27"};

}  // namespace

// The match is exact and case-sensitive: "upj27" is found, "UPJ27" gives nullopt.
std::optional<Mode> Mode::parse(std::string_view key) noexcept {
  for (Value v : all()) {
    if (key == kKeys[v]) return Mode(v);
  }
  return std::nullopt;
}

std::string_view Mode::key() const noexcept { return kKeys[value < kKeys.size() ? value : 0]; }

FormatNames format_names(Mode mode) noexcept {
  static constexpr std::array<FormatNames, 5> kNames = {{
      {"Pineapple OFC", "Pineapple", "PINE"},
      {"2-7 Pineapple OFC", "2-7 Pineapple", "2-7"},
      {"Progressive Pineapple OFC", "Progressive", "PROG"},
      {"Ultimate Progressive Pineapple OFC", "Ultimate Progressive", "ULT"},
      {"Ultimate + Progressive + Jokers", "Ultimate + Prog + Jokers", "UPJ"},
  }};
  return kNames[mode.value < kNames.size() ? mode.value : 0];
}

Rules Rules::for_mode(Mode mode) {
  // This has to come before the switch, where such a value would match no case and leave the
  // format's fields at their member defaults.
  if (mode.value > Mode::Upj27) mode = Mode::Pineapple;  // a value cast from outside the five
  Rules r;
  r.mode = mode;
  r.id = std::string(mode.key());
  // Shared by all five formats (the member defaults hold the rest of them).
  r.foul_points = 6;
  r.fl_pair_cards = 14;
  r.fl_mid_cards = 14;
  r.fl_min_cards = 14;
  r.fl_ladder = {14, 15, 16};
  // There is no default case, so a new mode needs a case of its own that sets the same fields.
  switch (mode.value) {
    case Mode::Pineapple:
      r.full_name = "Pineapple OFC";
      r.deck_size = 52; r.jokers = 0; r.mid_high = 1; r.progressive = 0;
      // Ranks count from 0 for a deuce, so a minimum pair of 10 means queens, and the 11 of the
      // 2-7 format means kings.
      r.fl_min_pair = 10; r.fl_trips_cards = 14; r.fl_double_bonus = 0; r.fl_max_cards = 14;
      r.max_refantasy_default = 0; r.max_refantasy_limit = 0; r.fl_count_kept = 0;
      r.default_fl_multipliers = {{14, 1.0}};
      break;
    case Mode::Pineapple27:
      r.full_name = "2-7 Pineapple OFC";
      r.deck_size = 52; r.jokers = 0; r.mid_high = 0; r.progressive = 0;
      r.fl_min_pair = 11; r.fl_trips_cards = 14; r.fl_double_bonus = 1; r.fl_max_cards = 15;
      r.max_refantasy_default = 0; r.max_refantasy_limit = 0; r.fl_count_kept = 0;
      r.default_fl_multipliers = {{14, 1.0}, {15, 1.5}};
      break;
    case Mode::Progressive:
      r.full_name = "Progressive Pineapple OFC";
      r.deck_size = 52; r.jokers = 0; r.mid_high = 1; r.progressive = 1;
      r.fl_min_pair = 10; r.fl_trips_cards = 17; r.fl_double_bonus = 1; r.fl_max_cards = 17;
      r.max_refantasy_default = 0; r.max_refantasy_limit = 0; r.fl_count_kept = 0;
      r.default_fl_multipliers = {{14, 1.0}, {15, 1.4}, {16, 1.85}, {17, 2.23}};
      break;
    case Mode::Ultimate:
      r.full_name = "Ultimate Progressive OFC";
      r.deck_size = 52; r.jokers = 0; r.mid_high = 1; r.progressive = 1;
      r.fl_min_pair = 10; r.fl_trips_cards = 17; r.fl_double_bonus = 1; r.fl_max_cards = 17;
      r.max_refantasy_default = 3; r.max_refantasy_limit = 3; r.fl_count_kept = 1;
      r.default_fl_multipliers = {{14, 1.0}, {15, 1.47}, {16, 2.2}, {17, 3.1}};
      break;
    case Mode::Upj27:
      r.full_name = "Ultimate + Progressive + Jokers";
      r.deck_size = 54; r.jokers = 2; r.mid_high = 1; r.progressive = 1;
      r.fl_min_pair = 10; r.fl_trips_cards = 17; r.fl_double_bonus = 1; r.fl_max_cards = 17;
      r.max_refantasy_default = 3; r.max_refantasy_limit = 3; r.fl_count_kept = 1;
      r.default_fl_multipliers = {{14, 1.0}, {15, 1.55}, {16, 2.2}, {17, 3.4}};
      break;
  }
  // Derived from the default table so the two agree: Progressive gives 14, 15, 16, 17.
  r.fl_counts.clear();
  for (const FlMultiplier& m : r.default_fl_multipliers) r.fl_counts.push_back(m.cards);
  return r;
}

// Starts from the defaults, not from multipliers merged earlier. A measured row replaces the one
// with the same card count or is added, and for duplicates the last one wins. An empty input
// returns the rules unchanged.
Rules Rules::with_fl_multipliers(Rules rules, std::span<const FlMultiplier> measured) {
  if (measured.empty()) return rules;
  std::vector<FlMultiplier> table = rules.default_fl_multipliers;
  for (const FlMultiplier& m : measured) {
    auto it = std::find_if(table.begin(), table.end(),
                           [&](const FlMultiplier& row) { return row.cards == m.cards; });
    if (it != table.end()) {
      it->multiplier = m.multiplier;
    } else {
      table.push_back(m);
    }
  }
  // Order matters: score::fl_count_multiplier falls back to the last row, which should be the
  // largest card count.
  std::stable_sort(table.begin(), table.end(),
                   [](const FlMultiplier& a, const FlMultiplier& b) { return a.cards < b.cards; });
  rules.fl_multipliers = std::move(table);
  return rules;
}

// An absent argument leaves its setting alone, except that a new depth without stacks drops the
// old seat stacks. Values below 1 become 0, and stacks past the third are ignored: {200, -5, 80,
// 40} is kept as {200, 0, 80}.
void Settings::apply(std::optional<int32_t> depth, std::optional<std::vector<int32_t>> stacks,
                     std::optional<int32_t> refantasy, const Rules& rules) {
  if (depth) {
    stack_depth = *depth < 1 ? 0 : *depth;
    if (!stacks) seat_stacks.reset();
  }
  // With nothing given, only the refantasy limit returns to the format's default; depth and seat
  // stacks stay.
  if (!depth && !stacks && !refantasy) {
    max_refantasy = rules.max_refantasy_default;
    return;
  }
  if (stacks) {
    std::vector<int32_t> kept;
    for (size_t i = 0; i < stacks->size() && i < 3; ++i) {
      int32_t v = (*stacks)[i];
      kept.push_back(v < 1 ? 0 : v);
    }
    seat_stacks = std::move(kept);
  }
  if (refantasy) max_refantasy = *refantasy < 1 ? 0 : *refantasy;
}

// Depth 0 means no bound. With depth 100, -130 becomes -100 and 40 stays 40.
double Settings::clip(double x) const noexcept {
  if (stack_depth == 0) return x;
  const double bound = static_cast<double>(stack_depth);
  // Written with comparisons that are false for NaN, so NaN passes through.
  if (x < -bound) return -bound;
  if (x > bound) return bound;
  return x;
}

}  // namespace ofc_engine::rules
