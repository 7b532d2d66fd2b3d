/*
 * Reduces a hand to a shape of counts, from which both its text tags and its ten-number feature
 * vector are read. Filters judge a hand by those tags and its cards. Given a pool of hands with
 * their features, the selection takes the first in a fixed sort order, then repeatedly the hand
 * farthest from those already taken. Equal pools in equal order give equal selections and seeds,
 * since nothing here draws random numbers.
 */
#include "ofc_library/hand_pool.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ofc_library::generate {
namespace {

constexpr std::string_view kOneJoker = "1 joker";
constexpr std::string_view kTwoJokers = "2 jokers";
constexpr std::string_view kTrips = "trips";
constexpr std::string_view kTwoPair = "two pair";
constexpr std::string_view kPair = "pair";
constexpr std::string_view kUnpaired = "unpaired";
constexpr std::string_view kFourFlush = "four-flush";
constexpr std::string_view kThreeFlush = "three-flush";
constexpr std::string_view kHighHeavy = "high-card heavy";
constexpr std::string_view kLowHeavy = "low-card heavy";
constexpr std::string_view kConnected = "connected";

// The counts every tag and feature is read from.
struct Shape {
  int jokers = 0;
  std::array<int, 13> ranks{};
  std::array<int, 4> suits{};
  int top_rank = 0;     // count of the most frequent rank
  int paired = 0;       // ranks held at least twice
  int exact_pairs = 0;  // ranks held exactly twice
  int top_suit = 0;
  int suits_two = 0;  // suits holding at least two
  int high = 0;       // rank index 8 or more
  int low = 0;        // rank index 4 or less
  // Pairs of held ranks that lie one or two apart: ranks 3, 4 and 5 give three (3-4, 4-5, 3-5).
  int connections = 0;
  int span = 0;
};

// Codes below 52 are suit * 13 + rank, so 38 is suit 2, rank 12. Codes from 52 up are jokers and
// add to no rank, suit, high or low count.
Shape shape_of(std::span<const Card> cards) {
  Shape s;
  for (Card c : cards) {
    if (c >= 52) {
      ++s.jokers;
      continue;
    }
    int rank = c % 13;
    ++s.ranks[rank];
    ++s.suits[c / 13];
    s.high += rank >= 8 ? 1 : 0;
    s.low += rank <= 4 ? 1 : 0;
  }
  int lowest = -1;
  int highest = -1;
  for (int r = 0; r < 13; ++r) {
    int n = s.ranks[r];
    if (n == 0) continue;
    s.top_rank = std::max(s.top_rank, n);
    // Three of a rank counts in paired but not in exact_pairs, so the two differ for a full house:
    // 2 against 1.
    s.paired += n >= 2 ? 1 : 0;
    s.exact_pairs += n == 2 ? 1 : 0;
    if (lowest < 0) lowest = r;
    highest = r;
    // Distinct ranks one or two below this one (the ace is only rank 12).
    s.connections += (r >= 1 && s.ranks[r - 1] > 0 ? 1 : 0) + (r >= 2 && s.ranks[r - 2] > 0 ? 1 : 0);
  }
  // A hand of jokers alone has no lowest rank and gets span 0, the same as a hand of one rank.
  s.span = lowest < 0 ? 0 : highest - lowest;
  for (int n : s.suits) {
    s.top_suit = std::max(s.top_suit, n);
    s.suits_two += n >= 2 ? 1 : 0;
  }
  return s;
}

bool has_tag(std::span<const std::string_view> tags, std::string_view tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

bool entry_matches(std::string_view entry, std::span<const Card> cards,
                   std::span<const std::string_view> tags) {
  // hand_tags gives a hand only one of these two tags, so a "pair" entry has to ask for both to
  // cover two-pair hands.
  if (entry == kPair) return has_tag(tags, kPair) || has_tag(tags, kTwoPair);
  if (entry == "joker") {
    return std::any_of(cards.begin(), cards.end(), [](Card c) { return c >= 52; });
  }
  return has_tag(tags, entry);
}

}  // namespace

bool is_hand_type(std::string_view text) noexcept {
  return std::find(kHandTypes.begin(), kHandTypes.end(), text) != kHandTypes.end();
}

std::vector<std::string_view> hand_tags(std::span<const Card> cards) {
  Shape s = shape_of(cards);
  std::vector<std::string_view> tags;
  tags.reserve(6);
  if (s.jokers == 1) tags.push_back(kOneJoker);
  if (s.jokers >= 2) tags.push_back(kTwoJokers);
  // The rank tags exclude each other and the strongest wins: a full house is tagged as trips only.
  // Jokers do not improve it, so a joker with four different ranks is unpaired.
  if (s.top_rank >= 3) {
    tags.push_back(kTrips);
  } else if (s.exact_pairs >= 2) {
    tags.push_back(kTwoPair);
  } else if (s.top_rank == 2) {
    tags.push_back(kPair);
  } else {
    tags.push_back(kUnpaired);
  }
  // Five of one suit also gets this tag; the three-flush test below is exact, so a hand never
  // carries both.
  if (s.top_suit >= 4) tags.push_back(kFourFlush);
  if (s.top_suit == 3) tags.push_back(kThreeFlush);
  if (s.high >= 3) tags.push_back(kHighHeavy);
  if (s.low >= 3) tags.push_back(kLowHeavy);
  if (s.connections >= 3) tags.push_back(kConnected);
  return tags;
}

bool hand_filter_accepts(std::span<const std::string> include,
                         std::span<const std::string> exclude, std::span<const Card> cards,
                         std::span<const std::string_view> tags) {
  // Exclusion is checked first, so a hand matching both lists is refused. An empty include list
  // accepts whatever was not excluded.
  for (const auto& entry : exclude) {
    if (entry_matches(entry, cards, tags)) return false;
  }
  if (include.empty()) return true;
  return std::any_of(include.begin(), include.end(),
                     [&](const std::string& entry) { return entry_matches(entry, cards, tags); });
}

// The order of the values is a contract: feature_distance scales by position, and select_hands
// sorts on positions 0 (jokers) and 2 (most frequent rank).
HandVector hand_vector(std::span<const Card> cards) {
  Shape s = shape_of(cards);
  return {static_cast<double>(s.jokers),      static_cast<double>(s.paired),
          static_cast<double>(s.top_rank),    static_cast<double>(s.top_suit),
          static_cast<double>(s.suits_two),   static_cast<double>(s.high),
          static_cast<double>(s.low),         static_cast<double>(s.ranks[12]),
          static_cast<double>(s.connections), static_cast<double>(s.span)};
}

double feature_distance(const HandVector& a, const HandVector& b) noexcept {
  // Written out rather than as a table of reciprocals: x / 3 and x * (1.0 / 3) round differently,
  // and the selection's ties depend on the exact values.
  double d[10] = {(a[0] - b[0]) * 0.5, (a[1] - b[1]) * 0.5, (a[2] - b[2]) / 3,
                  (a[3] - b[3]) / 5,   (a[4] - b[4]) * 0.5, (a[5] - b[5]) / 5,
                  (a[6] - b[6]) / 5,   (a[7] - b[7]) * 0.5, (a[8] - b[8]) / 10,
                  (a[9] - b[9]) / 12};
  double sum = 0;
  for (double x : d) sum += x * x;
  return std::sqrt(sum);
}

std::vector<Target> select_hands(std::span<const PoolEntry> pool, int wanted, uint32_t base_seed) {
  std::vector<size_t> order(pool.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // More jokers come first, then the larger top rank count, then the smaller key. This fixes the
  // first hand taken and the order that settles later ties.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    const PoolEntry& a = pool[x];
    const PoolEntry& b = pool[y];
    if (a.features[0] != b.features[0]) return a.features[0] > b.features[0];
    if (a.features[2] != b.features[2]) return a.features[2] > b.features[2];
    return a.key < b.key;
  });

  std::vector<Target> out;
  auto take = [&](size_t index) {
    // The seed follows the place in the selection, not the hand: the first gets base_seed +
    // 104729, the second base_seed + 209458, wrapping at 2^32.
    uint32_t seed = base_seed + 104729u * static_cast<uint32_t>(out.size() + 1);
    out.push_back(Target{pool[index].cards, seed});
  };
  if (order.empty()) return out;
  take(order[0]);

  // Each remaining entry keeps its smallest distance to the hands taken so far, so a round only
  // measures against the newest hand. The minimum of the same doubles is the same whatever the
  // order they come in, so this picks what comparing against every taken hand would.
  std::vector<size_t> rest(order.begin() + 1, order.end());
  std::vector<double> nearest(rest.size());
  // Points into the pool, not into rest, so the erasures below leave it valid.
  const HandVector* newest = &pool[order[0]].features;
  for (size_t i = 0; i < rest.size(); ++i) nearest[i] = feature_distance(pool[rest[i]].features, *newest);
  while (static_cast<int64_t>(out.size()) < wanted && !rest.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < rest.size(); ++i) {
      // Strictly greater, so of equally distant hands the earliest in sorted order is taken.
      if (nearest[i] > nearest[best]) best = i;
    }
    take(rest[best]);
    newest = &pool[rest[best]].features;
    // Keep the pool order of the entries left.
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(best));
    // nearest[i] belongs to rest[i], so both must lose the same index.
    nearest.erase(nearest.begin() + static_cast<std::ptrdiff_t>(best));
    for (size_t i = 0; i < rest.size(); ++i) {
      nearest[i] = std::min(nearest[i], feature_distance(pool[rest[i]].features, *newest));
    }
  }
  return out;
}

// Distinct ranks in ascending order, without jokers.
std::vector<uint8_t> natural_ranks(std::span<const Card> cards) {
  uint16_t mask = natural_rank_mask(cards);
  std::vector<uint8_t> out;
  for (uint8_t r = 0; r < 13; ++r) {
    if (mask >> r & 1u) out.push_back(r);
  }
  return out;
}

uint16_t natural_rank_mask(std::span<const Card> cards) noexcept {
  uint16_t mask = 0;
  for (Card c : cards) {
    // Repeated ranks set the same bit: cards 0, 13 and 12 give bits 0 and 12, which is 4097.
    if (c < 52) mask = static_cast<uint16_t>(mask | 1u << (c % 13));
  }
  return mask;
}

}  // namespace ofc_library::generate
