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
// The low evaluations return the same High5 type as the high ones, so callers must remember which
// ranking a key came from before comparing two.
inline High5 ev_low27(std::span<const uint8_t> c) { return eval::eval_low27(c); }
inline Top3 ev_top3(std::span<const uint8_t> c) { return eval::eval_top3(c); }
inline High5 wild_high5(std::span<const uint8_t> c) { return wild::best_high5_wild(c); }
inline High5 wild_low27(std::span<const uint8_t> c) { return wild::best_low27_wild(c); }

// The cards are copied in the order given and the row lengths are not checked, so a partly filled
// row passes through as it is.
inline Board make_board(std::span<const uint8_t> top, std::span<const uint8_t> mid,
                        std::span<const uint8_t> bot) {
  Board b;
  b.top.assign(top.begin(), top.end());
  b.mid.assign(mid.begin(), mid.end());
  b.bot.assign(bot.begin(), bot.end());
  return b;
}

inline Board board_of(const FlSolution& s) { return make_board(s.top, s.mid, s.bot); }

}  // namespace ofc_engine::fantasyland::internal
