// The exact arrangement search: every arrangement of the hand under the beam
// search's own score and its rules of what may be visited, cut by bounds that
// never fall below a score they stand for. Ties go to the arrangement the
// beam search, given unlimited widths, would visit first.
#include <limits>

#include "fantasyland_search_detail.hpp"

// The parts, one translation unit in this order (the search inlines across them):
//   fantasyland_exact/lists.hpp        bounds, the best-so-far list, holder sets, the tops' list
//   fantasyland_exact/high_middle.hpp  the search with a high middle
// then, below, the search with a 2-7 middle and the entry points.
#include "fantasyland_exact/lists.hpp"
#include "fantasyland_exact/high_middle.hpp"

namespace ofc_engine {
namespace fantasyland {
namespace detail {
namespace {

// ---- 2-7 middle ---------------------------------------------------------------------------

// The beam search's visiting order: middles by break cost, key and position
// (their place is known in advance), then bottoms and tops by position.
struct LowOrder {
  // `ord` is distinct for each middle, so equal values mean the same middle, and only then do the
  // bottom and the top decide.
  bool before(const Found& a, const Found& b) const {
    if (a.ord != b.ord) return a.ord < b.ord;
    if (a.bot != b.bot) return lex_before(a.bot, b.bot);
    return lex_before(a.top, b.top);
  }
};

// Lists all bottoms and qualifying middles once, then walks middles by falling bound, the disjoint
// bottoms under each, and lets `tops.offer` try the tops. Returns false only when `go_on` refuses;
// a hand with no qualifying middle returns true and leaves `best` untouched.
template <typename Best>
bool exact_low(const Rules& rules, std::span<const uint8_t> hand, double stay_value,
               const Calibration& cal, const CalibrationCounts& counts, HandTables& tables,
               Best& best, const GoOn& go_on) {
  const size_t n = hand.size();
  const double f = cal.foul_rate;
  const Bounder bound(stay_value, f);
  std::vector<QualifyingMiddle> qual = qualifying_middles(rules, hand);
  if (qual.empty()) return true;
  TopList tops(tables, n);
  // Tops are listed under this uncapped row, not under a real one as in the high-middle search;
  // the bottom is handed to `offer` separately.
  const Row5 open = no_cap();

  // Every bottom, strongest first.
  const KeyedSets sets = keyed_sets(hand, joker_bits_of(tables, n));
  Lease<Five> bots_lease;
  std::vector<Five>& bots = bots_lease.v;
  {
    Lease<Five> plain_lease, joker_lease;
    std::vector<Five>& plain = plain_lease.v;
    std::vector<Five>& jokers = joker_lease.v;
    // The false flag leaves `as_mid` unfilled: here these rows serve as bottoms only, and the
    // middles come from `qual`.
    plain_fives(rules, counts, sets, false, plain);
    joker_fives(rules, counts, sets, tables, false, jokers);
    if (jokers.empty()) {
      bots.swap(plain);
    } else {
      bots.resize(plain.size() + jokers.size());
      // Both inputs already run by falling key, which the merge requires. Equal keys put the plain
      // row first: plain 9, 5 and joker 7, 5 give 9, 7, plain 5, joker 5.
      std::merge(plain.begin(), plain.end(), jokers.begin(), jokers.end(), bots.begin(),
                 [](const Five& a, const Five& b) { return a.key > b.key; });
    }
  }
  Lease<RowBound> bot_suffix_lease;
  // Entry i bounds the rows from i to the end. There is one entry more than there are rows, so the
  // place just past the last row can be read as well.
  suffix_of(bots, &Five::as_bot, bot_suffix_lease.v);
  const std::vector<RowBound>& bot_suffix = bot_suffix_lease.v;
  std::vector<uint32_t> bot_mask(bots.size());
  for (size_t i = 0; i < bots.size(); ++i) bot_mask[i] = bots[i].mask;
  const Holders bot_holders(bot_mask, n);
  std::vector<uint64_t> bot_free;

  // `ord` is the middle's place in the beam search's order and settles ties; `loose` is an upper
  // bound on every arrangement with this middle and settles when it is tried.
  struct Middle {
    uint32_t mask;
    uint32_t ord;
    double cost;
    int64_t key;
    Row5 row;
    RowBound own;
    double loose;
  };
  std::vector<Middle> mids;
  mids.reserve(qual.size());
  for (const QualifyingMiddle& q : qual) {
    Middle m;
    m.mask = 0;
    // One bit per hand position, so sharing a card is a single AND: positions 0, 2, 3, 7, 9 give 1
    // + 4 + 8 + 128 + 512 = 653.
    for (uint32_t p : q.positions) m.mask |= 1u << p;
    m.cost = break_cost(hand, q.cards);
    m.key = q.eval.key;
    fill_row5(m.row, q.eval);
    m.row.roy = score::mid_royalty_low(q.eval);
    m.row.odds = counts.mid.odds(q.eval.key, !rules.mid_high);
    m.own = row_bound(m.row.roy, m.row.odds, false);
    bot_holders.free_of(m.mask, bot_free);
    // The first bottom sharing no card with this middle. The suffix from there covers every bottom
    // that fits; it also takes in some that do not, which can only loosen the bound.
    const size_t bi = bot_holders.next(bot_free, 0);
    const TopList::From tf = tops.under(m.mask, open, TopList::From{0, 0}, false);
    // A middle that leaves no top gets minus infinity and so sorts behind those that have one.
    m.loose = tops.any(tf) ? bound(false, tops.bound(tf), m.own, bot_suffix[bi]) : -kInf;
    mids.push_back(std::move(m));
  }
  // Their places in the beam search's order.
  {
    std::vector<uint32_t> by(mids.size());
    for (uint32_t i = 0; i < by.size(); ++i) by[i] = i;
    // Indices start in `qual` order and the sort is stable, so full ties keep their position.
    // Costs 1, 0, 0 with keys 5, 9, 7 get `ord` 2, 1, 0.
    std::stable_sort(by.begin(), by.end(), [&](uint32_t a, uint32_t b) {
      if (mids[a].cost != mids[b].cost) return mids[a].cost < mids[b].cost;
      return mids[a].key < mids[b].key;
    });
    for (uint32_t i = 0; i < by.size(); ++i) mids[by[i]].ord = i;
  }
  // A second order, for the search itself: trying the highest bounds first raises the threshold
  // early, while `ord` keeps ties independent of it.
  std::vector<uint32_t> order(mids.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return mids[a].loose > mids[b].loose; });

  TopList::Free top_free;
  for (uint32_t mi : order) {
    if (!go_on()) return false;
    const Middle& m = mids[mi];
    // Bounds fall along `order`, so no later middle can reach the list either. The comparison is
    // strict because an equal score may still win its place through `LowOrder`.
    if (m.loose < best.threshold()) break;
    const TopList::From t0 = tops.under(m.mask, open, TopList::From{0, 0}, false);
    const RowBound top_bound = tops.bound(t0);
    tops.free_of(m.mask, top_free);
    bot_holders.free_of(m.mask, bot_free);
    for (size_t bi = bot_holders.next(bot_free, 0); bi < bots.size();
         bi = bot_holders.next(bot_free, bi + 1)) {
      const Five& l = bots[bi];
      // The suffix covers this bottom and all after it, so the whole walk can end here, not just
      // this step.
      if (bound(false, top_bound, m.own, bot_suffix[bi]) < best.threshold()) break;
      // `rank` is filled only for joker rows, so only they may be looked up in the tables; a plain
      // row is rebuilt from its key and bound.
      const Row5 bot = l.joker ? tables.five(l.mask, l.rank) : plain_row(l.key, l.as_bot);
      tops.offer(best, {bound, stay_value, f, top_free, m.row, bot, m.mask, l.mask, m.ord, true}, t0, false);
    }
  }
  return true;
}

// Appends the list to `kept` without clearing it, so earlier contents stay. The result is a copy
// of the first entry, or nullopt when the list is empty.
template <typename Order>
std::optional<FlSolution> deliver(const HandTables& tables, const BestList<Order>& best,
                                  std::vector<FlSolution>& kept) {
  std::optional<FlSolution> first;
  for (const Found& x : best.list()) {
    FlSolution s;
    cards_into(tables, x.top, s.top);
    cards_into(tables, x.mid, s.mid);
    cards_into(tables, x.bot, s.bot);
    s.score = x.score;
    s.stay = x.stay;
    if (!first) first = s;
    kept.push_back(std::move(s));
  }
  return first;
}

}  // namespace

// Nullopt has two meanings, told apart by `stopped`: true if `go_on` ended the search, in which
// case nothing is added to `kept`, and false if the hand size is out of range or no arrangement
// was found.
std::optional<FlSolution> search_exact(const Rules& rules, std::span<const uint8_t> hand,
                                       double stay_value, const Calibration& calibration,
                                       size_t keep, std::vector<FlSolution>& kept,
                                       const GoOn& go_on, bool& stopped) {
  stopped = false;
  keep = std::clamp<size_t>(keep, 1, kFlKeptMax);
  // Three rows of 3, 5 and 5 cards need at least 13; the upper limit is checked here too, before
  // any tables are built.
  if (hand.size() > kFlMaxHandCards || hand.size() < 13) return std::nullopt;
  // Declared at this level because `counts` may refer to it and is used until the search ends.
  std::optional<CalibrationCounts> own;
  const CalibrationCounts& counts = counts_of(calibration, own);
  HandTables tables(rules, hand, calibration);
  tables.use_counts(&counts);
  if (rules.mid_high) {
    // `HighOrder` keeps a reference to `tables`, as it reads row values when comparing, so the
    // tables must outlive both it and the list.
    HighOrder order(tables, stay_value);
    BestList<HighOrder> best(keep, order);
    if (!exact_high(rules, hand, stay_value, calibration, counts, tables, best, go_on)) {
      stopped = true;
      return std::nullopt;
    }
    return deliver(tables, best, kept);
  }
  LowOrder order;
  BestList<LowOrder> best(keep, order);
  if (!exact_low(rules, hand, stay_value, calibration, counts, tables, best, go_on)) {
    stopped = true;
    return std::nullopt;
  }
  return deliver(tables, best, kept);
}

}  // namespace detail

// Drops the `stopped` flag, so callers cannot tell an interrupted search from a hand without an
// arrangement.
std::optional<FlSolution> solve_exact(const Rules& rules, std::span<const uint8_t> hand,
                                      double stay_value, const Calibration& calibration,
                                      size_t keep, std::vector<FlSolution>& kept,
                                      const GoOn& go_on) {
  bool stopped = false;
  return detail::search_exact(rules, hand, stay_value, calibration, keep, kept, go_on, stopped);
}

}  // namespace fantasyland

// Keeps a single arrangement and never stops early; the local list is discarded, since the best
// one is also the return value.
std::optional<FlSolution> solve_fantasyland_exact(const Rules& rules, std::span<const uint8_t> hand,
                                                  double stay_value,
                                                  const Calibration& calibration) {
  std::vector<FlSolution> kept;
  return fantasyland::solve_exact(rules, hand, stay_value, calibration, 1, kept,
                                  [] { return true; });
}

}  // namespace ofc_engine
