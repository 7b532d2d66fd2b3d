#include "jscompat/jscompat.hpp"

#include <algorithm>
#include <array>

namespace jscompat {

uint32_t card_hash(std::span<const uint8_t> cards) {
  // Hands are small and the Taiwanese opponents hash one per sample: sort on the stack.
  std::array<uint8_t, 32> small;
  std::vector<uint8_t> large;
  std::span<uint8_t> sorted;
  if (cards.size() <= small.size()) {
    sorted = std::span<uint8_t>(small.data(), cards.size());
  } else {
    large.resize(cards.size());
    sorted = large;
  }
  std::copy(cards.begin(), cards.end(), sorted.begin());
  std::sort(sorted.begin(), sorted.end());
  uint32_t h = 0x811C9DC5u;
  for (uint8_t c : sorted) {
    h = (h ^ (static_cast<uint32_t>(c) + 1u)) * 16777619u;
  }
  return h;
}

}  // namespace jscompat
