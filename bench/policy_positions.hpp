// Seeded boards and street decisions as greedy play leaves them, shared by the
// policy benchmarks and the instruction-count driver.
#pragma once

#include <numeric>
#include <vector>

#include "ofc_engine/policy.hpp"

namespace policy_bench {

using namespace ofc_engine;

inline std::vector<uint8_t> shuffled(const Rules& r, jscompat::Mulberry32& rng) {
  std::vector<uint8_t> d(r.deck_size);
  std::iota(d.begin(), d.end(), uint8_t{0});
  jscompat::shuffle_in_place(d, rng);
  return d;
}

// Boards after 0 to 4 greedy streets: what the policies score.
inline std::vector<Board> play_boards(const Rules& r, size_t n) {
  std::vector<Board> out;
  jscompat::Mulberry32 rng(12345);
  while (out.size() < n) {
    const auto d = shuffled(r, rng);
    const CardSpan deck(d.data(), d.size());
    Board b = policy_initial_v1(r, deck.first(5), 10.0);
    out.push_back(b);
    for (int s = 1; s <= 4 && out.size() < n; ++s) {
      b = policy_street_v1(r, b, deck.subspan(2 + 3 * s, 3), 4 - s, 10.0);
      out.push_back(b);
    }
  }
  return out;
}

struct Decision {
  Board board;
  std::vector<uint8_t> street, deck;
  size_t start;
  int32_t streets_left;
};

// Street decisions 1 to 4 of greedy hands, in turn.
inline std::vector<Decision> decisions(const Rules& r, size_t n) {
  std::vector<Decision> out;
  jscompat::Mulberry32 rng(777);
  while (out.size() < n) {
    const auto d = shuffled(r, rng);
    const CardSpan deck(d.data(), d.size());
    Board b = policy_initial_v1(r, deck.first(5), 10.0);
    for (int s = 1; s <= 4 && out.size() < n; ++s) {
      const CardSpan street = deck.subspan(2 + 3 * s, 3);
      out.push_back({b, {street.begin(), street.end()}, d, static_cast<size_t>(5 + 3 * s), 4 - s});
      b = policy_street_v1(r, b, street, 4 - s, 10.0);
    }
  }
  return out;
}

inline uint64_t board_hash(const Board& b, uint64_t h) {
  for (const auto* row : {&b.top, &b.mid, &b.bot}) {
    for (uint8_t c : *row) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  }
  return h;
}

}  // namespace policy_bench
