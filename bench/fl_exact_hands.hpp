// The hands both Fantasyland exact-search programs time and count: the same 64 seeded deals
// per size, so the benchmark's checksum and the instruction count's checksum name one set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "jscompat/jscompat.hpp"
#include "ofc_engine/fantasyland.hpp"

namespace fl_exact_bench {

inline constexpr uint32_t kHands = 64;
inline constexpr double kStay = 10.0;

inline std::vector<std::vector<uint8_t>> hands(const ofc_engine::Rules& rules, size_t n) {
  std::vector<std::vector<uint8_t>> out;
  for (uint32_t i = 0; i < kHands; ++i) {
    std::vector<uint8_t> d(rules.deck_size);
    for (size_t k = 0; k < d.size(); ++k) d[k] = static_cast<uint8_t>(k);
    jscompat::Mulberry32 rng(i * 0x85EBCA6Bu + 977u * static_cast<uint32_t>(n));
    jscompat::shuffle_in_place(d, rng);
    d.resize(n);
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace fl_exact_bench
