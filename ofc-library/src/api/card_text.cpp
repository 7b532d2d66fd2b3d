/*
 * Turns typed text into card codes, and a code back into its label. The text is split at commas
 * and white space, and each token is upper-cased and read as a joker name or as a rank and a suit.
 * The first unreadable or repeated card ends the reading with an error.
 */
#include "ofc_library/card_text.hpp"

#include <algorithm>
#include <optional>

#include "text_detail.hpp"

namespace ofc_library::api {
namespace {

// A letter's position is its number in the card code, rank + 13 * suit, so neither string may be
// reordered. "Th" is rank 8 and suit 1, which gives 21.
constexpr std::string_view kRanks = "23456789TJQKA";
constexpr std::string_view kSuits = "shcd";

// The token's upper-case form as far as it can still name a card: ASCII letters upper-cased, and
// the long s (U+017F), whose upper case is "S". Every other non-ASCII character stays as it is and
// can only make the token invalid.
std::string upper_token(std::string_view token) {
  std::string out;
  for (size_t i = 0; i < token.size();) {
    Utf8Step step = utf8_step(token, i);
    if (step.valid && step.code_point == 0x17F) {
      out.push_back('S');
    } else if (step.valid && step.code_point < 0x80) {
      char c = token[i];
      out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    } else {
      out.append(token.substr(i, step.length));
    }
    i += step.length;
  }
  return out;
}

std::optional<Card> read_token(std::string_view token) {
  std::string upper = upper_token(token);
  if (upper == "JOKER1" || upper == "JK1" || upper == "J1") return Card{52};
  if (upper == "JOKER2" || upper == "JK2" || upper == "J2") return Card{53};
  std::string replaced;
  for (size_t i = 0; i < upper.size();) {
    // "10h" becomes "Th", so that a valid token has exactly two characters. At the last character
    // compare sees a shorter piece and does not match.
    if (upper.compare(i, 2, "10") == 0) {
      replaced.push_back('T');
      i += 2;
    } else {
      replaced.push_back(upper[i++]);
    }
  }
  if (replaced.size() != 2) return std::nullopt;
  size_t rank = kRanks.find(replaced[0]);
  char suit_letter = replaced[1];
  // upper_token raised the suit letter, but kSuits is lower-case.
  if (suit_letter >= 'A' && suit_letter <= 'Z') suit_letter = static_cast<char>(suit_letter - 'A' + 'a');
  size_t suit = kSuits.find(suit_letter);
  if (rank == std::string_view::npos || suit == std::string_view::npos) return std::nullopt;
  return static_cast<Card>(rank + 13 * suit);
}

bool is_separator(const Utf8Step& step) {
  return step.valid && (step.code_point == ',' || is_white_space(step.code_point));
}

}  // namespace

Result<std::vector<Card>> parse_cards(std::string_view text) {
  std::vector<Card> cards;
  size_t i = 0;
  while (i < text.size()) {
    Utf8Step step = utf8_step(text, i);
    if (is_separator(step)) {
      i += step.length;
      continue;
    }
    // Starts on a non-separator, so a token is never empty. Ill-formed bytes do not separate; they
    // stay in the token and make it invalid.
    size_t begin = i;
    while (i < text.size()) {
      step = utf8_step(text, i);
      if (is_separator(step)) break;
      i += step.length;
    }
    std::string_view token = text.substr(begin, i - begin);
    std::optional<Card> card = read_token(token);
    if (!card) return fail("Invalid card: " + std::string(token));
    if (std::find(cards.begin(), cards.end(), *card) != cards.end()) {
      return fail(std::string(kDuplicateCardsMessage));
    }
    cards.push_back(*card);
  }
  // Empty text, or separators alone, succeeds with no cards; callers check the count themselves.
  return cards;
}

std::string card_text(Card code) { return card_label(code); }

}  // namespace ofc_library::api
