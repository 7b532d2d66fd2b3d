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

// Whom a policy decides for: the rules played, the policy followed and the value of a
// Fantasyland entry.
struct Player {
  const Rules& rules;
  Policy policy;
  double fl_value;
};

// Where a sampling policy draws its deals: the unseen cards from `start` on, with the caller's
// generator, which the policy advances. The greedy policies leave it untouched.
struct DealSource {
  CardSpan unseen;
  jscompat::Mulberry32& rng;
  size_t start;
};

// Defined since the entry points below take the two records, for code that is built against
// engines from before them too (the benchmarks' decision driver).
#define OFC_ENGINE_POLICY_RECORDS 1

// The street move of the policy.
// streets_left of 0 or less is the last street. The sampling policies draw
// 3 x streets_left cards per deal; a tail too short for that gives shorter
// deals, whose play-outs stop after the complete streets they hold.
Board policy_street(const Player& player, const Board& board, CardSpan street, int32_t streets_left,
                    const DealSource& deals);

// The opening of the policy. Other than five cards are all placed the
// same way (an empty board when they cannot all be seated).
Board policy_initial(const Player& player, CardSpan cards, const DealSource& deals, bool lookahead);

}  // namespace ofc_engine
