// The arrangement search of a high middle: bottoms in prescore order, then
// middles from the cards left, then the best top of what remains.
#include "fantasyland_search_detail.hpp"

namespace ofc_engine::fantasyland {

namespace detail {

// Each kept bottom is paired with its best middles, and each pair goes to note_tops with the cards
// still left. The search asks go_on once per bottom, and a refusal returns nothing even if
// arrangements were already recorded. Only that exit sets stopped, which tells it apart from a
// hand with no result.
std::optional<FlSolution> search_high(const Rules& rules, std::span<const uint8_t> hand,
                                      double stay_value, const Calibration& calibration,
                                      size_t bottoms, size_t mids, std::vector<FlSolution>& kept,
                                      const GoOn& go_on, bool& stopped) {
  stopped = false;
  if (hand.size() > kFlMaxHandCards || hand.size() < 5) {
    // Too few cards for a bottom: nothing to visit and no bottom to ask for.
    return std::nullopt;
  }
  HandTables tables(rules, hand, calibration);
  Recorder rec(tables, kept);
  FiveSets sets(hand);
  const double f = calibration.foul_rate;
  const size_t n = hand.size();
  // Shifting a 32-bit one by 32 places is undefined, so a 32-card hand gets its mask directly; 14
  // cards give 0x3fff.
  const uint32_t full = n == 32 ? ~0u : ((1u << n) - 1u);
  const ScoreBound bound(stay_value, f);

  // Bottoms: the best prescores, then the best values.
  size_t nb = std::min(sets.size, beam(bottoms, 40, 4));
  std::vector<Scored> bots;
  bots.reserve(nb);
  for (size_t i = 0; i < nb; ++i) {
    uint32_t m = sets.mask[sets.order[i]];
    const Row5& r = tables.five(m, colex(m));
    // A bottom of category 6 with royalty 6 is worth 7.2 + 6 = 13.2 here, plus the stay value if
    // it keeps Fantasyland.
    double v = 1.2 * static_cast<double>(r.cat) + static_cast<double>(r.roy);
    v = v + (eval::bottom_stays(r.cat) ? stay_value : 0.0);
    // The index is a place in sets.order, not a mask, so the loop below must go through sets.order
    // again.
    bots.push_back({v, static_cast<uint32_t>(i)});
  }
  sort_by_value(bots);
  if (bots.size() > bottoms) bots.resize(bottoms);

  // The size check at the top keeps this unsigned subtraction from wrapping. With 14 cards 9 are
  // left, which allow 126 middles.
  const size_t rest_count = n - 5;
  const size_t mids_available = rest_count <= kFlMaxHandCards ? kBinom.c[rest_count][5] : 0;
  const size_t nm = std::min(mids_available, beam(mids, 24, 5));

  std::vector<uint32_t> mid_masks;
  std::vector<Row5> mid_rows;
  std::vector<uint32_t> mid_kept;
  std::vector<Scored> mid_order, mid_best;
  uint32_t rest2[kMaxN];
  for (const Scored& bs : bots) {
    if (!go_on()) {
      stopped = true;
      return std::nullopt;
    }
    const uint32_t bmask = sets.mask[sets.order[bs.index]];
    const Row5 bot = tables.five(bmask, colex(bmask));
    // Middles: the first prescores among the sets that avoid the bottom.
    mid_masks.clear();
    for (size_t i = 0; i < sets.size && mid_masks.size() < nm; ++i) {
      uint32_t m = sets.mask[sets.order[i]];
      if (!(m & bmask)) mid_masks.push_back(m);
    }
    mid_rows.clear();
    mid_kept.clear();
    mid_order.clear();
    for (uint32_t m : mid_masks) {
      Row5 r;
      // A middle refused under this bottom's key is dropped before the ranking, so it takes none
      // of the mids places. The index pushed below serves both mid_rows and mid_kept, which must
      // grow together.
      if (!tables.high_middle(m, colex(m), bot.key, r)) continue;
      double v = 1.2 * static_cast<double>(r.cat) + static_cast<double>(r.roy);
      mid_order.push_back({v, static_cast<uint32_t>(mid_rows.size())});
      mid_rows.push_back(r);
      mid_kept.push_back(m);
    }
    first_by_value(mid_order, mids, mid_best);
    for (const Scored& ms : mid_best) {
      const Row5& mid = mid_rows[ms.index];
      const uint32_t mmask = mid_kept[ms.index];
      uint32_t left = full & ~bmask & ~mmask;
      size_t k = 0;
      while (left) {
        rest2[k++] = static_cast<uint32_t>(__builtin_ctz(left));
        left &= left - 1;
      }
      // The middle is passed twice: first as the row the top must not beat, then as the middle
      // itself.
      note_tops(tables, rec, bound, rest2, k, mid, mid, bot, mmask, bmask, stay_value, f);
    }
  }
  return rec.best();
}

}  // namespace detail

std::optional<FlSolution> solve_high(const Rules& rules, std::span<const uint8_t> hand,
                                     double stay_value, const Calibration& calibration,
                                     size_t bottoms, size_t mids, std::vector<FlSolution>& kept,
                                     const GoOn& go_on) {
  bool stopped = false;
  return detail::search_high(rules, hand, stay_value, calibration, bottoms, mids, kept, go_on,
                               stopped);
}

}  // namespace ofc_engine::fantasyland
