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

// Up to J9 every label is two bytes, so with lists of one length the key texts compare as the
// label bytes position by position (the spaces line up).
bool two_byte_labels(std::span<const Card> cards) {
  return std::all_of(cards.begin(), cards.end(), [](Card c) { return c <= 60; });
}

std::array<char, 2> label_bytes(Card code) {
  if (code < 52) return {kRanks[code % 13], kSuits[code / 13]};
  return {'J', static_cast<char>('0' + (code - 51))};
}

bool labels_less(const std::vector<Card>& a, const std::vector<Card>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = label_bytes(a[i]);
    auto y = label_bytes(b[i]);
    if (x != y) return x < y;
  }
  return false;
}

}  // namespace

std::string card_label(Card code) {
  std::string out;
  append_label(code, out);
  return out;
}

CanonicalHand canonical_hand(std::span<const Card> cards) {
  std::vector<Card> best;
  std::vector<Card> trial;
  relabel(cards, kPermutations[0], best);
  if (two_byte_labels(cards)) {
    for (size_t i = 1; i < kPermutations.size(); ++i) {
      relabel(cards, kPermutations[i], trial);
      if (labels_less(trial, best)) best.swap(trial);
    }
    return CanonicalHand{joined_labels(best), std::move(best)};
  }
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
