// The placement policies (policy.hpp): the public entry points below, on parts that each hold
// one idea. The parts are one translation unit, included here in order, so that the hot path
// inlines across them as it did in one file; each part builds on those before it.
//
//   boards.hpp       the decision's records (DecisionRules, Reading, LookAhead), rows and boards
//                    on the stack
//                    (RowBuf, FBoard), street cards by sequence code
//   row_memo.hpp     the row memo: a row's cached result (RowEntry), RowMemo and its key layout
//   owner_value.hpp  the owner's value of a complete plain board from its rows' keys
//   row_scores.hpp   a board's row keys, a complete row's heuristic from its key, an entry scored;
//                    BestOption, the best option under bounds every greedy choice keeps
//   street_rows.hpp  StreetRows: one street's rows scored once per card sequence, best option
//   greedy.hpp       the greedy step ("v1", every play-out's street) and its option plans
//   last_step.hpp    a play-out's last step on two slots, plain and with jokers
//   lookahead.hpp    play-outs, sampled deals, "v2" and the look-ahead before the last street
//   last_street.hpp  the last street valued as it stands; careful_street, the policies' street
//   openings.hpp     the openings' row results and placements
//
// Forced inlining is spelled [[gnu::always_inline]] and [[gnu::noinline]]; a lambda takes GCC's
// __attribute__ form, the only one GCC applies to a lambda's call. Each part that forces it says
// what its removal costs (callgrind, g++ 12 at -O3); attributes whose removal left the machine
// code as it was are gone.
//
// docs/perf-policies.md tells how the hot path works and which invariants hold it together.
#include "ofc_engine/policy.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>

#include "heuristic_detail.hpp"
#include "ofc_engine/candidates.hpp"
#include "placement_detail.hpp"
#include "policy_detail.hpp"

namespace ofc_engine {

Policy policy_of(std::string_view text) noexcept {
  static constexpr std::array<std::string_view, 5> kNames = {"v1", "v2", "v3", "v4", "v5"};
  for (size_t i = 0; i < kNames.size(); ++i)
    if (text == kNames[i]) return static_cast<Policy>(i);
  return Policy::other;
}

}  // namespace ofc_engine

#include "boards.hpp"
#include "row_memo.hpp"
#include "owner_value.hpp"
#include "row_scores.hpp"
#include "street_rows.hpp"
#include "greedy.hpp"
#include "last_step.hpp"
#include "lookahead.hpp"
#include "last_street.hpp"
#include "openings.hpp"

namespace ofc_engine {

// ---------------------------------------------------------------- public

detail::SharedRowScope::SharedRowScope() { ++RowMemo::shared_depth(); }

detail::SharedRowScope::~SharedRowScope() {
  if (--RowMemo::shared_depth() == 0 && RowMemo::held()) RowMemo::held()->empty();
}

detail::FinishedRowReading detail::finished_row_reading(const Rules& rules, int row, CardSpan cards,
                                                        double fl_value) {
  const detail::RulesView rv(rules);
  const HeuristicWeights w = weights_for(rules);
  const FinishedRow f = row == 0   ? finished_top(rv, cards.data(), fl_value)
                        : row == 2 ? finished_high5(w, cards.data(), true)
                        : rv.mid_high ? finished_high5(w, cards.data(), false)
                                      : finished_low27(w, cards.data(), fl_value);
  return {f.score, f.strength, f.weight, f.live};
}

namespace {

size_t deal_limit(CardSpan unseen, size_t unseen_start, size_t need) {
  std::array<uint64_t, 4> seen{};  // one bit a code
  size_t distinct = 0;
  for (size_t i = unseen_start; i < unseen.size() && distinct < need; ++i) {
    const uint8_t card = unseen[i];
    uint64_t& word = seen[card >> 6];
    const uint64_t bit = uint64_t{1} << (card & 63);
    distinct += (word & bit) == 0 ? 1u : 0u;
    word |= bit;
  }
  return distinct;
}

size_t sample_prefix_to(CardSpan unseen, size_t count, jscompat::Mulberry32& rng, size_t unseen_start,
                        size_t limit, std::array<uint8_t, 256>& out) {
  const size_t c = available(unseen, unseen_start);
  const size_t n = std::min(limit, count);
  if (n == 0) return 0;
  std::array<uint64_t, 4> taken{};  // one bit a code
  // The index floor(next_f64() * c) in integers: next_f64() is u / 2^32, and while u * c
  // stays below 2^53 the double product is exact and its floor is u * c >> 32.
  const bool exact = c < (size_t{1} << 21);
  const double cd = static_cast<double>(c);
  size_t got = 0;
  while (got < n) {
    const uint64_t u = rng.next_u32();
    const size_t at = exact ? static_cast<size_t>((u * c) >> 32)
                            : static_cast<size_t>(static_cast<double>(u) * (1.0 / 4294967296.0) * cd);
    const uint8_t card = unseen[unseen_start + at];
    uint64_t& word = taken[card >> 6];
    const uint64_t bit = uint64_t{1} << (card & 63);
    if (word & bit) continue;
    word |= bit;
    out[got++] = card;
  }
  return got;
}

}  // namespace

std::vector<uint8_t> sample_prefix(CardSpan unseen, size_t count, jscompat::Mulberry32& rng, size_t unseen_start) {
  std::array<uint8_t, 256> buf;
  const size_t n = sample_prefix_to(unseen, count, rng, unseen_start, deal_limit(unseen, unseen_start, count), buf);
  return std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
}

Board policy_street_v1(const Rules& rules, const Board& board, CardSpan street, int32_t streets_left,
                       double fl_value) {
  const auto s = street3(street);
  if (!s) return board;
  const DecisionRules decision{detail::RulesView(rules), weights_for(rules)};
  return street_v1({decision, fl_value}, board, *s, streets_left);
}

double complete_own_v1(const Rules& rules, const Board& board, int32_t streets, CardSpan cards, double fl_value) {
  const DecisionRules decision{detail::RulesView(rules), weights_for(rules)};
  return complete_v1({decision, fl_value}, board, streets, cards, &RowMemo::begin_decision(rules, fl_value));
}

Board policy_street(const Player& player, const Board& board, CardSpan street, int32_t streets_left,
                    const DealSource& deals) {
  const auto [rules, policy, fl_value] = player;
  const auto s = street3(street);
  if (s && policy != Policy::v1 && policy != Policy::v4 && !detail::over_capacity(board)) {
    const detail::RulesView rv(rules);
    return careful_street(rv, FBoard::from(board), *s, streets_left, fl_value, {policy, deals}).to_board();
  }
  Board out = board;
  detail::policy_street_into(player, out, street, streets_left, deals);
  return out;
}

void detail::policy_street_into(const Player& player, Board& board, CardSpan street, int32_t streets_left,
                                const DealSource& deals) {
  const auto [rules, policy, fl_value] = player;
  const auto s = street3(street);
  if (!s) return;
  const detail::RulesView rv(rules);
  if (policy != Policy::v1 && policy != Policy::v4 && !detail::over_capacity(board)) {
    careful_street(rv, FBoard::from(board), *s, streets_left, fl_value, {policy, deals}).write_to(board);
    return;
  }
  const DecisionRules decision{rv, weights_for(rules)};
  const Reading r{decision, fl_value};
  if (policy == Policy::v1 || policy == Policy::v4)
    street_v1_into(r, board, *s, streets_left);
  else if (policy == Policy::v2)
    board = street_v2(r, board, *s, streets_left, deals);
  else
    board = lookahead_plain(r, {policy, deals}, board, *s, streets_left);
}

namespace {

// The greedy opening into a kept board.
void initial_v1_into(Board& out, const Rules& rules, CardSpan cards, double fl_value) {
  const DecisionRules decision{detail::RulesView(rules), weights_for(rules)};
  const HeuristicWeights& w = decision.w;
  double best_v = kNegInf;
  if (cards.size() > 5) {
    Board best;
    for (const Board& b : enumerate_placements(Board{}, cards)) {
      const auto v = heuristic_score(rules, w, b, 4, fl_value);
      if (v && *v > best_v) {
        best_v = *v;
        best = b;
      }
    }
    out = std::move(best);
    return;
  }
  OpeningRows rows({decision, fl_value}, cards, 4);
  ChosenOpening chosen;
  for_each_opening(cards.size(), [&](unsigned t, unsigned m, unsigned b) {
    const auto v = rows.score(t, m, b, false).score;
    if (v && *v > best_v) {
      best_v = *v;
      chosen.take(t, m, b);
    }
  });
  chosen.into(out, cards);
}

}  // namespace

Board policy_initial_v1(const Rules& rules, CardSpan cards, double fl_value) {
  Board out;
  initial_v1_into(out, rules, cards, fl_value);
  return out;
}

std::vector<Opening> initial_options(const Rules& rules, const HeuristicWeights& w, CardSpan cards,
                                     double fl_value) {
  std::vector<Opening> out;
  if (cards.size() > 5) {
    for (Board& b : enumerate_placements(Board{}, cards)) {
      const auto v = heuristic_score(rules, w, b, 4, fl_value);
      const double prior = terminal_prior(rules, w, b, 4, fl_value);
      out.push_back(Opening{std::move(b), v ? *v : kDeadScore, prior});
    }
    return out;
  }
  const DecisionRules decision{detail::RulesView(rules), w};
  OpeningRows rows({decision, fl_value}, cards, 4);
  for_each_opening(cards.size(), [&](unsigned t, unsigned m, unsigned b) {
    const detail::Combined c = rows.score(t, m, b, true);
    Opening o;
    o.board = board_of(cards, t, m, b);
    o.score = c.score ? *c.score : kDeadScore;
    o.prior = c.score ? rows.prior(c, t, m) : kDeadScore;
    out.push_back(std::move(o));
  });
  return out;
}

Board terminal_best(const Rules& rules, std::span<const Opening> openings, double fl_value,
                    const DealSource& source, int32_t samples) {
  const auto& [unseen, rng, unseen_start] = source;
  if (openings.empty()) return Board{};
  if (available(unseen, unseen_start) < 12 || samples <= 0) return openings[0].board;
  std::vector<std::vector<uint8_t>> deals;
  deals.reserve(static_cast<size_t>(samples));
  for (int32_t k = 0; k < samples; ++k) deals.push_back(sample_prefix(unseen, 12, rng, unseen_start));
  const DecisionRules decision{detail::RulesView(rules), weights_for(rules)};
  RowMemo& memo = RowMemo::begin_decision(rules, fl_value);
  size_t best_i = 0;
  double best = kNegInf;
  for (size_t i = 0; i < openings.size(); ++i) {
    double sum = 0.0;
    for (const auto& d : deals) sum = sum + complete_v1({decision, fl_value}, openings[i].board, 4, span_of(d), &memo);
    const double v = sum / static_cast<double>(samples);
    if (v > best) {
      best = v;
      best_i = i;
    }
  }
  return openings[best_i].board;
}

namespace {

// The first opening of initial_options stably sorted larger first by score
// ("v2") or by prior (the others): the earliest one no other strictly
// precedes, found without building every board.
void initial_first_into(Board& out, const Rules& rules, Policy policy, CardSpan cards,
                        double fl_value) {
  const bool by_score = policy == Policy::v2;
  const DecisionRules decision{detail::RulesView(rules), weights_for(rules)};
  OpeningRows rows({decision, fl_value}, cards, 4);
  ChosenOpening chosen;
  double best = 0.0;
  for_each_opening(cards.size(), [&](unsigned t, unsigned m, unsigned b) {
    const double v = rows.rank_value(t, m, b, by_score);
    if (!chosen.found || larger_first(v, best)) {
      best = v;
      chosen.take(t, m, b);
    }
  });
  chosen.into(out, cards);
}

// A placement of an opening by its row subsets, with the value it is ranked by.
struct RankedOpening {
  double key;
  unsigned top, mid, bot;
};

FBoard fboard_of(CardSpan cards, unsigned top, unsigned mid, unsigned bot) {
  FBoard f;
  for (size_t i = 0; i < cards.size(); ++i) {
    if (top >> i & 1u) f.add(0, cards[i]);
    if (mid >> i & 1u) f.add(1, cards[i]);
    if (bot >> i & 1u) f.add(2, cards[i]);
  }
  return f;
}

// terminal_best on openings kept on the stack; `deck`: their cards and the tail are of the 52.
size_t terminal_best_index(Reading r, std::span<const FBoard> openings, DealSource source, int32_t samples,
                           bool deck) {
  const detail::RulesView& rv = r.rules.rv;
  const double fl_value = r.fl_value;
  const auto& [unseen, rng, unseen_start] = source;
  if (available(unseen, unseen_start) < 12 || samples <= 0) return 0;
  std::array<Deal, kMaxDeals> deals;
  const size_t limit = deal_limit(unseen, unseen_start, 12);
  for (int32_t k = 0; k < samples; ++k) {
    Deal& d = deals[static_cast<size_t>(k)];
    d.n = sample_prefix_to(unseen, 12, rng, unseen_start, limit, d.c);
  }
  RowMemo& memo = RowMemo::begin_decision(*rv.rules, fl_value);
  size_t best_i = 0;
  double best = kNegInf;
  for (size_t i = 0; i < openings.size(); ++i) {
    double sum = 0.0;
    const RowKeys keys = row_keys(rv, openings[i]);
    for (int32_t k = 0; k < samples; ++k)
      sum = sum + complete_fast(r, openings[i], 4, deals[static_cast<size_t>(k)].span(), {&memo, &keys}, deck);
    const double v = sum / static_cast<double>(samples);
    if (v > best) {
      best = v;
      best_i = i;
    }
  }
  return best_i;
}

// The look-ahead opening of "v2", "v3" and the others but "v1" and "v4" on at most five
// cards: initial_options ranked stably, larger first, by score ("v2") or prior, and the
// first `keep` valued by terminal_best; only the kept placements become boards.
Board initial_lookahead(const Rules& rules, LookAhead look, CardSpan cards, double fl_value, size_t keep,
                        int32_t samples) {
  const auto& [unseen, rng, unseen_start] = look.deals;
  const bool by_score = look.policy == Policy::v2;
  const DecisionRules decision{detail::RulesView(rules), weights_for(rules)};
  OpeningRows rows({decision, fl_value}, cards, 4);
  std::array<RankedOpening, 243> ranked;
  size_t n = 0, kept = 0;
  if (keep >= ranked.size()) {
    for_each_opening(cards.size(), [&](unsigned t, unsigned m, unsigned b) {
      ranked[n++] = RankedOpening{rows.rank_value(t, m, b, by_score), t, m, b};
    });
    std::stable_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(n),
                     [](const RankedOpening& a, const RankedOpening& b) { return larger_first(a.key, b.key); });
    kept = n;
  } else {
    // The first `keep` of the stable sort, kept in order as the placements come.
    for_each_opening(cards.size(), [&](unsigned t, unsigned m, unsigned b) {
      ++n;
      keep_first(ranked.data(), kept, keep, RankedOpening{rows.rank_value(t, m, b, by_score), t, m, b},
                 [](const RankedOpening& o) { return o.key; });
    });
  }
  if (n == 0) return Board{};
  std::array<FBoard, 243> boards;
  for (size_t i = 0; i < kept; ++i) boards[i] = fboard_of(cards, ranked[i].top, ranked[i].mid, ranked[i].bot);
  const size_t best = terminal_best_index({decision, fl_value}, std::span<const FBoard>(boards.data(), kept), look.deals,
                                          samples, deck_cards_only(FBoard{}, cards, unseen, unseen_start));
  return boards[best].to_board();
}

}  // namespace

void detail::policy_initial_into(Board& out, const Player& player, CardSpan cards, const DealSource& deals,
                                 bool lookahead) {
  const auto [rules, policy, fl_value] = player;
  if (policy == Policy::v1)
    initial_v1_into(out, rules, cards, fl_value);
  else if (!lookahead && cards.size() <= 5)
    initial_first_into(out, rules, policy, cards, fl_value);
  else
    out = policy_initial(player, cards, deals, lookahead);
}

Board policy_initial(const Player& player, CardSpan cards, const DealSource& deals, bool lookahead) {
  const Rules& rules = player.rules;
  const double fl_value = player.fl_value;
  Policy policy = player.policy;
  if (policy == Policy::v1) return policy_initial_v1(rules, cards, fl_value);
  const Tuning& t = tuning(rules, policy);
  policy = t.plays_as;
  if (lookahead && cards.size() <= 5 && policy != Policy::v4) {
    // The openings' numbers are the same in every format: passed as constants, so that the
    // search is compiled for each (read at run time, an opening costs some 0.03 % more).
    constexpr const Tuning* any = kTuning[Mode::Pineapple];
    static_assert(same_openings_in_every_format());
    const LookAhead look{policy, deals};
    if (policy == Policy::v2)
      return initial_lookahead(rules, look, cards, fl_value, any[size_t(Policy::v2)].opening_keep,
                               any[size_t(Policy::v2)].opening_deals);
    if (policy == Policy::v3)
      return initial_lookahead(rules, look, cards, fl_value, any[size_t(Policy::v3)].opening_keep,
                               any[size_t(Policy::v3)].opening_deals);
    return initial_lookahead(rules, look, cards, fl_value, any[size_t(Policy::v5)].opening_keep,
                             any[size_t(Policy::v5)].opening_deals);
  }
  const HeuristicWeights w = weights_for(rules);
  std::vector<Opening> list = initial_options(rules, w, cards, fl_value);
  if (list.empty()) return Board{};
  if (policy == Policy::v2) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Opening& a, const Opening& b) { return larger_first(a.score, b.score); });
    if (!lookahead) return list[0].board;
    return terminal_best(rules, list, fl_value, deals, t.opening_deals);
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Opening& a, const Opening& b) { return larger_first(a.prior, b.prior); });
  if (!lookahead) return list[0].board;
  if (policy == Policy::v4) {
    const bool trips = std::any_of(list.begin(), list.end(), [&](const Opening& o) { return top_trips(rules, o.board); });
    if (!trips) return list[0].board;
    return terminal_best(rules, std::span<const Opening>(list.data(), std::min<size_t>(t.opening_keep, list.size())),
                         fl_value, deals, t.opening_deals);
  }
  // "v3" apart: one call for both moves the compiler's inlining elsewhere in the unit, and
  // with it the play-outs' instruction counts.
  const std::span<const Opening> kept(list.data(), std::min<size_t>(t.opening_keep, list.size()));
  if (policy == Policy::v3) return terminal_best(rules, kept, fl_value, deals, t.opening_deals);
  return terminal_best(rules, kept, fl_value, deals, t.opening_deals);
}

}  // namespace ofc_engine
