// Every arrangement of a Fantasyland hand, scored: the plain enumeration the
// exact search is compared with.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ofc_engine/fantasyland.hpp"

namespace ofc_engine::literal {

struct Enumerated {
  std::vector<double> best;  // the highest scores of legal arrangements, highest first
  size_t arrangements = 0;   // every way to set three rows from the hand
  size_t legal = 0;          // those that do not foul
  size_t checked = 0;        // scored by score_arrangement as well
  size_t disagreed = 0;      // of those, scored or judged differently
};

// score_arrangement over every arrangement, each row evaluated once per set
// (a joker row once per cap); a sample is scored by score_arrangement itself.
Enumerated enumerate_arrangements(const Rules& rules, std::span<const uint8_t> hand,
                                  double stay_value, const Calibration& calibration, size_t keep);

}  // namespace ofc_engine::literal
