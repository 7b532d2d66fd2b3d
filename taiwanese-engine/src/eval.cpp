/*
 * Turns five cards into one integer score and searches larger card sets for the highest one. The
 * public evaluators and searches all go through hand_score, which counts jokers and repeated
 * codes, then picks the fast scorer or one of the step-by-step routines here. Searches compare
 * plain integers and call decode once at the end, so category and kickers are rebuilt only for the
 * winning hand. Apart from the running best inside a call there is no mutable state, and an error
 * from any candidate hand ends the whole search.
 */
#include "taiwanese_engine/eval.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "eval_detail.hpp"
#include "score5_detail.hpp"

namespace taiwanese_engine {

namespace {

// Powers of 15, highest first: index 0 weighs the category, 1 to 5 the kicker positions. A digit
// is at most 14 (an ace, 12 + 2), so no kicker can carry into the position above it.
constexpr int64_t kDigit[6] = {759375, 50625, 3375, 225, 15, 1};

// A pair of aces with K Q J has kickers 12, 11, 10, 9, hence digits 14, 13, 12, 11 and 1 for the
// empty place: 759375 + 708750 + 43875 + 2700 + 165 + 1 = 1514866.
int64_t encode(int category, const int32_t* kickers, size_t n) {
  int64_t s = category * kDigit[0];
  for (size_t i = 0; i < 5; ++i) s += (i < n ? kickers[i] + 2 : 1) * kDigit[i + 1];
  return s;
}

// Inverse of encode. Absent kickers are the trailing digits of value 1, so the first digit below 2
// ends the list.
HandValue decode(int64_t score) {
  HandValue v;
  v.score = score;
  v.category = static_cast<uint8_t>(score / kDigit[0]);
  for (size_t i = 1; i <= 5; ++i) {
    const int64_t d = score / kDigit[i] % 15;
    if (d < 2) break;
    v.kickers.push_back(static_cast<int32_t>(d - 2));
  }
  return v;
}

// The step-by-step evaluation of five natural codes, for hands that repeat a code (the
// fast scorer assumes distinct cards).
int64_t general_natural(const uint8_t* c) {
  int ranks[13] = {};
  int suits[4] = {};
  for (int i = 0; i < 5; ++i) {
    ++ranks[c[i] % 13];
    ++suits[c[i] / 13];
  }
  struct Group {
    int count, rank;
  };
  Group groups[5];
  int32_t distinct[5];
  size_t ng = 0;
  for (int r = 12; r >= 0; --r)
    if (ranks[r]) {
      distinct[ng] = r;
      groups[ng++] = {ranks[r], r};
    }
  // Groups were added from ace down, and the stable sort keeps that order among equal counts: K K
  // 4 4 A becomes K, 4, A, ready to be used as kickers.
  std::stable_sort(groups, groups + ng, [](const Group& a, const Group& b) { return a.count > b.count; });
  int top = -1;
  // Five different ranks whose extremes are 4 apart must be consecutive.
  if (ng == 5 && distinct[0] - distinct[4] == 4) top = distinct[0];
  // The wheel: A 5 4 3 2 has ranks 12, 3, 2, 1, 0. With five distinct ranks, a second of 3 and a
  // last of 0 fix the ones between.
  if (ng == 5 && distinct[0] == 12 && distinct[1] == 3 && distinct[4] == 0) top = 3;
  const bool flush = std::find(suits, suits + 4, 5) != suits + 4;
  const int first = groups[0].count;
  // Repeated codes can leave a single rank, in which case there is no second group to read.
  const int second = ng > 1 ? groups[1].count : 0;
  int32_t k[5];
  size_t nk = 0;
  auto singles = [&](int32_t lead) {
    k[nk++] = lead;
    for (size_t g = 0; g < ng; ++g)
      if (groups[g].count == 1) k[nk++] = groups[g].rank;
  };
  int cat;
  // The tests run from strong to weak because repeated codes let one hand meet several of them: a
  // one-suit hand can also be a full house or quads, which must be found before the flush.
  if (top >= 0 && flush) {
    cat = kStraightFlush;
    k[nk++] = top;
  } else if (first == 3 && second == 2) {
    cat = kFullHouse;
    k[nk++] = groups[0].rank;
    k[nk++] = groups[1].rank;
  } else if (first == 4) {
    cat = kQuads;
    k[nk++] = groups[0].rank;
    k[nk++] = groups[1].rank;
  } else if (flush) {
    cat = kFlush;
    // A flush that repeats a code has fewer than five ranks: Ah Ah Kh 9h 4h gives four kickers,
    // and encode fills the fifth place with 1.
    nk = ng;
    std::copy(distinct, distinct + ng, k);
  } else if (top >= 0) {
    cat = kStraight;
    k[nk++] = top;
  } else if (first == 2 && second == 2) {
    cat = kTwoPair;
    k[nk++] = groups[0].rank;
    k[nk++] = groups[1].rank;
    if (ng > 2) k[nk++] = groups[2].rank;
  } else if (first == 2) {
    cat = kPair;
    singles(groups[0].rank);
  } else if (first == 3) {
    cat = kTrips;
    singles(groups[0].rank);
  } else {
    cat = kHighCard;
    nk = ng;
    std::copy(distinct, distinct + ng, k);
  }
  return encode(cat, k, nk);
}

// The joker search step by step, for hands whose naturals repeat a code: every rank for
// each joker (in the first free suit), every straight window and the flush fill.
int64_t general_wild(const uint8_t* c) {
  // Naturals fill the front of the hand and each joker gets a slot behind them, so the search
  // rewrites only the tail.
  uint8_t hand[5];
  size_t nn = 0;
  std::array<bool, 52> used{};
  for (int i = 0; i < 5; ++i)
    if (c[i] < 52) {
      hand[nn++] = c[i];
      used[c[i]] = true;
    }
  const size_t jokers = 5 - nn;
  int64_t best = -1;
  // Which free suit is taken doesn't matter for pairs, trips and the like; flushes are covered
  // separately below.
  auto first_free = [&](int rank) -> int {
    for (int s = 0; s < 4; ++s)
      if (!used[s * 13 + rank]) return s * 13 + rank;
    return -1;
  };
  auto assign = [&](auto&& self, size_t j) -> void {
    // All slots are filled, so the hand is natural now. One joker leads to at most 13 such hands,
    // two to at most 169.
    if (j == jokers) {
      best = std::max(best, general_natural(hand));
      return;
    }
    for (int r = 0; r < 13; ++r) {
      const int card = first_free(r);
      if (card < 0) continue;
      used[card] = true;
      hand[nn + j] = static_cast<uint8_t>(card);
      self(self, j + 1);
      used[card] = false;
    }
  };
  // Naturals are marked in `used` for the whole search; jokers only while assigned.
  assign(assign, 0);
  uint32_t mask = 0;
  bool repeated = false, one_suit = true;
  for (size_t i = 0; i < nn; ++i) {
    const uint32_t bit = 1u << (hand[i] % 13);
    repeated |= (mask & bit) != 0;
    mask |= bit;
    one_suit &= hand[i] / 13 == hand[0] / 13;
  }
  // Two naturals of one rank leave too few different ranks for a straight, whatever the jokers
  // become.
  if (!repeated) {
    const int w = detail::kScore.window[mask];
    // Every window holding the ranks offers a straight; the highest is the best.
    if (w >= 0) best = std::max<int64_t>(best, one_suit ? detail::straight_flush(w) : detail::straight(w));
  }
  // The jokers take the highest ranks the naturals lack. Kh Kh 4h with two jokers adds A and Q,
  // giving A K K Q 4 after the sort.
  if (one_suit) {
    int32_t k[5];
    size_t nk = 0;
    for (size_t i = 0; i < nn; ++i) k[nk++] = hand[i] % 13;
    for (int r = 12; nk < 5; --r)
      if (!(mask & (1u << r))) k[nk++] = r;
    std::sort(k, k + 5, std::greater<>());
    best = std::max(best, encode(kFlush, k, 5));
  }
  return best;
}

}  // namespace

namespace detail {

Result<int64_t> hand_score(const uint8_t* c) {
  int jokers = 0;
  uint64_t seen = 0;
  bool repeated = false;
  for (int i = 0; i < 5; ++i) {
    // Jokers skip the repeat check, so two jokers with the same code don't count as a repeat. It
    // also keeps the shift below 52.
    if (c[i] >= 52) {
      ++jokers;
      continue;
    }
    const uint64_t bit = uint64_t{1} << c[i];
    repeated |= (seen & bit) != 0;
    seen |= bit;
  }
  // Rejected before either scorer runs, so both can rely on at least three naturals.
  if (jokers > 2) return EngineError{"At most two jokers are supported"};
  if (!repeated) return int64_t{score5(c)};
  return jokers == 0 ? general_natural(c) : general_wild(c);
}

}  // namespace detail

Result<HandValue> eval5_wild(std::span<const uint8_t> cards) {
  if (cards.size() != 5) return EngineError{"eval5 requires exactly five cards"};
  Result<int64_t> s = detail::hand_score(cards.data());
  if (auto* e = std::get_if<EngineError>(&s)) return *e;
  return decode(std::get<int64_t>(s));
}

Result<HandValue> eval5_natural(std::span<const uint8_t> cards) { return eval5_wild(cards); }

Result<HandValue> eval5(std::span<const uint8_t> cards) { return eval5_wild(cards); }

Result<HandValue> best_from(std::span<const uint8_t> cards) {
  if (cards.size() < 5) return EngineError{"best_from requires at least five cards"};
  int64_t best = -1;
  uint8_t hand[5];
  // Seven cards give 21 hands. A joker is resolved within its own five cards, so it may stand for
  // a card left out of that hand. Three jokers among the cards make some subset fail, and with it
  // the whole call.
  for (const std::vector<size_t>& idx : combinations(cards.size(), 5)) {
    for (size_t i = 0; i < 5; ++i) hand[i] = cards[idx[i]];
    Result<int64_t> s = detail::hand_score(hand);
    if (auto* e = std::get_if<EngineError>(&s)) return *e;
    best = std::max(best, std::get<int64_t>(s));
  }
  return decode(best);
}

Result<HandValue> best_holdem(std::span<const uint8_t> hole, std::span<const uint8_t> board) {
  // Only the combined count is checked, by best_from; the hand may use any number of hole cards,
  // even none.
  std::vector<uint8_t> all(hole.begin(), hole.end());
  all.insert(all.end(), board.begin(), board.end());
  return best_from(all);
}

Result<HandValue> best_omaha(std::span<const uint8_t> hole, std::span<const uint8_t> board) {
  if (hole.size() != 4 || board.size() != 5) return EngineError{"Omaha requires four hole and five board cards"};
  int64_t best = -1;
  uint8_t hand[5];
  // 6 hole pairs times 10 board triples make 60 hands.
  for (const std::vector<size_t>& h : combinations(4, 2))
    for (const std::vector<size_t>& b : combinations(5, 3)) {
      hand[0] = hole[h[0]];
      hand[1] = hole[h[1]];
      for (size_t i = 0; i < 3; ++i) hand[2 + i] = board[b[i]];
      Result<int64_t> s = detail::hand_score(hand);
      if (auto* e = std::get_if<EngineError>(&s)) return *e;
      best = std::max(best, std::get<int64_t>(s));
    }
  if (best < 0) return EngineError{"Omaha produced no hand"};
  return decode(best);
}

std::vector<std::vector<size_t>> combinations(size_t n, size_t k) {
  std::vector<std::vector<size_t>> out;
  // Without this the unsigned subtraction below would wrap around.
  if (n < k) return out;
  std::vector<size_t> current;
  current.reserve(k);
  auto extend = [&](auto&& self, size_t from) -> void {
    if (current.size() == k) {
      out.push_back(current);
      return;
    }
    // For n = 5 and k = 3 the first place stops at 2, since 3 and 4 must remain for the other two.
    const size_t last = n - (k - current.size());  // leaves room for the places after this one
    for (size_t i = from; i <= last; ++i) {
      current.push_back(i);
      self(self, i + 1);
      current.pop_back();
    }
  };
  extend(extend, 0);
  return out;
}

std::vector<uint8_t> deck_array(uint32_t jokers) {
  std::vector<uint8_t> deck;
  deck.reserve(54);
  for (uint8_t c = 0; c < 52; ++c) deck.push_back(c);
  if (jokers >= 1) deck.push_back(52);
  if (jokers >= 2) deck.push_back(53);
  return deck;
}

}  // namespace taiwanese_engine
