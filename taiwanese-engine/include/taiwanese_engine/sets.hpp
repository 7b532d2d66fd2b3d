// The 105 ways to set seven cards (one Top card, two Middle cards, four Bottom cards) and
// how a simulated opponent picks one from his own cards before any board is dealt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "taiwanese_engine/eval.hpp"

namespace taiwanese_engine {

// One split of seven cards. Masks name input positions (bit i: card i), not cards.
struct Set {
  std::vector<uint8_t> top;  // one card
  std::vector<uint8_t> mid;  // two cards, in input order
  std::vector<uint8_t> bot;  // four cards, in input order
  size_t index = 0;          // 0..104 in the enumeration order
  uint8_t top_mask = 0;
  uint8_t mid_mask = 0;
  uint8_t bot_mask = 0;      // 0x7F minus the other two
  friend bool operator==(const Set&, const Set&) = default;
};

// How every opponent sets his cards. A value outside the four plays balanced.
enum class Policy : uint8_t { Balanced = 0, HomeRun = 1, Bottom = 2, Random = 3 };

// Top position t = 0..6, then the Middle pairs over the other six positions in
// lexicographic order: set t * 15 + pair. Only the count of cards is checked.
Result<std::vector<Set>> enumerate_sets(std::span<const uint8_t> cards);
// The set the policy plays: the random policy names set card_hash(cards) mod 105 (the same
// number for any order of the cards); the others take the first set of greatest value.
Result<Set> choose_opponent_set(std::span<const uint8_t> cards, Policy policy);

// Row strengths in [0, 1] behind the policies' values.
double top_strength(uint8_t card);
double holdem_potential(uint8_t c1, uint8_t c2);
double omaha_potential(std::span<const uint8_t, 4> cards);

}  // namespace taiwanese_engine
