// Literal row evaluation: rank slots as doubles with NaN for missing cards, exactly as
// the rules are written. Slow on purpose; the fast evaluators are checked against it.
#include "reference/literal.hpp"

#include <algorithm>
#include <cmath>

namespace ofc_engine::literal {

using ofc_engine::Card;
using ofc_engine::High5;
using ofc_engine::Top3;
using ofc_engine::eval::RankGroup;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int64_t pow16(int e) {
  int64_t p = 1;
  for (int i = 0; i < e; ++i) p *= 16;
  return p;
}

// An absent card reads as rank 0 here, the same as a deuce; only the NaN slots and empty ranks
// tell the two apart.
int32_t conv(double slot) { return std::isnan(slot) ? 0 : static_cast<int32_t>(slot); }
int32_t conv(const std::optional<int32_t>& r) { return r ? *r : 0; }

// What the five-card evaluators share: ranks sorted high to low with NaN at the end, and the
// groups built from them. present counts real cards, at most five.
struct Common {
  std::array<double, 5> slots;
  bool flush = false;
  std::vector<RankGroup> groups;
  size_t present = 0;
};

// Reads at most five cards and takes rank as card % 13 and suit as card / 13, so jokers must have
// been replaced before this point.
Common common(std::span<const Card> cards) {
  Common c;
  size_t n = std::min<size_t>(cards.size(), 5);
  c.present = n;
  for (size_t i = 0; i < 5; ++i) c.slots[i] = i < n ? static_cast<double>(cards[i] % 13) : kNaN;
  // Insertion sort: a slot moves left only when it is not NaN and greater than its
  // neighbour.
  for (size_t i = 1; i < 5; ++i) {
    size_t j = i;
    while (j > 0 && !std::isnan(c.slots[j]) &&
           (std::isnan(c.slots[j - 1]) || c.slots[j] > c.slots[j - 1])) {
      std::swap(c.slots[j], c.slots[j - 1]);
      --j;
    }
  }
  int s = n > 0 ? cards[0] / 13 : 0;
  bool all = true;
  for (size_t i = 0; i < n; ++i)
    if (cards[i] / 13 != s) all = false;
  // A full row needs one shared suit. A shorter row passes only when all its cards are in suit 0,
  // and an empty row passes too.
  c.flush = all && (n == 5 || s == 0);
  c.groups = rank_groups_js(c.slots);
  return c;
}

// Packs category and tiebreaks as base-16 digits so that comparing keys compares hands. Each rank
// is stored plus one, which keeps a deuce apart from an unused place. A pair of aces with king,
// queen, jack has tiebreaks 12, 11, 10, 9 and gives 0x1DCBA0.
int64_t key5(int32_t cat, const ofc_engine::RankList& tb) {
  int64_t k = cat * pow16(5);
  for (size_t i = 0; i < tb.size(); ++i) k += (tb[i] + 1) * pow16(4 - static_cast<int>(i));
  return k;
}

// The group rank of index i, 0 when the group does not exist.
int32_t g(const Common& c, size_t i) { return i < c.groups.size() ? conv(c.groups[i].rank) : 0; }
int32_t cnt(const Common& c, size_t i) { return i < c.groups.size() ? c.groups[i].count : 0; }

ofc_engine::RankList five_slots(const Common& c) {
  ofc_engine::RankList l;
  for (double s : c.slots) l.push_back(conv(s));
  return l;
}

}  // namespace

// Expects slots already sorted, since only neighbours are merged. Each absent slot becomes its own
// group of one, so a short row can still reach five groups. Slots 12, 11, 11, 3, 3 come out as 11
// twice, 3 twice, then 12 once.
std::vector<RankGroup> rank_groups_js(const std::array<double, 5>& slots) {
  std::vector<RankGroup> groups;
  size_t i = 0;
  while (i < 5) {
    if (std::isnan(slots[i])) {
      groups.push_back({std::nullopt, 1});
      ++i;
      continue;
    }
    int32_t n = 1;
    while (i + n < 5 && !std::isnan(slots[i + n]) && slots[i + n] == slots[i]) ++n;
    groups.push_back({static_cast<int32_t>(slots[i]), n});
    i += n;
  }
  // Stable: larger count first; equal counts with both ranks present put the higher rank
  // first; an absent rank counts as equal. A stable insertion sort applies exactly this
  // comparator (the comparator is not a strict weak order, so no library sort is used).
  auto before = [](const RankGroup& a, const RankGroup& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.rank && b.rank) return *a.rank > *b.rank;
    return false;
  };
  for (size_t k = 1; k < groups.size(); ++k) {
    size_t j = k;
    while (j > 0 && before(groups[j], groups[j - 1])) {
      std::swap(groups[j], groups[j - 1]);
      --j;
    }
  }
  return groups;
}

// Tests categories from strongest to weakest and takes the first match, so the order of the
// branches matters. The tiebreak lists grouped ranks first, while ranks keeps the plain descending
// order.
High5 eval_high5(std::span<const Card> cards) {
  Common c = common(cards);
  bool five_present = c.present == 5;
  std::optional<int32_t> straight;
  // Five groups alone do not prove five distinct ranks, because absent slots form groups too;
  // hence the check on present.
  if (c.groups.size() == 5 && five_present) {
    // Distinct ranks spanning exactly 4 must be consecutive, such as 12 down to 8.
    if (c.slots[0] - c.slots[4] == 4) {
      straight = conv(c.slots[0]);
    } else if (c.slots[0] == 12 && c.slots[1] == 3) {
      // The ace plays low in 12, 3, 2, 1, 0, so the straight ranks as five-high and loses to a
      // six-high one, whose rank is 4.
      straight = 3;
    }
  }
  High5 h;
  int32_t c0 = cnt(c, 0), c1 = cnt(c, 1);
  bool second = c.groups.size() > 1;
  if (c.flush && straight) {
    h.cat = 8;
    h.tiebreak.push_back(*straight);
  } else if (c0 == 4) {
    h.cat = 7;
    h.tiebreak.push_back(g(c, 0));
    h.tiebreak.push_back(g(c, 1));
  } else if (c0 == 3 && second && c1 == 2) {
    h.cat = 6;
    h.tiebreak.push_back(g(c, 0));
    h.tiebreak.push_back(g(c, 1));
  } else if (c.flush) {
    h.cat = 5;
    h.tiebreak = five_slots(c);
  } else if (straight) {
    h.cat = 4;
    h.tiebreak.push_back(*straight);
  } else if (c0 == 3) {
    h.cat = 3;
    for (size_t i = 0; i < 3; ++i) h.tiebreak.push_back(g(c, i));
  } else if (second && c0 == 2 && c1 == 2) {
    h.cat = 2;
    for (size_t i = 0; i < 3; ++i) h.tiebreak.push_back(g(c, i));
  } else if (c0 == 2) {
    h.cat = 1;
    for (size_t i = 0; i < 4; ++i) h.tiebreak.push_back(g(c, i));
  } else {
    h.cat = 0;
    h.tiebreak = five_slots(c);
  }
  h.ranks = five_slots(c);
  h.key = key5(h.cat, h.tiebreak);
  return h;
}

// Here a smaller key is the better hand. The ace is only high, so 12, 3, 2, 1, 0 spans 12 and is
// no straight. The tiebreak is the sorted ranks in every category, not the grouped ones. The best
// low, 5, 3, 2, 1, 0 in mixed suits, gives 0x064321.
High5 eval_low27(std::span<const Card> cards) {
  Common c = common(cards);
  bool straight = c.groups.size() == 5 && c.present == 5 && c.slots[0] - c.slots[4] == 4;
  int32_t c0 = cnt(c, 0), c1 = cnt(c, 1);
  bool second = c.groups.size() > 1;
  High5 h;
  if (c.flush && straight) h.cat = 8;
  else if (c0 == 4) h.cat = 7;
  else if (c0 == 3 && second && c1 == 2) h.cat = 6;
  else if (c.flush) h.cat = 5;
  else if (straight) h.cat = 4;
  else if (c0 == 3) h.cat = 3;
  else if (second && c0 == 2 && c1 == 2) h.cat = 2;
  else if (c0 == 2) h.cat = 1;
  else h.cat = 0;
  h.tiebreak = five_slots(c);
  h.ranks = five_slots(c);
  h.key = key5(h.cat, h.tiebreak);
  return h;
}

// Sorts up to three ranks with absent ones last, then reads pairs and trips from neighbours.
// Comparisons with NaN are false, so absent cards never form a pair.
Top3 eval_top3(std::span<const Card> cards) {
  size_t n = std::min<size_t>(cards.size(), 3);
  std::array<double, 3> s;
  for (size_t i = 0; i < 3; ++i) s[i] = i < n ? static_cast<double>(cards[i] % 13) : kNaN;
  for (size_t i = 1; i < 3; ++i) {
    size_t j = i;
    while (j > 0 && !std::isnan(s[j]) && (std::isnan(s[j - 1]) || s[j] > s[j - 1])) {
      std::swap(s[j], s[j - 1]);
      --j;
    }
  }
  double hi = s[0], mid = s[1], lo = s[2];
  Top3 t;
  bool done = false;
  if (!std::isnan(hi)) {
    // In sorted order, equal ends mean all three ranks are equal.
    if (hi == lo) {
      t.cat = 2;
      t.tiebreak.push_back(conv(hi));
      t.trips_rank = conv(hi);
      done = true;
    } else if (hi == mid) {
      t.cat = 1;
      t.tiebreak.push_back(conv(hi));
      t.tiebreak.push_back(conv(lo));
      t.pair_rank = conv(hi);
      done = true;
    }
  }
  if (!done) {
    // The pair sits below the kicker here, so the tiebreak puts the pair rank first and the high
    // card second.
    if (!std::isnan(mid) && mid == lo) {
      t.cat = 1;
      t.tiebreak.push_back(conv(mid));
      t.tiebreak.push_back(conv(hi));
      t.pair_rank = conv(mid);
    } else {
      t.cat = 0;
      t.tiebreak.push_back(conv(hi));
      t.tiebreak.push_back(conv(mid));
      t.tiebreak.push_back(conv(lo));
    }
  }
  // The category sits at 16 cubed, not at the fifth power used for five cards, so the two kinds of
  // key cannot be compared. A pair of rank 4 with kicker 12 gives 4096 + 1280 + 208 = 5584.
  t.key = t.cat * pow16(3);
  for (size_t i = 0; i < t.tiebreak.size(); ++i)
    t.key += (t.tiebreak[i] + 1) * pow16(2 - static_cast<int>(i));
  return t;
}

int32_t mid_royalty_high(const High5& row) {
  switch (row.cat) {
    case 3: return 2;
    case 4: return 4;
    case 5: return 8;
    case 6: return 12;
    case 7: return 20;
    // A straight flush topped by the ace pays 50, any other 30.
    case 8: return row.tiebreak.size() > 0 && row.tiebreak[0] == 12 ? 50 : 30;
    default: return 0;
  }
}

bool bottom_vs_top_fouls(const High5& row, const Top3& top) {
  // Trips are category 2 in a top row but 3 in a five-card row, so they are lifted to the same
  // scale.
  int32_t tc = top.cat == 2 ? 3 : top.cat;
  if (row.cat != tc) return row.cat < tc;
  // Only the places both rows have are compared, and a full tie is legal. With pairs of rank 10 on
  // both sides, a row kicker of 7 under a top kicker of 9 fouls.
  size_t n = std::min(row.tiebreak.size(), top.tiebreak.size());
  for (size_t i = 0; i < n; ++i) {
    if (row.tiebreak[i] != top.tiebreak[i]) return row.tiebreak[i] < top.tiebreak[i];
  }
  return false;
}

}  // namespace ofc_engine::literal
