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

// The street move of the policy.
// streets_left of 0 or less is the last street. The sampling policies draw
// 3 x streets_left cards per deal; a tail too short for that gives shorter
// deals, whose play-outs stop after the complete streets they hold.
Board policy_street(const Rules& rules, Policy policy, const Board& board, CardSpan street,
                    int32_t streets_left, double fl_value, CardSpan unseen, jscompat::Mulberry32& rng,
                    size_t unseen_start);

// The opening of the policy. Other than five cards are all placed the
// same way (an empty board when they cannot all be seated).
Board policy_initial(const Rules& rules, Policy policy, CardSpan cards, double fl_value, CardSpan unseen,
                     jscompat::Mulberry32& rng, size_t unseen_start, bool lookahead);

}  // namespace ofc_engine
