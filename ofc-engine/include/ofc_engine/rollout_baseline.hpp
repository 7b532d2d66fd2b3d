// Baseline statistics of a format by greedy self-play, and the distribution of
// each seat's net per hand, in shards and spans of hand numbers that add up.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "ofc_engine/rollout_sampling.hpp"
#include "ofc_engine/rules.hpp"
#include "ofc_engine/score.hpp"

namespace ofc_engine::rollout {

struct BaselineStats {
  int32_t hands = 0;  // seat pairs compared
  int32_t boards = 0;
  int32_t foul = 0;
  int32_t foulMid = 0;
  int32_t foulOrder = 0;
  int32_t foulBoth = 0;
  int32_t fl = 0;
  int32_t flTop = 0;
  int32_t flMid = 0;
  int32_t flDouble = 0;
  int32_t stay = 0;
  int32_t stayTop = 0;
  int32_t stayBot = 0;
  int32_t roy = 0;
  int32_t royTop = 0;
  int32_t royMid = 0;
  int32_t royBot = 0;
  std::array<int32_t, 6> top{};
  std::array<int32_t, 9> mid{};
  std::array<int32_t, 9> bot{};
  int32_t scoop = 0;
  int32_t oneFoul = 0;
  int32_t bothFoul = 0;
  double absNet = 0.0;
};

struct BaselineVariance {
  int32_t n = 0;
  double sum = 0.0;
  double sum2 = 0.0;
  double min = 0.0;                          // +infinity while a run is in progress
  double max = 0.0;                          // -infinity while a run is in progress
  std::map<std::string, int32_t> histogram;  // ascending byte order of the keys
};

struct BaselineDistribution {
  uint32_t hands = 0;  // hands this request played
  BaselineStats stats;
  BaselineVariance variance;
};

// Which hands a baseline run plays.
struct BaselinePlan {
  uint32_t hands = 0;    // hand numbers of the whole run
  unsigned players = 2;  // more than 2 plays three-way
  double fl = 0.0;
  uint32_t seed = 0;
  uint32_t worker = 0;   // this span's worker of `workers`
  uint32_t workers = 1;  // 0 counts as 1
  uint32_t from = 0;     // hand numbers below it are played by an earlier span
};

// Hand numbers worker mod W, then every W-th (W = max(workers, 1)) below
// `hands`; those below `from` are skipped, though the check is still asked.
// Each seat plays at its stack in `stacks` (none: no limit). Nothing as soon
// as the check answers false.
std::optional<BaselineDistribution> baseline_span_until(const Rules& rules,
                                                        const BaselinePlan& plan,
                                                        std::span<const double> stacks,
                                                        const GoOnCheck& go_on);

// The same run without a go-on check, every seat playing without a stack.
BaselineDistribution baseline_span(const Rules& rules, const BaselinePlan& plan);
// `baseline_span` from hand 0 (the plan's `from` is not read).
BaselineDistribution baseline_shard(const Rules& rules, const BaselinePlan& plan);
// The whole run on one worker (the plan's worker fields and `from` are not read).
BaselineDistribution baseline_distribution(const Rules& rules, const BaselinePlan& plan);

// One ordinary greedy hand from deck[start] .. deck[start + 16].
Board play_v1_hand(const Rules& rules, std::span<const uint8_t> deck, size_t start, double fl);
void accumulate_board(const Rules& rules, BaselineStats& stats, const Analysis& a);
// One seat pair, lower seat first: only the lower seat's scoop is counted.
void accumulate_pair(const Rules& rules, BaselineStats& stats, const Analysis& lower,
                     const Analysis& higher);
void push_variance(BaselineVariance& variance, double net);
// A net as its histogram key: two decimals, rounded to nearest on the exact
// binary value (exact halves to even), a minus sign kept on a negative that
// rounds to zero.
std::string histogram_key(double net);

// The reply body: {"hands", "stats", "variance"}, keys in the listed order.
nlohmann::ordered_json to_json(const BaselineStats& stats);
nlohmann::ordered_json to_json(const BaselineVariance& variance);
nlohmann::ordered_json to_json(const BaselineDistribution& distribution);

}  // namespace ofc_engine::rollout
