// Placement policies: how every player the engine plays itself sets its
// opening five cards and each later street. Pure apart from the caller's
// generator, which each policy advances in a fixed order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "jscompat/jscompat.hpp"
#include "ofc_engine/heuristic.hpp"

namespace ofc_engine {

// The placement policy a simulated player follows, read once from its text
// where a request names it. The text is compared exactly; any other text is
// `other`, which plays as "v5" does outside pineapple27 (there "v5" plays as
// "v3"), and which the pruned solver does not count as a fast policy.
enum class Policy : uint8_t { v1, v2, v3, v4, v5, other };

// "v1" ... "v5" to their policy, anything else to Policy::other.
Policy policy_of(std::string_view text) noexcept;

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

// The street move of the policy.
// streets_left of 0 or less is the last street. The sampling policies draw
// 3 x streets_left cards per deal; a tail too short for that gives shorter
// deals, whose play-outs stop after the complete streets they hold.
Board policy_street(const Rules& rules, Policy policy, const Board& board, CardSpan street,
                    int32_t streets_left, double fl_value, CardSpan unseen, jscompat::Mulberry32& rng,
                    size_t unseen_start);

// The greedy opening: the best live heuristic placement on an empty board.
Board policy_initial_v1(const Rules& rules, CardSpan cards, double fl_value);

// Every placement of the cards on an empty board, in enumeration order.
std::vector<Opening> initial_options(const Rules& rules, const HeuristicWeights& w, CardSpan cards,
                                     double fl_value);

// The opening valued best by greedy play-outs over `samples` shared deals.
Board terminal_best(const Rules& rules, std::span<const Opening> openings, double fl_value, CardSpan unseen,
                    jscompat::Mulberry32& rng, size_t unseen_start, int32_t samples);

// The opening of the policy. Other than five cards are all placed the
// same way (an empty board when they cannot all be seated).
Board policy_initial(const Rules& rules, Policy policy, CardSpan cards, double fl_value, CardSpan unseen,
                     jscompat::Mulberry32& rng, size_t unseen_start, bool lookahead);

}  // namespace ofc_engine
