// Private helpers shared by the Fantasyland solver's translation units.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ofc_engine/eval.hpp"
#include "ofc_engine/fantasyland.hpp"
#include "ofc_engine/fantasyland_detail.hpp"
#include "ofc_engine/score.hpp"
#include "ofc_engine/wild.hpp"

namespace ofc_engine::fantasyland::internal {

// The rules engine's entry points, called through one place.
inline High5 ev_high5(std::span<const uint8_t> c) { return eval::eval_high5(c); }
inline High5 ev_low27(std::span<const uint8_t> c) { return eval::eval_low27(c); }
inline Top3 ev_top3(std::span<const uint8_t> c) { return eval::eval_top3(c); }
inline High5 wild_high5(std::span<const uint8_t> c) { return wild::best_high5_wild(c); }
inline High5 wild_low27(std::span<const uint8_t> c) { return wild::best_low27_wild(c); }

}  // namespace ofc_engine::fantasyland::internal
