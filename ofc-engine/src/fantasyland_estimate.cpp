// What a Fantasyland is worth: whole tables simulated per Fantasyland size,
// the measured value fed back as the next pass's stay value.
#include <algorithm>
#include <cmath>
#include <limits>

#include "fantasyland_detail.hpp"

namespace ofc_engine {

namespace {

// The estimate's own opponent model is calibrated from this seed.
constexpr uint32_t kCalibrationSeed = 0x9E3779B9u;
// Sample tables the hands are settled against: at most this many are kept
// from the calibration, or dealt when opponents play a Fantasyland.
constexpr uint32_t kMaxSampleTables = 24;
// Cards of an ordinary hand: five, then four streets of three.
constexpr size_t kHandCards = 17;

// The product is formed in 64 bits, where two 32-bit factors cannot overflow, then clamped: 70000
// * 70000 is 4,900,000,000, above 4,294,967,295, so the result is 0xFFFFFFFF and not a wrapped
// small number.
uint32_t saturating_mul(uint32_t a, uint32_t b) {
  uint64_t p = static_cast<uint64_t>(a) * b;
  return p > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(p);
}
}  // namespace

// Plays `iterations` passes of `hands` deals for each size in `rules.fl_counts`. Each pass solves
// the hero's hand with the stay value S, settles it against the opponents and turns the averages
// into the next S. As soon as `go_on` refuses, the result is nullopt and rows already finished are
// dropped with it.
std::optional<std::vector<FlValueRow>> estimate_fantasyland_opponents_until(
    const Rules& rules, unsigned players, std::span<const double> stacks, uint32_t max_refantasy,
    uint32_t calibration_deals, uint32_t hands, uint32_t iterations, size_t bottoms, size_t mids,
    std::span<const int32_t> opponent_counts, double fl, uint32_t table_count, const GoOn& go_on,
    const FlProgress& progress, bool exact) {
  namespace d = fantasyland::detail;
  // Tables are reduced to two or three seats: 0, 1 or 2 players become 2, anything larger becomes
  // 3. So p - 1, the number of opponents, is 1 or 2.
  const unsigned p = players > 2 ? 3 : 2;
  Calibration cal = build_calibration(rules, calibration_deals, kCalibrationSeed, p);
  if (cal.tables.size() > kMaxSampleTables) cal.tables.resize(kMaxSampleTables);
  // This copy must be taken before `cal.tables` is replaced below: the opponents go on being
  // arranged against the calibrated tables, while the hero is solved against tables that hold the
  // configured opponents.
  const Calibration opp_cal = cal;

  std::vector<int32_t> sizes(p - 1, 0);
  bool any_fl = false;
  for (size_t k = 0; k + 1 < p; ++k) {
    // A count that is absent or not listed in the rules leaves the seat at 0, an ordinary hand.
    // With sizes 14, 15, 16 and three seats, counts {15, 12} give {15, 0}.
    if (k < opponent_counts.size() &&
        std::find(rules.fl_counts.begin(), rules.fl_counts.end(), opponent_counts[k]) !=
            rules.fl_counts.end()) {
      sizes[k] = opponent_counts[k];
    }
    any_fl = any_fl || sizes[k] >= 1;
  }
  // A negative or NaN `fl` fails the comparison and counts as 0. With three seats and `fl` 10, the
  // opponents' stay value is 20.
  const double opp_stay = static_cast<double>(p - 1) * (fl > 0.0 ? fl : 0.0);

  if (any_fl) {
    uint32_t n = table_count == 0 ? 1 : std::min<uint32_t>(table_count, kMaxSampleTables);
    std::vector<std::vector<Analysis>> tables;
    tables.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      std::vector<uint8_t> deck = d::shuffled_deck(rules, d::opponent_table_seed(i));
      std::vector<Analysis> opps = configured_opponents(rules, deck, 0, sizes, opp_stay, opp_cal,
                                                        bottoms, mids, stacks);
      std::vector<Analysis> table;
      table.reserve(opps.size() + 1);
      // Index 0 is the hero's place, as in `entries` below, so it gets a filler and the real
      // opponents start at 1. The copy of the first opponent has to come before the loop, which
      // moves the opponents out.
      table.push_back(opps.empty() ? d::fouled_entry() : opps.front());
      for (auto& a : opps) table.push_back(std::move(a));
      tables.push_back(std::move(table));
    }
    cal.tables = std::move(tables);
  }

  const double cap = d::estimate_cap(stacks);
  const uint32_t H = std::max<uint32_t>(hands, 1);
  const uint32_t I = std::max<uint32_t>(iterations, 1);
  // The whole run's hand count, used just for progress: 3 sizes, 2 passes and 1000 hands give
  // 6000.
  const uint32_t total =
      saturating_mul(saturating_mul(static_cast<uint32_t>(rules.fl_counts.size()), I), H);
  uint32_t done = 0;

  std::vector<FlValueRow> rows;
  // With no sizes the result is an engaged but empty vector, distinct from the nullopt of a
  // stopped run. It also guards `front()` below, which needs an element.
  if (rules.fl_counts.empty()) return rows;
  const int32_t base = rules.fl_counts.front();
  // Only the hero's beam search gets these widths, zeroed without a high middle; the configured
  // opponents get `bottoms` and `mids` unchanged.
  const size_t beam_b = rules.mid_high ? bottoms : 0;
  const size_t beam_m = rules.mid_high ? mids : 0;
  const uint32_t m = max_refantasy;
  // Value, net and stay rate of the base size from its latest pass. The base size is the first in
  // the list, so they are filled before any other size reads them.
  double vb = 0.0, db = 0.0, pb = 0.0;

  std::vector<Analysis> entries;
  std::vector<const Analysis*> ptrs;
  std::vector<double> nets;
  for (size_t ci = 0; ci < rules.fl_counts.size(); ++ci) {
    const int32_t c = rules.fl_counts[ci];
    const size_t cards = c > 0 ? static_cast<size_t>(c) : 0;
    // The first size starts from a stay value of 0, as does every size when the count is kept.
    // Otherwise a later size starts from the base size's last value.
    double S = (ci == 0 || rules.fl_count_kept) ? 0.0 : vb;
    FlValueRow row;
    row.count = c;
    for (uint32_t t = 1; t <= I; ++t) {
      uint32_t played = 0, stays = 0, fouls = 0;
      double net_sum = 0.0, roy_sum = 0.0;
      for (uint32_t h = 0; h < H; ++h) {
        if (!go_on()) return std::nullopt;
        // The seed depends on size, pass and hand number alone, so a repeated run asks for the
        // same seeds.
        std::vector<uint8_t> deck = d::shuffled_deck(rules, d::estimate_seed(c, t, h));
        std::span<const uint8_t> hand(deck.data(), std::min(cards, deck.size()));
        entries.clear();
        // Holds index 0 for the hero until the hand is solved, so that opponents land from 1 on.
        entries.emplace_back();
        if (!any_fl) {
          for (size_t k = 0; k + 1 < p; ++k) {
            // Opponents are dealt from behind the hero's cards: with 14 of those, they start at 14
            // and 31 and need 48 cards in all. A seat with fewer than 17 cards left is entered as
            // fouled.
            size_t start = cards + kHandCards * k;
            entries.push_back(start + kHandCards <= deck.size()
                                  ? analyze_board(rules, play_full_hand(rules, deck, start, 0.0))
                                  : d::fouled_entry());
          }
        } else {
          std::vector<Analysis> opps = configured_opponents(rules, deck, cards, sizes, opp_stay,
                                                            opp_cal, bottoms, mids, stacks);
          for (auto& a : opps) entries.push_back(std::move(a));
        }
        ++played;
        bool stopped = false;
        // The hero's hand by the exact search when asked, else by the beam search.
        std::optional<FlSolution> sol =
            exact ? fantasyland::detail::solve_exact_at(rules, hand, S, cal, stacks, 0, go_on,
                                                        stopped)
                  : fantasyland::detail::solve_at(rules, hand, S, cal, beam_b, beam_m, stacks,
                                                  0, go_on, stopped);
        // This test must come before the one on `sol`: a stopped search also has no solution, and
        // would otherwise be counted as a foul.
        if (stopped || !go_on()) return std::nullopt;
        if (!sol) {
          ++fouls;
          entries[0] = d::fouled_entry();
        } else {
          entries[0] = score::analyze_rows(rules, sol->top, sol->mid, sol->bot);
          roy_sum += static_cast<double>(entries[0].royalties);
          if (sol->stay) ++stays;
        }
        // The pointers are taken anew for each hand, once `entries` has its final size, because
        // growing the vector can move its elements.
        ptrs.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) ptrs[i] = &entries[i];
        nets.assign(entries.size(), 0.0);
        fantasyland::settle_entries(rules, ptrs, stacks, 0.0, nets);
        net_sum += nets[0];
        // Stops at the 32-bit maximum as `total` does, so progress never wraps back to 0.
        if (done != 0xFFFFFFFFu) ++done;
        if (progress) progress(done, total);
      }
      // H is at least 1, so the divisor is never 0. Fouled hands are in it too: one solved hand
      // with 10 royalties and one foul average 5.
      const double n = static_cast<double>(played);
      row.delta = net_sum / n;
      row.stay = static_cast<double>(stays) / n;
      row.foul = static_cast<double>(fouls) / n;
      row.roy = roy_sum / n;
      // With sizes 14, 15, 16 and no kept count, only 14 repeats itself. For the base size, vb, db
      // and pb still hold the previous pass here, as they are updated after the call.
      const bool repeats = rules.fl_count_kept || c == base;
      row.value = d::chain_value(repeats, row.delta, row.stay, m, cap, vb, db, pb);
      S = row.value;
      if (c == base) {
        vb = row.value;
        db = row.delta;
        pb = row.stay;
      }
    }
    // `row` is overwritten by each pass, so what is stored comes from the last pass alone.
    rows.push_back(row);
  }
  return rows;
}

// Runs without a stop or a progress callback. A missing result is folded into an empty vector, the
// same answer as for rules without sizes.
std::vector<FlValueRow> estimate_fantasyland_opponents(
    const Rules& rules, unsigned players, std::span<const double> stacks, uint32_t max_refantasy,
    uint32_t calibration_deals, uint32_t hands, uint32_t iterations, size_t bottoms, size_t mids,
    std::span<const int32_t> opponent_counts, double fl, uint32_t table_count) {
  auto rows = estimate_fantasyland_opponents_until(
      rules, players, stacks, max_refantasy, calibration_deals, hands, iterations, bottoms, mids,
      opponent_counts, fl, table_count, [] { return true; }, nullptr);
  return rows ? std::move(*rows) : std::vector<FlValueRow>{};
}

// With no opponent counts every opponent plays an ordinary hand, so the `fl` and table count
// passed here have no effect.
std::vector<FlValueRow> estimate_fantasyland(const Rules& rules, unsigned players,
                                             std::span<const double> stacks,
                                             uint32_t max_refantasy, uint32_t calibration_deals,
                                             uint32_t hands, uint32_t iterations, size_t bottoms,
                                             size_t mids) {
  return estimate_fantasyland_opponents(rules, players, stacks, max_refantasy, calibration_deals,
                                        hands, iterations, bottoms, mids, {}, 0.0,
                                        kMaxSampleTables);
}

}  // namespace ofc_engine
