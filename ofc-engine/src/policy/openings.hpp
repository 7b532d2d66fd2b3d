// The openings: the row results of five cards on an empty board, the 232 placements as row
// masks, and the best-so-far record of an opening search.
// Its forced inlining is measured: without the always_inline, every decision of
// decision_instructions together costs 0.002 % more instructions; without the noinline,
// 1.5 % more (run_v5 1.4 %).
// A part of the policies' one translation unit: policy.cpp includes the parts in order
// (see the map there); not a header to include anywhere else.

namespace ofc_engine {
namespace {

// Row results of an opening on an empty board: every row holds a subset of the
// cards in dealing order, so one result per (row, subset) serves all placements.
class OpeningRows {
 public:
  OpeningRows(Reading r, CardSpan cards, int32_t streets_left) : r_(r), cards_(cards), streets_left_(streets_left) {}

  const Reading& reading() const { return r_; }

  detail::Combined score(unsigned top, unsigned mid, unsigned bot, bool want_pressure) {
    return combine_entries(reading(), entry(0, top), entry(1, mid), entry(2, bot), streets_left_, want_pressure);
  }
  // The outlook from each row's half, made once per row subset.
  FlOutlook outlook(unsigned top, unsigned mid) {
    return halves_.of(r_.rules.rv, top, mid, [&](int row, unsigned mask) { return entry(row, mask).cards.span(); });
  }
  CardSpan top_cards(unsigned top) { return entry(0, top).cards.span(); }
  // The prior of an opening that does not foul (`c` is its score).
  double prior(const detail::Combined& c, unsigned top, unsigned mid) {
    return detail::prior_from(r_.rules.rv, *c.score, c.pressure, outlook(top, mid), top_cards(top), r_.fl_value);
  }
  // What an opening is ranked by: its score ("v2") or its prior; kDeadScore when it fouls.
  double rank_value(unsigned top, unsigned mid, unsigned bot, bool by_score) {
    const detail::Combined c = score(top, mid, bot, true);
    if (!c.score) return kDeadScore;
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
  [[gnu::noinline]] const Entry& fill(int row, unsigned mask) {
    const size_t i = static_cast<size_t>(row) * 32 + mask;
    ready_[i] = true;
    Entry& e = *new (store_[i]) Entry;
    for (size_t i = 0; i < cards_.size(); ++i)
      if (mask >> i & 1u) e.cards.c[e.cards.n++] = cards_[i];
    score_row_entry(reading(), row, e, streets_left_, false);
    return e;
  }
  const Reading r_;
  CardSpan cards_;
  int32_t streets_left_;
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
  return t.cat == eval::kTopTrips;
}

}  // namespace
}  // namespace ofc_engine
