// The arrangement search of a 2-7 middle: the qualifying low middles first,
// then bottoms and tops from the cards left.
#include "fantasyland_search_detail.hpp"

namespace ofc_engine::fantasyland {

namespace detail {

// Takes the middles in order of cost and tries every bottom the remaining cards allow. With 14
// cards a middle leaves 9, so 126 bottoms, each with 4 cards left for the top. An empty result
// means too large a hand, no qualifying middle, nothing recorded, or a refusal by go_on, and only
// the last sets stopped.
std::optional<FlSolution> search_low(const Rules& rules, std::span<const uint8_t> hand,
                                     double stay_value, const Calibration& calibration, size_t mids,
                                     std::vector<FlSolution>& kept, const GoOn& go_on,
                                     bool& stopped) {
  stopped = false;
  if (hand.size() > kFlMaxHandCards) return std::nullopt;
  std::vector<detail::QualifyingMiddle> qual = detail::qualifying_middles(rules, hand);
  if (qual.empty()) return std::nullopt;
  struct Ordered {
    double cost;
    int64_t key;
    uint32_t index;
  };
  std::vector<Ordered> order;
  order.reserve(qual.size());
  for (uint32_t i = 0; i < qual.size(); ++i)
    order.push_back({detail::break_cost(hand, qual[i].cards), qual[i].eval.key, i});
  // Lower break cost goes first, then the lower key. The stable sort leaves full ties in the order
  // they were found, so the cut below picks the same middles every time.
  std::stable_sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) {
    if (a.cost != b.cost) return a.cost < b.cost;
    return a.key < b.key;
  });
  // Zero mids means no limit here, whereas search_high with zero bottoms visits nothing.
  if (mids != 0 && mids <= order.size()) order.resize(mids);

  HandTables tables(rules, hand, calibration);
  Recorder rec(tables, kept);
  const double f = calibration.foul_rate;
  const size_t n = hand.size();
  const uint32_t full = (1u << n) - 1u;
  const ScoreBound bound(stay_value, f);
  // The largest bottom royalty is a royal flush.
  constexpr int32_t kBottomRoyaltyMax = royalty::kTable.bottom_royal;
  uint32_t rest[kMaxN], rest2[kMaxN];
  for (const Ordered& o : order) {
    if (!go_on()) {
      stopped = true;
      return std::nullopt;
    }
    const detail::QualifyingMiddle& q = qual[o.index];
    uint32_t mmask = 0;
    for (uint32_t p : q.positions) mmask |= 1u << p;
    // The middle's row comes from its 2-7 evaluation, not from the tables, which supply the
    // bottoms' rows below.
    Row5 mid;
    fill_row5(mid, q.eval);
    mid.roy = score::mid_royalty_low(q.eval);
    mid.odds = detail::row_odds(calibration.mid_keys, q.eval.key, !rules.mid_high);
    size_t r = 0;
    for (uint32_t left = full & ~mmask; left; left &= left - 1)
      rest[r++] = static_cast<uint32_t>(__builtin_ctz(left));
    // The bound adds the best top royalty in the remaining cards, this middle's own royalty and
    // the largest bottom royalty. If even that is hopeless, all of the middle's bottoms are
    // skipped; an unusable bound skips nothing.
    if (bound.usable() &&
        rec.hopeless(bound.with_any_top_and_bottom(
            best_top_royalty(tables, rest, r) + mid.roy + kBottomRoyaltyMax, mid.odds)))
      continue;
    for (size_t a = 0; a < r; ++a)
      for (size_t b = a + 1; b < r; ++b)
        for (size_t c = b + 1; c < r; ++c)
          for (size_t d = c + 1; d < r; ++d)
            for (size_t e = d + 1; e < r; ++e) {
              uint32_t bmask = (1u << rest[a]) | (1u << rest[b]) | (1u << rest[c]) |
                               (1u << rest[d]) | (1u << rest[e]);
              // This colex rank needs the positions in ascending order, which rest and the nested
              // loops provide. Positions 0, 1, 2, 3, 4 give 0, and 0, 1, 2, 3, 5 give 1.
              uint32_t brank = kBinom.c[rest[a]][1] + kBinom.c[rest[b]][2] +
                               kBinom.c[rest[c]][3] + kBinom.c[rest[d]][4] +
                               kBinom.c[rest[e]][5];
              const Row5& bot = tables.five(bmask, brank);
              size_t k = 0;
              for (uint32_t left = full & ~mmask & ~bmask; left; left &= left - 1)
                rest2[k++] = static_cast<uint32_t>(__builtin_ctz(left));
              // The bottom also stands as the row the top must not beat, because a 2-7 middle is
              // ranked the other way round.
              note_tops(tables, rec, bound, rest2, k, bot, mid, bot, mmask, bmask, stay_value, f);
            }
  }
  return rec.best();
}

}  // namespace detail

std::optional<FlSolution> solve_low(const Rules& rules, std::span<const uint8_t> hand,
                                    double stay_value, const Calibration& calibration, size_t mids,
                                    std::vector<FlSolution>& kept, const GoOn& go_on) {
  bool stopped = false;
  return detail::search_low(rules, hand, stay_value, calibration, mids, kept, go_on, stopped);
}

}  // namespace ofc_engine::fantasyland
