#include "ofc_library/keys.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace ofc_library {
namespace {

constexpr char kRanks[] = "23456789TJQKA";
constexpr char kSuits[] = "shcd";

void append_int(int value, std::string& out) {
  char buf[12];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

void append_label(Card code, std::string& out) {
  if (code < 52) {
    out.push_back(kRanks[code % 13]);
    out.push_back(kSuits[code / 13]);
  } else {
    out.push_back('J');
    append_int(code - 51, out);
  }
}

// The 24 orders of the four suits.
constexpr std::array<std::array<uint8_t, 4>, 24> make_permutations() {
  std::array<std::array<uint8_t, 4>, 24> out{};
  std::array<uint8_t, 4> p = {0, 1, 2, 3};
  for (auto& slot : out) {
    slot = p;
    std::next_permutation(p.begin(), p.end());
  }
  return out;
}
constexpr auto kPermutations = make_permutations();

void relabel(std::span<const Card> cards, const std::array<uint8_t, 4>& p, std::vector<Card>& out) {
  out.clear();
  for (Card c : cards) out.push_back(c < 52 ? static_cast<Card>(c % 13 + 13 * p[c / 13]) : c);
  std::sort(out.begin(), out.end());
}

std::string joined_labels(const std::vector<Card>& cards) {
  std::string out;
  out.reserve(cards.size() * 3);
  for (size_t i = 0; i < cards.size(); ++i) {
    if (i > 0) out.push_back(' ');
    append_label(cards[i], out);
  }
  return out;
}

// The position of each code's label (codes 0 to 53) in the byte order of the label texts. Every
// such label is two bytes, so for hands of one size the key texts compare as these positions do,
// card by card: the spaces between labels line up.
constexpr std::array<uint8_t, 54> make_label_order() {
  std::array<uint16_t, 54> bytes{};
  for (int c = 0; c < 54; ++c) {
    char first = c < 52 ? kRanks[c % 13] : 'J';
    char second = c < 52 ? kSuits[c / 13] : static_cast<char>('0' + (c - 51));
    bytes[c] = static_cast<uint16_t>(static_cast<uint8_t>(first) << 8 | static_cast<uint8_t>(second));
  }
  std::array<uint8_t, 54> order{};
  for (int c = 0; c < 54; ++c) {
    int below = 0;
    for (int d = 0; d < 54; ++d) below += bytes[d] < bytes[c] ? 1 : 0;
    order[c] = static_cast<uint8_t>(below);
  }
  return order;
}
constexpr auto kLabelOrder = make_label_order();
}  // namespace

std::string card_label(Card code) {
  std::string out;
  append_label(code, out);
  return out;
}

std::optional<PackedHand> canonical_packed(std::span<const Card> cards) noexcept {
  const size_t n = cards.size();
  if (n > kMaxPackedCards) return std::nullopt;
  // The ranks of each suit and the jokers, each in ascending order.
  std::array<std::array<uint8_t, kMaxPackedCards>, 4> ranks{};
  std::array<uint8_t, 4> held{};
  std::array<Card, kMaxPackedCards> jokers{};
  size_t joker_count = 0;
  auto insert = [](auto& list, size_t count, uint8_t value) {
    size_t j = count;
    for (; j > 0 && list[j - 1] > value; --j) list[j] = list[j - 1];
    list[j] = value;
  };
  for (Card c : cards) {
    if (c >= 54) return std::nullopt;
    if (c >= 52) {
      insert(jokers, joker_count++, c);
    } else {
      insert(ranks[c / 13], held[c / 13]++, static_cast<uint8_t>(c % 13));
    }
  }
  // Relabelled codes in ascending order are the cards given suit 0, then suit 1, ... each by
  // rank, then the jokers. Each order of the four suits says which old suit becomes new suit 0,
  // 1, 2, 3; all 24 give the same relabellings as mapping old suits onto new ones. So a key is
  // four groups, one per new suit, each packed once here for every old suit it may hold.
  std::array<std::array<uint64_t, 4>, 4> group{};  // [old suit][new suit]
  for (uint8_t old = 0; old < 4; ++old) {
    for (uint8_t suit = 0; suit < 4; ++suit) {
      uint64_t g = 0;
      for (size_t i = 0; i < held[old]; ++i) g = g << 6 | kLabelOrder[ranks[old][i] + 13 * suit];
      group[old][suit] = g;
    }
  }
  uint64_t tail = 0;
  for (size_t i = 0; i < joker_count; ++i) tail = tail << 6 | kLabelOrder[jokers[i]];

  size_t best_p = 0;
  uint64_t best_key = 0;
  for (size_t p = 0; p < kPermutations.size(); ++p) {
    const auto& from = kPermutations[p];
    uint64_t key = 0;
    for (uint8_t suit = 0; suit < 4; ++suit) key = key << (6 * held[from[suit]]) | group[from[suit]][suit];
    key = key << (6 * joker_count) | tail;
    // Equal keys are equal texts and so the same codes: which one stays does not matter.
    if (p == 0 || key < best_key) {
      best_key = key;
      best_p = p;
    }
  }

  PackedHand best;
  best.size = static_cast<uint8_t>(n);
  best.key = best_key | static_cast<uint64_t>(n) << 60;
  size_t k = 0;
  for (uint8_t suit = 0; suit < 4; ++suit) {
    const uint8_t old = kPermutations[best_p][suit];
    for (size_t i = 0; i < held[old]; ++i) best.cards[k++] = static_cast<Card>(ranks[old][i] + 13 * suit);
  }
  for (size_t i = 0; i < joker_count; ++i) best.cards[k++] = jokers[i];
  return best;
}

CanonicalHand canonical_hand(std::span<const Card> cards) {
  if (auto packed = canonical_packed(cards)) {
    std::vector<Card> codes(packed->codes().begin(), packed->codes().end());
    std::string key = joined_labels(codes);
    return CanonicalHand{std::move(key), std::move(codes)};
  }
  // Long hands and codes past the jokers (a damaged file): labels of other lengths, so the texts
  // themselves are compared.
  std::vector<Card> best;
  std::vector<Card> trial;
  relabel(cards, kPermutations[0], best);
  std::string best_key = joined_labels(best);
  for (size_t i = 1; i < kPermutations.size(); ++i) {
    relabel(cards, kPermutations[i], trial);
    std::string key = joined_labels(trial);
    if (key < best_key) {
      best_key.swap(key);
      best.swap(trial);
    }
  }
  return CanonicalHand{std::move(best_key), std::move(best)};
}

std::string canonical_hand_key(std::span<const Card> cards) { return canonical_hand(cards).key; }

std::string card_key(std::span<const Card> cards) {
  std::vector<Card> sorted(cards.begin(), cards.end());
  std::sort(sorted.begin(), sorted.end());
  std::string out;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_int(sorted[i], out);
  }
  return out;
}

std::string set_key(std::span<const Card> top, std::span<const Card> mid,
                    std::span<const Card> bot, int discard) {
  std::string out = "T:" + card_key(top) + "|M:" + card_key(mid) + "|B:" + card_key(bot) + "|D:";
  append_int(discard, out);
  return out;
}

}  // namespace ofc_library
