// The heads-up opening the racing benchmarks share: pineapple, As Kh 9c 6d 2s,
// a Fantasyland worth 15 and stacks of 100.
#pragma once

#include <cstdint>
#include <vector>

#include "ofc_engine/rules.hpp"

namespace bench_opening {

inline const ofc_engine::Rules kRules = ofc_engine::Rules::for_mode(ofc_engine::Mode::Pineapple);
inline const std::vector<uint8_t> kTray = {12, 24, 33, 43, 0};
inline constexpr uint32_t kSeed = 12345;
inline constexpr double kFl = 15.0;
inline constexpr double kStack = 100.0;

}  // namespace bench_opening
