// The random generator, shuffle and card hash shared with the pages' script.
// Both sides must agree bit for bit: a seed deals the same deck everywhere.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace jscompat {

struct Mulberry32 {
  uint32_t state;

  explicit constexpr Mulberry32(uint32_t seed) noexcept : state(seed) {}

  // Next raw 32-bit output; next_f64 is this divided by 2^32.
  constexpr uint32_t next_u32() noexcept {
    state += 0x6D2B79F5u;
    uint32_t a = state;
    uint32_t t = (a ^ (a >> 15)) * (a | 1u);
    t = (t + (t ^ (t >> 7)) * (t | 61u)) ^ t;
    return t ^ (t >> 14);
  }

  // A value in [0, 1) with 2^32 possible values.
  constexpr double next_f64() noexcept {
    return static_cast<double>(next_u32()) * (1.0 / 4294967296.0);
  }
};

// Fisher-Yates from the last index down; n items draw n - 1 values.
inline void shuffle_in_place(std::span<uint8_t> items, Mulberry32& rng) noexcept {
  for (size_t i = items.size(); i-- > 1;) {
    double u = rng.next_f64();
    size_t j = static_cast<size_t>(static_cast<double>(i + 1) * u);
    uint8_t tmp = items[i];
    items[i] = items[j];
    items[j] = tmp;
  }
}

inline void shuffle_in_place(std::vector<uint8_t>& items, Mulberry32& rng) noexcept {
  shuffle_in_place(std::span<uint8_t>(items), rng);
}

// 32-bit FNV-1a over the sorted codes plus one; independent of card order.
uint32_t card_hash(std::span<const uint8_t> cards);

}  // namespace jscompat
