// The last street, every option valued as it stands (plain and with jokers), "v2" on stack
// boards, and careful_street, the look-ahead policies' street decision.
// A part of the policies' one translation unit: policy.cpp includes the parts in order
// (see the map there); not a header to include anywhere else.

namespace ofc_engine {
namespace {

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
FBoard street_v2_fast(Reading r, const FBoard& board, const std::array<uint8_t, 3>& s, int32_t streets_left,
                      DealSource deals) {
  const detail::RulesView& rv = r.rules.rv;
  const auto& [unseen, rng, unseen_start] = deals;
  StreetOptions opts;
  coded_options(board, s, opts);
  if (opts.n == 0) return board;
  RowMemo& memo = RowMemo::begin_decision(*rv.rules, r.fl_value);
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
    for (int k = 0; k < kV2Deals; ++k) {
      deal.n = sample_prefix_to(unseen, len, rng, unseen_start, limit, deal.c);
      const SharedRows shared{&memo, &keys};
      sum = sum + (words ? complete_last(r, opts.o[i].board, deal.span(), shared, deck, *words)
                         : complete_fast(r, opts.o[i].board, streets_left, deal.span(), shared, deck));
    }
    const double v = sum / static_cast<double>(kV2Deals);
    if (v > best) {
      best = v;
      best_i = i;
    }
  }
  return opts.o[best_i].board;
}

// The look-ahead policies' street decision on a board within capacity; the last street
// reads no weights.
FBoard careful_street(const detail::RulesView& rv, const FBoard& board, const std::array<uint8_t, 3>& s,
                      int32_t streets_left, double fl_value, LookAhead look) {
  if (streets_left <= 0) return last_street(rv, board, s, fl_value);
  const DecisionRules rules{rv, weights_for(*rv.rules)};
  const Reading r{rules, fl_value};
  if (look.policy == Policy::v2) return street_v2_fast(r, board, s, streets_left, look.deals);
  return street_lookahead(r, look, board, s, streets_left);
}

}  // namespace
}  // namespace ofc_engine
