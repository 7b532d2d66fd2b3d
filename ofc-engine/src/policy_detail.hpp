// The policies' moves written into a board the caller keeps, so a play-out
// reuses its row buffers instead of building a board per decision. Each gives
// exactly the board its public counterpart returns.
#pragma once

#include <string_view>

#include "ofc_engine/policy.hpp"

namespace ofc_engine::detail {

// board = policy_street(rules, policy, board, ...).
void policy_street_into(const Rules& rules, Policy policy, Board& board, CardSpan street,
                        int32_t streets_left, double fl_value, CardSpan unseen, jscompat::Mulberry32& rng,
                        size_t unseen_start);

// out = policy_initial(rules, policy, cards, ...).
void policy_initial_into(Board& out, const Rules& rules, Policy policy, CardSpan cards, double fl_value,
                         CardSpan unseen, jscompat::Mulberry32& rng, size_t unseen_start, bool lookahead);

// While one lives on a thread, the look-ahead decisions made there keep sharing their row
// results from decision to decision as long as they come with the same rule set (the same
// object, which the holder keeps unchanged) and the same Fantasyland value: a rollout's
// lines play the same deals in every sample. Decisions made without one share only within
// themselves. Nothing is shared once the last one on the thread is gone.
// What a play-out's last step reads of a complete row without jokers (row 0 the top of
// three cards, 1 the middle and 2 the bottom of five): the heuristic's row score and
// strength, the top's Fantasyland weight, and whether a 2-7 middle can still qualify.
struct FinishedRowReading {
  double score, strength, weight;
  bool live;
};
FinishedRowReading finished_row_reading(const Rules& rules, int row, CardSpan cards, double fl_value);

class SharedRowScope {
 public:
  SharedRowScope();
  ~SharedRowScope();
  SharedRowScope(const SharedRowScope&) = delete;
  SharedRowScope& operator=(const SharedRowScope&) = delete;
};

}  // namespace ofc_engine::detail
