// Row evaluation of rows without jokers: five-card high rows, 2-7 lowball rows and the
// three-card top row.
//
// Every function accepts any row: only the first five cards (top: three) are read, a
// shorter row is evaluated as a partial row, and any code 0..255 is read as rank
// code % 13 and suit code / 13 (so a wild code reads as a plain card; callers hand
// jokers to the wild module instead).
#pragma once

#include "ofc_engine/rules.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ofc_engine::eval {

// A short list of ranks (at most five), most significant first. Kept inline so that
// evaluated rows never allocate.
struct RankList {
  std::array<int8_t, 5> v{};
  uint8_t n = 0;

  // A length above five (a hand-built list) reads as five.
  constexpr size_t size() const noexcept { return n < 5 ? n : 5; }
  constexpr bool empty() const noexcept { return n == 0; }
  constexpr int32_t operator[](size_t i) const noexcept { return v[i < 5 ? i : 4]; }
  constexpr const int8_t* begin() const noexcept { return v.data(); }
  constexpr const int8_t* end() const noexcept { return v.data() + size(); }
  constexpr void push_back(int32_t r) noexcept {
    if (n < 5) v[n++] = static_cast<int8_t>(r);
  }
  std::vector<int32_t> to_vector() const { return {begin(), end()}; }
  friend constexpr bool operator==(const RankList& a, const RankList& b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a.v[i] != b.v[i]) return false;
    return true;
  }
};

// Categories of a five-card row.
enum High5Cat : int32_t {
  kHighCard = 0, kPair = 1, kTwoPair = 2, kTrips = 3, kStraight = 4,
  kFlush = 5, kFullHouse = 6, kQuads = 7, kStraightFlush = 8,
};
// Categories of a top row.
enum Top3Cat : int32_t { kTopHigh = 0, kTopPair = 1, kTopTrips = 2 };

// Fantasyland's stay rule on a finished board's categories: trips on top, or quads or better
// on the bottom, earn the player in Fantasyland another Fantasyland hand.
constexpr bool bottom_stays(int32_t bot_cat) noexcept { return bot_cat >= kQuads; }
constexpr bool top_stays(int32_t top_cat) noexcept { return top_cat == kTopTrips; }
constexpr bool stays_in_fantasyland(int32_t top_cat, int32_t bot_cat) noexcept {
  return top_stays(top_cat) || bottom_stays(bot_cat);
}

// An evaluated five-card row. `key` = cat * 16^5 + sum (tiebreak[i] + 1) * 16^(4 - i):
// larger is stronger for high rows, smaller is the better 2-7 low.
struct High5 {
  RankList tiebreak;
  RankList ranks;  // five slots descending, a missing card as 0; [top] for a built straight
  int64_t key = 0;
  int32_t cat = 0;
  friend bool operator==(const High5&, const High5&) = default;
};

// An evaluated top row. `key` = cat * 16^3 + sum (tiebreak[i] + 1) * 16^(2 - i).
struct Top3 {
  RankList tiebreak;  // trips: [rank]; pair: [pair, kicker]; high card: three ranks
  int64_t key = 0;
  int32_t cat = 0;
  int32_t pair_rank = -1;
  int32_t trips_rank = -1;
  friend bool operator==(const Top3&, const Top3&) = default;
};

// How the rank slots fall into equal ranks: (rank or none for a missing card, count).
struct RankGroup {
  std::optional<int32_t> rank;
  int32_t count = 0;
  friend bool operator==(const RankGroup&, const RankGroup&) = default;
};

High5 eval_high5(std::span<const Card> cards) noexcept;
High5 eval_low27(std::span<const Card> cards) noexcept;
Top3 eval_top3(std::span<const Card> cards) noexcept;

// Slots: five ranks in descending order with NaN (missing cards) last.
std::vector<RankGroup> rank_groups_js(const std::array<double, 5>& slots);

// Royalty of a row played as a high middle.
inline int32_t mid_royalty_high(const High5& row) noexcept {
  return royalty::middle(row.cat, [&] { return !row.tiebreak.empty() && row.tiebreak[0] == 12; });
}

// True when the top beats the row (a foul when the row lies below the top).
bool bottom_vs_top_fouls(const High5& row, const Top3& top) noexcept;

// Key-only entry points for hot loops: the same keys as the record functions above.
int64_t high5_key(std::span<const Card> cards) noexcept;
int64_t low27_key(std::span<const Card> cards) noexcept;
int64_t top3_key(std::span<const Card> cards) noexcept;

// Every record the evaluators return is determined by its key; these rebuild it. Only
// keys that the matching evaluator produces are meaningful.
High5 high5_from_key(int64_t key) noexcept;
High5 low27_from_key(int64_t key) noexcept;
Top3 top3_from_key(int64_t key) noexcept;

// The lookup tables behind the evaluators (generated at build time) and the inline
// hot-path forms. Five-card rows: the sum of per-card rank values identifies the rank
// multiset, a displacement table maps it to a dense slot, and the slot holds the key
// without and with the flush flag. The flag is the AND of per-card suit bits (a
// missing card counts as a spade), so any code 0..255 indexes the tables safely.
//
// The key5 forms read one 64-bit word per card instead: the rank value in its low half,
// a count field per suit in its high half (see tablegen.cpp), so one load per card gives
// both the rank sum and the flush test. The common row reads its key without the flag;
// a flush, or a code above 51 (whose suit is none of the four), sets a bit of kFiveRare
// and takes the split tables out of line.
namespace detail {

inline constexpr int kRowShift = 8;
inline constexpr uint16_t kNoCard = 256;  // table index of a missing card
inline constexpr uint64_t kFiveRare = 0x7082082000000000ull;

extern const uint64_t kCardWord[256];

extern const uint32_t kRankValue[257];
extern const uint32_t kSuitBit[257];
extern const int32_t kRowDisplace[];
extern const uint32_t kHighKeys[][2];
extern const uint32_t kLowKeys[][2];
extern const uint32_t kSlotRanks[];  // the slot's five ranks, descending, one nibble each
// Per slot of "real ranks plus missing cards": the best high completion of a five-card
// row of mixed suits whose missing cards are jokers (key in bits 0-23; bit 24: a straight
// built from the windows with its top in bits 25-28; else the completion's slot from bit 32).
extern const uint64_t kJokerBest[];
// Complete top rows with jokers, by the top index with jokers as "no card": the distinct
// option keys, strongest first (kTopJokerSpan: start in bits 0-15, count from bit 16).
extern const uint16_t kTopJokerOptions[];
extern const uint32_t kTopJokerSpan[2744];
// Five-card rows of three real cards of mixed suits and two jokers, by the slot of
// "real ranks plus two missing cards": every reachable key in ascending order with the
// slot of its completion from bit 32 (kCappedTwoJokersSpan: start in bits 0-19, count
// from bit 20).
extern const uint64_t kCappedTwoJokers[];
extern const uint32_t kCappedTwoJokersSpan[];
extern const uint16_t kTopIndex196[257];
extern const uint16_t kTopIndex14[257];
extern const uint16_t kTopIndex1[257];
extern const uint16_t kTopKeys[2744];

inline uint32_t slot_of(uint32_t rank_sum) noexcept {
  return static_cast<uint32_t>(static_cast<int32_t>(rank_sum) + kRowDisplace[rank_sum >> kRowShift]);
}

// The sum of five card words; its low half is the rank sum.
[[gnu::always_inline]] inline uint64_t five_words(const Card* c) noexcept {
  return kCardWord[c[0]] + kCardWord[c[1]] + kCardWord[c[2]] + kCardWord[c[3]] + kCardWord[c[4]];
}

// Complete rows that set a rare bit, through the split tables (out of line: about one
// dealt row in 500 is a flush).
int64_t high5_key5_rare(const Card* c) noexcept;
int64_t low27_key5_rare(const Card* c) noexcept;

// The records of a slot's keys (the slot gives the ranks, the key the rest).
High5 high5_from_slot(int64_t key, uint32_t slot) noexcept;
High5 low27_from_slot(int64_t key, uint32_t slot) noexcept;

}  // namespace detail

// Exactly five cards at `c`: the key of `eval_high5` (in line: the hot loops call it once a row).
[[gnu::always_inline]] inline int64_t high5_key5(const Card* c) noexcept {
  using namespace detail;
  const uint64_t w = five_words(c);
  if (w & kFiveRare) [[unlikely]]
    return high5_key5_rare(c);
  return kHighKeys[slot_of(static_cast<uint32_t>(w))][0];
}

// Exactly five cards at `c`: the key of `eval_low27`.
[[gnu::always_inline]] inline int64_t low27_key5(const Card* c) noexcept {
  using namespace detail;
  const uint64_t w = five_words(c);
  if (w & kFiveRare) [[unlikely]]
    return low27_key5_rare(c);
  return kLowKeys[slot_of(static_cast<uint32_t>(w))][0];
}

// Exactly three cards at `c`: the key of `eval_top3` (in line, as the five-card keys).
[[gnu::always_inline]] inline int64_t top3_key3(const Card* c) noexcept {
  using namespace detail;
  return kTopKeys[kTopIndex196[c[0]] + kTopIndex14[c[1]] + kTopIndex1[c[2]]];
}

}  // namespace ofc_engine::eval

namespace ofc_engine {
using eval::High5;
using eval::RankList;
using eval::Top3;
}  // namespace ofc_engine
