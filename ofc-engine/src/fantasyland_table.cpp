// Table side of the Fantasyland solver: settlement with seat stacks, the
// settled table value of an arrangement, the search-and-re-rank entry
// points, the opponent calibration and the arrangement inside a rollout.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "fantasyland_detail.hpp"


namespace ofc_engine {
namespace fantasyland {

namespace detail {

// Folds the parts from pair_parts into one signed amount seen from `a`: positive means `b` owes
// `a`, which is how settle_into reads the sign.
double pair_result(const Rules& rules, const Analysis& a, const Analysis& b, double fl_value) {
  auto [row_points, royalty_net, fl_net] = pair_parts(rules, a, b, fl_value);
  return row_points + royalty_net + fl_net;
}

namespace {

// One payment between two seats. The amount is kept positive: settle_into swaps the seats instead
// of storing a negative sum.
struct Transfer {
  size_t winner, loser;
  double amount;
};

// The settlement over caller-provided scratch: transfers in pair order,
// then each loser's payments scaled by its stack.
inline double settle_into(size_t n, const double* d, std::span<const double> stacks, double* nets,
                          double* owed, Transfer* tr) {
  // The fixed-size buffers arrive uninitialised, so the running debts have to be cleared before
  // the pair loop adds to them.
  for (size_t i = 0; i < n; ++i) owed[i] = 0.0;
  size_t count = 0;
  // Only cells above the diagonal of `d` are read, so a caller need not fill the rest. Debts must
  // be complete for the whole table before anything is paid, because the scaling below depends on
  // each loser's full total.
  for (size_t i = 0; i < n; ++i) {
    nets[i] = 0.0;
    for (size_t k = i + 1; k < n; ++k) {
      double x = d[i * n + k];
      if (x == 0.0) continue;
      Transfer t = x > 0.0 ? Transfer{i, k, x} : Transfer{k, i, -x};
      owed[t.loser] += t.amount;
      tr[count++] = t;
    }
  }
  double total = 0.0;
  for (size_t j = 0; j < count; ++j) {
    const Transfer& t = tr[j];
    double factor = 1.0;
    if (t.loser < stacks.size()) {
      double s = stacks[t.loser];
      // A stack of zero or less, or a seat past the end of `stacks`, pays in full. Otherwise a
      // loser who owes more than the stack pays everyone the same fraction: a stack of 30 against
      // debts of 20 and 40 gives a factor of 0.5 and payments of 10 and 20. What the seat wins
      // from others does not raise the limit.
      if (!(s <= 0.0) && !(s >= owed[t.loser])) factor = s / owed[t.loser];
    }
    double paid = t.amount * factor;
    nets[t.winner] += paid;
    nets[t.loser] -= paid;
    total += paid;
  }
  // This is the amount that changed hands, not a net; the nets themselves cancel out up to
  // rounding.
  return total;
}

template <size_t N>
double settle_fixed(const double* d, std::span<const double> stacks, double* nets) {
  double owed[N];
  Transfer tr[N * (N - 1) / 2];
  return settle_into(N, d, stacks, nets, owed, tr);
}

}  // namespace

// Settles an n by n row-major matrix of pair results into `nets`, which must have room for `n`
// values. Two and three seats use stack buffers, larger tables allocate.
double settle_pairs(size_t n, const double* d, std::span<const double> stacks, double* nets) {
  // Tables hold two or three seats; the loops unroll for those.
  if (n == 3) return settle_fixed<3>(d, stacks, nets);
  if (n == 2) return settle_fixed<2>(d, stacks, nets);
  // Without an opponent there is no pair to settle. A lone seat still gets its net written, while
  // for zero seats `nets` is left untouched.
  if (n < 2) {
    if (n == 1) nets[0] = 0.0;
    return 0.0;
  }
  std::vector<double> owed(n);
  std::vector<Transfer> tr(n * (n - 1) / 2);
  return settle_into(n, d, stacks, nets, owed.data(), tr.data());
}

Analysis fouled_entry() {
  Analysis a{};
  a.foul = true;
  a.fl_qualifies = false;
  a.fl_double = false;
  a.royalties = 0;
  a.fl_count = 0;
  return a;
}

// Multiplies a positive `fl` by the number of opponents, one below three players and otherwise
// two, then caps it by what those opponents hold. With `fl` 10, three players and opposing stacks
// of 5 and 8, the 20 becomes 13. A negative `fl` counts as 0.
double rollout_stay_value(double fl, unsigned players, size_t seat, std::span<const double> stacks,
                          size_t* own_seat) {
  size_t m = players < 3 ? 1 : 2;
  double stay = static_cast<double>(m) * (fl > 0.0 ? fl : 0.0);
  // The seat is clamped to the last one of a table of m + 1 seats, so that seat 5 with three
  // players becomes seat 2. The caller must use this value, not its own seat, when it settles with
  // the same stacks.
  size_t own = std::min(m, seat);
  if (own_seat) *own_seat = own;
  double sum = 0.0;
  for (size_t j = 0; j < stacks.size(); ++j) {
    if (j == own) continue;
    if (stacks[j] <= 0.0) return stay;  // someone plays without limit
    sum += stacks[j];
  }
  // A sum of zero means no opposing stack was given, and then the value stays uncapped.
  if (sum > 0.0 && stay > sum) stay = sum;
  return stay;
}

// Picks the kept arrangement with the best table utility. It reorders `kept` in place, and the
// strict comparison lets the earlier entry win a tie, so equal utilities are decided by search
// score and then by original position.
std::optional<FlSolution> rerank(const Rules& rules, std::vector<FlSolution>& kept,
                                 std::span<const std::vector<Analysis>> tables, double stay_value,
                                 std::span<const double> stacks, size_t seat) {
  // Highest search score first; equal scores keep their place in the list.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const FlSolution& a, const FlSolution& b) { return a.score > b.score; });
  detail::TableRanker ranker(rules, tables, stay_value, stacks, seat);
  double running = -std::numeric_limits<double>::infinity();
  size_t chosen = kept.size();
  for (size_t i = 0; i < kept.size(); ++i) {
    double u = ranker.utility(kept[i]);
    if (u > running) {
      running = u;
      chosen = i;
    }
  }
  // Reached when `kept` is empty or no utility rose above minus infinity.
  if (chosen == kept.size()) return std::nullopt;
  FlSolution out = kept[chosen];
  // The search score is replaced by the utility, so callers see the value the choice was made on.
  // Without sample tables the utility is the search score itself.
  out.score = running;
  return out;
}

}  // namespace detail

// Fills the upper triangle with pair results and settles it, returning the total paid. The entry
// pointers are dereferenced unchecked, and `nets` needs at least as many places as there are
// entries.
double settle_entries(const Rules& rules, std::span<const Analysis* const> entries,
                      std::span<const double> stacks, double fl_value, std::span<double> nets) {
  const size_t n = entries.size();
  std::array<double, 16> small{};
  std::vector<double> big;
  double* d = small.data();
  // The local buffer of 16 cells covers up to four seats; five seats need 25 and go to the heap.
  if (n * n > small.size()) {
    big.assign(n * n, 0.0);
    d = big.data();
  }
  for (size_t i = 0; i < n; ++i)
    for (size_t k = i + 1; k < n; ++k)
      d[i * n + k] = detail::pair_result(rules, *entries[i], *entries[k], fl_value);
  return detail::settle_pairs(n, d, stacks, nets.data());
}

// Settles by value with a Fantasyland value of 0 and returns one net per entry, in entry order.
std::vector<double> settle_table(const Rules& rules, std::span<const Analysis> entries,
                                 std::span<const double> stacks) {
  std::vector<const Analysis*> ptrs(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) ptrs[i] = &entries[i];
  std::vector<double> nets(entries.size(), 0.0);
  settle_entries(rules, ptrs, stacks, 0.0, nets);
  return nets;
}

namespace detail {

// The sample tables of one re-ranking, with every pair that does not
// involve the valued seat settled once.
TableRanker::TableRanker(const Rules& rules, std::span<const std::vector<Analysis>> tables,
                         double stay_value, std::span<const double> stacks, size_t seat)
    : rules_(rules), stay_value_(stay_value), stacks_(stacks), seat_(seat),
      any_tables_(!tables.empty()) {
  // An empty span also counts as unlimited, since all_of holds for no elements.
  unlimited_ = std::all_of(stacks.begin(), stacks.end(), [](double s) { return s <= 0.0; });
  for (const auto& t : tables) {
    // A table too small to contain the valued seat cannot be settled for it and is left out of the
    // average.
    if (t.size() <= seat) continue;
    Usable u;
    // Only a pointer is kept, so the caller's tables must outlive the ranker.
    u.table = &t;
    const size_t n = t.size();
    if (unlimited_) {
      usable_.push_back(std::move(u));
      continue;
    }
    // Pairs among the other seats are the same for every candidate, so they are computed here
    // once. The cells of the valued seat stay 0 until utility fills them.
    u.d.assign(n * n, 0.0);
    for (size_t i = 0; i < n; ++i)
      for (size_t k = i + 1; k < n; ++k)
        if (i != seat && k != seat) u.d[i * n + k] = detail::pair_result(rules, t[i], t[k], 0.0);
    usable_.push_back(std::move(u));
  }
  // One net buffer is shared by all tables, so it is sized for the largest.
  size_t widest = 0;
  for (const auto& u : usable_) widest = std::max(widest, u.table->size());
  nets_.assign(widest, 0.0);
}

double TableRanker::utility(const FlSolution& solution) {
  if (!any_tables_ || usable_.empty()) return solution.score;
  Analysis hero = score::analyze_rows(rules_, solution.top, solution.mid, solution.bot);
  return utility(solution, hero);
}

// Averages, over the usable tables, the net of `hero` placed in the valued seat, plus the stay
// bonus if the arrangement stays. Whatever entry a table holds at that seat is ignored. With no
// usable table the search score is returned, which also keeps the final division away from zero.
double TableRanker::utility(const FlSolution& solution, const Analysis& hero) {
  if (!any_tables_ || usable_.empty()) return solution.score;
  const bool stays = solution.stay && stay_value_ != 0.0;
  double total = 0.0;
  size_t used = 0;
  for (Usable& u : usable_) {
    const auto& t = *u.table;
    const size_t n = t.size();
    double h;
    if (unlimited_) {
      // No stack limits anyone: the seat's net is its own transfers, taken
      // in pair order, and the stay bonus is the whole stay value.
      h = 0.0;
      for (size_t j = 0; j < n; ++j) {
        if (j == seat_) continue;
        // The lower seat is passed first, as in the settled matrix, so for an earlier opponent the
        // result is from that opponent's side and is subtracted.
        double d = j < seat_ ? detail::pair_result(rules_, t[j], hero, 0.0)
                             : detail::pair_result(rules_, hero, t[j], 0.0);
        if (d == 0.0) continue;
        h = j < seat_ ? h - d : h + d;
      }
      if (stays) h += stay_value_;
    } else {
      for (size_t j = 0; j < n; ++j) {
        // Every cell of the valued seat is overwritten for each candidate, so nothing from the
        // previous one remains in the matrix.
        if (j < seat_) u.d[j * n + seat_] = detail::pair_result(rules_, t[j], hero, 0.0);
        if (j > seat_) u.d[seat_ * n + j] = detail::pair_result(rules_, hero, t[j], 0.0);
      }
      detail::settle_pairs(n, u.d.data(), stacks_, nets_.data());
      h = nets_[seat_];
      // stay_bonus reads the nets just written, so it has to come after settle_pairs.
      if (stays) h += stay_bonus(n);
    }
    total += h;
    ++used;
  }
  return total / static_cast<double>(used);
}

// Limits the stay value by what the seats hold after this settlement. It relies on nets_ belonging
// to the table being valued.
double TableRanker::stay_bonus(size_t n) const {
  auto remaining = [&](size_t j) {
    double s = j < stacks_.size() ? stacks_[j] : 0.0;
    // Stack plus net, or 0 both for a seat without a limit and for one with nothing left.
    return (s > 0.0 && s + nets_[j] > 0.0) ? s + nets_[j] : 0.0;
  };
  const double stay = stay_value_;
  double own = remaining(seat_);
  // A negative stay value cannot cost more than the seat still has: -30 with 20 left becomes -20.
  if (stay < 0.0 && own > 0.0) return stay > -own ? stay : -own;
  bool all = true;
  double others = 0.0;
  for (size_t j = 0; j < n; ++j) {
    if (j == seat_) continue;
    double r = remaining(j);
    // The cap needs a positive remainder at every opponent; a single 0 lifts it and the whole
    // value is returned.
    if (!(r > 0.0)) {
      all = false;
      break;
    }
    others += r;
  }
  if (!all) return stay;
  // With 15 and 10 left at the opponents, a stay value of 40 is cut to 25.
  if (others > 0.0) return others < stay ? others : stay;
  return stay;
}

}  // namespace detail

}  // namespace fantasyland

// Values a single arrangement. Each call builds a new ranker and settles the other seats again, so
// rerank is the cheaper way to compare several.
double table_utility_at(const Rules& rules, const FlSolution& solution,
                        std::span<const std::vector<Analysis>> tables, double stay_value,
                        std::span<const double> stacks, size_t seat) {
  if (tables.empty()) return solution.score;
  fantasyland::detail::TableRanker ranker(rules, tables, stay_value, stacks, seat);
  return ranker.utility(solution);
}

double table_utility(const Rules& rules, const FlSolution& solution,
                     std::span<const std::vector<Analysis>> tables, double stay_value,
                     std::span<const double> stacks) {
  return table_utility_at(rules, solution, tables, stay_value, stacks, 0);
}

namespace fantasyland::detail {

// Runs the search for the format's kind of middle, then re-ranks what it kept. `stopped` tells an
// interrupted run from one without a solution, since both return nullopt.
std::optional<FlSolution> solve_at(const Rules& rules, std::span<const uint8_t> hand,
                                   double stay_value, const Calibration& calibration,
                                   size_t bottoms, size_t mids, std::span<const double> stacks,
                                   size_t seat, const GoOn& go_on, bool& stopped) {
  std::vector<FlSolution> kept;
  kept.reserve(kFlKeptMax);
  // `bottoms` only matters for a high middle; search_low takes no such limit.
  std::optional<FlSolution> best =
      rules.mid_high ? search_high(rules, hand, stay_value, calibration, bottoms, mids, kept,
                                   go_on, stopped)
                     : search_low(rules, hand, stay_value, calibration, mids, kept, go_on,
                                  stopped);
  // A check that said stop is not asked again.
  if (stopped) return std::nullopt;
  // Asked once more between the two phases, so that a stop arriving at the end of the search
  // prevents the re-ranking.
  if (!go_on()) {
    stopped = true;
    return std::nullopt;
  }
  // Nothing to re-rank, so the search's own answer is passed on with its search score.
  if (kept.empty()) return best;
  return detail::rerank(rules, kept, calibration.tables, stay_value, stacks, seat);
}

// Same flow and stop handling as solve_at, but with search_exact, which takes no `bottoms` or
// `mids`.
std::optional<FlSolution> solve_exact_at(const Rules& rules, std::span<const uint8_t> hand,
                                         double stay_value, const Calibration& calibration,
                                         std::span<const double> stacks, size_t seat,
                                         const GoOn& go_on, bool& stopped) {
  std::vector<FlSolution> kept;
  kept.reserve(kFlKeptMax);
  std::optional<FlSolution> best =
      search_exact(rules, hand, stay_value, calibration, kFlKeptMax, kept, go_on, stopped);
  if (stopped) return std::nullopt;
  if (!go_on()) {
    stopped = true;
    return std::nullopt;
  }
  if (kept.empty()) return best;
  return detail::rerank(rules, kept, calibration.tables, stay_value, stacks, seat);
}

}  // namespace fantasyland::detail

// The stop flag ends here: callers get nullopt both for a stopped run and for no solution.
std::optional<FlSolution> solve_fantasyland_at(const Rules& rules, std::span<const uint8_t> hand,
                                               double stay_value, const Calibration& calibration,
                                               size_t bottoms, size_t mids,
                                               std::span<const double> stacks, size_t seat,
                                               const GoOn& go_on) {
  bool stopped = false;
  return fantasyland::detail::solve_at(rules, hand, stay_value, calibration, bottoms, mids,
                                         stacks, seat, go_on, stopped);
}

std::optional<FlSolution> solve_fantasyland_table(const Rules& rules, std::span<const uint8_t> hand,
                                                  double stay_value, const Calibration& calibration,
                                                  size_t bottoms, size_t mids,
                                                  std::span<const double> stacks) {
  return solve_fantasyland_at(rules, hand, stay_value, calibration, bottoms, mids, stacks, 0,
                              [] { return true; });
}

std::optional<FlSolution> solve_fantasyland_table_until(
    const Rules& rules, std::span<const uint8_t> hand, double stay_value,
    const Calibration& calibration, size_t bottoms, size_t mids, std::span<const double> stacks,
    const GoOn& go_on) {
  return solve_fantasyland_at(rules, hand, stay_value, calibration, bottoms, mids, stacks, 0,
                              go_on);
}

std::optional<FlSolution> solve_fantasyland_exact_table_until(
    const Rules& rules, std::span<const uint8_t> hand, double stay_value,
    const Calibration& calibration, std::span<const double> stacks, const GoOn& go_on) {
  bool stopped = false;
  return fantasyland::detail::solve_exact_at(rules, hand, stay_value, calibration, stacks, 0,
                                             go_on, stopped);
}

// ---- inside a rollout -------------------------------------------------------------

RolloutFantasyland arrange_rollout_fantasyland(const Rules& rules, std::span<const uint8_t> hand,
                                               double fl, unsigned players, size_t seat,
                                               std::span<const double> stacks,
                                               const Calibration& calibration) {
  // `own` is the clamped seat, and it must go to the solver together with the stay value that was
  // capped for it.
  size_t own = 0;
  double stay = fantasyland::detail::rollout_stay_value(fl, players, seat, stacks, &own);
  size_t bottoms = rules.mid_high ? 10 : 0;
  size_t mids = rules.mid_high ? 4 : 10;
  auto sol = solve_fantasyland_at(rules, hand, stay, calibration, bottoms, mids, stacks, own,
                                  [] { return true; });
  RolloutFantasyland out;
  if (sol) {
    out.top = std::move(sol->top);
    out.mid = std::move(sol->mid);
    out.bot = std::move(sol->bot);
    // Discards in hand order; a repeated code is set as often as it is placed.
    std::array<int, 256> placed{};
    for (uint8_t c : out.top) ++placed[c];
    for (uint8_t c : out.mid) ++placed[c];
    for (uint8_t c : out.bot) ++placed[c];
    // The first occurrences of a code are taken as the placed ones. If a code is in the hand twice
    // and placed once, the first is consumed and the second is discarded.
    for (uint8_t c : hand) {
      if (placed[c] > 0)
        --placed[c];
      else
        out.discards.push_back(c);
    }
    out.stay = sol->stay;
    out.fallback = false;
    return out;
  }
  // Without a solution the hand is laid out in its given order, 3, 5 and 5 cards, and the rest is
  // discarded. A 14-card hand leaves one discard.
  size_t at = 0;
  auto take = [&](std::vector<uint8_t>& row, size_t k) {
    // A short hand fills rows only as far as it reaches, leaving later rows partial or empty.
    size_t end = std::min(hand.size(), at + k);
    row.assign(hand.begin() + at, hand.begin() + end);
    at = end;
  };
  take(out.top, 3);
  take(out.mid, 5);
  take(out.bot, 5);
  out.discards.assign(hand.begin() + at, hand.end());
  out.stay = false;
  out.fallback = true;
  return out;
}

}  // namespace ofc_engine
