#include "ofc_engine/policy.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>

#include "heuristic_detail.hpp"
#include "ofc_engine/candidates.hpp"
#include "placement_detail.hpp"
#include "policy_detail.hpp"

namespace ofc_engine {

Policy policy_of(std::string_view text) noexcept {
  static constexpr std::array<std::string_view, 5> kNames = {"v1", "v2", "v3", "v4", "v5"};
  for (size_t i = 0; i < kNames.size(); ++i)
    if (text == kNames[i]) return static_cast<Policy>(i);
  return Policy::other;
}

namespace {

constexpr double kNegInf = -std::numeric_limits<double>::infinity();

CardSpan span_of(const std::vector<uint8_t>& v) { return CardSpan(v.data(), v.size()); }
template <class Row>
CardSpan row_span(const Row& r) {
  return CardSpan(r.data(), r.size());
}

// "Larger first" as a strict weak order; a NaN (kept out by the callers'
// inputs) sorts after every number rather than breaking the sort.
bool larger_first(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a > b;
}

// A row of at most five cards built on the stack.
struct RowBuf {
  std::array<uint8_t, 5> c{};
  size_t n = 0;
  CardSpan span() const { return CardSpan(c.data(), n); }
};

constexpr std::array<size_t, 3> kCap{3, 5, 5};

// A board within capacity kept on the stack: the play-outs copy boards at every
// street, and vectors would allocate each time.
struct FBoard {
  std::array<std::array<uint8_t, 5>, 3> c{};
  std::array<uint8_t, 3> n{};

  CardSpan row(int r) const { return CardSpan(c[static_cast<size_t>(r)].data(), n[static_cast<size_t>(r)]); }
  void add(int r, uint8_t x) {
    const size_t i = static_cast<size_t>(r);
    c[i][n[i]++] = x;
  }
  bool has_room(int r, size_t extra = 0) const {
    return n[static_cast<size_t>(r)] + extra < kCap[static_cast<size_t>(r)];
  }
  static FBoard from(const Board& b) {  // b within capacity
    FBoard f;
    // A fixed number of slots per row (the rows are within capacity): no library copy call.
    const auto put = [&](int r, const std::vector<Card>& row) {
      const size_t i = static_cast<size_t>(r), n = row.size();
      for (size_t k = 0; k < kCap[i]; ++k)
        if (k < n) f.c[i][k] = row[k];
      f.n[i] = static_cast<uint8_t>(n);
    };
    put(0, b.top);
    put(1, b.mid);
    put(2, b.bot);
    return f;
  }
  // Assigning keeps the rows' buffers when they are large enough.
  void write_to(Board& b) const {
    b.top.assign(row(0).begin(), row(0).end());
    b.mid.assign(row(1).begin(), row(1).end());
    b.bot.assign(row(2).begin(), row(2).end());
  }
  // Each row's vector built at its size: one allocation and one copy, no growth check.
  Board to_board() const {
    const auto vec = [&](int r) {
      const CardSpan cs = row(r);
      return std::vector<Card>(cs.begin(), cs.end());
    };
    return Board{vec(0), vec(1), vec(2)};
  }
};

// A row of `board` with the street cards of a sequence code (StreetRows: 0 nothing,
// 1 + i card i alone, 4 + 3i + j card i then card j) after its cards.
[[gnu::always_inline]] inline void add_code_cards(RowBuf& out, const std::array<uint8_t, 3>& s, int code) {
  if (code >= 4) {
    out.c[out.n++] = s[static_cast<size_t>((code - 4) / 3)];
    out.c[out.n++] = s[static_cast<size_t>((code - 4) % 3)];
  } else if (code >= 1) {
    out.c[out.n++] = s[static_cast<size_t>(code - 1)];
  }
}
[[gnu::always_inline]] inline void fill_row(RowBuf& out, const FBoard& board, const std::array<uint8_t, 3>& s,
                                            int r, int code) {
  out.c = board.c[static_cast<size_t>(r)];
  out.n = board.n[static_cast<size_t>(r)];
  add_code_cards(out, s, code);
}
// Built at once from the board's row, not cleared first.
[[gnu::always_inline]] inline RowBuf row_with(const FBoard& board, const std::array<uint8_t, 3>& s, int r,
                                              int code) {
  RowBuf out{board.c[static_cast<size_t>(r)], board.n[static_cast<size_t>(r)]};
  add_code_cards(out, s, code);
  return out;
}

// One row's cached result inside a decision: its cards and its row score (the
// 2-7 middle keeps its own score in `low`).
struct RowEntry {
  RowBuf cards;
  RowInfo info;
  std::optional<double> low;
  int64_t key5 = 0;      // a complete bottom's or high middle's evaluation key, when `five`
  int64_t key3 = 0;      // a complete top's, when `three`
  bool five = false;     // a complete bottom or high middle: info.high5 holds (or will hold) its record
  bool three = false;    // a complete top: info.top3 holds (or will hold) its record
  bool compact = false;  // such a row without a joker: its record is built when it is read (full_info)
  bool wild = false;     // holds a joker (read only where jokers are on)
};

// Row results shared by the play-outs of one look-ahead decision. Its completions score
// the same rows again and again: the rows an option or a step leaves untouched, and the rows
// that options holding the same cards in a row build on a common deal. A row's result
// depends only on the row (its cards as a set; the 2-7 middle adds per-card terms in row
// order, so there the key is the card sequence), the decision's rules, weights and
// Fantasyland value, and, for the top, whether it is still open. Direct-mapped, one per
// thread, emptied by a new epoch at each decision; a slot that the current street step
// reads is never overwritten within that step.
class RowMemo {
 public:
  // The calling thread's memo for a decision under `rules` and `fl_value`: emptied, unless
  // a shared scope holds it for the same rules and value.
  static RowMemo& begin_decision(const Rules& rules, double fl_value) {
    RowMemo& m = mine();
    uint64_t fl_bits;
    std::memcpy(&fl_bits, &fl_value, sizeof fl_bits);
    if (shared_depth() > 0 && m.rules_ == &rules && m.fl_bits_ == fl_bits) return m;
    m.empty();
    m.rules_ = &rules;
    m.fl_bits_ = fl_bits;
    return m;
  }

  static int& shared_depth() {
    thread_local int depth = 0;
    return depth;
  }

  static std::unique_ptr<RowMemo>& held() {
    thread_local std::unique_ptr<RowMemo> memo;
    return memo;
  }

  static RowMemo& mine() {
    std::unique_ptr<RowMemo>& memo = held();
    if (!memo) memo = std::make_unique<RowMemo>();
    return *memo;
  }

  void empty() {
    if (++epoch_ == 0) {
      for (Slot& slot : slots_) slot.epoch = 0;
      epoch_ = 1;
    }
    rules_ = nullptr;
  }

  // A new street step: the slots it reads stay put until the next one.
  void begin_step() { ++step_; }

  // Keys: a row's cards as a set (bits 0-55) with the row (bits 56-57) and, for an open
  // top, bit 58; the 2-7 middle's card sequence (six bits a card) with its length from
  // bit 30 and bit 59. A code outside the deck or a card twice cannot be keyed (0).
  static uint64_t add_to_set(uint64_t k, uint8_t c) {
    const uint64_t bit = uint64_t{1} << (c & 63);
    return c >= 56 || (k & bit) ? kUnkeyed : k | bit;
  }
  static uint64_t add_to_sequence(uint64_t k, uint8_t c) { return c >= 56 ? kUnkeyed : k << 6 | c; }
  static constexpr uint64_t kUnkeyed = ~uint64_t{0};

  // The entry for `key`: found (true) or to be filled (false); null when its slot is
  // held by another row this step reads.
  [[gnu::always_inline]] std::pair<RowEntry*, bool> find(uint64_t key) {
    Slot& slot = slots_[static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits))];
    if (slot.epoch == epoch_ && slot.key == key) {
      slot.step = step_;
      return {&slot.e, true};
    }
    if (slot.epoch == epoch_ && slot.step == step_) return {nullptr, false};
    slot.epoch = epoch_;
    slot.key = key;
    slot.step = step_;
    return {&slot.e, false};
  }

 private:
  static constexpr int kBits = 12;
  struct Slot {
    uint64_t key = 0;
    uint32_t epoch = 0;
    uint32_t step = 0;
    RowEntry e;
  };
  std::array<Slot, size_t{1} << kBits> slots_{};
  uint32_t epoch_ = 0;
  uint32_t step_ = 0;
  const Rules* rules_ = nullptr;  // what the current epoch was filled under
  uint64_t fl_bits_ = 0;
};

// What the owner's value reads of a complete row without jokers, from its evaluation's
// key: eval_top3 and eval_high5 take their category and tiebreak ranks from the key, so
// every field here is the record's; a 2-7 middle reads its ranks from eval_low27's record.
// Left uninitialized until read: the last street fills only the rows its options make.
struct ValuedRow {
  int64_t key;
  int32_t cat;
  int32_t royalty;  // as the row scores on a board that is not fouled
  int32_t fl;       // a top: the Fantasyland size it earns; a 2-7 middle: fl_mid_cards for 7-5-4-3-2
  bool fouls;       // a 2-7 middle that fouls the board by itself
};

// The first tiebreak rank of a five-card row's key, and of a top's.
int32_t lead_of_high5(int64_t key) { return static_cast<int32_t>((key >> 16) & 15) - 1; }
int32_t lead_of_top3(int64_t key) { return static_cast<int32_t>((key >> 8) & 15) - 1; }

[[gnu::always_inline]] inline ValuedRow valued_top_key(const Rules& rules, int64_t key) {
  ValuedRow v;
  v.fouls = false;
  v.key = key;
  v.cat = std::min<int32_t>(static_cast<int32_t>((v.key >> 12) & 15), eval::kTopTrips);
  const int32_t rank = lead_of_top3(v.key);
  v.royalty = v.cat == eval::kTopTrips ? royalty::top_trips(rank)
              : v.cat == eval::kTopPair ? royalty::top_pair(rank)
                                        : 0;
  v.fl = score::top_fl_size(rules, v.cat, rank);
  return v;
}
[[gnu::always_inline]] inline ValuedRow valued_top(const Rules& rules, const uint8_t* c) {
  return valued_top_key(rules, eval::top3_key3(c));
}

[[gnu::always_inline]] inline ValuedRow valued_high5_key(int64_t key, bool bottom) {
  ValuedRow v;
  v.fl = 0;
  v.fouls = false;
  v.key = key;
  v.cat = static_cast<int32_t>((v.key >> 20) & 15);
  const auto royal = [&] { return lead_of_high5(v.key) == 12; };
  v.royalty = bottom ? royalty::bottom(v.cat, royal) : royalty::middle(v.cat, royal);
  return v;
}
[[gnu::always_inline]] inline ValuedRow valued_high5(const uint8_t* c, bool bottom) {
  return valued_high5_key(eval::high5_key5(c), bottom);
}

// A 2-7 middle: every five-card row of the 52 cards rebuilds its record from its key
// (low27_from_key), so its ranks are the key's digits less one; other codes read the record.
[[gnu::always_inline]] inline ValuedRow valued_low27_ranks(const Rules& rules, int64_t key,
                                                             const std::array<int32_t, 5>& rank) {
  ValuedRow v;
  v.key = key;
  v.cat = static_cast<int32_t>((v.key >> 20) & 15);
  v.fouls = v.cat != 0 || rank[0] > 8;
  v.royalty = royalty::middle_27(rank[0]);
  const bool seven_low = v.cat == 0 && rank == std::array<int32_t, 5>{5, 3, 2, 1, 0};
  v.fl = seven_low ? rules.fl_mid_cards : 0;
  return v;
}
// The key of a five-card row of the 52 cards: valued_low27_ranks on the key's digits, read
// from the key at once (the first rank, and 7-5-4-3-2 as the digits 6, 4, 3, 2, 1).
[[gnu::always_inline]] inline ValuedRow valued_low27_key(const Rules& rules, int64_t key) {
  ValuedRow v;
  v.key = key;
  v.cat = static_cast<int32_t>((v.key >> 20) & 15);
  const int32_t lead = static_cast<int32_t>((v.key >> 16) & 15) - 1;
  v.fouls = v.cat != 0 || lead > 8;
  v.royalty = royalty::middle_27(lead);
  v.fl = v.cat == 0 && (v.key & 0xFFFFF) == 0x64321 ? rules.fl_mid_cards : 0;
  return v;
}
[[gnu::always_inline]] inline ValuedRow valued_low27(const Rules& rules, const uint8_t* c) {
  if (c[0] < 52 && c[1] < 52 && c[2] < 52 && c[3] < 52 && c[4] < 52) return valued_low27_key(rules, eval::low27_key5(c));
  const High5 h = eval_low27(CardSpan(c, 5));
  std::array<int32_t, 5> rank;
  for (size_t i = 0; i < 5; ++i) rank[i] = h.ranks[i];
  return valued_low27_ranks(rules, h.key, rank);
}

// eval::bottom_vs_top_fouls on keys (its records' categories and tiebreaks are their keys'
// digits, whatever the codes): the top beats the row when the row's category is
// lower, or at equal categories (high card, pair, trips: the top's trips count 3) when the
// first tiebreak rank that differs over the top's tiebreak, never longer than the row's, is
// lower in the row. Equal-length digit strings compare as numbers.
[[gnu::always_inline]] inline bool below_top(int64_t row, int64_t top) {
  const int32_t top_cat = static_cast<int32_t>((top >> 12) & 15);
  const int32_t compare = top_cat >= eval::kTopTrips ? 3 : top_cat;
  const int32_t row_cat = static_cast<int32_t>((row >> 20) & 15);
  if (row_cat != compare) return row_cat < compare;
  const int n = 3 - (compare == 3 ? 2 : compare);  // the top's tiebreak length
  return ((row & 0xFFFFF) >> (4 * (5 - n))) < ((top & 0xFFF) >> (4 * (3 - n)));
}

// own_value of a complete board without jokers from its rows (score::settle_rows' terms,
// then own_value_rows' sum in its order).
[[gnu::always_inline]] inline double unfouled_value(const Rules& rules, const ValuedRow& t, const ValuedRow& m,
                                                    const ValuedRow& b, double fl_value) {
  const int32_t royalties = t.royalty + m.royalty + b.royalty;
  const int32_t size = score::fl_size(rules, t.fl, m.fl);
  const double f = size > 0 ? fl_value * fl_count_multiplier(rules, size) : 0.0;
  return 0.5 * static_cast<double>(t.cat) + (0.4 * static_cast<double>(b.cat) + (static_cast<double>(royalties) + f));
}

[[gnu::always_inline]] inline double settled_value(const Rules& rules, bool mid_high, const ValuedRow& t,
                                                   const ValuedRow& m, const ValuedRow& b, double fl_value) {
  const bool foul = mid_high ? b.key < m.key || below_top(m.key, t.key) : m.fouls || below_top(b.key, t.key);
  if (foul) return -static_cast<double>(rules.foul_points + 1);
  return unfouled_value(rules, t, m, b, fl_value);
}

// The same reading of a row that an evaluator's record gives (joker rows included): a
// five-card row as a bottom or as a high middle, and a top.
ValuedRow valued_record(const High5& h, bool bottom) {
  return {h.key, h.cat, bottom ? score::bot_royalty(h) : eval::mid_royalty_high(h), 0, false};
}
ValuedRow valued_record(const Rules& rules, const Top3& t) {
  return {t.key, t.cat, score::top_royalty(t),
          score::top_fl_size(rules, t.cat, t.cat == eval::kTopTrips ? t.trips_rank : t.pair_rank), false};
}

// Row results of one street decision: every row scored once per distinct
// sequence of street cards appended to it, then combined per option. Sequence
// codes: 0 nothing, 1 + i card i alone, 4 + 3i + j card i then card j. With a
// memo the results come from (and go to) the decision's shared rows.
// The memo keys of a board's rows before their tags (RowMemo): a row's cards as a set, the
// 2-7 middle's as a sequence; kUnkeyed when a row cannot be keyed.
using RowKeys = std::array<uint64_t, 3>;

// Row `r`'s key `k` with card `x` added after its cards.
inline uint64_t key_with(const detail::RulesView& rv, uint64_t k, int r, uint8_t x) {
  if (k == RowMemo::kUnkeyed) return k;
  return r == 1 && !rv.mid_high ? RowMemo::add_to_sequence(k, x) : RowMemo::add_to_set(k, x);
}

RowKeys row_keys(const detail::RulesView& rv, const FBoard& board) {
  RowKeys keys{};
  for (int r = 0; r < 3; ++r) {
    uint64_t k = 0;
    for (uint8_t x : board.row(r)) k = key_with(rv, k, r, x);
    keys[static_cast<size_t>(r)] = k;
  }
  return keys;
}

// What a play-out's last step reads of a complete row without jokers: the heuristic's row
// score (as top_row, mid_score_high, mid_score_low and bot_score_row give it for such a row,
// read from its evaluation's key, of which the evaluators build their records) and the key.
struct FinishedRow {
  double score, strength, weight;
  int64_t key;
  bool live;  // a 2-7 middle that can still qualify
};

[[gnu::always_inline]] inline FinishedRow finished_top_key(const detail::RulesView& rv, int64_t key, double fl_value) {
  FinishedRow f{0.0, 0.0, 0.0, key, true};
  const int32_t cat = std::min<int32_t>(static_cast<int32_t>((f.key >> 12) & 15), eval::kTopTrips);
  const int32_t lead = lead_of_top3(f.key);
  if (cat == eval::kTopTrips) {
    const double w = fl_value * rv.trips_mult();
    f.score = static_cast<double>(lead + 10) + w;
    f.strength = static_cast<double>(lead + 30);
    f.weight = w;
  } else if (cat == eval::kTopPair) {
    const int32_t p = lead;
    const double base = p >= 4 ? static_cast<double>(p - 3) : 0.0;
    f.strength = static_cast<double>(p + 10);
    if (p >= rv.fl_min_pair) {
      const double w = 0.85 * fl_value * rv.pair_mult(p);
      f.score = base + w;
      f.weight = w;
    } else {
      f.score = base;
    }
  } else {
    f.score = 0.04 * static_cast<double>(lead);
    f.strength = 0.3 * static_cast<double>(lead);
  }
  return f;
}

[[gnu::always_inline]] inline FinishedRow finished_top(const detail::RulesView& rv, const uint8_t* c, double fl_value) {
  return finished_top_key(rv, eval::top3_key3(c), fl_value);
}

// A five-card row of a high format: the bottom's score, or the high middle's.
[[gnu::always_inline]] inline FinishedRow finished_high5_key(const HeuristicWeights& w, int64_t key, bool bottom) {
  FinishedRow f{0.0, 0.0, 0.0, key, true};
  const int32_t cat = std::min<int32_t>(static_cast<int32_t>((f.key >> 20) & 15), 8);
  const int32_t lead = lead_of_high5(f.key);
  const auto royal = [&] { return lead == 12; };
  if (bottom)
    f.score = 0.01 * static_cast<double>(lead) +
              (0.55 * static_cast<double>(cat) + static_cast<double>(royalty::bottom(cat, royal)));
  else
    f.score = (static_cast<double>(cat) * w.mid_category + static_cast<double>(royalty::middle(cat, royal))) +
              0.01 * static_cast<double>(lead);
  f.strength = static_cast<double>(10 * cat + lead);
  return f;
}
[[gnu::always_inline]] inline FinishedRow finished_high5(const HeuristicWeights& w, const uint8_t* c, bool bottom) {
  return finished_high5_key(w, eval::high5_key5(c), bottom);
}

// A 2-7 middle of five cards of the 52 (mid_score_low) from its key: live with distinct ranks
// up to the ten and no straight or flush. The key's category is 0 exactly for five distinct
// ranks without a straight or flush, and its first rank is then the highest.
[[gnu::always_inline]] inline FinishedRow finished_low27_key(const HeuristicWeights& w, int64_t key,
                                                             double fl_value) {
  FinishedRow f{0.0, 0.0, 0.0, key, false};
  const int32_t r = static_cast<int32_t>((f.key >> 16) & 15) - 1;
  if (((f.key >> 20) & 15) != 0 || r > 8) return f;
  f.live = true;
  const double bonus = r == 5 ? 4.0 : r == 6 ? 2.0 : r == 7 ? 1.0 : 0.0;
  f.score = 5.0 * w.low_per_card + ((static_cast<double>(8 - r) * w.low_top_step + bonus) + w.low_made_bonus);
  // The key's ranks less one are 5, 3, 2, 1, 0: 7-5-4-3-2.
  if ((f.key & 0xFFFFF) == 0x64321) f.score = f.score + fl_value;
  return f;
}
[[gnu::always_inline]] inline FinishedRow finished_low27(const HeuristicWeights& w, const uint8_t* c,
                                                         double fl_value) {
  return finished_low27_key(w, eval::low27_key5(c), fl_value);
}

// Whether the first `n` (up to 5) of the bytes at `c` hold a code above 51, read at once: a
// byte's top bit is set when its low seven bits reach 52 or it has the top bit itself.
[[gnu::always_inline]] inline bool any_above_51(const uint8_t* c, size_t n) {
  uint64_t x = 0;
  std::memcpy(&x, c, 5);
  const uint64_t bytes = (uint64_t{1} << (8 * n)) - 1;
  return ((((x & 0x7F7F7F7F7Full) + 0x4C4C4C4C4Cull) | x) & 0x8080808080ull & bytes) != 0;
}

// Whether a board with row keys `keys` (row_keys) and street cards `s` holds only the 52
// cards, not jokers (52 and 53) or codes outside the deck. A row's key cannot be made with a
// code from 56 on, and a set key holds 52 to 55 at those bits (kUnkeyed has them all); a 2-7
// middle's sequence key holds its codes whole, so its cards are read.
[[gnu::always_inline]] inline bool only_deck_cards(bool high, const FBoard& board, const std::array<uint8_t, 3>& s,
                                                   const RowKeys& keys) {
  if (std::max({s[0], s[1], s[2]}) >= 52) return false;
  if (high) return ((keys[0] | keys[1] | keys[2]) >> 52 & 15) == 0;
  return ((keys[0] | keys[2]) >> 52 & 15) == 0 && !any_above_51(board.c[1].data(), board.n[1]);
}

// Whether a row holds a joker (is_wild: a code above 51).
[[gnu::always_inline]] inline bool holds_wild(const RowBuf& row) { return any_above_51(row.c.data(), row.n); }

// A compact entry's row score (its record waits, full_info); returns the row's key.
[[gnu::always_inline]] inline int64_t compact_entry(RowEntry& e, const FinishedRow& f) {
  new (&e.info) RowInfo;  // default-initialized: the records stay empty, their bytes unwritten
  e.info.score = f.score;
  e.info.strength = f.strength;
  e.info.weight = f.weight;
  e.compact = true;
  return f.key;
}

// Scores a filled entry's cards as row 0 (top), 1 (middle) or 2 (bottom). With `compact_top`
// a complete top of the 52 cards waits for its record as complete five-card rows do (a
// greedy step reads only its key; an option's prior reads the record at once).
// `key` is the row's memo key (0 for none): a set row's key holds its codes 52 to 55, its
// jokers, at bits 52-55 (a 2-7 middle's sequence key holds its codes whole).
[[gnu::always_inline]] inline void score_row_entry(const detail::RulesView& rv, const HeuristicWeights& w, int row,
                                                   RowEntry& e, int32_t streets_left, double fl_value,
                                                   bool compact_top = true, uint64_t key = 0) {
  const CardSpan cs = e.cards.span();
  e.wild = false;
  if (rv.jokers_on) [[unlikely]]
    e.wild = key != 0 && (row != 1 || rv.mid_high) ? (key >> 52 & 15) != 0 : holds_wild(e.cards);
  e.low.reset();
  e.five = false;
  e.three = false;
  e.compact = false;
  // Built in place: RowInfo is trivially destructible, and this spares a copy per row.
  static_assert(std::is_trivially_destructible_v<RowInfo>);
  if (row != 0 && (row == 2 || rv.mid_high) && e.cards.n == 5 && !e.wild) {
    // bot_score_row's and mid_score_high's score of a complete row without a joker, from its
    // key; a greedy step's option loop and the values read only the key, so the record waits
    // for combine_entries (building it then costs less than the scorers' copy of it).
    e.key5 = compact_entry(e, finished_high5(w, e.cards.c.data(), row == 2));
    e.five = true;
    return;
  }
  if (compact_top && row == 0 && e.cards.n == 3 && !e.wild &&
      std::max({e.cards.c[0], e.cards.c[1], e.cards.c[2]}) < 52) {
    // top_row's score of a complete top of the 52 cards, from its key (no street reaches it).
    e.key3 = compact_entry(e, finished_top(rv, e.cards.c.data(), fl_value));
    e.three = true;
    return;
  }
  if (row == 0) {
    new (&e.info) RowInfo(detail::top_row(rv, cs, streets_left, fl_value));
    if (e.cards.n == 3 && e.info.top3) {
      e.three = true;
      e.key3 = e.info.top3->key;
    }
    return;
  } else if (row == 2) {
    new (&e.info) RowInfo(bot_score_row(rv.jokers_on, w, cs));
  } else if (rv.mid_high) {
    new (&e.info) RowInfo(mid_score_high(rv.jokers_on, w, cs));
  } else if (e.cards.n == 5 && !any_above_51(e.cards.c.data(), 5)) {
    // mid_score_low of a complete 2-7 middle of the 52 cards, from its key (other codes' ranks
    // are their records', not their keys').
    const FinishedRow f = finished_low27(w, e.cards.c.data(), fl_value);
    if (f.live) e.low = f.score;
  } else {
    e.low = mid_score_low(w, cs, fl_value);
  }
  if (row != 0 && e.info.high5) {
    e.five = true;
    e.key5 = e.info.high5->key;
  }
}

// An entry's row score with its record: a compact entry's is rebuilt from its key (every
// record the evaluators return is determined by its key). Entries live in the memo or a
// step's or an opening's own storage, never in constant objects.
[[gnu::noinline]] void build_record(RowEntry& e) {
  if (e.three)
    e.info.top3 = eval::top3_from_key(e.key3);
  else
    e.info.high5 = eval::high5_from_key(e.key5);
  e.compact = false;
}
[[gnu::always_inline]] inline const RowInfo& full_info(const RowEntry& e) {
  if (e.compact) build_record(const_cast<RowEntry&>(e));
  return e.info;
}

// Combines the three rows' cached results into the board's heuristic.
inline detail::Combined combine_entries(const detail::RulesView& rv, const HeuristicWeights& w, const RowEntry& t,
                                        const RowEntry& m, const RowEntry& b, int32_t streets_left,
                                        bool want_pressure) {
  const detail::Sizes n{t.cards.n, m.cards.n, b.cards.n};
  if (rv.mid_high)
    return detail::combine_high(rv, w, t.cards.span(), m.cards.span(), n, full_info(t), full_info(m), full_info(b),
                                streets_left, want_pressure);
  return detail::combine_low(rv, w, n, full_info(t), m.low, full_info(b), streets_left, want_pressure);
}

// A high-middle option's heuristic from its rows' sum and strengths: the sum less the
// penalties for a middle stronger than the bottom and a top stronger than the middle.
[[gnu::always_inline]] inline double less_order_penalties(double sum, double top, double mid, double bot,
                                                          double mid_over_bot, double top_over_mid) {
  double adj = 0.0;
  if (mid > bot) adj = adj - mid_over_bot * (mid - bot);
  if (top > mid) adj = adj - top_over_mid * (top - mid);
  return adj + sum;
}

class StreetRows {
 public:
  // With a memo, `keys` are row_keys of `base` when the caller holds them; without `pairs`
  // no row is read with two street cards. With `plan_only` (and a memo) the caller reads the
  // rows through best_of alone, and then complete_value of an option of the same plan, whose
  // entries best_of has all set: the entries are not cleared first.
  StreetRows(const detail::RulesView& rv, const HeuristicWeights& w, const FBoard& base,
             const std::array<uint8_t, 3>& street, int32_t streets_left, double fl_value, RowMemo* memo = nullptr,
             const RowKeys* keys = nullptr, bool pairs = true, bool plan_only = false)
      : rv_(rv), w_(w), base_(base), street_(street), streets_left_(streets_left), fl_value_(fl_value), memo_(memo) {
    if (!(memo_ && plan_only)) at_.fill(nullptr);
    plan_only_ = plan_only;
    if (!memo_) return;
    memo_->begin_step();
    const double y = static_cast<double>(streets_left >= 2 ? streets_left : 1);
    mid_over_bot_ = w.mid_over_bot / y;
    top_over_mid_ = w.top_over_mid / y;
    base_key_ = keys ? *keys : row_keys(rv, base_);
    // The top stays open (its key's bit 58) while it takes fewer cards than its room.
    top_open_room_ = streets_left >= 1 && base_.n[0] < 3 ? 3u - base_.n[0] : 0u;
    std::array<uint64_t, 3> bit;
    for (size_t i = 0; i < 3; ++i) bit[i] = street[i] < 56 ? uint64_t{1} << street[i] : 0;
    for (size_t i = 0; i < 3; ++i) code_bits_[1 + i] = bit[i];
    // Three keyed cards, all different (the common case), take no test per pair.
    const bool plain = bit[0] && bit[1] && bit[2] && ((bit[0] & bit[1]) | (bit[0] & bit[2]) | (bit[1] & bit[2])) == 0;
    if (pairs)
      for (const auto& [i, j] : kPairsRead) {
        const uint64_t a = bit[i], b = bit[j];
        code_bits_[4 + 3 * i + j] = plain ? a | b : a == 0 || b == 0 || a == b ? 0 : a | b;
      }
    // A keyed 2-7 middle's codes: the street cards appended in order with the length and
    // tag of RowMemo's keys, 0 when a card is outside the keyed codes.
    if (!rv.mid_high && base_key_[1] != RowMemo::kUnkeyed) {
      const uint64_t n = base_.n[1];
      const uint64_t tag = uint64_t{1} << 59;
      std::array<uint64_t, 3> code;
      for (size_t i = 0; i < 3; ++i) code[i] = street[i];
      sequence_or_[0] = n << 30 | tag;
      if (std::max({code[0], code[1], code[2]}) < 56) {
        for (size_t i = 0; i < 3; ++i) sequence_or_[1 + i] = code[i] | (n + 1) << 30 | tag;
        if (pairs)
          for (const auto& [i, j] : kPairsRead)
            sequence_or_[4 + 3 * i + j] = (code[i] << 6 | code[j]) | (n + 2) << 30 | tag;
      } else {
        for (size_t i = 0; i < 3; ++i) sequence_or_[1 + i] = code[i] >= 56 ? 0 : code[i] | (n + 1) << 30 | tag;
        if (pairs)
          for (const auto& [i, j] : kPairsRead)
            sequence_or_[4 + 3 * i + j] =
                code[i] >= 56 || code[j] >= 56 ? 0 : (code[i] << 6 | code[j]) | (n + 2) << 30 | tag;
      }
    }
  }

  static int code_of(int i) { return 1 + i; }
  static int code_of(int i, int j) { return 4 + 3 * i + j; }

  // The two-card codes any plan reads (kStepPlans and kStreetPlans put cards i then j in one
  // row for these pairs only); the other codes' entries are never made nor read.
  struct PairRead {
    size_t i, j;
  };
  static constexpr std::array<PairRead, 4> kPairsRead{{{0, 1}, {0, 2}, {1, 2}, {2, 0}}};
  static constexpr bool pair_read(int code) {
    for (const PairRead& p : kPairsRead)
      if (code == static_cast<int>(4 + 3 * p.i + p.j)) return true;
    return code < 4;
  }

  detail::Combined score(int top, int mid, int bot, bool want_pressure) {
    return combine_entries(rv_, w_, entry(0, top), entry(1, mid), entry(2, bot), streets_left_, want_pressure);
  }

  // The first option of `plan` with the strictly greatest live heuristic, null when every
  // option is dead; a memo is required, and the step has read no row yet. An option's heuristic is its three row scores'
  // sum less the order penalties and the Fantasyland charge, none of them negative, so an
  // option whose sum does not beat the best so far cannot win and is not combined.
  template <class Plan>
  [[gnu::noinline]] const auto* best_of(const Plan& plan) {
    // Row by row, in the order of the bits.
    read_row<false>(0, plan);
    if (sequence_row(1))
      read_row<true>(1, plan);
    else
      read_row<false>(1, plan);
    read_row<false>(2, plan);
    const bool bound = mid_over_bot_ >= 0.0 && top_over_mid_ >= 0.0;
    if (rv_.mid_high) {
      if (rv_.jokers_on) return choose<true, true>(plan, bound);
      return choose<true, false>(plan, bound);
    }
    return choose<false, false>(plan, bound);
  }

  CardSpan cards(int row, int code) { return entry(row, code).cards.span(); }

  // The owner's value of the complete board the rows of the codes make, from their
  // evaluations; none when a row holds a joker (own_value_rows reads those).
  std::optional<double> complete_value(int top, int mid, int bot) {
    const Entry& t = entry(0, top);
    const Entry& m = entry(1, mid);
    const Entry& b = entry(2, bot);
    if (t.wild || m.wild || b.wild || !t.three || !b.five) return std::nullopt;
    // Rows without a joker hold real cards only, whose records are functions of their keys.
    const Rules& rules = *rv_.rules;
    const ValuedRow tv = valued_top_key(rules, t.key3);
    const ValuedRow bv = valued_high5_key(b.key5, true);
    if (!rv_.mid_high) {
      if (m.cards.n != 5) return std::nullopt;
      return settled_value(rules, false, tv, valued_low27(rules, m.cards.c.data()), bv, fl_value_);
    }
    if (!m.five) return std::nullopt;
    return settled_value(rules, true, tv, valued_high5_key(m.key5, false), bv, fl_value_);
  }

 private:
  using Entry = RowEntry;

  bool sequence_row(int row) const { return row == 1 && !rv_.mid_high; }

  // The entries of `row` that `plan` reads, none read before: a keyed row's key is its base
  // key with the code's street cards (and, for a set row, its tag).
  template <bool Sequence, class Plan>
  [[gnu::always_inline]] void read_row(int r, const Plan& plan) {
    const uint64_t k = base_key_[static_cast<size_t>(r)];
    const bool keyed = k != RowMemo::kUnkeyed;
    for (uint32_t codes = static_cast<uint32_t>(plan.rows >> (13 * r)) & 0x1FFFu; codes != 0; codes &= codes - 1) {
      const int code = std::countr_zero(codes);
      if (!keyed)
        find_or_score(r, code);
      else if constexpr (Sequence)
        lookup(r, code, sequence_row_key(k, code));
      else
        lookup(r, code, set_row_key(r, k, code));
    }
  }

  template <bool High, bool Jokers, class Plan>
  const auto* choose(const Plan& plan, bool bound) {
    double best = kNegInf;
    const auto* chosen = static_cast<decltype(&plan.o[0])>(nullptr);
    for (size_t i = 0; i < plan.n; ++i) {
      const auto& o = plan.o[i];
      const Entry& t = *at_[o.code[0]];
      const Entry& m = *at_[13 + o.code[1]];
      const Entry& b = *at_[26 + o.code[2]];
      const RowInfo& T = t.info;
      const RowInfo& B = b.info;
      double v;
      if constexpr (!High) {
        if (!m.low) continue;
        const double sum = (*m.low + T.score) + B.score;
        if (bound && !(sum > best)) continue;
        if (t.three && b.five && below_top(b.key5, t.key3)) continue;
        const double adj = T.strength > B.strength ? -(T.strength - B.strength) * top_over_mid_ : 0.0;
        v = adj + sum;
      } else {
        if (Jokers && (t.wild || m.wild)) {
          // Unless a joker middle is capped under a complete bottom (which may raise its
          // score), the heuristic is the rows' sum less non-negative terms, as below.
          if (bound && !(m.wild && m.five && b.five) && !((m.info.score + T.score) + B.score > best)) continue;
          const std::optional<double> c = combine_entries(rv_, w_, t, m, b, streets_left_, false).score;
          if (!c) continue;
          v = *c;
        } else {
          const RowInfo& M = m.info;
          const double sum = (M.score + T.score) + B.score;
          if (bound && !(sum > best)) continue;
          if (m.five) {
            if (b.five && b.key5 < m.key5) continue;
            if (t.three && below_top(m.key5, t.key3)) continue;
          }
          // A complete middle's strength is 10 x category + its first tiebreak rank.
          const double u = M.strength;
          double adj = 0.0;
          if (u > B.strength) adj = adj - mid_over_bot_ * (u - B.strength);
          if (T.strength > u) adj = adj - top_over_mid_ * (T.strength - u);
          v = adj + sum;
          if (T.weight > 0.0) {
            if (bound && !(v > best)) continue;  // the charge only lowers it
            v = v - T.weight * detail::pressure_live(rv_, detail::Sizes{t.cards.n, m.cards.n, b.cards.n},
                                                     streets_left_, full_info(t), M.strength, B.strength);
          }
        }
      }
      if (v > best) {
        best = v;
        chosen = &o;
      }
    }
    return chosen;
  }

  // A sequence code's street cards (-1 for none) and how many it adds.
  struct CodeCards {
    int8_t first, second;
    uint8_t added;
  };
  static constexpr std::array<CodeCards, 13> kCodeCards = [] {
    std::array<CodeCards, 13> t{};
    t[0] = {-1, -1, 0};
    for (int i = 0; i < 3; ++i) t[static_cast<size_t>(1 + i)] = {static_cast<int8_t>(i), -1, 1};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        t[static_cast<size_t>(4 + 3 * i + j)] = {static_cast<int8_t>(i), static_cast<int8_t>(j), 2};
    return t;
  }();

  // The memo key of base row `row` with the street cards of `code`; 0 when unkeyed.
  uint64_t key_of(int row, int code) const {
    const uint64_t k = base_key_[static_cast<size_t>(row)];
    if (k == RowMemo::kUnkeyed) return 0;
    return sequence_row(row) ? sequence_row_key(k, code) : set_row_key(row, k, code);
  }

  // The key of set row `row`, keyed `k` (not kUnkeyed), with the street cards of `code`.
  uint64_t set_row_key(int row, uint64_t k, int code) const {
    assert(pair_read(code));
    if (code == 0) return k | tag_of(row, 0);
    // A card outside the keyed codes, a card twice, or one the row holds: unkeyed.
    const uint64_t bits = code_bits_[static_cast<size_t>(code)];
    if (bits == 0 || (k & bits)) return 0;
    return k | bits | tag_of(row, kCodeCards[static_cast<size_t>(code)].added);
  }

  // A set key's tag (RowMemo's keys): the row, and for the top whether it stays open
  // with `added` cards more.
  uint64_t tag_of(int row, uint32_t added) const {
    const uint64_t r = uint64_t(row + 1) << 56;
    return row == 0 ? r | uint64_t{added < top_open_room_} << 58 : r;
  }

  // The key of the 2-7 middle, keyed `k` (not kUnkeyed), with the street cards of `code`:
  // the cards shifted in six bits a card, as RowMemo::add_to_sequence appends them.
  uint64_t sequence_row_key(uint64_t k, int code) const {
    assert(pair_read(code));
    const uint64_t o = sequence_or_[static_cast<size_t>(code)];
    if (o == 0) return 0;
    return k << (6 * kCodeCards[static_cast<size_t>(code)].added) | o;
  }

  const Entry& entry(int row, int code) {
    const Entry* e = at_[static_cast<size_t>(row * 13 + code)];
    return e ? *e : fill(row, code);
  }

  // Finds in the memo (or scores) the entry of `row` with the street cards of `code`.
  __attribute__((noinline)) const Entry& fill(int row, int code) { return find_or_score(row, code); }

  [[gnu::always_inline]] const Entry& find_or_score(int row, int code) {
    if (!memo_) return score_into(row, code, nullptr);
    return lookup(row, code, key_of(row, code));
  }

  // The memo's entry for `key` (0: unkeyed), or the row scored into it or the step's storage.
  [[gnu::always_inline]] const Entry& lookup(int row, int code, uint64_t key) {
    Entry* e = nullptr;
    if (key != 0) {
      const auto [slot, found] = memo_->find(key);
      if (found) return *(at_[static_cast<size_t>(row * 13 + code)] = slot);
      e = slot;
    }
    return score_into(row, code, e, key);
  }

  // Scores the entry into `e`, a memo slot (which already holds an entry), or into the
  // step's own raw storage when null.
  [[gnu::always_inline]] const Entry& score_into(int row, int code, Entry* e, uint64_t key = 0) {
    const size_t bit = static_cast<size_t>(row * 13 + code);
    if (!e) e = new (store_[bit]) Entry;
    fill_row(e->cards, base_, street_, row, code);
    score_row_entry(rv_, w_, row, *e, streets_left_, fl_value_, plan_only_, key);
    return *(at_[bit] = e);
  }

  const detail::RulesView& rv_;
  const HeuristicWeights& w_;
  const FBoard& base_;
  const std::array<uint8_t, 3>& street_;
  int32_t streets_left_;
  double fl_value_;
  RowMemo* memo_;
  bool plan_only_ = false;
  double mid_over_bot_ = 0.0, top_over_mid_ = 0.0;  // the order penalties' weights over the streets
  // Set with a memo, and read only then.
  std::array<uint64_t, 3> base_key_;
  uint32_t top_open_room_ = 0;  // the top stays open while it takes fewer cards than this
  std::array<uint64_t, 13> code_bits_;  // each code's street cards as set-key bits, 0 when they cannot be keyed
  std::array<uint64_t, 13> sequence_or_;  // a keyed 2-7 middle's cards, length and tag by code, 0 when unkeyed
  // Raw storage, with the entries filled so far: a decision uses at most 21 of
  // the 39, and building them all up front costs more than scoring.
  static_assert(std::is_trivially_destructible_v<Entry>);
  std::array<const Entry*, 39> at_;
  alignas(Entry) unsigned char store_[39][sizeof(Entry)];
};

template <class Row>
Row& row_of(Board& b, int r) {
  return r == 0 ? b.top : r == 1 ? b.mid : b.bot;
}

Board with_cards(const Board& b, uint8_t x, int a, uint8_t y, int bb) {
  Board out = b;
  row_of<std::vector<Card>>(out, a).push_back(x);
  row_of<std::vector<Card>>(out, bb).push_back(y);
  return out;
}

std::array<size_t, 3> lengths(const Board& b) { return {b.top.size(), b.mid.size(), b.bot.size()}; }

// Discard the first card; the second and third go to the first rows with room.
Board v1_fallback(const Board& board, const std::array<uint8_t, 3>& s) {
  std::array<size_t, 3> len = lengths(board);
  int a = -1, b = -1;
  for (int r = 0; r < 3 && a < 0; ++r)
    if (len[static_cast<size_t>(r)] < kCap[static_cast<size_t>(r)]) a = r;
  if (a < 0) return board;
  ++len[static_cast<size_t>(a)];
  for (int r = 0; r < 3 && b < 0; ++r)
    if (len[static_cast<size_t>(r)] < kCap[static_cast<size_t>(r)]) b = r;
  if (b < 0) return board;
  return with_cards(board, s[1], a, s[2], b);
}

// The first three street cards, or none for a short street.
std::optional<std::array<uint8_t, 3>> street3(CardSpan street) {
  if (street.size() < 3) return std::nullopt;
  return std::array<uint8_t, 3>{street[0], street[1], street[2]};
}

// The options of a greedy step, in its order (discard, then the rows of the
// two kept cards), for each pattern of room in the rows: 0, 1, or 2 and more
// free slots, top first (pattern top x 9 + middle x 3 + bottom).
struct StepOption {
  uint8_t d, a, b;
  uint8_t code[3];  // the StreetRows sequence code of each row
};
struct StepPlan {
  std::array<StepOption, 27> o;
  uint8_t n = 0;
  uint64_t rows = 0;  // the row results the options read: bit row x 13 + code
};

constexpr std::array<StepPlan, 27> make_step_plans() {
  std::array<StepPlan, 27> plans{};
  for (int p = 0; p < 27; ++p) {
    const int room[3] = {p / 9, p / 3 % 3, p % 3};
    StepPlan& plan = plans[static_cast<size_t>(p)];
    for (int d = 0; d < 3; ++d) {
      const int x = (d + 1) % 3, y = (d + 2) % 3;
      for (int a = 0; a < 3; ++a) {
        if (room[a] < 1) continue;
        for (int b = 0; b < 3; ++b) {
          if (room[b] < (a == b ? 2 : 1)) continue;
          StepOption o{static_cast<uint8_t>(d), static_cast<uint8_t>(a), static_cast<uint8_t>(b), {0, 0, 0}};
          if (a == b) {
            o.code[a] = static_cast<uint8_t>(4 + 3 * x + y);
          } else {
            o.code[a] = static_cast<uint8_t>(1 + x);
            o.code[b] = static_cast<uint8_t>(1 + y);
          }
          plan.o[plan.n++] = o;
          for (int r = 0; r < 3; ++r) plan.rows |= uint64_t{1} << (r * 13 + o.code[r]);
        }
      }
    }
  }
  return plans;
}
constexpr std::array<StepPlan, 27> kStepPlans = make_step_plans();

// Whether every option of `plans` reads only the codes whose entries StreetRows makes.
template <class Plans>
constexpr bool reads_made_codes(const Plans& plans) {
  for (const auto& plan : plans)
    for (size_t i = 0; i < plan.n; ++i)
      for (int r = 0; r < 3; ++r)
        if (!StreetRows::pair_read(plan.o[i].code[r])) return false;
  return true;
}
static_assert(reads_made_codes(kStepPlans));

// The board's pattern of room: 0, 1, or 2 and more free slots per row, top first.
size_t room_pattern(const FBoard& board) {
  size_t p = 0;
  for (size_t r = 0; r < 3; ++r) {
    const size_t room = kCap[r] > board.n[r] ? kCap[r] - board.n[r] : 0;
    p = p * 3 + (room < 2 ? room : 2);
  }
  return p;
}

const StepPlan& step_plan(const FBoard& board) { return kStepPlans[room_pattern(board)]; }

bool complete(const FBoard& b) { return b.n[0] == 3 && b.n[1] == 5 && b.n[2] == 5; }

// The greedy step on a board within capacity. With `value`, the step is a play-out's last
// and `*value` receives the owner's value of a complete result when its rows' results give it.
// With `keys` (and a memo), they hold row_keys of `board` and receive those of the result.
FBoard street_v1_fast(const detail::RulesView& rv, const HeuristicWeights& w, const FBoard& board,
                      const std::array<uint8_t, 3>& s, int32_t streets_left, double fl_value,
                      RowMemo* memo = nullptr, std::optional<double>* value = nullptr, RowKeys* keys = nullptr) {
  const StepPlan& plan = step_plan(board);
  // The plan's rows with two street cards (codes 4 to 12 of any row); the fall-back's rows are
  // those of its option that discards the first card.
  constexpr uint64_t kPairCodes = uint64_t{0x1FF0} | uint64_t{0x1FF0} << 13 | uint64_t{0x1FF0} << 26;
  StreetRows rows(rv, w, board, s, streets_left, fl_value, memo, keys, (plan.rows & kPairCodes) != 0, true);
  const auto put = [&](FBoard& out, int r, uint8_t x) {
    out.add(r, x);
    if (keys) (*keys)[static_cast<size_t>(r)] = key_with(rv, (*keys)[static_cast<size_t>(r)], r, x);
  };
  const StepOption* chosen = nullptr;
  if (memo) {
    chosen = rows.best_of(plan);
  } else {
    double best = kNegInf;
    for (size_t i = 0; i < plan.n; ++i) {
      const StepOption& o = plan.o[i];
      const std::optional<double> v = rows.score(o.code[0], o.code[1], o.code[2], false).score;
      if (v && *v > best) {
        best = *v;
        chosen = &o;
      }
    }
  }
  FBoard out = board;
  if (!chosen) {
    int a = -1, b = -1;
    for (int r = 0; r < 3 && a < 0; ++r)
      if (out.has_room(r)) a = r;
    if (a < 0) return board;
    for (int r = 0; r < 3 && b < 0; ++r)
      if (out.has_room(r, r == a ? 1 : 0)) b = r;
    if (b < 0) return board;
    put(out, a, s[1]);
    put(out, b, s[2]);
    if (value && complete(out)) {
      // The rows of the option that discards the first card into the same rows.
      int code[3] = {0, 0, 0};
      code[a] = StreetRows::code_of(1);
      code[b] = a == b ? StreetRows::code_of(1, 2) : StreetRows::code_of(2);
      *value = rows.complete_value(code[0], code[1], code[2]);
    }
    return out;
  }
  put(out, chosen->a, s[static_cast<size_t>((chosen->d + 1) % 3)]);
  put(out, chosen->b, s[static_cast<size_t>((chosen->d + 2) % 3)]);
  if (value && complete(out)) *value = rows.complete_value(chosen->code[0], chosen->code[1], chosen->code[2]);
  return out;
}

Board street_v1_plain(const detail::RulesView& rv, const HeuristicWeights& w, const Board& board,
                      const std::array<uint8_t, 3>& s, int32_t streets_left, double fl_value);

// The greedy step on any board; rows beyond capacity take the plain path.
Board street_v1(const detail::RulesView& rv, const HeuristicWeights& w, const Board& board,
                const std::array<uint8_t, 3>& s, int32_t streets_left, double fl_value) {
  if (!detail::over_capacity(board))
    return street_v1_fast(rv, w, FBoard::from(board), s, streets_left, fl_value).to_board();
  return street_v1_plain(rv, w, board, s, streets_left, fl_value);
}

void street_v1_into(const detail::RulesView& rv, const HeuristicWeights& w, Board& board,
                    const std::array<uint8_t, 3>& s, int32_t streets_left, double fl_value) {
  if (!detail::over_capacity(board))
    street_v1_fast(rv, w, FBoard::from(board), s, streets_left, fl_value).write_to(board);
  else
    board = street_v1_plain(rv, w, board, s, streets_left, fl_value);
}

Board street_v1_plain(const detail::RulesView& rv, const HeuristicWeights& w, const Board& board,
                      const std::array<uint8_t, 3>& s, int32_t streets_left, double fl_value) {
  const std::array<size_t, 3> len = lengths(board);
  double best = kNegInf;
  std::optional<Board> chosen;
  for (int d = 0; d < 3; ++d) {
    const uint8_t x = s[static_cast<size_t>((d + 1) % 3)], y = s[static_cast<size_t>((d + 2) % 3)];
    for (int a = 0; a < 3; ++a) {
      if (len[static_cast<size_t>(a)] >= kCap[static_cast<size_t>(a)]) continue;
      for (int b = 0; b < 3; ++b) {
        if (len[static_cast<size_t>(b)] + (a == b ? 1u : 0u) >= kCap[static_cast<size_t>(b)]) continue;
        Board option = with_cards(board, x, a, y, b);
        const std::optional<double> v = heuristic_score(*rv.rules, w, option, streets_left, fl_value);
        if (v && *v > best) {
          best = *v;
          chosen = std::move(option);
        }
      }
    }
  }
  return chosen ? *chosen : v1_fallback(board, s);
}

// Storage for N records that are built one by one before they are read.
template <class T, size_t N>
struct Unfilled {
  static_assert(std::is_trivially_destructible_v<T>);
  alignas(T) unsigned char raw[N][sizeof(T)];
  T& operator[](size_t i) { return *std::launder(reinterpret_cast<T*>(raw[i])); }
  T& put(size_t i, const T& v) { return *new (raw[i]) T(v); }
  // Default-initialized: members without initializers keep their bytes unwritten.
  T& make(size_t i) { return *new (raw[i]) T; }
};

// The options of a play-out's last step that fills a board's last two slots (`room` per
// row), in kStepPlans' order: each as indices into `rows`, whose entries `make(row, r, added,
// x, y)` fills in place with row r holding `added` of the cards x, y after its own: a full
// row's own, then each street card's (one slot in each of two rows) or each ordered pair's
// (two slots in one row). The first option is also the fall-back's (discard the first card,
// the others to the first rows with room). Returns the number of options.
struct FinishOption {
  uint8_t row[3];
};
template <class Row, class Make>
[[gnu::always_inline]] inline size_t finish_options(const uint8_t (&room)[3], const std::array<uint8_t, 3>& s,
                                                    Make&& make, std::array<Row, 7>& rows,
                                                    std::array<FinishOption, 6>& options) {
  size_t n = 0;
  int a = -1, b = -1;
  uint8_t whole[3] = {0, 0, 0};
  size_t made = 0;
  for (int r = 0; r < 3; ++r) {
    if (room[r] == 0) {
      whole[r] = static_cast<uint8_t>(made);
      make(rows[made++], r, 0, 0, 0);
    } else if (a < 0) {
      a = r;
    } else {
      b = r;
    }
  }
  if (b < 0) {
    // Both slots in row a: discard d, then the two others in order.
    for (size_t d = 0; d < 3; ++d) {
      FinishOption& o = options[n++];
      for (int r = 0; r < 3; ++r) o.row[r] = whole[r];
      o.row[a] = static_cast<uint8_t>(made);
      make(rows[made++], a, 2, s[(d + 1) % 3], s[(d + 2) % 3]);
    }
    return n;
  }
  const int c = 3 - a - b;
  const size_t at_a = made, at_b = made + 3;
  for (size_t i = 0; i < 3; ++i) {
    make(rows[at_a + i], a, 1, s[i], 0);
    make(rows[at_b + i], b, 1, s[i], 0);
  }
  for (size_t d = 0; d < 3; ++d) {
    const size_t x = (d + 1) % 3, y = (d + 2) % 3;
    FinishOption& first = options[n++];
    first.row[c] = whole[c];
    first.row[a] = static_cast<uint8_t>(at_a + x);
    first.row[b] = static_cast<uint8_t>(at_b + y);
    FinishOption& second = options[n++];
    second.row[c] = whole[c];
    second.row[a] = static_cast<uint8_t>(at_a + y);
    second.row[b] = static_cast<uint8_t>(at_b + x);
  }
  return n;
}

// Row `r` of `board` with `added` of the cards x, y after its own.
[[gnu::always_inline]] inline RowBuf finish_row(const FBoard& board, int r, int added, uint8_t x, uint8_t y) {
  RowBuf row{board.c[static_cast<size_t>(r)], board.n[static_cast<size_t>(r)]};
  if (added >= 1) row.c[row.n++] = x;
  if (added == 2) row.c[row.n++] = y;
  return row;
}

// A board's rows as the evaluators' tables read them before a play-out's last step adds
// its cards: a five-card row's sum of card words (the sum does not depend on the order) and the
// top's index by position. The keys of the rows with the added cards then take a table read
// each; a row with a rare bit set (a possible flush) is read from its cards.
class FinishWords {
 public:
  FinishWords() = default;
  // The words are read only on a board with two slots left (finish_kind), whose top holds a
  // card at least and its five-card rows three; on any other board they are not read.
  explicit FinishWords(const FBoard& board) {
    using namespace eval::detail;
    top_ = kTopIndexAt[0][board.c[0][0]];
    if (board.n[0] > 1) top_ += kTopIndexAt[1][board.c[0][1]];
    if (board.n[0] > 2) top_ += kTopIndexAt[2][board.c[0][2]];
    for (size_t r = 1; r < 3; ++r) {
      const uint8_t* c = board.c[r].data();
      uint64_t five = kCardWord[c[0]] + kCardWord[c[1]] + kCardWord[c[2]];
      if (board.n[r] > 3) five += kCardWord[c[3]];
      if (board.n[r] > 4) five += kCardWord[c[4]];
      five_[r] = five;
    }
  }

  // The keys of row r with `added` of the cards x, y after its own.
  [[gnu::always_inline]] int64_t top_key(const FBoard& board, int added, uint8_t x, uint8_t y) const {
    using namespace eval::detail;
    uint32_t index = top_;
    if (added >= 1) index += kTopIndexAt[board.n[0]][x];
    if (added == 2) index += kTopIndexAt[board.n[0] + 1][y];
    return kTopKeys[index];
  }
  [[gnu::always_inline]] int64_t high5_key(const FBoard& board, int r, int added, uint8_t x, uint8_t y) const {
    using namespace eval::detail;
    const uint64_t five = words(r, added, x, y);
    if (five & kFiveRare) [[unlikely]]
      return high5_key5_rare(finish_row(board, r, added, x, y).c.data());
    return kHighKeys[slot_of(static_cast<uint32_t>(five))][0];
  }
  [[gnu::always_inline]] int64_t low27_key(const FBoard& board, int added, uint8_t x, uint8_t y) const {
    using namespace eval::detail;
    const uint64_t five = words(1, added, x, y);
    if (five & kFiveRare) [[unlikely]]
      return low27_key5_rare(finish_row(board, 1, added, x, y).c.data());
    return kLowKeys[slot_of(static_cast<uint32_t>(five))][0];
  }

 private:
  static constexpr const uint16_t* kTopIndexAt[3] = {eval::detail::kTopIndex196, eval::detail::kTopIndex14,
                                                     eval::detail::kTopIndex1};
  [[gnu::always_inline]] uint64_t words(int r, int added, uint8_t x, uint8_t y) const {
    uint64_t five = five_[r];
    if (added >= 1) five += eval::detail::kCardWord[x];
    if (added == 2) five += eval::detail::kCardWord[y];
    return five;
  }
  uint32_t top_ = 0;
  uint64_t five_[3] = {0, 0, 0};
};

// foul_pressure on three full rows at no street left: pressure_live reads the top's
// strength, weight and category.
[[gnu::noinline]] double finish_pressure(const detail::RulesView& rv, const FinishedRow& top, double mid_strength,
                              double bot_strength) {
  RowInfo t;
  t.top3 = eval::top3_from_key(top.key);
  t.strength = top.strength;
  t.weight = top.weight;
  return detail::pressure_live(rv, detail::Sizes{3, 5, 5}, 0, t, mid_strength, bot_strength);
}

// A play-out's last step when it fills the board's last two slots, with `keys` the rows'
// (row_keys), and every card is one of the 52 (as the caller knows when `deck_cards`):
// street_v1_fast's greedy choice over the same options in the same order (kStepPlans), its
// heuristic on complete rows read from their keys, and the owner's value of the chosen board
// (or of the fall-back's). A high-middle format's jokers take finish_value_wild; none when the
// step is of neither kind: the caller takes the general step.
template <bool Words>
[[gnu::noinline]] std::optional<double> finish_value_wild(const detail::RulesView& rv, const HeuristicWeights& w,
                                                          const FBoard& board, const std::array<uint8_t, 3>& s,
                                                          const uint8_t (&room)[3], double fl_value, RowMemo& memo,
                                                          const RowKeys& keys, const FinishWords* words);

// finish_value's choice and value on a board with two slots left and cards of the 52, the
// board's words made.
[[gnu::always_inline]] inline double finish_plain(const detail::RulesView& rv, const HeuristicWeights& w,
                                                  const FBoard& board, const std::array<uint8_t, 3>& s,
                                                  const uint8_t (&room)[3], double fl_value, const FinishWords& words) {
  const bool high = rv.mid_high;
  const auto finished = [&](int r, int added, uint8_t x, uint8_t y) __attribute__((always_inline)) {
    if (r == 0) return finished_top_key(rv, words.top_key(board, added, x, y), fl_value);
    if (high || r == 2) return finished_high5_key(w, words.high5_key(board, r, added, x, y), r == 2);
    return finished_low27_key(w, words.low27_key(board, added, x, y), fl_value);
  };
  const auto into = [&](FinishedRow& out, int r, int added, uint8_t x, uint8_t y)
                        __attribute__((always_inline)) { out = finished(r, added, x, y); };
  std::array<FinishedRow, 7> rows;
  std::array<FinishOption, 6> options;
  const size_t n = finish_options(room, s, into, rows, options);
  // StreetRows::choose on complete rows with no street left (the order penalties' weights
  // over one street).
  const double mid_over_bot = w.mid_over_bot / 1.0, top_over_mid = w.top_over_mid / 1.0;
  const bool bound = mid_over_bot >= 0.0 && top_over_mid >= 0.0;
  double best = kNegInf;
  const FinishOption* chosen = nullptr;
  for (size_t i = 0; i < n; ++i) {
    const FinishedRow& T = rows[options[i].row[0]];
    const FinishedRow& M = rows[options[i].row[1]];
    const FinishedRow& B = rows[options[i].row[2]];
    double v;
    if (!high) {
      if (!M.live) continue;
      const double sum = (M.score + T.score) + B.score;
      if (bound && !(sum > best)) continue;
      if (below_top(B.key, T.key)) continue;
      const double adj = T.strength > B.strength ? -(T.strength - B.strength) * top_over_mid : 0.0;
      v = adj + sum;
    } else {
      const double sum = (M.score + T.score) + B.score;
      if (bound && !(sum > best)) continue;
      if (B.key < M.key || below_top(M.key, T.key)) continue;
      const double u = M.strength;
      v = less_order_penalties(sum, T.strength, u, B.strength, mid_over_bot, top_over_mid);
      if (T.weight > 0.0) {
        if (bound && !(v > best)) continue;
        v = v - T.weight * finish_pressure(rv, T, u, B.strength);
      }
    }
    if (v > best) {
      best = v;
      chosen = &options[i];
    }
  }
  // With every option dead, the fall-back's rows are the first option's.
  const FinishOption& o = chosen ? *chosen : options[0];
  const Rules& rules = *rv.rules;
  const ValuedRow tv = valued_top_key(rules, rows[o.row[0]].key);
  const ValuedRow bv = valued_high5_key(rows[o.row[2]].key, true);
  if (high) return settled_value(rules, true, tv, valued_high5_key(rows[o.row[1]].key, false), bv, fl_value);
  return settled_value(rules, false, tv, valued_low27_key(rules, rows[o.row[1]].key), bv, fl_value);
}

// Which last step a board and street take: none (the caller takes the general step), the
// joker one, or the plain one; `room` receives the rows' free slots.
enum class FinishKind { none, wild, plain };
[[gnu::always_inline]] inline FinishKind finish_kind(const detail::RulesView& rv, const FBoard& board,
                                                     const std::array<uint8_t, 3>& s, const RowKeys& keys,
                                                     bool deck_cards, uint8_t (&room)[3]) {
  room[0] = static_cast<uint8_t>(3 - board.n[0]);
  room[1] = static_cast<uint8_t>(5 - board.n[1]);
  room[2] = static_cast<uint8_t>(5 - board.n[2]);
  if (room[0] + room[1] + room[2] != 2) return FinishKind::none;
  const bool high = rv.mid_high;
  if (deck_cards || only_deck_cards(high, board, s, keys)) return FinishKind::plain;
  // Jokers (52 and 53) but no code from 54 on (kUnkeyed has them).
  if (rv.jokers_on && high && std::max({s[0], s[1], s[2]}) < 54 && ((keys[0] | keys[1] | keys[2]) >> 54 & 3) == 0)
    return FinishKind::wild;
  return FinishKind::none;
}

std::optional<double> finish_value(const detail::RulesView& rv, const HeuristicWeights& w, const FBoard& board,
                                   const std::array<uint8_t, 3>& s, double fl_value, RowMemo& memo,
                                   const RowKeys& keys, bool deck_cards) {
  uint8_t room[3];
  const FinishKind kind = finish_kind(rv, board, s, keys, deck_cards, room);
  if (kind == FinishKind::none) return std::nullopt;
  if (kind == FinishKind::wild) return finish_value_wild<false>(rv, w, board, s, room, fl_value, memo, keys, nullptr);
  return finish_plain(rv, w, board, s, room, fl_value, FinishWords(board));
}

// finish_value with the board's words from the caller, which plays several deals on the board.
std::optional<double> finish_value(const detail::RulesView& rv, const HeuristicWeights& w, const FBoard& board,
                                   const std::array<uint8_t, 3>& s, double fl_value, RowMemo& memo,
                                   const RowKeys& keys, bool deck_cards, const FinishWords& words) {
  uint8_t room[3];
  const FinishKind kind = finish_kind(rv, board, s, keys, deck_cards, room);
  if (kind == FinishKind::none) return std::nullopt;
  if (kind == FinishKind::wild) return finish_value_wild<true>(rv, w, board, s, room, fl_value, memo, keys, &words);
  return finish_plain(rv, w, board, s, room, fl_value, words);
}

// A complete joker bottom or high middle its table answers, as score_row_entry scores it
// but compact: the scorers' reading of its best completion (the bottom with its jokers'
// weight), from the completion's key; false for any other row.
bool compact_joker_five(const HeuristicWeights& w, bool bottom, RowEntry& e) {
  const CardSpan cs = e.cards.span();
  int32_t jokers = 0;
  const std::optional<int64_t> key = wild::best_high5_wild_tabled_key(cs, &jokers);
  if (!key || (*key >> 20 & 15) > 8) return false;
  FinishedRow f = finished_high5_key(w, *key, bottom);
  if (bottom) f.score = static_cast<double>(jokers) * w.bot_joker + f.score;
  e.wild = true;
  e.low.reset();
  e.three = false;
  e.key5 = compact_entry(e, f);
  e.five = true;
  return true;
}

// A complete row of a joker format's last step: a plain row's reading (FinishedRow), or a
// joker row's from the heuristic's own row scorer, with its cards; `valued` is the owner's
// reading of a joker bottom (a plain row's is its key's, read for the chosen option alone; a
// joker middle's and top's depend on the rows under them).
struct WildFinishedRow {
  FinishedRow f;
  bool wild;
  RowBuf cards;
  ValuedRow valued;
};

// finish_value on a board or street with jokers in a high-middle format: the heuristic as
// StreetRows::choose and combine_high read such rows (a joker middle completed at or below its
// bottom, a joker top under the middle as read), and the value as own_value_rows reads the
// chosen board (analyze_rows' completions, which for a live option are those the heuristic
// read).
// With `Words`, `words` are the board's (FinishWords), and a plain row's key is made from them.
template <bool Words>
std::optional<double> finish_value_wild(const detail::RulesView& rv, const HeuristicWeights& w, const FBoard& board,
                                        const std::array<uint8_t, 3>& s, const uint8_t (&room)[3], double fl_value,
                                        RowMemo& memo, const RowKeys& keys, const FinishWords* words) {
  const Rules& rules = *rv.rules;
  // A joker row's evaluations are dear and recur over the play-outs: its scorer's result comes
  // from the decision's memo, keyed as StreetRows keys a row on the last street (its set with
  // the row's tag; the top no longer open). A slot another row of this step holds leaves the
  // row to a local entry.
  memo.begin_step();
  Unfilled<RowEntry, 7> own;
  size_t owned = 0;
  // The rows' own jokers are their keys' bits 52 and 53; the street's cards are read only
  // when one of them is a joker.
  const bool own_wild[3] = {(keys[0] >> 52 & 3) != 0, (keys[1] >> 52 & 3) != 0, (keys[2] >> 52 & 3) != 0};
  const bool street_wild = is_wild(std::max({s[0], s[1], s[2]}));
  // Each row is made in its place in `rows`.
  const auto make = [&](WildFinishedRow& out, int r, int added, uint8_t x, uint8_t y) __attribute__((always_inline)) {
    out.wild = own_wild[r] || (street_wild && ((added >= 1 && is_wild(x)) || (added == 2 && is_wild(y))));
    if (Words && !out.wild) {
      // A plain row's key from the board's words; its cards are not read.
      out.f = r == 0 ? finished_top_key(rv, words->top_key(board, added, x, y), fl_value)
                     : finished_high5_key(w, words->high5_key(board, r, added, x, y), r == 2);
      return;
    }
    out.cards = finish_row(board, r, added, x, y);
    if (!out.wild) {
      out.f = r == 0 ? finished_top(rv, out.cards.c.data(), fl_value) : finished_high5(w, out.cards.c.data(), r == 2);
      return;
    }
    uint64_t key = keys[static_cast<size_t>(r)] | uint64_t(r + 1) << 56;
    if (added >= 1) key = RowMemo::add_to_set(key, x);
    if (added == 2) key = RowMemo::add_to_set(key, y);
    RowEntry* e = nullptr;
    bool found = false;
    if (key != RowMemo::kUnkeyed) std::tie(e, found) = memo.find(key);
    if (!e) e = &own.make(owned++);
    if (!found) {
      e->cards = out.cards;
      if (r == 0 || !compact_joker_five(w, r == 2, *e))
        score_row_entry(rv, w, r, *e, 0, fl_value, true, key != RowMemo::kUnkeyed ? key : 0);
    }
    const RowInfo& info = e->info;
    out.f = {info.score, info.strength, info.weight, r == 0 ? info.top3->key : e->key5, true};
    // A compact joker bottom's record is its key's (best_high5_wild_tabled_key).
    if (r == 2) out.valued = e->compact ? valued_high5_key(e->key5, true) : valued_record(*info.high5, true);
  };
  std::array<WildFinishedRow, 7> rows;
  std::array<FinishOption, 6> options;
  const size_t n = finish_options(room, s, make, rows, options);
  const double mid_over_bot = w.mid_over_bot / 1.0, top_over_mid = w.top_over_mid / 1.0;
  const bool bound = mid_over_bot >= 0.0 && top_over_mid >= 0.0;
  double best = kNegInf;
  const FinishOption* chosen = nullptr;
  ValuedRow tv{}, mv{};  // the chosen option's joker top and middle as read (a plain row's is its key's)
  for (size_t i = 0; i < n; ++i) {
    const WildFinishedRow& T = rows[options[i].row[0]];
    const WildFinishedRow& M = rows[options[i].row[1]];
    const WildFinishedRow& B = rows[options[i].row[2]];
    const double sum = (M.f.score + T.f.score) + B.f.score;
    double v;
    ValuedRow t_read, m_read;
    if (T.wild || M.wild) {
      // Unless the joker middle is capped under the bottom (which may raise its score), the
      // heuristic is the rows' sum less non-negative terms.
      if (bound && !M.wild && !(sum > best)) continue;
      double adj = 0.0;
      int64_t mid_key = M.f.key;
      double u = M.f.strength;
      if (M.wild) {
        const std::optional<High5> capped = wild::best_high5_wild_at_most(M.cards.span(), B.f.key);
        if (!capped) continue;
        const int32_t lead = capped->tiebreak.empty() ? 0 : capped->tiebreak[0];
        if (capped->key != M.f.key)
          adj = (0.01 * static_cast<double>(lead) +
                 (static_cast<double>(capped->cat) * w.mid_category + static_cast<double>(mid_royalty_high(*capped)))) -
                M.f.score;
        mid_key = capped->key;
        u = static_cast<double>(10 * capped->cat + lead);
        m_read = valued_record(*capped, false);
      }
      if (B.f.key < mid_key) continue;
      if (T.wild) {
        const Top3 top = wild::best_top3_wild_under(T.cards.span(), mid_key);
        if (below_top(mid_key, top.key)) continue;
        t_read = valued_record(rules, top);
      } else {
        if (below_top(mid_key, T.f.key)) continue;
      }
      if (u > B.f.strength) adj = adj - mid_over_bot * (u - B.f.strength);
      if (T.f.strength > u) adj = adj - top_over_mid * (T.f.strength - u);
      const double p = T.f.weight > 0.0 ? T.f.weight * finish_pressure(rv, T.f, M.f.strength, B.f.strength) : 0.0;
      v = adj + sum - p;
    } else {
      if (bound && !(sum > best)) continue;
      if (B.f.key < M.f.key || below_top(M.f.key, T.f.key)) continue;
      const double u = M.f.strength;
      v = less_order_penalties(sum, T.f.strength, u, B.f.strength, mid_over_bot, top_over_mid);
      if (T.f.weight > 0.0) {
        if (bound && !(v > best)) continue;
        v = v - T.f.weight * finish_pressure(rv, T.f, u, B.f.strength);
      }
    }
    if (v > best) {
      best = v;
      chosen = &options[i];
      if (T.wild) tv = t_read;
      if (M.wild) mv = m_read;
    }
  }
  if (chosen) {
    const WildFinishedRow& T = rows[chosen->row[0]];
    const WildFinishedRow& M = rows[chosen->row[1]];
    const WildFinishedRow& B = rows[chosen->row[2]];
    if (!T.wild) tv = valued_top_key(rules, T.f.key);
    if (!M.wild) mv = valued_high5_key(M.f.key, false);
    return settled_value(rules, true, tv, mv, B.wild ? B.valued : valued_high5_key(B.f.key, true), fl_value);
  }
  // Every option dead: each fouls as read, the best bottom, the best middle at or below it and
  // the best top under that (no other completion fouls less), and so does the fall-back's,
  // the first option's rows: own_value_rows reads it as fouled.
  return -static_cast<double>(rules.foul_points + 1);
}

// The greedy play-out of `b` on `cards`; with a memo, `keys` are row_keys of `b` when the
// caller holds them (each step hands its result's keys to the next). `deck_cards`: every
// card of `b` and `cards` is one of the 52.
double complete_fast(const detail::RulesView& rv, const HeuristicWeights& w, FBoard b, int32_t streets,
                     CardSpan cards, double fl_value, RowMemo* memo, const RowKeys* keys = nullptr,
                     bool deck_cards = false) {
  const int64_t playable = std::min<int64_t>(streets, static_cast<int64_t>(cards.size() / 3));
  std::optional<double> value;
  RowKeys step_keys{};
  if (memo && playable > 0) step_keys = keys ? *keys : row_keys(rv, b);
  for (int64_t k = 0; k < playable; ++k) {
    const std::array<uint8_t, 3> s{cards[static_cast<size_t>(3 * k)], cards[static_cast<size_t>(3 * k + 1)],
                                   cards[static_cast<size_t>(3 * k + 2)]};
    if (memo && k + 1 == playable && streets - 1 - k == 0)
      if (const std::optional<double> v = finish_value(rv, w, b, s, fl_value, *memo, step_keys, deck_cards)) return *v;
    b = street_v1_fast(rv, w, b, s, static_cast<int32_t>(streets - 1 - k), fl_value, memo,
                       k + 1 == playable ? &value : nullptr, memo ? &step_keys : nullptr);
  }
  return value ? *value : detail::own_value_rows(*rv.rules, b.row(0), b.row(1), b.row(2), fl_value);
}

// complete_fast with one street left, on a board whose words (FinishWords) the caller made
// once for all its deals.
double complete_last(const detail::RulesView& rv, const HeuristicWeights& w, const FBoard& b, CardSpan cards,
                     double fl_value, RowMemo& memo, const RowKeys& keys, bool deck_cards, const FinishWords& words) {
  if (cards.size() < 3) return complete_fast(rv, w, b, 1, cards, fl_value, &memo, &keys, deck_cards);
  const std::array<uint8_t, 3> s{cards[0], cards[1], cards[2]};
  if (const std::optional<double> v = finish_value(rv, w, b, s, fl_value, memo, keys, deck_cards, words)) return *v;
  std::optional<double> value;
  RowKeys step_keys = keys;
  const FBoard out = street_v1_fast(rv, w, b, s, 0, fl_value, &memo, &value, &step_keys);
  return value ? *value : detail::own_value_rows(*rv.rules, out.row(0), out.row(1), out.row(2), fl_value);
}

double complete_v1(const detail::RulesView& rv, const HeuristicWeights& w, const Board& board, int32_t streets,
                   CardSpan cards, double fl_value, RowMemo* memo) {
  if (!detail::over_capacity(board))
    return complete_fast(rv, w, FBoard::from(board), streets, cards, fl_value, memo);
  Board b = board;
  const int64_t playable = std::min<int64_t>(streets, static_cast<int64_t>(cards.size() / 3));
  for (int64_t k = 0; k < playable; ++k) {
    const std::array<uint8_t, 3> s{cards[static_cast<size_t>(3 * k)], cards[static_cast<size_t>(3 * k + 1)],
                                   cards[static_cast<size_t>(3 * k + 2)]};
    b = street_v1(rv, w, b, s, static_cast<int32_t>(streets - 1 - k), fl_value);
  }
  return own_value(*rv.rules, b, fl_value);
}

size_t available(CardSpan unseen, size_t start) { return start < unseen.size() ? unseen.size() - start : 0; }

// Whether the board, the cards `s` and the tail of `unseen` from `start` are all of the 52
// cards: then so are the play-outs' boards.
bool deck_cards_only(const FBoard& board, CardSpan s, CardSpan unseen, size_t start) {
  uint8_t top = 0;
  for (size_t r = 0; r < 3; ++r)
    for (uint8_t c : board.row(static_cast<int>(r))) top = std::max(top, c);
  for (uint8_t c : s) top = std::max(top, c);
  if (top >= 52) return false;
  // The tail eight codes at a time: a byte's top bit is set when its low seven bits reach 52
  // or it has the top bit itself.
  size_t i = start;
  uint64_t above = 0;
  for (; i + 8 <= unseen.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, unseen.data() + i, 8);
    above |= ((x & 0x7F7F7F7F7F7F7F7Full) + 0x4C4C4C4C4C4C4C4Cull) | x;
  }
  for (; i < unseen.size(); ++i) above |= unseen[i] >= 52 ? 0x80u : 0u;
  return (above & 0x8080808080808080ull) == 0;
}

size_t sample_len(int32_t streets_left) {
  return streets_left > 0 ? 3u * static_cast<size_t>(streets_left) : 0u;
}

Board street_v2(const detail::RulesView& rv, const HeuristicWeights& w, const Board& board,
                const std::array<uint8_t, 3>& s, int32_t streets_left, double fl_value, CardSpan unseen,
                jscompat::Mulberry32& rng, size_t unseen_start) {
  const std::vector<Candidate> options = street_options(board, CardSpan(s.data(), 3));
  if (options.empty()) return board;
  // The last street values each option as it stands: nothing to share.
  RowMemo* memo = streets_left > 0 ? &RowMemo::begin_decision(*rv.rules, fl_value) : nullptr;
  size_t best_i = 0;
  double best = kNegInf;
  for (size_t i = 0; i < options.size(); ++i) {
    double v;
    if (streets_left <= 0) {
      v = own_value(*rv.rules, options[i].board, fl_value);
    } else {
      double sum = 0.0;
      for (int k = 0; k < 6; ++k) {
        const std::vector<uint8_t> sample = sample_prefix(unseen, sample_len(streets_left), rng, unseen_start);
        sum = sum + complete_v1(rv, w, options[i].board, streets_left, span_of(sample), fl_value, memo);
      }
      v = sum / 6.0;
    }
    if (v > best) {
      best = v;
      best_i = i;
    }
  }
  return options[best_i].board;
}

struct Sizes {
  size_t keep;
  int samples;
};

Sizes lookahead_sizes(const Rules& rules, Policy policy) {
  const bool v3 = policy == Policy::v3 || (policy == Policy::v5 && rules.id == "pineapple27");
  if (v3) return {6, 6};
  if (rules.id == "ultimate") return {5, 5};
  return {static_cast<size_t>(6 - static_cast<int>(rules.fl_count_kept)), 4};
}

// One deal of a look-ahead: at most one of each of the 256 codes.
struct Deal {
  std::array<uint8_t, 256> c;
  size_t n = 0;
  CardSpan span() const { return CardSpan(c.data(), n); }
};

// How many distinct cards the tail of `unseen` from `unseen_start` can supply to a draw of
// `need`: the distinct codes present (a tail with repeated codes could never supply more),
// counted up to `need`. It depends only on the tail, so a decision reads it once.
size_t deal_limit(CardSpan unseen, size_t unseen_start, size_t need);

// A draw of at most `count` distinct cards of the tail into `out`; `limit` is
// deal_limit(unseen, unseen_start, count).
size_t sample_prefix_to(CardSpan unseen, size_t count, jscompat::Mulberry32& rng, size_t unseen_start,
                        size_t limit, std::array<uint8_t, 256>& out);

// The look-ahead's largest number of shared deals (lookahead_sizes).
constexpr int kMaxDeals = 6;

// The shortlisted options (given by index, in order) valued on S shared deals.
template <class Complete>
size_t best_on_samples(std::span<const size_t> shortlist, int s_count, int32_t streets_left, CardSpan unseen,
                       jscompat::Mulberry32& rng, size_t unseen_start, Complete&& complete) {
  std::array<Deal, kMaxDeals> samples;
  const int dealt = std::min(s_count, kMaxDeals);
  const size_t len = sample_len(streets_left);
  const size_t limit = deal_limit(unseen, unseen_start, len);
  for (int k = 0; k < dealt; ++k) {
    Deal& d = samples[static_cast<size_t>(k)];
    d.n = sample_prefix_to(unseen, len, rng, unseen_start, limit, d.c);
  }
  size_t best_i = shortlist[0];
  double best = kNegInf;
  for (size_t i : shortlist) {
    double sum = 0.0;
    for (int k = 0; k < dealt; ++k) sum = sum + complete(i, samples[static_cast<size_t>(k)].span());
    const double v = sum / static_cast<double>(s_count);
    if (v > best) {
      best = v;
      best_i = i;
    }
  }
  return best_i;
}

// The look-ahead for a board with a row beyond capacity, on plain boards.
Board lookahead_plain(const detail::RulesView& rv, const HeuristicWeights& w, Policy policy,
                      const Board& board, const std::array<uint8_t, 3>& s, int32_t streets_left, double fl_value,
                      CardSpan unseen, jscompat::Mulberry32& rng, size_t unseen_start) {
  const Rules& rules = *rv.rules;
  const std::vector<Candidate> options = street_options(board, CardSpan(s.data(), 3));
  if (options.empty()) return board;
  if (streets_left <= 0) {
    size_t best_i = 0;
    double best = kNegInf;
    for (size_t i = 0; i < options.size(); ++i) {
      const double v = own_value(rules, options[i].board, fl_value);
      if (v > best) {
        best = v;
        best_i = i;
      }
    }
    return options[best_i].board;
  }
  std::vector<std::pair<size_t, double>> pairs;
  for (size_t i = 0; i < options.size(); ++i)
    pairs.push_back({i, terminal_prior(rules, w, options[i].board, streets_left, fl_value)});
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return larger_first(a.second, b.second); });
  const Sizes z = lookahead_sizes(rules, policy);
  std::vector<size_t> shortlist;
  for (size_t i = 0; i < pairs.size() && i < z.keep; ++i) shortlist.push_back(pairs[i].first);
  const size_t best = best_on_samples(shortlist, z.samples, streets_left, unseen, rng, unseen_start,
                                      [&](size_t i, CardSpan deal) {
                                        return complete_v1(rv, w, options[i].board, streets_left, deal, fl_value,
                                                           nullptr);
                                      });
  return options[best].board;
}

// One option of the look-ahead: the street_options order, kept on the stack,
// with the row codes that let its prior come from shared row results.
struct StreetOption {
  FBoard board;
  int code[3];
};

// Three discards of nine row pairs at most.
struct StreetOptions {
  std::array<StreetOption, 27> o;
  size_t n = 0;
};

// The street options of street_options in its order (each discard, then the rows of the
// two kept cards in card order, depth-first), by the rows' room as in kStepPlans: card
// `first` goes to row `a`, then card `second` to row `b`.
struct PlanOption {
  uint8_t first, second, a, b;
  int code[3];
};
struct StreetPlan {
  std::array<PlanOption, 27> o;
  uint8_t n = 0;
};

constexpr std::array<StreetPlan, 27> make_street_plans() {
  std::array<StreetPlan, 27> plans{};
  for (int p = 0; p < 27; ++p) {
    int room[3] = {p / 9, p / 3 % 3, p % 3};
    StreetPlan& plan = plans[static_cast<size_t>(p)];
    for (int i = 0; i < 3; ++i) {
      const int first = i == 0 ? 1 : 0, second = i == 2 ? 1 : 2;
      for (int a = 0; a < 3; ++a) {
        if (room[a] <= 0) continue;
        --room[a];
        for (int b = 0; b < 3; ++b) {
          if (room[b] <= 0) continue;
          PlanOption o{static_cast<uint8_t>(first), static_cast<uint8_t>(second), static_cast<uint8_t>(a),
                       static_cast<uint8_t>(b), {0, 0, 0}};
          o.code[a] = 1 + first;
          o.code[b] = a == b ? 4 + 3 * first + second : 1 + second;
          plan.o[plan.n++] = o;
        }
        ++room[a];
      }
    }
  }
  return plans;
}
constexpr std::array<StreetPlan, 27> kStreetPlans = make_street_plans();
static_assert(reads_made_codes(kStreetPlans));

const StreetPlan& street_plan(const FBoard& board) { return kStreetPlans[room_pattern(board)]; }

FBoard with_option(const FBoard& board, const std::array<uint8_t, 3>& s, const PlanOption& o) {
  FBoard f = board;
  f.add(o.a, s[o.first]);
  f.add(o.b, s[o.second]);
  return f;
}

void coded_options(const FBoard& board, const std::array<uint8_t, 3>& s, StreetOptions& out) {
  const StreetPlan& plan = street_plan(board);
  out.n = plan.n;
  for (size_t i = 0; i < plan.n; ++i) {
    const PlanOption& o = plan.o[i];
    out.o[i] = StreetOption{with_option(board, s, o), {o.code[0], o.code[1], o.code[2]}};
  }
}

// Keeps in kept[0, n) the first `keep` of a stable order, larger `value` first, as the items
// come: one goes after every kept one it does not strictly precede, and drops out past the
// last. The same items in the same order as a stable sort's first `keep`.
template <class T, class Value>
void keep_first(T* kept, size_t& n, size_t keep, const T& x, Value&& value) {
  size_t at = n;
  while (at > 0 && larger_first(value(x), value(kept[at - 1]))) --at;
  if (at >= keep) return;
  n = std::min(n + 1, keep);
  for (size_t i = n - 1; i > at; --i) kept[i] = kept[i - 1];
  kept[at] = x;
}

// fl_outlook's halves, each made once per top and per middle of a row code (a street's
// sequence code, an opening's card subset): `cards(row, code)` gives a row's cards.
template <size_t N>
class OutlookHalves {
  static_assert(N <= 32);

 public:
  template <class Cards>
  FlOutlook of(const detail::RulesView& rv, unsigned top, unsigned mid, Cards&& cards) {
    if (!(top_ready_ >> top & 1u)) {
      top_.put(top, detail::fl_top_part(rv, cards(0, top)));
      top_ready_ |= 1u << top;
    }
    if (!(mid_ready_ >> mid & 1u)) {
      mid_.put(mid, detail::fl_mid_part(rv, cards(1, mid)));
      mid_ready_ |= 1u << mid;
    }
    return detail::fl_outlook_of(top_[top], mid_[mid]);
  }

 private:
  Unfilled<detail::FlPart, N> top_, mid_;  // made as they are first read
  uint32_t top_ready_ = 0, mid_ready_ = 0;
};

// The row keys of an option: the board's keys with the option's two cards folded in, in
// the order the option adds them.
RowKeys option_keys(const detail::RulesView& rv, const RowKeys& board_keys, const PlanOption& o,
                    const std::array<uint8_t, 3>& s) {
  RowKeys k = board_keys;
  k[o.a] = key_with(rv, k[o.a], o.a, s[o.first]);
  k[o.b] = key_with(rv, k[o.b], o.b, s[o.second]);
  return k;
}

// "v3", "v5" and the others before the last street on a board within capacity.
FBoard street_lookahead(const detail::RulesView& rv, const HeuristicWeights& w, Policy policy, const FBoard& board,
                        const std::array<uint8_t, 3>& s, int32_t streets_left, double fl_value, CardSpan unseen,
                        jscompat::Mulberry32& rng, size_t unseen_start) {
  const Rules& rules = *rv.rules;
  // The options by their row codes; only the shortlisted ones become boards.
  const StreetPlan& plan = street_plan(board);
  if (plan.n == 0) return board;
  // The options kept so far, by index with their priors; only the first `kept` are made.
  struct Prior {
    size_t i;
    double prior;
  };
  std::array<Prior, 27> pairs;
  RowMemo& memo = RowMemo::begin_decision(*rv.rules, fl_value);
  const RowKeys base_keys = row_keys(rv, board);
  StreetRows rows(rv, w, board, s, streets_left, fl_value, &memo, &base_keys);
  OutlookHalves<13> halves;
  const auto cards = [&](int row, unsigned code) { return rows.cards(row, static_cast<int>(code)); };
  const Sizes z = lookahead_sizes(rules, policy);
  // The first `keep` of the options' stable order by prior.
  size_t kept = 0;
  for (size_t i = 0; i < plan.n; ++i) {
    const int* c = plan.o[i].code;
    const detail::Combined comb = rows.score(c[0], c[1], c[2], true);
    const unsigned top = static_cast<unsigned>(c[0]), mid = static_cast<unsigned>(c[1]);
    const double prior = comb.score ? detail::prior_from(rv, *comb.score, comb.pressure,
                                                         halves.of(rv, top, mid, cards), rows.cards(0, c[0]), fl_value)
                                    : -999.0;
    keep_first(pairs.data(), kept, z.keep, Prior{i, prior}, [](const Prior& p) { return p.prior; });
  }
  std::array<size_t, 27> short_store;
  for (size_t k = 0; k < kept; ++k) short_store[k] = pairs[k].i;
  // Each shortlisted option's board and row keys serve all its deals: the board's keys with
  // the option's two cards folded in, in the order the option adds them.
  const bool deck = deck_cards_only(board, CardSpan(s.data(), 3), unseen, unseen_start);
  // Only the shortlisted options' entries are made.
  std::array<RowKeys, 27> keys;
  Unfilled<FBoard, 27> boards;
  // With one street left, each play-out is the last step on the option's board: its words
  // (FinishWords) serve all the deals.
  const bool last = streets_left == 1;
  Unfilled<FinishWords, 27> words;
  for (size_t k = 0; k < kept; ++k) {
    const size_t i = short_store[k];
    const PlanOption& o = plan.o[i];
    keys[i] = option_keys(rv, base_keys, o, s);
    const FBoard& b = boards.put(i, with_option(board, s, o));
    if (last) words.put(i, FinishWords(b));
  }
  const size_t best = best_on_samples(std::span<const size_t>(short_store.data(), kept), z.samples, streets_left,
                                      unseen, rng, unseen_start, [&](size_t i, CardSpan deal) {
                                        if (last)
                                          return complete_last(rv, w, boards[i], deal, fl_value, memo, keys[i], deck,
                                                               words[i]);
                                        return complete_fast(rv, w, boards[i], streets_left, deal, fl_value, &memo,
                                                             &keys[i], deck);
                                      });
  return with_option(board, s, plan.o[best]);
}

// The last street on a board that holds a joker (or is dealt one) and that every option
// completes, in a high-middle format: analyze_rows' readings, each row's own evaluation
// made once per sequence code. Only a joker middle's capped completion (it depends on the
// bottom) and a joker top's (it depends on the cap) are read per option; the board's value
// is settle_rows' and own_value_rows' on those readings. Every reading's category and
// tiebreak ranks are functions of its key (the joker evaluators build their records from
// keys as the plain ones do), so the rows are compared by their keys; a row without a joker
// holds codes below 52 and reads as its key says.
size_t last_street_wild(const Rules& rules, const FBoard& board, const std::array<uint8_t, 3>& s,
                        const StreetPlan& plan, const std::array<bool, 3>& base_wild, double fl_value) {
  // Filled per sequence code as the options reach it (the have_ masks); building all 13 of
  // each up front would cost more than the evaluations.
  Unfilled<ValuedRow, 13> tops, mids, bots;
  Unfilled<RowBuf, 13> mid_cards, top_cards;
  uint16_t have_top = 0, have_mid = 0, have_bot = 0, wild_top = 0, wild_mid = 0;
  // Whether a row with the street cards of a code holds a joker.
  const auto code_wild = [&](int r, int code) {
    if (base_wild[static_cast<size_t>(r)]) return true;
    if (code >= 4) return detail::is_wild(s[static_cast<size_t>((code - 4) / 3)]) ||
                          detail::is_wild(s[static_cast<size_t>((code - 4) % 3)]);
    return code >= 1 && detail::is_wild(s[static_cast<size_t>(code - 1)]);
  };
  struct CappedTop {
    size_t code;
    int64_t cap;
    ValuedRow top;
  };
  std::array<CappedTop, 27> capped_top;
  size_t capped_tops = 0;
  // A joker middle's completion under a bottom's key, shared by the options (their tops
  // differ) that pair the same middle and bottom codes.
  struct CappedMid {
    size_t code, bot;
    bool found;
  };
  std::array<CappedMid, 27> capped_mid;
  Unfilled<ValuedRow, 27> capped_mid_row;
  size_t capped_mids = 0;
  size_t best_i = 0;
  double best = kNegInf;
  for (size_t i = 0; i < plan.n; ++i) {
    const PlanOption& o = plan.o[i];
    const size_t t = static_cast<size_t>(o.code[0]), m = static_cast<size_t>(o.code[1]),
                 b = static_cast<size_t>(o.code[2]);
    if (!(have_bot >> b & 1)) {
      const RowBuf row = row_with(board, s, 2, o.code[2]);
      if (code_wild(2, o.code[2])) {
        bots.put(b, valued_record(wild::best_high5_wild(row.span()), true));
      } else {
        bots.put(b, valued_high5(row.c.data(), true));
      }
      have_bot = uint16_t(have_bot | 1u << b);
    }
    if (!(have_mid >> m & 1)) {
      const RowBuf& row = mid_cards.put(m, row_with(board, s, 1, o.code[1]));
      if (code_wild(1, o.code[1])) {
        wild_mid = uint16_t(wild_mid | 1u << m);  // read per option, capped by the bottom
      } else {
        mids.put(m, valued_high5(row.c.data(), false));
      }
      have_mid = uint16_t(have_mid | 1u << m);
    }
    if (!(have_top >> t & 1)) {
      const RowBuf& row = top_cards.put(t, row_with(board, s, 0, o.code[0]));
      if (code_wild(0, o.code[0]))
        wild_top = uint16_t(wild_top | 1u << t);
      else
        tops.put(t, valued_top(rules, row.c.data()));
      have_top = uint16_t(have_top | 1u << t);
    }
    const ValuedRow& bv = bots[b];
    double v = -static_cast<double>(rules.foul_points + 1);
    const ValuedRow* mid = nullptr;  // none: a joker middle with no completion
    if (!(wild_mid >> m & 1)) {
      mid = &mids[m];
    } else {
      size_t k = 0;
      while (k < capped_mids && !(capped_mid[k].code == m && capped_mid[k].bot == b)) ++k;
      if (k == capped_mids) {
        const std::optional<High5> h = wild::best_high5_wild_at_most(mid_cards[m].span(), bv.key);
        capped_mid[capped_mids++] = {m, b, h.has_value()};
        if (h) capped_mid_row.put(k, valued_record(*h, false));
      }
      if (capped_mid[k].found) mid = &capped_mid_row[k];
    }
    // A joker middle with no completion at or below the bottom fouls the board, whatever
    // the rest reads.
    if (mid) {
      const ValuedRow& mv = *mid;
      ValuedRow tv;
      if (wild_top >> t & 1) {
        // The cap is the lower of the middle and the bottom as read; the top's completion
        // reads the cap's category and tiebreak, functions of its key, so options whose top
        // and cap key agree share it.
        const bool by_mid = mv.key < bv.key;
        const int64_t cap_key = by_mid ? mv.key : bv.key;
        size_t k = 0;
        while (k < capped_tops && !(capped_top[k].code == t && capped_top[k].cap == cap_key)) ++k;
        if (k == capped_tops)
          capped_top[capped_tops++] = {t, cap_key,
                                       valued_record(rules, wild::best_top3_wild_under(top_cards[t].span(), cap_key))};
        tv = capped_top[k].top;
      } else {
        tv = tops[t];
      }
      if (!(bv.key < mv.key || below_top(mv.key, tv.key))) v = unfouled_value(rules, tv, mv, bv, fl_value);
    }
    if (v > best) {
      best = v;
      best_i = i;
    }
  }
  return best_i;
}

// The last street on a board within capacity: every option valued as it stands. A row
// takes one of a few street-card sequences, the same for the options sharing it, so each
// complete row is evaluated once and the options' values come from the evaluations.
FBoard last_street(const detail::RulesView& rv, const FBoard& board, const std::array<uint8_t, 3>& s,
                   double fl_value) {
  const Rules& rules = *rv.rules;
  const StreetPlan& plan = street_plan(board);
  if (plan.n == 0) return board;
  std::array<bool, 3> base_wild{};
  bool wild = false;
  if (rv.jokers_on) {
    // A fixed number of slots per row, those past its cards masked: no loop of unknown length.
    for (size_t r = 0; r < 3; ++r) {
      bool any = false;
      for (size_t k = 0; k < 5; ++k) any = any | ((k < board.n[r]) & is_wild(board.c[r][k]));
      base_wild[r] = any;
      wild = wild || any;
    }
    wild = wild || is_wild(s[0]) || is_wild(s[1]) || is_wild(s[2]);
  }
  // Every option completes the board when each row's room is what the two cards fill.
  const size_t room = (3 - board.n[0]) + (5 - board.n[1]) + (5 - board.n[2]);
  size_t best_i = 0;
  if (room == 2 && wild && rv.mid_high) {
    best_i = last_street_wild(rules, board, s, plan, base_wild, fl_value);
  } else if (room == 2 && !wild) {
    std::array<ValuedRow, 13> tops, mids, bots;
    uint16_t have_top = 0, have_mid = 0, have_bot = 0;
    double best = kNegInf;
    for (size_t i = 0; i < plan.n; ++i) {
      const PlanOption& o = plan.o[i];
      const int t = o.code[0], m = o.code[1], b = o.code[2];
      if (!(have_top >> t & 1)) {
        tops[static_cast<size_t>(t)] = valued_top(rules, row_with(board, s, 0, t).c.data());
        have_top = uint16_t(have_top | 1u << t);
      }
      if (!(have_mid >> m & 1)) {
        const RowBuf row = row_with(board, s, 1, m);
        mids[static_cast<size_t>(m)] = rv.mid_high ? valued_high5(row.c.data(), false) : valued_low27(rules, row.c.data());
        have_mid = uint16_t(have_mid | 1u << m);
      }
      if (!(have_bot >> b & 1)) {
        bots[static_cast<size_t>(b)] = valued_high5(row_with(board, s, 2, b).c.data(), true);
        have_bot = uint16_t(have_bot | 1u << b);
      }
      const double v = settled_value(rules, rv.mid_high, tops[static_cast<size_t>(t)], mids[static_cast<size_t>(m)],
                                     bots[static_cast<size_t>(b)], fl_value);
      if (v > best) {
        best = v;
        best_i = i;
      }
    }
  } else {
    double best = kNegInf;
    for (size_t i = 0; i < plan.n; ++i) {
      const FBoard f = with_option(board, s, plan.o[i]);
      const double v = detail::own_value_rows(rules, f.row(0), f.row(1), f.row(2), fl_value);
      if (v > best) {
        best = v;
        best_i = i;
      }
    }
  }
  return with_option(board, s, plan.o[best_i]);
}

// "v2" before the last street on a board within capacity: each option's mean over six
// fresh deals of greedy completions.
FBoard street_v2_fast(const detail::RulesView& rv, const HeuristicWeights& w, const FBoard& board,
                      const std::array<uint8_t, 3>& s, int32_t streets_left, double fl_value, CardSpan unseen,
                      jscompat::Mulberry32& rng, size_t unseen_start) {
  StreetOptions opts;
  coded_options(board, s, opts);
  if (opts.n == 0) return board;
  RowMemo& memo = RowMemo::begin_decision(*rv.rules, fl_value);
  const size_t len = sample_len(streets_left);
  const size_t limit = deal_limit(unseen, unseen_start, len);
  Deal deal;
  const RowKeys board_keys = row_keys(rv, board);
  const StreetPlan& plan = street_plan(board);
  const bool deck = deck_cards_only(board, CardSpan(s.data(), 3), unseen, unseen_start);
  size_t best_i = 0;
  double best = kNegInf;
  for (size_t i = 0; i < opts.n; ++i) {
    double sum = 0.0;
    const RowKeys keys = option_keys(rv, board_keys, plan.o[i], s);
    // With one street left the play-outs are the last step on the option's board.
    const std::optional<FinishWords> words =
        streets_left == 1 ? std::optional<FinishWords>(FinishWords(opts.o[i].board)) : std::nullopt;
    for (int k = 0; k < 6; ++k) {
      deal.n = sample_prefix_to(unseen, len, rng, unseen_start, limit, deal.c);
      sum = sum + (words ? complete_last(rv, w, opts.o[i].board, deal.span(), fl_value, memo, keys, deck, *words)
                         : complete_fast(rv, w, opts.o[i].board, streets_left, deal.span(), fl_value, &memo, &keys,
                                         deck));
    }
    const double v = sum / 6.0;
    if (v > best) {
      best = v;
      best_i = i;
    }
  }
  return opts.o[best_i].board;
}

// The look-ahead policies' street decision on a board within capacity; the last street
// reads no weights.
FBoard careful_street(const detail::RulesView& rv, Policy policy, const FBoard& board,
                      const std::array<uint8_t, 3>& s, int32_t streets_left, double fl_value, CardSpan unseen,
                      jscompat::Mulberry32& rng, size_t unseen_start) {
  if (streets_left <= 0) return last_street(rv, board, s, fl_value);
  const HeuristicWeights w = weights_for(*rv.rules);
  if (policy == Policy::v2) return street_v2_fast(rv, w, board, s, streets_left, fl_value, unseen, rng, unseen_start);
  return street_lookahead(rv, w, policy, board, s, streets_left, fl_value, unseen, rng, unseen_start);
}

// ---------------------------------------------------------------- openings

// Row results of an opening on an empty board: every row holds a subset of the
// cards in dealing order, so one result per (row, subset) serves all placements.
class OpeningRows {
 public:
  OpeningRows(const detail::RulesView& rv, const HeuristicWeights& w, CardSpan cards, int32_t streets_left,
              double fl_value)
      : rv_(rv), w_(w), cards_(cards), streets_left_(streets_left), fl_value_(fl_value) {}

  detail::Combined score(unsigned top, unsigned mid, unsigned bot, bool want_pressure) {
    return combine_entries(rv_, w_, entry(0, top), entry(1, mid), entry(2, bot), streets_left_, want_pressure);
  }
  // The outlook from each row's half, made once per row subset.
  FlOutlook outlook(unsigned top, unsigned mid) {
    return halves_.of(rv_, top, mid, [&](int row, unsigned mask) { return entry(row, mask).cards.span(); });
  }
  CardSpan top_cards(unsigned top) { return entry(0, top).cards.span(); }
  // The prior of an opening that does not foul (`c` is its score).
  double prior(const detail::Combined& c, unsigned top, unsigned mid) {
    return detail::prior_from(rv_, *c.score, c.pressure, outlook(top, mid), top_cards(top), fl_value_);
  }
  // What an opening is ranked by: its score ("v2") or its prior; -999 when it fouls.
  double rank_value(unsigned top, unsigned mid, unsigned bot, bool by_score) {
    const detail::Combined c = score(top, mid, bot, true);
    if (!c.score) return -999.0;
    return by_score ? *c.score : prior(c, top, mid);
  }

 private:
  using Entry = RowEntry;
  [[gnu::always_inline]] const Entry& entry(int row, unsigned mask) {
    const size_t i = static_cast<size_t>(row) * 32 + mask;
    if (ready_[i]) return *std::launder(reinterpret_cast<Entry*>(store_[i]));
    return fill(row, mask);
  }
  // Scores the entry of `row` holding the cards of `mask`, once.
  __attribute__((noinline)) const Entry& fill(int row, unsigned mask) {
    const size_t i = static_cast<size_t>(row) * 32 + mask;
    ready_[i] = true;
    Entry& e = *new (store_[i]) Entry;
    for (size_t i = 0; i < cards_.size(); ++i)
      if (mask >> i & 1u) e.cards.c[e.cards.n++] = cards_[i];
    score_row_entry(rv_, w_, row, e, streets_left_, fl_value_, false);
    return e;
  }
  const detail::RulesView& rv_;
  const HeuristicWeights& w_;
  CardSpan cards_;
  int32_t streets_left_;
  double fl_value_;
  OutlookHalves<32> halves_;
  // Raw storage with ready flags, as in StreetRows.
  static_assert(std::is_trivially_destructible_v<Entry>);
  std::array<bool, 96> ready_{};
  alignas(Entry) unsigned char store_[96][sizeof(Entry)];
};

// The 232 placements of five cards on an empty board as row masks, in for_each_row_choice's
// order: its walk takes card 0's row first, so it visits the rows as base-3 digits (card 0
// the most significant) in increasing order, skipping those with more than three on top.
struct FiveCardOpenings {
  std::array<std::array<uint8_t, 3>, 243> masks{};
  size_t n = 0;
};
constexpr FiveCardOpenings make_five_card_openings() {
  FiveCardOpenings out;
  for (unsigned code = 0; code < 243; ++code) {
    std::array<uint8_t, 3> m{};
    unsigned place = 81;
    for (unsigned i = 0; i < 5; ++i, place /= 3) m[code / place % 3] = static_cast<uint8_t>(m[code / place % 3] | 1u << i);
    if (std::popcount(m[0]) <= 3) out.masks[out.n++] = m;
  }
  return out;
}
constexpr FiveCardOpenings kFiveCardOpenings = make_five_card_openings();
static_assert(kFiveCardOpenings.n == 232);

// Visits every placement of up to five cards on an empty board with the row
// subsets as masks, in enumeration order.
template <class Visit>
void for_each_opening(size_t n, Visit&& visit) {
  if (n == 5) {
    for (size_t i = 0; i < kFiveCardOpenings.n; ++i) {
      const std::array<uint8_t, 3>& m = kFiveCardOpenings.masks[i];
      visit(unsigned{m[0]}, unsigned{m[1]}, unsigned{m[2]});
    }
    return;
  }
  detail::for_each_row_choice({3, 5, 5}, n, [&](std::span<const uint8_t> rows) {
    unsigned m[3] = {0, 0, 0};
    for (size_t i = 0; i < rows.size(); ++i) m[rows[i]] |= 1u << i;
    visit(m[0], m[1], m[2]);
  });
}

void board_of_into(Board& b, CardSpan cards, unsigned top, unsigned mid, unsigned bot) {
  b.top.clear();
  b.mid.clear();
  b.bot.clear();
  for (size_t i = 0; i < cards.size(); ++i) {
    if (top >> i & 1u) b.top.push_back(cards[i]);
    if (mid >> i & 1u) b.mid.push_back(cards[i]);
    if (bot >> i & 1u) b.bot.push_back(cards[i]);
  }
}

Board board_of(CardSpan cards, unsigned top, unsigned mid, unsigned bot) {
  Board b;
  board_of_into(b, cards, top, mid, bot);
  return b;
}

// The row choice an opening search keeps as its best so far.
struct ChosenOpening {
  unsigned top = 0, mid = 0, bot = 0;
  bool found = false;

  void take(unsigned t, unsigned m, unsigned b) {
    top = t;
    mid = m;
    bot = b;
    found = true;
  }
  // The chosen placement into a kept board; empty rows when nothing was chosen.
  void into(Board& out, CardSpan cards) const {
    if (found) {
      board_of_into(out, cards, top, mid, bot);
    } else {
      out.top.clear();
      out.mid.clear();
      out.bot.clear();
    }
  }
};

bool top_trips(const Rules& rules, const Board& b) {
  if (b.top.size() != 3) return false;
  const CardSpan top = row_span(b.top);
  const bool wild = rules.jokers != 0 && std::any_of(top.begin(), top.end(), [](uint8_t c) { return detail::is_wild(c); });
  const Top3 t = wild ? best_top3_wild(top, std::nullopt) : eval_top3(top);
  return t.cat == 2;
}

}  // namespace

// ---------------------------------------------------------------- public

detail::SharedRowScope::SharedRowScope() { ++RowMemo::shared_depth(); }

detail::SharedRowScope::~SharedRowScope() {
  if (--RowMemo::shared_depth() == 0 && RowMemo::held()) RowMemo::held()->empty();
}

detail::FinishedRowReading detail::finished_row_reading(const Rules& rules, int row, CardSpan cards,
                                                        double fl_value) {
  const detail::RulesView rv(rules);
  const HeuristicWeights w = weights_for(rules);
  const FinishedRow f = row == 0   ? finished_top(rv, cards.data(), fl_value)
                        : row == 2 ? finished_high5(w, cards.data(), true)
                        : rv.mid_high ? finished_high5(w, cards.data(), false)
                                      : finished_low27(w, cards.data(), fl_value);
  return {f.score, f.strength, f.weight, f.live};
}

namespace {

size_t deal_limit(CardSpan unseen, size_t unseen_start, size_t need) {
  std::array<uint64_t, 4> seen{};  // one bit a code
  size_t distinct = 0;
  for (size_t i = unseen_start; i < unseen.size() && distinct < need; ++i) {
    const uint8_t card = unseen[i];
    uint64_t& word = seen[card >> 6];
    const uint64_t bit = uint64_t{1} << (card & 63);
    distinct += (word & bit) == 0 ? 1u : 0u;
    word |= bit;
  }
  return distinct;
}

size_t sample_prefix_to(CardSpan unseen, size_t count, jscompat::Mulberry32& rng, size_t unseen_start,
                        size_t limit, std::array<uint8_t, 256>& out) {
  const size_t c = available(unseen, unseen_start);
  const size_t n = std::min(limit, count);
  if (n == 0) return 0;
  std::array<uint64_t, 4> taken{};  // one bit a code
  // The index floor(next_f64() * c) in integers: next_f64() is u / 2^32, and while u * c
  // stays below 2^53 the double product is exact and its floor is u * c >> 32.
  const bool exact = c < (size_t{1} << 21);
  const double cd = static_cast<double>(c);
  size_t got = 0;
  while (got < n) {
    const uint64_t u = rng.next_u32();
    const size_t at = exact ? static_cast<size_t>((u * c) >> 32)
                            : static_cast<size_t>(static_cast<double>(u) * (1.0 / 4294967296.0) * cd);
    const uint8_t card = unseen[unseen_start + at];
    uint64_t& word = taken[card >> 6];
    const uint64_t bit = uint64_t{1} << (card & 63);
    if (word & bit) continue;
    word |= bit;
    out[got++] = card;
  }
  return got;
}

}  // namespace

std::vector<uint8_t> sample_prefix(CardSpan unseen, size_t count, jscompat::Mulberry32& rng, size_t unseen_start) {
  std::array<uint8_t, 256> buf;
  const size_t n = sample_prefix_to(unseen, count, rng, unseen_start, deal_limit(unseen, unseen_start, count), buf);
  return std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
}

Board policy_street_v1(const Rules& rules, const Board& board, CardSpan street, int32_t streets_left,
                       double fl_value) {
  const auto s = street3(street);
  if (!s) return board;
  const detail::RulesView rv(rules);
  const HeuristicWeights w = weights_for(rules);
  return street_v1(rv, w, board, *s, streets_left, fl_value);
}

double complete_own_v1(const Rules& rules, const Board& board, int32_t streets, CardSpan cards, double fl_value) {
  const detail::RulesView rv(rules);
  const HeuristicWeights w = weights_for(rules);
  return complete_v1(rv, w, board, streets, cards, fl_value, &RowMemo::begin_decision(*rv.rules, fl_value));
}

Board policy_street(const Rules& rules, Policy policy, const Board& board, CardSpan street,
                    int32_t streets_left, double fl_value, CardSpan unseen, jscompat::Mulberry32& rng,
                    size_t unseen_start) {
  const auto s = street3(street);
  if (s && policy != Policy::v1 && policy != Policy::v4 && !detail::over_capacity(board)) {
    const detail::RulesView rv(rules);
    return careful_street(rv, policy, FBoard::from(board), *s, streets_left, fl_value, unseen, rng, unseen_start)
        .to_board();
  }
  Board out = board;
  detail::policy_street_into(rules, policy, out, street, streets_left, fl_value, unseen, rng, unseen_start);
  return out;
}

void detail::policy_street_into(const Rules& rules, Policy policy, Board& board, CardSpan street,
                                int32_t streets_left, double fl_value, CardSpan unseen, jscompat::Mulberry32& rng,
                                size_t unseen_start) {
  const auto s = street3(street);
  if (!s) return;
  const detail::RulesView rv(rules);
  if (policy != Policy::v1 && policy != Policy::v4 && !detail::over_capacity(board)) {
    careful_street(rv, policy, FBoard::from(board), *s, streets_left, fl_value, unseen, rng, unseen_start)
        .write_to(board);
    return;
  }
  const HeuristicWeights w = weights_for(rules);
  if (policy == Policy::v1 || policy == Policy::v4)
    street_v1_into(rv, w, board, *s, streets_left, fl_value);
  else if (policy == Policy::v2)
    board = street_v2(rv, w, board, *s, streets_left, fl_value, unseen, rng, unseen_start);
  else
    board = lookahead_plain(rv, w, policy, board, *s, streets_left, fl_value, unseen, rng, unseen_start);
}

namespace {

// The greedy opening into a kept board.
void initial_v1_into(Board& out, const Rules& rules, CardSpan cards, double fl_value) {
  const detail::RulesView rv(rules);
  const HeuristicWeights w = weights_for(rules);
  double best_v = kNegInf;
  if (cards.size() > 5) {
    Board best;
    for (const Board& b : enumerate_placements(Board{}, cards)) {
      const auto v = heuristic_score(rules, w, b, 4, fl_value);
      if (v && *v > best_v) {
        best_v = *v;
        best = b;
      }
    }
    out = std::move(best);
    return;
  }
  OpeningRows rows(rv, w, cards, 4, fl_value);
  ChosenOpening chosen;
  for_each_opening(cards.size(), [&](unsigned t, unsigned m, unsigned b) {
    const auto v = rows.score(t, m, b, false).score;
    if (v && *v > best_v) {
      best_v = *v;
      chosen.take(t, m, b);
    }
  });
  chosen.into(out, cards);
}

}  // namespace

Board policy_initial_v1(const Rules& rules, CardSpan cards, double fl_value) {
  Board out;
  initial_v1_into(out, rules, cards, fl_value);
  return out;
}

std::vector<Opening> initial_options(const Rules& rules, const HeuristicWeights& w, CardSpan cards,
                                     double fl_value) {
  std::vector<Opening> out;
  if (cards.size() > 5) {
    for (Board& b : enumerate_placements(Board{}, cards)) {
      const auto v = heuristic_score(rules, w, b, 4, fl_value);
      const double prior = terminal_prior(rules, w, b, 4, fl_value);
      out.push_back(Opening{std::move(b), v ? *v : -999.0, prior});
    }
    return out;
  }
  const detail::RulesView rv(rules);
  OpeningRows rows(rv, w, cards, 4, fl_value);
  for_each_opening(cards.size(), [&](unsigned t, unsigned m, unsigned b) {
    const detail::Combined c = rows.score(t, m, b, true);
    Opening o;
    o.board = board_of(cards, t, m, b);
    o.score = c.score ? *c.score : -999.0;
    o.prior = c.score ? rows.prior(c, t, m) : -999.0;
    out.push_back(std::move(o));
  });
  return out;
}

Board terminal_best(const Rules& rules, std::span<const Opening> openings, double fl_value, CardSpan unseen,
                    jscompat::Mulberry32& rng, size_t unseen_start, int32_t samples) {
  if (openings.empty()) return Board{};
  if (available(unseen, unseen_start) < 12 || samples <= 0) return openings[0].board;
  std::vector<std::vector<uint8_t>> deals;
  deals.reserve(static_cast<size_t>(samples));
  for (int32_t k = 0; k < samples; ++k) deals.push_back(sample_prefix(unseen, 12, rng, unseen_start));
  const detail::RulesView rv(rules);
  const HeuristicWeights w = weights_for(rules);
  RowMemo& memo = RowMemo::begin_decision(*rv.rules, fl_value);
  size_t best_i = 0;
  double best = kNegInf;
  for (size_t i = 0; i < openings.size(); ++i) {
    double sum = 0.0;
    for (const auto& d : deals) sum = sum + complete_v1(rv, w, openings[i].board, 4, span_of(d), fl_value, &memo);
    const double v = sum / static_cast<double>(samples);
    if (v > best) {
      best = v;
      best_i = i;
    }
  }
  return openings[best_i].board;
}

namespace {

// The first opening of initial_options stably sorted larger first by score
// ("v2") or by prior (the others): the earliest one no other strictly
// precedes, found without building every board.
void initial_first_into(Board& out, const Rules& rules, Policy policy, CardSpan cards,
                        double fl_value) {
  const bool by_score = policy == Policy::v2;
  const HeuristicWeights w = weights_for(rules);
  const detail::RulesView rv(rules);
  OpeningRows rows(rv, w, cards, 4, fl_value);
  ChosenOpening chosen;
  double best = 0.0;
  for_each_opening(cards.size(), [&](unsigned t, unsigned m, unsigned b) {
    const double v = rows.rank_value(t, m, b, by_score);
    if (!chosen.found || larger_first(v, best)) {
      best = v;
      chosen.take(t, m, b);
    }
  });
  chosen.into(out, cards);
}

// A placement of an opening by its row subsets, with the value it is ranked by.
struct RankedOpening {
  double key;
  unsigned top, mid, bot;
};

FBoard fboard_of(CardSpan cards, unsigned top, unsigned mid, unsigned bot) {
  FBoard f;
  for (size_t i = 0; i < cards.size(); ++i) {
    if (top >> i & 1u) f.add(0, cards[i]);
    if (mid >> i & 1u) f.add(1, cards[i]);
    if (bot >> i & 1u) f.add(2, cards[i]);
  }
  return f;
}

// terminal_best on openings kept on the stack; `deck`: their cards and the tail are of the 52.
size_t terminal_best_index(const detail::RulesView& rv, const HeuristicWeights& w, std::span<const FBoard> openings,
                           double fl_value, CardSpan unseen, jscompat::Mulberry32& rng, size_t unseen_start,
                           int32_t samples, bool deck) {
  if (available(unseen, unseen_start) < 12 || samples <= 0) return 0;
  std::array<Deal, kMaxDeals> deals;
  const size_t limit = deal_limit(unseen, unseen_start, 12);
  for (int32_t k = 0; k < samples; ++k) {
    Deal& d = deals[static_cast<size_t>(k)];
    d.n = sample_prefix_to(unseen, 12, rng, unseen_start, limit, d.c);
  }
  RowMemo& memo = RowMemo::begin_decision(*rv.rules, fl_value);
  size_t best_i = 0;
  double best = kNegInf;
  for (size_t i = 0; i < openings.size(); ++i) {
    double sum = 0.0;
    const RowKeys keys = row_keys(rv, openings[i]);
    for (int32_t k = 0; k < samples; ++k)
      sum = sum + complete_fast(rv, w, openings[i], 4, deals[static_cast<size_t>(k)].span(), fl_value, &memo, &keys,
                                deck);
    const double v = sum / static_cast<double>(samples);
    if (v > best) {
      best = v;
      best_i = i;
    }
  }
  return best_i;
}

// The look-ahead opening of "v2", "v3" and the others but "v1" and "v4" on at most five
// cards: initial_options ranked stably, larger first, by score ("v2") or prior, and the
// first `keep` valued by terminal_best; only the kept placements become boards.
Board initial_lookahead(const Rules& rules, Policy policy, CardSpan cards, double fl_value, CardSpan unseen,
                        jscompat::Mulberry32& rng, size_t unseen_start, size_t keep, int32_t samples) {
  const bool by_score = policy == Policy::v2;
  const HeuristicWeights w = weights_for(rules);
  const detail::RulesView rv(rules);
  OpeningRows rows(rv, w, cards, 4, fl_value);
  std::array<RankedOpening, 243> ranked;
  size_t n = 0, kept = 0;
  if (keep >= ranked.size()) {
    for_each_opening(cards.size(), [&](unsigned t, unsigned m, unsigned b) {
      ranked[n++] = RankedOpening{rows.rank_value(t, m, b, by_score), t, m, b};
    });
    std::stable_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(n),
                     [](const RankedOpening& a, const RankedOpening& b) { return larger_first(a.key, b.key); });
    kept = n;
  } else {
    // The first `keep` of the stable sort, kept in order as the placements come.
    for_each_opening(cards.size(), [&](unsigned t, unsigned m, unsigned b) {
      ++n;
      keep_first(ranked.data(), kept, keep, RankedOpening{rows.rank_value(t, m, b, by_score), t, m, b},
                 [](const RankedOpening& o) { return o.key; });
    });
  }
  if (n == 0) return Board{};
  std::array<FBoard, 243> boards;
  for (size_t i = 0; i < kept; ++i) boards[i] = fboard_of(cards, ranked[i].top, ranked[i].mid, ranked[i].bot);
  const size_t best = terminal_best_index(rv, w, std::span<const FBoard>(boards.data(), kept), fl_value, unseen, rng,
                                          unseen_start, samples, deck_cards_only(FBoard{}, cards, unseen, unseen_start));
  return boards[best].to_board();
}

}  // namespace

void detail::policy_initial_into(Board& out, const Rules& rules, Policy policy, CardSpan cards,
                                 double fl_value, CardSpan unseen, jscompat::Mulberry32& rng, size_t unseen_start,
                                 bool lookahead) {
  if (policy == Policy::v1)
    initial_v1_into(out, rules, cards, fl_value);
  else if (!lookahead && cards.size() <= 5)
    initial_first_into(out, rules, policy, cards, fl_value);
  else
    out = policy_initial(rules, policy, cards, fl_value, unseen, rng, unseen_start, lookahead);
}

Board policy_initial(const Rules& rules, Policy policy, CardSpan cards, double fl_value, CardSpan unseen,
                     jscompat::Mulberry32& rng, size_t unseen_start, bool lookahead) {
  if (policy == Policy::v1) return policy_initial_v1(rules, cards, fl_value);
  if (rules.id == "pineapple27" && policy == Policy::v5) policy = Policy::v3;
  if (lookahead && cards.size() <= 5 && policy != Policy::v4) {
    if (policy == Policy::v2)
      return initial_lookahead(rules, policy, cards, fl_value, unseen, rng, unseen_start, 243, 4);
    if (policy == Policy::v3)
      return initial_lookahead(rules, policy, cards, fl_value, unseen, rng, unseen_start, 14, 5);
    return initial_lookahead(rules, policy, cards, fl_value, unseen, rng, unseen_start, 12, 4);
  }
  const HeuristicWeights w = weights_for(rules);
  std::vector<Opening> list = initial_options(rules, w, cards, fl_value);
  if (list.empty()) return Board{};
  if (policy == Policy::v2) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Opening& a, const Opening& b) { return larger_first(a.score, b.score); });
    if (!lookahead) return list[0].board;
    return terminal_best(rules, list, fl_value, unseen, rng, unseen_start, 4);
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Opening& a, const Opening& b) { return larger_first(a.prior, b.prior); });
  if (!lookahead) return list[0].board;
  if (policy == Policy::v4) {
    const bool trips = std::any_of(list.begin(), list.end(), [&](const Opening& o) { return top_trips(rules, o.board); });
    if (!trips) return list[0].board;
    return terminal_best(rules, std::span<const Opening>(list.data(), std::min<size_t>(12, list.size())), fl_value,
                         unseen, rng, unseen_start, 5);
  }
  if (policy == Policy::v3)
    return terminal_best(rules, std::span<const Opening>(list.data(), std::min<size_t>(14, list.size())), fl_value,
                         unseen, rng, unseen_start, 5);
  return terminal_best(rules, std::span<const Opening>(list.data(), std::min<size_t>(12, list.size())), fl_value,
                       unseen, rng, unseen_start, 4);
}

}  // namespace ofc_engine
