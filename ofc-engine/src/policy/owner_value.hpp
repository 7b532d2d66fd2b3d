// The owner's value of a complete board without jokers read from its rows' evaluation keys:
// each row's category, royalty and Fantasyland size, the foul tests on keys, the settled sum.
// Its forced inlining is measured: without it every decision of decision_instructions
// together costs 1.6 % more instructions, policy_instructions' run_v5 2.3 % more.
// A part of the policies' one translation unit: policy.cpp includes the parts in order
// (see the map there); not a header to include anywhere else.

namespace ofc_engine {
namespace {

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

}  // namespace
}  // namespace ofc_engine
