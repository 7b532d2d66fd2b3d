// How the generator describes and picks five-card openings: type tags in words (which drive the
// request's include and exclude rules), a feature vector of ten numbers, and a selection that
// spreads the chosen hands out over the feature space. Pure functions of their arguments; cards
// are card codes as in keys.hpp ("natural" means a code below 52).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ofc_library/keys.hpp"

namespace ofc_library::generate {

// The hand types a request may include or exclude, exactly as the generation dialog offers them.
inline constexpr std::array<std::string_view, 9> kHandTypes = {
    "pair",    "joker",       "trips",          "unpaired",       "connected",
    "four-flush", "three-flush", "low-card heavy", "high-card heavy"};
bool is_hand_type(std::string_view text) noexcept;

// The tags of a hand, in this order and each at most once: "1 joker" or "2 jokers"; exactly one
// of "trips", "two pair", "pair", "unpaired"; "four-flush" or "three-flush"; "high-card heavy";
// "low-card heavy"; "connected". The texts are static.
std::vector<std::string_view> hand_tags(std::span<const Card> cards);

// The include and exclude rules on one hand: any matching exclude entry rejects; an empty include
// list accepts; otherwise any matching include entry accepts. "pair" matches a "pair" or a "two
// pair", "joker" any hand that holds a card of 52 or more, every other entry its own tag.
bool hand_filter_accepts(std::span<const std::string> include,
                         std::span<const std::string> exclude, std::span<const Card> cards,
                         std::span<const std::string_view> tags);

// 0 jokers; 1 natural ranks held at least twice; 2 count of the most frequent rank; 3 count of the
// most frequent suit; 4 suits holding at least two cards; 5 cards ten to ace; 6 cards two to six;
// 7 aces; 8 pairs of distinct ranks one or two apart (the ace only high); 9 highest minus lowest
// rank. Everything but 0 counts naturals only.
using HandVector = std::array<double, 10>;
HandVector hand_vector(std::span<const Card> cards);

// sqrt of the sum of ((a[i] - b[i]) * weight[i])^2, the weights 1/2, 1/2, 1/3, 1/5, 1/2, 1/5,
// 1/5, 1/2, 1/10, 1/12: the halves multiply, the others divide, as the selection was defined.
double feature_distance(const HandVector& a, const HandVector& b) noexcept;

// An accepted hand: its canonical key, relabelled codes and features.
struct PoolEntry {
  std::string key;
  std::vector<Card> cards;
  HandVector features{};
};

// A chosen hand and the seed of its solve.
struct Target {
  std::vector<Card> cards;
  uint32_t seed = 0;
};

// Sorts the pool stably by jokers, then by the most frequent rank's count (both descending), then
// by key in byte order; takes the first entry, then again and again the entry farthest from every
// hand taken so far (its smallest distance largest; the earliest on ties) until `wanted` are taken
// or the pool is spent. Target i (from 0) gets base_seed + 104729 * (i + 1), wrapping at 2^32.
// A non-empty pool always yields its first entry, whatever `wanted`.
std::vector<Target> select_hands(std::span<const PoolEntry> pool, int wanted, uint32_t base_seed);

// The distinct natural rank indexes (0 a two ... 12 an ace) in ascending order; jokers skipped.
std::vector<uint8_t> natural_ranks(std::span<const Card> cards);
// The same ranks as a set: bit r for rank r.
uint16_t natural_rank_mask(std::span<const Card> cards) noexcept;

}  // namespace ofc_library::generate
