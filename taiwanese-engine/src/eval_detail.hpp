// The evaluators' shared entry inside the engine.
#pragma once

#include <cstdint>

#include "taiwanese_engine/eval.hpp"

namespace taiwanese_engine::detail {

// The score of five cards at `c`: the fast scorer for distinct naturals, the step-by-step
// search for hands that repeat a code; three or more jokers are an error.
Result<int64_t> hand_score(const uint8_t* c);

}  // namespace taiwanese_engine::detail
