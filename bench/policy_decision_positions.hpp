// Look-ahead decisions for the kept-path comparisons: openings (five cards, look-ahead on)
// and streets 1 to 4 of greedy hands, in every format; shared by bench_policy_kept and
// policy_kept_instructions.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kept_path.hpp"
#include "ofc_engine/rollout_staged.hpp"
#include "policy_positions.hpp"

namespace policy_kept_bench {

using namespace policy_bench;

inline const Policy kLookahead[] = {Policy::v2, Policy::v3, Policy::v5};

inline kept_path::Rows rows_of(const Board& b) { return {b.top, b.mid, b.bot}; }

// One decision on the engine's path and on the kept one, each with its own generator from
// the same seed; true when the boards and the generators agree.
template <class Out>
bool decide_both(const Rules& r, Mode::Value mode, Policy p, const Decision& d, uint32_t seed, Out&& out) {
  jscompat::Mulberry32 a(seed), b(seed);
  Board fast;
  kept_path::Rows kept;
  if (d.board.top.empty() && d.board.mid.empty() && d.board.bot.empty() && d.street.size() == 5) {
    fast = policy_initial(r, p, d.street, 10.0, d.deck, a, d.start, true);
    kept = kept_path::policy_initial(mode, static_cast<int>(p), d.street, 10.0, d.deck, b, d.start, true);
  } else {
    fast = policy_street(r, p, d.board, d.street, d.streets_left, 10.0, d.deck, a, d.start);
    kept = kept_path::policy_street(mode, static_cast<int>(p), rows_of(d.board), d.street, d.streets_left, 10.0,
                                    d.deck, b, d.start);
  }
  out(fast);
  return rows_of(fast) == kept && a.state == b.state;
}

// True when every field of every staged line agrees bit for bit.
inline bool same_lines(const std::vector<rollout::StagedScore>& a, const std::vector<kept_path::Staged>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const rollout::StagedScore& x = a[i];
    const kept_path::Staged& y = b[i];
    const double xs[] = {x.ev, x.ci95, x.evLoss, x.lossCi95, x.foulPct, x.opponentFoulPct, x.fantasylandPct,
                         x.avgRoyalties, x.rowPoints, x.royaltyNet, x.fantasylandNet};
    const double ys[] = {y.ev, y.ci95, y.evLoss, y.lossCi95, y.foulPct, y.opponentFoulPct, y.fantasylandPct,
                         y.avgRoyalties, y.rowPoints, y.royaltyNet, y.fantasylandNet};
    if (std::memcmp(xs, ys, sizeof xs) != 0 || x.discard != y.discard ||
        !(kept_path::Rows{x.top, x.mid, x.bot} == y.rows))
      return false;
  }
  return true;
}

}  // namespace policy_kept_bench
