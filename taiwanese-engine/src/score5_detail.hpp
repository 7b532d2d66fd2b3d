// The solver's five-card scorer: hand scores (HandValue::score) without kickers lists.
//
// A hand is gathered into an accumulator of rank masks (m1: ranks held once or more, m2:
// twice or more, ...), the AND of the naturals' suit bits and the number of jokers, so a
// hand can be built from shared parts (board triples and quads plus hole cards). The score
// is then read from the masks: a 13-bit table gives the kicker digits of a rank mask and
// another the best straight window that holds a mask. With jokers the best legal
// completion is read off directly: a joker never duplicates a held card and never makes
// five of a kind, so suited naturals take the best straight flush or else the highest
// flush, and otherwise the jokers join the largest rank group or fill a straight.
//
// Valid only for hands whose natural codes are distinct and that hold at most two jokers;
// the public evaluators send every other hand down the step-by-step path.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "taiwanese_engine/eval.hpp"

namespace taiwanese_engine::detail {

inline constexpr int32_t kCat = 759375;  // 15^5: one category
inline constexpr int32_t kD1 = 50625;    // the first kicker digit
inline constexpr int32_t kD2 = 3375;
inline constexpr int32_t kD3 = 225;

struct ScoreTables {
  // The kicker digits of a rank mask, highest rank first from digit 1, absent digits 1.
  std::array<int32_t, 8192> kick{};
  // The top of the highest straight window (the wheel last, top 3) holding every rank
  // of the mask; -1 when none does.
  std::array<int8_t, 8192> window{};
  // Per card code: its rank bit (0 for a joker), its suit bit (all four for a joker) and
  // whether it is a joker.
  std::array<uint16_t, 256> rank_bit{};
  std::array<uint8_t, 256> suit_bit{};
  std::array<uint8_t, 256> joker{};
};

constexpr ScoreTables make_score_tables() {
  ScoreTables t;
  constexpr int32_t pow15[5] = {kD1, kD2, kD3, 15, 1};
  for (uint32_t m = 0; m < 8192; ++m) {
    int32_t v = 0;
    int pos = 0;
    for (int r = 12; r >= 0 && pos < 5; --r)
      if (m & (1u << r)) v += (r + 2) * pow15[pos++];
    for (; pos < 5; ++pos) v += pow15[pos];
    t.kick[m] = v;
    int8_t w = -1;
    for (int low = 8; low >= 0 && w < 0; --low)
      if ((m & ~(0x1Fu << low)) == 0) w = static_cast<int8_t>(low + 4);
    if (w < 0 && (m & ~0x100Fu) == 0) w = 3;
    t.window[m] = w;
  }
  for (int c = 0; c < 256; ++c) {
    const bool j = c >= 52;
    t.rank_bit[c] = j ? 0 : static_cast<uint16_t>(1u << (c % 13));
    t.suit_bit[c] = j ? 0xF : static_cast<uint8_t>(1u << (c / 13));
    t.joker[c] = j ? 1 : 0;
  }
  return t;
}

inline constexpr ScoreTables kScore = make_score_tables();

struct Acc {
  uint32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0;
  uint32_t suits = 0xF;
  uint32_t jokers = 0;

  constexpr void add(uint8_t c) noexcept {
    const uint32_t b = kScore.rank_bit[c];
    m4 |= m3 & b;
    m3 |= m2 & b;
    m2 |= m1 & b;
    m1 |= b;
    suits &= kScore.suit_bit[c];
    jokers += kScore.joker[c];
  }
  constexpr Acc plus(uint8_t c) const noexcept {
    Acc a = *this;
    a.add(c);
    return a;
  }
};

constexpr int top_rank(uint32_t mask) noexcept { return std::bit_width(mask) - 1; }

constexpr int32_t straight(int top) noexcept { return 4 * kCat + (top + 2) * kD1 + 3616; }
constexpr int32_t straight_flush(int top) noexcept { return 8 * kCat + (top + 2) * kD1 + 3616; }
constexpr int32_t flush(uint32_t ranks) noexcept { return 5 * kCat + kScore.kick[ranks]; }
constexpr int32_t quads(int q, int kicker) noexcept {
  return 7 * kCat + (q + 2) * kD1 + (kicker + 2) * kD2 + 241;
}
constexpr int32_t full_house(int t, int p) noexcept {
  return 6 * kCat + (t + 2) * kD1 + (p + 2) * kD2 + 241;
}
// A group rank followed by the other ranks as kickers (pair: three, trips: two).
constexpr int32_t grouped(int category, int rank, uint32_t rest) noexcept {
  return category * kCat + (rank + 2) * kD1 + kScore.kick[rest] / 15;
}
constexpr int32_t two_pair(uint32_t pairs, int kicker) noexcept {
  return 2 * kCat + kScore.kick[pairs] + (kicker + 1) * kD3;
}
constexpr int best_other(int rank) noexcept { return rank == 12 ? 11 : 12; }

constexpr int32_t natural_score(const Acc& a) noexcept {
  if (a.m2 == 0) {
    const int w = kScore.window[a.m1];
    if (a.suits) return w >= 0 ? straight_flush(w) : flush(a.m1);
    return w >= 0 ? straight(w) : kScore.kick[a.m1];
  }
  if (a.m4) return quads(top_rank(a.m4), top_rank(a.m1 & ~a.m4));
  if (a.m3) {
    const uint32_t pair = a.m2 & ~a.m3;
    if (pair) return full_house(top_rank(a.m3), top_rank(pair));
    return grouped(kTrips, top_rank(a.m3), a.m1 & ~a.m3);
  }
  if (a.m2 & (a.m2 - 1)) return two_pair(a.m2, top_rank(a.m1 & ~a.m2));
  return grouped(kPair, top_rank(a.m2), a.m1 & ~a.m2);
}

constexpr uint32_t flush_fill(uint32_t ranks) noexcept {
  for (int r = 12; std::popcount(ranks) < 5; --r) ranks |= 1u << r;
  return ranks;
}

constexpr int32_t wild_score(const Acc& a) noexcept {
  if (a.suits) {
    const int w = kScore.window[a.m1];
    return w >= 0 ? straight_flush(w) : flush(flush_fill(a.m1));
  }
  if (a.jokers == 1) {
    if (a.m4) return quads(top_rank(a.m4), best_other(top_rank(a.m4)));
    if (a.m3) return quads(top_rank(a.m3), top_rank(a.m1 & ~a.m3));
    if (a.m2 & (a.m2 - 1)) return full_house(top_rank(a.m2), std::countr_zero(a.m2));
    if (a.m2) return grouped(kTrips, top_rank(a.m2), a.m1 & ~a.m2);
    const int w = kScore.window[a.m1];
    if (w >= 0) return straight(w);
    const int high = top_rank(a.m1);
    return grouped(kPair, high, a.m1 & ~(1u << high));
  }
  if (a.m3) return quads(top_rank(a.m3), best_other(top_rank(a.m3)));
  if (a.m2) return quads(top_rank(a.m2), top_rank(a.m1 & ~a.m2));
  const int w = kScore.window[a.m1];
  if (w >= 0) return straight(w);
  const int high = top_rank(a.m1);
  return grouped(kTrips, high, a.m1 & ~(1u << high));
}

constexpr int32_t score(const Acc& a) noexcept {
  return a.jokers == 0 ? natural_score(a) : wild_score(a);
}

inline int32_t score5(const uint8_t* c) noexcept {
  Acc a;
  for (int i = 0; i < 5; ++i) a.add(c[i]);
  return score(a);
}

}  // namespace taiwanese_engine::detail
