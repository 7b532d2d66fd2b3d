// Greedy play-outs, the sampled deals, "v2" and the look-ahead of "v3", "v5" and the others
// before the last street (street_lookahead), with the plain-board fall-back.
// A part of the policies' one translation unit: policy.cpp includes the parts in order
// (see the map there); not a header to include anywhere else.

namespace ofc_engine {
namespace {

// The look-ahead's tuning by format (Mode's order) and policy (Policy's: v1 ... v5, other): the
// policy it plays as, the street look-ahead's shortlist and shared deals ("v3", "v5" and the
// others; "v2" plays six fresh deals per option, "v1" and "v4" a greedy step), and the
// opening's kept placements and shared deals ("v2" keeps them all; "v4" looks ahead only when
// a placement puts trips on top).
struct Tuning {
  Policy plays_as;
  uint8_t street_keep, street_deals;
  uint8_t opening_keep, opening_deals;
};
constexpr Tuning kTuning[5][6] = {
    // pineapple
    {{Policy::v1, 0, 0, 0, 0}, {Policy::v2, 0, 0, 243, 4}, {Policy::v3, 6, 6, 14, 5}, {Policy::v4, 0, 0, 12, 5},
     {Policy::v5, 6, 4, 12, 4}, {Policy::other, 6, 4, 12, 4}},
    // pineapple27: "v5" plays as "v3"
    {{Policy::v1, 0, 0, 0, 0}, {Policy::v2, 0, 0, 243, 4}, {Policy::v3, 6, 6, 14, 5}, {Policy::v4, 0, 0, 12, 5},
     {Policy::v3, 6, 6, 14, 5}, {Policy::other, 6, 4, 12, 4}},
    // progressive
    {{Policy::v1, 0, 0, 0, 0}, {Policy::v2, 0, 0, 243, 4}, {Policy::v3, 6, 6, 14, 5}, {Policy::v4, 0, 0, 12, 5},
     {Policy::v5, 6, 4, 12, 4}, {Policy::other, 6, 4, 12, 4}},
    // ultimate
    {{Policy::v1, 0, 0, 0, 0}, {Policy::v2, 0, 0, 243, 4}, {Policy::v3, 6, 6, 14, 5}, {Policy::v4, 0, 0, 12, 5},
     {Policy::v5, 5, 5, 12, 4}, {Policy::other, 5, 5, 12, 4}},
    // upj27: one Fantasyland count kept, one option fewer
    {{Policy::v1, 0, 0, 0, 0}, {Policy::v2, 0, 0, 243, 4}, {Policy::v3, 6, 6, 14, 5}, {Policy::v4, 0, 0, 12, 5},
     {Policy::v5, 5, 4, 12, 4}, {Policy::other, 5, 4, 12, 4}},
};
// Whether every format gives each policy, as it plays, the same opening numbers ("other" and
// "v5" those of "v5", "v3" and "v2" their own), as the opening reads them.
constexpr bool same_openings_in_every_format() {
  for (const auto& format : kTuning)
    for (const Tuning& t : format) {
      if (t.plays_as == Policy::v1 || t.plays_as == Policy::v4) continue;
      const Policy p = t.plays_as == Policy::other ? Policy::v5 : t.plays_as;
      const Tuning& first = kTuning[0][static_cast<size_t>(p)];
      if (t.opening_keep != first.opening_keep || t.opening_deals != first.opening_deals) return false;
    }
  return true;
}
const Tuning& tuning(const Rules& rules, Policy policy) {
  return kTuning[rules.mode.value][static_cast<size_t>(policy)];
}

// "v2"'s fresh deals per option on a street.
constexpr int kV2Deals = 6;

// The greedy play-out of `b` on `cards` over `streets` streets; with a memo, `shared.keys` are
// row_keys of `b` when the caller holds them (each step hands its result's keys to the next).
// `deck_cards`: every card of `b` and `cards` is one of the 52.
double complete_fast(Reading r, FBoard b, int32_t streets, CardSpan cards, SharedRows shared = {},
                     bool deck_cards = false) {
  const detail::RulesView& rv = r.rules.rv;
  RowMemo* const memo = shared.memo;
  const int64_t playable = std::min<int64_t>(streets, static_cast<int64_t>(cards.size() / 3));
  std::optional<double> value;
  RowKeys step_keys{};
  if (memo && playable > 0) step_keys = shared.keys ? *shared.keys : row_keys(rv, b);
  for (int64_t k = 0; k < playable; ++k) {
    const std::array<uint8_t, 3> s{cards[static_cast<size_t>(3 * k)], cards[static_cast<size_t>(3 * k + 1)],
                                   cards[static_cast<size_t>(3 * k + 2)]};
    if (memo && k + 1 == playable && streets - 1 - k == 0)
      if (const std::optional<double> v = finish_value(r, b, s, {memo, &step_keys}, deck_cards)) return *v;
    b = street_v1_fast(r, b, s, static_cast<int32_t>(streets - 1 - k), memo,
                       {k + 1 == playable ? &value : nullptr, memo ? &step_keys : nullptr});
  }
  return value ? *value : detail::own_value_rows(*rv.rules, b.row(0), b.row(1), b.row(2), r.fl_value);
}

// complete_fast with one street left, on a board whose words (FinishWords) the caller made
// once for all its deals; `shared` holds the memo and the board's keys.
double complete_last(Reading r, const FBoard& b, CardSpan cards, SharedRows shared, bool deck_cards,
                     const FinishWords& words) {
  if (cards.size() < 3) return complete_fast(r, b, 1, cards, shared, deck_cards);
  const std::array<uint8_t, 3> s{cards[0], cards[1], cards[2]};
  if (const std::optional<double> v = finish_value(r, b, s, shared, deck_cards, words)) return *v;
  std::optional<double> value;
  RowKeys step_keys = *shared.keys;
  const FBoard out = street_v1_fast(r, b, s, 0, shared.memo, {&value, &step_keys});
  return value ? *value : detail::own_value_rows(*r.rules.rv.rules, out.row(0), out.row(1), out.row(2), r.fl_value);
}

// The greedy play-out of any board.
double complete_v1(Reading r, const Board& board, int32_t streets, CardSpan cards, RowMemo* memo) {
  if (!detail::over_capacity(board)) return complete_fast(r, FBoard::from(board), streets, cards, {memo});
  Board b = board;
  const int64_t playable = std::min<int64_t>(streets, static_cast<int64_t>(cards.size() / 3));
  for (int64_t k = 0; k < playable; ++k) {
    const std::array<uint8_t, 3> s{cards[static_cast<size_t>(3 * k)], cards[static_cast<size_t>(3 * k + 1)],
                                   cards[static_cast<size_t>(3 * k + 2)]};
    b = street_v1(r, b, s, static_cast<int32_t>(streets - 1 - k));
  }
  return own_value(*r.rules.rv.rules, b, r.fl_value);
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

Board street_v2(Reading r, const Board& board, const std::array<uint8_t, 3>& s, int32_t streets_left,
                DealSource deals) {
  const auto& [rv, w] = r.rules;
  const double fl_value = r.fl_value;
  const auto& [unseen, rng, unseen_start] = deals;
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
      for (int k = 0; k < kV2Deals; ++k) {
        const std::vector<uint8_t> sample = sample_prefix(unseen, sample_len(streets_left), rng, unseen_start);
        sum = sum + complete_v1(r, options[i].board, streets_left, span_of(sample), memo);
      }
      v = sum / static_cast<double>(kV2Deals);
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
  const Tuning& t = tuning(rules, policy);
  return {t.street_keep, t.street_deals};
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
size_t best_on_samples(std::span<const size_t> shortlist, int s_count, int32_t streets_left, DealSource deals,
                       Complete&& complete) {
  const auto& [unseen, rng, unseen_start] = deals;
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
Board lookahead_plain(Reading r, LookAhead look, const Board& board, const std::array<uint8_t, 3>& s,
                      int32_t streets_left) {
  const auto& [rv, w] = r.rules;
  const double fl_value = r.fl_value;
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
  const Sizes z = lookahead_sizes(rules, look.policy);
  std::vector<size_t> shortlist;
  for (size_t i = 0; i < pairs.size() && i < z.keep; ++i) shortlist.push_back(pairs[i].first);
  const size_t best = best_on_samples(shortlist, z.samples, streets_left, look.deals, [&](size_t i, CardSpan deal) {
    return complete_v1(r, options[i].board, streets_left, deal, nullptr);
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
FBoard street_lookahead(Reading r, LookAhead look, const FBoard& board, const std::array<uint8_t, 3>& s,
                        int32_t streets_left) {
  const detail::RulesView& rv = r.rules.rv;
  const double fl_value = r.fl_value;
  const auto& [unseen, rng, unseen_start] = look.deals;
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
  StreetRows rows(r, board, s, streets_left, {&memo, &base_keys});
  OutlookHalves<13> halves;
  const auto cards = [&](int row, unsigned code) { return rows.cards(row, static_cast<int>(code)); };
  const Sizes z = lookahead_sizes(rules, look.policy);
  // The first `keep` of the options' stable order by prior.
  size_t kept = 0;
  for (size_t i = 0; i < plan.n; ++i) {
    const int* c = plan.o[i].code;
    const detail::Combined comb = rows.score(c[0], c[1], c[2], true);
    const unsigned top = static_cast<unsigned>(c[0]), mid = static_cast<unsigned>(c[1]);
    const double prior = comb.score ? detail::prior_from(rv, *comb.score, comb.pressure,
                                                         halves.of(rv, top, mid, cards), rows.cards(0, c[0]), fl_value)
                                    : kDeadScore;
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
                                      look.deals, [&](size_t i, CardSpan deal) {
                                        const SharedRows shared{&memo, &keys[i]};
                                        if (last) return complete_last(r, boards[i], deal, shared, deck, words[i]);
                                        return complete_fast(r, boards[i], streets_left, deal, shared, deck);
                                      });
  return with_option(board, s, plan.o[best]);
}

}  // namespace
}  // namespace ofc_engine
