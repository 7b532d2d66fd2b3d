/*
 * Picks how to set a Fantasyland hand and scores the choice against sampled tables. One of two
 * searches runs, depending on whether the middle plays high or low; each settles a row, removes
 * its cards by position and fills the next row from the rest, skipping arrangements that foul.
 * Finished arrangements go through note_solution into a shared best and kept list. The kept ones
 * are then replayed at one seat of each sampled table, settled with stack limits, and the highest
 * average wins.
 */
#include "fantasyland_reference.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ofc_engine/eval.hpp"
#include "fantasyland_detail.hpp"
#include "ofc_engine/score.hpp"
#include "wild_detail.hpp"

namespace ofc_engine::literal {

namespace fd = fantasyland::detail;

namespace {

std::vector<uint8_t> pick(std::span<const uint8_t> from, const std::vector<uint32_t>& pos) {
  std::vector<uint8_t> out;
  for (uint32_t p : pos) out.push_back(from[p]);
  return out;
}

// Removes by position, not by card value, so a second card with an equal value stays available.
// Positions must index the same span that is passed as from.
std::vector<uint8_t> without(std::span<const uint8_t> from, const std::vector<uint32_t>& pos) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < from.size(); ++i)
    if (std::find(pos.begin(), pos.end(), static_cast<uint32_t>(i)) == pos.end())
      out.push_back(from[i]);
  return out;
}

bool joker_row(const Rules& rules, const std::vector<uint8_t>& cards) {
  if (rules.jokers == 0) return false;
  for (uint8_t c : cards)
    if (c >= 52) return true;
  return false;
}

struct Prescored {
  std::vector<uint32_t> pos;
  double prescore;
};

// A row with its evaluation and beam value. Positions index the span the row was picked from: the
// whole hand for bottoms, the cards left after the bottom for middles.
struct Evaluated {
  std::vector<uint32_t> pos;
  std::vector<uint8_t> cards;
  High5 eval;
  double value;
};

// The stable sort leaves equal prescores in combination order, which decides who survives when
// callers cut the list.
std::vector<Prescored> prescored(std::span<const uint8_t> from) {
  std::vector<Prescored> out;
  for (auto& pos : fd::comb_idx(from.size())) {
    auto cards = pick(from, pos);
    out.push_back({pos, fd::prescore(cards)});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Prescored& a, const Prescored& b) { return a.prescore > b.prescore; });
  return out;
}

High5 ref_eval_bot(const Rules& rules, const std::vector<uint8_t>& cards) {
  return joker_row(rules, cards) ? wild::best_high5_wild(cards) : eval::eval_high5(cards);
}

// A joker in the top takes the best completion under the cap row, because an unrestricted one
// could foul a board that has a legal completion.
Top3 eval_top(const Rules& rules, const std::vector<uint8_t>& cards, const High5& cap) {
  if (joker_row(rules, cards)) return wild::best_top3_wild(cards, std::optional<High5>(cap));
  return eval::eval_top3(cards);
}

}  // namespace

// Beam search: keep the strongest bottoms, for each keep the strongest middles that do not beat
// it, then try each top from the remaining cards. When go_on says stop the result is nullopt, even
// if solutions were already noted in kept.
std::optional<FlSolution> solve_high(const Rules& rules, std::span<const uint8_t> hand,
                                     double stay_value, const Calibration& calibration,
                                     size_t bottoms, size_t mids, std::vector<FlSolution>& kept,
                                     const GoOn& go_on) {
  auto pre = prescored(hand);
  // The cheap prescore only trims the field before real evaluation, so it keeps a wide margin: 5
  // bottoms still evaluate up to 40 rows, 12 evaluate up to 48.
  if (pre.size() > std::max<size_t>(40, 4 * bottoms)) pre.resize(std::max<size_t>(40, 4 * bottoms));
  std::vector<Evaluated> bots;
  for (auto& p : pre) {
    auto cards = pick(hand, p.pos);
    High5 h = ref_eval_bot(rules, cards);
    // A rough ranking value, used only to choose the beam and not part of the final score.
    // Category 6 contributes 7.2 plus its royalty; from category 7 the row earns the stay by
    // itself, so stay_value is added.
    double v = 1.2 * h.cat + score::bot_royalty(h) + (h.cat >= 7 ? stay_value : 0.0);
    bots.push_back({p.pos, cards, h, v});
  }
  std::stable_sort(bots.begin(), bots.end(),
                   [](const Evaluated& a, const Evaluated& b) { return a.value > b.value; });
  if (bots.size() > bottoms) bots.resize(bottoms);

  std::optional<FlSolution> best;
  for (auto& bot : bots) {
    if (!go_on()) return std::nullopt;
    auto rest = without(hand, bot.pos);
    auto mpre = prescored(rest);
    if (mpre.size() > std::max<size_t>(24, 5 * mids)) mpre.resize(std::max<size_t>(24, 5 * mids));
    std::vector<Evaluated> ms;
    for (auto& p : mpre) {
      auto cards = pick(rest, p.pos);
      High5 h;
      if (joker_row(rules, cards)) {
        // The jokers must complete to a row no stronger than this bottom; if no completion fits,
        // the middle is dropped.
        auto capped = wild::best_high5_wild_at_most(cards, bot.eval.key);
        if (!capped) continue;
        h = *capped;
      } else {
        h = eval::eval_high5(cards);
      }
      // Only a strictly stronger middle is dropped; equal keys are legal.
      if (h.key > bot.eval.key) continue;
      ms.push_back({p.pos, cards, h, 1.2 * h.cat + eval::mid_royalty_high(h)});
    }
    std::stable_sort(ms.begin(), ms.end(),
                     [](const Evaluated& a, const Evaluated& b) { return a.value > b.value; });
    if (ms.size() > mids) ms.resize(mids);
    for (auto& mid : ms) {
      auto rest2 = without(rest, mid.pos);
      for (auto& tpos : fd::comb_idx(rest2.size(), 3)) {
        auto tcards = pick(rest2, tpos);
        Top3 top = eval_top(rules, tcards, mid.eval);
        // Comparing with the middle is enough, since the middle is already no stronger than the
        // bottom.
        if (eval::bottom_vs_top_fouls(mid.eval, top)) continue;
        FlSolution s;
        s.top = tcards;
        s.mid = mid.cards;
        s.bot = bot.cards;
        // Staying takes trips on top or category 7 or better at the bottom.
        s.stay = top.cat == 2 || bot.eval.cat >= 7;
        int32_t roy = score::top_royalty(top) + eval::mid_royalty_high(mid.eval) +
                      score::bot_royalty(bot.eval);
        s.score = (s.stay ? stay_value : 0.0) + static_cast<double>(roy) +
                  expected_row_points(rules.mid_high != 0, top.key, mid.eval.key, bot.eval.key,
                                      calibration);
        fantasyland::note_solution(best, kept, s);
      }
    }
  }
  return best;
}

// For each kept low middle, tries every bottom and top from the cards left, so only the middles
// are limited. The middle is not compared with the bottom, as it is ranked for low. Returns
// nullopt when no middle qualifies or go_on stops the search between middles.
std::optional<FlSolution> solve_low(const Rules& rules, std::span<const uint8_t> hand,
                                    double stay_value, const Calibration& calibration, size_t mids,
                                    std::vector<FlSolution>& kept, const GoOn& go_on) {
  // Qualifying middles, by positions among the low cards.
  std::vector<uint32_t> low;
  // Rank index 8 is the ten, the highest card a qualifying low may hold; jokers can stand for a
  // low card.
  for (size_t i = 0; i < hand.size(); ++i)
    if (hand[i] >= 52 || hand[i] % 13 <= 8) low.push_back(static_cast<uint32_t>(i));
  struct Middle {
    double cost;
    int64_t key;
    std::vector<uint32_t> pos;  // into the hand
    std::vector<uint8_t> cards;
    High5 eval;
  };
  std::vector<Middle> middles;
  for (auto& lp : fd::comb_idx(low.size())) {
    std::vector<uint32_t> pos;
    // Combinations index the low list, so they are mapped back to hand positions, which without
    // needs later.
    for (uint32_t i : lp) pos.push_back(low[i]);
    auto cards = pick(hand, pos);
    High5 h = joker_row(rules, cards) ? wild::best_low27_wild(cards) : eval::eval_low27(cards);
    // Category 0 rules out pairs, straights and flushes, and the second test rules out anything
    // above a ten.
    if (h.cat != 0 || h.ranks[0] > 8) continue;
    middles.push_back({fd::break_cost(hand, cards), h.key, pos, cards, h});
  }
  if (middles.empty()) return std::nullopt;
  // Cheapest damage to the rest of the hand comes first; at equal cost the smaller key, which is
  // the better low, wins.
  std::stable_sort(middles.begin(), middles.end(), [](const Middle& a, const Middle& b) {
    return a.cost < b.cost || (a.cost == b.cost && a.key < b.key);
  });
  // Zero means no limit on middles.
  if (mids != 0 && mids <= middles.size()) middles.resize(mids);

  std::optional<FlSolution> best;
  for (auto& mid : middles) {
    if (!go_on()) return std::nullopt;
    auto rest = without(hand, mid.pos);
    int32_t mroy = score::mid_royalty_low(mid.eval);
    for (auto& bpos : fd::comb_idx(rest.size())) {
      auto bcards = pick(rest, bpos);
      High5 bot = ref_eval_bot(rules, bcards);
      int32_t broy = score::bot_royalty(bot);
      auto rest2 = without(rest, bpos);
      for (auto& tpos : fd::comb_idx(rest2.size(), 3)) {
        auto tcards = pick(rest2, tpos);
        Top3 top = eval_top(rules, tcards, bot);
        if (eval::bottom_vs_top_fouls(bot, top)) continue;
        FlSolution s;
        s.top = tcards;
        s.mid = mid.cards;
        s.bot = bcards;
        s.stay = top.cat == 2 || bot.cat >= 7;
        int32_t roy = score::top_royalty(top) + mroy + broy;
        s.score = (s.stay ? stay_value : 0.0) + static_cast<double>(roy) +
                  expected_row_points(rules.mid_high != 0, top.key, mid.eval.key, bot.key,
                                      calibration);
        fantasyland::note_solution(best, kept, s);
      }
    }
  }
  return best;
}

// Settles each pair of seats once and returns net results that sum to zero apart from rounding. It
// takes two passes because a loser's total debt must be known before any single payment can be
// scaled.
std::vector<double> settle_table(const Rules& rules, const std::vector<Analysis>& entries,
                                 const std::vector<double>& stacks, double fl_value) {
  struct Transfer {
    size_t winner, loser;
    double amount;
  };
  size_t n = entries.size();
  std::vector<double> owed(n, 0.0);
  std::vector<Transfer> transfers;
  for (size_t i = 0; i < n; ++i)
    for (size_t k = i + 1; k < n; ++k) {
      auto [rp, rn, fn] = score::pair_parts(rules, entries[i], entries[k], fl_value);
      double d = rp + rn + fn;
      if (d == 0) continue;
      Transfer t = d > 0 ? Transfer{i, k, d} : Transfer{k, i, -d};
      // Debts are added up gross; what the same seat wins from others does not reduce them.
      owed[t.loser] += t.amount;
      transfers.push_back(t);
    }
  std::vector<double> nets(n, 0.0);
  for (auto& t : transfers) {
    double factor = 1.0;
    if (t.loser < stacks.size()) {
      // A stack of 20 owing 30 and 10 gives a factor of 0.5, so 15 and 5 are paid. A stack that is
      // missing, zero or negative sets no limit.
      double s = stacks[t.loser];
      if (s <= 0 || s >= owed[t.loser])
        factor = 1.0;
      else
        factor = s / owed[t.loser];
    }
    nets[t.winner] += t.amount * factor;
    nets[t.loser] -= t.amount * factor;
  }
  return nets;
}

// Averages the seat's net result over the sampled tables after replacing that seat's board with
// this solution. Without a usable table it falls back to the search score.
double table_utility_at(const Rules& rules, const FlSolution& solution,
                        const std::vector<std::vector<Analysis>>& tables, double stay_value,
                        const std::vector<double>& stacks, size_t seat) {
  if (tables.empty()) return solution.score;
  Board b;
  b.top = solution.top;
  b.mid = solution.mid;
  b.bot = solution.bot;
  Analysis hero = score::analyze_board(rules, b);
  bool stays = solution.stay && stay_value != 0.0;
  double total = 0.0;
  size_t used = 0;
  for (const auto& table : tables) {
    // Tables without this seat are left out of the average as well as the sum.
    if (table.size() <= seat) continue;
    std::vector<Analysis> copy = table;
    copy[seat] = hero;
    // The zero Fantasyland value keeps the stay out of the pairwise settlement; it is added once
    // below.
    auto nets = settle_table(rules, copy, stacks, 0.0);
    double h = nets[seat];
    if (stays) {
      std::vector<double> remaining(copy.size());
      for (size_t j = 0; j < copy.size(); ++j) {
        double s = j < stacks.size() ? stacks[j] : 0.0;
        // Zero stands for both an unknown stack and one emptied by this hand.
        remaining[j] = (s > 0 && s + nets[j] > 0) ? s + nets[j] : 0.0;
      }
      double bonus;
      bool all_others = true;
      double others = 0.0;
      for (size_t j = 0; j < copy.size(); ++j) {
        if (j == seat) continue;
        if (remaining[j] > 0)
          others += remaining[j];
        else
          all_others = false;
      }
      if (stay_value < 0 && remaining[seat] > 0) {
        // A negative stay cannot cost more than the chips left: a value of -10 with 4 remaining
        // becomes -4.
        bonus = std::max(stay_value, -remaining[seat]);
      } else if (all_others) {
        // When every opponent has known chips left, the stay cannot win more than their sum: 15
        // against a total of 6 counts as 6. One opponent at zero lifts this limit.
        bonus = others > 0 ? std::min(stay_value, others) : stay_value;
        if (std::isnan(bonus)) bonus = stay_value;
      } else {
        bonus = stay_value;
      }
      h += bonus;
    }
    total += h;
    used += 1;
  }
  return used == 0 ? solution.score : total / static_cast<double>(used);
}

// Runs the search that fits the middle rule without interruption, then re-ranks the kept solutions
// by table utility. The returned score is that utility, not the search score, once any kept
// solution is chosen.
std::optional<FlSolution> solve_fantasyland_at(const Rules& rules, std::span<const uint8_t> hand,
                                               double stay_value, const Calibration& calibration,
                                               size_t bottoms, size_t mids,
                                               const std::vector<double>& stacks, size_t seat) {
  std::vector<FlSolution> kept;
  GoOn always = [] { return true; };
  auto best = rules.mid_high
                  ? solve_high(rules, hand, stay_value, calibration, bottoms, mids, kept, always)
                  : solve_low(rules, hand, stay_value, calibration, mids, kept, always);
  if (kept.empty()) return best;
  std::stable_sort(kept.begin(), kept.end(),
                   [](const FlSolution& a, const FlSolution& b) { return a.score > b.score; });
  double running = -std::numeric_limits<double>::infinity();
  std::optional<FlSolution> chosen;
  for (auto& k : kept) {
    double u = table_utility_at(rules, k, calibration.tables, stay_value, stacks, seat);
    // The strict comparison after sorting by score means equal utilities go to the solution with
    // the higher search score.
    if (u > running) {
      running = u;
      chosen = k;
      chosen->score = u;
    }
  }
  return chosen;
}

}  // namespace ofc_engine::literal
