// StreetRows: every row of one street decision scored once per sequence of street cards
// appended to it (through the memo when there is one), and the best option under bounds.
// Its forced inlining is measured: without it every decision of decision_instructions
// together costs 6.8 % more instructions, policy_instructions' run_v5 6.4 % more.
// A part of the policies' one translation unit: policy.cpp includes the parts in order
// (see the map there); not a header to include anywhere else.

namespace ofc_engine {
namespace {

// Which rows a StreetRows' caller reads: without `pairs` no row is read with two street cards.
// With `plan_only` (and a memo) the caller reads the rows through best_of alone, and then
// complete_value of an option of the same plan, whose entries best_of has all set: the
// entries are not cleared first.
struct RowReads {
  bool pairs = true;
  bool plan_only = false;
};

class StreetRows {
 public:
  // With a memo, `shared.keys` are row_keys of `base` when the caller holds them.
  StreetRows(Reading r, const FBoard& base, const std::array<uint8_t, 3>& street, int32_t streets_left,
             SharedRows shared = {}, RowReads reads = {})
      : r_(r), base_(base), street_(street), streets_left_(streets_left), memo_(shared.memo) {
    const auto& [rv, w] = r.rules;
    const RowKeys* const keys = shared.keys;
    const auto [pairs, plan_only] = reads;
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
    for (size_t i = 0; i < 3; ++i) bit[i] = street[i] < kFirstUnkeyedCode ? uint64_t{1} << street[i] : 0;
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
      const uint64_t tag = uint64_t{1} << kSequenceTagBit;
      std::array<uint64_t, 3> code;
      for (size_t i = 0; i < 3; ++i) code[i] = street[i];
      sequence_or_[0] = n << kSequenceLengthBit | tag;
      if (std::max({code[0], code[1], code[2]}) < kFirstUnkeyedCode) {
        for (size_t i = 0; i < 3; ++i) sequence_or_[1 + i] = code[i] | (n + 1) << kSequenceLengthBit | tag;
        if (pairs)
          for (const auto& [i, j] : kPairsRead)
            sequence_or_[4 + 3 * i + j] = (code[i] << 6 | code[j]) | (n + 2) << kSequenceLengthBit | tag;
      } else {
        for (size_t i = 0; i < 3; ++i) sequence_or_[1 + i] = code[i] >= kFirstUnkeyedCode ? 0 : code[i] | (n + 1) << kSequenceLengthBit | tag;
        if (pairs)
          for (const auto& [i, j] : kPairsRead)
            sequence_or_[4 + 3 * i + j] =
                code[i] >= kFirstUnkeyedCode || code[j] >= kFirstUnkeyedCode ? 0 : (code[i] << 6 | code[j]) | (n + 2) << kSequenceLengthBit | tag;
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

  const Reading& reading() const { return r_; }

  detail::Combined score(int top, int mid, int bot, bool want_pressure) {
    return combine_entries(reading(), entry(0, top), entry(1, mid), entry(2, bot), streets_left_, want_pressure);
  }

  // The first option of `plan` with the strictly greatest live heuristic, null when every
  // option is dead (BestOption); a memo is required, and the step has read no row yet.
  template <class Plan>
  const auto* best_of(const Plan& plan) {
    // Row by row, in the order of the bits.
    read_row<false>(0, plan);
    if (sequence_row(1))
      read_row<true>(1, plan);
    else
      read_row<false>(1, plan);
    read_row<false>(2, plan);
    const bool bound = mid_over_bot_ >= 0.0 && top_over_mid_ >= 0.0;
    if (r_.rules.rv.mid_high) {
      if (r_.rules.rv.jokers_on) return choose<true, true>(plan, bound);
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
    const Rules& rules = *r_.rules.rv.rules;
    const ValuedRow tv = valued_top_key(rules, t.key3);
    const ValuedRow bv = valued_high5_key(b.key5, true);
    if (!r_.rules.rv.mid_high) {
      if (m.cards.n != 5) return std::nullopt;
      return settled_value(rules, false, tv, valued_low27(rules, m.cards.c.data()), bv, r_.fl_value);
    }
    if (!m.five) return std::nullopt;
    return settled_value(rules, true, tv, valued_high5_key(m.key5, false), bv, r_.fl_value);
  }

 private:
  using Entry = RowEntry;

  bool sequence_row(int row) const { return row == 1 && !r_.rules.rv.mid_high; }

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
    BestOption<std::remove_cvref_t<decltype(plan.o[0])>> best(bound);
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
        if (best.beaten(sum)) continue;
        if (t.three && b.five && below_top(b.key5, t.key3)) continue;
        const double adj = T.strength > B.strength ? -(T.strength - B.strength) * top_over_mid_ : 0.0;
        v = adj + sum;
      } else {
        const RowInfo& M = m.info;
        const double sum = (M.score + T.score) + B.score;
        // The heuristic is the rows' sum less non-negative terms, unless a joker middle is
        // capped under a complete bottom (which may raise its score).
        if (best.beaten(sum) && !(Jokers && m.wild && m.five && b.five)) continue;
        if (Jokers && (t.wild || m.wild)) {
          const std::optional<double> c = combine_entries(reading(), t, m, b, streets_left_, false).score;
          if (!c) continue;
          v = *c;
        } else {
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
            if (best.beaten(v)) continue;  // the charge only lowers it
            v = v - T.weight * detail::pressure_live(r_.rules.rv, detail::Sizes{t.cards.n, m.cards.n, b.cards.n},
                                                     streets_left_, full_info(t), M.strength, B.strength);
          }
        }
      }
      best.offer(v, o);
    }
    return best.chosen();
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
    const uint64_t r = uint64_t(row + 1) << kRowTagBit;
    return row == 0 ? r | uint64_t{added < top_open_room_} << kOpenTopBit : r;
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
  const Entry& fill(int row, int code) { return find_or_score(row, code); }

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
    score_row_entry(reading(), row, *e, streets_left_, plan_only_, key);
    return *(at_[bit] = e);
  }

  const Reading r_;
  const FBoard& base_;
  const std::array<uint8_t, 3>& street_;
  int32_t streets_left_;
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

}  // namespace
}  // namespace ofc_engine
