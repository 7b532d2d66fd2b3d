// Pre-generated random rows for the evaluator benchmarks: each row is a run of
// distinct cards dealt from a shuffled deck, so the tables are hit the way a solve
// hits them.
#pragma once

#include "jscompat/jscompat.hpp"
#include "ofc_engine/rules.hpp"

#include <vector>

namespace bench_rows {

// `count` rows of `width` cards each, back to back, drawn from a deck of `deck` codes;
// with `min_jokers` > 0 every row holds at least that many codes above 51.
inline std::vector<ofc_engine::Card> make_rows(size_t count, size_t width, size_t deck, int min_jokers,
                                               uint32_t seed) {
  std::vector<ofc_engine::Card> out;
  if (width == 0 || deck < width || deck > 256) return out;
  out.reserve(count * width);
  jscompat::Mulberry32 rng(seed);
  std::vector<uint8_t> cards(deck);
  while (out.size() < count * width) {
    for (size_t i = 0; i < deck; ++i) cards[i] = static_cast<uint8_t>(i);
    jscompat::shuffle_in_place(cards, rng);
    for (size_t i = 0; i + width <= cards.size() && out.size() < count * width; i += width) {
      int jokers = 0;
      for (size_t k = 0; k < width; ++k) jokers += cards[i + k] > 51;
      if (jokers < min_jokers) continue;
      out.insert(out.end(), cards.begin() + static_cast<long>(i), cards.begin() + static_cast<long>(i + width));
    }
  }
  return out;
}

}  // namespace bench_rows
