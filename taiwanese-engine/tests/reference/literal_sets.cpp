/*
 * Lists the 105 ways to split seven cards into rows of one, two and four, and picks one for an
 * opponent under a policy. Each row gets a strength from 0 to 1 by a fixed formula, and the policy
 * weighs the three into one value; the random policy skips this and uses a hash of the hand. Tests
 * compare the strengths exactly, so the grouping of the floating-point sums is part of the result.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "jscompat/jscompat.hpp"
#include "reference/literal.hpp"

namespace taiwanese_engine::literal {

Result<std::vector<Set>> enumerate_sets(std::span<const uint8_t> cards) {
  if (cards.size() != 7) return EngineError{"Exactly seven cards are required"};
  std::vector<Set> sets;
  for (size_t t = 0; t < 7; ++t) {
    std::vector<size_t> remaining;
    for (size_t p = 0; p < 7; ++p)
      if (p != t) remaining.push_back(p);
    const auto pairs = combinations(6, 2);
    for (size_t pn = 0; pn < pairs.size(); ++pn) {
      Set s;
      // Runs from 0 to 104, with 15 middle pairs per top card. For t = 2 and pn = 3 the pair {0,
      // 4} of the remaining positions means cards 0 and 5. That gives index 33, top mask 4, middle
      // mask 33 and bottom mask 127 ^ 4 ^ 33 = 90, which is positions 1, 3, 4 and 6.
      s.index = t * 15 + pn;
      s.top_mask = static_cast<uint8_t>(1u << t);
      s.mid_mask = static_cast<uint8_t>((1u << remaining[pairs[pn][0]]) | (1u << remaining[pairs[pn][1]]));
      s.bot_mask = static_cast<uint8_t>(0x7F ^ s.top_mask ^ s.mid_mask);
      s.top = {cards[t]};
      s.mid = {cards[remaining[pairs[pn][0]]], cards[remaining[pairs[pn][1]]]};
      for (size_t p = 0; p < 7; ++p)
        if (s.bot_mask & (1u << p)) s.bot.push_back(cards[p]);
      sets.push_back(s);
    }
  }
  return sets;
}

double top_strength(uint8_t card) {
  // A joker sits just below an ace, for which x is 1 and the formula reaches 1.0.
  if (card >= 52) return 0.995;
  const double x = (card % 13 + 2) / 14.0;
  const double t = 0.05 + 0.95 * std::pow(x, 1.7);
  return std::min(std::max(t, 0.0), 1.0);
}

double holdem_potential(uint8_t c1, uint8_t c2) {
  const int jokers = (c1 >= 52) + (c2 >= 52);
  if (jokers == 1) {
    const int r = (c1 >= 52 ? c2 : c1) % 13;
    // Rises with the natural card, from 0.88 beside a deuce to 0.99 beside an ace.
    return std::min(r * 0.11 / 12 + 0.88, 1.0);
  }
  if (jokers == 2) return 0.998;
  const int hi = std::max(c1 % 13, c2 % 13);
  const int lo = std::min(c1 % 13, c2 % 13);
  if (hi == lo) return std::min(hi / 12.0 * 0.44 + 0.54, 1.0);
  // For suited A-K this is 0.58 + 0.183 = 0.763. Suited adds 0.065, touching ranks 0.075, both ten
  // or better 0.05 and the ace 0.035, for about 0.988.
  double h = (hi / 12.0 * 0.48 + 0.1) + lo / 12.0 * 0.2;
  if (c1 / 13 == c2 / 13) h = h + 0.065;
  // Pairs have already returned, so the gap is never negative. The ace counts as high only: A-2
  // has a gap of 11 and earns nothing here.
  const int gap = hi - lo - 1;
  if (gap == 0) h = h + 0.075;
  else if (gap == 1) h = h + 0.045;
  else if (gap == 2) h = h + 0.018;
  if (hi >= 8 && lo >= 8) h = h + 0.05;
  if (hi == 12) h = h + 0.035;
  return std::min(std::max(h, 0.0), 1.0);
}

// Expects exactly four cards. It blends the strengths of the six possible hole pairs, best first,
// with bonuses for paired ranks, near ranks, doubled suits, jokers and high cards.
double omaha_potential(const std::vector<uint8_t>& cards) {
  std::vector<double> p;
  for (const auto& pair : combinations(4, 2)) p.push_back(holdem_potential(cards[pair[0]], cards[pair[1]]));
  std::sort(p.begin(), p.end(), std::greater<>());
  std::vector<uint8_t> naturals;
  for (uint8_t c : cards)
    if (c < 52) naturals.push_back(c);
  const int s = static_cast<int>(naturals.size());
  const int j = 4 - s;
  std::vector<int> per_rank(13, 0), per_suit(4, 0);
  for (uint8_t c : naturals) {
    per_rank[c % 13] += 1;
    per_suit[c / 13] += 1;
  }
  double g = 0;
  for (int r = 0; r < 13; ++r) {
    if (per_rank[r] == 2) g += 0.07;
    if (per_rank[r] == 3) g += 0.13;
    if (per_rank[r] == 4) g += 0.18;
  }
  g = std::min(g, 0.18);
  std::vector<int> distinct;
  for (int r = 0; r < 13; ++r)
    if (per_rank[r] > 0) distinct.push_back(r);
  double total = 0;
  // Compares all pairs of distinct ranks, not just neighbours. 9-8-7-6 has three steps of one and
  // two of two, so total is 3.9 and c is 0.0975.
  for (size_t a = 0; a < distinct.size(); ++a)
    for (size_t b = a + 1; b < distinct.size(); ++b) {
      if (distinct[b] - distinct[a] == 1) total += 1.0;
      if (distinct[b] - distinct[a] == 2) total += 0.45;
    }
  const double c = std::min(0.025 * total, 0.12);
  const double r = p.size() >= 4 ? 0.08 * (p[3] + p[4] + p[5]) : 0.0;
  int suits = 0;
  // Three or four cards of a suit count the same as two, so only a second doubled suit raises the
  // sum, to 0.13.
  for (int n : per_suit)
    if (n >= 2) ++suits;
  const double d = std::min(0.065 * suits, 0.14);
  // The brackets fix the order of the additions. Regrouping them can change the last bits and with
  // them a close choice between sets.
  double raw = (j * 0.16 + (d + c)) + ((r / 3 + (p[2] * 0.14 + (p[0] * 0.42 + p[1] * 0.24))) + g);
  int high = 0;
  // Rank 9 is the jack. Jokers are not in naturals, so they do not count towards the three high
  // cards.
  for (uint8_t n : naturals)
    if (n % 13 >= 9) ++high;
  if (high >= 3) raw = raw + 0.05;
  return std::min(std::max(raw, 0.0), 1.0);
}

Result<Set> choose_opponent_set(std::span<const uint8_t> cards, Policy policy) {
  Result<std::vector<Set>> sets = enumerate_sets(cards);
  if (auto* e = std::get_if<EngineError>(&sets)) return *e;
  const std::vector<Set>& all = std::get<std::vector<Set>>(sets);
  // Not a fresh draw: the choice comes from the cards alone, so it uses up nothing from the
  // sample's generator.
  if (policy == Policy::Random) return all[jscompat::card_hash(cards) % 105u];
  double best = -std::numeric_limits<double>::infinity();
  size_t chosen = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const Set& s = all[i];
    const double t = top_strength(s.top[0]);
    const double m = holdem_potential(s.mid[0], s.mid[1]);
    const double b = omaha_potential(s.bot);
    // The weakest row gets its own weight under all three scoring policies, which favours balanced
    // splits, least so for Bottom.
    const double w = std::min(t, std::min(m, b));
    double v;
    if (policy == Policy::HomeRun)
      v = (3.2 * w + (2.8 * b + (1.65 * m + 0.8 * t))) + 1.2 * ((t * m) * b);
    else if (policy == Policy::Bottom)
      v = 0.8 * w + (4.3 * b + (1.35 * m + 0.65 * t));
    else
      v = (1.9 * w + (3 * b + (t + (m + m)))) + 0.7 * ((t * m) * b);
    // Strictly greater, so among equal values the set with the lowest index is kept.
    if (v > best) {
      best = v;
      chosen = i;
    }
  }
  return all[chosen];
}

}  // namespace taiwanese_engine::literal
