// The parts of the Fantasyland solver that play ordinary hands with the
// greedy policies: the opponent calibration, the opponents of a simulated
// deal, and the rollout entry point that builds its own calibration.
#include <algorithm>

#include "fantasyland_detail.hpp"
#include "jscompat/jscompat.hpp"
#include "ofc_engine/policy.hpp"
#include "policy_detail.hpp"

namespace ofc_engine {

// Opponents take consecutive stretches of the deck, one result per count in the same order. A
// count below 1 means an ordinary 17-card hand, otherwise it is the size of a Fantasyland hand.
// From start 17, counts 0 and 14 use cards 17 to 33 and 34 to 47.
std::vector<Analysis> configured_opponents(const Rules& rules, std::span<const uint8_t> deck,
                                           size_t start, std::span<const int32_t> counts,
                                           double stay_value, const Calibration& calibration,
                                           size_t bottoms, size_t mids,
                                           std::span<const double> stacks) {
  if (!rules.mid_high) bottoms = mids = 0;
  std::vector<Analysis> out;
  out.reserve(counts.size());
  size_t p = start;
  const GoOn always = [] { return true; };
  for (size_t i = 1; i <= counts.size(); ++i) {
    int32_t c = counts[i - 1];
    if (c < 1) {
      if (p + 17 > deck.size()) {
        out.push_back(fantasyland::detail::fouled_entry());
      } else {
        out.push_back(analyze_board(rules, play_full_hand(rules, deck, p, 0.0)));
      }
      // The place moves on even when the deck was too short, so p can pass the deck's end.
      p += 17;
      continue;
    }
    size_t cards = static_cast<size_t>(c);
    // The first test must come before the subtraction, which would wrap once p is past the end.
    if (p > deck.size() || cards > deck.size() - p) {
      out.push_back(fantasyland::detail::fouled_entry());
      p += cards;
      continue;
    }
    auto sol = solve_fantasyland_at(rules, deck.subspan(p, cards), stay_value, calibration,
                                    bottoms, mids, stacks, i, always);
    out.push_back(sol ? score::analyze_rows(rules, sol->top, sol->mid, sol->bot)
                      : fantasyland::detail::fouled_entry());
    p += cards;
  }
  return out;
}

// ---- opponent calibration -------------------------------------------------------

Board play_full_hand(const Rules& rules, std::span<const uint8_t> deck, size_t start, double fl) {
  // Fewer than five cards cannot make the first placement, so the board comes back empty.
  if (start > deck.size() || deck.size() - start < 5) return Board{};
  // The greedy moves in place: one board for the whole hand.
  Board board;
  jscompat::Mulberry32 unused(0);  // the greedy policy draws nothing
  const Player greedy{rules, Policy::v1, fl};
  const DealSource none{{}, unused, 0};
  detail::policy_initial_into(board, greedy, deck.subspan(start, 5), none, false);
  // Four draws at offsets 5, 8, 11 and 14 bring the hand to 17 cards, while the last argument
  // counts down 3, 2, 1, 0. A deck that runs out leaves the board partly filled.
  for (size_t i = 0; i < 4; ++i) {
    size_t at = start + 5 + 3 * i;
    if (at + 3 > deck.size()) break;
    detail::policy_street_into(greedy, board, deck.subspan(at, 3), static_cast<int32_t>(3 - i), none);
  }
  return board;
}

namespace fantasyland::detail {
std::vector<uint8_t> shuffled_deck(const Rules& rules, uint32_t seed) {
  std::vector<uint8_t> deck(rules.deck_size);
  for (size_t i = 0; i < deck.size(); ++i) deck[i] = static_cast<uint8_t>(i);
  jscompat::Mulberry32 rng(seed);
  jscompat::shuffle_in_place(deck, rng);
  return deck;
}
}  // namespace fantasyland::detail

// Plays the same greedy hand at two or three seats per deal and gathers the row keys. The result
// depends only on the arguments, since each deck is seeded from the deal number and seed.
Calibration build_calibration(const Rules& rules, uint32_t hands, uint32_t seed, unsigned players) {
  const size_t seats = players > 2 ? 3 : 2;
  Calibration cal;
  cal.top_keys.reserve(static_cast<size_t>(hands) * seats);
  cal.mid_keys.reserve(static_cast<size_t>(hands) * seats);
  cal.bot_keys.reserve(static_cast<size_t>(hands) * seats);
  uint64_t boards = 0, fouls = 0;
  for (uint32_t m = 0; m < hands; ++m) {
    // With a fixed seed the exclusive or gives each deal a different value: seed 5 turns deals 0,
    // 1, 2 into 5, 4, 7.
    std::vector<uint8_t> deck = fantasyland::detail::shuffled_deck(rules, m ^ seed);
    std::vector<Analysis> table;
    table.reserve(seats);
    for (size_t s = 0; s < seats; ++s) {
      Analysis a = analyze_board(rules, play_full_hand(rules, deck, 17 * s, 0.0));
      ++boards;
      // A fouled board adds no keys but still counts in the foul rate: 3 fouls in 48 boards give
      // 0.0625 and 45 keys per row.
      if (a.foul) {
        ++fouls;
      } else {
        cal.top_keys.push_back(a.top.key);
        cal.mid_keys.push_back(a.mid.key);
        cal.bot_keys.push_back(a.bot.key);
      }
      table.push_back(std::move(a));
    }
    // Only the first 32 deals are kept as whole tables, fouled boards included; the keys come from
    // all deals.
    if (cal.tables.size() < 32) cal.tables.push_back(std::move(table));
  }
  std::sort(cal.top_keys.begin(), cal.top_keys.end());
  std::sort(cal.mid_keys.begin(), cal.mid_keys.end());
  std::sort(cal.bot_keys.begin(), cal.bot_keys.end());
  // With no hands the divisor becomes 1, so the rate is 0 and not NaN.
  cal.foul_rate = static_cast<double>(fouls) / static_cast<double>(std::max<uint64_t>(boards, 1));
  // Built last, so that it is given the sorted keys and the final foul rate.
  cal.counts = std::make_shared<const fantasyland::detail::CalibrationCounts>(cal);
  return cal;
}

RolloutFantasyland solve_rollout_fantasyland(const Rules& rules, std::span<const uint8_t> hand,
                                             double fl, unsigned players, size_t seat,
                                             std::span<const double> stacks, uint32_t seed) {
  unsigned p = players > 2 ? 3 : 2;
  // The 24 deals give 48 boards for two seats or 72 for three, and all 24 tables fit under the
  // limit of 32.
  Calibration cal = build_calibration(rules, 24, seed, p);
  return arrange_rollout_fantasyland(rules, hand, fl, p, seat, stacks, cal);
}

}  // namespace ofc_engine
