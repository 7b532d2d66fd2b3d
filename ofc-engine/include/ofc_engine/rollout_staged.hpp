// The staged search of library generation: a cheap first stage values every
// placement of five cards with the greedy policy, a second re-values the best
// of them with the caller's policy, and a third re-values the best of those
// with paired differences, so each line's loss against the best line carries
// an interval of its own. Each stage spreads its samples over worker threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ofc_engine/rollout.hpp"

namespace ofc_engine::rollout {

// One line of a staged search, best first in a result. The field names are the
// keys under which the library reports a stored candidate.
struct StagedScore {
  decltype(Board::top) top;
  decltype(Board::mid) mid;
  decltype(Board::bot) bot;
  double ev = 0.0;
  double ci95 = 0.0;
  double evLoss = 0.0;
  double lossCi95 = 0.0;
  double foulPct = 0.0;
  double opponentFoulPct = 0.0;
  double fantasylandPct = 0.0;
  double avgRoyalties = 0.0;
  double rowPoints = 0.0;
  double royaltyNet = 0.0;
  double fantasylandNet = 0.0;
  int32_t discard = -1;
};

// How a staged search spends its samples. The gate is asked from every
// worker thread.
struct StagePlan {
  uint32_t seed = 0;
  std::array<uint32_t, 3> samples{};  // per stage
  size_t keep1 = 0;                   // lines kept after the first stage
  size_t keep2 = 0;                   // lines kept after the second
  uint32_t threads = 1;
  SampleGate gate{};                  // empty: always go on
};

// A hand set blind: every sample deals a heads-up opening. Nothing when the
// gate stopped the search. The table's seat stacks and Fantasyland counts are
// not read: every seat plays at its stack.
std::optional<std::vector<StagedScore>> stage_opening(const Rules& rules,
                                                      std::span<const uint8_t> cards,
                                                      const TableSettings& table,
                                                      const StagePlan& plan);

// The hero's hand after the opponent's opening is known. A pinned index into
// the opening candidates of the cards is carried through both cuts.
std::optional<std::vector<StagedScore>> stage_conditioned(const Rules& rules,
                                                          std::span<const uint8_t> cards,
                                                          const Board& opponent,
                                                          std::optional<size_t> pinned,
                                                          const TableSettings& table,
                                                          const StagePlan& plan);

using ShardResult = ListedScores;

// All samples of one stage over min(max(samples, 1), max(threads, 1)) shards,
// one scoped thread each (the calling thread alone for one shard), merged in
// shard order: the plan's samples, seed, threads and gate; its shard fields
// are not read and common random numbers are always on. A thread done with
// its shard plays samples of the others; every shard's sums are still added
// in its own order, so they do not depend on which thread played what. Every
// seat plays at the table's stack. Nothing when any shard was stopped or failed.
std::optional<ShardResult> score_parallel(const Rules& rules, const ListedLines& lines,
                                          const TableSettings& table, const SamplePlan& plan);

// Sums of later shards added into the first, line by line and pair by pair.
ShardResult merge_shards(std::vector<ShardResult> shards);

// Indices of the `keep` lines with the highest ev, best first; ties keep index order.
std::vector<size_t> keep_top(std::span<const CandidateScore> lines, size_t keep);

// The best line's mean net minus line `line`'s, with its 95 % half-width.
std::pair<double, double> paired_loss(std::span<const PairStat> pairs, uint32_t n, size_t best,
                                      size_t line);

}  // namespace ofc_engine::rollout
