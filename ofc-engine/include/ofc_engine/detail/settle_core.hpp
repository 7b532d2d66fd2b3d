// The one table-settlement rule of the engine: every seat pair settled head to
// head, then each loser's total capped by its stack and its creditors paid pro
// rata. The Fantasyland solver and the rollout share it; they differ only in the
// pairwise points they feed in (the Fantasyland value handed to pair_parts).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace ofc_engine::detail {

// Points of seat i against seat k, from seat i's side: row points, royalty
// net, Fantasyland net.
struct PairPoints {
  double rows = 0.0;
  double roy = 0.0;
  double fl = 0.0;
};

// Tables of up to this many seats settle without touching the heap; larger
// ones fall back to heap buffers with the same arithmetic.
inline constexpr size_t kInlineSeats = 8;

// Settles n seats. `parts(i, k)` gives the points of seat i against seat k and
// is asked once per pair, i ascending then k ascending. `nets` (n entries) is
// overwritten with each seat's net. Returns the points that changed hands,
// summed in transfer order. A stack of 0 or less, or a seat beyond the end of
// `stacks`, plays without limit.
template <class Parts>
double settle_pairs(size_t n, Parts&& parts, std::span<const double> stacks, std::span<double> nets) {
  struct Transfer {
    size_t winner;
    size_t loser;
    double amount;
  };
  constexpr size_t kInlinePairs = kInlineSeats * (kInlineSeats - 1) / 2;
  std::array<double, kInlineSeats> owed_inline{};
  std::array<Transfer, kInlinePairs> transfers_inline;
  std::vector<double> owed_heap;
  std::vector<Transfer> transfers_heap;
  double* owed = owed_inline.data();
  Transfer* transfers = transfers_inline.data();
  if (n > kInlineSeats) {
    owed_heap.assign(n, 0.0);
    transfers_heap.resize(n * (n - 1) / 2);
    owed = owed_heap.data();
    transfers = transfers_heap.data();
  }
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = i + 1; k < n; ++k) {
      const PairPoints p = parts(i, k);
      const double d = (p.rows + p.roy) + p.fl;
      if (d == 0.0) continue;
      // A NaN difference takes the second branch, as a negative one would.
      Transfer t = d > 0.0 ? Transfer{i, k, d} : Transfer{k, i, -d};
      owed[t.loser] += t.amount;
      transfers[count++] = t;
    }
  }
  for (size_t s = 0; s < n; ++s) nets[s] = 0.0;
  double total = 0.0;
  for (size_t t = 0; t < count; ++t) {
    const Transfer& tr = transfers[t];
    double factor = 1.0;
    if (tr.loser < stacks.size()) {
      const double s = stacks[tr.loser];
      if (!(s <= 0.0) && !(s >= owed[tr.loser])) factor = s / owed[tr.loser];
    }
    const double paid = tr.amount * factor;
    nets[tr.winner] += paid;
    nets[tr.loser] -= paid;
    total += paid;
  }
  return total;
}

}  // namespace ofc_engine::detail
