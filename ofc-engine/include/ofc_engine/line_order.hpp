// The order a valuation's lines are shown and chosen in, best first. One rule for every place
// that picks a best line (the lines command, the trainer's opening, the library's stored best,
// the match's solver seat):
//   1. a line the race kept to the end goes ahead of one it dropped (a dropped line's value
//      rests on its few samples and is never the best while a kept line exists);
//   2. a greater expected value goes first;
//   3. among equal values, a line that does not foul for certain goes ahead of one that does;
//   4. then the lower index.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ofc_engine/rollout.hpp"

namespace ofc_engine::rollout {

// Every index of `lines` in that order. `pruned`: the dropped lines' indices (any order);
// `dead`: per line, whether it fouls for certain (shorter than `lines`: the rest are not).
// A value that is not a number sorts after every number.
std::vector<size_t> line_order(std::span<const CandidateScore> lines,
                               std::span<const size_t> pruned, const std::vector<bool>& dead);

// The first line of that order; none without lines.
std::optional<size_t> best_line(std::span<const CandidateScore> lines,
                                std::span<const size_t> pruned, const std::vector<bool>& dead);

// Per line, whether its board fouls for certain however the hand goes on.
std::vector<bool> dead_lines(const Rules& rules, std::span<const CandidateScore> lines);

}  // namespace ofc_engine::rollout
