/*
 * Checks the two directions of card text: parse_cards() reads a list of tokens into card codes,
 * and card_text() writes one code as a token. Reading ignores case and splits at commas and white
 * space, Unicode spaces included. It ends at the first bad or repeated card with a message in
 * place of the cards.
 */
#include "ofc_library/card_text.hpp"

#include <gtest/gtest.h>

namespace ofc_library::api {
namespace {

using Cards = std::vector<Card>;

// Codes run 13 to a suit in the order s, h, c, d, so Kh is 13 + 11 = 24 and Td is 39 + 8 = 47; the
// jokers follow as 52 and 53.
TEST(CardText, ReadsTokens) {
  struct Case {
    std::string text;
    Cards cards;
  } cases[] = {
      {"As Kh, td", {12, 24, 47}},
      {"as,KH", {12, 24}},
      {"  Qc\t\n", {36}},
      {"10s 10H", {8, 21}},
      {"j1 JK2", {52, 53}},
      {"joker1", {52}},
      {"JoKeR2,,  2S", {53, 0}},
      {"", {}},
      {", ,", {}},
      {"As\xC2\xA0Kd", {12, 50}},           // no-break space
      {"As\xE3\x80\x80Kd", {12, 50}},       // ideographic space
      {"As\xE2\x80\xA8Kd\x0B" "2c", {12, 50, 26}},  // line separator, vertical tab
      {"A\xC5\xBF", {12}},                  // the long s upper-cases to S
      {"2s 3h 4c 5d 6s 7h 8c 9d Ts Jh Qc Kd Ah", {0, 14, 28, 42, 4, 18, 32, 46, 8, 22, 36, 50, 25}},
  };
  for (const auto& c : cases) {
    auto read = parse_cards(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(*read, c.cards) << c.text;
  }
}

// Tokens are judged from left to right: "As Xx As" reports Xx, but "As As Zz" reports the
// duplicate.
TEST(CardText, RejectsTheFirstBadTokenAsTyped) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"10", "Invalid card: 10"},
      {"T10", "Invalid card: T10"},
      {"J3", "Invalid card: J3"},
      {"JOKER", "Invalid card: JOKER"},
      {"1s", "Invalid card: 1s"},
      {"Ax", "Invalid card: Ax"},
      {"As Zz", "Invalid card: Zz"},
      {"As Xx As", "Invalid card: Xx"},
      {"\xC3\x81S", "Invalid card: \xC3\x81S"},  // accented A
      {"AsK", "Invalid card: AsK"},
      {"10sh", "Invalid card: 10sh"},
      {"As\xE2\x80\x8B" "Kd", "Invalid card: As\xE2\x80\x8BKd"},  // a zero-width space joins
      {"\xC3\xA9", "Invalid card: \xC3\xA9"},  // two bytes, but not a rank and a suit
      {"A\xFF", "Invalid card: A\xFF"},
      {"JK1 J1", std::string(kDuplicateCardsMessage)},
      {"As As", std::string(kDuplicateCardsMessage)},
      {"As as", std::string(kDuplicateCardsMessage)},
      {"As As Zz", std::string(kDuplicateCardsMessage)},  // the duplicate comes first
  };
  for (const auto& c : cases) {
    auto read = parse_cards(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.message) << c.text;
  }
}

TEST(CardText, WriterReadsBack) {
  // Codes above 51 are written as J and the code less 51, so 255 gives J204.
  const std::pair<int, const char*> written[] = {
      {0, "2s"},   {8, "Ts"},   {12, "As"},  {13, "2h"}, {25, "Ah"},  {38, "Ac"},
      {47, "Td"},  {51, "Ad"},  {52, "J1"},  {53, "J2"}, {60, "J9"},  {255, "J204"}};
  for (auto [code, text] : written) EXPECT_EQ(card_text(static_cast<Card>(code)), text);
  std::string all;
  Cards every;
  // Stops at 53 because J3 and above can be written but not read back.
  for (int code = 0; code <= 53; ++code) {
    auto one = parse_cards(card_text(static_cast<Card>(code)));
    ASSERT_TRUE(one) << code;
    EXPECT_EQ(*one, Cards{static_cast<Card>(code)});
    all += card_text(static_cast<Card>(code)) + " ";
    every.push_back(static_cast<Card>(code));
  }
  EXPECT_EQ(*parse_cards(all), every);
}

}  // namespace
}  // namespace ofc_library::api
