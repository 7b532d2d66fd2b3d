// The policies' moves written into a board the caller keeps, so a play-out
// reuses its row buffers instead of building a board per decision. Each gives
// exactly the board its public counterpart returns.
#pragma once

#include <string_view>

#include "ofc_engine/policy.hpp"

namespace ofc_engine {

// The policies' steps that the tests, the literal references and the benchmarks call on their
// own: the greedy moves, the openings' list and their play-out ranking, the deals' draw.

// One placement of the opening cards with its two static measures.
struct Opening {
  Board board;
  double score = 0.0;  // heuristic at 4 streets to come, kDeadScore when dead
  double prior = 0.0;  // terminal prior at 4 streets to come
};

// Up to `count` distinct cards drawn from unseen[unseen_start..]. Every draw
// costs one generator value, draws landing on a card already taken included.
// A tail with repeated codes yields at most its number of distinct codes.
std::vector<uint8_t> sample_prefix(CardSpan unseen, size_t count, jscompat::Mulberry32& rng, size_t unseen_start);

// The greedy street move: best live heuristic over every discard and row pair.
// A street of fewer than three cards leaves the board unchanged; only the
// first three cards of a longer one are read.
Board policy_street_v1(const Rules& rules, const Board& board, CardSpan street, int32_t streets_left,
                       double fl_value);

// Plays `streets` greedy streets from `cards` (three per street) and returns the
// own value of the result. A list shorter than 3 x streets plays only the
// complete streets it holds.
double complete_own_v1(const Rules& rules, const Board& board, int32_t streets, CardSpan cards, double fl_value);

// The greedy opening: the best live heuristic placement on an empty board.
Board policy_initial_v1(const Rules& rules, CardSpan cards, double fl_value);

// Every placement of the cards on an empty board, in enumeration order.
std::vector<Opening> initial_options(const Rules& rules, const HeuristicWeights& w, CardSpan cards,
                                     double fl_value);

// The opening valued best by greedy play-outs over `samples` shared deals.
Board terminal_best(const Rules& rules, std::span<const Opening> openings, double fl_value,
                    const DealSource& source, int32_t samples);

}  // namespace ofc_engine

namespace ofc_engine::detail {

// board = policy_street(player, board, ...).
void policy_street_into(const Player& player, Board& board, CardSpan street, int32_t streets_left,
                        const DealSource& deals);

// out = policy_initial(player, cards, ...).
void policy_initial_into(Board& out, const Player& player, CardSpan cards, const DealSource& deals, bool lookahead);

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
