// A play-out's last step when it fills the board's last two slots: the options' rows made in
// place from the board's card words, the greedy choice and the owner's value, plain
// (finish_value) and with jokers in a high-middle format (finish_value_wild).
// Its forced inlining is measured: without it every decision of decision_instructions
// together costs 2.5 % more instructions, policy_instructions' run_v5 3.3 % more.
// A part of the policies' one translation unit: policy.cpp includes the parts in order
// (see the map there); not a header to include anywhere else.

namespace ofc_engine {
namespace {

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
double finish_pressure(const detail::RulesView& rv, const FinishedRow& top, double mid_strength,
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
std::optional<double> finish_value_wild(Reading reading, const FBoard& board, const std::array<uint8_t, 3>& s,
                                        const uint8_t (&room)[3], SharedRows shared, const FinishWords* words);

// finish_value's choice and value on a board with two slots left and cards of the 52, the
// board's words made.
[[gnu::always_inline]] inline double finish_plain(Reading reading, const FBoard& board,
                                                  const std::array<uint8_t, 3>& s, const uint8_t (&room)[3],
                                                  const FinishWords& words) {
  // Not a structured binding: clang before 16 (the fuzz build's clang 14) cannot name one in a lambda.
  const detail::RulesView& rv = reading.rules.rv;
  const HeuristicWeights& w = reading.rules.w;
  const double fl_value = reading.fl_value;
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
  BestOption<FinishOption> best(mid_over_bot, top_over_mid);
  for (size_t i = 0; i < n; ++i) {
    const FinishedRow& T = rows[options[i].row[0]];
    const FinishedRow& M = rows[options[i].row[1]];
    const FinishedRow& B = rows[options[i].row[2]];
    double v;
    if (!high) {
      if (!M.live) continue;
      const double sum = (M.score + T.score) + B.score;
      if (best.beaten(sum)) continue;
      if (below_top(B.key, T.key)) continue;
      const double adj = T.strength > B.strength ? -(T.strength - B.strength) * top_over_mid : 0.0;
      v = adj + sum;
    } else {
      const double sum = (M.score + T.score) + B.score;
      if (best.beaten(sum)) continue;
      if (B.key < M.key || below_top(M.key, T.key)) continue;
      const double u = M.strength;
      v = less_order_penalties(sum, T.strength, u, B.strength, mid_over_bot, top_over_mid);
      if (T.weight > 0.0) {
        if (best.beaten(v)) continue;
        v = v - T.weight * finish_pressure(rv, T, u, B.strength);
      }
    }
    best.offer(v, options[i]);
  }
  // With every option dead, the fall-back's rows are the first option's.
  const FinishOption& o = best.chosen() ? *best.chosen() : options[0];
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

// With `shared`'s memo and keys; `deck_cards`: every card of the board and the street is one
// of the 52.
std::optional<double> finish_value(Reading r, const FBoard& board, const std::array<uint8_t, 3>& s,
                                   SharedRows shared, bool deck_cards) {
  uint8_t room[3];
  const FinishKind kind = finish_kind(r.rules.rv, board, s, *shared.keys, deck_cards, room);
  if (kind == FinishKind::none) return std::nullopt;
  if (kind == FinishKind::wild) return finish_value_wild<false>(r, board, s, room, shared, nullptr);
  return finish_plain(r, board, s, room, FinishWords(board));
}

// finish_value with the board's words from the caller, which plays several deals on the board.
std::optional<double> finish_value(Reading r, const FBoard& board, const std::array<uint8_t, 3>& s,
                                   SharedRows shared, bool deck_cards, const FinishWords& words) {
  uint8_t room[3];
  const FinishKind kind = finish_kind(r.rules.rv, board, s, *shared.keys, deck_cards, room);
  if (kind == FinishKind::none) return std::nullopt;
  if (kind == FinishKind::wild) return finish_value_wild<true>(r, board, s, room, shared, &words);
  return finish_plain(r, board, s, room, words);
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
std::optional<double> finish_value_wild(Reading reading, const FBoard& board, const std::array<uint8_t, 3>& s,
                                        const uint8_t (&room)[3], SharedRows shared, const FinishWords* words) {
  // Not a structured binding: clang before 16 (the fuzz build's clang 14) cannot name one in a lambda.
  const detail::RulesView& rv = reading.rules.rv;
  const HeuristicWeights& w = reading.rules.w;
  const double fl_value = reading.fl_value;
  RowMemo& memo = *shared.memo;
  const RowKeys& keys = *shared.keys;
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
  const bool own_wild[3] = {(keys[0] >> kJokerBit & 3) != 0, (keys[1] >> kJokerBit & 3) != 0,
                             (keys[2] >> kJokerBit & 3) != 0};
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
    uint64_t key = keys[static_cast<size_t>(r)] | uint64_t(r + 1) << kRowTagBit;
    if (added >= 1) key = RowMemo::add_to_set(key, x);
    if (added == 2) key = RowMemo::add_to_set(key, y);
    RowEntry* e = nullptr;
    bool found = false;
    if (key != RowMemo::kUnkeyed) std::tie(e, found) = memo.find(key);
    if (!e) e = &own.make(owned++);
    if (!found) {
      e->cards = out.cards;
      if (r == 0 || !compact_joker_five(w, r == 2, *e))
        score_row_entry(reading, r, *e, 0, true, key != RowMemo::kUnkeyed ? key : 0);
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
  BestOption<FinishOption> best(mid_over_bot, top_over_mid);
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
      if (best.beaten(sum) && !M.wild) continue;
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
      if (best.beaten(sum)) continue;
      if (B.f.key < M.f.key || below_top(M.f.key, T.f.key)) continue;
      const double u = M.f.strength;
      v = less_order_penalties(sum, T.f.strength, u, B.f.strength, mid_over_bot, top_over_mid);
      if (T.f.weight > 0.0) {
        if (best.beaten(v)) continue;
        v = v - T.f.weight * finish_pressure(rv, T.f, u, B.f.strength);
      }
    }
    if (best.offer(v, options[i])) {
      if (T.wild) tv = t_read;
      if (M.wild) mv = m_read;
    }
  }
  if (const FinishOption* chosen = best.chosen()) {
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

}  // namespace
}  // namespace ofc_engine
