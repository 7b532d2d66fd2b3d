// Five-card hand values for Taiwanese poker, with up to two fully wild jokers, and the
// best-hand searches built on them: best five of many cards (Hold'em rows) and the
// two-plus-three Omaha hand.
//
// Cards are the system's codes: 0..51 are suit * 13 + rank (rank 0..12 for 2..A), and
// every code of 52 or more is a joker. Every function is pure and may be called from
// any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace taiwanese_engine {

// The engine's one error: a message shown to the user as it is.
struct EngineError {
  std::string message;
  friend bool operator==(const EngineError&, const EngineError&) = default;
  friend std::ostream& operator<<(std::ostream& out, const EngineError& e) { return out << e.message; }
};

// Either the value or the error that stopped the computation.
template <class T>
using Result = std::variant<T, EngineError>;

// Categories, 0 high card .. 8 straight flush.
enum Category : uint8_t {
  kHighCard = 0, kPair = 1, kTwoPair = 2, kTrips = 3, kStraight = 4,
  kFlush = 5, kFullHouse = 6, kQuads = 7, kStraightFlush = 8,
};

// One evaluated hand. `score` orders all hands (larger is stronger, equal is a tie):
// base 15, the category then one digit per kicker position, a present kicker k as
// k + 2 and an absent one as 1. Straights keep only their top rank (the wheel's is 3).
struct HandValue {
  std::vector<int32_t> kickers;  // most significant first
  int64_t score = 0;
  uint8_t category = 0;
  friend bool operator==(const HandValue&, const HandValue&) = default;
};

// Exactly five cards without jokers (a joker handed here is resolved as eval5_wild does).
Result<HandValue> eval5_natural(std::span<const uint8_t> cards);
// Exactly five cards with at most two jokers, each standing for the card that makes the
// strongest legal conventional hand (never a card already held, never five of a kind).
Result<HandValue> eval5_wild(std::span<const uint8_t> cards);
// eval5_wild when a joker is present, else eval5_natural.
Result<HandValue> eval5(std::span<const uint8_t> cards);

// The best five of five or more cards.
Result<HandValue> best_from(std::span<const uint8_t> cards);
// best_from of the hole cards followed by the board cards.
Result<HandValue> best_holdem(std::span<const uint8_t> hole, std::span<const uint8_t> board);
// Four hole and five board cards: exactly two hole and three board cards.
Result<HandValue> best_omaha(std::span<const uint8_t> hole, std::span<const uint8_t> board);

// Every k-element subset of 0..n-1 as an ascending list, in lexicographic order; empty
// when n < k.
std::vector<std::vector<size_t>> combinations(size_t n, size_t k);
// Codes 0..51, then 52 with one joker or more, then 53 with two or more.
std::vector<uint8_t> deck_array(uint32_t jokers);

}  // namespace taiwanese_engine
