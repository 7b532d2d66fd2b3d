// The opponents' choice inside the engine: row strengths are looked up per card and per
// card pair (tables built once from the public formulas, so every value is the same
// double) and shared by all 105 sets of the hand.
#pragma once

#include <array>
#include <cstdint>

#include "taiwanese_engine/sets.hpp"

namespace taiwanese_engine::detail {

// The index (0..104) of the set the policy plays from the seven cards at `cards`.
uint8_t choose_split(const uint8_t* cards, Policy policy) noexcept;

// The Bottom strength from the six pair strengths of its four cards (in any order).
double omaha_from_pairs(std::array<double, 6> pairs, const uint8_t* four) noexcept;

}  // namespace taiwanese_engine::detail
