// The solver's entry point and its kept list, and the value of an
// arrangement against the opponent model.
#include "fantasyland_detail.hpp"

namespace ofc_engine {

namespace fantasyland {

// Kept solutions stay in arrival order, not sorted by score, and a full list overwrites its lowest
// entry in place.
void note_solution(std::optional<FlSolution>& best, std::vector<FlSolution>& kept,
                   const FlSolution& candidate) {
  // Strictly greater, so among equal scores the first one noted stays the best.
  if (!best || candidate.score > best->score) best = candidate;
  if (kept.size() < kFlKeptMax) {
    kept.push_back(candidate);
    return;
  }
  size_t lowest = 0;
  for (size_t i = 1; i < kept.size(); ++i)
    if (kept[i].score < kept[lowest].score) lowest = i;
  // A candidate that only ties the lowest kept score is dropped.
  if (candidate.score > kept[lowest].score) kept[lowest] = candidate;
}

}  // namespace fantasyland

std::optional<FlSolution> solve_fantasyland(const Rules& rules, std::span<const uint8_t> hand,
                                            double stay_value, const Calibration& calibration,
                                            size_t bottoms, size_t mids) {
  std::vector<FlSolution> kept;
  // This check never asks for a stop, so the search runs to its end; the kept list is discarded on
  // return.
  GoOn always = [] { return true; };
  if (rules.mid_high)
    return fantasyland::solve_high(rules, hand, stay_value, calibration, bottoms, mids, kept,
                                   always);
  // The 2-7 search takes no bottom width, so `bottoms` has no effect here.
  return fantasyland::solve_low(rules, hand, stay_value, calibration, mids, kept, always);
}

double expected_row_points(bool mid_high, int64_t top_key, int64_t mid_key, int64_t bot_key,
                           const Calibration& calibration) {
  using fantasyland::detail::row_odds;
  auto t = row_odds(calibration.top_keys, top_key, false);
  // In a 2-7 middle the smaller key wins. Against model keys 10, 20, 20, 30, key 30 wins 0.75 as a
  // high middle but loses 0.75 as a low one; equal keys count for neither side.
  auto m = row_odds(calibration.mid_keys, mid_key, !mid_high);
  auto b = row_odds(calibration.bot_keys, bot_key, false);
  return fantasyland::detail::combine_row_odds(t, m, b, calibration.foul_rate);
}

ArrangementScore score_arrangement(const Rules& rules, const Board& board, double stay_value,
                                   const Calibration& calibration) {
  Analysis a = analyze_board(rules, board);
  ArrangementScore s;
  if (a.foul) {
    // A foul returns before any row odds or stay value are added: 6 foul points give -7.
    s.score = -static_cast<double>(rules.foul_points + 1);
    s.royalties = 0;
    s.stay = false;
    s.foul = true;
    return s;
  }
  s.stay = eval::stays_in_fantasyland(a.top.cat, a.bot.cat);
  // Same terms in the same order as arrangement_score, since floating-point sums depend on order.
  s.score = (s.stay ? stay_value : 0.0) + static_cast<double>(a.royalties) +
            expected_row_points(rules.mid_high != 0, a.top.key, a.mid.key, a.bot.key,
                                calibration);
  s.royalties = a.royalties;
  s.foul = false;
  return s;
}


}  // namespace ofc_engine
