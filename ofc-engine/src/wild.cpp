#include "wild_detail.hpp"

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

// A suit's codes of a card set as a 13-bit rank mask.
constexpr uint32_t suit_ranks(uint64_t set, int32_t suit) noexcept {
  return static_cast<uint32_t>(set >> (13 * suit)) & 0x1FFF;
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
  int32_t distinct_ranks = 0;   // bits in rank_mask
  std::array<int8_t, 13> used_of_rank{};  // distinct real codes per rank
  int32_t suit = -1;            // the common suit of the real cards; -1: mixed or none
  bool repeats = false;         // a real code occurs twice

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
      const int32_t r = card_rank(c);
      if (!(used >> c & 1)) used_of_rank[static_cast<size_t>(r)]++;
      else repeats = true;
      used |= uint64_t{1} << c;
      count[static_cast<size_t>(r)]++;
      real_sum += kRankValue[c];
      if (!(rank_mask >> r & 1)) ++distinct_ranks;
      rank_mask |= 1u << r;
      if (card_suit(c) != card_suit(real[0])) one_suit = false;
    }
    suit = (k > 0 && one_suit) ? card_suit(real[0]) : -1;
  }

  std::span<const Card> reals() const noexcept { return {real.data(), static_cast<size_t>(k)}; }
  int32_t free_codes(int32_t r) const noexcept { return 4 - used_of_rank[static_cast<size_t>(r)]; }
};

// What the tabled paths read of a row, in one pass without the per-rank counts: the same
// values as Row's fields of those names.
struct Brief {
  size_t n = 0;
  int32_t k = 0;
  int32_t jokers = 0;
  uint64_t used = 0;
  uint32_t real_sum = 0;
  int32_t suit = -1;
  bool repeats = false;

  // Without a branch per card: a joker's terms are masked out, the real cards' suits
  // gathered as bits (one bit: one suit).
  Brief(std::span<const Card> cards, size_t width) noexcept {
    n = std::min(cards.size(), width);
    uint64_t twice = 0;
    uint32_t suits = 0;
    const auto take = [&](Card c) __attribute__((always_inline)) {
      const bool real_card = !is_wild(c);
      const uint32_t mask = real_card ? ~uint32_t{0} : 0;
      jokers += real_card ? 0 : 1;
      const uint64_t bit = (uint64_t{1} << (c & 63)) & (real_card ? ~uint64_t{0} : 0);
      twice |= used & bit;
      used |= bit;
      real_sum += kRankValue[c] & mask;
      suits |= eval::detail::kSuitBit[c] & mask;
    };
    const Card* c = cards.data();
    switch (n) {  // at most five cards, unrolled
      case 5: take(c[4]); [[fallthrough]];
      case 4: take(c[3]); [[fallthrough]];
      case 3: take(c[2]); [[fallthrough]];
      case 2: take(c[1]); [[fallthrough]];
      case 1: take(c[0]); break;
      default:
        for (size_t i = 0; i < n; ++i) take(c[i]);
    }
    k = static_cast<int32_t>(n) - jokers;
    repeats = twice != 0;
    suit = suits != 0 && (suits & (suits - 1)) == 0 ? std::countr_zero(suits) : -1;  // one bit (no popcnt here)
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

// Largest top of a straight window holding every rank of a 13-bit mask, or -1.
constexpr std::array<int8_t, 8192> kWindowTop = [] {
  constexpr uint32_t windows[10] = {0x001F, 0x003E, 0x007C, 0x00F8, 0x01F0,
                                    0x03E0, 0x07C0, 0x0F80, 0x1F00, 0x100F};
  constexpr int8_t tops[10] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 3};
  std::array<int8_t, 8192> t{};
  for (uint32_t m = 0; m < 8192; ++m) {
    int8_t best = -1;
    for (int w = 0; w < 10; ++w)
      if ((m & ~windows[w]) == 0 && tops[w] > best) best = tops[w];
    t[m] = best;
  }
  return t;
}();

int32_t best_window_top(uint32_t rank_mask) noexcept { return kWindowTop[rank_mask & 8191]; }

High5 built_straight(int32_t cat, int32_t top) noexcept {
  High5 h;
  h.cat = cat;
  h.tiebreak.push_back(top);
  h.ranks.push_back(top);
  h.key = cat * (kP16_4 * 16) + (top + 1) * kP16_4;
  return h;
}

// The largest high key at or below a cap among the completions offered, and its slot; the first
// of equal keys stays (keys of distinct slots differ, so this never matters for the answer).
struct CappedBest {
  int64_t cap;
  int64_t key = -1;
  uint32_t slot = 0;
  // The completion of `slot`, plain (0) or a flush (1).
  void offer(uint32_t s, int flush) noexcept {
    const int64_t k = kHighKeys[s][flush];
    if (k <= cap && k > key) {
      key = k;
      slot = s;
    }
  }
  std::optional<High5> result() const noexcept {
    if (key < 0) return std::nullopt;
    return eval::detail::high5_from_slot(key, slot);
  }
};

// The best high completion over every substitution, at or below the cap.
std::optional<High5> best_substitution_high(const Row& row, int64_t cap) noexcept {
  CappedBest best{cap};
  for_each_joker_ranks(row, [&](uint32_t slot, bool plain, bool flush) {
    if (plain) best.offer(slot, 0);
    if (flush) best.offer(slot, 1);
  });
  return best.result();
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
  if (cards.size() > 5) return std::nullopt;
  const Brief row(cards, 5);
  if (row.n < 5) {
    // A partial middle while a hand is played: the best substitution that stays at or
    // below the cap, as for complete rows.
    if (row.jokers > 0) return best_substitution_high(Row(cards, 5), cap);
    const High5 plain = eval::eval_high5(cards);
    if (plain.key <= cap) return plain;
    return std::nullopt;
  }
  if (row.jokers == 0) {
    const int64_t key = eval::high5_key5(cards.data());
    if (key <= cap) return eval::high5_from_key(key);
    return std::nullopt;
  }
  // Distinct options are distinct keys, and an evaluated row is determined by its key,
  // so the answer is the largest reachable key at or below the cap.
  if (row.jokers == 1 && row.suit < 0 && !row.repeats) {
    // Mixed suits: every completion is a plain row; one rank per free card.
    CappedBest best{cap};
    // Without repeats a rank's real cards are its codes in the card set.
    const uint32_t all_held = suit_ranks(row.used, 0) & suit_ranks(row.used, 1) & suit_ranks(row.used, 2) &
                              suit_ranks(row.used, 3);
    for (int32_t r = 0; r < 13; ++r) {
      if (all_held >> r & 1) continue;
      best.offer(slot_of(row.real_sum + kRankValue[r]), 0);
    }
    return best.result();
  }
  if (row.jokers == 1 && row.suit >= 0 && !row.repeats) {
    // Four cards of one suit: per rank, ascending as the substitutions run, an off-suit
    // card (a plain row) unless the other three suits hold that rank, then the in-suit
    // card (a flush) if it is free.
    CappedBest best{cap};
    const uint32_t in_suit = suit_ranks(row.used, row.suit);
    uint32_t off_held = 0x1FFF;
    for (int32_t su = 0; su < 4; ++su)
      if (su != row.suit) off_held &= suit_ranks(row.used, su);
    for (int32_t r = 0; r < 13; ++r) {
      const bool in_suit_free = !(in_suit >> r & 1);
      const uint32_t slot = slot_of(row.real_sum + kRankValue[r]);
      if (!(off_held >> r & 1)) best.offer(slot, 0);
      if (in_suit_free) best.offer(slot, 1);
    }
    return best.result();
  }
  if (row.jokers == 2 && row.suit < 0 && !row.repeats) {
    const uint32_t span = eval::detail::kCappedTwoJokersSpan[slot_of(row.real_sum + 2 * kRankValue[kNoCard])];
    const uint64_t* keys = eval::detail::kCappedTwoJokers + (span & 0xFFFFF);
    uint32_t lo = 0, hi = span >> 20;  // the first key above the cap lies in [lo, hi]
    while (lo < hi) {
      const uint32_t mid = (lo + hi) / 2;
      if (static_cast<int64_t>(keys[mid] & 0xFFFFFFFF) <= cap) lo = mid + 1;
      else hi = mid;
    }
    if (lo == 0) return std::nullopt;
    const uint64_t e = keys[lo - 1];
    return eval::detail::high5_from_slot(static_cast<int64_t>(e & 0xFFFFFFFF), static_cast<uint32_t>(e >> 32));
  }
  return best_substitution_high(Row(cards, 5), cap);
}

namespace {

// A row of five with jokers, two real cards or more, mixed suits and no code twice: its best
// completion depends on the rank multiset alone, which is tabled (key in bits 0-23, bit 24 a
// straight built from the windows with its top from bit 25, the slot from bit 32).
bool tabled_joker_row(const Brief& brief) noexcept {
  return brief.jokers > 0 && brief.n == 5 && brief.k >= 2 && brief.suit < 0 && !brief.repeats;
}
uint64_t tabled_joker_best(const Brief& brief) noexcept {
  return eval::detail::kJokerBest[slot_of(brief.real_sum + static_cast<uint32_t>(brief.jokers) * kRankValue[kNoCard])];
}

}  // namespace

std::optional<int64_t> best_high5_wild_tabled_key(std::span<const Card> cards, int32_t* jokers) noexcept {
  const Brief brief(cards, 5);
  if (!tabled_joker_row(brief)) return std::nullopt;
  const uint64_t e = tabled_joker_best(brief);
  if (e >> 24 & 1) return std::nullopt;
  if (jokers) *jokers = brief.jokers;
  return static_cast<int64_t>(e & 0xFFFFFF);
}

High5 best_high5_wild(std::span<const Card> cards) noexcept {
  {
    const Brief brief(cards, 5);
    if (brief.jokers == 0) return eval::eval_high5(cards);
    if (tabled_joker_row(brief)) {
      const uint64_t e = tabled_joker_best(brief);
      const int64_t key = static_cast<int64_t>(e & 0xFFFFFF);
      if (e >> 24 & 1) return built_straight(static_cast<int32_t>(key >> 20), static_cast<int32_t>(e >> 25 & 15));
      return eval::detail::high5_from_slot(key, static_cast<uint32_t>(e >> 32));
    }
  }
  const Row row(cards, 5);
  if (row.n < 5) {
    if (auto best = best_substitution_high(row, INT64_MAX)) return *best;
    return eval::eval_high5(row.reals());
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
  int64_t best_slot = -1;  // set while the best is an evaluated row
  const int32_t j = row.jokers;
  std::array<size_t, 5> seq{};
  for (;;) {
    bool ok = true;
    for (int32_t i = 0; i < j && ok; ++i) {
      // Cards of this joker's rank: the real ones plus every joker given the rank.
      const size_t c = seq[static_cast<size_t>(i)];
      int32_t n = row.count[static_cast<size_t>(cand[c])];
      for (int32_t q = 0; q < j; ++q) n += seq[static_cast<size_t>(q)] == c;
      if (n > 4) ok = false;
    }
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
        const uint32_t slot = slot_of(sum);
        const int64_t key = kHighKeys[slot][common >= 0 ? 1 : 0];
        if (key > best) {
          best = key;
          built_top = -1;
          best_slot = slot;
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
        best_slot = -1;
      }
    }
    // Flush: the real ranks filled up with the highest ranks they lack.
    std::array<int32_t, 5> ranks{};
    size_t nr = 0;
    for (int32_t i = 0; i < row.k; ++i) ranks[nr++] = card_rank(row.real[static_cast<size_t>(i)]);
    for (int32_t r = 12; r >= 0 && nr < 5; --r)
      if (!(row.rank_mask >> r & 1)) ranks[nr++] = r;
    for (size_t a = 1; a < nr; ++a)
      for (size_t b = a; b > 0 && ranks[b] > ranks[b - 1]; --b) std::swap(ranks[b], ranks[b - 1]);
    int64_t key = 5;
    for (size_t i = 0; i < 5; ++i) key = key * 16 + (i < nr ? ranks[i] + 1 : 0);
    if (key > best) {
      best = key;
      built_top = -1;  // a built flush is the record its key rebuilds
      best_slot = -1;
    }
  }
  if (row.distinct_ranks == row.k) {
    const int32_t top = best_window_top(row.rank_mask);
    if (top >= 0) {
      const int64_t key = 4 * (kP16_4 * 16) + (top + 1) * kP16_4;
      if (key > best) {
        best = key;
        built_top = top;
        best_slot = -1;
      }
    }
  }
  if (best < 0) {
    // Only four aces and a joker, or three aces and two jokers, get here: the ranks tried
    // above leave no card for the jokers.
    if (auto any = best_substitution_high(row, INT64_MAX)) return *any;
    return eval::eval_high5(row.reals());
  }
  if (built_top >= 0) return built_straight(static_cast<int32_t>(best >> 20), built_top);
  if (best_slot >= 0) return eval::detail::high5_from_slot(best, static_cast<uint32_t>(best_slot));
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

// top_beats against the record eval::high5_from_key rebuilds from the cap's key: its
// category (at most 8) and its tiebreak ranks, the key's digits, as many as the category has.
bool top_beats_key(int64_t cap_key, int64_t key) noexcept {
  static constexpr size_t kCapLen[9] = {5, 4, 3, 3, 1, 5, 2, 2, 1};
  const int32_t cap_cat = std::min<int32_t>(static_cast<int32_t>((cap_key >> 20) & 15), 8);
  const int32_t cat = static_cast<int32_t>(key >> 12);
  const int32_t counted = cat == eval::kTopTrips ? 3 : cat;
  if (cap_cat != counted) return cap_cat < counted;
  const size_t n = std::min(kTopLen[cat], kCapLen[cap_cat]);
  for (size_t i = 0; i < n; ++i) {
    const int32_t r = static_cast<int32_t>((key >> (4 * (2 - i))) & 15) - 1;
    const int32_t c = static_cast<int32_t>((cap_key >> (4 * (4 - i))) & 15) - 1;
    if (r != c) return r > c;
  }
  return false;
}

size_t top_width(std::span<const Card> cards, int32_t& jokers) noexcept {
  const size_t width = std::min<size_t>(cards.size(), 3);
  jokers = 0;
  for (size_t i = 0; i < width; ++i) jokers += is_wild(cards[i]) ? 1 : 0;
  return width;
}

// A top of three cards with a joker: the option list of its real ranks, strongest first;
// "beats the cap" only grows with the key, so the first option that does not beat it is
// found by bisection.
template <class Beats>
Top3 tabled_joker_top(std::span<const Card> cards, bool capped, Beats&& beats) noexcept {
  std::array<uint16_t, 3> idx;
  for (size_t i = 0; i < 3; ++i) idx[i] = is_wild(cards[i]) ? kNoCard : cards[i];
  const uint32_t span =
      eval::detail::kTopJokerSpan[kTopIndex196[idx[0]] + kTopIndex14[idx[1]] + kTopIndex1[idx[2]]];
  const uint16_t* options = eval::detail::kTopJokerOptions + (span & 0xFFFF);
  const uint32_t count = span >> 16;
  if (!capped || count == 0) return eval::top3_from_key(options[0]);
  uint32_t lo = 0, hi = count;  // the first option not beating the cap lies in [lo, hi]
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (beats(options[mid])) lo = mid + 1;
    else hi = mid;
  }
  return eval::top3_from_key(options[lo < count ? lo : 0]);
}

}  // namespace

Top3 best_top3_wild_under(std::span<const Card> cards, int64_t cap_key) noexcept {
  int32_t jokers = 0;
  const size_t width = top_width(cards, jokers);
  if (jokers == 0) return eval::eval_top3(cards);
  if (width == 3) return tabled_joker_top(cards, true, [&](int64_t key) { return top_beats_key(cap_key, key); });
  return best_top3_wild(cards, eval::high5_from_key(cap_key));
}

Top3 best_top3_wild(std::span<const Card> cards, const std::optional<High5>& cap) noexcept {
  int32_t jokers = 0;
  const size_t width = top_width(cards, jokers);
  if (jokers == 0) return eval::eval_top3(cards);
  if (width == 3)
    return tabled_joker_top(cards, cap.has_value(), [&](int64_t key) { return top_beats(*cap, key); });
  const Row row(cards, 3);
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
  const bool reals_distinct = row.distinct_ranks == row.k;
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
  auto low_key = [nb](const std::array<Card, 10>& row) {
    return nb == 5 ? eval::low27_key5(row.data()) : eval::low27_key(std::span<const Card>(row.data(), nb));
  };
  const int64_t key = low_key(built);
  if ((key >> 20) == eval::kFlush) {
    // Flush repair: one joker card at a time into another suit, spades first.
    for (size_t p = 0; p < placed; ++p) {
      const Card was = built[joker_at[p]];
      for (int32_t su = 0; su < 4; ++su) {
        const Card c = make_card(card_rank(was), su);
        if ((used >> c & 1) && c != was) continue;
        std::array<Card, 10> tried = built;
        tried[joker_at[p]] = c;
        const int64_t k2 = low_key(tried);
        if ((k2 >> 20) != eval::kFlush) return eval::low27_from_key(k2);
      }
    }
  }
  return eval::low27_from_key(key);
}

}  // namespace ofc_engine::wild
