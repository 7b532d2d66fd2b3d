// Card text as people type and read it: "As Kh Td J1".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ofc_library/keys.hpp"
#include "ofc_library/result.hpp"

namespace ofc_library::api {

inline constexpr std::string_view kDuplicateCardsMessage = "Duplicate cards are not allowed.";

// Reads card tokens separated by "," or any Unicode white space, in any letter case: a rank of
// "23456789TJQKA" (or "10") and a suit of "shcd", or a joker "J1"/"JK1"/"JOKER1" (52) and
// "J2"/"JK2"/"JOKER2" (53). The codes come in token order; no count or deck rule applies.
// The first bad token gives "Invalid card: <token as typed>"; a repeated card gives
// kDuplicateCardsMessage.
Result<std::vector<Card>> parse_cards(std::string_view text);

// One card as text ("As", "Td", "J1"); the same text as card_label, which parse_cards reads back.
std::string card_text(Card code);

}  // namespace ofc_library::api
