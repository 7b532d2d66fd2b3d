// The text keys under which a library stores hands, opponents and placements. Cards are card
// codes: 0 to 51 are suit * 13 + rank (rank 0 a two ... 12 an ace; suits s, h, c, d), 52 and 53
// the jokers; any code of 52 or more counts as a joker.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ofc_library {

using Card = uint8_t;

// "As", "Td", "2c"; a joker is "J" and its code minus 51 ("J1", "J2").
std::string card_label(Card code);

// A hand under the suit relabelling that gives the smallest key text in byte order: the labels of
// the relabelled cards in ascending code order joined by single spaces, and those codes. Every
// relabelling of the same cards gives the same key; jokers keep their codes and sort last.
struct CanonicalHand {
  std::string key;
  std::vector<Card> cards;
};
CanonicalHand canonical_hand(std::span<const Card> cards);
std::string canonical_hand_key(std::span<const Card> cards);

// The same canonical form as a number, for hands of at most kMaxPackedCards cards with codes below
// 54 (none for any other hand). Among hands of one size the keys order exactly as their key texts
// do, and equal keys mean equal texts; the size is part of the key, so hands of different sizes
// never share one. `cards` are the relabelled codes in ascending order, as canonical_hand gives
// them.
inline constexpr size_t kMaxPackedCards = 10;
struct PackedHand {
  uint64_t key = 0;
  std::array<Card, kMaxPackedCards> cards{};
  uint8_t size = 0;

  std::span<const Card> codes() const noexcept { return {cards.data(), size}; }
};
std::optional<PackedHand> canonical_packed(std::span<const Card> cards) noexcept;

// The codes in ascending order as decimal numbers joined by "," ("0,25"; none gives "").
std::string card_key(std::span<const Card> cards);

// "T:<top>|M:<middle>|B:<bottom>|D:<discard>" with each row's card key and the discarded code
// (-1 when nothing was discarded): "T:25|M:11,50|B:26,39|D:-1".
std::string set_key(std::span<const Card> top, std::span<const Card> mid,
                    std::span<const Card> bot, int discard);

}  // namespace ofc_library
