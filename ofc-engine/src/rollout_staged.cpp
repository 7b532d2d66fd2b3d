#include <algorithm>
#include <array>

#include "ofc_engine/line_order.hpp"
#include "ofc_engine/rollout_staged.hpp"
#include "rollout_detail.hpp"

namespace ofc_engine::rollout {
namespace {

// Stage seeds: each stage plays worlds of its own.
constexpr std::array<uint32_t, 3> kStageSeeds = {0x13579BDFu, 0x2468ACE0u, 0x6A09E667u};

StagedScore staged_of(const CandidateScore& c, std::pair<double, double> loss) {
  StagedScore s;
  s.top = c.top;
  s.mid = c.mid;
  s.bot = c.bot;
  s.ev = c.ev;
  s.discard = c.discard;
  if (c.n == 0) return s;
  const double n = static_cast<double>(c.n);
  s.ci95 = half_width_95(c.sum, c.sum2, c.n);
  s.evLoss = loss.first;
  s.lossCi95 = loss.second;
  s.foulPct = (c.foul * 100.0) / n;
  s.opponentFoulPct = (c.oppFoul * 100.0) / n;
  s.fantasylandPct = (c.flq * 100.0) / n;
  s.avgRoyalties = c.roy / n;
  s.rowPoints = c.rowPts / n;
  s.royaltyNet = c.royNet / n;
  s.fantasylandNet = c.flNet / n;
  return s;
}

std::vector<Candidate> lines_of(const std::vector<CandidateScore>& lines,
                                const std::vector<size_t>& kept) {
  std::vector<Candidate> out;
  out.reserve(kept.size());
  for (size_t i : kept) out.push_back(board_of(lines[i]));
  return out;
}

std::optional<std::vector<StagedScore>> stage_search(const Rules& rules,
                                                     std::span<const uint8_t> cards,
                                                     const std::optional<Board>& opponent,
                                                     std::optional<size_t> pinned,
                                                     const TableSettings& table,
                                                     const StagePlan& plan) {
  const Board empty{};
  // Every seat plays at the table's stack.
  TableSettings at_stack = table;
  at_stack.seat_stacks = {};
  TableSettings greedy = at_stack;
  greedy.policy = Policy::v1;
  auto stage = [&](uint32_t s) {
    return SamplePlan{.samples = plan.samples[s],
                      .seed = plan.seed ^ kStageSeeds[s],
                      .threads = plan.threads,
                      .gate = plan.gate};
  };
  auto lines = [&](std::vector<Candidate> candidates, bool pairs) {
    return ListedLines{.hero = empty,
                       .cards = cards,
                       .opponent = opponent,
                       .candidates = std::move(candidates),
                       .pairs = pairs};
  };

  auto first = score_parallel(rules, lines(opening_candidates(empty, cards), false), greedy,
                              stage(0));
  if (!first) return std::nullopt;
  std::vector<size_t> kept1 = keep_top(first->first, plan.keep1);
  if (pinned && *pinned < first->first.size() &&
      std::find(kept1.begin(), kept1.end(), *pinned) == kept1.end())
    kept1.push_back(*pinned);

  auto second =
      score_parallel(rules, lines(lines_of(first->first, kept1), false), at_stack, stage(1));
  if (!second) return std::nullopt;
  std::vector<size_t> kept2 = keep_top(second->first, plan.keep2);
  if (pinned) {
    // The pin's place in the second stage is its first position in kept1.
    const auto at = std::find(kept1.begin(), kept1.end(), *pinned);
    if (at != kept1.end()) {
      const size_t p = static_cast<size_t>(at - kept1.begin());
      if (std::find(kept2.begin(), kept2.end(), p) == kept2.end()) kept2.push_back(p);
    }
  }

  auto third =
      score_parallel(rules, lines(lines_of(second->first, kept2), true), at_stack, stage(2));
  if (!third) return std::nullopt;
  const std::vector<CandidateScore>& scored = third->first;
  // The stored best follows the order every best line is chosen by: equal values go to the
  // line that does not foul for certain.
  const std::vector<size_t> order = line_order(scored, {}, dead_lines(rules, scored));
  std::vector<StagedScore> out;
  out.reserve(order.size());
  if (order.empty()) return out;
  const size_t best = order.front();
  const uint32_t n = scored.front().n;
  for (size_t i : order) out.push_back(staged_of(scored[i], paired_loss(third->second, n, best, i)));
  return out;
}

}  // namespace

std::optional<ShardResult> score_parallel(const Rules& rules, const ListedLines& lines,
                                          const TableSettings& table, const SamplePlan& plan) {
  const uint32_t k =
      std::min(std::max<uint32_t>(plan.samples, 1), std::max<uint32_t>(plan.threads, 1));
  // One shard of k: no seat stacks, so every seat plays at the stack; common
  // random numbers on.
  TableSettings at_stack = table;
  at_stack.seat_stacks = {};
  auto shard = [&](uint32_t j) {
    detail::RunInputs in(rules, at_stack, plan);
    in.shard = j;
    in.shards = k;
    in.crn = true;
    return detail::score_listed(rules, lines, at_stack, in);
  };
  if (k == 1) {
    // One shard on the calling thread, failing as a worker would.
    try {
      return shard(0);
    } catch (...) {
      return std::nullopt;
    }
  }
  // One thread per shard; a thread whose shard is done helps the others, so
  // a thread held back by the system holds up the stage only by the samples
  // it has claimed (the others run at most a ring ahead of them, then sleep).
  detail::RunInputs in(rules, at_stack, plan);
  in.crn = true;
  std::optional<std::vector<ShardResult>> shards;
  try {
    shards = detail::score_listed_shards(rules, lines, at_stack, in, k);
  } catch (...) {
    return std::nullopt;  // a failed stage counts as one without a result
  }
  if (!shards) return std::nullopt;
  return merge_shards(std::move(*shards));
}

ShardResult merge_shards(std::vector<ShardResult> shards) {
  if (shards.empty()) return {};
  ShardResult base = std::move(shards.front());
  std::vector<CandidateScore>& lines = base.first;
  std::vector<PairStat>& pairs = base.second;
  for (size_t s = 1; s < shards.size(); ++s) {
    const std::vector<CandidateScore>& more = shards[s].first;
    const size_t common = std::min(lines.size(), more.size());
    for (size_t c = 0; c < common; ++c) {
      CandidateScore& a = lines[c];
      const CandidateScore& b = more[c];
      a.n += b.n;
      a.sum += b.sum;
      a.sum2 += b.sum2;
      a.foul += b.foul;
      a.oppFoul += b.oppFoul;
      a.flq += b.flq;
      a.roy += b.roy;
      a.rowPts += b.rowPts;
      a.royNet += b.royNet;
      a.flNet += b.flNet;
      a.winT += b.winT;
      a.winM += b.winM;
      a.winB += b.winB;
      a.ev = mean_of(a.sum, a.n);
    }
    const std::vector<PairStat>& more_pairs = shards[s].second;
    // Shards of one stage list the same pairs in the same ascending order;
    // then each pair's first match is at its own position.
    bool aligned = more_pairs.size() == pairs.size();
    for (size_t q = 0; q < pairs.size() && aligned; ++q) {
      aligned = pairs[q].i == more_pairs[q].i && pairs[q].j == more_pairs[q].j;
      if (q > 0 && aligned)
        aligned = std::pair(pairs[q - 1].i, pairs[q - 1].j) < std::pair(pairs[q].i, pairs[q].j);
    }
    for (size_t q = 0; q < more_pairs.size(); ++q) {
      const PairStat& p = more_pairs[q];
      PairStat* into = aligned ? &pairs[q] : nullptr;
      if (!aligned)
        for (PairStat& e : pairs)
          if (e.i == p.i && e.j == p.j) {
            into = &e;
            break;
          }
      if (!into) continue;  // a pair the base does not hold is dropped
      into->sum += p.sum;
      into->sum2 += p.sum2;
    }
  }
  return base;
}

std::vector<size_t> keep_top(std::span<const CandidateScore> lines, size_t keep) {
  std::vector<size_t> idx(lines.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::stable_sort(idx.begin(), idx.end(),
                   [&](size_t a, size_t b) { return lines[a].ev > lines[b].ev; });
  idx.resize(std::min(idx.size(), keep));
  return idx;
}

std::pair<double, double> paired_loss(std::span<const PairStat> pairs, uint32_t n, size_t best,
                                      size_t line) {
  if (n == 0 || line == best || pairs.empty()) return {0.0, 0.0};
  const size_t i = std::min(best, line), j = std::max(best, line);
  const auto at = std::find_if(pairs.begin(), pairs.end(),
                               [&](const PairStat& p) { return p.i == i && p.j == j; });
  if (at == pairs.end()) return {0.0, 0.0};
  const double mean = at->sum / static_cast<double>(n);
  const double half = half_width_95(at->sum, at->sum2, n);
  // Differences are (net of i - net of j): the loss is always best minus line.
  return best < line ? std::pair{mean, half} : std::pair{-mean, half};
}

std::optional<std::vector<StagedScore>> stage_opening(const Rules& rules,
                                                      std::span<const uint8_t> cards,
                                                      const TableSettings& table,
                                                      const StagePlan& plan) {
  return stage_search(rules, cards, std::nullopt, std::nullopt, table, plan);
}

std::optional<std::vector<StagedScore>> stage_conditioned(const Rules& rules,
                                                          std::span<const uint8_t> cards,
                                                          const Board& opponent,
                                                          std::optional<size_t> pinned,
                                                          const TableSettings& table,
                                                          const StagePlan& plan) {
  return stage_search(rules, cards, opponent, pinned, table, plan);
}

}  // namespace ofc_engine::rollout
