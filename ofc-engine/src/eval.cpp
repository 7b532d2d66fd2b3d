/*
 * Turns rows of card codes into integer keys by table lookup, and keys back into categories and
 * rank lists. For five-card rows the rank values add up to a slot and the shared suit bits pick
 * the flush column; the key found there holds the category above five rank nibbles. High and top
 * keys store ranks plus one, so a zero nibble reads back as -1, an absent rank. A row can be
 * rebuilt from its slot, or from the key alone when the cards are no longer at hand.
 */
#include "ofc_engine/eval.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace ofc_engine::eval {

namespace {

// Tiebreak lengths by category: a pair (1) has four ranks, the pair and three kickers, while a
// straight (4) needs only its top rank.
constexpr int kHighLen[9] = {5, 4, 3, 3, 1, 5, 2, 2, 1};
constexpr int kTopLen[3] = {3, 2, 1};

// The five table indices of a row: its first five codes, then "no card".
struct Five {
  std::array<uint16_t, 5> idx;
  explicit Five(std::span<const Card> cards) noexcept {
    const size_t n = std::min<size_t>(cards.size(), 5);
    for (size_t i = 0; i < 5; ++i) idx[i] = i < n ? cards[i] : detail::kNoCard;
  }
  // A sum does not depend on card order, so no sorting is needed before the lookup.
  uint32_t slot() const noexcept {
    using detail::kRankValue;
    return detail::slot_of(kRankValue[idx[0]] + kRankValue[idx[1]] + kRankValue[idx[2]] +
                           kRankValue[idx[3]] + kRankValue[idx[4]]);
  }
  // A suit bit survives the AND only when all five entries carry it.
  bool flush() const noexcept {
    using detail::kSuitBit;
    return (kSuitBit[idx[0]] & kSuitBit[idx[1]] & kSuitBit[idx[2]] & kSuitBit[idx[3]] &
            kSuitBit[idx[4]]) != 0;
  }
};

// Five nibbles (the first the most significant), each less `minus`, into the list.
void unpack(RankList& list, uint32_t nibbles, int n, int32_t minus) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    // Spread the nibbles into bytes, subtract per byte without borrows, and reverse.
    uint64_t t = nibbles & 0xFFFFFu;
    // Nibbles ABCDE become the bytes 0A 0B 0C 0D 0E in three steps: A 0000 BCDE, then A 00BC 00DE,
    // then A 0B 0C 0D 0E.
    t = (t | (t << 16)) & 0x0000000F0000FFFFull;
    t = (t & 0x0000000F000000FFull) | ((t & 0xFF00ull) << 8);
    t = (t & 0x0000000F000F000Full) | ((t & 0x00F000F0ull) << 4);
    // `minus` acts as a flag here and takes off exactly one, which suits the callers' 0 and 1. The
    // borrowed top bit keeps a zero byte from disturbing its neighbour: 0x80 - 1 = 0x7F, flipped
    // to 0xFF, is -1.
    if (minus) t = ((t | 0x8080808080ull) - 0x0101010101ull) ^ 0x8080808080ull;
    t = __builtin_bswap64(t) >> 24;
    std::memcpy(list.v.data(), &t, 5);
  } else {
    for (int i = 0; i < 5; ++i)
      list.v[static_cast<size_t>(i)] =
          static_cast<int8_t>(static_cast<int32_t>((nibbles >> (4 * (4 - i))) & 15) - minus);
  }
  // All five entries are written whatever `n` is; those past it are not part of the list.
  list.n = static_cast<uint8_t>(n);
}

}  // namespace

namespace detail {

int64_t high5_key5_rare(const Card* c) noexcept {
  const Five f({c, 5});
  return kHighKeys[f.slot()][f.flush()];
}

int64_t low27_key5_rare(const Card* c) noexcept {
  const Five f({c, 5});
  return kLowKeys[f.slot()][f.flush()];
}

}  // namespace detail

int64_t high5_key(std::span<const Card> cards) noexcept {
  if (cards.size() >= 5) return high5_key5(cards.data());
  const Five f(cards);
  return detail::kHighKeys[f.slot()][f.flush()];
}

int64_t low27_key(std::span<const Card> cards) noexcept {
  if (cards.size() >= 5) return low27_key5(cards.data());
  const Five f(cards);
  return detail::kLowKeys[f.slot()][f.flush()];
}

int64_t top3_key(std::span<const Card> cards) noexcept {
  if (cards.size() >= 3) return top3_key3(cards.data());
  std::array<uint16_t, 3> idx;
  // Missing cards are padded, so a partial or empty row still has a key. Each position has its own
  // index table, and the three parts add up to one table index.
  for (size_t i = 0; i < 3; ++i) idx[i] = i < cards.size() ? cards[i] : detail::kNoCard;
  return detail::kTopKeys[detail::kTopIndex196[idx[0]] + detail::kTopIndex14[idx[1]] +
                          detail::kTopIndex1[idx[2]]];
}

High5 eval_high5(std::span<const Card> cards) noexcept {
  const Five f(cards);
  const uint32_t slot = f.slot();
  return detail::high5_from_slot(detail::kHighKeys[slot][f.flush()], slot);
}

High5 eval_low27(std::span<const Card> cards) noexcept {
  const Five f(cards);
  const uint32_t slot = f.slot();
  return detail::low27_from_slot(detail::kLowKeys[slot][f.flush()], slot);
}

namespace detail {

// The tiebreak comes from the key and the ranks from the slot, so both arguments must describe the
// same row.
High5 high5_from_slot(int64_t key, uint32_t slot) noexcept {
  High5 h;
  h.key = key;
  h.cat = static_cast<int32_t>((key >> 20) & 15);
  unpack(h.tiebreak, static_cast<uint32_t>(key & 0xFFFFF), kHighLen[h.cat > 8 ? 8 : h.cat], 1);
  unpack(h.ranks, kSlotRanks[slot], 5, 0);
  return h;
}

High5 low27_from_slot(int64_t key, uint32_t slot) noexcept {
  High5 h;
  h.key = key;
  h.cat = static_cast<int32_t>((key >> 20) & 15);
  // A 2-7 row keeps all five ranks as its tiebreak in any category, unlike the high reading.
  unpack(h.tiebreak, kSlotRanks[slot], 5, 0);
  h.ranks = h.tiebreak;
  return h;
}

}  // namespace detail

Top3 eval_top3(std::span<const Card> cards) noexcept { return top3_from_key(top3_key(cards)); }

High5 high5_from_key(int64_t key) noexcept {
  High5 h;
  h.key = key;
  int32_t cat = static_cast<int32_t>((key >> 20) & 15);
  if (cat > 8) cat = 8;
  h.cat = cat;
  std::array<int32_t, 5> d;
  for (int i = 0; i < 5; ++i) d[i] = static_cast<int32_t>((key >> (4 * (4 - i))) & 15) - 1;
  for (int i = 0; i < 5; ++i) h.tiebreak.v[i] = static_cast<int8_t>(d[i]);
  h.tiebreak.n = static_cast<uint8_t>(kHighLen[cat]);
  // The five slots follow from the category and its tiebreak ranks (absent ones are 0).
  std::array<int32_t, 5> r;
  // Raised only after the tiebreak was copied, which therefore keeps its -1 entries.
  for (int32_t& x : d) x = x < 0 ? 0 : x;
  switch (cat) {
    case kHighCard:
    case kFlush: r = d; break;
    case kPair: r = {d[0], d[0], d[1], d[2], d[3]}; break;
    case kTwoPair: r = {d[0], d[0], d[1], d[1], d[2]}; break;
    case kTrips: r = {d[0], d[0], d[0], d[1], d[2]}; break;
    case kFullHouse: r = {d[0], d[0], d[0], d[1], d[1]}; break;
    case kQuads: r = {d[0], d[0], d[0], d[0], d[1]}; break;
    default:  // straights; the wheel's top is the five
      // Ranks count from 0 for the deuce, so the five is 3: the wheel becomes 12, 3, 2, 1, 0, and
      // a top of 8 becomes 8, 7, 6, 5, 4.
      if (d[0] == 3) r = {12, 3, 2, 1, 0};
      else r = {d[0], d[0] - 1, d[0] - 2, d[0] - 3, d[0] - 4};
  }
  // A sorting network, descending: no data-dependent branches.
  auto cs = [&](int a, int b) {
    const int32_t hi = std::max(r[a], r[b]), lo = std::min(r[a], r[b]);
    r[a] = hi;
    r[b] = lo;
  };
  // The layouts above put groups first, so a pair of deuces with A-7-5 starts as 0, 0, 12, 5, 3
  // and leaves as 12, 5, 3, 0, 0.
  cs(0, 1); cs(3, 4); cs(2, 4); cs(2, 3); cs(1, 4); cs(0, 3); cs(0, 2); cs(1, 3); cs(1, 2);
  for (int i = 0; i < 5; ++i) h.ranks.v[i] = static_cast<int8_t>(r[i]);
  h.ranks.n = 5;
  return h;
}

High5 low27_from_key(int64_t key) noexcept {
  High5 h;
  h.key = key;
  h.cat = static_cast<int32_t>((key >> 20) & 15);
  unpack(h.tiebreak, static_cast<uint32_t>(key & 0xFFFFF), 5, 1);
  h.ranks = h.tiebreak;
  return h;
}

Top3 top3_from_key(int64_t key) noexcept {
  Top3 t;
  t.key = key;
  // Three nibbles sit below the category. Key 0x1D60 is category 1 with 13, 6, 0, which reads back
  // as a pair of rank 12 with kicker 5.
  int32_t cat = static_cast<int32_t>((key >> 12) & 15);
  if (cat > 2) cat = 2;
  t.cat = cat;
  for (int i = 0; i < 3; ++i) t.tiebreak.v[i] = static_cast<int8_t>(((key >> (4 * (2 - i))) & 15) - 1);
  t.tiebreak.n = static_cast<uint8_t>(kTopLen[cat]);
  if (cat == kTopPair) t.pair_rank = t.tiebreak[0];
  if (cat == kTopTrips) t.trips_rank = t.tiebreak[0];
  return t;
}

std::vector<RankGroup> rank_groups_js(const std::array<double, 5>& slots) {
  std::vector<RankGroup> groups;
  size_t i = 0;
  while (i < 5) {
    if (std::isnan(slots[i])) {
      groups.push_back({std::nullopt, 1});
      ++i;
      continue;
    }
    // Only neighbouring equal slots join. 2, 9, NaN, 5, 5 gives groups 2, 9, none and 5 twice,
    // sorted below to the fives, 9, 2, none.
    size_t n = 1;
    while (i + n < 5 && slots[i + n] == slots[i]) ++n;  // NaN never compares equal
    groups.push_back({static_cast<int32_t>(slots[i]), static_cast<int32_t>(n)});
    i += n;
  }
  // Larger count first; equal counts with both ranks present put the higher rank first,
  // otherwise they keep their order. Insertion sort moves a group only past groups it
  // strictly precedes, which is a stable sort for this (non-strict-weak) comparator.
  auto before = [](const RankGroup& a, const RankGroup& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.rank && b.rank && *a.rank > *b.rank;
  };
  for (size_t k = 1; k < groups.size(); ++k)
    for (size_t j = k; j > 0 && before(groups[j], groups[j - 1]); --j) std::swap(groups[j], groups[j - 1]);
  return groups;
}

bool bottom_vs_top_fouls(const High5& row, const Top3& top) noexcept {
  // Top trips are category 2 on the three-card scale but 3 on the five-card one. With equal
  // categories the shared tiebreak ranks decide: aces with a queen lose to top aces with a king,
  // so the board fouls. Full equality is no foul.
  const int32_t top_cat = top.cat == kTopTrips ? 3 : top.cat;
  if (row.cat != top_cat) return row.cat < top_cat;
  const size_t n = std::min(row.tiebreak.size(), top.tiebreak.size());
  for (size_t i = 0; i < n; ++i)
    if (row.tiebreak[i] != top.tiebreak[i]) return row.tiebreak[i] < top.tiebreak[i];
  return false;
}

}  // namespace ofc_engine::eval
