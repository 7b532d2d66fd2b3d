/*
 * Rates cards with heuristic strengths from 0 to 1 and uses them to choose one of the 105 splits
 * of a seven-card hand. choose_split works out seven Top, 21 pair and 35 quad values, and
 * best_split weighs three of them per split by the policy's formula. Card and pair strengths come
 * from one table built on first use; quad values are computed for each hand from their six pair
 * strengths. make_set turns a split number into a Set, in the order enumerate_sets lists them.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "jscompat/jscompat.hpp"
#include "policy_detail.hpp"
#include "splits_detail.hpp"
#include "taiwanese_engine/sets.hpp"

namespace taiwanese_engine {

namespace {

// Every code of 52 or more is the same joker to the strengths.
constexpr uint8_t strength_code(uint8_t c) noexcept { return c < 52 ? c : 52; }

struct StrengthTables {
  std::array<double, 53> top{};
  std::array<std::array<double, 53>, 53> pair{};
};

StrengthTables build_strengths() {
  StrengthTables t;
  for (int c = 0; c < 53; ++c) {
    // The ace gets 1.0, the king about 0.888 and the deuce about 0.085, so the joker sits just
    // under the ace.
    if (c == 52) {
      t.top[c] = 0.995;
    } else {
      const double x = (c % 13 + 2) / 14.0;
      t.top[c] = std::clamp(0.05 + 0.95 * std::pow(x, 1.7), 0.0, 1.0);
    }
    for (int d = 0; d < 53; ++d)
      t.pair[c][d] = holdem_potential(static_cast<uint8_t>(c), static_cast<uint8_t>(d));
  }
  return t;
}

// Built once, on the first call; C++ makes concurrent first callers wait. build_strengths must not
// call top_strength, which would re-enter this initialisation.
const StrengthTables& strengths() {
  static const StrengthTables t = build_strengths();
  return t;
}

Set make_set(std::span<const uint8_t> cards, const detail::Split& s, size_t index) {
  Set set;
  set.top = {cards[s.top]};
  set.mid = {cards[s.mid[0]], cards[s.mid[1]]};
  set.bot = {cards[s.bot[0]], cards[s.bot[1]], cards[s.bot[2]], cards[s.bot[3]]};
  set.index = index;
  set.top_mask = s.top_mask;
  set.mid_mask = s.mid_mask;
  set.bot_mask = s.bot_mask;
  return set;
}

const EngineError kSevenCards{"Exactly seven cards are required"};

}  // namespace

namespace detail {

double omaha_from_pairs(std::array<double, 6> p, const uint8_t* four) noexcept {
  // Descending, by a 12-comparator network: the same values as a full sort.
  constexpr uint8_t kNet[12][2] = {{0, 5}, {1, 3}, {2, 4}, {1, 2}, {3, 4}, {0, 3},
                                   {2, 5}, {0, 1}, {2, 3}, {4, 5}, {1, 2}, {3, 4}};
  for (const auto& [i, j] : kNet) {
    const double hi = std::max(p[i], p[j]), lo = std::min(p[i], p[j]);
    p[i] = hi;
    p[j] = lo;
  }
  // Rank masks of the naturals: held once or more, twice or more, ...
  uint32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0;
  int suit_count[4] = {};
  int naturals = 0, high = 0;
  for (int i = 0; i < 4; ++i) {
    if (four[i] >= 52) continue;
    const int rank = four[i] % 13;
    const uint32_t b = 1u << rank;
    // Highest mask first, so each line sees the state before this card. In reverse order a single
    // card would set all four masks.
    m4 |= m3 & b;
    m3 |= m2 & b;
    m2 |= m1 & b;
    m1 |= b;
    ++naturals;
    ++suit_count[four[i] / 13];
    high += rank >= 9;
  }
  // Sums in ascending rank order, as the terms are defined.
  double group = 0;
  // A pair adds 0.07, trips 0.13 and quads 0.18, so two pairs add 0.14. Jokers are in no mask and
  // form no group.
  for (uint32_t m = m2; m; m &= m - 1) {
    const uint32_t b = m & (~m + 1);
    group += (m4 & b) ? 0.18 : (m3 & b) ? 0.13 : 0.07;
  }
  const double g = std::min(group, 0.18);
  int distinct[4];
  int nd = 0;
  for (uint32_t m = m1; m; m &= m - 1) distinct[nd++] = std::countr_zero(m);
  double links = 0;
  // Ranks 6, 7, 8 and 9 give three gaps of 1 and two of 2: links is 3.9 and c is 0.0975. The ace
  // counts only as high, so it has no link to the deuce.
  for (int i = 0; i < nd; ++i)
    for (int j = i + 1; j < nd; ++j) {
      const int gap = distinct[j] - distinct[i];
      if (gap == 1) links += 1.0;
      if (gap == 2) links += 0.45;
    }
  const double c = std::min(0.025 * links, 0.12);
  const double r = 0.08 * (p[3] + p[4] + p[5]);
  int suited = 0;
  for (int s = 0; s < 4; ++s) suited += suit_count[s] >= 2;
  const double d = std::min(0.065 * suited, 0.14);
  // The last three pairs share a weight of 0.08 as an average. Floating-point sums depend on their
  // grouping, so moving the parentheses can change the last bits and with them the winner of a
  // near tie.
  double raw = ((4 - naturals) * 0.16 + (d + c)) + ((r / 3 + (p[2] * 0.14 + (p[0] * 0.42 + p[1] * 0.24))) + g);
  if (high >= 3) raw = raw + 0.05;
  return std::clamp(raw, 0.0, 1.0);
}

namespace {

template <Policy P>
double value_of(double t, double m, double b) noexcept {
  // The weakest row counts a second time through w, which favours splits with no poor row.
  const double w = std::min(t, std::min(m, b));
  if constexpr (P == Policy::HomeRun) {
    return (3.2 * w + (2.8 * b + (1.65 * m + 0.8 * t))) + 1.2 * ((t * m) * b);
  } else if constexpr (P == Policy::Bottom) {
    return 0.8 * w + (4.3 * b + (1.35 * m + 0.65 * t));
  } else {
    return (1.9 * w + (3 * b + (t + (m + m)))) + 0.7 * ((t * m) * b);
  }
}

// The first split of greatest value.
template <Policy P>
uint8_t best_split(const double* top, const double* pair, const double* bottom) noexcept {
  double best = -std::numeric_limits<double>::infinity();
  uint8_t chosen = 0;
  for (uint8_t s = 0; s < 105; ++s) {
    const Split& split = kSplits.splits[s];
    const double v = value_of<P>(top[split.top], pair[split.mid_pair], bottom[split.bot_quad]);
    if (v > best) {
      best = v;
      chosen = s;
    }
  }
  return chosen;
}

}  // namespace

// Needs seven codes at cards. Random returns before any strength is read. The other policies value
// each pair and quad once, since a pair lies in ten quads and a quad serves three splits.
uint8_t choose_split(const uint8_t* cards, Policy policy) noexcept {
  if (policy == Policy::Random)
    return static_cast<uint8_t>(jscompat::card_hash(std::span<const uint8_t>(cards, 7)) % 105u);
  const StrengthTables& st = strengths();
  uint8_t code[7];
  double top[7];
  for (int i = 0; i < 7; ++i) {
    code[i] = strength_code(cards[i]);
    top[i] = st.top[code[i]];
  }
  double pair[21];
  for (int k = 0; k < 21; ++k) pair[k] = st.pair[code[kSplits.pairs[k][0]]][code[kSplits.pairs[k][1]]];
  double bottom[35];
  for (int q = 0; q < 35; ++q) {
    std::array<double, 6> p;
    for (int k = 0; k < 6; ++k) p[k] = pair[kSplits.quad_pairs[q][k]];
    const auto& pos = kSplits.quads[q];
    const uint8_t four[4] = {cards[pos[0]], cards[pos[1]], cards[pos[2]], cards[pos[3]]};
    bottom[q] = omaha_from_pairs(p, four);
  }
  switch (policy) {
    case Policy::HomeRun:
      return best_split<Policy::HomeRun>(top, pair, bottom);
    case Policy::Bottom:
      return best_split<Policy::Bottom>(top, pair, bottom);
    default:
      return best_split<Policy::Balanced>(top, pair, bottom);
  }
}

}  // namespace detail

Result<std::vector<Set>> enumerate_sets(std::span<const uint8_t> cards) {
  if (cards.size() != 7) return kSevenCards;
  std::vector<Set> sets;
  sets.reserve(105);
  for (size_t i = 0; i < 105; ++i) sets.push_back(make_set(cards, detail::kSplits.splits[i], i));
  return sets;
}

Result<Set> choose_opponent_set(std::span<const uint8_t> cards, Policy policy) {
  if (cards.size() != 7) return kSevenCards;
  const uint8_t s = detail::choose_split(cards.data(), policy);
  return make_set(cards, detail::kSplits.splits[s], s);
}

double top_strength(uint8_t card) { return strengths().top[strength_code(card)]; }

// Card order does not matter. A joker gives 0.88 with a deuce and 0.99 with an ace; natural pairs
// run from 0.54 for deuces to 0.98 for aces.
double holdem_potential(uint8_t c1, uint8_t c2) {
  const bool j1 = c1 >= 52, j2 = c2 >= 52;
  if (j1 != j2) return std::min((j1 ? c2 : c1) % 13 * 0.11 / 12 + 0.88, 1.0);
  if (j1) return 0.998;
  const int hi = std::max(c1 % 13, c2 % 13), lo = std::min(c1 % 13, c2 % 13);
  if (hi == lo) return std::min(hi / 12.0 * 0.44 + 0.54, 1.0);
  // Suited ace and king start at about 0.763, then gain 0.065, 0.075 for adjacent ranks, 0.05 and
  // 0.035, ending near 0.988.
  double h = (hi / 12.0 * 0.48 + 0.1) + lo / 12.0 * 0.2;
  if (c1 / 13 == c2 / 13) h += 0.065;
  const int gap = hi - lo - 1;
  if (gap == 0) h += 0.075;
  if (gap == 1) h += 0.045;
  if (gap == 2) h += 0.018;
  if (lo >= 8) h += 0.05;
  if (hi == 12) h += 0.035;
  return std::clamp(h, 0.0, 1.0);
}

double omaha_potential(std::span<const uint8_t, 4> cards) {
  std::array<double, 6> p;
  int k = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) p[k++] = holdem_potential(cards[i], cards[j]);
  return detail::omaha_from_pairs(p, cards.data());
}

}  // namespace taiwanese_engine
