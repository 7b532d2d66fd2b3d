/*
 * Turns analysed boards into a net per seat, with the hero in seat 0. The plain path analyses the
 * boards, settles the whole table in one go and reads the first net. WorldTable splits that work:
 * bind computes the opponents' pairs once per world, then settle adds the hero's pairs for each
 * hero board and runs the settlement. So bind must come first, with the same rules and fl.
 */
#include <cstdio>
#include <cstdlib>

#include "fantasyland_detail.hpp"
#include "rollout_detail.hpp"

namespace ofc_engine::rollout {
namespace detail {

void fatal(const char* what) {
  std::fputs("rollout: ", stderr);
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

void WorldTable::bind(const Rules& rules, const Prepared& world, double fl,
                      std::span<const double> stacks, double stack) {
  opponents_ = world.opponents;
  const size_t seats = opponents_.size() + 1;
  balances_.resize(seats);
  for (size_t i = 0; i < seats; ++i) balances_[i] = i < stacks.size() ? stacks[i] : stack;
  // A seats by seats matrix of which only cells above the diagonal are filled. With 3 seats, bind
  // writes d_[5] (seat 1 against 2) and leaves d_[1] and d_[2] to settle.
  d_.assign(seats * seats, 0.0);
  for (size_t i = 1; i < seats; ++i)
    for (size_t k = i + 1; k < seats; ++k)
      d_[i * seats + k] =
          fantasyland::detail::pair_result(rules, opponents_[i - 1], opponents_[k - 1], fl);
  nets_.resize(seats);
}

// Overwrites d_ and nets_ on each call, so threads must not share one table. `hero_points` needs
// room for one entry per opponent.
double WorldTable::settle(const Rules& rules, const Analysis& hero, double fl,
                          PairPoints* hero_points) const {
  const size_t seats = opponents_.size() + 1;
  for (size_t k = 1; k < seats; ++k) {
    const PairParts p = pair_parts(rules, hero, opponents_[k - 1], fl);
    hero_points[k - 1] = p;
    // The same sum, in the same order, as the plain settlement forms.
    d_[k] = p.row_points + p.royalty_net + p.fl_net;
  }
  fantasyland::detail::settle_pairs(seats, d_.data(), balances_, nets_.data());
  return nets_[0];
}

}  // namespace detail

Settlement settle_table(const Rules& rules, std::span<const Analysis> entries, double fl,
                        std::span<const double> stacks) {
  // One settlement rule for the engine: the Fantasyland solver's, fed with
  // this table's Fantasyland value.
  std::vector<const Analysis*> seats(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) seats[i] = &entries[i];
  Settlement out;
  out.nets.assign(entries.size(), 0.0);
  out.total = fantasyland::settle_entries(rules, seats, stacks, fl, out.nets);
  return out;
}

std::vector<double> seat_balances(std::span<const double> stacks, double fallback, size_t seats) {
  std::vector<double> out(seats);
  for (size_t i = 0; i < seats; ++i) out[i] = i < stacks.size() ? stacks[i] : fallback;
  return out;
}

double table_net(const Rules& rules, std::span<const Analysis> entries, double fl,
                 std::span<const double> stacks) {
  // An empty table has no seat 0 to read.
  if (entries.empty()) return 0.0;
  return settle_table(rules, entries, fl, stacks).nets[0];
}

Showdown showdown(const Rules& rules, const Board& hero, std::span<const Board> opponents,
                  double fl, std::span<const double> stacks) {
  std::vector<Analysis> entries;
  entries.reserve(opponents.size() + 1);
  entries.push_back(analyze_board(rules, hero));
  for (const Board& b : opponents) entries.push_back(analyze_board(rules, b));
  Showdown out;
  out.net = table_net(rules, entries, fl, stacks);
  // Entry 0 is the hero, so opp_foul[j - 1] belongs to entries[j].
  for (size_t j = 1; j < entries.size(); ++j) {
    out.opp_foul.push_back(entries[j].foul);
    out.opp_royalties.push_back(entries[j].royalties);
    out.opp_fl.push_back(entries[j].fl_qualifies);
  }
  out.hero_royalties = entries[0].royalties;
  out.hero_foul = entries[0].foul;
  out.hero_fl = entries[0].fl_qualifies;
  return out;
}

}  // namespace ofc_engine::rollout
