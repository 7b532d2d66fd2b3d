// The five-card row key as it was before the card words: per card a rank value and a
// suit bit from two tables (ten loads), the AND of the suit bits as the flush flag, and
// the slot table shared with partial rows. Kept verbatim, so that the benchmarks run it
// beside the engine's path on the same rows.
#pragma once

#include "ofc_engine/eval.hpp"

namespace split_tables {

inline int64_t high5_key5(const ofc_engine::Card* c) noexcept {
  using namespace ofc_engine::eval::detail;
  const uint32_t sum = kRankValue[c[0]] + kRankValue[c[1]] + kRankValue[c[2]] + kRankValue[c[3]] +
                       kRankValue[c[4]];
  const uint32_t suits = kSuitBit[c[0]] & kSuitBit[c[1]] & kSuitBit[c[2]] & kSuitBit[c[3]] &
                         kSuitBit[c[4]];
  return kHighKeys[slot_of(sum)][suits != 0];
}

inline int64_t low27_key5(const ofc_engine::Card* c) noexcept {
  using namespace ofc_engine::eval::detail;
  const uint32_t sum = kRankValue[c[0]] + kRankValue[c[1]] + kRankValue[c[2]] + kRankValue[c[3]] +
                       kRankValue[c[4]];
  const uint32_t suits = kSuitBit[c[0]] & kSuitBit[c[1]] & kSuitBit[c[2]] & kSuitBit[c[3]] &
                         kSuitBit[c[4]];
  return kLowKeys[slot_of(sum)][suits != 0];
}

}  // namespace split_tables
