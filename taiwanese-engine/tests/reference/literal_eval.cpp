/*
 * Works out hand values by counting ranks and suits in plain lists, as the yardstick for the fast
 * evaluator. A hand with jokers goes through the wild path, which tries natural replacements, adds
 * straights and flushes worked out by rule, and keeps the highest score. The searches list their
 * five-card hands with combinations() and pass them to best_of, which stops at the first error.
 * The natural and wild entries call each other, but the wild one passes on only joker-free hands,
 * so the exchange ends.
 */
#include <algorithm>
#include <functional>
#include <optional>

#include "reference/literal.hpp"

namespace taiwanese_engine::literal {

namespace {

// Writes the hand as base-15 digits below the category, so comparing two scores compares category
// first and then kickers in order. A kicker becomes rank + 2, from 2 to 14, and a missing one
// becomes 1, below any real card. An ace-high straight flush is 8 * 759375 + 14 * 50625 + 3375 +
// 225 + 15 + 1 = 6787366.
int64_t encode(int category, const std::vector<int32_t>& kickers) {
  int64_t digits[5];
  for (size_t i = 0; i < 5; ++i) digits[i] = i < kickers.size() ? kickers[i] + 2 : 1;
  return category * 759375 + digits[0] * 50625 + digits[1] * 3375 + digits[2] * 225 + digits[3] * 15 +
         digits[4];
}

HandValue make(int category, std::vector<int32_t> kickers) {
  HandValue v;
  v.score = encode(category, kickers);
  v.kickers = std::move(kickers);
  v.category = static_cast<uint8_t>(category);
  return v;
}

// Any code from 52 up is a joker here, so 60 or 255 counts just as 52 does.
bool has_joker(std::span<const uint8_t> cards) {
  return std::any_of(cards.begin(), cards.end(), [](uint8_t c) { return c >= 52; });
}

}  // namespace

Result<HandValue> eval5_natural(std::span<const uint8_t> cards) {
  if (cards.size() != 5) return EngineError{"eval5 requires exactly five cards"};
  if (has_joker(cards)) return eval5_wild(cards);  // never index a joker's suit
  std::vector<int> rank_count(13, 0), suit_count(4, 0);
  for (uint8_t c : cards) {
    rank_count[c % 13] += 1;
    suit_count[c / 13] += 1;
  }
  std::vector<std::pair<int, int>> groups;  // (count, rank)
  for (int r = 12; r >= 0; --r)
    if (rank_count[r] != 0) groups.push_back({rank_count[r], r});
  // Larger groups come first and higher ranks break ties. K-K-2-2-2 becomes (3, 0), (2, 11), so
  // groups[0] is the trips even though its rank is lower.
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second > b.second;
  });
  std::vector<int32_t> distinct;
  for (int r = 12; r >= 0; --r)
    if (rank_count[r] != 0) distinct.push_back(r);
  int top = -1;
  // Five distinct ranks spanning exactly four must be consecutive.
  if (distinct.size() == 5 && distinct.front() - distinct.back() == 4) top = distinct.front();
  // The ace plays low only in this hand, which ranks as five-high (rank 3), below 6-5-4-3-2.
  if (distinct == std::vector<int32_t>{12, 3, 2, 1, 0}) top = 3;
  const bool straight = top >= 0;
  bool flush = false;
  for (int s = 0; s < 4; ++s)
    if (suit_count[s] == 5) flush = true;
  // Gives zero for a group that does not exist, so the tests below need no size checks. It matters
  // when five cards share one rank and there is only one group.
  auto count = [&](size_t g) { return g < groups.size() ? groups[g].first : 0; };
  auto ones_descending = [&] {
    std::vector<int32_t> ones;
    for (const auto& g : groups)
      if (g.first == 1) ones.push_back(g.second);
    std::sort(ones.begin(), ones.end(), std::greater<>());
    return ones;
  };
  if (straight && flush) return make(8, {top});
  // Comes before the flush test, which matters only with repeated cards: 2c 2c 2c 3c 3c is one
  // suit but counts as a full house.
  if (count(0) == 3 && count(1) == 2) return make(6, {groups[0].second, groups[1].second});
  if (count(0) == 4) return make(7, {groups[0].second, groups[1].second});
  // With repeated cards the list can be shorter than five, and encode fills the empty places with
  // 1.
  if (flush) return make(5, distinct);
  if (straight) return make(4, {top});
  if (count(0) == 2 && count(1) == 2) {
    // Repeated cards cannot take this away: two pairs among five cards leave one single, which
    // becomes the third kicker.
    int32_t odd = -1;
    for (const auto& g : groups)
      if (g.first == 1) odd = g.second;
    std::vector<int32_t> k = {groups[0].second, groups[1].second};
    if (odd >= 0) k.push_back(odd);
    return make(2, k);
  }
  if (count(0) == 2 || count(0) == 3) {  // a pair, else trips: the group, then the singles
    std::vector<int32_t> k = {groups[0].second};
    for (int32_t r : ones_descending()) k.push_back(r);
    return make(count(0) == 2 ? 1 : 3, k);
  }
  // Also takes five cards of one rank that are not all of one suit, such as As As As As Ah, with a
  // single kicker.
  return make(0, distinct);
}

Result<HandValue> eval5_wild(std::span<const uint8_t> cards) {
  if (cards.size() != 5) return EngineError{"eval5 requires exactly five cards"};
  std::vector<uint8_t> naturals;
  for (uint8_t c : cards)
    if (c < 52) naturals.push_back(c);
  const size_t jokers = 5 - naturals.size();
  if (jokers == 0) return eval5_natural(cards);
  if (jokers > 2) return EngineError{"At most two jokers are supported"};

  std::vector<bool> used(52, false);
  for (uint8_t c : naturals) used[c] = true;
  std::optional<HandValue> best;
  auto offer = [&](const HandValue& v) {
    // Only a strictly higher score replaces the best, so on equal scores the earlier offer stays.
    if (!best || v.score > best->score) best = v;
  };

  std::vector<uint8_t> taken;
  // Gives each joker a rank in turn and evaluates the completed hand, at most 13 hands for one
  // joker and 169 for two. One suit per rank is enough for pairs, trips, full houses, quads and
  // plain straights. Hands that depend on the suit are offered separately below.
  std::function<void()> assign_rank = [&] {
    if (taken.size() == jokers) {
      std::vector<uint8_t> hand = naturals;
      hand.insert(hand.end(), taken.begin(), taken.end());
      Result<HandValue> v = eval5_natural(hand);
      // The hand now has five cards and no joker, so the Result holds a value and not an error.
      offer(std::get<HandValue>(v));
      return;
    }
    for (int rank = 0; rank < 13; ++rank) {
      int card = -1;
      // Takes the lowest suit still free for this rank. Both the natural cards and the other
      // joker's card are ruled out.
      for (int suit = 0; suit < 4 && card < 0; ++suit) {
        const int c = suit * 13 + rank;
        if (used[c]) continue;
        if (std::find(taken.begin(), taken.end(), c) != taken.end()) continue;
        card = c;
      }
      if (card < 0) continue;  // all four taken: no five of a kind
      taken.push_back(static_cast<uint8_t>(card));
      assign_rank();
      taken.pop_back();
    }
  };
  assign_rank();

  std::vector<int> ranks;
  for (uint8_t c : naturals) ranks.push_back(c % 13);
  std::vector<int> sorted_ranks = ranks;
  std::sort(sorted_ranks.begin(), sorted_ranks.end());
  // A straight needs five different ranks. Without this test 5-5-6-7 and a joker would fit a
  // window on ranks 3, 4 and 5 and pass for a straight with only one card to fill two gaps.
  const bool distinct = std::adjacent_find(sorted_ranks.begin(), sorted_ranks.end()) == sorted_ranks.end();
  bool one_suit = true;
  for (uint8_t c : naturals)
    if (c / 13 != naturals[0] / 13) one_suit = false;

  if (distinct) {
    std::vector<std::pair<std::vector<int>, int>> windows;
    for (int low = 0; low <= 8; ++low) windows.push_back({{low, low + 1, low + 2, low + 3, low + 4}, low + 4});
    windows.push_back({{12, 0, 1, 2, 3}, 3});
    // Several windows can fit, and the score settles which one wins. 9-T-Q with two jokers fits
    // those topped by the queen and the king, and the king gives 11 * 50625 + 3142366 = 3699241.
    for (const auto& [window, top] : windows) {
      bool applies = true;
      for (int r : ranks)
        if (std::find(window.begin(), window.end(), r) == window.end()) applies = false;
      if (!applies) continue;
      HandValue s;
      s.kickers = {top};
      // The constant is encode's result for category 4 without the top rank: 4 * 759375 + 2 *
      // 50625 + 3616, where 3616 is the four empty places. The straight flush constant below
      // follows the same way from category 8.
      s.score = top * 50625 + 3142366;
      s.category = 4;
      offer(s);
      if (one_suit) {
        HandValue sf;
        sf.kickers = {top};
        sf.score = top * 50625 + 6179866;
        sf.category = 8;
        offer(sf);
      }
    }
  }
  if (one_suit) {
    std::vector<int32_t> fill(ranks.begin(), ranks.end());
    // Jokers take the highest ranks the hand lacks. 2-7-K of one suit with two jokers gets the ace
    // and the queen, so the kickers are {12, 11, 10, 5, 0}.
    for (int r = 12; r >= 0 && fill.size() < 5; --r)
      if (std::find(ranks.begin(), ranks.end(), r) == ranks.end()) fill.push_back(r);
    std::sort(fill.begin(), fill.end(), std::greater<>());
    offer(make(5, fill));
  }
  if (!best) return EngineError{"no legal joker resolution"};
  return *best;
}

Result<HandValue> eval5(std::span<const uint8_t> cards) {
  return has_joker(cards) ? eval5_wild(cards) : eval5_natural(cards);
}

// Lists the k-element choices of 0..n-1 in lexicographic order, so (6, 2) starts 01, 02, 03 and
// ends with 45. Callers number sets by this order, so changing it would renumber them.
std::vector<std::vector<size_t>> combinations(size_t n, size_t k) {
  std::vector<std::vector<size_t>> out;
  if (n < k) return out;
  std::vector<size_t> current;
  std::function<void(size_t)> recurse = [&](size_t start) {
    if (current.size() == k) {
      out.push_back(current);
      return;
    }
    const size_t remaining = k - current.size();
    // Stops where too few indices are left to complete the choice, so no branch ends short of k.
    for (size_t i = start; i + remaining <= n; ++i) {
      current.push_back(i);
      recurse(i + 1);
      current.pop_back();
    }
  };
  recurse(0);
  return out;
}

namespace {
// Keeps the first strictly greater hand.
template <class Hands>
Result<HandValue> best_of(const Hands& hands) {
  std::optional<HandValue> best;
  for (const std::vector<uint8_t>& hand : hands) {
    Result<HandValue> v = has_joker(hand) ? eval5_wild(hand) : eval5_natural(hand);
    // One failing hand fails the whole search, even if a better legal hand was already found.
    if (auto* e = std::get_if<EngineError>(&v)) return *e;
    if (!best || std::get<HandValue>(v).score > best->score) best = std::get<HandValue>(v);
  }
  if (!best) return EngineError{"Omaha produced no hand"};
  return *best;
}
}  // namespace

Result<HandValue> best_from(std::span<const uint8_t> cards) {
  if (cards.size() < 5) return EngineError{"best_from requires at least five cards"};
  std::vector<std::vector<uint8_t>> hands;
  for (const auto& idx : combinations(cards.size(), 5)) {
    std::vector<uint8_t> hand;
    for (size_t i : idx) hand.push_back(cards[i]);
    hands.push_back(hand);
  }
  return best_of(hands);
}

Result<HandValue> best_holdem(std::span<const uint8_t> hole, std::span<const uint8_t> board) {
  std::vector<uint8_t> all(hole.begin(), hole.end());
  all.insert(all.end(), board.begin(), board.end());
  return best_from(all);
}

Result<HandValue> best_omaha(std::span<const uint8_t> hole, std::span<const uint8_t> board) {
  if (hole.size() != 4 || board.size() != 5) return EngineError{"Omaha requires four hole and five board cards"};
  std::vector<std::vector<uint8_t>> hands;
  // Exactly two hole cards and three board cards: 6 * 10 = 60 hands, with the hole pair in the
  // outer loop.
  for (const auto& h : combinations(4, 2))
    for (const auto& b : combinations(5, 3))
      hands.push_back({hole[h[0]], hole[h[1]], board[b[0]], board[b[1]], board[b[2]]});
  return best_of(hands);
}

}  // namespace taiwanese_engine::literal
