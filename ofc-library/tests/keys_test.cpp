#include "ofc_library/keys.hpp"

#include <algorithm>
#include <array>
#include <random>

#include <gtest/gtest.h>

#include "ofc_library/card_text.hpp"

namespace ofc_library {
namespace {

using Cards = std::vector<Card>;

Cards cards(std::string_view text) { return *api::parse_cards(text); }

std::string joined(const Cards& codes) {
  std::string text;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) text += ' ';
    text += card_label(codes[i]);
  }
  return text;
}

// The key as defined: every suit relabelling's label text, the smallest one.
std::string reference_key(const Cards& hand) {
  std::array<uint8_t, 4> p = {0, 1, 2, 3};
  std::string best;
  bool first = true;
  do {
    Cards relabelled;
    for (Card c : hand) relabelled.push_back(c < 52 ? static_cast<Card>(c % 13 + 13 * p[c / 13]) : c);
    std::sort(relabelled.begin(), relabelled.end());
    std::string text = joined(relabelled);
    if (first || text < best) best = text;
    first = false;
  } while (std::next_permutation(p.begin(), p.end()));
  return best;
}

TEST(Keys, CardLabelMatchesCardText) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(card_label(static_cast<Card>(code)), api::card_text(static_cast<Card>(code)));
  }
  EXPECT_EQ(card_label(51), "Ad");
  EXPECT_EQ(card_label(27), "3c");
  EXPECT_EQ(card_label(61), "J10");
}

TEST(Keys, CanonicalHand) {
  struct Case {
    const char* hand;
    const char* key;
    Cards codes;
  } cases[] = {
      {"As Ks Qs Js Ts", "Tc Jc Qc Kc Ac", {34, 35, 36, 37, 38}},
      {"As Ah Kd 7c 2s", "2s As 7h Ac Kd", {0, 12, 18, 38, 50}},
      {"J1 J2 Ah Kd 3c", "3h Ac Kd J1 J2", {14, 38, 50, 52, 53}},
      {"Ah", "Ac", {38}},
      {"J2 J1", "J1 J2", {52, 53}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    CanonicalHand h = canonical_hand(cards(c.hand));
    EXPECT_EQ(h.key, c.key) << c.hand;
    EXPECT_EQ(h.cards, c.codes) << c.hand;
    EXPECT_EQ(canonical_hand_key(cards(c.hand)), c.key);
  }
}

TEST(Keys, CanonicalHandIsTheSmallestRelabellingForAnyHand) {
  std::mt19937 rng(20260803);
  for (int trial = 0; trial < 3000; ++trial) {
    // Mostly five-card hands from the 54-card deck; some longer ones and some codes beyond the
    // jokers (labels of three bytes) as a damaged file might hold.
    size_t n = trial % 7 == 0 ? 1 + rng() % 14 : 5;
    int deck = trial % 11 == 0 ? 70 : 54;
    Cards hand;
    while (hand.size() < n) {
      Card c = static_cast<Card>(rng() % deck);
      if (std::find(hand.begin(), hand.end(), c) == hand.end()) hand.push_back(c);
    }
    std::string expected = reference_key(hand);
    CanonicalHand h = canonical_hand(hand);
    ASSERT_EQ(h.key, expected) << ::testing::PrintToString(hand);
    // Any relabelling and any order of the same cards gives the same key.
    std::array<uint8_t, 4> p = {0, 1, 2, 3};
    std::shuffle(p.begin(), p.end(), rng);
    Cards other;
    for (Card c : hand) other.push_back(c < 52 ? static_cast<Card>(c % 13 + 13 * p[c / 13]) : c);
    std::shuffle(other.begin(), other.end(), rng);
    ASSERT_EQ(canonical_hand(other).key, expected);
    // The codes are the key's cards.
    ASSERT_EQ(joined(h.cards), expected);
  }
}

TEST(Keys, PackedKeysOrderAsTheKeyTexts) {
  std::mt19937 rng(20260804);
  std::vector<std::pair<std::string, uint64_t>> seen;
  for (int trial = 0; trial < 4000; ++trial) {
    size_t n = trial % 5 == 0 ? rng() % (kMaxPackedCards + 1) : 5;
    Cards hand;
    while (hand.size() < n) {
      Card c = static_cast<Card>(rng() % 54);
      if (std::find(hand.begin(), hand.end(), c) == hand.end()) hand.push_back(c);
    }
    auto packed = canonical_packed(hand);
    ASSERT_TRUE(packed);
    CanonicalHand text = canonical_hand(hand);
    ASSERT_EQ(Cards(packed->codes().begin(), packed->codes().end()), text.cards);
    if (n == 5) seen.emplace_back(text.key, packed->key);
  }
  // Same size: the numbers order exactly as the texts, and are equal only for equal texts.
  for (size_t i = 1; i < seen.size(); ++i) {
    const auto& [ka, pa] = seen[i - 1];
    const auto& [kb, pb] = seen[i];
    EXPECT_EQ(ka < kb, pa < pb) << ka << " / " << kb;
    EXPECT_EQ(ka == kb, pa == pb) << ka << " / " << kb;
  }
  // Sizes never share a key; long hands and codes past the jokers have no packed form.
  EXPECT_NE(canonical_packed(Cards{})->key, canonical_packed(cards("2c"))->key);
  EXPECT_NE(canonical_packed(cards("2c"))->key, canonical_packed(cards("2c 2d"))->key);
  EXPECT_FALSE(canonical_packed(Cards(11, 0)));
  EXPECT_FALSE(canonical_packed(Cards{1, 54}));
  // The byte order of the labels: ranks 9 < A < J < K < Q < T, suits c < d < h < s, jokers
  // before the jacks' suits.
  auto key = [](std::string_view text) { return canonical_packed(cards(text))->key; };
  EXPECT_LT(key("9c"), key("Ac"));
  EXPECT_LT(key("Ac"), key("J1"));
  EXPECT_LT(key("J2"), key("Jc"));
  EXPECT_LT(key("Kc"), key("Qc"));
  EXPECT_LT(key("Qc"), key("Tc"));
}

TEST(Keys, CardAndSetKeys) {
  EXPECT_EQ(card_key(Cards{25, 0}), "0,25");
  EXPECT_EQ(card_key(Cards{}), "");
  EXPECT_EQ(card_key(Cards{53, 7, 52, 7}), "7,7,52,53");
  EXPECT_EQ(set_key(cards("Ah"), cards("Ks Kd"), cards("2c 2d"), -1), "T:25|M:11,50|B:26,39|D:-1");
  EXPECT_EQ(set_key(Cards{}, Cards{}, Cards{}, 53), "T:|M:|B:|D:53");
}

}  // namespace
}  // namespace ofc_library
