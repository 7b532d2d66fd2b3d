#include "ofc_engine/wild.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace ofc_engine::wild {

namespace {

using eval::detail::kHighKeys;
using eval::detail::kLowKeys;
using eval::detail::kNoCard;
using eval::detail::kRankValue;
using eval::detail::kTopIndex1;
using eval::detail::kTopIndex14;
using eval::detail::kTopIndex196;
using eval::detail::kTopKeys;
using eval::detail::slot_of;

constexpr int64_t kP16_4 = 16 * 16 * 16 * 16;

// The four codes of a rank as bits of a 52-bit card set.
constexpr uint64_t rank_codes(int32_t r) noexcept {
  return (uint64_t{1} << r) | (uint64_t{1} << (r + 13)) | (uint64_t{1} << (r + 26)) |
         (uint64_t{1} << (r + 39));
}

// The part of a row that the joker functions read.
struct Row {
  size_t n = 0;                 // cards read: the first five (top: three)
  std::array<Card, 5> real{};   // codes below 52, in row order
  int32_t k = 0;                // number of real cards
  int32_t jokers = 0;
  std::array<size_t, 5> joker_pos{};
  uint64_t used = 0;            // the real cards as a card set (a repeat counts once)
  std::array<int32_t, 13> count{};  // real cards per rank, repeats included
  uint32_t real_sum = 0;        // rank values of the real cards
  uint32_t rank_mask = 0;       // ranks held by real cards
  int32_t suit = -1;            // the common suit of the real cards; -1: mixed or none

  Row(std::span<const Card> cards, size_t width) noexcept {
    n = std::min(cards.size(), width);
    bool one_suit = true;
    for (size_t i = 0; i < n; ++i) {
      const Card c = cards[i];
      if (is_wild(c)) {
        joker_pos[static_cast<size_t>(jokers++)] = i;
        continue;
      }
      real[static_cast<size_t>(k++)] = c;
      used |= uint64_t{1} << c;
      count[static_cast<size_t>(card_rank(c))]++;
      real_sum += kRankValue[c];
      rank_mask |= 1u << card_rank(c);
      if (card_suit(c) != card_suit(real[0])) one_suit = false;
    }
    suit = (k > 0 && one_suit) ? card_suit(real[0]) : -1;
  }

  std::span<const Card> reals() const noexcept { return {real.data(), static_cast<size_t>(k)}; }
  int32_t free_codes(int32_t r) const noexcept {
    return 4 - std::popcount(used & rank_codes(r));
  }
};

// Every joker rank multiset (ranks non-decreasing) whose cards can be found among the
// free codes, with whether some completion of it is a flush and whether some is not.
// A flush is five cards of one suit for a complete row; for a partial row the flush
// flag means all cards present are spades.
template <class Visit>
void for_each_joker_ranks(const Row& row, Visit&& visit) noexcept {
  const bool complete = row.n == 5;
  // Real cards already rule out a flush unless they share one suit that qualifies.
  const bool reals_fit = row.k == 0 || (row.suit >= 0 && (complete || row.suit == 0));
  std::array<int32_t, 5> ranks{};
  std::array<int32_t, 13> taken{};
  const uint32_t missing = static_cast<uint32_t>(5 - row.n) * kRankValue[kNoCard];
  auto rec = [&](auto&& self, int32_t depth, int32_t from, uint32_t sum) -> void {
    if (depth == row.jokers || depth == 5) {
      bool distinct = true;
      for (int32_t i = 1; i < depth; ++i)
        if (ranks[static_cast<size_t>(i)] == ranks[static_cast<size_t>(i - 1)]) distinct = false;
      bool can_flush = false, can_plain = true;
      if (!reals_fit) {
        can_flush = false;
      } else if (row.k == 0) {
        can_flush = distinct;  // nothing is used: any qualifying suit is free
      } else {
        const int32_t s = row.suit;
        can_flush = distinct;
        bool off_suit = false;
        for (int32_t i = 0; i < depth; ++i) {
          const int32_t r = ranks[static_cast<size_t>(i)];
          const bool in_suit_free = !(row.used >> (r + 13 * s) & 1);
          if (!in_suit_free) can_flush = false;
          if (row.free_codes(r) - (in_suit_free ? 1 : 0) >= 1) off_suit = true;
        }
        can_plain = off_suit;
      }
      visit(slot_of(sum + missing), can_plain, can_flush);
      return;
    }
    for (int32_t r = from; r < 13; ++r) {
      if (taken[static_cast<size_t>(r)] + 1 > row.free_codes(r)) continue;
      taken[static_cast<size_t>(r)]++;
      ranks[static_cast<size_t>(depth)] = r;
      self(self, depth + 1, r, sum + kRankValue[r]);
      taken[static_cast<size_t>(r)]--;
    }
  };
  rec(rec, 0, 0, row.real_sum);
}

// Largest top of a straight window holding every rank of the mask, or -1.
int32_t best_window_top(uint32_t rank_mask) noexcept {
  int32_t best = -1;
  for (const StraightWindow& w : high_windows()) {
    uint32_t wm = 0;
    for (int32_t r : w.ranks) wm |= 1u << r;
    if ((rank_mask & ~wm) == 0 && w.top > best) best = w.top;
  }
  return best;
}

High5 built_straight(int32_t cat, int32_t top) noexcept {
  High5 h;
  h.cat = cat;
  h.tiebreak.push_back(top);
  h.ranks.push_back(top);
  h.key = cat * (kP16_4 * 16) + (top + 1) * kP16_4;
  return h;
}

// The best high completion over every substitution; -1 when there is none.
int64_t best_substitution_high(const Row& row, int64_t cap) noexcept {
  int64_t best = -1;
  for_each_joker_ranks(row, [&](uint32_t slot, bool plain, bool flush) {
    if (plain) {
      const int64_t key = kHighKeys[slot][0];
      if (key <= cap && key > best) best = key;
    }
    if (flush) {
      const int64_t key = kHighKeys[slot][1];
      if (key <= cap && key > best) best = key;
    }
  });
  return best;
}

}  // namespace

SplitWilds split_wilds(std::span<const Card> cards) {
  SplitWilds s;
  for (Card c : cards) {
    if (is_wild(c)) ++s.jokers;
    else s.real.push_back(c);
  }
  return s;
}

const std::array<StraightWindow, 10>& high_windows() noexcept {
  static constexpr std::array<StraightWindow, 10> kWindows = {{
      {{0, 1, 2, 3, 4}, 4},   {{1, 2, 3, 4, 5}, 5},   {{2, 3, 4, 5, 6}, 6},
      {{3, 4, 5, 6, 7}, 7},   {{4, 5, 6, 7, 8}, 8},   {{5, 6, 7, 8, 9}, 9},
      {{6, 7, 8, 9, 10}, 10}, {{7, 8, 9, 10, 11}, 11}, {{8, 9, 10, 11, 12}, 12},
      {{12, 0, 1, 2, 3}, 3},
  }};
  return kWindows;
}

std::optional<High5> best_high5_wild_at_most(std::span<const Card> cards, int64_t cap) noexcept {
  if (cards.size() != 5) return std::nullopt;
  const Row row(cards, 5);
  if (row.jokers == 0) {
    const int64_t key = eval::high5_key5(cards.data());
    if (key <= cap) return eval::high5_from_key(key);
    return std::nullopt;
  }
  // Distinct options are distinct keys, and an evaluated row is determined by its key,
  // so the answer is the largest reachable key at or below the cap.
  const int64_t best = best_substitution_high(row, cap);
  if (best < 0) return std::nullopt;
  return eval::high5_from_key(best);
}

High5 best_high5_wild(std::span<const Card> cards) noexcept {
  const Row row(cards, 5);
  if (row.jokers == 0) return eval::eval_high5(cards);
  if (row.n < 5) {
    const int64_t best = best_substitution_high(row, INT64_MAX);
    return best >= 0 ? eval::high5_from_key(best) : eval::eval_high5(row.reals());
  }

  // Candidate ranks: the row's own ranks in order of first appearance, then the ace.
  std::array<int32_t, 6> cand{};
  size_t ncand = 0;
  for (int32_t i = 0; i < row.k; ++i) {
    const int32_t r = card_rank(row.real[static_cast<size_t>(i)]);
    if (std::find(cand.begin(), cand.begin() + ncand, r) == cand.begin() + ncand) cand[ncand++] = r;
  }
  if (!(row.rank_mask >> 12 & 1)) cand[ncand++] = 12;

  int64_t best = -1;
  int32_t built_top = -1;  // set while the best is a straight built from the windows
  const int32_t j = row.jokers;
  std::array<size_t, 5> seq{};
  for (;;) {
    std::array<int32_t, 13> cnt = row.count;
    bool ok = true;
    for (int32_t i = 0; i < j; ++i)
      if (++cnt[static_cast<size_t>(cand[seq[static_cast<size_t>(i)]])] > 4) ok = false;
    if (ok) {
      // Each joker takes the first free suit of its rank.
      uint64_t used = row.used;
      uint32_t sum = row.real_sum;
      int32_t common = row.k > 0 ? row.suit : -2;  // -2: no card yet; -1: mixed
      for (int32_t i = 0; i < j && ok; ++i) {
        const int32_t r = cand[seq[static_cast<size_t>(i)]];
        const uint64_t free = rank_codes(r) & ~used;
        if (free == 0) {
          ok = false;
          break;
        }
        const int code = std::countr_zero(free);
        used |= uint64_t{1} << code;
        sum += kRankValue[r];
        if (common == -2) common = code / 13;
        else if (code / 13 != common) common = -1;
      }
      if (ok) {
        const int64_t key = kHighKeys[slot_of(sum)][common >= 0 ? 1 : 0];
        if (key > best) {
          best = key;
          built_top = -1;
        }
      }
    }
    bool done = true;
    for (int32_t i = j; i-- > 0;) {
      if (++seq[static_cast<size_t>(i)] < ncand) {
        done = false;
        break;
      }
      seq[static_cast<size_t>(i)] = 0;
    }
    if (done) break;
  }

  if (row.k == 0 || row.suit >= 0) {
    const int32_t top = best_window_top(row.rank_mask);
    if (top >= 0) {
      const int64_t key = 8 * (kP16_4 * 16) + (top + 1) * kP16_4;
      if (key > best) {
        best = key;
        built_top = top;
      }
    }
    // Flush: the real ranks filled up with the highest ranks they lack.
    std::array<int32_t, 5> ranks{};
    size_t nr = 0;
    for (int32_t i = 0; i < row.k; ++i) ranks[nr++] = card_rank(row.real[static_cast<size_t>(i)]);
    for (int32_t r = 12; r >= 0 && nr < 5; --r)
      if (!(row.rank_mask >> r & 1)) ranks[nr++] = r;
    std::sort(ranks.begin(), ranks.begin() + nr, [](int32_t a, int32_t b) { return a > b; });
    int64_t key = 5;
    for (size_t i = 0; i < 5; ++i) key = key * 16 + (i < nr ? ranks[i] + 1 : 0);
    if (key > best) {
      best = key;
      built_top = -1;  // a built flush is the record its key rebuilds
    }
  }
  if (std::popcount(row.rank_mask) == row.k) {
    const int32_t top = best_window_top(row.rank_mask);
    if (top >= 0) {
      const int64_t key = 4 * (kP16_4 * 16) + (top + 1) * kP16_4;
      if (key > best) {
        best = key;
        built_top = top;
      }
    }
  }
  if (best < 0) {
    // Only four aces and a joker, or three aces and two jokers, get here: the ranks tried
    // above leave no card for the jokers.
    best = best_substitution_high(row, INT64_MAX);
    if (best < 0) return eval::eval_high5(row.reals());
    return eval::high5_from_key(best);
  }
  if (built_top >= 0) return built_straight(static_cast<int32_t>(best >> 20), built_top);
  return eval::high5_from_key(best);
}

namespace {

constexpr size_t kTopLen[3] = {3, 2, 1};

// Whether the top row of this key beats the cap row.
bool top_beats(const High5& cap, int64_t key) noexcept {
  const int32_t cat = static_cast<int32_t>(key >> 12);
  const int32_t counted = cat == eval::kTopTrips ? 3 : cat;
  if (cap.cat != counted) return cap.cat < counted;
  const size_t n = std::min(kTopLen[cat], cap.tiebreak.size());
  for (size_t i = 0; i < n; ++i) {
    const int32_t r = static_cast<int32_t>((key >> (4 * (2 - i))) & 15) - 1;
    if (r != cap.tiebreak[i]) return r > cap.tiebreak[i];
  }
  return false;
}

}  // namespace

Top3 best_top3_wild(std::span<const Card> cards, const std::optional<High5>& cap) noexcept {
  const Row row(cards, 3);
  if (row.jokers == 0) return eval::eval_top3(cards);
  // Rank symbols of the row: real cards, joker ranks, then "no card".
  std::array<int32_t, 3> sym{13, 13, 13};
  for (int32_t i = 0; i < row.k; ++i) sym[static_cast<size_t>(i)] = card_rank(row.real[static_cast<size_t>(i)]);
  const bool complete = row.n == 3;
  int64_t best = -1, best_below = -1;
  std::array<int32_t, 13> taken{};
  auto rec = [&](auto&& self, int32_t depth, int32_t from) -> void {
    if (depth == row.jokers || row.k + depth >= 3) {
      const int64_t key = kTopKeys[kTopIndex196[sym[0] == 13 ? kNoCard : sym[0]] +
                                   kTopIndex14[sym[1] == 13 ? kNoCard : sym[1]] +
                                   kTopIndex1[sym[2] == 13 ? kNoCard : sym[2]]];
      if (key > best) best = key;
      if (cap && key > best_below && !top_beats(*cap, key)) best_below = key;
      return;
    }
    for (int32_t r = from; r < 13; ++r) {
      const int32_t m = taken[static_cast<size_t>(r)] + 1;
      // A complete top skips ranks that would hold more than four cards; a partial one
      // takes any free card.
      const bool fits = complete ? row.count[static_cast<size_t>(r)] + m <= 4 : m <= row.free_codes(r);
      if (!fits) continue;
      taken[static_cast<size_t>(r)]++;
      sym[static_cast<size_t>(row.k + depth)] = r;
      self(self, depth + 1, r);
      taken[static_cast<size_t>(r)]--;
    }
    sym[static_cast<size_t>(row.k + depth)] = 13;
  };
  rec(rec, 0, 0);
  if (best < 0) return eval::eval_top3(row.reals());
  // "Beats the cap" only grows with the key, so the first option in descending order
  // that does not beat the cap is the largest such key.
  return eval::top3_from_key(best_below >= 0 ? best_below : best);
}

High5 best_low27_wild(std::span<const Card> cards) noexcept {
  const Row row(cards, 5);
  if (row.jokers == 0) return eval::eval_low27(cards);
  if (row.n < 5) {
    // The best low over every substitution.
    int64_t best = INT64_MAX;
    for_each_joker_ranks(row, [&](uint32_t slot, bool plain, bool flush) {
      if (plain) best = std::min<int64_t>(best, kLowKeys[slot][0]);
      if (flush) best = std::min<int64_t>(best, kLowKeys[slot][1]);
    });
    return best != INT64_MAX ? eval::low27_from_key(best) : eval::eval_low27(row.reals());
  }
  const int32_t j = row.jokers;
  std::array<int32_t, 13> cand{};
  int32_t ncand = 0;
  for (int32_t r = 0; r < 13; ++r)
    if (!(row.rank_mask >> r & 1)) cand[static_cast<size_t>(ncand++)] = r;
  const bool reals_distinct = std::popcount(row.rank_mask) == row.k;
  auto straight = [&](const std::array<int32_t, 5>& pos) {
    if (!reals_distinct || row.k + j != 5) return false;
    uint32_t mask = row.rank_mask;
    for (int32_t i = 0; i < j; ++i) mask |= 1u << cand[static_cast<size_t>(pos[static_cast<size_t>(i)])];
    return std::countl_zero(mask) + std::countr_zero(mask) == 32 - 5;
  };
  // Lexicographic combinations of candidate positions; the first that is no straight.
  std::array<int32_t, 5> pos{};
  for (int32_t i = 0; i < j; ++i) pos[static_cast<size_t>(i)] = i;
  std::array<int32_t, 5> chosen = pos;
  bool more = j <= ncand;
  while (more) {
    if (!straight(pos)) {
      chosen = pos;
      break;
    }
    more = false;
    for (int32_t i = j; i-- > 0;) {
      if (pos[static_cast<size_t>(i)] < ncand - j + i) {
        ++pos[static_cast<size_t>(i)];
        for (int32_t q = i + 1; q < j; ++q) pos[static_cast<size_t>(q)] = pos[static_cast<size_t>(q - 1)] + 1;
        more = true;
        break;
      }
    }
    // Every combination a straight: the lowest candidates (chosen is still 0, 1, ...).
  }
  // Suits: diamonds, clubs, hearts, spades; with four real cards never the first card's.
  std::array<Card, 10> built{};
  size_t nb = 0;
  for (int32_t i = 0; i < row.k; ++i) built[nb++] = row.real[static_cast<size_t>(i)];
  uint64_t used = row.used;
  std::array<size_t, 5> joker_at{};
  size_t placed = 0;
  for (int32_t i = 0; i < j && i < ncand; ++i) {
    const int32_t r = cand[static_cast<size_t>(chosen[static_cast<size_t>(i)])];
    for (int32_t su = 3; su >= 0; --su) {
      const Card c = make_card(r, su);
      if (used >> c & 1) continue;
      if (row.k >= 4 && su == card_suit(row.real[0])) continue;
      used |= uint64_t{1} << c;
      joker_at[placed++] = nb;
      built[nb++] = c;
      break;
    }
  }
  const std::span<const Card> first(built.data(), nb);
  const int64_t key = eval::low27_key(first);
  if ((key >> 20) == eval::kFlush) {
    // Flush repair: one joker card at a time into another suit, spades first.
    for (size_t p = 0; p < placed; ++p) {
      const Card was = built[joker_at[p]];
      for (int32_t su = 0; su < 4; ++su) {
        const Card c = make_card(card_rank(was), su);
        if ((used >> c & 1) && c != was) continue;
        std::array<Card, 10> tried = built;
        tried[joker_at[p]] = c;
        const int64_t k2 = eval::low27_key(std::span<const Card>(tried.data(), nb));
        if ((k2 >> 20) != eval::kFlush) return eval::low27_from_key(k2);
      }
    }
  }
  return eval::low27_from_key(key);
}

}  // namespace ofc_engine::wild
