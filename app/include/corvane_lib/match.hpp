// A match between two strategies over seeded deals: every deal is played once per seat rotation
// with the same cards, so the luck of the cards cancels between the strategies. A strategy is one
// of the engine's placement policies or the solver at one of the screen's modes; each seat acts
// on what a player at the table sees (its own cards and discards, every placed card, the number
// of the others' hidden discards), never on cards still to come.
//
// A deal's record fixes everything that is compared: it is the same for a seed whatever the
// thread count, the shard or the order the deals are played in. The seconds a decision took
// travel beside it and never into it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane_lib::match {

// "policy:v1" ... "policy:v5", or the solver at a mode: "fast:N", "accurate:N", "precise:N" with N
// samples a decision, and ":noprune" after it to run without pruning (Fast and Accurate prune by
// default, as the screen does; Precise never races).
struct Strategy {
  std::string text;     // as given
  bool solver = false;
  std::string policy;   // v1..v5: the placement policy, or the solver's rollout policy
  uint32_t samples = 0;
  bool pruning = false;
};
// Nothing for a text that names no strategy.
std::optional<Strategy> read_strategy(std::string_view text);

struct Settings {
  Strategy a;
  Strategy b;
  std::string mode;     // the format key
  uint32_t players = 2;  // 2 or 3: A in one seat, B in every other
  uint32_t deals = 0;
  uint32_t seed = 0;
  double fl = 0;        // the Fantasyland value every settlement counts
};
// The format's Fantasyland value as the screen sets it by default; none for an unknown format.
std::optional<double> default_fl(std::string_view mode);
// An error message for settings that cannot be played, else none.
std::optional<std::string> check(const Settings& settings);
// The settings as a match file's first line: {"match":{...}}, keys in a fixed order.
nlohmann::ordered_json header(const Settings& settings);

struct SeatOutcome {
  double net = 0;        // points won at the table (every pair settled, no stack limit)
  bool foul = false;
  bool fantasyland = false;  // the finished board earns a Fantasyland
  uint32_t scoops = 0;   // opponents it won all three rows from (a fouled one counts)
};
struct Rotation {
  uint32_t a_seat = 0;
  std::vector<SeatOutcome> seats;  // seat order
};
struct DealResult {
  uint32_t deal = 0;
  std::vector<Rotation> rotations;  // A in seat 0, 1, ...
  std::vector<double> a_seconds;    // each of A's decisions
  std::vector<double> b_seconds;    // each of B's decisions
};

// Plays deal `deal` (0-based) of the match. Throws std::runtime_error when an engine call fails.
DealResult play_deal(const Settings& settings, uint32_t deal);

// The deal's record: {"deal":i,"a":A's points a hand over the rotations,"rotations":[...]}.
nlohmann::ordered_json deal_record(const DealResult& result);

// The summary over deal records: {"summary":{"deals","hands","a":{...},"b":{...}}}. A's points
// per hand with the 95 % half-width over deals; foul, Fantasyland and scoop rates per hand
// (scoops per opponent faced) for both.
nlohmann::ordered_json summary(const Settings& settings,
                               const std::vector<nlohmann::ordered_json>& records);

// {"timing":{"a":{"decisions","medianSeconds"},"b":{...}}}; null medians without decisions.
nlohmann::ordered_json timing(std::vector<double> a_seconds, std::vector<double> b_seconds);

}  // namespace corvane_lib::match
