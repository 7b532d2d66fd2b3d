// The owner's value of a finished board; unfinished boards are read with
// partial-row readings that keep a missing card's entry absent.
#include <algorithm>
#include <array>
#include <cmath>

#include "heuristic_detail.hpp"
#include "ofc_engine/heuristic.hpp"

namespace ofc_engine {


using detail::rank_of;
using detail::suit_of;

namespace {

using Opt = std::optional<int32_t>;

// Packs the category above bit 20 and up to five ranks as four-bit digits below it, so comparing
// keys as integers compares category first, then ranks in order. Each digit is rank + 1, leaving 0
// for an absent or unused entry: category 1 with ranks 12, 5, 3, 0 gives 0x1D6410.
int64_t pack_key(int32_t cat, const std::vector<Opt>& tb) {
  int64_t key = static_cast<int64_t>(cat) << 20;
  for (size_t i = 0; i < tb.size() && i < 5; ++i)
    key += static_cast<int64_t>(tb[i] ? *tb[i] + 1 : 0) << (4 * (4 - i));
  return key;
}

// The top row read like eval_top3, with missing ranks absent.
struct TopReading {
  std::vector<Opt> tiebreak;
  int32_t compare_class = 0;  // trips count 3 against a five-card row
  int32_t royalty_class = 0;  // 0, 1, 2
  int32_t royalty = 0;
  // Stays -1 without a pair and also for trips, which set `trips` instead.
  int32_t pair_rank = -1;
  bool trips = false;
};

TopReading js_top3(CardSpan cards) {
  std::array<Opt, 3> r{};
  const size_t n = std::min<size_t>(cards.size(), 3);
  for (size_t i = 0; i < n; ++i) r[i] = rank_of(cards[i]);
  // Present ranks descending, absent last.
  std::sort(r.begin(), r.end(), [](const Opt& a, const Opt& b) {
    // Two absent entries compare as equal here, which keeps the order strict and avoids reading an
    // empty optional.
    if (!a) return false;
    if (!b) return true;
    return *a > *b;
  });
  const Opt hi = r[0], mi = r[1], lo = r[2];
  const auto eq = [](const Opt& a, const Opt& b) { return a && b && *a == *b; };
  TopReading t;
  // The ranks are sorted, so equal ends mean three equal cards. `eq` is false for an absent entry,
  // so a top of one or two cards cannot read as trips, while two equal cards still read as a pair.
  if (eq(hi, lo)) {
    t.tiebreak = {hi};
    t.compare_class = 3;
    t.royalty_class = 2;
    t.royalty = royalty::top_trips(*hi);
    t.trips = true;
  } else if (eq(hi, mi) || eq(mi, lo)) {
    const int32_t p = eq(hi, mi) ? *hi : *mi;
    // The pair's rank comes first, then the odd card: `lo` when the pair is the upper two,
    // otherwise `hi`. With only the pair placed, the second entry is absent.
    t.tiebreak = eq(hi, mi) ? std::vector<Opt>{hi, lo} : std::vector<Opt>{mi, hi};
    t.compare_class = 1;
    t.royalty_class = 1;
    t.royalty = royalty::top_pair(p);
    t.pair_rank = p;
  } else {
    t.tiebreak = {hi, mi, lo};
  }
  return t;
}

// The top beats the row: a lower category, or equal categories and, at the
// first position where both entries are present and differ, a lower entry.
bool top_beats(const PartialHigh5& row, const TopReading& top) {
  if (row.cat != top.compare_class) return row.cat < top.compare_class;
  const size_t len = std::min(row.tiebreak.size(), top.tiebreak.size());
  for (size_t i = 0; i < len; ++i) {
    const Opt& a = row.tiebreak[i];
    const Opt& b = top.tiebreak[i];
    if (a && b && *a != *b) return *a < *b;
  }
  return false;
}

// Gives -1 for a list with no present entry, so the tests against rank 12 below fail for it.
int32_t first_present(const std::vector<Opt>& tb) {
  for (const Opt& e : tb)
    if (e) return *e;
  return -1;
}

// The callable tests for an ace lead. A 5-4-3-2-A straight flush stores 3 as its tiebreak, so it
// does not pass as a royal.
int32_t partial_bot_royalty(const PartialHigh5& b) {
  return royalty::bottom(b.cat, [&] { return first_present(b.tiebreak) == 12; });
}

int32_t mid_royalty(const PartialHigh5& m) {
  return royalty::middle(m.cat, [&] { return first_present(m.tiebreak) == 12; });
}

}  // namespace

PartialHigh5 js_high5(CardSpan all) {
  const CardSpan cards = all.size() > 5 ? all.first(5) : all;
  const size_t n = cards.size();
  // Rank slots, present ones descending, missing ones (NaN) last.
  std::array<Opt, 5> slot{};
  for (size_t i = 0; i < n; ++i) slot[i] = rank_of(cards[i]);
  // Only the first n slots are sorted, because the comparison dereferences both sides; the absent
  // ones already sit at the end.
  std::sort(slot.begin(), slot.begin() + static_cast<std::ptrdiff_t>(n),
            [](const Opt& a, const Opt& b) { return *a > *b; });
  const int32_t s0 = n > 0 ? suit_of(cards[0]) : 0;
  bool flush = n == 5 || s0 == 0;
  for (uint8_t c : cards) flush = flush && suit_of(c) == s0;

  struct Group {
    Opt rank;
    int32_t count;
  };
  std::vector<Group> groups;
  // Each absent slot becomes its own group of one, so a lone pair of rank 7 yields the counts 2,
  // 1, 1, 1.
  for (size_t i = 0; i < 5;) {
    if (!slot[i]) {
      groups.push_back({std::nullopt, 1});
      ++i;
      continue;
    }
    size_t k = i + 1;
    while (k < 5 && slot[k] && *slot[k] == *slot[i]) ++k;
    groups.push_back({slot[i], static_cast<int32_t>(k - i)});
    i = k;
  }
  // Larger count first; equal counts by higher rank when both are present.
  // Absent ranks always have count 1 and sit after every present slot, so this
  // order is a strict weak one and matches the stable sort of the evaluator.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.rank && b.rank) return *a.rank > *b.rank;
    return false;
  });
  // An absent group's rank reads as 0, so rows classed by their groups carry 0, not an absent
  // entry, for missing cards: that lone pair has the tiebreak 7, 0, 0, 0.
  const auto g = [&](size_t i) -> int32_t { return i < groups.size() && groups[i].rank ? *groups[i].rank : 0; };
  const auto c = [&](size_t i) -> int32_t { return i < groups.size() ? groups[i].count : 0; };

  Opt straight;
  // Five groups of five real cards mean five different ranks, so a spread of 4 must be
  // consecutive. An ace followed by rank 3 can then only continue 2, 1, 0, the wheel, which counts
  // as 3 high. The n == 5 test also guards the reads of the last slot.
  if (groups.size() == 5 && n == 5) {
    if (*slot[0] - *slot[4] == 4)
      straight = *slot[0];
    else if (*slot[0] == 12 && *slot[1] == 3)
      straight = 3;
  }
  PartialHigh5 out;
  const std::vector<Opt> five(slot.begin(), slot.end());
  if (flush && straight) {
    out.cat = 8;
    out.tiebreak = {straight};
  } else if (c(0) == 4) {
    out.cat = 7;
    out.tiebreak = {g(0), g(1)};
  } else if (c(0) == 3 && groups.size() > 1 && c(1) == 2) {
    out.cat = 6;
    out.tiebreak = {g(0), g(1)};
  } else if (flush) {
    out.cat = 5;
    out.tiebreak = five;
  } else if (straight) {
    out.cat = 4;
    out.tiebreak = {straight};
  } else if (c(0) == 3) {
    out.cat = 3;
    out.tiebreak = {g(0), g(1), g(2)};
  } else if (groups.size() > 1 && c(0) == 2 && c(1) == 2) {
    out.cat = 2;
    out.tiebreak = {g(0), g(1), g(2)};
  } else if (c(0) == 2) {
    out.cat = 1;
    out.tiebreak = {g(0), g(1), g(2), g(3)};
  } else {
    out.cat = 0;
    out.tiebreak = five;
  }
  out.key = pack_key(out.cat, out.tiebreak);
  // The highest card of the row, not its first tiebreak: a pair of rank 3 with a rank 11 card
  // leads with 11.
  out.lead = slot[0];
  out.complete = n == 5;
  return out;
}

double own_value(const Rules& rules, const Board& board, double fl_value) {
  return detail::own_value_rows(rules, CardSpan(board.top.data(), board.top.size()),
                                CardSpan(board.mid.data(), board.mid.size()),
                                CardSpan(board.bot.data(), board.bot.size()), fl_value);
}

// Complete boards, and joker boards under joker rules, are settled by analyze_rows; other boards
// go through the partial readings, where a foul is judged on the cards placed so far.
double detail::own_value_rows(const Rules& rules, CardSpan top, CardSpan mid, CardSpan bot, double fl_value) {
  const double foul = -static_cast<double>(rules.foul_points + 1);
  const bool complete = top.size() == 3 && mid.size() == 5 && bot.size() == 5;
  const auto has_wild = [](CardSpan r) {
    return std::any_of(r.begin(), r.end(), [](uint8_t c) { return detail::is_wild(c); });
  };
  if (complete || (rules.jokers != 0 && (has_wild(top) || has_wild(mid) || has_wild(bot)))) {
    const Analysis a = score::analyze_rows(rules, top, mid, bot);
    if (a.foul) return foul;
    const double f = a.fl_count > 0 ? fl_value * fl_count_multiplier(rules, a.fl_count) : 0.0;
    // unfouled_value in policy.cpp adds the same terms in this grouping; regrouping one of them
    // could change the rounding and so which option wins a comparison.
    return 0.5 * static_cast<double>(a.top.cat) +
           (0.4 * static_cast<double>(a.bot.cat) + (static_cast<double>(a.royalties) + f));
  }
  const PartialHigh5 b = js_high5(bot);
  const PartialHigh5 m = js_high5(mid);
  const TopReading t = js_top3(top);
  const bool high = rules.mid_high != 0;
  if (high) {
    // Keys are compared only when both rows are full, since a bottom still being filled may yet
    // overtake the middle.
    if (b.complete && m.complete && b.key < m.key) return foul;
    if (top_beats(m, t)) return foul;
  } else {
    // A 2-7 middle must have no made hand and nothing above rank 8, the ten. An empty middle has
    // no lead and returns the foul value too.
    if (!(m.cat == 0 && m.lead && *m.lead <= 8)) return foul;
    // The 2-7 middle is ranked low, so here the top is held against the bottom.
    if (top_beats(b, t)) return foul;
  }
  int32_t mid_roy = 0;
  if (high) {
    mid_roy = mid_royalty(m);
  } else if (m.cat == 0 && m.lead) {
    // Seven, eight and nine high earn 4, 2 and 1; ten high earns nothing. A partial middle is paid
    // on its current highest card.
    mid_roy = *m.lead == 5 ? 4 : *m.lead == 6 ? 2 : *m.lead == 7 ? 1 : 0;
  }
  int32_t top_size = 0;
  if (t.trips)
    top_size = rules.fl_trips_cards;
  else if (t.pair_rank >= 0 && t.pair_rank >= rules.fl_min_pair)
    top_size = detail::pair_size(rules, t.pair_rank);
  int32_t mid_size = 0;
  if (!high && m.cat == 0 && m.tiebreak.size() == 5) {
    // These ranks are 7-5-4-3-2. An absent entry fails the match, so an unfinished middle does not
    // earn the bonus cards.
    const int32_t want[5] = {5, 3, 2, 1, 0};
    bool exact = true;
    for (size_t i = 0; i < 5; ++i) exact = exact && m.tiebreak[i] && *m.tiebreak[i] == want[i];
    if (exact) mid_size = rules.fl_mid_cards;
  }
  int32_t size = 0;
  if (top_size > 0 || mid_size > 0) {
    size = std::max(top_size, mid_size);
    if (top_size > 0 && mid_size > 0) size += rules.fl_double_bonus;
    // std::clamp needs its lower bound not to exceed its upper one, so the maximum is raised to
    // the minimum if set below it: limits of 14 and 13 give 14.
    size = std::clamp(size, rules.fl_min_cards, std::max(rules.fl_min_cards, rules.fl_max_cards));
  }
  const double f = size > 0 ? fl_value * fl_count_multiplier(rules, size) : 0.0;
  return 0.5 * static_cast<double>(t.royalty_class) +
         (0.4 * static_cast<double>(b.cat) +
          (static_cast<double>(mid_roy + partial_bot_royalty(b) + t.royalty) + f));
}

}  // namespace ofc_engine
