// A literal sample loop built only from the public pieces, written the way
// the valuation is described step by step. The fast drivers must match it bit
// for bit.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ofc_engine/heuristic.hpp"
#include "ofc_engine/rollout.hpp"

namespace ofc_engine::literal {

using namespace ofc_engine::rollout;

// Builds one world from a seed; nothing when it cannot be dealt.
using BuildFn = std::function<std::optional<Prepared>(uint32_t seed)>;

struct ReferenceRun {
  std::vector<CandidateScore> lines;
  std::vector<PairStat> pairs;
  // Each completed sample's per-line nets, in sample order.
  std::vector<std::vector<double>> nets;
};

// The table's policy, Fantasyland value, stack and seat stacks; the plan's
// samples, seed, shard, shards and common random numbers (its gate is not
// asked); `pairs` also sums the paired differences of every two lines.
inline ReferenceRun reference_run(const Rules& rules, std::vector<Candidate> cands,
                                  const BuildFn& build, const TableSettings& table,
                                  const SamplePlan& plan, bool pairs) {
  const Policy policy = table.policy;
  const double fl = table.fl;
  const double stack = table.stack;
  const std::vector<double> stacks(table.seat_stacks.begin(), table.seat_stacks.end());
  const bool crn = plan.crn;
  const uint32_t samples = plan.samples, seed = plan.seed, shard = plan.shard, shards = plan.shards;
  const size_t L = cands.size();
  std::vector<double> sum(L), sum2(L);
  std::vector<std::vector<double>> psum(L, std::vector<double>(L)), psum2 = psum;
  LineStats acc(L);
  uint32_t n = 0;
  ReferenceRun out;
  std::vector<bool> dead(L);
  bool any_dead = false;
  for (size_t c = 0; c < L; ++c) {
    dead[c] = candidate_is_dead_foul(rules, cands[c].board);
    any_dead = any_dead || dead[c];
  }
  const Analysis fouled = fouled_empty_analysis();
  auto entries_of = [](const Analysis& hero, const Prepared& w) {
    std::vector<Analysis> e{hero};
    e.insert(e.end(), w.opponents.begin(), w.opponents.end());
    return e;
  };
  for (uint32_t i : shard_samples(samples, shard, shards)) {
    const uint32_t s = seed + i * 0x9E3779B1u;
    std::vector<double> nets(L);
    bool ok = true;
    auto score_in = [&](const Prepared& w, size_t c) {
      const std::vector<double> bal = seat_balances(stacks, stack, w.opponents.size() + 1);
      const Board fin = play(rules, policy, cands[c].board, w.hero_events, fl, w.deck, w.hero_seed);
      const Analysis a = analyze_board(rules, fin);
      nets[c] = table_net(rules, entries_of(a, w), fl, bal);
      note_line(rules, a, w.opponents, fl, c, acc);
    };
    auto dead_in = [&](const Prepared& w) {
      const std::vector<double> bal = seat_balances(stacks, stack, w.opponents.size() + 1);
      const double net = table_net(rules, entries_of(fouled, w), fl, bal);
      for (size_t c = 0; c < L; ++c)
        if (dead[c]) {
          note_line(rules, fouled, w.opponents, fl, c, acc);
          nets[c] = net;
        }
    };
    if (crn) {
      const std::optional<Prepared> w = build(s);
      if (!w) break;
      if (any_dead) dead_in(*w);
      for (size_t c = 0; c < L; ++c)
        if (!dead[c]) score_in(*w, c);
    } else {
      if (any_dead) {
        const std::optional<Prepared> w = build(s + 0x2611501u);
        if (!w) break;
        dead_in(*w);
      }
      for (size_t c = 0; c < L && ok; ++c) {
        if (dead[c]) continue;
        const std::optional<Prepared> w = build(s + static_cast<uint32_t>(c) * 0x9E37u);
        if (!w)
          ok = false;
        else
          score_in(*w, c);
      }
      if (!ok) break;
    }
    for (size_t c = 0; c < L; ++c) {
      sum[c] += nets[c];
      sum2[c] += nets[c] * nets[c];
    }
    if (pairs)
      for (size_t a = 0; a < L; ++a)
        for (size_t b = a + 1; b < L; ++b) {
          const double d = nets[a] - nets[b];
          psum[a][b] += d;
          psum2[a][b] += d * d;
        }
    ++n;
    out.nets.push_back(nets);
  }
  if (pairs)
    for (size_t a = 0; a < L; ++a)
      for (size_t b = a + 1; b < L; ++b)
        out.pairs.push_back(PairStat{a, b, psum[a][b], psum2[a][b]});
  out.lines = finish_scores(std::move(cands), sum, sum2, n, acc);
  return out;
}

}  // namespace ofc_engine::literal
