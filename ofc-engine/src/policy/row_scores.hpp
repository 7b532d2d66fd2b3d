// A board's rows' memo keys, the heuristic's score of a complete row from its key, and the
// scoring of one memo entry; the three entries combined into a board's heuristic; the best option
// under bounds that every greedy choice keeps (BestOption).
// Its forced inlining is measured: without it every decision of decision_instructions
// together costs 6.2 % more instructions, policy_instructions' run_v5 6.2 % more.
// A part of the policies' one translation unit: policy.cpp includes the parts in order
// (see the map there); not a header to include anywhere else.

namespace ofc_engine {
namespace {

// Row results of one street decision: every row scored once per distinct
// sequence of street cards appended to it, then combined per option. Sequence
// codes: 0 nothing, 1 + i card i alone, 4 + 3i + j card i then card j. With a
// memo the results come from (and go to) the decision's shared rows.
// The memo keys of a board's rows before their tags (RowMemo): a row's cards as a set, the
// 2-7 middle's as a sequence; kUnkeyed when a row cannot be keyed.
using RowKeys = std::array<uint64_t, 3>;

// The row results a step or a play-out shares: the decision's memo (null when it shares
// none) and the row keys of the board it starts from when the caller holds them (null for
// none). Sixteen bytes, passed in two registers.
struct SharedRows {
  RowMemo* memo = nullptr;
  const RowKeys* keys = nullptr;
};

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
  if (high) return ((keys[0] | keys[1] | keys[2]) >> kJokerBit & 15) == 0;
  return ((keys[0] | keys[2]) >> kJokerBit & 15) == 0 && !any_above_51(board.c[1].data(), board.n[1]);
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
[[gnu::always_inline]] inline void score_row_entry(Reading r, int row, RowEntry& e, int32_t streets_left,
                                                   bool compact_top = true, uint64_t key = 0) {
  const auto& [rv, w] = r.rules;
  const double fl_value = r.fl_value;
  const CardSpan cs = e.cards.span();
  e.wild = false;
  if (rv.jokers_on) [[unlikely]]
    e.wild = key != 0 && (row != 1 || rv.mid_high) ? (key >> kJokerBit & 15) != 0 : holds_wild(e.cards);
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
void build_record(RowEntry& e) {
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
inline detail::Combined combine_entries(Reading r, const RowEntry& t, const RowEntry& m, const RowEntry& b,
                                        int32_t streets_left, bool want_pressure) {
  const auto& [rv, w] = r.rules;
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

// The choice every greedy step makes over its options (StreetRows::choose, finish_plain,
// finish_value_wild): the first option with the strictly greatest heuristic, none when every
// option is dead. An option's heuristic is its rows' sum less the order penalties and the
// top's Fantasyland charge; with the bound (neither order weight negative) none of those terms
// is negative, so an option whose sum, or whose value before the charge, is `beaten` cannot
// win and is read no further. Each caller's loop visits its options in its own order, reads
// them its own way and `offer`s the heuristic of each option it keeps.
// The members' forced inlining is measured: without it 101 of decision_instructions' groups
// cost more (up to 0.36 %), solver_instructions' runs 0.03-0.05 % more. `beaten` tests the
// value before the bound, and callers test it before their own conditions: the other orders
// read the same but GCC predicts and lays them out otherwise, at up to 0.27 % more over all
// decisions and 0.7 % in a group.
template <class Option>
class BestOption {
 public:
  // With the order penalties' weights, or with whether neither is negative.
  [[gnu::always_inline]] BestOption(double mid_over_bot, double top_over_mid)
      : bound_(mid_over_bot >= 0.0 && top_over_mid >= 0.0) {}
  [[gnu::always_inline]] explicit BestOption(bool bound) : bound_(bound) {}

  // Whether an option whose heuristic is at most `upper` cannot be chosen.
  [[gnu::always_inline]] bool beaten(double upper) const { return !(upper > best_) && bound_; }
  // Keeps `o` when its heuristic `v` beats the best so far; whether it did.
  [[gnu::always_inline]] bool offer(double v, const Option& o) {
    const bool better = v > best_;
    if (better) {
      best_ = v;
      chosen_ = &o;
    }
    return better;
  }
  [[gnu::always_inline]] const Option* chosen() const { return chosen_; }

 private:
  bool bound_;
  double best_ = kNegInf;
  const Option* chosen_ = nullptr;
};

}  // namespace
}  // namespace ofc_engine
