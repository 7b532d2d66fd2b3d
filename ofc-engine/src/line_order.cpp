/*
 * Ranks candidate lines as indices into the caller's span, leaving the candidates in place. The
 * best line is the front of that same ranking, so the two cannot disagree. Dead flags are computed
 * separately, one per line in input order, and passed in.
 */
#include "ofc_engine/line_order.hpp"

#include <algorithm>
#include <cmath>

#include "ofc_engine/heuristic.hpp"

namespace ofc_engine::rollout {

std::vector<size_t> line_order(std::span<const CandidateScore> lines,
                               std::span<const size_t> pruned, const std::vector<bool>& dead) {
  std::vector<bool> dropped(lines.size(), false);
  for (size_t i : pruned) {
    if (i < dropped.size()) dropped[i] = true;
  }
  // Indices past the end of the flags count as alive, so an empty vector is accepted.
  auto is_dead = [&](size_t i) { return i < dead.size() && dead[i]; };
  std::vector<size_t> order(lines.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (dropped[a] != dropped[b]) return !dropped[a];
    const double ea = lines[a].ev, eb = lines[b].ev;
    // NaN needs its own rank, after the numbers: compared directly it would tie with everything
    // and break the strict weak ordering the sort requires.
    const bool na = std::isnan(ea), nb = std::isnan(eb);
    if (na != nb) return nb;
    if (!na && ea != eb) return ea > eb;
    return !is_dead(a) && is_dead(b);
  });
  return order;
}

std::optional<size_t> best_line(std::span<const CandidateScore> lines,
                                std::span<const size_t> pruned, const std::vector<bool>& dead) {
  // Only empty input yields none; if all lines are pruned, one is still returned.
  if (lines.empty()) return std::nullopt;
  return line_order(lines, pruned, dead).front();
}

std::vector<bool> dead_lines(const Rules& rules, std::span<const CandidateScore> lines) {
  std::vector<bool> dead;
  dead.reserve(lines.size());
  for (const CandidateScore& s : lines) dead.push_back(candidate_is_dead_foul(rules, board_of(s).board));
  return dead;
}

}  // namespace ofc_engine::rollout
