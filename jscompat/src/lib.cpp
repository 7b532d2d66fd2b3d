#include "jscompat/jscompat.hpp"

#include <algorithm>

namespace jscompat {

uint32_t card_hash(std::span<const uint8_t> cards) {
  std::vector<uint8_t> sorted(cards.begin(), cards.end());
  std::sort(sorted.begin(), sorted.end());
  uint32_t h = 0x811C9DC5u;
  for (uint8_t c : sorted) {
    h = (h ^ (static_cast<uint32_t>(c) + 1u)) * 16777619u;
  }
  return h;
}

}  // namespace jscompat
